/*
 * Writes debug strings and reads them back from debug.log under the test root, first one by one
 * with a fixed clock, then from two threads at once to show that lines stay whole.
 */
#include "platform/system/debug_output.h"

#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/files/machine.h"
#include "tests/support/test_root.h"

namespace {

TEST(DebugOutput, LinesCarryTimeAndProcessAndNeverMix) {
  tavo_test::TestRoot root;
  platform::test::OverrideFact("LocalTime", u"20250102030405");
  // The line break at the end is dropped, while one inside the text becomes a space, so one call
  // gives one log line.
  OutputDebugStringW(u"step failed\r\n");
  OutputDebugStringW(u"two\nlines");
  const std::string pid = std::to_string(getpid());
  std::istringstream in(root.ReadHostFile("debug.log"));
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "2025-01-02 03:04:05.000 " + pid + " step failed");
  EXPECT_EQ(lines[1], "2025-01-02 03:04:05.000 " + pid + " two lines");
  platform::test::ClearOverrides();

  // Two threads at once: every line whole.
  constexpr int kLines = 400;
  auto writer = [](char16_t mark) {
    const std::u16string text = std::u16string(200, mark);
    for (int i = 0; i < kLines; ++i) OutputDebugStringW(text.c_str());
  };
  std::thread a(writer, u'a'), b(writer, u'b');
  a.join();
  b.join();
  std::istringstream all(root.ReadHostFile("debug.log"));
  const std::regex whole("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} " + pid +
                         " (a{200}|b{200})");
  int count = 0;
  while (std::getline(all, line)) {
    // The two lines from the first part are still in the file.
    if (++count <= 2) continue;
    EXPECT_TRUE(std::regex_match(line, whole)) << line;
  }
  // Two earlier lines and 400 from either thread make 802, so a lost line shows as well.
  EXPECT_EQ(count, 2 + 2 * kLines);
}

}  // namespace
