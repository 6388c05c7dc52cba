// Test seam of FolderSyncs, kept out of the installed headers: folders are
// synced by `sync` (which returns 0, or the errno of the failure) instead of
// open and fsync; null puts those back. Returns the previous one. Set it
// while no command runs.
#pragma once

namespace vyr_cli {

using FolderSync = int (*)(const char* folder);
FolderSync SetFolderSyncForTesting(FolderSync sync);

}  // namespace vyr_cli
