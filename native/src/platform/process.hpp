#pragma once

namespace hm::sys {

int process_id();

}  // namespace hm::sys
