#pragma once
// Where the page's downloads (backups, Board exports) land, and how they are saved there
// without ever replacing a file the user already has.
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace hm {

// XDG_DOWNLOAD_DIR, then the user's user-dirs.dirs, then ~/Downloads.
std::string downloads_folder();

// The page names the file; only its last component is used, so a name can never leave the
// Downloads folder. Control characters become "_"; a name with nothing left is "download".
// Long names are shortened at a UTF-8 boundary, keeping the extension, so that a numbered
// variant still fits in a file name.
std::string safe_download_name(std::string_view name);

// "name.ext", then "name (1).ext", "name (2).ext", ...: the n-th candidate.
std::string numbered_download_name(std::string_view name, unsigned n);

// The first numbered variant of `name` that does not exist in `folder` (for downloads the web
// view writes itself; it refuses to overwrite, so a lost race fails instead of replacing).
std::string unused_download_path(const std::string& folder, std::string_view name);

// Creates the folder when missing and writes `bytes` into a new file under the first unused
// numbered name, created exclusively and flushed to disk. Gives the saved file's path; on
// failure nothing is left behind and the text names the file and the system's reason.
Result<std::string> save_download(const std::string& folder, std::string_view name, std::string_view bytes);

}  // namespace hm
