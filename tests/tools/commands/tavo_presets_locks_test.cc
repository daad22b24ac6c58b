// `tavo presets locks`: the administrator's locks carried into the demo
// printer's preset files, and taken out again.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/base/error_text.h"
#include "platform/files/file.h"
#include "platform/files/refused_folder.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

using TavoPresetsLocks = TavoDemoMachine;

TEST_F(TavoPresetsLocks, LocksGoIntoThePresetFilesAndComeOutAgain) {
  ToolRun save = OnRoot("presets save --printer 'TAVO Demo' --name P 'C:\\_tavo\\p.ksd'");
  ASSERT_EQ(save.code, 0) << save.err;
  ToolRun none = OnRoot("presets locks --printer 'TAVO Demo'");
  ASSERT_EQ(none.code, 0) << none.err;
  EXPECT_EQ(none.out, "") << "nothing locked, nothing to carry";

  ToolRun lock = OnRoot("printer set --printer 'TAVO Demo' tdmLock000InfoBitTray=1");
  ASSERT_EQ(lock.code, 0) << lock.err;
  ToolRun locked = OnRoot("presets locks --printer 'TAVO Demo'");
  ASSERT_EQ(locked.code, 0) << locked.err;
  // Each preset keeps its own source under the lock key; it equals the
  // printer's, so the key itself stays. The demo's two presets from setup
  // come first.
  EXPECT_EQ(locked.out,
            "C:\\_tavo\\DEFAULT1.ksr\tdmDefaultSourceLock\t-\t7\n"
            "C:\\_tavo\\DEFAULT2.ksr\tdmDefaultSourceLock\t-\t7\n"
            "C:\\_tavo\\p.ksd\tdmDefaultSourceLock\t-\t7\n");
  ToolRun again = OnRoot("presets locks --printer 'TAVO Demo'");
  EXPECT_EQ(again.out, "") << "a second run finds nothing to do";

  ToolRun unlock = OnRoot("printer set --printer 'TAVO Demo' tdmLock000InfoBitTray=0");
  ASSERT_EQ(unlock.code, 0) << unlock.err;
  ToolRun unlocked = OnRoot("presets locks --printer 'TAVO Demo'");
  ASSERT_EQ(unlocked.code, 0) << unlocked.err;
  EXPECT_EQ(unlocked.out,
            "C:\\_tavo\\DEFAULT1.ksr\tdmDefaultSourceLock\t7\t-\n"
            "C:\\_tavo\\DEFAULT2.ksr\tdmDefaultSourceLock\t7\t-\n"
            "C:\\_tavo\\p.ksd\tdmDefaultSourceLock\t7\t-\n");
}

// A data folder that takes no writes (a full or read-only disk): the locks
// are not carried, so the command fails naming the file and the reason,
// and every file is as it was. Once the folder takes writes again the
// same command carries them.
TEST_F(TavoPresetsLocks, LocksThatCannotBeWrittenFailTheCommandAndChangeNothing) {
  ToolRun lock = OnRoot("printer set --printer 'TAVO Demo' tdmLock000InfoBitTray=1");
  ASSERT_EQ(lock.code, 0) << lock.err;
  const std::string data = root_ + "/c/_tavo";
  const auto before = Snapshot(data);
  platform::test::RefuseWritesUnder(data, ERROR_DISK_FULL);
  ToolRun refused = OnRootInProcess("presets locks --printer 'TAVO Demo'");
  platform::test::RefuseWritesUnder("", 0);
  ExpectRefused(refused, "C:\\_tavo\\DEFAULT1.ksr: the lock keys were not written: ", 1);
  EXPECT_NE(refused.err.find(platform::ErrorText(ERROR_DISK_FULL)), std::string::npos)
      << refused.err;
  EXPECT_EQ(Snapshot(data), before);

  ToolRun carried = OnRoot("presets locks --printer 'TAVO Demo'");
  ASSERT_EQ(carried.code, 0) << carried.err;
  EXPECT_EQ(Lines(carried.out).size(), 2u) << carried.out;
}

// The pass stops at the first file that refuses its keys and puts back the
// files it wrote before. When a put-back is refused too (the disk stays
// full), the command names each such file as keeping the keys, and only
// those files differ from before.
TEST_F(TavoPresetsLocks, AFileThatCannotBePutBackIsNamed) {
  ToolRun lock = OnRoot("printer set --printer 'TAVO Demo' tdmLock000InfoBitTray=1");
  ASSERT_EQ(lock.code, 0) << lock.err;
  const std::string data = root_ + "/c/_tavo/";
  const std::string files[] = {"DEFAULT1.ksr", "DEFAULT2.ksr"};
  std::map<std::string, std::string> before;
  for (const std::string& f : files) before[f] = tavo_test::ReadWholeFile(data + f);
  const std::string refused = "C:\\_tavo\\DEFAULT2.ksr: the lock keys were not written: " +
                              platform::ErrorText(ERROR_DISK_FULL);
  struct Case {
    const char* name;
    int failing;  // writes refused after the first file's one write; -1: all
    std::string err;
    bool first_changed;
  };
  const Case cases[] = {
      {"put back", 1, refused, false},
      {"not put back", -1,
       refused + "; C:\\_tavo\\DEFAULT1.ksr could not be put back and keeps the lock keys "
                 "written before",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& f : files) WriteFile(data + f, before[f]);
    platform::test::FailWritesAfter(1, c.failing, ERROR_DISK_FULL);
    ToolRun run = OnRootInProcess("presets locks --printer 'TAVO Demo'");
    platform::test::ClearFileFaults();
    ExpectRefused(run, c.err, 1);
    EXPECT_EQ(run.err, "tavo: " + c.err + "\n");
    EXPECT_EQ(tavo_test::ReadWholeFile(data + files[0]) != before[files[0]], c.first_changed);
    EXPECT_EQ(tavo_test::ReadWholeFile(data + files[1]), before[files[1]]);
  }
}

}  // namespace
}  // namespace tavo_cli_test
