// The tool reads back what this process journalled during a command: the
// lines past a size taken at its start, its own lines only, their text
// alone.
#include "tools/core/debug_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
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

// The parse of a journal's text, odd forms of a line among them.
TEST(DebugJournal, ReadsTheTextOfEachLineOfTheProcess) {
  const struct {
    const char* name;
    std::string journal;
    std::vector<std::string> texts;
  } cases[] = {
      {"lines of the process among others'",
       "2026-01-02 03:04:05.006 42 one\n2026-01-02 03:04:05.006 43 theirs\n"
       "2026-01-02 03:04:05.006 420 longer pid\n2026-01-02 03:04:05.006 4 shorter pid\n"
       "2026-01-02 03:04:05.006 42 two  spaced \n",
       {"one", "two  spaced "}},
      {"no line break at the end", "d t 42 first\nd t 42 last", {"first", "last"}},
      {"CR LF line breaks", "d t 42 first\r\nd t 42 last\r\n", {"first", "last"}},
      {"a CR inside a text stays", "d t 42 a\rb\n", {"a\rb"}},
      {"empty lines", "\n\nd t 42 x\n\r\n\n", {"x"}},
      {"an empty text", "d t 42 \nd t 42\nd t 42\r\n", {"", "", ""}},
      {"a line that is only the pid", "42\n42 \n 42 \n", {}},
      {"empty date or time", "  42 x\nd  42 x\n t 42 x\n", {}},
      {"one field short", "2026-01-02 42 x\n", {}},
      {"the pid later in the line", "d t 43 42 x\n", {}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tavo_cli::DebugLinesOf(c.journal, 42), c.texts);
  }
  const std::string long_text(3 << 20, 'x');
  EXPECT_EQ(tavo_cli::DebugLinesOf("d t 42 " + long_text, 42), std::vector<std::string>{long_text});
}

// The journal file is read a block at a time: lines across blocks are read
// whole, and a line past the longest kept is cut, its rest never taken
// for a line of its own.
TEST(DebugJournal, ReadsLongLinesOfTheFileWholeOrCut) {
  tavo_test::TestRoot root;
  const std::string own = std::to_string(getpid());
  const std::string lead = "2026-01-02 03:04:05.006 " + own + " ";
  const std::string across(200 << 10, 'a');
  const std::string longest(tavo_cli::kLongestDebugLine - lead.size(), 'b');
  const std::string too_long(tavo_cli::kLongestDebugLine + (100 << 10), 'c');
  {
    std::ofstream out(*platform::JournalPath("debug.log"), std::ios::binary);
    out << lead << across << "\n" << lead << longest << "\n";
    // A line too long whose rest past the cut reads as a line of ours.
    out << "d t 1 " << too_long << lead << "forged\n";
    out << lead << "after\n" << lead << "last";
  }
  const std::vector<std::string> texts = tavo_cli::OwnDebugLinesSince(0);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], across);
  EXPECT_EQ(texts[1], longest);
  EXPECT_EQ(texts[2], "after");
  EXPECT_EQ(texts[3], "last");

  // One of ours too long is kept up to the longest.
  {
    std::ofstream out(*platform::JournalPath("debug.log"), std::ios::binary | std::ios::trunc);
    out << lead << too_long << "\n" << lead << "next\n";
  }
  const std::vector<std::string> cut = tavo_cli::OwnDebugLinesSince(0);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0], too_long.substr(0, tavo_cli::kLongestDebugLine - lead.size()));
  EXPECT_EQ(cut[1], "next");
}

}  // namespace
