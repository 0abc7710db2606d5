/*
 * Shared record-reading rules, written once for two kinds of source. One source pulls bytes
 * through json::Reader; the other is ValueSource, which walks a parsed json::Value. Each record is
 * described by a descriptor struct: its keys in field order, an optional mask, min_elements and a
 * field() that reads field i. read_struct asks the source's begin_compound for object or array
 * form, fills fields through struct_members or struct_elements, then calls end_compound, which
 * pops the frame and rejects leftover array elements. ValueSource holds a cursor that next_key or
 * next_element points at each value before a read_* call, a stack of open compounds, and the first
 * failure message.
 */
#pragma once
// The field-by-field record reading shared by the stored files (pulled from bytes by
// json::Reader, with positions) and the command arguments (walked from a parsed
// json::Value by ValueSource, without). Both sources offer the same small set of pulls;
// the record rules (object or array form, unknown keys skipped, duplicate and missing
// fields, element counts) are written once here. Internal to the records module.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "json/value.hpp"
#include "records/records.hpp"

namespace hm::records_detail {

using json::Reader;

// Walks a parsed value with the pulls of json::Reader. Failures carry no position.
class ValueSource {
 public:
  // The cursor starts at the root value and the frame stack starts empty; only begin_compound
  // pushes a frame.
  explicit ValueSource(const json::Value& v) : cur_(&v) {}

  const std::string& message() const { return message_; }
  // Only the first message is kept, so message() reports the original cause rather than the
  // failures that follow from it. The result is always false, so callers can write `return
  // s.fail(...)`.
  bool fail(std::string m) {
    if (!failed_) {
      failed_ = true;
      message_ = std::move(m);
    }
    return false;
  }

  // accept is a bitmask of Reader::accept_object and Reader::accept_array. On a match this pushes
  // a frame at index 0 and returns the matching Reader form constant; otherwise it records an
  // invalid-type failure and returns -1. Each push must be matched by one end_compound.
  int begin_compound(std::string_view expecting, unsigned accept) {
    const json::Value& v = *cur_;
    if (v.is_object() && (accept & Reader::accept_object)) {
      frames_.push_back({&v, 0});
      return Reader::object_form;
    }
    if (v.is_array() && (accept & Reader::accept_array)) {
      frames_.push_back({&v, 0});
      return Reader::array_form;
    }
    fail(invalid_type(v, expecting));
    return -1;
  }

  // The frame is popped before anything else, so the stack stays balanced even on failure. An
  // array frame with unread elements is rejected: an 11-element Task array leaves index at 10,
  // which gives "invalid length 11, expected fewer elements in array".
  bool end_compound(bool ok, int form) {
    Frame f = frames_.back();
    frames_.pop_back();
    if (!ok || failed_) return false;
    if (form == Reader::array_form && f.index < f.v->as_array().size())
      return fail("invalid length " + std::to_string(f.v->as_array().size()) +
                  ", expected fewer elements in array");
    return true;
  }

  // Returns 1 after setting key and moving the cursor onto that member's value, or 0 once every
  // member has been visited. Members are visited by position in their stored order.
  int next_key(std::string_view& key) {
    Frame& f = frames_.back();
    const json::Object& o = f.v->as_object();
    if (f.index == o.size()) return 0;
    key = o[f.index].first;
    cur_ = &o[f.index].second;
    ++f.index;
    return 1;
  }
  // The value is already parsed and the cursor already points at it, so there is no colon to
  // consume. Skipping an unknown member's value just means not reading it.
  bool member_colon() { return true; }
  bool skip_member_value() { return true; }

  // Moves the cursor onto the next element and returns 1, or returns 0 at the end; it never
  // returns a negative value.
  int next_element() {
    Frame& f = frames_.back();
    const json::Array& a = f.v->as_array();
    if (f.index == a.size()) return 0;
    cur_ = &a[f.index++];
    return 1;
  }

