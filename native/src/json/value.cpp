/*
 * Converts any numeric kind to a double and looks up object members by key.
 */
#include "json/value.hpp"

namespace hm::json {

double Value::as_number() const {
  switch (kind()) {
    case Kind::u64: return static_cast<double>(as_u64());
    case Kind::i64: return static_cast<double>(as_i64());
    case Kind::f64: return as_f64_exact();
    // Non-number kinds give 0.0 instead of failing.
    default: return 0.0;
  }
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  // A linear scan in member order; the first match wins.
  for (const auto& [k, v] : as_object())
    if (k == key) return &v;
  return nullptr;
}

}  // namespace hm::json
