/*
 * Checks the profile functions that read and write INI files, from lookup and number parsing to
 * buffer limits, encodings, caching and replacement on disk. A test places exact bytes under a
 * temporary machine root, calls the API with the Windows path, and then compares either the
 * returned text or the bytes left on the host. Reads take the first section and first key of a
 * name, while writes edit the text in place and swap in a new file. Some tests change the code
 * page or the trust in fresh files, and that setting reaches beyond the fixture object.
 */
#include "platform/store/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "tests/support/test_root.h"
#include "tests/support/whole_file.h"

namespace {

using tavo_test::TestRoot;

std::string ReadFixture(const std::string& name) {
  return tavo_test::ReadWholeFile(std::filesystem::path(TAVO_TEST_DATA_DIR) / "ini" / name);
}

// A literal with its embedded NULs (without the final one).
template <size_t N>
std::u16string S(const char16_t (&s)[N]) {
  // The length comes from the array and not from a search for NUL, so S(u"a\0b\0") has four
  // characters: the two written NULs stay and the compiler's own is dropped.
  return std::u16string(s, N - 1);
}

// Lists as the profile functions return them: names separated by NULs.
std::u16string List(std::initializer_list<std::u16string_view> names) {
  // Only the NUL after each name is added. The extra NUL that ends a whole list is not part of the
  // count the functions return, so tests that look at the raw buffer add it themselves.
  std::u16string out;
  for (auto n : names) {
    out += n;
    out.push_back(0);
  }
  return out;
}

// Each test gets its own machine root, so files of the same name in different tests do not meet.
class IniTest : public ::testing::Test {
 protected:
  // Places bytes at C:\Data\<name> and returns the Windows path.
  std::u16string Place(const std::string& name, const std::string& bytes) {
    // The root's folder "c" stands for drive C:, so this host file and the returned Windows path
    // name the same file.
    root_.WriteHostFile("c/Data/" + name, bytes);
    return u"C:\\Data\\" + Utf8ToUtf16(name);
  }
  std::string Bytes(const std::string& name) { return root_.ReadHostFile("c/Data/" + name); }

  std::u16string Get(const std::u16string& file, LPCWSTR section, LPCWSTR key,
                     LPCWSTR def = u"<default>") {
    // The buffer starts as '#' and is cut to the returned count, so a count that is too large
    // shows up as stray '#' characters. The visible default tells a missing key from one whose
    // value is empty.
    std::u16string buf(4096, u'#');
    DWORD n = GetPrivateProfileStringW(section, key, def, buf.data(), 4096, file.c_str());
    return buf.substr(0, n);
  }

  // Names of every file in C:\Data (to spot temporaries).
  std::vector<std::string> DataDir() {
    // Directory order is unspecified, so the result is compared with a list only where a single
    // file is expected.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_.Host("c/Data")))
      names.push_back(e.path().filename().string());
    return names;
  }

  TestRoot root_;
};

TEST_F(IniTest, ReadsTheSameValuesFromEveryLineEndingAndEncoding) {
  struct Case {
    const char16_t* section;
    const char16_t* key;
    std::u16string want;
  };
  // Quotes are removed only as a pair: Quoted loses them and keeps its inner blanks, while
  // HalfQuoted keeps its single mark. An empty value is still a found value and does not bring the
  // default.
  const Case cases[] = {
      {u"Printer A", u"Copies", u"3"},
      {u"PRINTER a", u"cOPIES", u"3"},  // names match without case
      {u"  Printer A ", u" Copies ", u"3"},
      {u"Printer A", u"Spaced Key", u"padded value"},
      {u"Printer A", u"Quoted", u"  keep inner blanks  "},
      {u"Printer A", u"HalfQuoted", u"\"open only"},
      {u"Printer A", u"Empty", u""},
      {u"Printer A", u"Dup", u"first"},  // first match wins
      {u"Printer A", u"Eq", u"a=b"},
      {u"Printer A", u"Euro", u"\u20ac5 caf\u00e9"},
      {u"Printer A", u"Other", u"<default>"},  // duplicate sections are not merged
      {u"Printer A", u"line without equals", u"<default>"},
      {u"Printer A", u"Commented", u"<default>"},
      {u"Printer A", u"orphan", u"<default>"},
      {u"Second", u"Key", u"second section"},
      {u"Second", u"Hidden", u"<default>"},  // an unclosed header still ends a section
      {u"Last", u"Final", u"end"},
      {u"Missing", u"Copies", u"<default>"},
  };
  // The three fixtures hold the same profile, so one table of answers must fit them all whatever
  // the line ends or character width.
  for (const char* fixture : {"profile_crlf.ini", "profile_lf.ini", "profile_utf16.ini"}) {
    SCOPED_TRACE(fixture);
    std::u16string file = Place(fixture, ReadFixture(fixture));
    for (const Case& c : cases) {
      SCOPED_TRACE(Utf16ToUtf8(std::u16string(c.section) + u"/" + c.key));
      EXPECT_EQ(Get(file, c.section, c.key), c.want);
    }
    // The section list names both spellings, although a read by name only ever looks into the
    // first of the two.
    EXPECT_EQ(Get(file, nullptr, nullptr), List({u"Printer A", u"printer a", u"Second", u"Last"}));
  }
}

// Reads find a key through the file's index of first sections and first
// keys: names that match only without case (outside ASCII too), blanks and
// tabs around names, an empty section name, keys that lie before or after
// the first section of their name, and a key a later header hides.
TEST_F(IniTest, KeysAreFoundAsTheFirstSectionOfTheirNameHoldsThem) {
  // In code page 1252, \xc4 and \xe4 are the two cases of one letter, and so are \xd6 and \xf6.
  // The second header therefore repeats the first section, and its Later key cannot be reached.
  const std::u16string file = Place("index.ini",
                                    "Top=before\r\n"
                                    "[]\r\nBlank=empty name\r\n"
                                    "[\xc4rger]\r\n\tK\xf6nig\t=\tfirst\r\n=no name\r\n"
                                    "[ \xe4RGER ]\r\nK\xd6NIG=second\r\nLater=hidden\r\n"
                                    "[Tail\r\nTailKey=after a broken header\r\n");
  struct Case {
    const char16_t* section = u"";
    const char16_t* key = u"";
    std::u16string want;
  };
  // Top stands before any header and belongs to no section, not even the one with the empty name.
  // A key with an empty name is not found either, although the file has the line "=no name".
  const Case cases[] = {
      {.section = u"\u00e4rger", .key = u"k\u00f6NIG", .want = u"first"},
      {.section = u"\t\u00c4RGER ", .key = u" K\u00d6nig\t", .want = u"first"},
      {.section = u"\u00c4rger", .key = u"Later", .want = u"<default>"},
      {.section = u"\u00c4rger", .key = u"", .want = u"<default>"},
      {.section = u"", .key = u"Blank", .want = u"empty name"},
      {.section = u"  ", .key = u"blank", .want = u"empty name"},
      {.section = u"", .key = u"Top", .want = u"<default>"},
      {.section = u"Tail", .key = u"TailKey", .want = u"<default>"},
      {.section = u"\u00c4rger", .key = u"TailKey", .want = u"<default>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(std::u16string(c.section) + u"/" + c.key));
    EXPECT_EQ(Get(file, c.section, c.key), c.want);
    const INT number = static_cast<INT>(GetPrivateProfileIntW(c.section, c.key, 7, file.c_str()));
    // None of the found values begins with a number, so they read as 0. The default 7 appears only
    // when the key is missing, which shows that the integer read finds the same keys as the string
    // read.
    EXPECT_EQ(number, c.want == u"<default>" ? 7 : 0);
  }
}

TEST_F(IniTest, IntegersTakeSignAndDecimalDigits) {
  std::u16string file = Place("p.ini", ReadFixture("profile_crlf.ini"));
  struct Case {
    const char16_t* key;
    INT want;
  };
  // Digits are read until the first other character, and a number too large stops at INT_MAX. Text
  // without a leading number gives 0, but an empty value counts as missing and gives the default
  // 77.
  const Case cases[] = {
      {u"Copies", 3},     {u"Negative", -42}, {u"Signed", 17},  {u"Junk", 12},  {u"Text", 0},
      {u"Huge", INT_MAX}, {u"Empty", 77},     {u"Missing", 77}, {u"Quoted", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.key));
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"Printer A", c.key, 77, file.c_str())),
              c.want);
  }
  // The function returns an unsigned value, so a negative default comes back intact only after the
  // cast to INT.
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"Printer A", u"Copies", -5, u"C:\\none.ini")),
            -5);
}

