#pragma once
// New files that appear under their name only complete and on disk: written whole under a
// temporary name of this process in the directory they are for, synced, then renamed without
// replacing anything. A run killed in the middle leaves at most that temporary file, whose
// name no mailer or tosser takes.
#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` to a new file under a temporary name in `directory` (empty, or ending in a
// separator) and syncs it; `staged` is its path. The name is unique to this process and is
// created exclusively, so no other file is ever touched, not even one of a process of the same
// id in another container. On failure nothing is left behind.
int StageFile(std::string_view directory, std::string_view bytes, std::string& staged);

// Gives the staged file the name `name` (RenameNoReplace) and syncs the directory. On
// kIoFileExists the name is taken and the staged file stays for another name or for
// DiscardStaged; after any other failure neither the staged file nor the new name is left.
int PublishStaged(const std::string& staged, std::string_view name);

// Erases a staged file that is not to be published.
void DiscardStaged(const std::string& staged);

}  // namespace platform
