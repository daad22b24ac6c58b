// The demo printer "Office" on a temporary machine root with the
// user-interface module's code attached as the module attaches (its own
// operations table); teardown undoes every switch the tests touch.
#ifndef TESTS_UI64_UI_FIXTURE_H_
#define TESTS_UI64_UI_FIXTURE_H_

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/dsc/image_cache.h"
#include "common/env/sys_services.h"
#include "common/stg/context_cache.h"
#include "common/stg/group_handlers.h"
#include "platform/base/handle.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"
#include "ui64/entry/ui_dll_entry.h"

namespace ui_testing {

inline HINSTANCE FakeUiModule() { return reinterpret_cast<HINSTANCE>(0x7a00); }

// The bytes of a file, or nothing when it cannot be opened.
inline std::optional<std::string> FileBytes(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  const BOOL ok = bytes.empty() ||
                  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  if (!ok || read != bytes.size()) return std::nullopt;
  return bytes;
}

// The keys and values of an INI section, as the INI engine reads it.
inline std::map<std::string, std::string> IniSection(const std::u16string& path,
                                                     const std::u16string& section) {
  std::vector<WCHAR> buffer(1 << 18);
  GetPrivateProfileSectionW(section.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()),
                            path.c_str());
  std::map<std::string, std::string> out;
  for (const WCHAR* p = buffer.data(); *p != 0; p += std::char_traits<char16_t>::length(p) + 1) {
    const std::string line = Utf16ToUtf8(std::u16string(p));
    const size_t eq = line.find('=');
    out[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
  }
  return out;
}

class UiPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StgResetContextCache();
    DscPurgeImageCache();
    env_test::ResetSystemCaches();
    printer_ = stg_testing::InstallPrinter(
        {.name = u"Office", .data_text = stg_testing::DemoDescriptionText()});
    ASSERT_NE(printer_, nullptr);
    ASSERT_TRUE(UiDllEntry(FakeUiModule(), DLL_PROCESS_ATTACH, nullptr));
  }
  void TearDown() override {
    stg_test::SetGroupHandlerTable(nullptr, 0);
    platform::test::ResetMemoryFaults();
    UiDllEntry(FakeUiModule(), DLL_PROCESS_DETACH, nullptr);
    StgInstallModuleOps(nullptr);
    StgSetEventSwitch(FALSE);
    platform::test::ClearTick();
    env_test::ResetSystemCaches();
    if (printer_ != nullptr) ClosePrinter(printer_);
    printer_ = nullptr;
  }
  // A fact of the machine for this test (the cached answers forgotten).
  static void SetFact(std::string_view name, std::u16string_view value) {
    platform::test::OverrideFact(name, value);
    env_test::ResetSystemCaches();
  }

  // Contexts made from now on walk `hook` first for control events: the
  // module's rows with `hook` in row 0's control-event slot.
  void UseControlHook(StgGroupControlFn hook) {
    const StgGroupHandler* rows = StgGetGroupHandlerTable(nullptr);
    for (size_t i = 0; i < kStgGroupHandlerCount; ++i) hook_rows_[i] = rows[i];
    hook_rows_[0].control_event = hook;
    stg_test::SetGroupHandlerTable(hook_rows_, kStgGroupHandlerCount);
  }
  // Makes `folder` ("X:\\a\\b", a final "\\" allowed) with every folder
  // above it; true when it exists afterwards.
  static bool MakeFolders(std::u16string folder) {
    while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
    for (size_t at = folder.find(u'\\', 3); at != std::u16string::npos;
         at = folder.find(u'\\', at + 1))
      CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  tavo_test::TestRoot root_;
  StgGroupHandler hook_rows_[kStgGroupHandlerCount] = {};
  HANDLE printer_ = nullptr;
};

}  // namespace ui_testing

#endif  // TESTS_UI64_UI_FIXTURE_H_
