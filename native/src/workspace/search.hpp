#pragma once
// The Workspace's content search: which notes hold a query, by the page's rule (the note's
// lower-cased text contains the lower-cased query; workspace/note_matcher.hpp). Each note is
// read a piece at a time and only until its first match, so a search's memory does not grow
// with the size of the notes; a note that cannot be read or decoded is simply no match. Nothing
// is kept between searches.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace hm {

// Tells a running search that a newer one has begun.
class SearchTickets {
 public:
  std::uint64_t take() { return latest_.fetch_add(1, std::memory_order_acq_rel) + 1; }
  bool superseded(std::uint64_t ticket) const { return latest_.load(std::memory_order_acquire) != ticket; }

 private:
  std::atomic<std::uint64_t> latest_{0};
};

// How much of a note each reader holds at once.
inline constexpr std::size_t search_piece_bytes = 256 * 1024;

// The notes below the canonical `root` whose text holds `query`, sorted by byte order, read
// on a few threads that all end before this returns; nullopt as soon as `ticket` is
// superseded, which each reader sees before its next piece. Fails only when the Workspace
// cannot be listed.
Result<std::optional<std::vector<std::string>>> search_note_texts(const std::filesystem::path& root,
                                                                  std::string_view query,
                                                                  const SearchTickets& tickets,
                                                                  std::uint64_t ticket);

}  // namespace hm
