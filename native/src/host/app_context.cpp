/*
 * Turns the JSON description and the embedded page files into one AppContext, and refuses the
 * whole context at the first fault. build_app_context reads the identity strings and checks both
 * version texts with parse_semver. It reads each window with read_window and checks that window's
 * page against the assets, then gathers the icons and hands each permission grant to
 * ShellPermissions. The anonymous helpers only read and validate, and each returns an invalid_data
 * error whose text names where the fault is. The assets are consulted before they are moved into
 * the context, and the page shell's first inline script is digested last.
 */
#include "host/app_context.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cctype>
#include <charconv>

#include "json/reader.hpp"

namespace hm {

namespace {

// True only for a non-empty run of ASCII digits; refusing the empty string makes "1..2" or "1.2."
// fail as versions.
bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Whether a numeric identifier may begin with "0" (build metadata) or not (pre-release).
enum class LeadingZeros { allowed, refused };

// Dot-separated, non-empty identifiers.
bool valid_identifiers(std::string_view s, LeadingZeros leading_zeros) {
  // An empty pre-release or build part, as in "1.2.3-" or "1.2.3+", is refused here.
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto dot = s.find('.', start);
    // A part runs to the next dot or to the end, so "a..b" yields an empty part, which fails on
    // the next check.
    auto part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (!is_identifier_char(c)) return false;
    // A numeric identifier such as "01" is refused only for pre-release; "0" alone and the
    // alphanumeric "0a" pass.
    if (leading_zeros == LeadingZeros::refused && is_digits(part) && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::unexpected<Error> invalid(std::string text) { return fail(ErrorKind::invalid_data, std::move(text)); }

// A missing key and a non-string value give the same message, e.g. "window main: `title` must be a
// string".
Result<std::string> text_member(const json::Value& object, std::string_view key, std::string_view where) {
  const json::Value* v = object.find(key);
  if (v == nullptr || !v->is_string())
    return invalid(std::string(where) + ": `" + std::string(key) + "` must be a string");
  return v->as_string();
}

Result<int> size_member(const json::Value& object, std::string_view key, std::string_view where) {
  const json::Value* v = object.find(key);
  // Only an unsigned JSON integer from 1 to 100000 passes, so the cast below cannot overflow an
  // int; 0, negatives and fractions are refused.
  if (v == nullptr || v->kind() != json::Kind::u64 || v->as_u64() == 0 || v->as_u64() > 100000)
    return invalid(std::string(where) + ": `" + std::string(key) + "` must be a positive whole number");
  return static_cast<int>(v->as_u64());
}

Result<WindowOptions> read_window(const json::Value& w) {
  if (!w.is_object()) return invalid("context: a window must be an object");
  WindowOptions o;
  // The label is read first so that every later message names the window, as in "window main:
  // ...".
  auto label = HM_TRY(text_member(w, "label", "window"));
  o.label = label;
  std::string where = "window " + o.label;
  for (auto [key, out] : {std::pair{"page", &o.page}, std::pair{"title", &o.title}}) {
    auto t = HM_TRY(text_member(w, key, where));
    *out = t;
  }
  for (auto [key, out] : {std::pair{"width", &o.width}, std::pair{"height", &o.height},
                          std::pair{"minWidth", &o.min_width}, std::pair{"minHeight", &o.min_height}}) {
    auto n = HM_TRY(size_member(w, key, where));
    *out = n;
  }
  // Each minimum must not exceed its start size; equal sizes pass.
  if (o.min_width > o.width || o.min_height > o.height)
    return invalid(where + ": the start size is below the minimum size");
  return o;
}

Status read_permissions(const json::Value& all, ShellPermissions& out) {
  if (!all.is_object()) return invalid("context: `permissions` must be an object");
  // Each key is a window label and its value is a list of grant objects, e.g. {"main":
  // [{"permission": "window.all"}]}.
  for (const auto& [window, grants] : all.as_object()) {
    if (!grants.is_array()) return invalid("context: the permissions of " + window + " must be a list");
    for (const json::Value& g : grants.as_array()) {
      auto name = HM_TRY(text_member(g, "permission", "permission of " + window));
      PermissionGrant grant{name, {}};
      // urlSchemes is optional; without it the grant carries no schemes, and url_allowed then
      // refuses every URL for that command.
      if (const json::Value* schemes = g.find("urlSchemes")) {
        if (!schemes->is_array()) return invalid("context: `urlSchemes` of " + name + " must be a list");
        for (const json::Value& s : schemes->as_array()) {
          if (!s.is_string()) return invalid("context: `urlSchemes` of " + name + " must hold strings");
          grant.url_schemes.push_back(s.as_string());
        }
      }
      // An unknown permission name fails here; a repeated grant of the same command for the same
      // window replaces the earlier one inside grant.
      if (auto st = out.grant(window, grant); !st) return invalid("context: " + st.error().text);
    }
  }
  return {};
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  // Every failure gives the same message, naming the whole input text.
  auto bad = [&] { return invalid("version `" + std::string(text) + "` is not a semantic version"); };
  SemVer v;
  std::string_view rest = text;
  // The build part is split off first, at the first "+", so a "-" inside build metadata is never
  // taken as the start of the pre-release. Trace "1.2.3-rc.1+b.01": build is "b.01" (leading zero
  // allowed), pre_release is "rc.1" and the core is "1.2.3".
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = rest.substr(plus + 1);
    if (!valid_identifiers(v.build, LeadingZeros::allowed)) return bad();
    rest = rest.substr(0, plus);
  }
  // The first "-" of what remains starts the pre-release; later hyphens belong to its identifiers.
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre_release = rest.substr(dash + 1);
    if (!valid_identifiers(v.pre_release, LeadingZeros::refused)) return bad();
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return bad();
    auto part = rest.substr(0, dot);
    // Leading zeros are refused, so "01" fails while "0" passes.
    if (!is_digits(part) || (part.size() > 1 && part[0] == '0')) return bad();
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), *parts[i]);
    // from_chars reports a value above the uint64 range as out of range, which fails here.
    if (ec != std::errc() || end != part.data() + part.size()) return bad();
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  return v;
}

std::string inline_script_digest(std::string_view html) {
  // tolower maps byte to byte, so the lowered copy has the input's length and offsets found in it
  // also index the original html.
  std::string lower(html);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Each search resumes one past the previous match, so a skipped tag does not end the scan.
  for (std::size_t at = lower.find("<script"); at != std::string::npos; at = lower.find("<script", at + 1)) {
    auto tag_end = lower.find('>', at);
    if (tag_end == std::string::npos) break;
    std::string_view tag = std::string_view(lower).substr(at, tag_end - at);
    // A tag with a src attribute is external and skipped; the attribute is recognised only after a
    // space, tab or newline.
    if (tag.find(" src=") != std::string_view::npos || tag.find("\tsrc=") != std::string_view::npos ||
        tag.find("\nsrc=") != std::string_view::npos)
      continue;
    auto close = lower.find("</script", tag_end);
    if (close == std::string::npos) break;
    // The body is cut from the original text, not the lowered copy, so the digest covers the
    // script exactly as served.
    std::string_view body = html.substr(tag_end + 1, close - tag_end - 1);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest);
    // Base64 of 32 bytes takes 44 characters; the extra byte holds the terminator EVP_EncodeBlock
    // writes, and n counts without it.
    unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    int n = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(n)) + "'";
  }
  // Empty when no inline script with a closing tag is found, including when a tag is never closed.
  return {};
}

