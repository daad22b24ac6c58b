#include "common/env/ini_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/env/ini_paths.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "tests/support/test_root.h"
#include "tests/support/whole_file.h"

namespace {

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

std::string ReadFixture(const std::string& name) {
  // Appended in place: gcc 12 at -O1 takes the temporary chain for an
  // overflow of the short-string buffer (a false -Wstringop-overflow).
  std::string path = TAVO_TEST_DATA_DIR;
  path.append("/ini/").append(name);
  return tavo_test::ReadWholeFile(path);
}

// Frees a loaded text at the end of a scope.
struct Text {
  char* p;
  explicit Text(char* text) : p(text) {}
  ~Text() { EnvFreeIniText(p); }
};

class IniText : public ::testing::Test {
 protected:
  // Places bytes as a file of the machine and returns its Windows path.
  std::u16string Place(const std::u16string& path, const std::string& bytes) {
    auto host = platform::MapPath(path);
    EXPECT_TRUE(host && platform::EnsureParentDirs(*host) &&
                platform::WriteFileAtomic(*host, bytes));
    return path;
  }
  // One read through the in-memory reader with a fresh cursor ("-" when the
  // section is missing, the default "-" when the key is).
  static std::string MemoryRead(const char* text, const std::u16string& section,
                                const std::u16string& key) {
    WCHAR mapped[kEnvSectionChars];
    WStrCopy(mapped, kEnvSectionChars, section);
    const char* body = EnvFindIniTextSection(EnvMapSectionName(mapped), text);
    if (body == nullptr) return "-";
    WCHAR value[64];
    DWORD cursor = 0;
    EnvReadIniTextValue(key.c_str(), u"-", value, 64, body, &cursor);
    return U8(value);
  }

  tavo_test::TestRoot root_;
};

TEST_F(IniText, ReadsWhatThePlatformReadsFromTheSharedFixtures) {
  // Where the two differ, the in-memory reader follows its own stricter
  // rules: no trimming, and a header must start its line.
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char* platform;
    const char* memory;
  } cases[] = {
      {u"Printer A", u"KstVersion", "100", "100"},
      {u"printer a", u"TDMCOPIES", "3", "3"},  // first section, any case
      {u"Printer A", u"tdmText", "Hello World", "Hello World"},
      {u"Printer A", u"tdmEmpty", "", ""},
      {u"Printer A", u"tdmDup", "first", "first"},
      {u"CAF\u00c9", u"cl\u00c9", "1252", "1252"},  // folded beyond ASCII
      {u"Printer [2]", u"tdmCopies", "7", "7"},     // mapped brackets
      {u"Missing", u"tdmCopies", "-", "-"},
      {u"Printer A", u"Spaced", "5", "-"},
      {u"Printer A", u"tdmAfterIndent", "-", "1"},
      {u"Indented", u"tdmAfterIndent", "1", "-"},
  };
  for (const char* fixture : {"settings_text_crlf.ini", "settings_text_lf.ini"}) {
    SCOPED_TRACE(fixture);
    std::u16string path = Place(u"C:\\t\\settings.kst", ReadFixture(fixture));
    Text text(EnvLoadIniText(path.c_str()));
    ASSERT_NE(text.p, nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(U8(c.section) + "/" + U8(c.key));
      WCHAR value[64];
      EnvIniReadString(c.section, c.key, u"-", value, 64, path.c_str());
      EXPECT_EQ(U8(value), c.platform);
      EXPECT_EQ(MemoryRead(text.p, c.section, c.key), c.memory);
    }
  }
}

TEST_F(IniText, CursorReadsAPlatformWrittenSectionInOnePassAndWraps) {
  const std::u16string path = u"C:\\t\\written.kst";
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(path)));
  const char16_t* keys[] = {u"tdmA", u"tdmB", u"tdmC", u"tdmD"};
  const char16_t* values[] = {u"1", u"two", u"", u"-4"};
  for (size_t i = 0; i < 4; ++i)
    ASSERT_TRUE(EnvIniWriteString(u"Office [1]", keys[i], values[i], path.c_str()));
  ASSERT_TRUE(EnvIniWriteString(u"Other", u"tdmA", u"other", path.c_str()));
  Text text(EnvLoadIniText(path.c_str()));
  ASSERT_NE(text.p, nullptr);
  const char* body = EnvFindIniTextSection(u"office ,1,", text.p);
  ASSERT_NE(body, nullptr);

  // In file order every key is found on the line the cursor points at.
  DWORD cursor = 0;
  WCHAR value[16];
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(U8(keys[i]));
    const char* line = body + cursor;
    EXPECT_EQ(std::strncmp(line, "tdm", 3), 0);
    DWORD n = EnvReadIniTextValue(keys[i], u"default", value, 16, body, &cursor);
    EXPECT_EQ(U8(value), U8(values[i]));
    EXPECT_EQ(n, WStrLen(values[i]));  // an empty value gives 0
    EXPECT_EQ(body + cursor, EnvNextIniTextLine(line));
  }
  // Reverse order: each found through the wrap, never in the next section.
  for (size_t i = 4; i-- > 0;) {
    SCOPED_TRACE(U8(keys[i]));
    EnvReadIniTextValue(keys[i], u"default", value, 16, body, &cursor);
    EXPECT_EQ(U8(value), U8(values[i]));
  }
  // A missing key leaves the cursor where the search began.
  DWORD before = cursor;
  EXPECT_EQ(EnvReadIniTextValue(u"tdmNone", u"dflt", value, 16, body, &cursor), 4u);
  EXPECT_EQ(U8(value), "dflt");
  EXPECT_EQ(cursor, before);
  EXPECT_EQ(EnvReadIniTextInt(u"tdmD", 7, body, &cursor), -4);
  EXPECT_EQ(EnvReadIniTextInt(u"tdmC", 7, body, &cursor), 7);  // empty: the default
  EXPECT_EQ(EnvReadIniTextInt(u"tdmB", 7, body, &cursor), 0);  // text without digits
  // A cursor past the end of the text is not trusted.
  cursor = 1u << 30;
  EXPECT_EQ(EnvReadIniTextInt(u"tdmA", 7, body, &cursor), 1);
}