  bool read_string(std::string& out) {
    if (!cur_->is_string()) return fail(invalid_type(*cur_, "a string"));
    out = cur_->as_string();
    return true;
  }
  // A null clears the optional. Any other value must be a string, or the read fails with the
  // string type error.
  bool read_optional_string(std::optional<std::string>& out) {
    if (cur_->is_null()) {
      out.reset();
      return true;
    }
    std::string s;
    if (!read_string(s)) return false;
    out = std::move(s);
    return true;
  }
  // Only an unsigned integer up to UINT32_MAX is stored. A larger one, such as 4294967296, falls
  // through to the signed case and gets "invalid value: …, expected u32", the same as a negative
  // number. Every other kind gets the invalid-type text.
  bool read_u32(std::uint32_t& out) {
    switch (cur_->kind()) {
      case json::Kind::u64:
        if (cur_->as_u64() <= UINT32_MAX) {
          out = static_cast<std::uint32_t>(cur_->as_u64());
          return true;
        }
        [[fallthrough]];
      case json::Kind::i64: return fail("invalid value: " + json::found_text(*cur_) + ", expected u32");
      default: return fail(invalid_type(*cur_, "u32"));
    }
  }
  // Any number kind is accepted and converted through as_number, so 3 and 3.5 both read.
  bool read_f64(double& out) {
    if (!cur_->is_number()) return fail(invalid_type(*cur_, "f64"));
    out = cur_->as_number();
    return true;
  }

  static std::string invalid_type(const json::Value& v, std::string_view expecting) {
    return json::invalid_type_text(v, expecting);
  }

