#include "platform/threads.hpp"

#include <system_error>
#include <thread>
#include <vector>

namespace hm::sys {

void run_on_threads(std::size_t threads, const std::function<void()>& work) {
  std::vector<std::jthread> helpers;
  for (std::size_t k = 1; k < threads; ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had
    }
  }
  work();
}  // the helpers are joined here

}  // namespace hm::sys
