#pragma once
// Replies too large to hand the page as a script value wait here until the page reads them from
// an address of our scheme. Each is the page's alone and good for one read.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hm {

class LargeReplies {
 public:
  // `token` must be unguessable: it is the whole of the reply's address past our prefix.
  void keep(std::string token, std::string body);
  // The body kept under `token`, which is gone from then on; nothing for a token never kept or
  // already read.
  std::optional<std::string> take(std::string_view token);
  // A new document reads none of the old one's replies.
  void clear() { kept_.clear(); }

 private:
  std::map<std::string, std::string, std::less<>> kept_;
};

// `text` as one gzip member at zlib's fastest level, or nothing when zlib fails. The engine
// reads a response of our scheme in small fixed pieces, one main-loop turn each, so the bytes
// that cross decide the time: a file list shrinks about twelve times, a drawing three or four.
// Higher levels gain a few percent for five to ten times the time.
std::optional<std::string> gzip_compressed(std::string_view text);

}  // namespace hm
