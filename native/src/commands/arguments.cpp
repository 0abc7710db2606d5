#include "commands/arguments.hpp"

#include "json/value.hpp"

namespace hm {

namespace {

std::string invalid_type(const json::Value& found, std::string_view expected) {
  return "invalid type: " + json::found_text(found) + ", expected " + std::string(expected);
}

}  // namespace

void ArgumentReader::reject(std::string_view key, const std::string& reason) {
  error_ = "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + reason;
}

const json::Value* ArgumentReader::required(std::string_view key) {
  if (failed()) return nullptr;
  // A body that is not an object holds no keys, so every argument of it is missing.
  const json::Value* value = args_.find(key);
  if (value == nullptr)
    reject(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  return value;
}

std::string ArgumentReader::text(std::string_view key) {
  const json::Value* value = required(key);
  if (value == nullptr) return {};
  if (!value->is_string()) {
    reject(key, invalid_type(*value, "a string"));
    return {};
  }
  return value->as_string();
}

std::optional<std::string> ArgumentReader::optional_text(std::string_view key) {
  if (failed()) return std::nullopt;
  const json::Value* value = args_.find(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) {
    reject(key, invalid_type(*value, "a string"));
    return std::nullopt;
  }
  return value->as_string();
}

bool ArgumentReader::boolean(std::string_view key) {
  const json::Value* value = required(key);
  if (value == nullptr) return false;
  if (!value->is_bool()) {
    reject(key, invalid_type(*value, "a boolean"));
    return false;
  }
  return value->as_bool();
}

std::vector<Task> ArgumentReader::task_list(std::string_view key) {
  const json::Value* value = required(key);
  if (value == nullptr) return {};
  auto tasks = task_list_from_value(*value);
  if (!tasks) {
    reject(key, tasks.error());
    return {};
  }
  return std::move(*tasks);
}

FileMap ArgumentReader::file_map(std::string_view key) {
  const json::Value* value = required(key);
  if (value == nullptr) return {};
  if (!value->is_object()) {
    reject(key, invalid_type(*value, "a map"));
    return {};
  }
  FileMap files;
  files.reserve(value->as_object().size());
  for (const auto& [path, content] : value->as_object()) {
    if (!content.is_string()) {
      reject(key, invalid_type(content, "a string"));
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
    reject(key, data.error());
    return {};
  }
  return std::move(*data);
}

MigrationChoice ArgumentReader::migration_choice(std::string_view key) {
  const json::Value* value = required(key);
  if (value == nullptr) return {};
  auto choice = migration_choice_from_value(*value);
  if (!choice) {
    reject(key, choice.error());
    return {};
  }
  return *choice;
}

std::optional<MigrationChoice> ArgumentReader::optional_migration_choice(std::string_view key) {
  if (failed()) return std::nullopt;
  const json::Value* value = args_.find(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  return migration_choice(key);
}

}  // namespace hm
