#pragma once
// Choosing a Workspace folder: inspecting a candidate without touching it, and the one
// activation sequence (refuse unsuitable folders, ask before adding the hidden folder to a
// folder that holds files, prove it writable, initialise, remember, switch).
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "records/records.hpp"

namespace hm {

class AppHandle;
class WorkspaceState;

inline constexpr std::string_view overlaps_application_message =
    "WORKSPACE_OVERLAPS_APPLICATION|The selected Workspace contains the running Harrowmere application or "
    "development repository. Choose a separate folder so application files can never be mistaken for notes.";

// What activation does with a folder that holds files but is no Workspace yet: answer that it
// needs the user's confirmation, or go ahead because the user gave it.
enum class NonEmptyFolder { ask, allow };

// Creates, writes, flushes and deletes a probe file in the folder; the first failure.
Status probe_workspace_writable(const std::filesystem::path& folder);

// "The selected Workspace is not writable. No Workspace was activated: " + the error's text.
std::string not_writable_error(const Error& error);

// The steps in order; the first that answers ends it. Initialises, remembers and only then
// switches, so a failure never leaves a half-chosen Workspace active.
Result<WorkspaceStatus> validate_and_activate_workspace(AppHandle& app, WorkspaceState& service,
                                                        const std::filesystem::path& path, NonEmptyFolder non_empty);

// What choosing the folder would mean. Creates, writes and remembers nothing.
Result<WorkspaceCandidate> inspect_candidate(const std::string& path);

}  // namespace hm
