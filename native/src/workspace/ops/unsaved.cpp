#include <cstdio>

#include "filestore/paths.hpp"
#include "filestore/writers.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {

namespace {

constexpr const char* kept_again_event = "unsaved-text-kept";

}  // namespace

WorkspaceService::~WorkspaceService() {
  // No look may be asked for once the keeper starts to go.
  stop_watching();
}

Result<KeptText> WorkspaceService::keep_unsaved_text(const std::string& key,
                                                     const std::optional<std::string>& relative_path,
                                                     const std::string& content) {
  // A Workspace that cannot be reached is no reason to lose the text: the data folder takes it.
  return unsaved_.keep(workspace_root(), key, relative_path, content);
}

Status WorkspaceService::drop_unsaved_text(const std::string& key) { return unsaved_.drop(key); }

Result<KeptText> WorkspaceService::keep_replaced_text(const std::optional<std::string>& relative_path,
                                                      const std::string& content) {
  // Only the Workspace keeps it: where that cannot take it, the replacing save does not go ahead.
  auto root = HM_TRY(workspace_root());
  const std::filesystem::path kept = recovery_folder(root) / replaced_copy_name(relative_path);
  HM_TRY(write_file_verified(root, kept, content));
  return KeptText{workspace_relative_text(root, kept), true};
}

void WorkspaceService::recovery_changed(AppHandle& app) {
  if (look_again_waiting_.exchange(true)) return;
  const bool posted = keeping_again_.post([this, &app] {
    look_again_waiting_.store(false);
    keep_unsaved_again(app);
  });
  // No thread to hand it to: the next change, or the end, looks again.
  if (!posted) look_again_waiting_.store(false);
}

void WorkspaceService::keep_unsaved_again(AppHandle& app) {
  // Told while the keeper still holds its turn, so that the page hears of the move before the
  // answer of a keep that follows it.
  unsaved_.keep_again(workspace_root(), UnsavedKeeper::AfterFailure::leave, [&](const KeptAgain& again) {
    UnsavedTextKept told{again.key, std::nullopt, std::nullopt};
    if (again.kept) {
      told.kept = *again.kept;
    } else {
      told.error = again.kept.error().text;
    }
    try {
      app.emit(kept_again_event, to_json(told));
    } catch (...) {
      // The tab names the copy as it was until its next keep; the copy itself is written.
    }
  });
}

void WorkspaceService::keep_unsaved_at_end() {
  unsaved_.keep_again(workspace_root(), UnsavedKeeper::AfterFailure::try_again, [](const KeptAgain& again) {
    if (!again.kept)
      std::fprintf(stderr, "harrowmere: a text could not be kept at the end: %s\n", again.kept.error().text.c_str());
  });
}

}  // namespace hm
