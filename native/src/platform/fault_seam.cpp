/*
 * Counts calls for each operation kind and, once armed, makes a chosen window of matching calls
 * fail with a chosen errno or pause on a gate file. Faults are set by inject_fault, by
 * set_faults_from_text, or from HARROWMERE_FAULT at static initialisation. take_fault counts the
 * call, skips the mutex when nothing is armed, and otherwise applies the path filter, steps the
 * fault's own count and decides. clear_faults removes every fault and disarms.
 */
#include "platform/fault_seam.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hm::sys {
namespace {

// Sized by the last enumerator, so Op::watch must stay last; the arrays below are indexed by an
// Op's value.
constexpr std::size_t op_count = static_cast<std::size_t>(Op::watch) + 1;

// The kth matching call (k from 1) fails when nth <= k < nth + count; e.g. nth 3 with count 2
// fails the 3rd and 4th calls.
struct Fault {
  bool set = false;
  std::uint64_t seen = 0;   // matching calls since the fault was set
  std::uint64_t nth = 0;
  std::uint64_t count = 1;  // 0: every call from the nth on
  int errnum = 0;
  std::string path_suffix;  // when set, only calls on a path ending in it (inside it, for "dir/") count
};

// Atomic, so calls are counted without the mutex even when no fault is armed.
std::array<std::atomic<std::uint64_t>, op_count> g_counts{};
// Lets take_fault return without locking when nothing is armed; the release stores pair with its
// acquire load.
std::atomic<bool> g_armed{false};
std::mutex g_fault_mutex;
std::array<Fault, op_count> g_faults{};

struct OpName {
  Op op;
  std::string_view name;
};
constexpr std::array<OpName, op_count> op_names{{
    {Op::open, "open"},   {Op::read, "read"},     {Op::write, "write"},   {Op::flush, "flush"},
    {Op::link, "link"},   {Op::rename, "rename"}, {Op::exchange, "exchange"}, {Op::remove, "remove"}, {Op::stat, "stat"},
    {Op::mkdir, "mkdir"}, {Op::canonicalize, "canonicalize"}, {Op::readdir, "readdir"}, {Op::watch, "watch"},
}};

struct ErrnoName {
  std::string_view name;
  int value;
};
constexpr ErrnoName errno_names[] = {
    {"EPERM", EPERM},   {"ENOENT", ENOENT}, {"EIO", EIO},         {"EBADF", EBADF},
    {"EACCES", EACCES}, {"EBUSY", EBUSY},   {"EEXIST", EEXIST},   {"EXDEV", EXDEV},
    {"ENOTDIR", ENOTDIR}, {"EISDIR", EISDIR}, {"EINVAL", EINVAL}, {"ENOSPC", ENOSPC},
    {"EROFS", EROFS},   {"EMLINK", EMLINK}, {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENOTEMPTY", ENOTEMPTY}, {"ELOOP", ELOOP}, {"EDQUOT", EDQUOT}, {"EINTR", EINTR},
    {"ETXTBSY", ETXTBSY}, {"EMFILE", EMFILE},
};

// At most 18 digits, so value * 10 cannot overflow 64 bits; leading zeros are accepted, and empty
// text is rejected.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<Op> parse_op(std::string_view text) {
  for (const auto& entry : op_names)
    if (entry.name == text) return entry.op;
  return std::nullopt;
}

// Not an error: the call waits, and then goes on, while the file HARROWMERE_FAULT_HOLD names
// exists. A test holds an operation half-way with it and looks at what goes on meanwhile.
constexpr int hold_errnum = -1;

// Polls every 10 ms. When the variable is unset or empty it returns at once, and it stops waiting
// as soon as access fails for any reason.
void hold_while_gate_exists() {
  const char* gate = std::getenv("HARROWMERE_FAULT_HOLD");
  if (gate == nullptr || *gate == '\0') return;
  while (::access(gate, F_OK) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// "HOLD" is checked first, then the names, then a bare number from 1 to 4095; "0" and "4096" are
// rejected.
std::optional<int> parse_errno(std::string_view text) {
  if (text == "HOLD") return hold_errnum;
  for (const auto& entry : errno_names)
    if (entry.name == text) return entry.value;
  if (auto n = parse_number(text); n && *n > 0 && *n < 4096) return static_cast<int>(*n);
  return std::nullopt;
}

// E.g. the pattern "x/" matches "x/y" by its start, and the pattern "y" matches "x/y" by its end.
bool path_matches(std::string_view pattern, std::string_view path) {
  if (pattern.ends_with('/')) return path.starts_with(pattern);
  return path.ends_with(pattern);
}

// Replaces any earlier fault for `op` and starts its seen count again at 0; the caller holds
// g_fault_mutex.
void set_fault_locked(Op op, std::uint64_t nth, int errnum, std::uint64_t count, std::string path_suffix) {
  g_faults[static_cast<std::size_t>(op)] = Fault{true, 0, nth, count, errnum, std::move(path_suffix)};
}

// A test harness (crash tests, black-box tests through the driver) sets faults for a
// whole process from outside.
const bool g_env_faults_read = [] {
  // A malformed variable sets nothing, because parsing rejects the whole text before setting any
  // fault; the error is dropped.
  if (const char* text = std::getenv("HARROWMERE_FAULT"); text && *text) (void)set_faults_from_text(text);
  return true;
}();

}  // namespace

std::optional<Error> take_fault(Op op, std::string_view path_a, std::string_view path_b) {
  const auto index = static_cast<std::size_t>(op);
  g_counts[index].fetch_add(1, std::memory_order_relaxed);
  if (!g_armed.load(std::memory_order_acquire)) return std::nullopt;
  {
    std::lock_guard lock(g_fault_mutex);
    Fault& f = g_faults[index];
    if (!f.set) return std::nullopt;
    // A call on neither path does not advance `seen`, so nth counts only calls whose paths match.
    if (!f.path_suffix.empty() && !path_matches(f.path_suffix, path_a) && !path_matches(f.path_suffix, path_b))
      return std::nullopt;
    const std::uint64_t k = ++f.seen;
    // With nth 2 and count 1: k 1 passes, k 2 fails, and k 3 passes because 3 >= 2 + 1.
    if (k < f.nth || (f.count != 0 && k >= f.nth + f.count)) return std::nullopt;
    if (f.errnum != hold_errnum) return os_error(f.errnum);
  }
  // The hold case reaches here after the lock's scope ends, so a held call blocks no other fault
  // checks.
  hold_while_gate_exists();  // not under the lock: other calls go on meanwhile
  return std::nullopt;
}

void inject_fault(Op op, std::uint64_t nth, int errnum, std::uint64_t count, std::string path_suffix) {
  std::lock_guard lock(g_fault_mutex);
  // An nth of 0 is taken as 1.
  set_fault_locked(op, nth == 0 ? 1 : nth, errnum, count, std::move(path_suffix));
  g_armed.store(true, std::memory_order_release);
}

void clear_faults() {
  std::lock_guard lock(g_fault_mutex);
  g_faults = {};
  g_armed.store(false, std::memory_order_release);
}

// Items are separated by commas and take the form op:n[+]:errno[:path]. Every item is parsed
// before any is set, so one bad item leaves all faults as they were.
Status set_faults_from_text(std::string_view text) {
  struct Parsed {
    Op op;
    std::uint64_t nth, count;
    int errnum;
    std::string path_suffix;
  };
  std::vector<Parsed> parsed;
  while (!text.empty()) {
    const auto comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const auto malformed = [&item] { return fail(ErrorKind::invalid_input, "Malformed fault: " + std::string(item)); };
    const auto c1 = item.find(':');
    const auto c2 = c1 == std::string_view::npos ? c1 : item.find(':', c1 + 1);
    // Fewer than two colons cannot hold an op, a position and an errno.
    if (c2 == std::string_view::npos) return malformed();
    const auto c3 = item.find(':', c2 + 1);
    const std::string_view suffix = c3 == std::string_view::npos ? std::string_view{} : item.substr(c3 + 1);
    if (c3 != std::string_view::npos) item = item.substr(0, c3);
    auto op = parse_op(item.substr(0, c1));
    std::string_view when = item.substr(c1 + 1, c2 - c1 - 1);
    std::uint64_t count = 1;
    // A trailing "+" opens the window: "write:2+:EIO" fails every matching write from the 2nd on.
    if (!when.empty() && when.back() == '+') {
      count = 0;
      when.remove_suffix(1);
    }
    auto nth = parse_number(when);
    auto errnum = parse_errno(item.substr(c2 + 1));
    if (!op || !nth || *nth == 0 || !errnum) return malformed();
    parsed.push_back({*op, *nth, count, *errnum, std::string(suffix)});
  }
  std::lock_guard lock(g_fault_mutex);
  for (auto& p : parsed) set_fault_locked(p.op, p.nth, p.errnum, p.count, std::move(p.path_suffix));
  // Empty text succeeds without arming; a later item for the same op replaces an earlier one.
  if (!parsed.empty()) g_armed.store(true, std::memory_order_release);
  return {};
}

std::uint64_t operation_count(Op op) {
  (void)g_env_faults_read;
  return g_counts[static_cast<std::size_t>(op)].load(std::memory_order_relaxed);
}

}  // namespace hm::sys
