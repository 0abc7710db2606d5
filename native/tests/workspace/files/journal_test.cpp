/*
 * Checks the migration journal kept in the Workspace's hidden folder. A written journal reads back
 * with its fields, and the reader refuses a wrong format, schema version or status and a missing
 * field.
 */
#include "workspace/files/journal.hpp"

#include <gtest/gtest.h>

#include "support/store_support.hpp"

namespace hm {
namespace {

using test::TempDir;

MigrationFile journal() {
  MigrationFile m;
  m.format = "vexo-daily-migration";
  m.schema_version = 1;
  m.status = "complete";
  m.source = "indexeddb";
  m.fingerprint = "abc";
  m.started_at = "1700000000";
  m.completed_at = "1700000005";
  m.outcomes = {MigrationOutcome{"daily:2025-01-01", "Daily/2025/01/2025-01-01.md", "imported", "ff"}};
  return m;
}

TEST(MigrationJournal, WriteThenRead) {
  TempDir root;
  const auto path = migration_file_path(root.path());
  EXPECT_EQ(path, root / ".harrowmere/migration.json");
  ASSERT_TRUE(write_migration_journal(root.path(), path, journal()));
  const std::string text = test::read_bytes(path);
  // The writer ends with exactly one newline after the closing brace.
  EXPECT_TRUE(text.ends_with("}\n") && !text.ends_with("}\n\n"));
  auto read = read_migration_journal(root.path());
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->status, "complete");
  EXPECT_EQ(read->completed_at, "1700000005");
  ASSERT_EQ(read->outcomes.size(), 1u);
  EXPECT_EQ(read->outcomes[0].target, "Daily/2025/01/2025-01-01.md");
}

TEST(MigrationJournal, ReadRefusals) {
  TempDir root;
  const auto path = migration_file_path(root.path());
  // Unlike the Board, a missing journal is an OS error rather than an empty value.
  EXPECT_EQ(read_migration_journal(root.path()).error().text, "No such file or directory (os error 2)");
  // head and tail frame each case, so only format, schemaVersion, status or outcomes differ.
  const std::string head = "{\"format\":\"vexo-daily-migration\",\"schemaVersion\":";
  const std::string tail = ",\"source\":\"none\",\"fingerprint\":\"\",\"startedAt\":\"1\",\"completedAt\":null";
  const std::string no_outcomes = head + "1,\"status\":\"pending\"" + tail + "}";
  // Status is matched with case counted, schemaVersion 2 is refused, and an unknown format is
  // refused.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {head + "1,\"status\":\"Complete\"" + tail + ",\"outcomes\":[]}", "Migration state is invalid."},
      {head + "2,\"status\":\"complete\"" + tail + ",\"outcomes\":[]}", "Migration state is invalid."},
      {"{\"format\":\"other\",\"schemaVersion\":1,\"status\":\"pending\"" + tail + ",\"outcomes\":[]}",
       "Migration state is invalid."},
      // The reader stands just after the closing brace.
      {no_outcomes, "missing field `outcomes` at line 1 column " + std::to_string(no_outcomes.size())},
  };
  for (const auto& [bytes, error] : cases) {
    test::write_bytes(path, bytes);
    auto read = read_migration_journal(root.path());
    ASSERT_FALSE(read) << bytes;
    EXPECT_EQ(read.error().text, error);
    EXPECT_EQ(read.error().kind, ErrorKind::invalid_data);
  }
  // not-started is an accepted status, and completedAt may be null.
  test::write_bytes(path, head + "1,\"status\":\"not-started\"" + tail + ",\"outcomes\":[]}");
  EXPECT_TRUE(read_migration_journal(root.path()));
}

}  // namespace
}  // namespace hm