TEST_F(IniTest, ListsKeysOfTheFirstMatchingSection) {
  std::u16string file = Place("p.ini", ReadFixture("profile_crlf.ini"));
  // Both Dup and dup are listed because a listing does not merge repeated keys. Comments and lines
  // without an equals sign are left out.
  EXPECT_EQ(Get(file, u"printer A", nullptr),
            List({u"Copies", u"Spaced Key", u"Quoted", u"HalfQuoted", u"Empty", u"Negative",
                  u"Signed", u"Junk", u"Text", u"Huge", u"Dup", u"dup", u"Eq", u"Euro"}));
  EXPECT_EQ(Get(file, u"Missing", nullptr), u"");
}

TEST_F(IniTest, CutsValuesAndListsToTheBuffer) {
  std::u16string file = Place("p.ini", ReadFixture("profile_crlf.ini"));
  struct Case {
    const char* name;
    const char16_t* section;
    const char16_t* key;
    const char16_t* def;
    DWORD cch;
    DWORD want_n;
    std::u16string want_buf;  // the first want_buf.size() characters
  };
  // The four names with their NULs take 10 + 10 + 7 + 5 = 32 characters, the number the list cases
  // below are built around.
  const std::u16string names = List({u"Printer A", u"printer a", u"Second", u"Last"});
  // A value leaves room for one NUL, so 7 characters hold "second" and return 6. A list that does
  // not fit leaves room for two: with 33 all 32 characters and the final NUL fit, with 32 the list
  // is cut to 30. With 12, the 10 characters kept are the first name and its own NUL, and two more
  // NULs follow.
  const Case cases[] = {
      {"value fits", u"Second", u"Key", u"", 15, 14, S(u"second section\0")},
      {"value cut", u"Second", u"Key", u"", 7, 6, S(u"second\0")},
      {"value in one char", u"Second", u"Key", u"", 1, 0, std::u16string(1, 0)},
      {"default trimmed", u"Second", u"None", u"dflt \t ", 10, 4, S(u"dflt\0")},
      {"default cut", u"Second", u"None", u"default", 4, 3, S(u"def\0")},
      {"null default", u"Second", u"None", nullptr, 4, 0, std::u16string(1, 0)},
      {"list fits", nullptr, nullptr, u"", 40, 32, names + std::u16string(1, 0)},
      {"list exact", nullptr, nullptr, u"", 33, 32, names + std::u16string(1, 0)},
      {"list cut", nullptr, nullptr, u"", 32, 30, names.substr(0, 30) + std::u16string(2, 0)},
      {"list cut mid name", nullptr, nullptr, u"", 12, 10, S(u"Printer A\0\0\0")},
      {"list in two chars", nullptr, nullptr, u"", 2, 0, std::u16string(2, 0)},
      {"list in one char", nullptr, nullptr, u"", 1, 0, std::u16string(1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string buf(64, u'#');
    DWORD n = GetPrivateProfileStringW(c.section, c.key, c.def, buf.data(), c.cch, file.c_str());
    EXPECT_EQ(n, c.want_n);
    EXPECT_EQ(buf.substr(0, c.want_buf.size()), c.want_buf);
    // The real buffer is larger than the size passed in, so a write beyond that size lands on a
    // '#' and is seen here.
    EXPECT_EQ(buf.substr(c.cch), std::u16string(64 - c.cch, u'#')) << "wrote past cch";
  }
  std::u16string buf(4, u'#');
  // Without a buffer or without room there is no place even for a NUL, so the call returns 0 and
  // touches nothing.
  EXPECT_EQ(GetPrivateProfileStringW(u"Second", u"Key", u"", nullptr, 4, file.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileStringW(u"Second", u"Key", u"", buf.data(), 0, file.c_str()), 0u);
  EXPECT_EQ(buf, u"####");
}

TEST_F(IniTest, MissingValuesReportFileNotFound) {
  std::u16string file = Place("p.ini", ReadFixture("profile_crlf.ini"));
  SetLastError(0);
  EXPECT_EQ(Get(file, u"Second", u"Nope"), u"<default>");
  // The default alone cannot tell a caller that the key was missing; the error code does. An
  // absent file gives the same code as an absent key.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Get(u"C:\\Data\\absent.ini", u"Second", u"Key", u"d"), u"d");
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(root_.HostExists("c/Data/absent.ini")) << "reading must not create the file";
}

// Each edit applied to the same small file; the whole result is compared so
// that untouched lines, comments, line ends and order are checked too.
TEST_F(IniTest, WritesEditInPlaceAndKeepTheRest) {
  // The line ends are mixed and the last line has none, so an edit that normalizes the file would
  // be noticed.
  const std::string base =
      "; top comment\r\n"
      "[One]\r\n"
      "A = 1\r\n"
      "; note\r\n"
      "junk line\r\n"
      "\r\n"
      "[Two]\n"
      "B=2";
  struct Case {
    const char* name;
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    std::string want;
    bool written = true;  // false: the file is left as it was, not rewritten
  };
  // A changed line is rebuilt as name=value without blanks, using the name stored in the file: "A
  // = 1" set through "a" becomes "A=9". New lines end in CRLF, and an unfinished last line is
  // ended first. A new key goes above the section's trailing blank line. Deleting a section
  // removes everything up to the next header, comments included.
  const Case cases[] = {
      {"replace keeps stored spelling", u"one", u"a", u"9",
       "; top comment\r\n[One]\r\nA=9\r\n; note\r\njunk line\r\n\r\n[Two]\nB=2"},
      {"new key before the blank line", u"One", u"C", u"3",
       "; top comment\r\n[One]\r\nA = 1\r\n; note\r\njunk line\r\nC=3\r\n\r\n[Two]\nB=2"},
      {"new key after a last line without newline", u"Two", u"C", u"3",
       "; top comment\r\n[One]\r\nA = 1\r\n; note\r\njunk line\r\n\r\n[Two]\nB=2\r\nC=3\r\n"},
      {"new section at the end", u"Three", u"X", u"",
       "; top comment\r\n[One]\r\nA = 1\r\n; note\r\njunk line\r\n\r\n[Two]\nB=2\r\n[Three]\r\n"
       "X=\r\n"},
      {"delete key", u"ONE", u"a", nullptr,
       "; top comment\r\n[One]\r\n; note\r\njunk line\r\n\r\n[Two]\nB=2"},
      {"delete section", u"one", nullptr, nullptr, "; top comment\r\n[Two]\nB=2"},
      {"delete missing key", u"One", u"Z", nullptr, base, false},
      {"delete missing section", u"Nine", nullptr, nullptr, base, false},
      {"flush", nullptr, nullptr, nullptr, base, false},
      {"the value it holds", u"two", u"b", u"2", base, false},
      {"a value ending as the held one", u"Two", u"B", u"12",
       "; top comment\r\n[One]\r\nA = 1\r\n; note\r\njunk line\r\n\r\n[Two]\nB=12"},
      {"an empty value over a held one", u"Two", u"B", u"",
       "; top comment\r\n[One]\r\nA = 1\r\n; note\r\njunk line\r\n\r\n[Two]\nB="},
      {"the value it holds, spelled anew", u"One", u"A", u"1",
       "; top comment\r\n[One]\r\nA=1\r\n; note\r\njunk line\r\n\r\n[Two]\nB=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string file = Place("edit.ini", base);
    struct stat before {};
    ASSERT_EQ(stat(root_.Host("c/Data/edit.ini").c_str(), &before), 0);
    // Deleting what is not there, flushing with three nulls and storing the text already held all
    // succeed, although nothing is written.
    EXPECT_EQ(WritePrivateProfileStringW(c.section, c.key, c.value, file.c_str()), TRUE);
    EXPECT_EQ(Bytes("edit.ini"), c.want);
    struct stat after {};
    ASSERT_EQ(stat(root_.Host("c/Data/edit.ini").c_str(), &after), 0);
    // A write puts a new file in the old one's place, which changes the inode number, and a
    // skipped write keeps it. Setting "A = 1" to 1 still counts as a write because the line's
    // spelling changes, while "B=2" set to 2 is already exact.
    EXPECT_EQ(after.st_ino != before.st_ino, c.written);
  }
}

// A process keeps what it read of a file only while the file is unchanged:
// an edit in place, a new file, a removal, a file made anew, a write
// through the profile functions and another code page are each seen by the
// next read.
TEST_F(IniTest, ReadsFollowTheFileWhateverChangedIt) {
  platform::test::TrustFreshFiles(true);
  const std::u16string file = Place("kept.ini", "[S]\r\nK=one\r\n");
  // This first read fills the cache; without it the later steps could not show a stale answer.
  ASSERT_EQ(Get(file, u"S", u"K"), u"one");
  struct Case {
    const char* name = "";
    std::function<void()> change;
    std::u16string value;
  };
  // The steps run in order on one file and each starts from what the last one left. In the code
  // page step the file itself does not change: byte 0xB1 is U+00B1 before and U+FF71 on page 932,
  // so text decoded earlier must not be reused.
  const std::vector<Case> cases = {
      {.name = "unchanged", .change = [] {}, .value = u"one"},
      {.name = "edited in place",
       .change = [&] { root_.WriteHostFile("c/Data/kept.ini", "[S]\r\nK=two, longer\r\n"); },
       .value = u"two, longer"},
      {.name = "replaced",
       .change =
           [&] {
             // The new file is written under another name and then moved over the old one, so the
             // path leads to a different inode instead of to edited contents.
             root_.WriteHostFile("c/Data/new.ini", "[S]\r\nK=three\r\n");
             std::filesystem::rename(root_.Host("c/Data/new.ini"), root_.Host("c/Data/kept.ini"));
           },
       .value = u"three"},
      {.name = "removed",
       .change = [&] { std::filesystem::remove(root_.Host("c/Data/kept.ini")); },
       .value = u"<default>"},
      {.name = "made anew",
       .change = [&] { root_.WriteHostFile("c/Data/kept.ini", "[S]\r\nK=\xb1\r\n"); },
       .value = u"\u00b1"},
      {.name = "another code page",
       .change = [] { platform::test::OverrideFact("AnsiCodePage", u"932"); },
       .value = u"\uff71"},
      {.name = "written",
       .change =
           [&] { ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"four", file.c_str())); },
       .value = u"four"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(Get(file, u"S", u"K"), c.value);
  }
  platform::test::ClearOverrides();
  // Switched back because the setting is not part of the fixture and would carry over to the tests
  // that follow.
  platform::test::TrustFreshFiles(false);
}

// Inside a scope a file read once is not looked at again, but a write maps
// its path afresh: a folder swapped for a link out of the root since the
// read is refused, and nothing outside is written.
TEST_F(IniTest, AScopeReadsOnceAndMapsEveryWrite) {
  platform::test::TrustFreshFiles(true);
  const std::u16string file = Place("scope.ini", "[S]\r\nK=one\r\n");
  // A sibling of the root and not a folder in it, so a link to this path really leads out.
  const std::string outside = root_.path() + "-outside";
  {
    // The inner block sets the scope's lifetime: reads after its closing brace look at the disk
    // again.
    const platform::StampScope scope;
    EXPECT_EQ(Get(file, u"S", u"K"), u"one");
    root_.WriteHostFile("c/Data/scope.ini", "[S]\r\nK=two, by hand\r\n");
    // The old text here is the promised behavior and not a stale read: within a scope, callers get
    // one consistent view of a file.
    EXPECT_EQ(Get(file, u"S", u"K"), u"one") << "read once in the scope";
    // The writer must also refresh what the scope remembers, or the next read would still give
    // "one".
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"three", file.c_str()));
    EXPECT_EQ(Get(file, u"S", u"K"), u"three") << "its own write";
    std::filesystem::rename(root_.Host("c/Data"), outside);
    std::filesystem::create_directory_symlink(outside, root_.Host("c/Data"));
    // The path was mapped successfully a moment ago, so a writer that reused that result would
    // follow the link and change the file outside.
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"four", file.c_str()));
  }
  EXPECT_EQ(Get(file, u"S", u"K"), u"<default>") << "the link is not followed";
  // Removes the link and not the folder behind it. Then the real folder is moved back, so its file
  // can be checked: it still holds "three", which shows that the refused write changed nothing
  // outside.
  std::filesystem::remove(root_.Host("c/Data"));
  std::filesystem::rename(outside, root_.Host("c/Data"));
  EXPECT_EQ(Bytes("scope.ini"), "[S]\r\nK=three\r\n");
  platform::test::TrustFreshFiles(false);
}

