// Reading and writing what a test's machine root holds the way a person
// at the machine would: the file behind a Windows path, a machine-wide
// registry word.
#ifndef TESTS_SUPPORT_MACHINE_FILES_H_
#define TESTS_SUPPORT_MACHINE_FILES_H_

#include <gtest/gtest.h>

#include <string>

#include "platform/files/machine.h"
#include "platform/store/registry.h"
#include "tests/support/whole_file.h"

namespace tavo_test {

// The bytes of the host file behind a Windows path; empty when the path
// maps to none or the file cannot be read.
inline std::string HostFile(const WCHAR* path) {
  auto host = platform::MapPath(path);
  if (!host) return {};
  return ReadWholeFile(*host);
}

// A REG_DWORD value under HKEY_LOCAL_MACHINE, the key made when missing.
inline void WriteMachineWord(LPCWSTR key_name, LPCWSTR value, DWORD word) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, key_name, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace tavo_test

#endif  // TESTS_SUPPORT_MACHINE_FILES_H_
