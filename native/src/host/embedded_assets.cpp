/*
 * Resolves the web view's request paths to page files that a sorted map holds by reference. lookup
 * percent-decodes the path and trims one trailing slash. It then tries the exact key, the key with
 * ".html", the key as a folder with "/index.html", and finally the page shell, each through serve.
 * serve attaches a content type that mime_type_for chooses from the key's extension.
 */
#include "host/embedded_assets.hpp"

#include <array>
#include <utility>

namespace hm {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" needs two bytes after it, so near the end of the text it is kept literally. Decoding
    // is a single pass, so "%2541" becomes "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // The extension comes from the last path segment only, so "/v1.2/app" has none. The comparison
  // is case-sensitive, so ".PNG" gets the octet-stream default.
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    auto ext = name.substr(dot);
    for (const auto& [e, type] : types)
      if (e == ext) return type;
  }
  return "application/octet-stream";
}

// Adding an existing key replaces its bytes.
void EmbeddedAssets::add(std::string key, std::string_view bytes) { files_[std::move(key)] = bytes; }

bool EmbeddedAssets::contains(std::string_view key) const { return files_.find(key) != files_.end(); }

std::optional<EmbeddedAssets::Served> EmbeddedAssets::serve(const std::string& key) const {
  auto it = files_.find(key);
  if (it == files_.end()) return std::nullopt;
  // key views the map's own key string, so it stays valid as long as the entry exists.
  return Served{it->first, it->second, mime_type_for(it->first)};
}

std::optional<EmbeddedAssets::Served> EmbeddedAssets::lookup(std::string_view request_path) const {
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) return serve("/index.html");
  // "/notes/" tries "/notes", then "/notes.html", then "/notes/index.html", and last falls back to
  // the shell.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"})
    if (auto served = serve(candidate)) return served;
  return serve("/index.html");
}

}  // namespace hm
