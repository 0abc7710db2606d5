#include <gtest/gtest.h>

#include <cerrno>

#include "platform/error.hpp"

TEST(OsError, CarriesTheSystemTextAndNumberAndAKind) {
  auto e = hm::os_error(ENOENT);
  EXPECT_EQ(e.text, "No such file or directory (os error 2)");
  EXPECT_EQ(e.kind, hm::ErrorKind::not_found);
  EXPECT_EQ(hm::os_error(ENOTDIR).kind, hm::ErrorKind::not_found);
  EXPECT_EQ(hm::os_error(EEXIST).kind, hm::ErrorKind::already_exists);
  EXPECT_EQ(hm::os_error(EACCES).kind, hm::ErrorKind::permission_denied);
  EXPECT_EQ(hm::os_error(EIO).kind, hm::ErrorKind::os);
}
