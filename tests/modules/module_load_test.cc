// The three modules load like the system loads them: by a Windows path in
// the printer-driver directory, with their DllMain called, and exporting
// nothing of the settings library or the platform layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/last_error.h"
#include "platform/files/machine.h"
#include "platform/system/module.h"
#include "platform/base/wstr.h"
#include "tests/support/test_root.h"

namespace {

struct ModuleCase {
  const char* build_path;
  const char16_t* dll_name;
};

constexpr ModuleCase kModules[] = {
    {TAVO_UI_MODULE, u"TAVOUI.DLL"},
    {TAVO_GR_MODULE, u"TAVOGR.DLL"},
    {TAVO_EXC_MODULE, u"TAVOEXC.DLL"},
};

constexpr char16_t kDriverDir[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

class ModuleLoad : public ::testing::Test {
 protected:
  // Installs a built module into the driver directory under its DLL name.
  std::u16string Install(const ModuleCase& m) {
    std::u16string win = std::u16string(kDriverDir) + m.dll_name;
    auto host = platform::MapPath(win);
    EXPECT_TRUE(host.has_value());
    std::filesystem::create_directories(std::filesystem::path(*host).parent_path());
    std::filesystem::copy_file(m.build_path, *host,
                               std::filesystem::copy_options::overwrite_existing);
    return win;
  }

  tavo_test::TestRoot root_;
};

TEST_F(ModuleLoad, EachModuleLoadsByItsDriverPathAndUnloads) {
  for (const ModuleCase& m : kModules) {
    SCOPED_TRACE(Utf16ToUtf8(m.dll_name));
    std::u16string path = Install(m);
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr) << "error " << GetLastError();
    EXPECT_NE(GetProcAddress(module, "DllMain"), nullptr);
    // A second load by another spelling of the path shares the module.
    std::u16string lower;
    for (char16_t c : path) lower.push_back(WCharLower(c));
    HMODULE again = LoadLibraryW(lower.c_str());
    EXPECT_EQ(again, module);
    EXPECT_EQ(platform::test::ModuleLoadCount(module), 2);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(platform::test::ModuleLoadCount(module), 0);
  }
}

TEST_F(ModuleLoad, ModulesExportNothingOfTheSharedLibrary) {
  // Each module carries its own copy of the settings library and the
  // platform layer; none of it may be visible to the process, or two
  // modules loaded together would share (and corrupt) each other's state.
  constexpr const char* kHidden[] = {"StgTestFeatureBit", "StgModuleAttach",
                                     "GetLastError",      "LoadLibraryW",
                                     "StgFindEntry",      "_ZN8platform7MapPathEPKDs"};
  for (const ModuleCase& m : kModules) {
    SCOPED_TRACE(Utf16ToUtf8(m.dll_name));
    HMODULE module = LoadLibraryW(Install(m).c_str());
    ASSERT_NE(module, nullptr);
    for (const char* name : kHidden) {
      EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
      EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }
    FreeLibrary(module);
  }
}

}  // namespace
