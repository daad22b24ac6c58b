// The module's loads and writes of settings files: the refusal messages
// shown only once the machine-wide mutex is free, the stamp selection
// without the watermark line and pattern settings, and the settings text.
#include "ui64/setup/inst_settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/env/directories.h"
#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "platform/sync/sync.h"
#include "platform/system/module.h"
#include "platform/user/message_box.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace {

using ui_testing::UiPrinterTest;

constexpr char16_t kFile[] = u"C:\\Files\\office.kst";

struct Shown {
  std::u16string text;
  bool mutex_free = false;
};
// RecordBox adds one entry per box; SetUp empties the list, and the refusal test clears it before
// each load, so an entry found afterwards belongs to that load.
std::vector<Shown> g_shown;

// Whether another thread could take the machine-wide mutex just now.
bool MutexFree() {
  bool free = false;
  // The probe needs a thread of its own: a mutex lets its owner take it again, so a wait on the
  // loading thread would succeed even while that thread held it.
  std::thread other([&] {
    HANDLE h = EnvCreateGlobalMutex();
    if (h == nullptr) return;
    // With a zero timeout a held mutex leaves free at false at once, where a longer wait would
    // stall the join below.
    if (WaitForSingleObject(h, 0) == WAIT_OBJECT_0) {
      free = true;
      ReleaseMutex(h);
    }
    CloseHandle(h);
  });
  other.join();
  return free;
}

// Runs in place of the message box and probes the mutex during the call itself; a probe made after
// the load had returned could not tell whether the box came too early.
int RecordBox(LPCWSTR text, LPCWSTR, UINT) {
  g_shown.push_back({text, MutexFree()});
  return IDOK;
}

class InstSettingsFile : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(u"C:\\Files\\x")));
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    // The refusal test depends on the load really taking the mutex, so its use is switched on by
    // hand here.
    ctx_->ws->use_mutex = TRUE;
    std::filesystem::create_directories(root_.Host("c/drivers"));
    // The library lies under the fixture's root, where the C:\drivers path of the load below
    // leads. This form of copy_file throws if the target exists, so each test needs a fresh root.
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
    ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx_->resource_library, nullptr);
    g_shown.clear();
    inst_test::SetMessageSink(RecordBox);
  }
  void TearDown() override {
    inst_test::SetMessageSink(nullptr);
    // TearDown also runs after a failed assertion in SetUp, when the context may not exist yet. It
    // is released before the base class takes down the printer it was built on.
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  std::string Member(uint32_t id) { return Utf16ToUtf8(StgGetMemberName(&ctx_->tables, id)); }
  // Version 0 stands for the context's own model. Any other number changes the KstVersion line
  // alone, so a file with Header(222) differs from a matching one in nothing but its version.
  std::string Header(uint32_t version = 0) {
    return "KstVersion=" +
           std::to_string(version != 0 ? version : static_cast<uint32_t>(ctx_->model->version)) +
           "\r\nKstMachine=" + std::to_string(ctx_->model->machine_id) +
           "\r\nKstLanguage=" + std::to_string(StgGetValue(ctx_, kStgIdLanguageID)) +
           "\r\nKstOSKind=2\r\n";
  }
  void Put(const std::string& bytes) {
    ASSERT_TRUE(platform::WriteFileAtomic(*platform::MapPath(kFile), bytes));
  }
  std::u16string Text(uint32_t id) {
    // The buffer starts zeroed, so a lookup that writes nothing gives an empty text, which the
    // refusal test checks for before it compares.
    WCHAR text[1024] = {};
    EnvLoadString(ctx_, id, text, 1024, FALSE);
    return text;
  }
  StgContext* ctx_ = nullptr;
};

