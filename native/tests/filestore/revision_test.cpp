/*
 * Checks that a content revision is the lowercase hexadecimal SHA-256 of the raw bytes, and that
 * file times convert to Unix milliseconds.
 */
#include "filestore/revision.hpp"

#include <gtest/gtest.h>

namespace hm {
namespace {

TEST(Revision, LowercaseSha256OfRawBytes) {
  EXPECT_EQ(content_revision(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(content_revision("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(revision_differs("abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  // The uppercase spelling of the same digest counts as a different revision, so revisions are
  // compared as exact text.
  EXPECT_TRUE(revision_differs("abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
  // The mark is part of what is fingerprinted.
  EXPECT_NE(content_revision("\xEF\xBB\xBF" "a"), content_revision("a"));
}

TEST(Revision, TimeToUnixMs) {
  EXPECT_FALSE(time_to_unix_ms(timespec{-1, 999'999'999}).has_value());
  EXPECT_EQ(time_to_unix_ms(timespec{0, 0}).value(), TimeMs{0});
  // The 123,999,999 nanoseconds give 123 ms and not 124, so the conversion truncates rather than
  // rounds.
  EXPECT_EQ(time_to_unix_ms(timespec{1'700'000'000, 123'999'999}).value(), TimeMs{1'700'000'000'123});
}

}  // namespace
}  // namespace hm
