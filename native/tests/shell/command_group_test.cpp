// The shell's own commands refuse unreadable arguments in the very words the command table uses.
#include <gtest/gtest.h>

#include <string>

#include "commands/arguments.hpp"
#include "json/reader.hpp"
#include "shell/command_group.hpp"

namespace hm::shell {
namespace {

TEST(ShellArguments, RefuseAsTheCommandTableDoes) {
  const std::string command = "shell:download.save";
  for (const char* text : {"{}", R"({"fileName":5})", R"({"fileName":null})", R"({"fileName":["a"]})", "[]"}) {
    const json::Value args = *json::parse(text);
    ArgumentReader table(command, args);
    (void)table.text("fileName");
    ASSERT_TRUE(table.failed()) << text;
    const auto shell = text_argument(args, "fileName", command);
    ASSERT_FALSE(shell) << text;
    EXPECT_EQ(shell.error().text, table.error()) << text;
  }
  const json::Value wrong = *json::parse(R"({"title":true,"id":"7"})");
  ArgumentReader table(command, wrong);
  (void)table.optional_text("title");
  EXPECT_EQ(optional_text_argument(wrong, "title", command).error().text, table.error());
  EXPECT_EQ(id_argument(wrong, "id", command).error().text,
            "invalid args `id` for command `shell:download.save`: invalid type: string \"7\", expected u64");
  EXPECT_EQ(text_argument(*json::parse("{}"), "fileName", command).error().text,
            "invalid args `fileName` for command `shell:download.save`: command shell:download.save missing "
            "required key fileName");
}

}  // namespace
}  // namespace hm::shell
