/*
 * Tests that os_error maps an errno to the system text and an error kind, and that HM_TRY yields a
 * success's value (moving out values that cannot be copied) or returns the first error at once.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/error.hpp"

TEST(OsError, CarriesTheSystemTextAndNumberAndAKind) {
  auto e = hm::os_error(ENOENT);
  // The text is the system's message followed by "(os error N)".
  EXPECT_EQ(e.text, "No such file or directory (os error 2)");
  EXPECT_EQ(e.kind, hm::ErrorKind::not_found);
  // ENOTDIR is counted as not_found, like ENOENT.
  EXPECT_EQ(hm::os_error(ENOTDIR).kind, hm::ErrorKind::not_found);
  EXPECT_EQ(hm::os_error(EEXIST).kind, hm::ErrorKind::already_exists);
  EXPECT_EQ(hm::os_error(EACCES).kind, hm::ErrorKind::permission_denied);
  EXPECT_EQ(hm::os_error(EIO).kind, hm::ErrorKind::os);
}

namespace {

hm::Result<std::unique_ptr<int>> made(int value, int& calls) {
  ++calls;
  if (value < 0) return hm::fail(hm::ErrorKind::invalid_input, "negative");
  return std::make_unique<int>(value);
}

// Evaluates each step once, moves a value that cannot be copied out, and stops at the first error.
hm::Result<int> sum_of(int a, int b, int& calls, int& reached) {
  auto first = HM_TRY(made(a, calls));
  reached = 1;
  // An empty Status passes through HM_TRY without returning.
  HM_TRY(hm::Status{});
  auto second = HM_TRY(made(b, calls));
  reached = 2;
  return *first + *second;
}

}  // namespace

TEST(Try, GivesTheValueOrReturnsTheFirstErrorAtOnce) {
  int calls = 0, reached = 0;
  EXPECT_EQ(sum_of(2, 3, calls, reached).value(), 5);
  EXPECT_EQ(std::pair(calls, reached), std::pair(2, 2));

  calls = reached = 0;
  auto failed = sum_of(2, -1, calls, reached);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "negative");
  // The second call ran and failed, so reached stayed at 1.
  EXPECT_EQ(std::pair(calls, reached), std::pair(2, 1));

  calls = reached = 0;
  EXPECT_FALSE(sum_of(-1, 3, calls, reached));
  // The first call failed, so the second was never made.
  EXPECT_EQ(std::pair(calls, reached), std::pair(1, 0));
}