// Inside a scope the file read last is found again by its name alone:
// another file, the same file on another machine root's code page, or a
// write in between must each still give their own text.
TEST_F(IniTest, AScopeTellsFilesAndCodePagesApart) {
  platform::test::TrustFreshFiles(true);
  const std::u16string a = Place("a.ini", "[S]\r\nK=\xb1\r\n");
  const std::u16string b = Place("b.ini", "[S]\r\nK=bee\r\n");
  {
    const platform::StampScope scope;
    struct Step {
      const char* name = "";
      std::function<void()> before;
      const std::u16string* file = nullptr;
      std::u16string value;
    };
    // Going from a to b and back to a catches a memory that ignores the file name. The code page
    // step then asks for the same name with other expected text, and the last step checks that a
    // write replaces what was remembered of b.
    const std::vector<Step> steps = {
        {.name = "a", .before = [] {}, .file = &a, .value = u"\u00b1"},
        {.name = "b", .before = [] {}, .file = &b, .value = u"bee"},
        {.name = "a again", .before = [] {}, .file = &a, .value = u"\u00b1"},
        {.name = "a on code page 932",
         .before = [] { platform::test::OverrideFact("AnsiCodePage", u"932"); },
         .file = &a,
         .value = u"\uff71"},
        {.name = "b written",
         .before = [&] { ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"two", b.c_str())); },
         .file = &b,
         .value = u"two"},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      step.before();
      EXPECT_EQ(Get(*step.file, u"S", u"K"), step.value);
    }
  }
  platform::test::ClearOverrides();
  platform::test::TrustFreshFiles(false);
}

