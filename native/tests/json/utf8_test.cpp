/*
 * Checks that utf8_lossy replaces each invalid or cut-off byte sequence with one U+FFFD.
 */
#include "json/utf8.hpp"

#include <gtest/gtest.h>

namespace hm {
namespace {

TEST(Utf8Lossy, ReplacesEachBadSequence) {
  EXPECT_EQ(utf8_lossy("a\xFF\xE2\x82" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_lossy("ok\xE2\x82"), "ok\xEF\xBF\xBD");
}

}  // namespace
}  // namespace hm
