/*
 * Runs the loading of user codes from ini files into the settings and checks both sides
 * afterwards, the settings and the file. The fixture opens a printer and hangs it into a hand-made
 * context, since the ini section to read follows from the printer's name. A test then writes the
 * preferences file, calls the loader and compares. The last test forks, so that several processes
 * write sections into one file at once.
 */
#include "common/env/user_code.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/env/ini_paths.h"
#include "common/env/sys_services.h"
#include "common/stg/devmode_state.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_printer.h"
#include "tests/support/hand_context.h"
#include "tests/support/test_root.h"

namespace {

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

// The same file as "c/_tavo/KV00C170.ini" in the host paths below; the two spellings must change
// together.
constexpr char16_t kPrefs[] = u"C:\\_tavo\\KV00C170.ini";

class UserCode : public ::testing::Test {
 protected:
  void SetUp() override {
    env_test::ResetSystemCaches();
    // The brackets of this name would break an ini section header. The file holds the section as
    // [Office ,1,], with both brackets turned into commas.
    printer_ = stg_testing::InstallPrinter({.name = u"Office [1]"});
    ASSERT_NE(printer_, nullptr);
    // tdmDllLogCode carries the code as a 9-byte ANSI text; the shipped
    // table row does not (yet) have that shape, so the test's copy gets it.
    hand_.row(kStgIdTdmDllLogCode).type = StgMakeType(10, 9, 2);
    hand_.ctx()->model = &model_;
    // Both members share one handle, so TearDown closes it once.
    hand_.ctx()->printer = hand_.ctx()->printer2 = printer_;
    // The data directory exists: the driver's setup made it.
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(u"C:\\_tavo\\x")));
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there may be no handle to close.
    if (printer_ != nullptr) ClosePrinter(printer_);
    env_test::ResetSystemCaches();
  }
  std::string Code(uint32_t id) {
    WCHAR buf[32];
    const StgItemRow* row = StgFindEntry(&hand_.ctx()->tables, id);
    EXPECT_NE(StgGetStringValue(hand_.ctx(), row, buf, 32), nullptr);
    return U8(buf);
  }
  // The default "<missing>" keeps an absent key apart from a key with an empty value. The section
  // is given as the plain printer name.
  std::string Ini(const char16_t* section, const char16_t* key) {
    WCHAR buf[32];
    EnvIniReadString(section, key, u"<missing>", buf, 32, kPrefs);
    return U8(buf);
  }

  tavo_test::TestRoot root_;
  stg_testing::HandContext hand_;
  StgModelInfo model_{};
  HANDLE printer_ = nullptr;
};

TEST_F(UserCode, FirstUseCreatesTheEntries) {
  ASSERT_FALSE(root_.HostExists("c/_tavo/KV00C170.ini"));
  // Starts from 1, so the 0 expected below can only come from the load.
  ASSERT_TRUE(StgSetValue(hand_.ctx(), kStgIdLogCodeUse, 1));
  ASSERT_TRUE(EnvLoadUserCode(hand_.ctx()));
  // Compares the whole file, so key order, line ends and the absence of a UserCodeFIX key count
  // too.
  EXPECT_EQ(root_.ReadHostFile("c/_tavo/KV00C170.ini"),
            "[Office ,1,]\r\nUserCode=0\r\nUserCodeString=\r\n");
  EXPECT_EQ(StgGetValue(hand_.ctx(), kStgIdLogCodeUse), 0u);
  EXPECT_EQ(Code(kStgIdLogCode), "");
  EXPECT_EQ(Code(kStgIdTdmDllLogCode), "");
  EXPECT_EQ(StgGetStateByte(hand_.ctx(), kStgIdUserCodeFIX), 0);
}

TEST_F(UserCode, WithoutAPrinterNameNothingIsWritten) {
  hand_.ctx()->printer = hand_.ctx()->printer2 = nullptr;
  ASSERT_TRUE(StgSetValue(hand_.ctx(), kStgIdLogCodeUse, 1));
  // The result is left open here; what counts is that no file appears and the switch still falls
  // back to 0.
  EnvLoadUserCode(hand_.ctx());
  EXPECT_FALSE(root_.HostExists("c/_tavo/KV00C170.ini"));
  EXPECT_EQ(StgGetValue(hand_.ctx(), kStgIdLogCodeUse), 0u);
}