TEST_F(IniText, BareLineEndsMoveTheCursorOneLineFurther) {
  std::u16string path = Place(u"C:\\t\\lf.kst", "[S]\nk1=a\nk2=b\nk3=c\n");
  Text text(EnvLoadIniText(path.c_str()));
  const char* body = EnvFindIniTextSection(u"S", text.p);
  ASSERT_NE(body, nullptr);
  DWORD cursor = 0;
  WCHAR value[8];
  EnvReadIniTextValue(u"k1", u"", value, 8, body, &cursor);
  EXPECT_EQ(std::string(body + cursor), "k3=c\n");
  EnvReadIniTextValue(u"k2", u"", value, 8, body, &cursor);  // found by the wrap
  EXPECT_EQ(U8(value), "b");
  EnvReadIniTextValue(u"k3", u"", value, 8, body, &cursor);
  EXPECT_EQ(U8(value), "c");
  EXPECT_EQ(body[cursor], 0);
}

// The extra line never takes the cursor past the next section's header.
TEST_F(IniText, BareLineEndsNeverLeaveTheSection) {
  std::u16string path = Place(u"C:\\t\\two.kst", "[S]\nk1=a\nk2=b\n[T]\nk3=FROM_T\n");
  Text text(EnvLoadIniText(path.c_str()));
  const char* body = EnvFindIniTextSection(u"S", text.p);
  ASSERT_NE(body, nullptr);
  DWORD cursor = 0;
  WCHAR value[16];
  EnvReadIniTextValue(u"k1", u"-", value, 16, body, &cursor);
  EnvReadIniTextValue(u"k2", u"-", value, 16, body, &cursor);
  EXPECT_EQ(U8(value), "b");
  EnvReadIniTextValue(u"k3", u"-", value, 16, body, &cursor);
  EXPECT_EQ(U8(value), "-") << "k3 belongs to [T]";
}

// Names and values outside ASCII: whole characters compare, and a value in
// a UTF-8 code page is written whole.
TEST_F(IniText, NamesAndValuesOutsideAscii) {
  platform::test::OverrideFact("AnsiCodePage", u"932");
  char buf[256] = {};
  std::memcpy(buf, "[S]\r\n", 5);
  DWORD offset = 5;
  ASSERT_TRUE(EnvAppendIniTextLine(&offset, u"\u30C2", u"1", buf, sizeof(buf)));
  const char* body = EnvFindIniTextSection(u"S", buf);
  ASSERT_NE(body, nullptr);
  WCHAR value[8];
  DWORD cursor = 0;
  EnvReadIniTextValue(u"\u30A2", u"-", value, 8, body, &cursor);
  EXPECT_EQ(U8(value), "-") << "another katakana whose trail byte differs only in ASCII case";
  cursor = 0;
  EnvReadIniTextValue(u"\u30C2", u"-", value, 8, body, &cursor);
  EXPECT_EQ(U8(value), "1");

  platform::test::OverrideFact("AnsiCodePage", u"65001");
  char big[512] = {};
  offset = 0;
  const std::u16string cjk(100, u'\u6F22');
  ASSERT_TRUE(EnvAppendIniTextLine(&offset, u"K", cjk.c_str(), big, sizeof(big)));
  EXPECT_EQ(offset, 2u + 300u + 2u) << "three bytes per character, none cut";
  platform::test::OverrideFact("AnsiCodePage", u"1252");
}

TEST_F(IniText, KeysTheReaderWouldMisreadAreRefused) {
  char buf[64] = {};
  DWORD offset = 0;
  for (const char16_t* key : {u" [T]", u"\t;c", u"  ", u"[T]"}) {
    SCOPED_TRACE(U8(key));
    EXPECT_FALSE(EnvAppendIniTextLine(&offset, key, u"1", buf, sizeof(buf)));
  }
  EXPECT_EQ(offset, 0u);
  EXPECT_TRUE(EnvAppendIniTextLine(&offset, u" k", u"1", buf, sizeof(buf)));
}