TEST_F(IniTest, DeletingASectionRemovesEveryCopy) {
  std::u16string file = Place("p.ini", ReadFixture("profile_crlf.ini"));
  // Deletion differs from reading here: a read stops at the first section of a name, but removing
  // only that one would bring the second, "printer a", into view with its old keys.
  ASSERT_EQ(WritePrivateProfileStringW(u"PRINTER A", nullptr, nullptr, file.c_str()), TRUE);
  EXPECT_EQ(Get(file, u"Printer A", u"Copies"), u"<default>");
  EXPECT_EQ(Get(file, nullptr, nullptr), List({u"Second", u"Last"}));
  EXPECT_EQ(Get(file, u"Last", u"Final"), u"end");
}

TEST_F(IniTest, CreatesTheFileAndTakesBareNamesFromTheWindowsDirectory) {
  std::u16string file = u"C:\\Data\\new.ini";
  // The folder has to exist first: a write creates a missing file, but not a missing folder, as
  // the NoSuchDir case below shows.
  std::filesystem::create_directories(root_.Host("c/Data"));
  ASSERT_EQ(WritePrivateProfileStringW(u"Sec", u"Key", u"Value", file.c_str()), TRUE);
  EXPECT_EQ(Bytes("new.ini"), "[Sec]\r\nKey=Value\r\n");

  ASSERT_EQ(WritePrivateProfileStringW(u"Sec", u"Key", u"w", u"bare.ini"), TRUE);
  EXPECT_EQ(root_.ReadHostFile("c/Windows/bare.ini"), "[Sec]\r\nKey=w\r\n");
  // The host file is named bare.ini, so the lookup in the Windows directory has to ignore case
  // even where the host's file system does not.
  EXPECT_EQ(Get(u"BARE.INI", u"sec", u"key"), u"w");
  EXPECT_EQ(Get(u"C:\\Windows\\bare.ini", u"Sec", u"Key"), u"w");

  SetLastError(0);
  EXPECT_EQ(WritePrivateProfileStringW(u"Sec", u"Key", u"v", u"C:\\NoSuchDir\\x.ini"), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(root_.HostExists("c/NoSuchDir"));
}

TEST_F(IniTest, RefusesTextThatWouldChangeTheFileStructure) {
  const std::string base = "[S]\r\nK=1\r\n";
  struct Case {
    const char* name;
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  };
  // Each text would be read back as something else: a line break starts a new line, a bracket ends
  // a header early, an equals sign moves the split between key and value, and a leading [ or ;
  // turns the key into a header or a comment. A null section is valid only when all three
  // arguments are null, as in a flush.
  const Case cases[] = {
      {"line break in value", u"S", u"K", u"1\r\n[Evil]"},
      {"line feed in key", u"S", u"K\nX", u"1"},
      {"bracket in section", u"S]x", u"K", u"1"},
      {"line break in section", u"S\n", u"K", u"1"},
      {"equals in key", u"S", u"K=2", u"1"},
      {"key opens a section", u"S", u" [K", u"1"},
      {"key is a comment", u"S", u";K", u"1"},
      {"empty key", u"S", u"  ", u"1"},
      {"null section", nullptr, u"K", u"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string file = Place("r.ini", base);
    SetLastError(0);
    EXPECT_EQ(WritePrivateProfileStringW(c.section, c.key, c.value, file.c_str()), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The check has to come before any write, since a refusal must leave the file byte for byte as
    // it was.
    EXPECT_EQ(Bytes("r.ini"), base);
  }
  std::u16string file = Place("r.ini", base);
  // The first line is valid and the second would open a section. The whole call is refused, so A=1
  // is not stored either.
  const char16_t bad_data[] = u"A=1\0[Evil]\0";
  EXPECT_EQ(WritePrivateProfileSectionW(u"S", bad_data, file.c_str()), FALSE);
  EXPECT_EQ(Bytes("r.ini"), base);
}

TEST_F(IniTest, RewritesAtomicallyWithoutLeavingTemporaries) {
  std::u16string file = Place("a.ini", "[S]\r\n");
  // Repeated writes give a leftover temporary many chances to show; afterwards the folder must
  // hold the one file alone.
  for (int i = 0; i < 20; ++i) {
    std::u16string key = u"K" + Utf8ToUtf16(std::to_string(i));
    ASSERT_EQ(WritePrivateProfileStringW(u"S", key.c_str(), u"v", file.c_str()), TRUE);
  }
  EXPECT_EQ(DataDir(), std::vector<std::string>{"a.ini"});
  EXPECT_EQ(Get(file, u"S", u"K19"), u"v");
  // The file is replaced, not rewritten in place: an old descriptor still
  // sees the old whole text.
  std::ifstream old(root_.Host("c/Data/a.ini"), std::ios::binary);
  // The stream was opened before this write and is read after it. It still refers to the old
  // inode, so "New" must not appear in what it reads, while a fresh look at the path finds it.
  ASSERT_EQ(WritePrivateProfileStringW(u"S", u"New", u"1", file.c_str()), TRUE);
  std::ostringstream seen;
  seen << old.rdbuf();
  EXPECT_EQ(seen.str().find("New"), std::string::npos);
  EXPECT_NE(Bytes("a.ini").find("New=1\r\n"), std::string::npos);
}

// A file marked read-only (the attribute, or mode 0444 on the host) is
// refused as a replace refuses it: every kind of write fails with "access
// denied", leaves the file's bytes and mode and makes no temporary; once
// the mark is gone the same write goes through. A reader still reads it.
TEST_F(IniTest, AReadOnlyFileIsRefusedAndLeftAsItIs) {
  const std::string base = "[S]\r\nK=1\r\n";
  // The written NUL ends the line and the one the compiler adds ends the list, which is the form
  // the section writer takes.
  const char16_t section[] = u"A=2\0";
  struct Write {
    const char* name;
    std::function<BOOL(LPCWSTR)> write;
  };
  const Write writes[] = {
      {"a value", [](LPCWSTR f) { return WritePrivateProfileStringW(u"S", u"K", u"2", f); }},
      {"a new key", [](LPCWSTR f) { return WritePrivateProfileStringW(u"S", u"N", u"3", f); }},
      {"a key deleted",
       [](LPCWSTR f) { return WritePrivateProfileStringW(u"S", u"K", nullptr, f); }},
      {"a section deleted",
       [](LPCWSTR f) { return WritePrivateProfileStringW(u"S", nullptr, nullptr, f); }},
      {"a section replaced",
       [&section](LPCWSTR f) { return WritePrivateProfileSectionW(u"T", section, f); }},
  };
  const std::string host = root_.Host("c/Data/ro.ini");
  // The mark is set once through the Windows attribute and once through the host mode, and both
  // rounds expect the same results.
  for (const bool by_mode : {false, true}) {
    for (const Write& w : writes) {
      SCOPED_TRACE(std::string(by_mode ? "mode 0444: " : "attribute: ") + w.name);
      const std::u16string file = Place("ro.ini", base);
      if (by_mode)
        ASSERT_EQ(chmod(host.c_str(), 0444), 0);
      else
        ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
      SetLastError(0);
      EXPECT_EQ(w.write(file.c_str()), FALSE);
      // A rename needs write permission on the folder and not on the file, so the host would let
      // the replacement through. The refusal has to come from a check on the file itself.
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
      EXPECT_EQ(Bytes("ro.ini"), base);
      EXPECT_EQ(DataDir(), std::vector<std::string>{"ro.ini"});
      struct stat st {};
      ASSERT_EQ(stat(host.c_str(), &st), 0);
      // Holds in both rounds, so the read-only attribute is itself stored as mode 0444.
      EXPECT_EQ(st.st_mode & 0777, 0444u);
      EXPECT_EQ(Get(file, u"S", u"K"), u"1");

      // Clearing the attribute lifts the host mode too. The same call then succeeds, which shows
      // that the mark alone caused the refusal.
      ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
      EXPECT_EQ(w.write(file.c_str()), TRUE) << GetLastError();
      EXPECT_NE(Bytes("ro.ini"), base);
      // The next round begins with a new file and not with the mode or contents this one left.
      ASSERT_EQ(unlink(host.c_str()), 0);
    }
  }
  // A folder in the file's place is no file to replace either.
  std::filesystem::create_directories(root_.Host("c/Data/dir.ini"));
  // An attempt to replace the folder has to fail with the same code as a read-only file and leave
  // the folder standing.
  SetLastError(0);
  EXPECT_EQ(WritePrivateProfileStringW(u"S", u"K", u"1", u"C:\\Data\\dir.ini"), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(std::filesystem::is_directory(root_.Host("c/Data/dir.ini")));
}

TEST_F(IniTest, WritersInOneProcessDoNotLoseUpdates) {
  std::u16string file = Place("t.ini", "");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // A write reads the file, edits the text and replaces the whole file. If two threads read the
    // same text, the later replacement would drop the earlier key, so the steps must run as one
    // under a lock.
    threads.emplace_back([&file, t] {
      for (int i = 0; i < 10; ++i) {
        std::u16string key = Utf8ToUtf16("T" + std::to_string(t) + "_" + std::to_string(i));
        WritePrivateProfileStringW(u"S", key.c_str(), u"1", file.c_str());
      }
    });
  }
  // All writers must be done before the count is taken, or a key still on its way would look lost.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 10; ++i) {
      std::u16string key = Utf8ToUtf16("T" + std::to_string(t) + "_" + std::to_string(i));
      // Every key has its own name, so all 40 must be present; a single lost update leaves a key
      // that reads as the default 0.
      EXPECT_EQ(GetPrivateProfileIntW(u"S", key.c_str(), 0, file.c_str()), 1u);
    }
  }
}

TEST_F(IniTest, OddFilesReadSafelyAndSurviveRewrites) {
  // Deterministic junk with every byte value, NULs, CRs and brackets.
  std::string junk;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated. The
  // multiplication wraps, which is defined for unsigned numbers, and the shift takes bits 16 to 23
  // because the low bits of such a generator repeat quickly.
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    junk.push_back(static_cast<char>(x >> 16));
  }
  // 3 << 20 characters is 3 MiB, a line no small fixed line buffer could hold.
  const std::string huge_value(3 << 20, 'v');
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string want_final;  // [Last] Final
  };
  // A lone CR or a NUL ends the value but not the line: "end\rtail" reads as "end". The explicit
  // length 17 keeps the NUL and what follows it, which a plain literal would lose. After the junk,
  // a newline gives the header a line of its own.
  const Case cases[] = {
      {"empty file", "", u"<default>"},
      {"no final newline", "[Last]\r\nFinal=end", u"end"},
      {"lone CR inside a line", "[Last]\r\nFinal=end\rtail\r\n", u"end"},
      {"NUL inside a line", std::string("[Last]\nFinal=e\0x\n", 17), u"e"},
      {"huge line", "[Last]\r\nHuge=" + huge_value + "\r\nFinal=end\r\n", u"end"},
      {"junk before", junk + "\n[Last]\r\nFinal=end\r\n", u"end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string file = Place("odd.ini", c.bytes);
    EXPECT_EQ(Get(file, u"Last", u"Final"), c.want_final);
    ASSERT_EQ(WritePrivateProfileStringW(u"Added", u"K", u"v", file.c_str()), TRUE);
    std::string after = Bytes("odd.ini");
    std::string original_part = c.bytes;
    // The new section is added at the end, so the old bytes must be an exact prefix of the new
    // file, including the parts a read skips. A file without a final newline gets one after that
    // prefix.
    EXPECT_EQ(after.substr(0, original_part.size()), original_part) << "rewrite lost bytes";
    EXPECT_EQ(Get(file, u"Added", u"K"), u"v");
  }
  std::u16string file = Place("big.ini", "[Last]\r\nHuge=" + huge_value + "\r\n");
  // One character more than the value, for the NUL, so the value comes back whole and the count
  // equals its length.
  std::u16string big(huge_value.size() + 1, 0);
  EXPECT_EQ(GetPrivateProfileStringW(u"Last", u"Huge", u"", big.data(),
                                     static_cast<DWORD>(big.size()), file.c_str()),
            huge_value.size());
  EXPECT_EQ(big.substr(0, 3), u"vvv");
}

