/*
 * Checks how embedded page files are found for a request path, and how their content types are
 * chosen. A request is tried as the exact key, after percent-decoding, with one trailing slash
 * dropped, and with ".html" or "/index.html" added. If none of these match, the "/index.html"
 * shell is served. page() builds the single asset set that the lookup and content-type tests
 * share. Further tests cover the percent decoder and the digest of the first inline script.
 */
#include <gtest/gtest.h>

#include "host/app_context.hpp"
#include "host/embedded_assets.hpp"

namespace {

// Keys begin with "/". "/assets/a b.png" holds a real space, so only a decoded request can reach
// it.
hm::EmbeddedAssets page() {
  hm::EmbeddedAssets a;
  a.add("/index.html", "<!doctype html>shell");
  a.add("/assets/index-AbC123.js", "js");
  a.add("/assets/index-AbC123.css", "css");
  a.add("/assets/a b.png", "png");
  a.add("/favicon.png", "icon");
  a.add("/about.html", "about");
  a.add("/docs/index.html", "docs");
  return a;
}

TEST(AssetLookup, FindsKeysAndFallsBackToThePageShell) {
  const auto assets = page();
  struct Case {
    const char* request;
    const char* served;
  };
  // A miss falls to the shell instead of failing, so a lookup comes back empty only when the shell
  // itself is absent.
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-AbC123.js", "/assets/index-AbC123.js"},
      {"/assets/index-AbC123.js/", "/assets/index-AbC123.js"},  // one trailing "/" is dropped
      {"/assets/a%20b.png", "/assets/a b.png"},                  // percent-decoded
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/nope", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/favicon.png//", "/index.html"},  // only one "/" is dropped
      {"/%zz", "/index.html"},           // a broken escape stays as it is
  };
  for (const auto& c : cases) {
    auto served = assets.lookup(c.request);
    ASSERT_TRUE(served.has_value()) << c.request;
    EXPECT_EQ(served->key, c.served) << c.request;
  }
  EXPECT_EQ(assets.lookup("/")->bytes, "<!doctype html>shell");
}

// Without "/index.html", an exact key is still served, but every miss, including the root, returns
// nothing.
TEST(AssetLookup, ServesNothingWithoutAPageShell) {
  hm::EmbeddedAssets assets;
  assets.add("/assets/x.js", "js");
  EXPECT_EQ(assets.lookup("/assets/x.js")->key, "/assets/x.js");
  EXPECT_FALSE(assets.lookup("/").has_value());
  EXPECT_FALSE(assets.lookup("/nope").has_value());
}

TEST(AssetLookup, ContentTypesFollowTheExtension) {
  const auto assets = page();
  EXPECT_EQ(assets.lookup("/")->mime_type, "text/html");
  EXPECT_EQ(assets.lookup("/assets/index-AbC123.js")->mime_type, "text/javascript");
  EXPECT_EQ(assets.lookup("/assets/index-AbC123.css")->mime_type, "text/css");
  EXPECT_EQ(assets.lookup("/favicon.png")->mime_type, "image/png");
  EXPECT_EQ(hm::mime_type_for("/a.svg"), "image/svg+xml");
  // The extension is taken from the last path component alone, so ".js" in a folder name does not
  // count.
  EXPECT_EQ(hm::mime_type_for("/folder.js/file"), "application/octet-stream");
  EXPECT_EQ(hm::mime_type_for("/noext"), "application/octet-stream");
}

// A "%" not followed by two hex digits is copied unchanged. Decoding works on bytes, so three
// escapes can form one three-byte UTF-8 character.
TEST(PercentDecode, DecodesPairsOfHexDigitsOnly) {
  EXPECT_EQ(hm::percent_decode("%41%62%2F"), "Ab/");
  EXPECT_EQ(hm::percent_decode("100%"), "100%");
  EXPECT_EQ(hm::percent_decode("%4"), "%4");
  EXPECT_EQ(hm::percent_decode("%g1x"), "%g1x");
  EXPECT_EQ(hm::percent_decode("%e2%80%94"), "\xe2\x80\x94");
}

// The module script has a src and is skipped. The uppercase SCRIPT tag still matches, and only its
// body is hashed, not the later "x" script. The result is quoted with a sha256- prefix, the form
// of a Content-Security-Policy hash source.
TEST(InlineScriptDigest, HashesTheFirstScriptWithoutASource) {
  // printf 'alert(1)' | openssl dgst -sha256 -binary | base64
  const char* page =
      "<head><script type=\"module\" src=\"/a.js\"></script><SCRIPT>alert(1)</SCRIPT><script>x</script></head>";
  EXPECT_EQ(hm::inline_script_digest(page), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
  EXPECT_EQ(hm::inline_script_digest("<script src=\"/a.js\"></script>"), "");
  EXPECT_EQ(hm::inline_script_digest("<p>no scripts</p>"), "");
}

}  // namespace
