// Feeds arbitrary bytes to the JSON reader and every record reader. Beyond crashes and
// sanitizer reports, it checks that whatever reads also survives being written and read
// again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "records/records.hpp"

namespace {

// Failing checks abort so the fuzzer records the input as a crash. Ordinary returns, including
// rejected input, are not findings.
void check(bool ok) {
  if (!ok) std::abort();
}

template <class R>
void check_failure_text(const hm::Result<R>& r) {
  // Every reader failure must point at a position: its text has to contain " at line ".
  if (!r) check(r.error().text.find(" at line ") != std::string::npos);
}

template <class Read, class Write>
void round_trip(std::string_view bytes, Read read, Write write) {
  // The first read may accept bytes that are not in written form. What is checked is that writing
  // the result is stable: the text ends in a newline, reads back, and writes out byte for byte the
  // same.
  auto first = read(bytes);
  check_failure_text(first);
  if (!first) return;
  std::string text = write(*first);
  check(!text.empty() && text.back() == '\n');
  auto second = read(text);
  check(second.has_value());
  check(write(*second) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  auto value = hm::json::parse(bytes);
  if (value) {
    std::string compact = hm::json::to_compact(*value);
    auto again = hm::json::parse(compact);
    // Both writer styles must parse back to a value equal to the one read.
    check(again.has_value() && *again == *value);
    auto pretty = hm::json::parse(hm::json::to_pretty(*value));
    check(pretty.has_value() && *pretty == *value);

    // Workspace data is compared through its written JSON rather than record equality, so a second
    // conversion must give the same text.
    if (auto d = hm::workspace_data_from_value(*value)) {
      auto v2 = hm::json::parse(hm::to_json(*d));
      check(v2.has_value());
      auto d2 = hm::workspace_data_from_value(*v2);
      check(d2.has_value() && hm::to_json(*d2) == hm::to_json(*d));
    }
    (void)hm::task_list_from_value(*value);
    (void)hm::migration_choice_from_value(*value);
  } else {
    check(value.error().text.find(" at line ") != std::string::npos);
  }

  round_trip(bytes, hm::read_workspace_settings_file, [](const auto& r) { return hm::write_workspace_settings_file(r); });
  round_trip(bytes, hm::read_board_file, [](const auto& r) { return hm::write_board_file(r); });
  round_trip(bytes, hm::read_migration_file, [](const auto& r) { return hm::write_migration_file(r); });
  round_trip(bytes, hm::read_app_config_file, [](const auto& r) { return hm::write_app_config_file(r); });
  // This legacy format is only read here, so only its failure text is checked.
  check_failure_text(hm::read_legacy_app_config_file(bytes));
  return 0;
}
