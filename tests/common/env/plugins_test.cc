/*
 * Checks how the plug-in list is put together from the registry and from TAVOPLUG.ini, and how the
 * list is then used to find an install path and to probe plug-in DLLs. A separate check covers the
 * plug-in ids held in the printer's data. The fixture keeps the driver directory in two forms:
 * tests write files through the host path and compare results with the Windows text. Registry keys
 * and printer data outlast a single table row, so the table loops clear them before writing the
 * next row's values.
 */
#include "common/env/plugins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"
#include "tests/support/demo_context.h"

namespace {

// Deletes a key of HKLM with everything under it.
void DeleteTree(const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return;
  // The names are collected before anything is deleted. Deleting during the enumeration would
  // shift the indexes, and some subkeys would be passed over.
  std::vector<std::u16string> subs;
  for (DWORD i = 0;; ++i) {
    WCHAR name[300] = {};
    // RegEnumKeyExW overwrites this with the length of the name it returned, so it has to be set
    // to the full buffer size again on every turn.
    DWORD chars = 300;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    subs.push_back(name);
  }
  RegCloseKey(key);
  // RegDeleteKeyW refuses a key that still has subkeys, so the children go first and the key
  // itself last.
  for (const auto& sub : subs) DeleteTree(path + u"\\" + sub);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

class PluginsTest : public stg_testing::DemoContextTest {
 protected:
  void SetUp() override {
    DemoContextTest::SetUp();
    std::u16string dir = EnvGetDriverDirectory(ctx_);
    ASSERT_FALSE(dir.empty());
    auto host = platform::MapPath(dir);
    ASSERT_TRUE(host);
    folder_ = *host;
    // Drops the final "\" only after the full text has been mapped to the host folder. The
    // ASSERT_FALSE above matters here, since pop_back on an empty string is undefined.
    dir.pop_back();
    dir_ = Utf16ToUtf8(dir);
  }
  void TearDown() override {
    // Lifts the denial here rather than at the end of the test that sets it, so that it is also
    // lifted when an assertion ends that test early.
    platform::test::SetRegistryWriteDenied(false);
    DemoContextTest::TearDown();
  }

  void WriteIni(const std::string& text) {
    std::filesystem::create_directories(folder_);
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the next call reads it. An empty text leaves an empty file, not a missing one.
    std::ofstream(folder_ / "TAVOPLUG.ini", std::ios::trunc) << text;
  }
  // Registers a plug-in of a kind in HKLM; empty texts are left out.
  void Register(const char* kind, const std::string& id, const std::string& name,
                const std::string& path, DWORD force_raw = 0) {
    HKEY key = nullptr;
    // With an empty id the values go to the key of the kind itself and no plug-in subkey is made.
    const std::u16string sub = u"Software\\HALVO\\TavoPlugins\\" + Utf8ToUtf16(kind) +
                               (id.empty() ? u"" : u"\\" + Utf8ToUtf16(id));
    // A failed ASSERT leaves only this helper. The calling test goes on, without the entry.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    auto text = [&](LPCWSTR value, const std::string& s) {
      if (s.empty()) return;
      const std::u16string w = Utf8ToUtf16(s);
      // The size is in bytes and includes the terminating null: "A" is written as (1 + 1) * 2 = 4
      // bytes.
      RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                     static_cast<DWORD>((w.size() + 1) * 2));
    };
    text(u"Name", name);
    text(u"InstallPath", path);
    if (force_raw != 0)
      RegSetValueExW(key, u"ForceRAW", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&force_raw), 4);
    RegCloseKey(key);
  }
  // The list as "id|name|path|forceraw|perprinter" lines, "-" for none.
  std::vector<std::string> List(const char* kind) {
    // The list is released through its own free function on every way out. A null list gives no
    // lines, so tests cannot tell it from an empty one.
    std::unique_ptr<EnvPluginList, void (*)(EnvPluginList*)> list(
        EnvLoadPluginList(kind, dir_.c_str()), EnvFreePluginList);
    std::vector<std::string> lines;
    if (!list) return lines;
    for (const auto& e : list->entries) {
      lines.push_back(e.id + "|" + e.name.value_or("-") + "|" + e.install_path.value_or("-") + "|" +
                      std::to_string(e.force_raw) + "|" + std::to_string(e.per_printer));
    }
    return lines;
  }
  // Copies a plug-in under the driver directory with its answers file.
  void InstallPlugin(const std::string& source, const std::string& rel,
                     const std::string& answers) {
    const auto target = folder_ / rel;
    std::filesystem::create_directories(target.parent_path());
    // copy_file without options fails when the target exists, so an earlier copy is removed first.
    std::filesystem::remove(target);
    std::filesystem::copy_file(source, target);
    // The suffix is added to the whole file name: "ui/first.dll" gets "ui/first.dll.answers".
    std::ofstream(target.string() + ".answers", std::ios::trunc) << answers;
  }

  std::filesystem::path folder_;
  std::string dir_;  // the Windows driver directory without its final "\"
};

