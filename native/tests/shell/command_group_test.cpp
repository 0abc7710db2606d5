// The shell's own commands read their arguments with the command table's reader, so they refuse
// unreadable arguments in the very words the command table uses.
#include <gtest/gtest.h>

#include <string>

#include "commands/arguments.hpp"
#include "json/reader.hpp"

namespace hm::shell {
namespace {

// Covers a missing key, three wrong value types and a non-object argument. Each failed text read
// starts with the table's prefix naming the argument and the command.
TEST(ShellArguments, RefuseAsTheCommandTableDoes) {
  const std::string command = "shell:download.save";
  for (const char* text : {"{}", R"({"fileName":5})", R"({"fileName":null})", R"({"fileName":["a"]})", "[]"}) {
    const json::Value args = *json::parse(text);
    // The reader keeps its first failure, which failed() and error() report afterwards. The read
    // results are discarded.
    ArgumentReader table(command, args);
    (void)table.text("fileName");
    ASSERT_TRUE(table.failed()) << text;
    EXPECT_TRUE(table.error().starts_with("invalid args `fileName` for command `shell:download.save`: ")) << text;
  }
  const json::Value wrong = *json::parse(R"({"title":true,"id":"7"})");
  ArgumentReader title(command, wrong);
  (void)title.optional_text("title");
  // Builds the expected text from the same helpers that produce the table's wording.
  EXPECT_EQ(title.error(), invalid_args_text("title", command, json::invalid_type_text(json::Value(true), "a string")));
  ArgumentReader id(command, wrong);
  (void)id.id("id");
  // id wants an unsigned 64-bit number, so the digit string "7" is refused.
  EXPECT_EQ(id.error(), "invalid args `id` for command `shell:download.save`: invalid type: string \"7\", expected u64");
  const json::Value empty = *json::parse("{}");
  ArgumentReader missing(command, empty);
  (void)missing.text("fileName");
  // A missing key's reason repeats the command name inside the prefixed message.
  EXPECT_EQ(missing.error(),
            "invalid args `fileName` for command `shell:download.save`: command shell:download.save missing "
            "required key fileName");
  const json::Value listen = *json::parse(R"({"event":"x","id":7})");
  // The happy path: both reads return their values and no failure is recorded.
  ArgumentReader listener(command, listen);
  EXPECT_EQ(listener.text("event"), "x");
  EXPECT_EQ(listener.id("id"), 7u);
  EXPECT_FALSE(listener.failed());
}

}  // namespace
}  // namespace hm::shell
