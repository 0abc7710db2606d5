#pragma once
// Where the user's folders are on this desktop: the Documents folder for the default
// Workspace, the per-user configuration folder for the remembered Workspace, and the path of
// the running program (which must never end up inside a Workspace).
#include <filesystem>
#include <string_view>

#include "platform/error.hpp"

namespace hm::sys {

// XDG_DOCUMENTS_DIR when it is an absolute path, else the XDG_DOCUMENTS_DIR line of
// user-dirs.dirs in the configuration base, else ~/Documents. The folder need not exist.
Result<std::filesystem::path> documents_folder();

// ${XDG_CONFIG_HOME:-~/.config}: the folder that holds each application's configuration folder.
Result<std::filesystem::path> config_base_folder();

// The configuration base joined with an application identifier.
Result<std::filesystem::path> app_config_folder(std::string_view identifier);

// ${XDG_DATA_HOME:-~/.local/share} joined with an application identifier: the program's own
// data, apart from any Workspace.
Result<std::filesystem::path> app_data_folder(std::string_view identifier);

// The running program's own file, links resolved.
Result<std::filesystem::path> executable_path();

}  // namespace hm::sys
