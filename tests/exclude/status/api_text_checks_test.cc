// The 8-bit text tests of the companion interface, in a single-byte and in
// the double-byte code page 932, and the probe of an overlay path.
#include "exclude/status/api_text_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/test_root.h"

namespace {

class TextChecks : public ::testing::Test {
 protected:
  tavo_test::TestRoot root_;
};

// In 932, 0x83 0x5C is one character whose trail byte is the backslash's,
// and a lead byte's next byte is never read as a character of its own (here
// 0x81 0x22, whose second byte equals '"').
TEST_F(TextChecks, DoubleByteTrailBytesAreNotCharacters) {
  struct Row {
    const char* name;
    const char* text;
    bool quote_1252, quote_932;
    bool file_name_1252, file_name_932;
  };
  const Row rows[] = {
      {"plain", "report", false, false, true, true},
      {"quote", "a\"b", true, true, false, false},
      {"trail is a quote", "\x81\x22x", true, false, false, true},
      {"trail is a backslash", "\x83\x5C.kpo", false, false, false, true},
      {"lead byte at the end", "ab\x81", false, false, true, true},
      {"slash", "a/b", false, false, false, false},
  };
  for (const char16_t* page : {u"1252", u"932"}) {
    platform::test::OverrideFact("AnsiCodePage", page);
    const bool dbcs = std::u16string(page) == u"932";
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (dbcs ? " in 932" : " in 1252"));
      EXPECT_EQ(ApiAnsiHasChar(r.text, '"') == 1, dbcs ? r.quote_932 : r.quote_1252);
      EXPECT_EQ(ApiIsValidFileName(r.text), dbcs ? r.file_name_932 : r.file_name_1252);
    }
  }
  EXPECT_EQ(ApiAnsiHasChar(nullptr, '"'), 0);
}

TEST_F(TextChecks, AlphanumericAndOptionFilePaths) {
  EXPECT_TRUE(ApiIsAlnumText(""));
  EXPECT_TRUE(ApiIsAlnumText("User01"));
  for (const char* bad : {"user 1", "user_1", "\xe9t\xe9", "a-b"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ApiIsAlnumText(bad));
  }
  struct Row {
    const char* path;
    bool expected;
  };
  const Row paths[] = {
      {"C:\\forms\\letter.kpo", true},
      {"C:\\forms\\LETTER.KPO", true},
      {"letter.kpo", true},
      {"\\forms\\a.b.kpo", true},
      {"C:\\forms\\letter.txt", false},
      {"C:\\forms\\letter", false},
      {"C:\\forms\\letter.kpox", false},
      {"C:\\for:ms\\letter.kpo", false},
      {"C:\\forms\\let*er.kpo", false},
      {"C:/forms/letter.kpo", false},
      {"", false},
  };
  for (const Row& r : paths) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(ApiIsOptionFilePath(r.path), r.expected);
  }
  // In 932 the last backslash is found past a trail byte that equals one.
  platform::test::OverrideFact("AnsiCodePage", u"932");
  EXPECT_TRUE(ApiIsOptionFilePath("C:\\forms\\\x83\x5C.kpo"));
  EXPECT_STREQ(ApiGetFileNamePart("C:\\a\\\x83\x5C.kpo"), "\x83\x5C.kpo");
}

class Probe : public TextChecks {
 protected:
  std::string Full(const char* path, int expected = 1) {
    char out[260] = {};
    EXPECT_EQ(ApiProbeWritablePath(path, out, sizeof out), expected);
    return out;
  }
};

// A file that is there when the probe creates its own (whether it was
// there all along or appeared a moment before) is neither truncated nor
// deleted.
TEST_F(Probe, AnExistingFileIsLeftAsItIs) {
  root_.WriteHostFile("c/forms/letter.kpo", "overlay data");
  EXPECT_EQ(Full("C:\\forms\\letter.kpo"), "C:\\forms\\letter.kpo");
  EXPECT_EQ(root_.ReadHostFile("c/forms/letter.kpo"), "overlay data");
}

TEST_F(Probe, ANewFileIsCreatedAndRemovedAgain) {
  root_.WriteHostFile("c/forms/other.txt", "x");
  EXPECT_EQ(Full("C:\\forms\\new.kpo"), "C:\\forms\\new.kpo");
  EXPECT_FALSE(root_.HostExists("c/forms/new.kpo"));
  EXPECT_TRUE(root_.HostExists("c/forms/other.txt"));
}

// The file's one missing folder is created for the probe and removed; two
// missing levels are refused and leave nothing behind.
TEST_F(Probe, AMissingFolderIsCreatedAndRemoved) {
  EXPECT_EQ(Full("C:\\fresh\\new.kpo"), "C:\\fresh\\new.kpo");
  EXPECT_FALSE(root_.HostExists("c/fresh"));
  EXPECT_EQ(Full("C:\\a\\b\\new.kpo", 0), "");
  EXPECT_FALSE(root_.HostExists("c/a"));
}

TEST_F(Probe, FailuresLeaveNoFolderBehind) {
  // The create fails in the new folder too: the folder goes again.
  platform::test::FailNextCreateFiles(2, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Full("C:\\fresh\\new.kpo", 0), "");
  EXPECT_FALSE(root_.HostExists("c/fresh"));
  platform::test::FailNextCreateFiles(1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Full("C:\\new.kpo", 0), "");
  platform::test::ClearFileFaults();
  EXPECT_EQ(ApiProbeWritablePath("", nullptr, 0), 0);
  EXPECT_EQ(ApiProbeWritablePath(nullptr, nullptr, 0), 0);
}

// The full path is written whole or not at all.
TEST_F(Probe, TheFullPathMustFit) {
  tavo_test::GuardedBuffer small(8);
  EXPECT_EQ(ApiProbeWritablePath("C:\\forms\\x.kpo", reinterpret_cast<char*>(small.bytes.data()),
                                 small.size),
            0);
  EXPECT_TRUE(small.GuardsIntact());
  EXPECT_EQ(ApiProbeWritablePath("C:\\x.kpo", nullptr, 0), 1);
  EXPECT_FALSE(root_.HostExists("c/x.kpo"));
}

}  // namespace
