// The temporary files the tool is writing, removed if SIGINT, SIGTERM or
// SIGHUP ends the process before they are renamed or discarded.
#pragma once

namespace vyr_cli {

// Installs the signal handlers: each removes every registered file, then
// ends the process by the same signal with its default action.
void RemoveTemporaryFilesOnSignal();
// Registers `path` and returns its slot; -1 when too many files are
// registered at once.
int RegisterTemporaryFile(const char* path);
// Forgets the file of `slot` (after it was renamed or removed).
void UnregisterTemporaryFile(int slot);

}  // namespace vyr_cli