TEST_F(IniText, LoadingAndBounds) {
  // A missing file is created empty; every key then reads its default.
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(u"C:\\t\\new.kst")));
  Text empty(EnvLoadIniText(u"C:\\t\\new.kst"));
  ASSERT_NE(empty.p, nullptr);
  EXPECT_EQ(empty.p[0], 0);
  EXPECT_TRUE(root_.HostExists("c/t/new.kst"));
  EXPECT_EQ(EnvFindIniTextSection(u"S", empty.p), nullptr);
  WCHAR value[8];
  DWORD cursor = 5;
  EXPECT_EQ(EnvReadIniTextValue(u"k", u"dflt", value, 8, nullptr, &cursor), 4u);
  EXPECT_EQ(cursor, 0u);
  EXPECT_EQ(U8(value), "dflt");
  EXPECT_EQ(EnvReadIniTextValue(u"k", u"long default", value, 5, nullptr, nullptr), 4u);
  EXPECT_EQ(U8(value), "long");

  for (const char16_t* bad : {u"", u"new.kst", u"\\\\srv\\share\\new.kst", u"C:\\missing\\x.kst"}) {
    SCOPED_TRACE(U8(bad));
    EXPECT_EQ(EnvLoadIniText(bad), nullptr);
  }

  // A value longer than the buffer is cut to capacity - 1 bytes; a zero
  // byte inside the file ends the text.
  std::u16string path = Place(u"C:\\t\\cut.kst", std::string("[S]\r\nk=abcdefgh\r\nz=1\0x=2", 23));
  Text text(EnvLoadIniText(path.c_str()));
  const char* body = EnvFindIniTextSection(u"S", text.p);
  cursor = 0;
  EXPECT_EQ(EnvReadIniTextValue(u"k", u"", value, 4, body, &cursor), 3u);
  EXPECT_EQ(U8(value), "abc");
  EXPECT_EQ(EnvReadIniTextInt(u"z", 0, body, &cursor), 1);
  EXPECT_EQ(EnvReadIniTextInt(u"x", -1, body, &cursor), -1);
  // Keys must be followed directly by "=": "k" is not "kk".
  EXPECT_EQ(EnvReadIniTextInt(u"kk", -1, body, &cursor), -1);
}

TEST_F(IniText, AppendedLinesReadBackThroughBothReaders) {
  char buf[64] = {};
  DWORD offset = 0;
  EXPECT_FALSE(EnvAppendIniTextLine(&offset, u"[S]", u"", buf, sizeof(buf)));
  std::memcpy(buf, "[S]\r\n", 5);
  offset = 5;
  EXPECT_TRUE(EnvAppendIniTextLine(&offset, u"A", u"1", buf, sizeof(buf)));
  EXPECT_TRUE(EnvAppendIniTextLine(&offset, u"B", u"", buf, sizeof(buf)));
  EXPECT_TRUE(EnvAppendIniTextLine(&offset, u"", u"ignored", buf, sizeof(buf)));
  EXPECT_EQ(std::string(buf), "[S]\r\nA=1\r\nB=\r\n");
  EXPECT_EQ(offset, 14u);

  const struct {
    const char* name;
    const char16_t* key;
    const char16_t* value;
  } refused[] = {{"line break in value", u"C", u"x\r\n[T]"},
                 {"line break in key", u"C\nD", u"1"},
                 {"equals in key", u"C=D", u"1"},
                 {"comment key", u";C", u"1"},
                 {"null value", u"C", nullptr}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(EnvAppendIniTextLine(&offset, r.key, r.value, buf, sizeof(buf)));
    EXPECT_EQ(offset, 14u);
  }
  // The line and its terminator must fit: "Long=1234567890\r\n" is 17 bytes.
  char small[32] = {};
  DWORD at = 14;
  EXPECT_FALSE(EnvAppendIniTextLine(&at, u"Long", u"1234567890", small, 31));
  EXPECT_EQ(at, 14u);
  EXPECT_EQ(small[14], 0);
  EXPECT_TRUE(EnvAppendIniTextLine(&at, u"Long", u"1234567890", small, 32));
  EXPECT_EQ(at, 31u);

  std::u16string path = Place(u"C:\\t\\appended.kst", buf);
  WCHAR value[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"A", u"-", value, 8, path.c_str()), 1u);
  EXPECT_EQ(U8(value), "1");
  const char* body = EnvFindIniTextSection(u"s", buf);
  DWORD cursor = 0;
  EXPECT_EQ(EnvReadIniTextInt(u"a", 0, body, &cursor), 1);
  EXPECT_EQ(EnvReadIniTextValue(u"b", u"-", value, 8, body, &cursor), 0u);

  char line[8];
  EXPECT_EQ(EnvCopyIniTextLine(line, body, sizeof(line)), 3u);
  EXPECT_EQ(std::string(line), "A=1");
  EXPECT_EQ(EnvCopyIniTextLine(line, body, 3), 2u);
  EXPECT_EQ(std::string(line), "A=");
  EXPECT_EQ(std::string(EnvNextIniTextLine(body)), "B=\r\n");
  EXPECT_EQ(*EnvNextIniTextLine(EnvNextIniTextLine(body)), 0);
}

}  // namespace
