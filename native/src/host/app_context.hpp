#pragma once
// The fixed description of the application that the window shell is built from: identity,
// the main window, the package icons, the page files and what the page may call of the
// shell's own command groups. Built once, on the context thread, and never changed.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/embedded_assets.hpp"
#include "host/permissions.hpp"
#include "platform/error.hpp"

namespace hm {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;  // without the "-"
  std::string build;        // without the "+"
};

// MAJOR.MINOR.PATCH with optional "-pre.release" and "+build" parts; numbers without
// leading zeros.
Result<SemVer> parse_semver(std::string_view text);

struct WindowOptions {
  std::string label;
  std::string page;  // asset served first, relative to the asset root
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
};

struct PackageInfo {
  std::string name, version, description, short_name;
};

struct AppContext {
  std::string product_name;
  SemVer version;
  std::string version_text;
  std::string identifier;
  PackageInfo package;
  std::vector<WindowOptions> windows;
  std::vector<std::string> icons;  // the package's icon files, in order
  ShellPermissions permissions;
  EmbeddedAssets assets;
  // The page shell's inline script as a content-policy source ("'sha256-...'"), and digests by
  // page (none). Kept for a content policy; the application sets none, so pages carry none.
  std::string script_digest;
  std::map<std::string, std::vector<std::string>> page_digests;

  const WindowOptions* window(std::string_view label) const;
};

// The SHA-256 of the first inline script of an HTML page in content-policy source form
// ("'sha256-<Base64>'"); empty when the page has none.
std::string inline_script_digest(std::string_view html);

// Reads the context description (the JSON of native/config) and takes the assets over. Any
// fault (unreadable description, a version that is no semantic version, a window without its
// page among the assets, an unknown permission) fails the whole context.
Result<AppContext> build_app_context(EmbeddedAssets assets, std::string_view description_json);

}  // namespace hm