TEST_F(IniTest, OversizedFilesAreNeitherReadNorClobbered) {
  std::u16string file = Place("large.ini", "[S]\r\nK=1\r\n");
  // One byte over the limit is the smallest size that must be refused. Growing the file with
  // truncate leaves a hole, so the size is reached without writing the data.
  off_t size = static_cast<off_t>(platform::kMaxIniFileBytes) + 1;
  ASSERT_EQ(truncate(root_.Host("c/Data/large.ini").c_str(), size), 0);  // sparse
  // The key is in the first bytes, yet the file counts as unreadable as a whole and the default
  // comes back.
  EXPECT_EQ(Get(file, u"S", u"K"), u"<default>");
  SetLastError(0);
  EXPECT_EQ(WritePrivateProfileStringW(u"S", u"K", u"2", file.c_str()), FALSE);
  // Writing needs the old text, and taking an unreadable file for an empty one would wipe it. The
  // write fails instead, and the size stays as it was.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(std::filesystem::file_size(root_.Host("c/Data/large.ini")),
            static_cast<uintmax_t>(size));
}

// A caller's bound is checked against the file each write would leave:
// one that would grow past it is refused before anything is written, one
// that lands on it is taken, and a file already past it is refused whole.
TEST_F(IniTest, AWriteIsRefusedWhenItsFileWouldGrowPastTheBound) {
  const std::string start = "[S]\r\nK=1\r\n";  // 10 bytes
  struct Case {
    const char* name;
    size_t bound;
    std::function<BOOL(LPCWSTR file, size_t bound)> write;
    DWORD error;  // 0: written
    std::string after;
  };
  // Gives a write that waits for its file and bound, so each row can hold its own call. The
  // pointers are captured as they are, which suits the string literals used below.
  const auto key = [](LPCWSTR section, LPCWSTR k, LPCWSTR v) {
    return [=](LPCWSTR file, size_t bound) {
      return platform::WriteProfileStringWithin(section, k, v, file, bound);
    };
  };
  // The body is taken as a string object because it has NULs inside; the closure keeps its own
  // copy until the row runs.
  const auto section = [](LPCWSTR name, std::u16string data) {
    return [=](LPCWSTR file, size_t bound) {
      return platform::WriteProfileSectionWithin(name, data.c_str(), file, bound);
    };
  };
  // A header and a key line take 5 bytes each. Adding "A=2" with its CRLF makes 15, so bound 14
  // refuses and 15 accepts; "K=22" makes 11 and a new section with one key makes 20. A file of 10
  // bytes under bound 9 gives another error, even for a deletion that would shrink it to 5.
  const Case cases[] = {
      {"a new key one byte past", 14, key(u"S", u"A", u"2"), ERROR_FILE_TOO_LARGE, start},
      {"a new key onto the bound", 15, key(u"S", u"A", u"2"), 0, start + "A=2\r\n"},
      {"a longer value past", 10, key(u"S", u"K", u"22"), ERROR_FILE_TOO_LARGE, start},
      {"a value of the same length", 10, key(u"S", u"K", u"2"), 0, "[S]\r\nK=2\r\n"},
      {"a new section past", 19, key(u"T", u"A", u"1"), ERROR_FILE_TOO_LARGE, start},
      {"a section body past", 14, section(u"S", S(u"K=1\0A=1\0")), ERROR_FILE_TOO_LARGE, start},
      {"a section body onto the bound", 15, section(u"S", S(u"K=1\0A=1\0")), 0, start + "A=1\r\n"},
      {"a file already past the bound", 9, key(u"S", u"K", u"2"), ERROR_INVALID_DATA, start},
      {"a deletion from a file past the bound", 9, key(u"S", u"K", nullptr), ERROR_INVALID_DATA,
       start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string file = Place("bound.ini", start);
    SetLastError(0);
    EXPECT_EQ(c.write(file.c_str(), c.bound), c.error == 0 ? TRUE : FALSE);
    if (c.error != 0) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(Bytes("bound.ini"), c.after);
    EXPECT_EQ(DataDir(), std::vector<std::string>{"bound.ini"}) << "no temporary left";
  }
  // A bare name is the file in the Windows directory, as the writers take it.
  EXPECT_EQ(platform::ProfileHostPath(u"bare.ini"), root_.Host("c/Windows/bare.ini"));
  EXPECT_EQ(platform::ProfileHostPath(u"C:\\Data\\x.ini"), root_.Host("c/Data/x.ini"));
}

TEST_F(IniTest, KeepsTheEncodingOfUnicodeAndMarkedFiles) {
  std::u16string wide = Place("w.ini", ReadFixture("profile_utf16.ini"));
  EXPECT_EQ(Get(wide, u"Last", u"Wide"), u"\u65e5\u672c");
  ASSERT_EQ(WritePrivateProfileStringW(u"Last", u"Added", u"\u00e9\u4e00", wide.c_str()), TRUE);
  std::string bytes = Bytes("w.ini");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::string tail = bytes.substr(bytes.size() - 20);
  // The added line is ten characters of two bytes, low byte first, so it fills the last 20 bytes:
  // U+4E00 is stored as 00 4E. The explicit length is needed because of the zero bytes.
  EXPECT_EQ(tail, std::string("A\0d\0d\0e\0d\0=\0\xE9\0\x00\x4E\r\0\n\0", 20));
  EXPECT_EQ(Get(wide, u"Printer A", u"Copies"), u"3");

  std::u16string marked = Place("m.ini", ReadFixture("utf8_bom.ini"));
  EXPECT_EQ(Get(marked, u"Bom", u"Key"), u"after the mark");
  ASSERT_EQ(WritePrivateProfileStringW(u"Bom", u"Key", u"new", marked.c_str()), TRUE);
  // The three-byte mark stays in front and is not taken for part of the header, or the section Bom
  // would not have been found.
  EXPECT_EQ(Bytes("m.ini"), "\xEF\xBB\xBF[Bom]\r\nKey=new\r\n");
}

TEST_F(IniTest, EightBitFilesUseTheAnsiCodePage) {
  std::u16string file = Place("c.ini", "");
  ASSERT_EQ(WritePrivateProfileStringW(u"S", u"K", u"\u20ac\u00e9\u4e00\u0081", file.c_str()),
            TRUE);
  // The euro sign and U+00E9 have bytes in the code page, and U+0081 keeps its value. U+4E00 has
  // none and becomes a question mark, so that character cannot be read back.
  EXPECT_EQ(Bytes("c.ini"), "[S]\r\nK=\x80\xE9?\x81\r\n");

  char buf[16];
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf, sizeof buf, "C:\\Data\\c.ini"), 4u);
  EXPECT_EQ(std::string(buf), "\x80\xE9?\x81");
  ASSERT_EQ(WritePrivateProfileStringA("S", "N", " -12 ", "C:\\Data\\c.ini"), TRUE);
  // The blanks around the number do not count as text, so the sign is still seen first.
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("S", "N", 0, "C:\\Data\\c.ini")), -12);
  char list[8];
  // Two names of one byte with a NUL each make 4; the NUL that ends the list is stored but not
  // counted.
  EXPECT_EQ(GetPrivateProfileStringA("S", nullptr, "", list, sizeof list, "C:\\Data\\c.ini"), 4u);
  EXPECT_EQ(std::string(list, 5), std::string("K\0N\0\0", 5));
  char section[6];
  EXPECT_EQ(GetPrivateProfileSectionA("S", section, sizeof section, "C:\\Data\\c.ini"), 4u);
  // The section starts with the line for K, but 6 bytes leave room for 4 and two NULs, so the line
  // is cut after the second character of its value.
  EXPECT_EQ(std::string(section, 6), std::string("K=\x80\xE9\0\0", 6));
}

