// Whole host files read in one go, for tests that load a fixture or look
// at what the code under test wrote.
#ifndef TESTS_SUPPORT_WHOLE_FILE_H_
#define TESTS_SUPPORT_WHOLE_FILE_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavo_test {

// The file's bytes, or nullopt when it cannot be read (missing, a folder,
// no permission). The thread's last error is left as it was, so a read
// between a call and the check of its last error changes nothing.
std::optional<std::string> TryReadWholeFile(const std::filesystem::path& path);

// The same with a file that cannot be read giving "", for tests whose own
// checks show a missing file. A test that needs the file to be there
// asserts TryReadWholeFile instead.
std::string ReadWholeFile(const std::filesystem::path& path);
std::vector<uint8_t> ReadWholeFileBytes(const std::filesystem::path& path);

}  // namespace tavo_test

#endif  // TESTS_SUPPORT_WHOLE_FILE_H_
