#pragma once
// The one question the file layer asks the fault seam before every call. Which answer it gets
// is chosen when a program is linked: the driver and the tests link the seam
// (fault_seam.cpp: counts every call and fails the ones a test named, in the code or through
// HARROWMERE_FAULT); the program users run links no_fault_seam.cpp, which never fails a call,
// so nothing in its environment can make it fail a save on purpose.
#include <optional>
#include <string_view>

#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace hm::sys {

// Counts the call and gives the error it must fail with, if any. A call on one or two paths
// passes them, so that a fault aimed at a path's end can tell.
std::optional<Error> take_fault(Op op, std::string_view path_a = {}, std::string_view path_b = {});

}  // namespace hm::sys
