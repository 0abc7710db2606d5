#pragma once
// The page files compiled into the executable, and how a request path finds one of them.
// Kept free of GTK so that the look-up rules are tested without a window.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hm {

class EmbeddedAssets {
 public:
  struct Served {
    std::string_view key;        // the asset that answers, e.g. "/index.html"
    std::string_view bytes;
    std::string_view mime_type;
  };

  EmbeddedAssets() = default;
  // `bytes` must outlive the table: the generated asset source hands in static storage.
  void add(std::string key, std::string_view bytes);
  bool contains(std::string_view key) const;
  std::size_t size() const { return files_.size(); }

  // The request path (still percent-encoded, as the web view hands it over) is decoded and
  // loses one trailing "/"; the empty path is the page shell. A path that is no key is tried
  // with ".html" added, then followed by "/index.html", and last falls back to the page shell,
  // so that the page's own routes reload into the page. nullopt only when no page shell exists.
  std::optional<Served> lookup(std::string_view request_path) const;

 private:
  std::optional<Served> serve(const std::string& key) const;
  std::map<std::string, std::string_view, std::less<>> files_;
};

// "%41" becomes "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);
// The content type a served asset carries, from its extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace hm
