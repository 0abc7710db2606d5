/*
 * Chooses the folder for downloads and writes files there under names that never replace an
 * existing file. downloads_folder takes the folder from the environment, the XDG user-dirs file or
 * the home folder. safe_download_name reduces the page's name to one bounded file name, and
 * numbered_download_name makes its variants. unused_download_path and save_download both walk
 * these variants from 0 up to max_numbered. save_download creates each candidate exclusively and
 * moves on only when the name already exists.
 */
#include "host/downloads.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/fs.hpp"

namespace hm {

namespace {

std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// HOME first, then the password database entry of the current user, and "/" as a last resort.
std::string home_folder() {
  std::string home = env_text("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// The value of XDG_DOWNLOAD_DIR in user-dirs.dirs: "$HOME/..." or an absolute path, in quotes.
std::string download_dir_from_user_dirs(const std::string& home) {
  std::string config = env_text("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is ignored in favour of ~/.config.
  if (config.empty() || config.front() != '/') config = home + "/.config";
  const auto text = sys::read_file(config + "/user-dirs.dirs");
  if (!text) return {};
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
    auto start = line.find_first_not_of(" \t");
    // Only the first line that defines XDG_DOWNLOAD_DIR counts, with leading blanks skipped; a
    // malformed value gives the empty result rather than trying later lines.
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    // substr(5) keeps the "/" after "$HOME", so "$HOME/Dl" becomes home + "/Dl".
    if (value.starts_with("$HOME/")) return home + value.substr(5);
    if (value == "$HOME") return home;
    if (value.starts_with("/")) return value;
    return {};
  }
  return {};
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// "name.ext" -> {"name", ".ext"}; a leading dot does not start an extension.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  auto dot = name.rfind('.');
  // ".bashrc" has no extension, and "a.tar.gz" splits into "a.tar" and ".gz".
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

constexpr std::size_t name_limit = 255;
// 13 is the length of " (4294967295)", the widest suffix a 32-bit unsigned counter can add.
constexpr std::size_t number_room = 13;  // " (4294967295)"
constexpr unsigned max_numbered = 100000;

}  // namespace

std::string downloads_folder() {
  std::string env = env_text("XDG_DOWNLOAD_DIR");
  // Only an absolute XDG_DOWNLOAD_DIR is taken from the environment.
  if (!env.empty() && env.front() == '/') return env;
  std::string home = home_folder();
  std::string from_file = download_dir_from_user_dirs(home);
  if (!from_file.empty()) return from_file;
  return home + "/Downloads";
}

std::string safe_download_name(std::string_view name) {
  auto sep = name.find_last_of("/\\");
  // Both "/" and "\" count as separators, so "a\b/c.txt" keeps only "c.txt".
  if (sep != std::string_view::npos) name = name.substr(sep + 1);
  std::string clean;
  // Bytes 0x80 and above pass unchanged, so UTF-8 names survive; only C0 control bytes and DEL
  // become "_".
  for (char c : name) clean.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '_' : c);
  if (clean.empty() || clean == "." || clean == "..") clean = "download";
  auto [stem, ext] = split_extension(clean);
  if (ext.size() > 32) {  // an "extension" that long is part of the name
    stem = clean;
    ext = {};
  }
  // ext is at most 32 bytes here, so room is at least 210 and cannot underflow; for ".json" it is
  // 255 - 13 - 5 = 237.
  std::size_t room = name_limit - number_room - ext.size();
  if (stem.size() > room) return std::string(cut_utf8(stem, room)) + std::string(ext);
  return clean;
}

std::string numbered_download_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  auto [stem, ext] = split_extension(name);
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext);
}

std::string unused_download_path(const std::string& folder, std::string_view name) {
  std::string safe = safe_download_name(name);
  for (unsigned n = 0; n < max_numbered; ++n) {
    std::string path = folder + "/" + numbered_download_name(safe, n);
    // A path whose check fails is passed over, the same as an existing one.
    if (auto found = sys::lstat_if_present(path); found && !*found) return path;
  }
  // Every candidate taken: the web view refuses to overwrite, so this fails visibly.
  return folder + "/" + safe;
}

namespace {

std::unexpected<Error> not_saved(const std::string& path, const Error& error) {
  return fail(ErrorKind::os, "Could not save " + path + ": " + error.text);
}

// Writes the new file whole and flushes it; on failure removes what was begun.
Status write_new_download(sys::File file, const std::string& path, std::string_view bytes) {
  auto written = sys::write_all(file, bytes);
  if (written) written = sys::flush_file(file);
  // A close failure is reported only when the write and the flush both succeeded, so the error
  // that is named is always the first one.
  if (auto closed = sys::close_file(file); written && !closed) written = closed;
  if (!written) {
    (void)sys::remove_file(path);
    return not_saved(path, written.error());
  }
  return {};
}

}  // namespace

Result<std::string> save_download(const std::string& folder, std::string_view name, std::string_view bytes) {
  std::string safe = safe_download_name(name);
  if (auto made = sys::create_directories(folder); !made)
    return fail(ErrorKind::os, "Could not create the Downloads folder " + folder + ": " + made.error().text);

  for (unsigned n = 0; n < max_numbered; ++n) {
    std::string path = folder + "/" + numbered_download_name(safe, n);
    auto file = sys::create_new_file(path, 0644);
    if (!file) {
      // Only EEXIST moves on to the next number; any other error ends the save at once.
      if (file.error().os_code == EEXIST) continue;
      return not_saved(path, file.error());
    }
    HM_TRY(write_new_download(std::move(*file), path, bytes));
    return path;
  }
  return fail(ErrorKind::already_exists, "Could not find a free name for " + safe + " in " + folder);
}

}  // namespace hm
