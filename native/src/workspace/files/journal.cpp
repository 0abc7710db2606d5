/*
 * Reads and writes the journal of the browser-data import, migration.json in the hidden app
 * folder. A read goes from raw bytes through the record parser to a check of format, schema
 * version 1 and a known status. A write serializes the record and hands it to the verified writer,
 * passing the optional before-swap callback straight through.
 */
#include "workspace/files/journal.hpp"

#include "filestore/paths.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"

namespace hm {

std::filesystem::path migration_file_path(const std::filesystem::path& root) {
  return hidden_app_folder(root) / "migration.json";
}

bool migration_file_valid(const MigrationFile& file) {
  return file.format == migration_format && file.schema_version == 1 && is_migration_status(file.status);
}

Result<MigrationFile> read_migration_journal(const std::filesystem::path& root) {
  auto bytes = HM_TRY(sys::read_file(migration_file_path(root)));
  auto file = HM_TRY(read_migration_file(bytes));
  if (!migration_file_valid(file)) return fail(ErrorKind::invalid_data, "Migration state is invalid.");
  return file;
}

Status write_migration_journal(const std::filesystem::path& root, const std::filesystem::path& path,
                               const MigrationFile& file, const std::function<void()>& before_swap) {
  VerifiedWriteOptions options;
  options.before_swap = before_swap;
  return write_file_verified(root, path, write_migration_file(file), options);
}

}  // namespace hm
