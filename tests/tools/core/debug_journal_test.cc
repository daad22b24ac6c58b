// The tool reads back what this process journalled during a command: the
// lines past a size taken at its start, its own lines only, their text
// alone.
#include "tools/core/debug_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files/journal.h"
#include "platform/system/debug_output.h"
#include "tests/support/test_root.h"

namespace {

TEST(DebugJournal, TellsThisProcesssLinesSinceASizeAndNoOthers) {
  tavo_test::TestRoot root;
  EXPECT_EQ(tavo_cli::DebugJournalSize(), 0u) << "no journal yet";
  EXPECT_TRUE(tavo_cli::OwnDebugLinesSince(0).empty());
  OutputDebugStringW(u"before the start");
  const uintmax_t start = tavo_cli::DebugJournalSize();
  ASSERT_GT(start, 0u);

  const std::string own = std::to_string(getpid());
  const std::string other = std::to_string(getpid() + 1);
  OutputDebugStringW(u"TAVO setup: step 'lists' failed");
  // Another process's line, its pid a prefix or an extension of ours, and
  // lines not of the journal's form.
  ASSERT_TRUE(platform::AppendJournal("debug.log", "2026-01-02 03:04:05.006 " + other + " theirs"));
  ASSERT_TRUE(platform::AppendJournal("debug.log", "2026-01-02 03:04:05.006 " + own + "0 longer"));
  ASSERT_TRUE(platform::AppendJournal("debug.log", "2026-01-02 " + own + " one field short"));
  ASSERT_TRUE(platform::AppendJournal("debug.log", "no fields"));
  ASSERT_TRUE(platform::AppendJournal("debug.log", ""));
  OutputDebugStringW(u"TAVO refused: C:\\x.ini: too long\r\n");
  OutputDebugStringW(u"");

  EXPECT_EQ(tavo_cli::OwnDebugLinesSince(start),
            (std::vector<std::string>{"TAVO setup: step 'lists' failed",
                                      "TAVO refused: C:\\x.ini: too long", ""}));
  EXPECT_EQ(tavo_cli::OwnDebugLinesSince(0).front(), "before the start");
  EXPECT_TRUE(tavo_cli::OwnDebugLinesSince(tavo_cli::DebugJournalSize()).empty());
  EXPECT_TRUE(tavo_cli::OwnDebugLinesSince(tavo_cli::DebugJournalSize() + 100).empty());
}

}  // namespace
