// The three modules load like the system loads them: by a Windows path in
// the printer-driver directory, with their DllMain called, using the
// process's one platform layer and exporting nothing of it or of their own
// copy of the settings library.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/gdi/surface.h"
#include "platform/system/module.h"
#include "tests/support/test_root.h"
#include "tests/support/whole_file.h"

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
    // Handles the module opens are the process's: its detach closes them.
    const size_t handles = platform::LiveHandleCount();
    // The graphics module binds to the engine of the process; loading
    // makes no engine object.
    const size_t surfaces = platform::gdi::test::LiveSurfaceCount();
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
    EXPECT_EQ(platform::LiveHandleCount(), handles);
    EXPECT_EQ(platform::gdi::test::LiveSurfaceCount(), surfaces);
  }
}

// The symbols a shared object defines and exports (global or weak, visible
// to other objects), read from the dynamic symbol table of its file. The
// type records of function types (_ZTIF..., _ZTSF...) are left out: clang's
// check of calls through function pointers (-fsanitize=function) gives them
// to every object so that the objects' records compare equal.
std::set<std::string> DefinedExports(const std::string& path) {
  const std::string file = tavo_test::ReadWholeFile(path);
  auto fits = [&](uint64_t offset, uint64_t size) {
    return offset <= file.size() && size <= file.size() - offset;
  };
  std::set<std::string> names;
  Elf64_Ehdr header;
  if (!fits(0, sizeof(header))) return names;
  std::memcpy(&header, file.data(), sizeof(header));
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) ||
      !fits(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr)))
    return names;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& table : sections) {
    if (table.sh_type != SHT_DYNSYM || table.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[table.sh_link];
    if (!fits(table.sh_offset, table.sh_size) || !fits(strings.sh_offset, strings.sh_size))
      continue;
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, file.data() + table.sh_offset + at, sizeof(sym));
      const int bind = ELF64_ST_BIND(sym.st_info);
      const int visibility = ELF64_ST_VISIBILITY(sym.st_other);
      if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
          (visibility != STV_DEFAULT && visibility != STV_PROTECTED) ||
          sym.st_name >= strings.sh_size)
        continue;
      const char* name = file.data() + strings.sh_offset + sym.st_name;
      std::string symbol(name, strnlen(name, strings.sh_size - sym.st_name));
      if (symbol.starts_with("_ZTIF") || symbol.starts_with("_ZTSF")) continue;
      names.insert(std::move(symbol));
    }
  }
  return names;
}

TEST_F(ModuleLoad, ModulesExportNothingOfTheSharedLibrary) {
  // Each module carries its own copy of the settings library: none of it may
  // be visible to the process, or two modules loaded together would share
  // (and corrupt) each other's state. The platform layer is the process's
  // one library, which the modules use but do not export.
  // tavoexc adds the driver interface and the PJL-command interface for
  // companion tools, by C names.
  // clang-format off
  const std::set<std::string> kDriverInterface = {"DllMain",
                                                  "TAVODrvCheckAPIVer",
                                                  "TAVODrvDisable",
                                                  "TAVODrvEnable",
                                                  "TAVODrvGetCaps",
                                                  "TAVODrvGetDevmode",
                                                  "TAVODrvGetDevmodeEx",
                                                  "TAVODrvGetLastError",
                                                  "TAVODrvGetStatus",
                                                  "TAVODrvInit",
                                                  "TAVODrvRestoreQualityData",
                                                  "TAVODrvSaveQualityData",
                                                  "TAVODrvSetStatus",
                                                  // the PJL-command interface
                                                  "ExcFreeExclusive",
                                                  "ExcGetDriverDevmode",
                                                  "ExcGetExclusive",
                                                  "ExcGetIniFileName",
                                                  "ExcGetPrinterOption",
                                                  "ExcGetPrinterValue",
                                                  "ExcSetCommandBase",
                                                  "ExcGetCommandBase",
                                                  "ExcUpdateCommand",
                                                  "ExcGetCommandChange",
                                                  "ExcGetCommandValue",
                                                  "ExcGetWaterMarkList"};
  // clang-format on
  // tavogr exports the three entries the graphics engine finds by name.
  const std::set<std::string> kGraphicsDriver = {"DllMain", "DrvDisableDriver", "DrvEnableDriver",
                                                 "DrvQueryDriverInfo"};
  // tavoui exports its twelve entries.
  const std::set<std::string> kUserInterface = {
      "DllMain",           "DevQueryPrintEx",       "DrvAdvancedDocumentProperties",
      "DrvConvertDevMode", "DrvDeviceCapabilities", "DrvDevicePropertySheets",
      "DrvDocumentEvent",  "DrvDocumentProperties", "DrvDocumentPropertySheets",
      "DrvPrinterEvent",   "DrvUpgradePrinter",     "PrinterProperties"};
  for (const ModuleCase& m : kModules) {
    SCOPED_TRACE(Utf16ToUtf8(m.dll_name));
    const std::u16string dll = m.dll_name;
    const std::set<std::string> expected = dll == u"TAVOEXC.DLL"  ? kDriverInterface
                                           : dll == u"TAVOGR.DLL" ? kGraphicsDriver
                                           : dll == u"TAVOUI.DLL"
                                               ? kUserInterface
                                               : std::set<std::string>{"DllMain"};
    EXPECT_EQ(DefinedExports(m.build_path), expected);
  }

  // Names as a caller would look them up, plain and as the linker sees them.
  constexpr const char* kSettings[] = {"StgTestFeatureBit", "StgModuleAttach", "StgFindEntry",
                                       "_Z17StgTestFeatureBiti",
                                       "_Z15StgModuleAttachP12ModuleRecordPK12StgModuleOps"};
  constexpr const char* kPlatform[] = {"_Z12GetLastErrorv", "_Z12LoadLibraryWPKDs",
                                       "_ZN8platform7MapPathB5cxx11EPKDs"};
  void* process_platform = dlopen("libtavo_platform.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(process_platform, nullptr) << "this process has the platform library";
  for (const ModuleCase& m : kModules) {
    SCOPED_TRACE(Utf16ToUtf8(m.dll_name));
    std::u16string path = Install(m);
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    void* raw = dlopen(platform::MapPath(path)->c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(raw, nullptr) << "the module is loaded";
    for (const char* name : {"GetLastError", "LoadLibraryW"}) {
      EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
      EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }
    for (const char* name : kSettings) {
      EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
      EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
      EXPECT_EQ(dlsym(raw, name), nullptr) << name;
    }
    for (const char* name : kPlatform) {
      EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
      EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
      // dlsym through the module reaches the platform it uses: the caller's.
      EXPECT_NE(dlsym(raw, name), nullptr) << name;
      EXPECT_EQ(dlsym(raw, name), dlsym(process_platform, name)) << name;
    }
    dlclose(raw);
    FreeLibrary(module);
  }
  dlclose(process_platform);
}

}  // namespace
