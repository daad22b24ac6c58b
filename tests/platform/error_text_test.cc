// The one table from error numbers to words: every error number the
// platform declares has its words, once.
#include "platform/base/error_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string>

#include "tests/support/whole_file.h"

namespace {

TEST(ErrorText, EveryDeclaredErrorNumberHasWordsOnce) {
  // The declared numbers are read from the header itself, so a new error
  // number without words fails here.
  const std::optional<std::string> header_file =
      tavo_test::TryReadWholeFile(TAVO_SOURCE_DIR "/platform/base/win_types.h");
  ASSERT_TRUE(header_file);
  const std::string& header = *header_file;
  const std::regex declared(R"(inline constexpr DWORD (ERROR_\w+) = (\d+);)");
  std::set<DWORD> numbers;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), declared);
       it != std::sregex_iterator(); ++it)
    numbers.insert(static_cast<DWORD>(std::stoul((*it)[2].str())));
  ASSERT_GT(numbers.size(), 50u);

  size_t count = 0;
  const platform::ErrorTextRow* rows = platform::ErrorTextRows(&count);
  std::set<DWORD> seen;
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].code);
    EXPECT_TRUE(seen.insert(rows[i].code).second) << "row given twice";
    EXPECT_EQ(numbers.count(rows[i].code), 1u) << "row for a number that is not declared";
    ASSERT_NE(rows[i].text, nullptr);
    EXPECT_TRUE(std::regex_match(rows[i].text, std::regex("[a-z][a-zA-Z ]*[a-z]"))) << rows[i].text;
  }
  EXPECT_EQ(seen, numbers);
}

TEST(ErrorText, WordsForKnownNumbersAndTheNumberForOthers) {
  EXPECT_EQ(platform::ErrorText(ERROR_ACCESS_DENIED), "access denied");
  EXPECT_EQ(platform::ErrorText(ERROR_UNKNOWN_PRINTER_DRIVER), "unknown printer driver");
  EXPECT_EQ(platform::ErrorText(424242), "system error 424242");
}

}  // namespace