TEST_F(IniTest, A1252MachineKeepsEveryByteOfUntouchedLines) {
  platform::test::OverrideFact("AnsiCodePage", u"1252");
  // Every byte but the line end and NUL, in a line the rewrite leaves alone.
  std::string all;
  // Starts at 1 and skips CR and LF, which leaves 253 byte values in a single line.
  for (int b = 1; b < 256; ++b)
    if (b != '\n' && b != '\r') all.push_back(static_cast<char>(b));
  std::u16string file = Place("all.ini", "[S]\r\nRaw=" + all + "\r\n");
  ASSERT_EQ(WritePrivateProfileStringW(u"S", u"New", u"1", file.c_str()), TRUE);
  // Adding a key rewrites the whole file, so a byte lost in decoding or encoding would show in the
  // Raw line although the edit does not concern it.
  EXPECT_EQ(Bytes("all.ini"), "[S]\r\nRaw=" + all + "\r\nNew=1\r\n");

  // The high half reads as the code page's characters, undefined bytes as
  // the C1 control of the same value.
  Place("high.ini", "[S]\r\nK=\x80\x81\x9f\xa0\xff\r\n");
  // Bytes 0x80 and 0x9F have characters of their own and read as U+20AC and U+0178, 0x81 falls
  // back to its own value, and the bytes from 0xA0 up map straight across.
  EXPECT_EQ(Get(u"C:\\Data\\high.ini", u"S", u"K"), u"\u20ac\u0081\u0178\u00a0\u00ff");
}

