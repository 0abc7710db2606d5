#include "workspace/change_batch.hpp"

namespace hm {

std::string_view parent_folder(std::string_view relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : relative.substr(0, slash);
}

void ChangeCoalescer::add(std::string_view kind, std::string_view relative) {
  if (covered(relative)) return;
  if (auto it = by_path_.find(std::string(relative)); it != by_path_.end()) {
    std::string& kept = order_[it->second].kind;
    // The path's last state counts, as far as the page acts on it: gone, or there. A folder's
    // entry stands for all that changed below it, and a file made in this batch stays made.
    const bool keep = kind != file_change_kind::removed &&
                      (kept == file_change_kind::changed ||
                       (kept == file_change_kind::created && kind == file_change_kind::modified));
    if (!keep) kept = std::string(kind);
    return;
  }
  put(kind, std::string(relative));
  if (by_path_.size() > limits_.total) fold_into_folders();
}

void ChangeCoalescer::put(std::string_view kind, const std::string& relative) {
  drop_below(relative);
  by_path_.emplace(relative, order_.size());
  order_.push_back(FileChangeEvent{std::string(kind), relative});
  if (relative.empty()) return;
  const std::string parent(parent_folder(relative));
  if (++in_folder_[parent] > limits_.per_folder) put(file_change_kind::changed, parent);
}

bool ChangeCoalescer::covered(std::string_view relative) const {
  if (relative.empty()) return false;
  if (by_path_.contains(std::string())) return true;
  for (auto slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/', slash + 1)) {
    if (by_path_.contains(std::string(relative.substr(0, slash)))) return true;
  }
  return false;
}

void ChangeCoalescer::drop_below(const std::string& relative) {
  auto first = by_path_.begin();
  auto last = by_path_.end();
  if (!relative.empty()) {
    first = by_path_.lower_bound(relative + "/");
    last = by_path_.lower_bound(relative + "0");  // '0' follows '/': the range holds exactly the subtree
  }
  for (auto it = first; it != last;) {
    if (it->first == relative) {
      ++it;
      continue;
    }
    order_[it->second].kind.clear();
    it = by_path_.erase(it);
  }
}

void ChangeCoalescer::fold_into_folders() {
  while (by_path_.size() > limits_.total) {
    std::vector<std::string> paths;
    paths.reserve(by_path_.size());
    for (const auto& entry : by_path_) paths.push_back(entry.first);
    // Every entry gives way to its folder; one folder's first entry takes its siblings with it.
    for (const std::string& path : paths) {
      if (path.empty() || !by_path_.contains(path)) continue;
      const std::string parent(parent_folder(path));
      if (!covered(parent) && !by_path_.contains(parent)) put(file_change_kind::changed, parent);
    }
  }
}

std::vector<FileChangeEvent> ChangeCoalescer::take() {
  std::vector<FileChangeEvent> out;
  out.reserve(by_path_.size());
  for (auto& entry : order_) {
    if (!entry.kind.empty()) out.push_back(std::move(entry));
  }
  order_.clear();
  by_path_.clear();
  in_folder_.clear();
  return out;
}

}  // namespace hm