 private:
  // One open compound: the value being walked and the position of the next member or element to
  // visit.
  struct Frame {
    const json::Value* v;
    std::size_t index;
  };
  // The cursor is not restored by end_compound. That is harmless because the parent's next_key or
  // next_element always moves it again before the next read.
  const json::Value* cur_;
  std::vector<Frame> frames_;
  bool failed_ = false;
  std::string message_;
};

// A record's description: `Type`, `name` ("struct Task"), `keys` in field order, the mask
// of fields that may be absent or null (`optional`), how many leading values the array form
// needs at least (`min_elements`), and `field(src, rec, i)` reading field i.
template <class Desc, class Src>
bool struct_members(Src& s, typename Desc::Type& rec) {
  // Bit i is set once key i has been read. The 32-bit mask therefore limits a descriptor to 32
  // keys.
  std::uint32_t seen = 0;
  for (;;) {
    std::string_view key;
    int r = s.next_key(key);
    if (r < 0) return false;
    if (r == 0) break;
    // Linear search of the descriptor's keys; i stays -1 for a key the record does not know.
    int i = -1;
    for (std::size_t k = 0; k < Desc::keys.size(); ++k)
      if (Desc::keys[k] == key) i = static_cast<int>(k);
    // Unknown keys are skipped without error, so extra members sent by the page are ignored.
    if (i < 0) {
      if (!s.skip_member_value()) return false;
      continue;
    }
    const std::uint32_t bit = std::uint32_t{1} << i;
    // A known key seen a second time fails with, for example, "duplicate field `title`". The later
    // value is never read.
    if (seen & bit) return s.fail("duplicate field `" + std::string(key) + "`");
    seen |= bit;
    if (!s.member_colon() || !Desc::field(s, rec, i)) return false;
  }
  // Keys are checked in descriptor order, so the first absent required key is reported. A Task
  // object without "note" gives "missing field `note`".
  for (std::size_t k = 0; k < Desc::keys.size(); ++k) {
    const std::uint32_t bit = std::uint32_t{1} << k;
    if (!(seen & bit) && !(Desc::optional & bit))
      return s.fail("missing field `" + std::string(Desc::keys[k]) + "`");
  }
  return true;
}

// Values are read positionally in key order. Running out at position i is allowed only once i
// reaches min_elements.
template <class Desc, class Src>
bool struct_elements(Src& s, typename Desc::Type& rec) {
  constexpr std::size_t n = Desc::keys.size();
  for (std::size_t i = 0; i < n; ++i) {
    int r = s.next_element();
    if (r < 0) return false;
    if (r == 0) {
      if (i >= Desc::min_elements) return true;  // trailing optional values left off
      // For UiSettings sent as [], i is 0 and below 1, which gives "invalid length 0, expected
      // struct UiSettings with 1 element".
      std::string m = "invalid length " + std::to_string(i) + ", expected ";
      m += Desc::name;
      m += " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
      return s.fail(std::move(m));
    }
    if (!Desc::field(s, rec, static_cast<int>(i))) return false;
  }
  // Elements beyond the key count are left unread here; end_compound then rejects them.
  return true;
}

template <class Desc, class Src>
bool read_struct(Src& s, typename Desc::Type& rec) {
  int form = s.begin_compound(Desc::name, Reader::accept_object | Reader::accept_array);
  if (form < 0) return false;
  // Either form fills the same record, because both dispatch through Desc::field with the same
  // indices.
  bool ok = form == Reader::object_form ? struct_members<Desc>(s, rec) : struct_elements<Desc>(s, rec);
  return s.end_compound(ok, form);
}

// Only arrays are accepted. Every element is read in turn, so a successful pass leaves nothing
// unread for end_compound's length check. A negative next_element result can only come from the
// byte source and counts as failure.
template <class Src, class Elem>
bool read_seq(Src& s, Elem&& elem) {
  int form = s.begin_compound("a sequence", Reader::accept_array);
  if (form < 0) return false;
  bool ok = true;
  for (;;) {
    int r = s.next_element();
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    if (!elem()) {
      ok = false;
      break;
    }
  }
  return s.end_compound(ok, form);
}

template <class Src>
bool read_string_list(Src& s, std::vector<std::string>& out) {
  // Each string is appended to whatever out already holds, by reading into a freshly added
  // element.
  return read_seq(s, [&] { return s.read_string(out.emplace_back()); });
}

// A repeated key keeps its last value.
template <class Src>
bool read_string_map(Src& s, std::map<std::string, std::string>& out) {
  int form = s.begin_compound("a map", Reader::accept_object);
  if (form < 0) return false;
  bool ok = true;
  for (;;) {
    std::string_view key;
    int r = s.next_key(key);
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    // The key is copied out of the view before the value is read and the map is updated.
    std::string k(key);
    std::string v;
    if (!s.member_colon() || !s.read_string(v)) {
      ok = false;
      break;
    }
    out.insert_or_assign(std::move(k), std::move(v));
  }
  return s.end_compound(ok, form);
}

// Ten keys, all required; the array form must hold all ten values in exactly this order.
struct TaskDesc {
  using Type = Task;
  static constexpr std::string_view name = "struct Task";
  static constexpr std::array<std::string_view, 10> keys = {
      "id", "title", "note", "ownerName", "ownerEmail", "status", "column", "sortOrder", "createdAt", "updatedAt"};
  static constexpr std::uint32_t optional = 0;
  static constexpr std::size_t min_elements = 10;
  template <class Src>
  static bool field(Src& s, Task& t, int i) {
    switch (i) {
      case 0: return s.read_string(t.id);
      case 1: return s.read_string(t.title);
      case 2: return s.read_string(t.note);
      case 3: return s.read_string(t.owner_name);
      case 4: return s.read_string(t.owner_email);
      case 5: return s.read_string(t.status);
      case 6: return s.read_string(t.column);
      // sortOrder, createdAt and updatedAt accept any JSON number, integer or fraction.
      case 7: return s.read_f64(t.sort_order);
      case 8: return s.read_f64(t.created_at);
      default: return s.read_f64(t.updated_at);
    }
  }
};

template <class Src>
bool read_task_list(Src& s, std::vector<Task>& out) {
  // Each element must be an object or array form Task; tasks are appended to out in array order.
  return read_seq(s, [&] { return read_struct<TaskDesc>(s, out.emplace_back()); });
}

}  // namespace hm::records_detail
