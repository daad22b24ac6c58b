// A test switch of the file services: a folder that refuses writes, as a
// full or read-only disk does.
#ifndef PLATFORM_FILES_REFUSED_FOLDER_H_
#define PLATFORM_FILES_REFUSED_FOLDER_H_

#include <string>

#include "platform/base/win_types.h"

namespace platform::test {
// Every file written, created or replaced and every folder made in the
// host folder (at any depth) fails with error; reads and deletions go on.
// An empty folder clears it, as ClearFileFaults does.
void RefuseWritesUnder(const std::string& host_folder, DWORD error);
}  // namespace platform::test

#endif  // PLATFORM_FILES_REFUSED_FOLDER_H_
