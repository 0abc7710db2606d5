/*
 * Checks the application context built from the repository's context.json together with embedded
 * page files. The tests confirm that it matches the compiled identity and describes one main
 * window, and that its shell permission table grants that window only the listed commands. They
 * also check that URL scopes limit the opener and that semantic versions are parsed strictly. The
 * real description is read from disk relative to this source file, so the tests depend on the
 * checkout layout. The last test edits that description one fault at a time and expects each edit
 * to fail the whole context.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/app_context.hpp"
#include "host/permissions.hpp"
#include "workspace/lifecycle/app_identity.hpp"

namespace {

// __FILE__ gives this source's path at compile time. config/context.json lies two directories
// above this test's folder, and it is read in binary mode so its bytes arrive as stored.
std::string repository_context_description() {
  auto path = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "config" / "context.json";
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

hm::EmbeddedAssets page_with_shell() {
  hm::EmbeddedAssets a;
  a.add("/index.html", "<!doctype html>");
  return a;
}

// A window's page must be among the page files, so a shell is supplied. On failure the error is
// recorded and an empty AppContext is returned, so the calling test carries on and fails on its
// own checks.
hm::AppContext repository_context() {
  auto ctx = hm::build_app_context(page_with_shell(), repository_context_description());
  EXPECT_TRUE(ctx.has_value()) << (ctx ? "" : ctx.error().text);
  return ctx ? std::move(*ctx) : hm::AppContext{};
}

TEST(AppContext, TheRepositoryDescriptionMatchesTheIdentityAndTheMainWindow) {
  auto ctx = repository_context();
  EXPECT_EQ(ctx.product_name, hm::identity::product_name);
  EXPECT_EQ(ctx.version_text, hm::identity::version);
  EXPECT_EQ(ctx.identifier, hm::identity::identifier);
  EXPECT_EQ(ctx.package.description, "Harrowmere \xe2\x80\x94 local-first Markdown notes, Daily and Board");
  EXPECT_EQ(ctx.package.short_name, "harrowmere");
  ASSERT_EQ(ctx.windows.size(), 1u);
  // The window is looked up by its label, and null comes back when no window has that label.
  const hm::WindowOptions* main = ctx.window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->title, "Harrowmere");
  EXPECT_EQ(main->page, "index.html");
  EXPECT_EQ(std::pair(main->width, main->height), std::pair(1280, 820));
  EXPECT_EQ(std::pair(main->min_width, main->min_height), std::pair(900, 600));
  EXPECT_EQ(ctx.icons.size(), 6u);
  // Icon paths are resolved against the same directory that holds config, and every listed icon
  // must exist there.
  for (const auto& icon : ctx.icons)
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(__FILE__).parent_path() / ".." / ".." / icon)) << icon;
}

// There are three verdicts. not_found covers any name outside the known commands: an unknown
// action or group, a missing action, different letter case, or a missing "shell:" prefix.
// not_allowed covers a known command the window lacks, which includes every command for a label
// with no grants. allowed holds only for the five granted commands.
TEST(ShellPermissions, TheMainWindowGetsExactlyWhatThePageCalls) {
  auto ctx = repository_context();
  using V = hm::ShellVerdict;
  struct Case {
    const char* window;
    const char* command;
    V verdict;
  };
  const Case cases[] = {
      {"main", "shell:event.listen", V::allowed},
      {"main", "shell:event.unlisten", V::allowed},
      {"main", "shell:dialog.message", V::allowed},
      {"main", "shell:opener.open_url", V::allowed},
      {"main", "shell:download.save", V::allowed},
      {"main", "shell:event.emit", V::not_allowed},
      {"main", "shell:window.close", V::not_allowed},
      {"main", "shell:window.set_title", V::not_allowed},
      {"main", "shell:dialog.pick_folder", V::not_allowed},
      {"main", "shell:opener.open_path", V::not_allowed},
      {"main", "shell:app.quit", V::not_allowed},
      {"other", "shell:event.listen", V::not_allowed},
      {"main", "shell:window.fly", V::not_found},
      {"main", "shell:nothing.listen", V::not_found},
      {"main", "shell:event", V::not_found},
      {"main", "shell:Event.listen", V::not_found},
      {"main", "event.listen", V::not_found},  // without the prefix it is no shell command
  };
  for (const auto& c : cases) EXPECT_EQ(ctx.permissions.check(c.window, c.command), c.verdict) << c.command;
  EXPECT_EQ(hm::not_allowed_text("shell:window.close"), "Command shell:window.close not allowed by ACL");
  EXPECT_EQ(hm::not_found_text("nope"), "Command nope not found");
}

// Schemes match without regard to case, as the uppercase HTTPS shows. A bare "https", a
// scheme-relative "//" address, an empty string and a scheme containing a space are all refused.
TEST(ShellPermissions, TheOpenerOpensOnlyWebMailAndTelephoneAddresses) {
  auto ctx = repository_context();
  const char* open_url = "shell:opener.open_url";
  for (const char* url : {"https://example.org/a?b#c", "http://x", "HTTPS://EXAMPLE.ORG", "mailto:a@b.c", "tel:+4412"})
    EXPECT_TRUE(ctx.permissions.url_allowed("main", open_url, url)) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "harrowmere://app/", "ftp://x", "smb://h/s",
                          "https", "//example.org", "", "ht tp://x"})
    EXPECT_FALSE(ctx.permissions.url_allowed("main", open_url, url)) << url;
  // Scopes belong to the grant: another command or window has none.
  EXPECT_FALSE(ctx.permissions.url_allowed("main", "shell:event.listen", "https://x"));
  EXPECT_FALSE(ctx.permissions.url_allowed("other", open_url, "https://x"));
}

// A "group.all" grant covers every command of that group and nothing else. grant fails with an
// error quoting the text when the group or action is unknown, the dot is missing, or a part is
// empty.
TEST(ShellPermissions, GrantsNameKnownPermissionsOrWholeGroups) {
  hm::ShellPermissions p;
  EXPECT_TRUE(p.grant("main", {"window.all", {}}));
  EXPECT_EQ(p.check("main", "shell:window.close"), hm::ShellVerdict::allowed);
  EXPECT_EQ(p.check("main", "shell:window.minimize"), hm::ShellVerdict::allowed);
  EXPECT_EQ(p.check("main", "shell:event.listen"), hm::ShellVerdict::not_allowed);
  for (const char* bad : {"window.fly", "nothing.all", "window", "", ".all"}) {
    auto st = p.grant("main", {bad, {}});
    ASSERT_FALSE(st) << bad;
    EXPECT_EQ(st.error().text, std::string("unknown permission `") + bad + "`");
  }
}

// Three dot-separated numbers with no leading zeros are required. After "-" comes an optional
// pre-release whose identifiers may not be empty and whose numeric ones may not start with 0.
// After "+" comes optional build data, where "001" is allowed. A "v" prefix, surrounding spaces
// and a component too large to store are refused.
TEST(SemVer, ReadsReleasesPreReleasesAndBuilds) {
  auto v = hm::parse_semver("1.20.300-rc.1+build.5");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 20u);
  EXPECT_EQ(v->patch, 300u);
  EXPECT_EQ(v->pre_release, "rc.1");
  EXPECT_EQ(v->build, "build.5");
  for (const char* good : {"1.0.0", "0.0.0", "10.2.3-alpha", "1.0.0+001", "1.0.0-x-y.0a"})
    EXPECT_TRUE(hm::parse_semver(good)) << good;
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "v1.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b",
                          "1.0.0+", "1.0.x", " 1.0.0", "1.0.0 ", "99999999999999999999.0.0"}) {
    auto r = hm::parse_semver(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().text, std::string("version `") + bad + "` is not a semantic version");
  }
}

// with copies the real description and replaces one exact snippet, so each case differs from a
// valid description by a single fault. Its EXPECT_NE flags a snippet that is no longer in the
// file. Errors are matched as substrings, and malformed JSON is reported after a "context: "
// prefix.
TEST(AppContext, AnyFaultInTheDescriptionFailsTheWholeContext) {
  const std::string good = repository_context_description();
  auto with = [&](std::string_view from, std::string_view to) {
    std::string s = good;
    auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  struct Case {
    std::string description;
    std::string error_part;
  };
  const Case cases[] = {
      {with("\"version\": \"1.0.0\"", "\"version\": \"1.0\""), "version `1.0` is not a semantic version"},
      {with("\"page\": \"index.html\"", "\"page\": \"start.html\""), "its page start.html is not among the page files"},
      {with("\"event.listen\"", "\"event.listne\""), "unknown permission `event.listne`"},
      {with("\"minWidth\": 900", "\"minWidth\": 2000"), "below the minimum size"},
      {with("\"width\": 1280", "\"width\": \"wide\""), "`width` must be a positive whole number"},
      {"{", "context: "},
      {"[]", "the description must be an object"},
  };
  for (const auto& c : cases) {
    auto ctx = hm::build_app_context(page_with_shell(), c.description);
    ASSERT_FALSE(ctx) << c.error_part;
    EXPECT_NE(ctx.error().text.find(c.error_part), std::string::npos) << ctx.error().text;
  }
  EXPECT_FALSE(hm::build_app_context(hm::EmbeddedAssets{}, good)) << "a context without its page shell";
}

}  // namespace
