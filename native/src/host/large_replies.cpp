#include "host/large_replies.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace hm {

void LargeReplies::keep(std::string token, std::string body) { kept_[std::move(token)] = std::move(body); }

std::optional<std::string> LargeReplies::take(std::string_view token) {
  auto it = kept_.find(token);
  if (it == kept_.end()) return std::nullopt;
  std::string body = std::move(it->second);
  kept_.erase(it);
  return body;
}

std::optional<std::string> gzip_compressed(std::string_view text) {
  constexpr std::size_t most = std::numeric_limits<uInt>::max();
  z_stream z{};
  // 16 over the window bits asks for the gzip wrapper, which the page's DecompressionStream reads.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  const char* in = text.data();
  std::size_t in_left = text.size();  // not yet handed to zlib, which counts in 32 bits
  std::size_t written = 0;
  int status = Z_OK;
  while (status == Z_OK || status == Z_BUF_ERROR) {
    if (z.avail_in == 0 && in_left > 0) {
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
      z.avail_in = static_cast<uInt>(std::min(in_left, most));
      in += z.avail_in;
      in_left -= z.avail_in;
    }
    if (written == out.size()) out.resize(out.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + written);
    z.avail_out = static_cast<uInt>(std::min(out.size() - written, most));
    const uInt room = z.avail_out;
    status = deflate(&z, in_left == 0 ? Z_FINISH : Z_NO_FLUSH);
    written += room - z.avail_out;
  }
  deflateEnd(&z);
  if (status != Z_STREAM_END) return std::nullopt;
  // The bound reserved room for text that does not compress; the reply is kept until read.
  out.resize(written);
  out.shrink_to_fit();
  return out;
}

}  // namespace hm