TEST_F(IniTest, A932MachineRoundTripsJapaneseText) {
  platform::test::OverrideFact("AnsiCodePage", u"932");
  // 日本語 and 表, whose trail byte is a backslash, in Shift-JIS.
  const std::u16string value = u"\u65e5\u672c\u8a9e\u8868";
  // Two bytes for each character, eight in all. The last byte, 0x5C, must be read as half of a
  // character and never alone as a backslash.
  const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\x95\x5c";
  std::u16string file = Place("ja.ini", "");
  ASSERT_EQ(WritePrivateProfileStringW(u"S", u"K", value.c_str(), file.c_str()), TRUE);
  EXPECT_EQ(Bytes("ja.ini"), "[S]\r\nK=" + sjis + "\r\n");
  EXPECT_EQ(Get(file, u"S", u"K"), value);

  // The 8-bit forms take and give Shift-JIS, sizes in bytes.
  ASSERT_EQ(WritePrivateProfileStringA("\x95\x5c", "K", sjis.c_str(), "C:\\Data\\ja.ini"), TRUE);
  // The section was named in Shift-JIS bytes through the 8-bit call and is found here by its
  // UTF-16 name, so both forms work on the same text.
  EXPECT_EQ(Get(file, u"\u8868", u"K"), value);
  char buf[16];
  EXPECT_EQ(GetPrivateProfileStringA("\x95\x5c", "K", "", buf, sizeof buf, "C:\\Data\\ja.ini"), 8u);
  EXPECT_EQ(std::string(buf), sjis);
  // A cut never splits a double-byte character.
  SetLastError(0);
  // Four bytes leave three for text after the NUL. The first character takes two and the second
  // would need two more, so the result stops at 2 and the error tells the caller that text was
  // cut.
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", buf, 4, "C:\\Data\\ja.ini"), 2u);
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(std::string(buf), "\x93\xfa");
  char list[6];
  // "S" takes 2 bytes with its NUL and the double-byte name takes 3, so 5 are returned and the
  // final NUL fills the sixth.
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, "C:\\Data\\ja.ini"),
            5u);
  EXPECT_EQ(std::string(list, 6), std::string("S\0\x95\x5c\0\0", 6));
  // With 5 bytes, two are kept for the closing NULs and three remain. After "S" and its NUL just
  // one is left, so the second name is dropped entirely and not cut in half.
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", list, 5, "C:\\Data\\ja.ini"), 2u);
  EXPECT_EQ(std::string(list, 4), std::string("S\0\0\0", 4));
  platform::test::ClearOverrides();
}

