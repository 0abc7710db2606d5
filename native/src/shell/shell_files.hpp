#pragma once
// Files compiled into the program by the build (see CMakeLists.txt).
#include <string_view>
#include <utility>
#include <vector>

namespace hm::generated {
// The page build: (asset path, bytes).
std::vector<std::pair<std::string_view, std::string_view>> page_assets();
// The context description and the shell's page scripts, by file name.
std::vector<std::pair<std::string_view, std::string_view>> shell_files();
}  // namespace hm::generated

namespace hm::shell {
// The named file of shell_files(); empty when there is none.
std::string_view shell_file(std::string_view name);
}  // namespace hm::shell