TEST_F(InstSettingsFile, RefusalsAreShownOnceTheMutexIsFree) {
  const std::string section = "[" + Utf16ToUtf8(EnvGetDriverName(ctx_)) + "]\r\n";
  // Read once before any load: the locked case writes this value plus one, and every case expects
  // it unchanged afterwards.
  const uint64_t tray = StgGetValue(ctx_, kStgIdDefaultSource);
  struct Case {
    const char* name = "";
    std::string bytes;
    uint32_t flags = 0;
    bool lock_tray = false;
    BOOL answer = FALSE;
    uint32_t result = 0;
    uint32_t message = 0;  // 0: none
  };
  const Case cases[] = {
      {.name = "header of another model, opened",
       .bytes = section + Header(222),
       .answer = TRUE,
       .result = 1,
       .message = 10023},
      {.name = "header of another model, preset file",
       .bytes = section + Header(222),
       .flags = 0x8004,
       .answer = TRUE,
       .result = 1},
      {.name = "locked tray differs",
       .bytes = section + Header() + Member(kStgIdDefaultSource) + "=" + std::to_string(tray + 1) +
                "\r\n",
       .lock_tray = true,
       .result = 3,
       .message = 12041},
      {.name = "missing file", .bytes = "", .result = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_shown.clear();
    // Removes what the previous case wrote. The missing file case has no bytes to put, so it would
    // otherwise load the locked tray file.
    DeleteFileW(kFile);
    if (!c.bytes.empty()) Put(c.bytes);
    // Set in every round, so the lock of one case does not reach the next.
    StgSetValue(ctx_, kStgIdLock000InfoBitTray, c.lock_tray ? 1 : 0);
    const std::u16string name = EnvGetPrinterName(ctx_);
    EXPECT_EQ(InstLoadSettingsFile(printer_, kFile, c.flags, ctx_), c.answer);
    EXPECT_EQ(StgGetTransferResult(ctx_), c.result);
    // The answer alone does not show this: a header of another model is answered with TRUE though
    // its settings are not taken. The transfer result tells the cases apart, with 1 for the
    // header, 2 for the missing file and 3 for the lock.
    EXPECT_EQ(StgGetValue(ctx_, kStgIdDefaultSource), tray) << "nothing was loaded";
    EXPECT_EQ(std::u16string(EnvGetPrinterName(ctx_)), name);
    if (c.message == 0) {
      EXPECT_TRUE(g_shown.empty());
    } else {
      ASSERT_EQ(g_shown.size(), 1u);
      // Without this check, a text missing from the library could match an equally empty box.
      EXPECT_FALSE(Text(c.message).empty());
      // The lock refusal names the refused file where its text has %s.
      std::u16string expected = Text(c.message);
      const size_t insert = expected.find(u"%s");
      EXPECT_EQ(insert != std::u16string::npos, c.message == 12041);
      if (insert != std::u16string::npos) expected.replace(insert, 2, kFile);
      EXPECT_EQ(g_shown[0].text, expected);
      EXPECT_TRUE(g_shown[0].mutex_free) << "shown while the mutex was held";
    }
  }
  StgSetValue(ctx_, kStgIdLock000InfoBitTray, 0);

  // A caller that holds the mutex around the load (twice, as nested
  // callers do): the message waits for its last release.
  g_shown.clear();
  Put(section + Header(222));
  // Two locks give depth 2. The first unlock after the load leaves 1 and must show nothing; the
  // second reaches 0 and lets the message out.
  EnvLockGlobalMutex(ctx_);
  EnvLockGlobalMutex(ctx_);
  EXPECT_EQ(EnvGlobalMutexDepth(), 2);
  InstLoadSettingsFile(printer_, kFile, 0, ctx_);
  EnvUnlockGlobalMutex(ctx_);
  EXPECT_TRUE(g_shown.empty()) << "shown while the caller held the mutex";
  EnvUnlockGlobalMutex(ctx_);
  EXPECT_EQ(EnvGlobalMutexDepth(), 0);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].text, Text(10023));
  EXPECT_TRUE(g_shown[0].mutex_free);
}

