#pragma once
// Reading one command's arguments from the page's argument object, key by key in the order
// the command reads them. The first failure is kept and every later read is skipped, so a
// command reads all its arguments, asks `failed()` once, and never runs on partial input.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "records/records.hpp"
#include "workspace/ops/service.hpp"

namespace hm {

// The page's text for an argument that cannot be read:
// "invalid args `KEY` for command `COMMAND`: " + reason.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
// The reason when a command did not get an argument it needs.
std::string missing_key_reason(std::string_view key, std::string_view command);

class ArgumentReader {
 public:
  ArgumentReader(std::string_view command, const json::Value& args) : command_(command), args_(args) {}

  std::string text(std::string_view key);
  std::optional<std::string> optional_text(std::string_view key);
  bool boolean(std::string_view key);
  // A whole number from 0 up, as the page sends listener ids.
  std::uint64_t id(std::string_view key);
  // A boolean the page sends for a two-way choice, read as the option it stands for.
  template <class Option>
  Option option(std::string_view key, Option when_false, Option when_true) {
    return boolean(key) ? when_true : when_false;
  }
  std::vector<Task> task_list(std::string_view key);
  FileMap file_map(std::string_view key);
  WorkspaceData workspace_data(std::string_view key);
  MigrationChoice migration_choice(std::string_view key);
  std::optional<MigrationChoice> optional_migration_choice(std::string_view key);

  bool failed() const { return error_.has_value(); }
  // The text sent to the page for the first failed read.
  const std::string& error() const { return *error_; }

 private:
  // The argument's value, or nullptr after recording the missing-key failure (or an earlier one).
  const json::Value* required(std::string_view key);
  void reject(std::string_view key, const std::string& reason);

  std::string_view command_;
  const json::Value& args_;
  std::optional<std::string> error_;
};

}  // namespace hm
