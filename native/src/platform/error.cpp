/*
 * Maps errno to a kind: ENOENT and ENOTDIR mean absence, EACCES and EPERM mean refusal, EEXIST and
 * ENOTEMPTY mean an existing target. Any other code maps to os.
 */
#include "platform/error.hpp"

#include <cerrno>
#include <cstring>

namespace hm {

Error os_error(int errnum) {
  Error e;
  e.os_code = errnum;
  switch (errnum) {
    case ENOENT:
    case ENOTDIR: e.kind = ErrorKind::not_found; break;
    case EACCES:
    case EPERM: e.kind = ErrorKind::permission_denied; break;
    case EEXIST:
    case ENOTEMPTY: e.kind = ErrorKind::already_exists; break;
    default: e.kind = ErrorKind::os; break;
  }
  e.text = std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
  return e;
}

}  // namespace hm
