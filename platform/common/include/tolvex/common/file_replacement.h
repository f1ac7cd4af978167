#pragma once

namespace tolvex::common {

// How far an atomic replacement of a file got. Once the rename has landed,
// readers and a restarted process see the new file; only the sync of its
// folder, which makes the rename outlast a power cut, may still have failed.
enum class FileReplacement { notReplaced, replacedNotSynced, replaced };

// The new file is in place, synced or not.
inline bool landed(FileReplacement outcome) { return outcome != FileReplacement::notReplaced; }

}  // namespace tolvex::common