// Whether a sheet is open is the loader's state, not a setting of the
// file: a load inside a sheet leaves it open, one outside leaves it closed,
// whatever the file's saver had, and takes the file's settings.
TEST_F(InstSettingsFile, ALoadKeepsTheLoadersSheetState) {
  const std::string section = "[" + Utf16ToUtf8(EnvGetDriverName(ctx_)) + "]\r\n";
  for (uint64_t open : {0u, 1u}) {
    SCOPED_TRACE(open);
    // The file holds the opposite sheet state, so a load that took it over would be noticed. With
    // open at 0 it says 1 and 3 copies, with open at 1 it says 0 and 4 copies; the changing count
    // keeps the second round from passing on the first one's value.
    Put(section + Header() + Member(kStgIdUIStart) + "=" + std::to_string(1 - open) + "\r\n" +
        Member(kStgIdCopies) + "=" + std::to_string(3 + open) + "\r\n");
    StgSetValue(ctx_, kStgIdUIStart, open);
    EXPECT_TRUE(InstLoadSettingsFile(printer_, kFile, 0, ctx_));
    EXPECT_EQ(StgGetValue(ctx_, kStgIdUIStart), open);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), 3 + open);
  }
}

TEST_F(InstSettingsFile, StampSectionsCarryNoWatermarkLineOrPattern) {
  ASSERT_TRUE(InstTransferSettingsSection(printer_, kFile, kEnvFileWrite | kEnvFileStamp, ctx_));
  const std::u16string section = EnvGetPrinterName(ctx_);
  std::vector<WCHAR> buffer(1 << 16);
  ASSERT_GT(GetPrivateProfileSectionW(section.c_str(), buffer.data(),
                                      static_cast<DWORD>(buffer.size()), kFile),
            0u);
  std::vector<std::string> keys;
  // The section comes back as zero-terminated lines, one after another, with an empty one at the
  // end. Each step skips a line and its terminator.
  for (const WCHAR* p = buffer.data(); *p != 0; p += std::char_traits<char16_t>::length(p) + 1) {
    const std::string line = Utf16ToUtf8(p);
    keys.push_back(line.substr(0, line.find('=')));
  }
  // The header alone makes four keys, so a fifth proves that settings were written too. The search
  // below would also pass on an empty section.
  EXPECT_GT(keys.size(), 4u) << "the header and the stamp settings";
  for (uint32_t id = 1022; id <= 1032; ++id) {
    const std::string member = Member(id);
    // An id in the range without a member name has no key to look for.
    if (member.empty()) continue;
    SCOPED_TRACE(member);
    EXPECT_EQ(std::find(keys.begin(), keys.end(), member), keys.end());
  }
}

TEST_F(InstSettingsFile, SettingsTextGoesToTheDataFolderUnderItsSection) {
  const std::u16string name = EnvGetPrinterName(ctx_);
  WCHAR text_file[kStgPathChars] = {};
  ASSERT_NE(EnvGetDataFilePath(text_file, kStgPathChars, u"KV00C172.txt", ctx_), nullptr);
  // The data folder as setup leaves it.
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(text_file)));
  ASSERT_TRUE(InstWriteSettingsText(printer_, u"C:\\Files\\ignored.kst", 0, ctx_))
      << Utf16ToUtf8(text_file);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Files\\ignored.kst"), INVALID_FILE_ATTRIBUTES);
  WCHAR version[16] = {};
  // The default is empty, so a missing file or key fails the comparison below instead of passing
  // unnoticed.
  GetPrivateProfileStringW(u"TAVORsdSection", u"KstVersion", u"", version, 16, text_file);
  EXPECT_EQ(Utf16ToUtf8(version), std::to_string(ctx_->model->version))
      << Utf16ToUtf8(text_file) << "\n"
      << tavo_test::TryReadWholeFile(*platform::MapPath(text_file)).value_or("<none>");
  EXPECT_EQ(std::u16string(EnvGetPrinterName(ctx_)), name) << "the name slot is put back";
}

}  // namespace