// A linear search in declaration order; with duplicate labels the first window wins, and nullptr
// means no window has that label.
const WindowOptions* AppContext::window(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

Result<AppContext> build_app_context(EmbeddedAssets assets, std::string_view description_json) {
  auto parsed = json::parse(description_json);
  if (!parsed) return invalid("context: " + parsed.error().text);
  const json::Value& d = *parsed;
  if (!d.is_object()) return invalid("context: the description must be an object");

  AppContext ctx;
  for (auto [key, out] : {std::pair{"productName", &ctx.product_name}, std::pair{"version", &ctx.version_text},
                          std::pair{"identifier", &ctx.identifier}}) {
    auto t = HM_TRY(text_member(d, key, "context"));
    *out = t;
  }
  ctx.version = HM_TRY(parse_semver(ctx.version_text));

  const json::Value* package = d.find("package");
  if (package == nullptr || !package->is_object()) return invalid("context: `package` must be an object");
  for (auto [key, out] : {std::pair{"name", &ctx.package.name}, std::pair{"version", &ctx.package.version},
                          std::pair{"description", &ctx.package.description},
                          std::pair{"shortName", &ctx.package.short_name}}) {
    auto t = HM_TRY(text_member(*package, key, "package"));
    *out = t;
  }
  // The package version is only validated; its parsed value is discarded.
  HM_TRY(parse_semver(ctx.package.version));

  const json::Value* windows = d.find("windows");
  if (windows == nullptr || !windows->is_array() || windows->as_array().empty())
    return invalid("context: `windows` must be a non-empty list");
  for (const json::Value& w : windows->as_array()) {
    auto o = HM_TRY(read_window(w));
    // Pages are written relative to the asset root while asset keys begin with "/", so
    // "index.html" is checked as "/index.html". Only exact keys count here, without lookup's
    // fallbacks.
    if (!assets.contains("/" + o.page))
      return invalid("window " + o.label + ": its page " + o.page + " is not among the page files");
    ctx.windows.push_back(std::move(o));
  }

  // icons is optional; when present it must be a list of strings, kept in order.
  if (const json::Value* icons = d.find("icons")) {
    if (!icons->is_array()) return invalid("context: `icons` must be a list");
    for (const json::Value& i : icons->as_array()) {
      if (!i.is_string()) return invalid("context: `icons` must hold strings");
      ctx.icons.push_back(i.as_string());
    }
  }

  const json::Value* permissions = d.find("permissions");
  // Unlike icons, permissions is required, though it may be an empty object.
  if (permissions == nullptr) return invalid("context: `permissions` is missing");
  HM_TRY(read_permissions(*permissions, ctx.permissions));

  // The lookup must come before the move below; when "/index.html" is absent, script_digest stays
  // empty.
  if (auto shell = assets.lookup("/index.html")) ctx.script_digest = inline_script_digest(shell->bytes);
  ctx.assets = std::move(assets);
  return ctx;
}

}  // namespace hm
