#pragma once
// The one error type of the native side. Only `text` ever reaches the page; `kind`
// lets callers tell "absent" from "refused" without parsing texts.
#include <expected>
#include <string>
#include <utility>

namespace hm {

enum class ErrorKind {
  not_found,
  permission_denied,
  already_exists,
  invalid_input,
  invalid_data,
  other,
  os,
};

struct Error {
  ErrorKind kind = ErrorKind::other;
  std::string text;
  int os_code = 0;  // errno when the failure came from the operating system
};

// A class rather than an alias of `std::expected` so that it can be marked: a call whose Result
// is dropped does not compile. What the standard type offers stays as it is.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  Result() = default;
  Result(Base base) : Base(std::move(base)) {}
};
using Status = Result<void>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string text) {
  return std::unexpected(Error{kind, std::move(text), 0});
}

// An operating-system failure: strerror's text followed by " (os error N)". The kind is
// derived from errno so that callers can test for absence or existing targets.
Error os_error(int errnum);
inline std::unexpected<Error> fail_os(int errnum) { return std::unexpected(os_error(errnum)); }

namespace detail {
template <class T>
T take_value(std::expected<T, Error>&& result) {
  return std::move(*result);
}
inline void take_value(std::expected<void, Error>&&) {}
}  // namespace detail

}  // namespace hm

// Gives the value of a Result, or returns its error from the enclosing function at once:
// `auto bytes = HM_TRY(sys::read_file(path));`, `HM_TRY(write_file_atomic(path, text));`.
// A statement expression (g++ and clang), so that it can stand inside a declaration.
#define HM_TRY(...)                                                                        \
  ({                                                                                       \
    auto hm_try_result_ = (__VA_ARGS__);                                                   \
    if (!hm_try_result_) return std::unexpected(std::move(hm_try_result_).error());        \
    ::hm::detail::take_value(std::move(hm_try_result_));                                   \
  })
