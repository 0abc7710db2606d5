#include "host/downloads.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace hm {

namespace {

std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string home_folder() {
  std::string home = env_text("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// The value of XDG_DOWNLOAD_DIR in user-dirs.dirs: "$HOME/..." or an absolute path, in quotes.
std::string download_dir_from_user_dirs(const std::string& home) {
  std::string config = env_text("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') config = home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
    auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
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
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

constexpr std::size_t name_limit = 255;
constexpr std::size_t number_room = 13;  // " (4294967295)"
constexpr unsigned max_numbered = 100000;

}  // namespace

std::string downloads_folder() {
  std::string env = env_text("XDG_DOWNLOAD_DIR");
  if (!env.empty() && env.front() == '/') return env;
  std::string home = home_folder();
  std::string from_file = download_dir_from_user_dirs(home);
  if (!from_file.empty()) return from_file;
  return home + "/Downloads";
}

std::string safe_download_name(std::string_view name) {
  auto sep = name.find_last_of("/\\");
  if (sep != std::string_view::npos) name = name.substr(sep + 1);
  std::string clean;
  for (char c : name) clean.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '_' : c);
  if (clean.empty() || clean == "." || clean == "..") clean = "download";
  auto [stem, ext] = split_extension(clean);
  if (ext.size() > 32) {  // an "extension" that long is part of the name
    stem = clean;
    ext = {};
  }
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
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
  }
  // Every candidate taken: the web view refuses to overwrite, so this fails visibly.
  return folder + "/" + safe;
}

namespace {

std::unexpected<Error> not_saved(const std::string& path, int err) {
  return fail(ErrorKind::os, "Could not save " + path + ": " + os_error(err).text);
}

}  // namespace

Result<std::string> save_download(const std::string& folder, std::string_view name, std::string_view bytes) {
  std::string safe = safe_download_name(name);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(ErrorKind::os, "Could not create the Downloads folder " + folder + ": " + os_error(ec.value()).text);

  for (unsigned n = 0; n < max_numbered; ++n) {
    std::string path = folder + "/" + numbered_download_name(safe, n);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return not_saved(path, errno);
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    int err = 0;
    while (left > 0) {
      ssize_t w = ::write(fd, p, left);
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      p += w;
      left -= static_cast<std::size_t>(w);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
      ::unlink(path.c_str());
      return not_saved(path, err);
    }
    return path;
  }
  return fail(ErrorKind::already_exists, "Could not find a free name for " + safe + " in " + folder);
}

}  // namespace hm
