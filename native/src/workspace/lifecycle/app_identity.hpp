#pragma once
// Who this application is: the names that appear in folders the user can see.
#include <string_view>

namespace hm::identity {
inline constexpr std::string_view product_name = "Harrowmere";
inline constexpr std::string_view version = "1.0.0";
inline constexpr std::string_view identifier = "org.harrowmere.app";
}  // namespace hm::identity
