/*
 * Implements ArgumentReader. Each typed read goes through `required`, or through a direct lookup
 * for the optional forms, and then checks the JSON kind. On a mismatch it keeps the page's
 * "invalid args" text through `reject`. Once a failure is kept, every later read returns an empty
 * default. Record-shaped arguments (tasks, Workspace data, migration choices) go to the records
 * parsers, and those parsers' error text becomes the reason.
 */
#include "commands/arguments.hpp"

#include "json/value.hpp"

namespace hm {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string missing_key_reason(std::string_view key, std::string_view command) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

// Reached only while no failure is kept, because every read returns early once `failed()` holds;
// the first reason therefore stays for `error()` to report.
void ArgumentReader::reject(std::string_view key, const std::string& reason) {
  error_ = invalid_args_text(key, command_, reason);
}

const json::Value* ArgumentReader::required(std::string_view key) {
  // After an earlier failure it returns nullptr without recording anything, so the caller just
  // returns its empty default.
  if (failed()) return nullptr;
  // A body that is not an object holds no keys, so every argument of it is missing.
  const json::Value* value = args_.find(key);
  if (value == nullptr)
    reject(key, missing_key_reason(key, command_));
  return value;
}

std::string ArgumentReader::text(std::string_view key) {
  const json::Value* value = required(key);
  if (value == nullptr) return {};
  if (!value->is_string()) {
    reject(key, json::invalid_type_text(*value, "a string"));
    return {};
  }
  return value->as_string();
}

std::optional<std::string> ArgumentReader::optional_text(std::string_view key) {
  if (failed()) return std::nullopt;
  const json::Value* value = args_.find(key);
  // An absent key and an explicit JSON null both mean "not given"; only a present value of another
  // kind fails.
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) {
    reject(key, json::invalid_type_text(*value, "a string"));
    return std::nullopt;
  }
  return value->as_string();
}

bool ArgumentReader::boolean(std::string_view key) {
  const json::Value* value = required(key);
  if (value == nullptr) return false;
  if (!value->is_bool()) {
    reject(key, json::invalid_type_text(*value, "a boolean"));
    return false;
  }
  return value->as_bool();
}

std::uint64_t ArgumentReader::id(std::string_view key) {
  const json::Value* value = required(key);
  if (value == nullptr) return 0;
  // Only the u64 kind is accepted. Any other kind is refused with the "u64" reason and yields 0.
  if (value->kind() != json::Kind::u64) {
    reject(key, json::invalid_type_text(*value, "u64"));
    return 0;
  }
  return value->as_u64();
}

std::vector<Task> ArgumentReader::task_list(std::string_view key) {
  const json::Value* value = required(key);
  if (value == nullptr) return {};
  auto tasks = task_list_from_value(*value);
  if (!tasks) {
    reject(key, tasks.error().text);
    return {};
  }
  return std::move(*tasks);
}

FileMap ArgumentReader::file_map(std::string_view key) {
  const json::Value* value = required(key);
  if (value == nullptr) return {};
  if (!value->is_object()) {
    reject(key, json::invalid_type_text(*value, "a map"));
    return {};
  }
  FileMap files;
  files.reserve(value->as_object().size());
  // Each entry must be a string. The first one that is not rejects the whole map, which comes back
  // empty, so a command never sees a partial file list.
  for (const auto& [path, content] : value->as_object()) {
    if (!content.is_string()) {
      reject(key, json::invalid_type_text(content, "a string"));
      return {};
    }
    files.emplace_back(path, content.as_string());
  }
  return files;
}

WorkspaceData ArgumentReader::workspace_data(std::string_view key) {
  const json::Value* value = required(key);
  if (value == nullptr) return {};
  auto data = workspace_data_from_value(*value);
  if (!data) {
    reject(key, data.error().text);
    return {};
  }
  return std::move(*data);
}

MigrationChoice ArgumentReader::migration_choice(std::string_view key) {
  const json::Value* value = required(key);
  if (value == nullptr) return {};
  auto choice = migration_choice_from_value(*value);
  if (!choice) {
    reject(key, choice.error().text);
    return {};
  }
  return *choice;
}

std::optional<MigrationChoice> ArgumentReader::optional_migration_choice(std::string_view key) {
  if (failed()) return std::nullopt;
  const json::Value* value = args_.find(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  // Present and not null, so the required reader runs on the same key. An invalid value then fails
  // exactly as it would for `migration_choice`.
  return migration_choice(key);
}

}  // namespace hm