TEST_F(PluginsTest, ListCases) {
  // Used both as an id, where the whole entry is dropped, and as a name and path, where the entry
  // stays and the two texts are absent rather than cut.
  const std::string long_text(251, 'l');
  // In the row with the same id in both, COM.A of the INI matches the registered com.a despite its
  // case and is dropped, while com.b follows with its relative path joined to the directory. An
  // entry without InstallPath still gets a path, the directory with its "\". In the refused paths
  // ".." counts only as a whole component, so "..x" is an ordinary folder name.
  const struct {
    const char* name;
    bool registry;  // com.a registered with an absolute path, ForceRAW 1
    std::string ini;
    std::vector<std::string> expected;  // "DIR" stands for the driver directory
  } cases[] = {
      {"nothing registered", false, "", {}},
      {"registry only", true, "", {"com.a|A|R:\\a.dll|1|0"}},
      {"same id in both: the registry's",
       true,
       "[UIControl]\nCount=2\nPluginID0=COM.A\nPluginID1=com.b\n[COM.A]\nInstallPath=x.dll\n"
       "[com.b]\nName=B\nInstallPath=ui\\plugin.dll\nForceRAW=2\nPerPrinter=1\n",
       {"com.a|A|R:\\a.dll|1|0", "com.b|B|DIR\\ui\\plugin.dll|2|1"}},
      {"empty id skipped",
       false,
       "[UIControl]\nCount=2\nPluginID0=\nPluginID1=com.b\n",
       {"com.b|-|DIR\\|0|0"}},
      {"count past the keys",
       false,
       "[UIControl]\nCount=5\nPluginID3=com.c\n",
       {"com.c|-|DIR\\|0|0"}},
      {"long id skipped", false, "[UIControl]\nCount=1\nPluginID0=" + long_text + "\n", {}},
      {"long name and path absent",
       false,
       "[UIControl]\nCount=1\nPluginID0=com.d\n[com.d]\nName=" + long_text +
           "\nInstallPath=" + long_text + "\n",
       {"com.d|-|-|0|0"}},
      {"path leaving the directory refused",
       false,
       "[UIControl]\nCount=4\nPluginID0=up\nPluginID1=drive\nPluginID2=root\nPluginID3=inner\n"
       "[up]\nInstallPath=ui\\..\\..\\x.dll\n[drive]\nInstallPath=D:x.dll\n"
       "[root]\nInstallPath=\\x.dll\n[inner]\nInstallPath=ui\\..x\\p.dll\n",
       {"up|-|-|0|0", "drive|-|-|0|0", "root|-|-|0|0", "inner|-|DIR\\ui\\..x\\p.dll|0|0"}},
      {"other kind's section ignored", false, "[NerimUI]\nCount=1\nPluginID0=com.n\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, com.a from an earlier row would still be registered and would show up in the
    // rows that expect the INI alone.
    DeleteTree(u"Software\\HALVO");
    if (c.registry) Register("UIControl", "com.a", "A", "R:\\a.dll", 1);
    WriteIni(c.ini);
    std::vector<std::string> expected;
    for (std::string line : c.expected) {
      // The check for npos is needed because replace throws when it is given that position. Lines
      // with the registry's absolute path hold no "DIR" and stay as they are.
      if (auto at = line.find("DIR"); at != std::string::npos) line.replace(at, 3, dir_);
      expected.push_back(line);
    }
    EXPECT_EQ(List(kEnvPluginKindUiControl), expected);
  }
}

TEST_F(PluginsTest, KindKeyWithoutSubkeysLeavesTheIniSource) {
  // Creates only the key of the kind. Its mere presence must not hide the entries of the INI.
  Register("UIControl", "", "", "");
  WriteIni("[UIControl]\nCount=1\nPluginID0=com.b\n");
  EXPECT_EQ(List(kEnvPluginKindUiControl), std::vector<std::string>{"com.b|-|" + dir_ + "\\|0|0"});
}

TEST_F(PluginsTest, RegistryIsReadForAPlainUser) {
  Register("UIControl", "com.a", "A", "R:\\a.dll");
  WriteIni("");
  // Comes after Register, which opens its key with KEY_ALL_ACCESS and so needs write access. The
  // list must then be read without asking for that access.
  platform::test::SetRegistryWriteDenied(true);
  EXPECT_EQ(List(kEnvPluginKindUiControl), std::vector<std::string>{"com.a|A|R:\\a.dll|0|0"});
}

TEST_F(PluginsTest, AssignmentComparesTheFixedIdExactly) {
  const std::u16string fixed = Utf8ToUtf16(kEnvNerimUiPluginId);
  std::u16string upper = fixed;
  for (auto& ch : upper) ch = WCharUpper(ch);
  const struct {
    const char* name;
    int count;                           // -1: no count value
    std::vector<std::u16string> values;  // u"" leaves the value out
    bool expected;
  } cases[] = {
      {"first", 1, {fixed}, true},
      {"third", 3, {u"a", u"b", fixed}, true},
      {"past the count", 1, {u"a", fixed}, false},
      {"missing value ends the search", 3, {u"a", u"", fixed}, false},
      {"case differs", 1, {upper}, false},
      {"no count", -1, {fixed}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Printer data stays between rows. Four indexes cover the longest row, which has three values;
    // the results are ignored because a value may not be there.
    for (int i = 0; i < 4; ++i) {
      const std::u16string name = u"PluginID" + Utf8ToUtf16(std::to_string(i));
      DeletePrinterDataW(printer_, name.c_str());
    }
    DeletePrinterDataW(printer_, u"PluginIDCount");
    if (c.count >= 0) {
      const DWORD count = static_cast<DWORD>(c.count);
      SetPrinterDataW(printer_, u"PluginIDCount", REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                      4);
    }
    for (size_t i = 0; i < c.values.size(); ++i) {
      // Leaves a gap in the numbering. With PluginID0 and PluginID2 set and a count of 3, the
      // search ends at the missing PluginID1 and never reaches the fixed id.
      if (c.values[i].empty()) continue;
      const std::u16string name = u"PluginID" + Utf8ToUtf16(std::to_string(i));
      SetPrinterDataW(printer_, name.c_str(), REG_SZ,
                      reinterpret_cast<const BYTE*>(c.values[i].c_str()),
                      static_cast<DWORD>((c.values[i].size() + 1) * 2));
    }
    EXPECT_EQ(EnvIsUiPluginAssigned(ctx_), c.expected);
  }
}

TEST_F(PluginsTest, FindsTheNerimUiInstallPath) {
  char path[300] = {};
  WriteIni("");
  EXPECT_FALSE(EnvFindUiPluginPath(ctx_, path, sizeof(path)));
  WriteIni(std::string("[NerimUI]\nCount=2\nPluginID0=other\nPluginID1=") + kEnvNerimUiPluginId +
           "\n[" + kEnvNerimUiPluginId + "]\nInstallPath=nerim\\ui.dll\n");
  ASSERT_TRUE(EnvFindUiPluginPath(ctx_, path, sizeof(path)));
  EXPECT_EQ(std::string(path), dir_ + "\\nerim\\ui.dll");
  // A null buffer of size 0 asks only whether there is a path.
  EXPECT_TRUE(EnvFindUiPluginPath(ctx_, nullptr, 0));
  EXPECT_FALSE(EnvFindUiPluginPath(ctx_, path, 5));  // does not fit
  // A registry entry comes first; without a path it answers no.
  Register("NerimUI", "ORG.TAVO-PROJECT.NERIMUI", "N", "");
  EXPECT_FALSE(EnvFindUiPluginPath(ctx_, path, sizeof(path)));
}

TEST_F(PluginsTest, ProbeAsksEveryPluginAndSetsTheFunctions) {
  InstallPlugin(TAVO_HOST_UICTRL, "ui/first.dll", "copyguard 0\nwatermark 0\n");
  InstallPlugin(TAVO_HOST_UICTRL, "ui/second.dll", "copyguard 0\nwatermark 1\n");
  InstallPlugin(TAVO_HOST_UICTRL_REFUSE, "ui/refuse.dll", "copyguard 1\nwatermark 1\n");
  InstallPlugin(TAVO_HOST_UICTRL_NODISPOSE, "ui/noexport.dll", "copyguard 1\nwatermark 1\n");
  // The plug-ins that cannot be used come first, so the probe has to go on past them to reach
  // first and second. The answers of refuse and noexport claim both functions, yet must not count.
  WriteIni(
      "[UIControl]\nCount=5\nPluginID0=refuse\nPluginID1=noexport\nPluginID2=missing\n"
      "PluginID3=first\nPluginID4=second\n"
      "[refuse]\nInstallPath=ui\\refuse.dll\n[noexport]\nInstallPath=ui\\noexport.dll\n"
      "[missing]\nInstallPath=ui\\missing.dll\n[first]\nInstallPath=ui\\first.dll\n"
      "[second]\nInstallPath=ui\\second.dll\n");
  StgSetValue(ctx_, kStgIdFuncSelectCopyProtect, 1);
  StgSetValue(ctx_, kStgIdFuncSelectWaterMark, 1);
  // Starts as if a plug-in had copy guard, so that the probe has to clear the flag and not merely
  // leave it alone.
  StgSetValue(ctx_, kStgIdFunc2SelectUICtrlCopyGuard, 1);
  EnvProbeUiControlPlugins(ctx_);
  // One plug-in is enough: first answers 0 for the watermark and second answers 1. The driver's
  // own watermark is then switched off, while its copy protection stays on because neither of the
  // two offers copy guard.
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFunc2SelectUICtrlWaterMark), 1u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectWaterMark), 0u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFunc2SelectUICtrlCopyGuard), 0u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectCopyProtect), 1u);

  // Without plug-ins both functions are the driver's again.
  WriteIni("");
  EnvProbeUiControlPlugins(ctx_);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFunc2SelectUICtrlWaterMark), 0u);
}

}  // namespace