TEST_F(IniTest, SectionsAreReadAndReplacedWhole) {
  std::u16string file = Place("s.ini", ReadFixture("profile_crlf.ini"));
  std::u16string buf(512, u'#');
  DWORD n = GetPrivateProfileSectionW(u"printer A", buf.data(), 512, file.c_str());
  // One character more than the count, to include the NUL that closes the list; the last counted
  // character is the NUL of the last line.
  std::u16string got = buf.substr(0, n + 1);
  const std::u16string head =
      List({u"Copies=3", u"Spaced Key=padded value", u"Quoted=\"  keep inner blanks  \""});
  EXPECT_EQ(got.substr(0, head.size()), head);
  EXPECT_EQ(got.back(), 0);
  EXPECT_EQ(got[n - 1], 0);
  // Comments and other lines come in their places, as they stand.
  EXPECT_NE(got.find(S(u"dup=second\0line without equals\0;Commented=1\0Eq=a=b\0")),
            std::u16string::npos);
  // The same limit as for name lists: 12 leaves 10 characters and two NULs, so the second line is
  // cut after its first letter.
  EXPECT_EQ(GetPrivateProfileSectionW(u"printer A", buf.data(), 12, file.c_str()), 10u);
  EXPECT_EQ(buf.substr(0, 12), S(u"Copies=3\0S\0\0"));
  EXPECT_EQ(GetPrivateProfileSectionW(u"Missing", buf.data(), 512, file.c_str()), 0u);
  // A missing section still writes an empty list, so a caller that walks the buffer stops at once
  // and does not meet old contents.
  EXPECT_EQ(buf.substr(0, 2), std::u16string(2, 0));

  // Copy the section into another file and read it back key by key.
  n = GetPrivateProfileSectionW(u"Printer A", buf.data(), 512, file.c_str());
  std::u16string copy = Place("copy.ini", "[Printer A]\r\nOld=1\r\n\r\n[After]\r\nZ=1\r\n");
  // The body just read has the form the writer takes, so it passes straight through. It replaces
  // the old lines, which removes Old, but the blank line before the next header and the section
  // After stay.
  ASSERT_EQ(WritePrivateProfileSectionW(u"Printer A", buf.data(), copy.c_str()), TRUE);
  for (const char16_t* key : {u"Copies", u"Spaced Key", u"Quoted", u"Eq", u"Euro", u"Dup"}) {
    SCOPED_TRACE(Utf16ToUtf8(key));
    EXPECT_EQ(Get(copy, u"Printer A", key), Get(file, u"Printer A", key));
  }
  EXPECT_EQ(Get(copy, u"Printer A", u"Old"), u"<default>");
  EXPECT_EQ(Get(copy, u"After", u"Z"), u"1");
  EXPECT_NE(Bytes("copy.ini").find("line without equals\r\n;Commented=1\r\n"), std::string::npos)
      << "copied with the section";
  // The literal is split after \x80 because a hex escape takes every hex digit that follows, and
  // the 5 would become part of it.
  EXPECT_NE(Bytes("copy.ini")
                .find("Euro=\x80"
                      "5 caf\xE9\r\n\r\n[After]"),
            std::string::npos);

  // No section New exists yet, so the call adds one. The literal's last written NUL and the
  // compiler's own form the double NUL that ends the body.
  ASSERT_EQ(WritePrivateProfileSectionW(u"New", u"A=1\0B=2\0", copy.c_str()), TRUE);
  EXPECT_EQ(Get(copy, u"New", nullptr), List({u"A", u"B"}));
  // A null body removes the header along with its lines, so New also disappears from the section
  // list.
  ASSERT_EQ(WritePrivateProfileSectionW(u"New", nullptr, copy.c_str()), TRUE);
  EXPECT_EQ(Get(copy, nullptr, nullptr), List({u"Printer A", u"After"}));
}

}  // namespace
