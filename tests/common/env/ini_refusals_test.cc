#include "common/env/ini_refusals.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"
#include "tests/support/test_root.h"

namespace {

class IniRefusals : public ::testing::Test {
 protected:
  void SetUp() override { EnvTakeIniRefusals(); }
  void TearDown() override { EnvTakeIniRefusals(); }

  tavo_test::TestRoot root_;
};

TEST_F(IniRefusals, ARefusalReadsAsAFileDiagnostic) {
  struct Case {
    const char* name;
    EnvIniRefusal refusal;
    std::string text;
  };
  const Case cases[] = {
      {"the file as a whole",
       {u"C:\\_tavo\\ZO3VE170.ini", 0, "larger than 1048576 bytes", "refused as damaged"},
       "C:\\_tavo\\ZO3VE170.ini: larger than 1048576 bytes: refused as damaged"},
      {"a line at fault",
       {u"C:\\_tavo\\A.ksr", 12, "NUL byte", "refused as damaged"},
       "C:\\_tavo\\A.ksr:12: NUL byte: refused as damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.refusal.Text(), c.text);
  }
}

// A program takes each refusal once, however often the file was refused;
// the words of a failure are those of the thread's newest refusal, and
// only for the error that refusal set.
TEST_F(IniRefusals, EachRefusalIsTakenOnceAndExplainsItsOwnError) {
  const EnvIniRefusal big{u"C:\\a.ini", 0, "larger than 8 bytes", "refused as damaged",
                          ERROR_INVALID_DATA};
  const EnvIniRefusal grow{u"C:\\b.ini", 0, "would grow past 8 bytes", "not written",
                           ERROR_FILE_TOO_LARGE};
  SetLastError(ERROR_ACCESS_DENIED);
  EnvNoteIniRefusal(big);
  EnvNoteIniRefusal(grow);
  EnvNoteIniRefusal(big);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "kept";
  EXPECT_EQ(EnvIniRefusalWords(ERROR_FILE_TOO_LARGE), "");
  EXPECT_EQ(EnvIniRefusalWords(ERROR_INVALID_DATA), big.Text());
  const std::vector<EnvIniRefusal> taken = EnvTakeIniRefusals();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].Text(), big.Text());
  EXPECT_EQ(taken[1].Text(), grow.Text());
  EXPECT_TRUE(EnvTakeIniRefusals().empty());
  // Another thread's refusal is listed, but explains nothing here.
  std::thread([&] { EnvNoteIniRefusal(grow); }).join();
  EXPECT_EQ(EnvIniRefusalWords(ERROR_FILE_TOO_LARGE), "");
  EXPECT_EQ(EnvTakeIniRefusals().size(), 1u);
  // Named once on the debug output.
  const std::string log = root_.ReadHostFile("debug.log");
  const size_t first = log.find(big.Text());
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(big.Text(), first + 1), std::string::npos) << log;
}

// A process that never takes its refusals (a driver) keeps a bounded list.
TEST_F(IniRefusals, TheUntakenListStaysBounded) {
  for (size_t i = 0; i < kEnvMaxKeptIniRefusals + 10; ++i)
    EnvNoteIniRefusal({u"C:\\f" + std::u16string(i % 10 + 1, u'x') + u".ini",
                       static_cast<uint32_t>(i + 1), "bad", "refused as damaged"});
  EXPECT_EQ(EnvTakeIniRefusals().size(), kEnvMaxKeptIniRefusals);
}

}  // namespace
