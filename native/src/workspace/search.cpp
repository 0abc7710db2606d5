#include "workspace/search.hpp"

#include <algorithm>
#include <span>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "platform/beneath.hpp"
#include "platform/fs.hpp"
#include "platform/threads.hpp"
#include "workspace/note_matcher.hpp"
#include "workspace/listing.hpp"

namespace hm {

namespace {

// How many notes are read at once: each read is a short system call and a scan of a small
// note, so a few threads keep the disk and the cores busy without crowding the kernel's locks.
std::size_t reader_count(std::size_t notes) {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::min<std::size_t>(std::clamp<std::size_t>(cores, 2, 8), notes);
}

// Whether the note at `path` holds the matcher's query, fed a piece at a time through `piece`;
// nullopt when the search was superseded before the note was done.
std::optional<bool> note_holds(const std::filesystem::path& path, NoteMatcher& matcher, std::span<char> piece,
                               const SearchTickets& tickets, std::uint64_t ticket) {
  matcher.reset();
  auto file = sys::open_regular_file(path);
  // A note that cannot be read is no match, as on the page.
  if (!file) return false;
  for (;;) {
    if (tickets.superseded(ticket)) return std::nullopt;
    auto got = sys::read_up_to(*file, piece);
    if (!got) return false;
    const auto verdict = matcher.feed(std::string_view(piece.data(), *got), *got < piece.size());
    if (verdict != NoteMatcher::Verdict::undecided) return verdict == NoteMatcher::Verdict::match;
  }
}

}  // namespace

Result<std::optional<std::vector<std::string>>> search_note_texts(const std::filesystem::path& root,
                                                                  std::string_view query,
                                                                  const SearchTickets& tickets,
                                                                  std::uint64_t ticket) {
  // The search runs beside other commands: a switch to another Workspace meanwhile must not
  // let the rest of its reads leave this one.
  const sys::ConfinedRoot confined(root);
  auto paths = HM_TRY(list_note_paths(root));
  if (tickets.superseded(ticket)) return std::nullopt;
  std::string lowered;
  const std::string lowered_query(lower_case_text(query, lowered));

  const std::vector<std::string>& notes = paths;
  std::vector<char> matched(notes.size(), 0);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    NoteMatcher matcher(lowered_query);
    const auto piece = std::make_unique<char[]>(search_piece_bytes);
    for (;;) {
      if (tickets.superseded(ticket)) return;
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= notes.size()) return;
      try {
        auto held = note_holds(root / notes[i], matcher, std::span<char>(piece.get(), search_piece_bytes), tickets, ticket);
        if (!held) return;
        if (*held) matched[i] = 1;
      } catch (const std::exception&) {
        // An exception cannot cross a thread; this note is no match.
      }
    }
  };
  sys::run_on_threads(reader_count(notes.size()), work);
  if (tickets.superseded(ticket)) return std::nullopt;

  std::vector<std::string> found;
  for (std::size_t i = 0; i < notes.size(); ++i)
    if (matched[i]) found.push_back(notes[i]);
  return found;
}

}  // namespace hm
