/*
 * Takes no fault for any operation: every call answers nullopt.
 */
#include "platform/fault_seam.hpp"

namespace hm::sys {

std::optional<Error> take_fault(Op, std::string_view, std::string_view) { return std::nullopt; }

}  // namespace hm::sys