TEST_F(UserCode, PrinterEntriesAndTheMachineCode) {
  const struct {
    const char* name;
    const char* file;
    uint64_t use;
    const char* code;  // in the settings: at most 8 characters
    BYTE fix;
    const char* file_code;  // the printer's UserCodeString afterwards
    const char* user_file;  // the per-user copy, null: none
  } cases[] = {
      {"the user's own last code is offered", "[Other]\r\nUserCode=0\r\n", 0, "4711", 0, "4711",
       "[HALVO UserCode]\r\nMRUUserCode=4711\r\n"},
      {"a code in the common file reaches no one", "[HALVO UserCode]\r\nMRUUserCode=4711\r\n", 0,
       "", 0, "", nullptr},
      {"the printer's own entries win",
       "[HALVO UserCode]\r\nMRUUserCode=4711\r\n[Office ,1,]\r\nUserCode=1\r\n"
       "UserCodeString=123456789012\r\nUserCodeFIX=1\r\n",
       1, "12345678", 1, "123456789012", "[HALVO UserCode]\r\nMRUUserCode=99\r\n"},
      {"a use switch without its code", "[Office ,1,]\r\nUserCode=1\r\nUserCodeFIX=7\r\n", 1, "", 1,
       "<missing>", nullptr},
      {"an empty use switch counts as none", "[Office ,1,]\r\nUserCode=\r\nUserCodeString=99\r\n",
       0, "", 0, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root_.WriteHostFile("c/_tavo/KV00C170.ini", c.file);
    // The cases share one file root, so a per-user copy from an earlier case is emptied here and
    // cannot lend its code to the next one.
    if (c.user_file != nullptr) {
      root_.WriteHostFile("c/Users/user/_tavo/KV00C170.ini", c.user_file);
    } else if (root_.HostExists("c/Users/user/_tavo/KV00C170.ini")) {
      root_.WriteHostFile("c/Users/user/_tavo/KV00C170.ini", "");
    }
    ASSERT_TRUE(EnvLoadUserCode(hand_.ctx()));
    EXPECT_EQ(StgGetValue(hand_.ctx(), kStgIdLogCodeUse), c.use);
    EXPECT_EQ(Code(kStgIdLogCode), c.code);
    // Nine bytes hold eight characters and the terminator, so the file's 123456789012 arrives as
    // 12345678 in both settings.
    EXPECT_EQ(Code(kStgIdTdmDllLogCode), c.code);
    // The state byte is 0 or 1: UserCodeFIX=7 in the file gives 1.
    EXPECT_EQ(StgGetStateByte(hand_.ctx(), kStgIdUserCodeFIX), c.fix);
    // The load never shortens a code in the file: all twelve digits stay. An empty UserCode has
    // the entries made anew, which replaces the 99 beside it with an empty text.
    EXPECT_EQ(Ini(u"Office [1]", kEnvUserCodeStringKey), c.file_code);
    if (c.use == 0) {
      EXPECT_EQ(Ini(u"Office [1]", kEnvUserCodeKey), "0");
    }
  }
}

TEST_F(UserCode, ApplyDuringImportChangesNothing) {
  root_.WriteHostFile("c/_tavo/KV00C170.ini",
                      "[Office ,1,]\r\nUserCode=1\r\nUserCodeString=42\r\n");
  // A copy by value, so the comparison covers the whole settings block and not just the code's own
  // fields.
  StgSettingsBlock before = hand_.live();
  const std::string file_before = root_.ReadHostFile("c/_tavo/KV00C170.ini");
  EXPECT_TRUE(EnvApplyUserCode(hand_.ctx()));
  EXPECT_EQ(std::memcmp(&before, &hand_.live(), sizeof(before)), 0);
  EXPECT_EQ(root_.ReadHostFile("c/_tavo/KV00C170.ini"), file_before);
  EXPECT_FALSE(EnvLoadUserCode(nullptr));
}

// Processes that load the codes of their printers at the same time: each
// first use writes the printer's section into the one preferences file. The
// writers take turns under the global mutex, so no section is lost.
TEST_F(UserCode, WritersInSeveralProcessesLoseNothing) {
  constexpr int kProcesses = 6;
  constexpr int kPrintersEach = 25;
  // Set before the fork, so that each child inherits the switch with its copy of the context.
  hand_.ctx()->ws->use_mutex = TRUE;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kPrintersEach; ++i) {
        // The section is the cached printer name: each round a new printer.
        const std::u16string name = Utf8ToUtf16("P" + std::to_string(p) + "-" + std::to_string(i));
        std::memset(hand_.ctx()->ws->printer_name, 0, sizeof(hand_.ctx()->ws->printer_name));
        WStrCopy(hand_.ctx()->ws->printer_name, kStgNameChars, name.c_str());
        // The load stands left of the &&, so one failure does not skip the loads after it.
        ok = EnvLoadUserCode(hand_.ctx()) && ok;
      }
      // Leaves at once: a child must not go on into the parent's checks or flush output buffers it
      // inherited.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  // The sections are counted only after all writers have ended.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  int missing = 0;
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kPrintersEach; ++i) {
      // Must build the names exactly as the children do.
      const std::u16string name = Utf8ToUtf16("P" + std::to_string(p) + "-" + std::to_string(i));
      // A first use writes UserCode=0; a lost section would read as "<missing>".
      if (Ini(name.c_str(), u"UserCode") != "0") ++missing;
    }
  }
  EXPECT_EQ(missing, 0) << "of " << kProcesses * kPrintersEach << " sections";
}

}  // namespace
