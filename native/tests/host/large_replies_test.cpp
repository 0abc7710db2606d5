// A large reply is read back whole after the page's decompression, and only once.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "host/large_replies.hpp"

namespace {

// What the page's DecompressionStream('gzip') does: one gzip member, nothing after it.
std::string gunzip(const std::string& bytes) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  int status = Z_OK;
  while (status == Z_OK) {
    char piece[1 << 16];
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = sizeof piece;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(piece, sizeof piece - z.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the gzip member";
  inflateEnd(&z);
  return out;
}

// A file list's JSON with non-ASCII names, as large as a listing of many notes.
std::string listing(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    const std::string name = "Nöte 日本 " + std::to_string(i) + ".md";
    text += R"({"relativePath":"Folder )" + std::to_string(i / 100) + "/" + name + R"(","name":")" + name +
            R"(","extension":"md","size":)" + std::to_string(100 + i % 500) + R"(,"modifiedAtMs":1765800000000})";
  }
  return text + "]";
}

// Bytes that do not compress: the output is larger than the input.
std::string noise(std::size_t size) {
  std::mt19937 random(7);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

TEST(LargeReplies, CompressedReplyInflatesToTheWholeText) {
  const std::string list = listing(60000);
  ASSERT_GT(list.size(), 5u << 20);
  for (const std::string& text : {std::string(), std::string("{}"), list, noise(3 << 20)}) {
    const auto compressed = hm::gzip_compressed(text);
    ASSERT_TRUE(compressed) << text.size();
    EXPECT_EQ(gunzip(*compressed), text) << text.size();
  }
  // What makes it worth the while: the list crosses in far fewer pieces.
  EXPECT_LT(hm::gzip_compressed(list)->size(), list.size() / 5);
}

TEST(LargeReplies, EachIsReadOnceAndOnlyByItsToken) {
  hm::LargeReplies replies;
  replies.keep("first", "[1]");
  replies.keep("second", "[2]");
  EXPECT_EQ(replies.take("unknown"), std::nullopt);
  EXPECT_EQ(replies.take("first"), "[1]");
  EXPECT_EQ(replies.take("first"), std::nullopt);
  replies.clear();
  EXPECT_EQ(replies.take("second"), std::nullopt);
}

}  // namespace
