#pragma once
// The Workspace's content search: which notes hold a query, by the page's rule (the note's
// lower-cased text contains the lower-cased query). Notes are read and decoded as a note read
// does, so UTF-16 notes and marked UTF-8 are searched in their text; a note that cannot be read
// or decoded is simply no match. Nothing is kept between searches.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace hm {

// Full Unicode lower case, as the page's toLowerCase gives it (no locale; a final sigma becomes
// "ς"). Plain ASCII is lowered byte by byte; `scratch` keeps its buffer between calls.
std::string_view lower_case_text(std::string_view utf8, std::string& scratch);

// Whether the note's bytes, decoded as a note read decodes them, hold `lowered_query`
// (already lower-cased). Bytes that do not decode hold nothing.
bool note_bytes_match(std::string bytes, std::string_view lowered_query, std::string& scratch);

// Tells a running search that a newer one has begun.
class SearchTickets {
 public:
  std::uint64_t take() { return latest_.fetch_add(1, std::memory_order_acq_rel) + 1; }
  bool superseded(std::uint64_t ticket) const { return latest_.load(std::memory_order_acquire) != ticket; }

 private:
  std::atomic<std::uint64_t> latest_{0};
};

// The notes below the canonical `root` whose text holds `query`, sorted by byte order, read
// on a few threads that all end before this returns; nullopt as soon as `ticket` is
// superseded. Fails only when the Workspace cannot be listed.
Result<std::optional<std::vector<std::string>>> search_note_texts(const std::filesystem::path& root,
                                                                  std::string_view query,
                                                                  const SearchTickets& tickets,
                                                                  std::uint64_t ticket);

}  // namespace hm
