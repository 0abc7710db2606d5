#pragma once
// The journal of the browser-data import, migration.json in the hidden folder.
#include <filesystem>
#include <functional>

#include "platform/error.hpp"
#include "records/records.hpp"

namespace hm {

std::filesystem::path migration_file_path(const std::filesystem::path& root);
bool migration_file_valid(const MigrationFile& file);
// Missing or unreadable: the system's error; bad JSON: the reader's message; bad content:
// "Migration state is invalid." (invalid data).
Result<MigrationFile> read_migration_journal(const std::filesystem::path& root);
// Writes the record (pretty form, final newline) with the verified writer. Does not validate.
Status write_migration_journal(const std::filesystem::path& root, const std::filesystem::path& path,
                               const MigrationFile& file, const std::function<void()>& before_swap = {});

}  // namespace hm
