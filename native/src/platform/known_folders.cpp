/*
 * Finds the user's folders the way XDG desktops do. Each public function first takes its
 * environment variable, and only an absolute value counts; otherwise it builds the path from the
 * home folder. The home folder comes from HOME, or from the password database when HOME is unset
 * or not absolute. documents_folder also reads the XDG_DOCUMENTS_DIR line of user-dirs.dirs in the
 * configuration base before it falls back to ~/Documents. A failure to find the home folder is
 * passed back through HM_TRY.
 */
#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace hm::sys {

namespace {

// An empty variable counts as unset, so callers test for null only.
const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

Result<std::filesystem::path> home_folder() {
  if (const char* home = env("HOME"); home && home[0] == '/') return std::filesystem::path(home);
  // No usable HOME (a service environment): the password database still knows.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system sets no bound; a 16384-byte buffer is used then.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r can return 0 with `found` null when the user has no entry, so both are checked, and
  // a relative pw_dir is refused.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir);
  }
  return fail(ErrorKind::not_found, "The home folder could not be determined.");
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a quoted "$HOME/..." or absolute path.
// nullopt when the file or the line is missing or the value is of another form.
std::optional<std::filesystem::path> documents_from_user_dirs(const std::filesystem::path& file,
                                                              const std::filesystem::path& home) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::optional<std::filesystem::path> result;
  std::string line;
  constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
  // Every matching line is read, and a later valid line replaces an earlier result.
  while (std::getline(in, line)) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(key)) continue;
    rest.remove_prefix(key.size());
    // Only a quoted value is accepted; an unquoted or unterminated one makes the line count as
    // absent.
    if (rest.size() < 2 || rest.front() != '"') continue;
    auto close = rest.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string_view value = rest.substr(1, close - 1);
    // For example "$HOME/Docs" leaves the tail "/Docs", which is stripped to "Docs" and gives
    // home/Docs; "$HOMEX" is skipped because its tail does not start with '/'.
    if (value.starts_with("$HOME")) {
      std::string_view tail = value.substr(5);
      if (!tail.empty() && tail.front() != '/') continue;
      while (!tail.empty() && tail.front() == '/') tail.remove_prefix(1);
      // A folder set to the home folder itself means "not configured".
      result = tail.empty() ? std::nullopt : std::optional(home / std::string(tail));
    } else if (value.starts_with("/")) {
      // An absolute value is taken as written; no other variable in it is expanded.
      result = std::filesystem::path(std::string(value));
    }
  }
  return result;
}

}  // namespace

Result<std::filesystem::path> config_base_folder() {
  if (const char* xdg = env("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg);
  auto home = HM_TRY(home_folder());
  return home / ".config";
}

Result<std::filesystem::path> app_config_folder(std::string_view identifier) {
  auto base = HM_TRY(config_base_folder());
  return base / std::string(identifier);
}

Result<std::filesystem::path> app_data_folder(std::string_view identifier) {
  if (const char* xdg = env("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg) / std::string(identifier);
  auto home = HM_TRY(home_folder());
  return home / ".local" / "share" / std::string(identifier);
}

Result<std::filesystem::path> documents_folder() {
  if (const char* xdg = env("XDG_DOCUMENTS_DIR"); xdg && xdg[0] == '/') return std::filesystem::path(xdg);
  auto home = HM_TRY(home_folder());
  if (auto base = config_base_folder()) {
    if (auto docs = documents_from_user_dirs(*base / "user-dirs.dirs", home)) return *docs;
  }
  return home / "Documents";
}

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  // /proc/self/exe is the kernel's link to the running program's file; any error reading it is
  // returned as the OS error.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail_os(ec.value());
  return p;
}

}  // namespace hm::sys
