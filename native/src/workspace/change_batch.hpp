#pragma once
// Gathers the outside changes of one short window into what the page hears as one batch.
//
// The page treats every path it hears as "this, and anything below it, may have changed": it
// re-reads the open notes there and its lists. So a path below one already in the batch adds
// nothing, and a folder with more changes than are worth naming one by one is named once, as a
// "changed" entry of its own ("" for the whole Workspace). A copy of 40,000 files then costs the
// page a handful of entries, not 40,000.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/records.hpp"

namespace hm {

class ChangeCoalescer {
 public:
  struct Limits {
    // More changes than this directly inside one folder become one entry for the folder.
    std::size_t per_folder = 32;
    // More entries than this in the whole batch fold into their folders, level by level.
    std::size_t total = 256;
  };

  ChangeCoalescer() : ChangeCoalescer(Limits{}) {}
  explicit ChangeCoalescer(Limits limits) : limits_(limits) {}

  // One change of `relative` ("/"-separated below the root; "" is the root itself). The same
  // path again keeps its place and takes the newer kind, but a removal always shows and a
  // file made and then written stays "created".
  void add(std::string_view kind, std::string_view relative);
  bool empty() const { return by_path_.empty(); }
  // The entries in the order they first came, and a fresh start.
  std::vector<FileChangeEvent> take();

 private:
  // The entry for `relative` and nothing below it, unless something above already holds it.
  void put(std::string_view kind, const std::string& relative);
  bool covered(std::string_view relative) const;
  void drop_below(const std::string& relative);
  void fold_into_folders();

  Limits limits_;
  std::vector<FileChangeEvent> order_;            // entries dropped since are left with an empty kind
  std::map<std::string, std::size_t> by_path_;    // ordered: a subtree is one key range
  std::unordered_map<std::string, std::size_t> in_folder_;
};

// The folder that holds `relative` ("" for an entry directly below the root).
std::string_view parent_folder(std::string_view relative);

}  // namespace hm
