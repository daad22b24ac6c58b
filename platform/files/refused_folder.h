// Test switches of the file services for a full or read-only disk: a folder
// that refuses writes, and write faults that start after some writes.
#ifndef PLATFORM_FILES_REFUSED_FOLDER_H_
#define PLATFORM_FILES_REFUSED_FOLDER_H_

#include <string>

#include "platform/base/win_types.h"

namespace platform::test {
// Every file written, created or replaced and every folder made in the
// host folder (at any depth) fails with error; reads and deletions go on.
// An empty folder clears it, as ClearFileFaults does.
void RefuseWritesUnder(const std::string& host_folder, DWORD error);
// The next `after` data writes go through, then `count` fail as
// FailNextWrites (file.h) makes them fail: a run of several writes can be
// cut at each of them in turn. ClearFileFaults clears it.
void FailWritesAfter(int after, int count, DWORD error);
}  // namespace platform::test

#endif  // PLATFORM_FILES_REFUSED_FOLDER_H_
