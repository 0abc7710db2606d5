#include "workspace/search.hpp"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "platform/beneath.hpp"
#include "platform/fs.hpp"
#include "platform/threads.hpp"
#include "workspace/files/notes.hpp"
#include "workspace/listing.hpp"

namespace hm {

namespace {

struct CaseMapClose {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One per thread: a case map may be shared only while nobody changes it, and this keeps that
// question away.
UCaseMap* root_case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapClose> map = [] {
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapClose> made(ucasemap_open("", U_FOLD_CASE_DEFAULT, &error));
    if (U_FAILURE(error)) made.reset();
    return made;
  }();
  return map.get();
}

// Lowers ASCII into `out`; false (with `out` unfinished) at the first byte that is not ASCII.
bool lower_ascii(std::string_view text, std::string& out) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return false;
    out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return true;
}

bool holds(std::string_view text, std::string_view query) {
  if (query.empty()) return true;
  return ::memmem(text.data(), text.size(), query.data(), query.size()) != nullptr;
}

// How many notes are read at once: each read is a short system call and a scan of a small
// note, so a few threads keep the disk and the cores busy without crowding the kernel's locks.
std::size_t reader_count(std::size_t notes) {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::min<std::size_t>(std::clamp<std::size_t>(cores, 2, 8), notes);
}

}  // namespace

std::string_view lower_case_text(std::string_view utf8, std::string& scratch) {
  if (lower_ascii(utf8, scratch)) return scratch;
  UCaseMap* map = root_case_map();
  if (map == nullptr) return utf8;
  // Lower case can grow a text (U+0130 becomes two characters); ICU says by how much.
  for (std::size_t capacity = utf8.size() + utf8.size() / 2 + 16;;) {
    scratch.resize(capacity);
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(map, scratch.data(), static_cast<int32_t>(scratch.size()), utf8.data(),
                                                static_cast<int32_t>(utf8.size()), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR && static_cast<std::size_t>(length) > capacity) {
      capacity = static_cast<std::size_t>(length);
      continue;
    }
    if (U_FAILURE(error)) return utf8;
    scratch.resize(static_cast<std::size_t>(length));
    return scratch;
  }
}

bool note_bytes_match(std::string bytes, std::string_view lowered_query, std::string& scratch) {
  // Plain ASCII is already its own text: no mark, nothing to decode.
  if (lower_ascii(bytes, scratch)) return holds(scratch, lowered_query);
  auto decoded = decode_owned_note_bytes(std::move(bytes));
  if (!decoded) return false;
  return holds(lower_case_text(decoded->text, scratch), lowered_query);
}

Result<std::optional<std::vector<std::string>>> search_note_texts(const std::filesystem::path& root,
                                                                  std::string_view query,
                                                                  const SearchTickets& tickets,
                                                                  std::uint64_t ticket) {
  // The search runs beside other commands: a switch to another Workspace meanwhile must not
  // let the rest of its reads leave this one.
  const sys::ConfinedRoot confined(root);
  auto paths = HM_TRY(list_note_paths(root));
  if (tickets.superseded(ticket)) return std::nullopt;
  std::string lowered_query;
  lowered_query = std::string(lower_case_text(query, lowered_query));

  const std::vector<std::string>& notes = paths;
  std::vector<char> matched(notes.size(), 0);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    std::string scratch;
    for (;;) {
      if (tickets.superseded(ticket)) return;
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= notes.size()) return;
      try {
        auto bytes = sys::read_file(root / notes[i]);
        // A note that cannot be read is no match, as on the page.
        if (bytes && note_bytes_match(std::move(*bytes), lowered_query, scratch)) matched[i] = 1;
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
