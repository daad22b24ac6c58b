/*
 * Runs the registry calls against text hive files kept in a test root's registry directory, one
 * file for the machine hive and one for the user hive. Tests act through key handles, then check
 * return codes, stored data and often the text of the hive file itself. The fixture gathers opened
 * handles and closes them at the end, and it resets the write-denied switch around each test
 * because that switch lives outside the fixture. Some tests edit the file by hand or fork a second
 * process, so that a call has to work from what is on disk and not from what was held in memory.
 */
#include "platform/store/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_stamp.h"
#include "tests/support/test_root.h"

namespace {

using tavo_test::TestRoot;

// Lays each UTF-16 unit out low byte first, so "abc" gives 6 bytes, or 8 with the closing NUL. The
// view keeps NULs inside the text only if the caller passes a string with an explicit length; a
// bare literal ends at its first NUL.
std::vector<BYTE> Bytes(std::u16string_view text, bool with_nul = true) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  if (with_nul) out.insert(out.end(), {0, 0});
  return out;
}

// Gives each test its own root directory and a list of handles to close. The destructor body runs
// before the members are destroyed, so handles are closed while the root still exists.
class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() { platform::test::SetRegistryWriteDenied(false); }
  ~RegistryTest() override {
    for (HKEY k : opened_) RegCloseKey(k);
    platform::test::SetRegistryWriteDenied(false);
  }

  // Creates (or opens) a key with all rights; closed by the fixture.
  HKEY Create(HKEY parent, const char16_t* path, DWORD* disposition = nullptr) {
    // A helper that returns a value cannot use the ASSERT macros, which need a void function, so a
    // failed create is recorded and the test goes on.
    HKEY k = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, disposition),
        LONG(ERROR_SUCCESS));
    opened_.push_back(k);
    return k;
  }
  // Passing an error code as want turns this into a check that the open is refused. Only a
  // non-null handle is kept for closing, so refused opens add nothing to the list.
  HKEY Open(HKEY parent, const char16_t* path, REGSAM sam, LONG want = ERROR_SUCCESS) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(parent, path, 0, sam, &k), want);
    if (k != nullptr) opened_.push_back(k);
    return k;
  }
  // Stores exactly the given bytes: no NUL is added and the length is not rounded, which lets
  // tests store text of odd size or without a terminator.
  static LONG Set(HKEY k, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueExW(k, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
  }
  // The stored data and type of a value, or the error.
  static LONG Get(HKEY k, const char16_t* name, DWORD* type, std::vector<BYTE>* data) {
    DWORD cb = 0;
    // The first call passes no buffer and only learns the type and the byte count; an error such
    // as a deleted key or missing value is returned from here.
    LONG r = RegQueryValueExW(k, name, nullptr, type, nullptr, &cb);
    if (r != LONG(ERROR_SUCCESS)) return r;
    // The 0xEE fill makes any byte that the second call fails to write show up when the data is
    // compared.
    data->assign(cb, 0xEE);
    return RegQueryValueExW(k, name, nullptr, type, data->data(), &cb);
  }
  std::string Hive(const char* name) { return root_.ReadHostFile(std::string("registry/") + name); }
  // Rewrites the hive file with a comment added, so the next call must parse
  // it again from disk.
  void TouchHive(const char* name) {
    // The old text is read while the argument is being built, before the file is opened for
    // writing. The new first line is a comment, so keys and values stay the same while the file's
    // size grows by 10 bytes.
    root_.WriteHostFile(std::string("registry/") + name, "; touched\n" + Hive(name));
  }

  TestRoot root_;
  // A handle that a test closes itself must stay out of this list, or it would be closed a second
  // time.
  std::vector<HKEY> opened_;
};

TEST_F(RegistryTest, CreatesOpensAndQueriesWithTheSizeProbe) {
  DWORD disposition = 0;
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\HALVO\\TavoDrv", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // Same key in other letter case and with a trailing backslash: it must be found again, not
  // created beside the first.
  Create(HKEY_LOCAL_MACHINE, u"software\\halvo\\TAVODRV\\", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  // Nine characters and a NUL make 20 bytes, the size that the probe and the short-buffer call
  // below must both report.
  const std::vector<BYTE> dir = Bytes(u"C:\\_tavo\\");
  ASSERT_EQ(Set(k, u"_TAVODirectory", REG_SZ, dir), LONG(ERROR_SUCCESS));

  HKEY r = nullptr;
  ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"Software\\Halvo\\TavoDrv", &r), LONG(ERROR_SUCCESS));
  opened_.push_back(r);
  DWORD type = 0, cb = 0;
  EXPECT_EQ(RegQueryValueExW(r, u"_tavodirectory", nullptr, &type, nullptr, &cb),
            LONG(ERROR_SUCCESS));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(cb, dir.size());

  // Ten bytes are half of the 20 needed. The call must report the full size and leave the buffer
  // alone, which the 0xAB pattern shows: a partial copy would change it.
  std::vector<BYTE> small(10, 0xAB);
  cb = static_cast<DWORD>(small.size());
  EXPECT_EQ(RegQueryValueExW(r, u"_TAVODirectory", nullptr, &type, small.data(), &cb),
            LONG(ERROR_MORE_DATA));
  EXPECT_EQ(cb, dir.size());
  EXPECT_EQ(small, std::vector<BYTE>(10, 0xAB));

  std::vector<BYTE> exact(dir.size());
  cb = static_cast<DWORD>(exact.size());
  EXPECT_EQ(RegQueryValueExW(r, u"_TAVODirectory", nullptr, nullptr, exact.data(), &cb),
            LONG(ERROR_SUCCESS));
  EXPECT_EQ(exact, dir);

  cb = 4;
  DWORD word = 0;
  EXPECT_EQ(
      RegQueryValueExW(r, u"INSTALL_COUNT", nullptr, nullptr, reinterpret_cast<BYTE*>(&word), &cb),
      LONG(ERROR_FILE_NOT_FOUND));
  Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\HALVO\\Missing", KEY_READ, ERROR_FILE_NOT_FOUND);
  // Starts non-null so that the check below proves the failed open cleared it. The SOFTWARE key
  // made above belongs to the machine hive, so the user hive must not find it.
  HKEY none = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE", 0, KEY_READ, &none),
            LONG(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(none, nullptr);
}

TEST_F(RegistryTest, RoundTripsEveryTypeAndNameThroughTheHiveFile) {
  struct Case {
    const char* label;
    const char16_t* key;
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // Includes data that does not fit its type, such as a 3-byte text and a 2-byte dword, which must
  // come back byte for byte. The lists are built with explicit lengths because of their inner
  // NULs: 6 units plus the NUL from Bytes make 14 bytes for the first one.
  const Case cases[] = {
      {"text", u"A", u"Text", REG_SZ, Bytes(u"C:\\x \"quoted\" 100%")},
      {"default value", u"A", u"", REG_SZ, Bytes(u"unnamed")},
      {"expandable", u"A", u"Path", REG_EXPAND_SZ, Bytes(u"%SystemRoot%\\x")},
      {"non-ASCII", u"A", u"W\u00e9\u65e5", REG_SZ, Bytes(u"\u65e5\u672c\u00e9")},
      {"text without NUL", u"A", u"Raw", REG_SZ, Bytes(u"abc", false)},
      {"odd-sized text", u"A", u"Odd", REG_SZ, {0x41, 0x00, 0x42}},
      {"empty text", u"A", u"Empty", REG_SZ, {}},
      {"list", u"A", u"List", REG_MULTI_SZ, Bytes(std::u16string(u"a\0b c\0", 6))},
      {"list with empty text", u"A", u"List2", REG_MULTI_SZ, Bytes(std::u16string(u"a\0\0b\0", 5))},
      {"dword", u"A", u"Count", REG_DWORD, {0x2a, 0x00, 0x00, 0x80}},
      {"short dword", u"A", u"Short", REG_DWORD, {0x01, 0x02}},
      {"binary", u"A", u"Blob", REG_BINARY, {0x00, 0xff, 0x10}},
      {"none", u"A", u"None", REG_NONE, {}},
      {"other type", u"A", u"Qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"odd names", u"K%]\"[x\u00e9\t", u"v\"al\\ue=%%\n", REG_BINARY, {7}},
  };
  // Everything is written before anything is read back, so the values under key A also have to
  // live side by side without disturbing one another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HKEY k = Create(HKEY_CURRENT_USER, c.key);
    ASSERT_EQ(Set(k, c.name, c.type, c.data), LONG(ERROR_SUCCESS));
  }
  // Without this the reads below could be answered from memory and would prove nothing about how
  // the file is written and parsed.
  TouchHive("HKCU.reg");
  EXPECT_TRUE(platform::RegistryDiagnostics().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HKEY k = Open(HKEY_CURRENT_USER, c.key, KEY_READ);
    // Not a type used in the table, so a query that leaves the type unset fails the comparison.
    DWORD type = 0xFFFF;
    std::vector<BYTE> data;
    ASSERT_EQ(Get(k, c.name, &type, &data), LONG(ERROR_SUCCESS));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
}

TEST_F(RegistryTest, WritesTheDocumentedTextForm) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\HALVO\\TavoDrv");
  ASSERT_EQ(Set(k, u"_TAVODirectory", REG_SZ, Bytes(u"C:\\_tavo\\")), LONG(ERROR_SUCCESS));
  ASSERT_EQ(Set(k, u"Count", REG_DWORD, {5, 0, 0, 0}), LONG(ERROR_SUCCESS));
  ASSERT_EQ(Set(k, u"Blob", REG_BINARY, {1, 0xff}), LONG(ERROR_SUCCESS));
  ASSERT_EQ(Set(k, u"List", REG_MULTI_SZ, Bytes(std::u16string(u"a\0b c\0", 6))),
            LONG(ERROR_SUCCESS));
  ASSERT_EQ(Set(k, u"Path", REG_EXPAND_SZ, Bytes(u"%SystemRoot%\\x")), LONG(ERROR_SUCCESS));
  ASSERT_EQ(Set(k, u"count", REG_DWORD, {6, 0, 0, 0}), LONG(ERROR_SUCCESS));  // keeps "Count"
  // Compares the whole file, so spacing and order count too. Parents get their own section ahead
  // of their children, values keep the order in which they were first set, backslashes stand as
  // they are and a percent sign is doubled. The second write to Count replaced 5 with 6 in its old
  // place and under its old spelling.
  EXPECT_EQ(Hive("HKLM.reg"),
            "; TAVO registry hive HKLM, format 1\n"
            "\n[SOFTWARE]\n"
            "\n[SOFTWARE\\HALVO]\n"
            "\n[SOFTWARE\\HALVO\\TavoDrv]\n"
            "\"_TAVODirectory\"=sz:\"C:\\_tavo\\\"\n"
            "\"Count\"=dword:00000006\n"
            "\"Blob\"=hex:01,ff\n"
            "\"List\"=multi_sz:\"a\",\"b c\"\n"
            "\"Path\"=expand_sz:\"%%SystemRoot%%\\x\"\n");
  // Only the hive and its lock file may remain, so a temporary file left by one of the writes
  // fails here.
  for (const auto& e : std::filesystem::directory_iterator(root_.Host("registry"))) {
    std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "HKLM.reg" || name == "HKLM.lock") << "left behind: " << name;
  }
}

TEST_F(RegistryTest, EnumeratesKeysSortedAndValuesInOrder) {
  HKEY k = Create(HKEY_CURRENT_USER, u"SOFTWARE\\HALVO\\JOBCODE");
  // Created out of order on purpose. Sorting must ignore case: by plain code units, "jcInfo1"
  // would come after "JCUserName", since lower-case letters follow upper-case ones.
  for (const char16_t* sub : {u"JCUserName", u"jcInfo1", u"JCBillingCode"}) Create(k, sub);
  ASSERT_EQ(Set(k, u"Zeta", REG_SZ, Bytes(u"1")), LONG(ERROR_SUCCESS));
  ASSERT_EQ(Set(k, u"\\\\CSR|srv\\p1", REG_BINARY, {1, 2, 3, 4, 5}), LONG(ERROR_SUCCESS));
  ASSERT_EQ(Set(k, u"Alpha", REG_DWORD, {1, 0, 0, 0}), LONG(ERROR_SUCCESS));

  std::vector<std::u16string> keys;
  for (DWORD i = 0;; ++i) {
    WCHAR name[32];
    // In and out parameter, so it is set afresh for each index: it goes in as the capacity with
    // room for the NUL and comes out as the length without it.
    DWORD cch = 32;
    LONG r = RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == LONG(ERROR_NO_MORE_ITEMS)) break;
    ASSERT_EQ(r, LONG(ERROR_SUCCESS));
    EXPECT_EQ(cch, WStrLen(name));
    keys.emplace_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"JCBillingCode", u"jcInfo1", u"JCUserName"}));

  WCHAR name[16];
  // Thirteen units hold the letters but not the NUL, so the call must fail. The count stays as
  // given, so a caller cannot learn the needed length from it, unlike the byte count for value
  // data.
  for (DWORD cch : {DWORD{13}, DWORD{0}}) {  // "JCBillingCode" needs 14
    DWORD given = cch;
    EXPECT_EQ(RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              LONG(ERROR_MORE_DATA));
    EXPECT_EQ(cch, given);
  }
  DWORD cch = 14;
  EXPECT_EQ(RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
            LONG(ERROR_SUCCESS));
  EXPECT_EQ(cch, 13u);

  std::vector<std::u16string> values;
  for (DWORD i = 0;; ++i) {
    WCHAR vname[32];
    DWORD vcch = 32, type = 0, cb = 0;
    LONG r = RegEnumValueW(k, i, vname, &vcch, nullptr, &type, nullptr, &cb);
    if (r == LONG(ERROR_NO_MORE_ITEMS)) break;
    ASSERT_EQ(r, LONG(ERROR_SUCCESS));
    values.emplace_back(vname);
  }
  // Values come back in the order they were set, while subkeys are sorted. Backslashes and a bar
  // are ordinary characters in a value name.
  EXPECT_EQ(values, (std::vector<std::u16string>{u"Zeta", u"\\\\CSR|srv\\p1", u"Alpha"}));
  WCHAR vname[32];
  // The value at index 1 holds 5 bytes, so a 2-byte buffer is refused and the count comes back as
  // 5.
  DWORD vcch = 32, cb = 2;
  BYTE data[2];
  EXPECT_EQ(RegEnumValueW(k, 1, vname, &vcch, nullptr, nullptr, data, &cb), LONG(ERROR_MORE_DATA));
  EXPECT_EQ(cb, 5u);
  // The name has 12 characters and needs 13 units, so 5 are too few even when no data is asked
  // for.
  vcch = 5;
  EXPECT_EQ(RegEnumValueW(k, 1, vname, &vcch, nullptr, nullptr, nullptr, nullptr),
            LONG(ERROR_MORE_DATA));

  // The longest names are counted without the NUL: 13 for "JCBillingCode" and 12 for the value
  // name with the bar. The largest data is the 5-byte binary, ahead of the text "1" with its NUL
  // and the dword at 4 bytes each.
  DWORD subs = 0, max_sub = 0, nvalues = 0, max_name = 0, max_data = 0;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subs, &max_sub, nullptr, &nvalues,
                             &max_name, &max_data, nullptr, nullptr),
            LONG(ERROR_SUCCESS));
  EXPECT_EQ(subs, 3u);
  EXPECT_EQ(max_sub, 13u);
  EXPECT_EQ(nvalues, 3u);
  EXPECT_EQ(max_name, 12u);
  EXPECT_EQ(max_data, 5u);

  // The clean-up walk: delete the first matching value, enumerate again.
  for (;;) {
    WCHAR n[64];
    DWORD c = 64;
    // The index stays 0 because each deletion moves the remaining values down; counting up would
    // skip every second one. Any error ends the walk, so the count is checked afterwards to show
    // that it really emptied the key.
    if (RegEnumValueW(k, 0, n, &c, nullptr, nullptr, nullptr, nullptr) != LONG(ERROR_SUCCESS))
      break;
    ASSERT_EQ(RegDeleteValueW(k, n), LONG(ERROR_SUCCESS));
  }
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nvalues,
                             nullptr, nullptr, nullptr, nullptr),
            LONG(ERROR_SUCCESS));
  EXPECT_EQ(nvalues, 0u);
}

TEST_F(RegistryTest, DeletesOnlyLeafKeysAndExistingValues) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Top\\Mid\\Leaf");
  ASSERT_EQ(Set(k, u"V", REG_SZ, Bytes(u"x")), LONG(ERROR_SUCCESS));
  // Mid still holds Leaf, so it may not go. An empty path names the key behind the handle itself,
  // which is refused for the predefined root but works further down on an opened key.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Top\\Mid"), LONG(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Top\\Nope"), LONG(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), LONG(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, nullptr), LONG(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegDeleteValueW(k, u"Nope"), LONG(ERROR_FILE_NOT_FOUND));

  // The handle k is still open on this key. It stays a known handle, but each use must now report
  // the key as deleted, not as a missing value or a bad handle.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"top\\mid\\leaf"), LONG(ERROR_SUCCESS));
  DWORD type;
  std::vector<BYTE> data;
  EXPECT_EQ(Get(k, u"V", &type, &data), LONG(ERROR_KEY_DELETED));
  EXPECT_EQ(Set(k, u"V", REG_SZ, Bytes(u"y")), LONG(ERROR_KEY_DELETED));
  Open(HKEY_CURRENT_USER, u"Top\\Mid\\Leaf", KEY_READ, ERROR_FILE_NOT_FOUND);

  HKEY mid = Open(HKEY_CURRENT_USER, u"Top\\Mid", KEY_ALL_ACCESS);
  EXPECT_EQ(RegDeleteKeyW(mid, u""), LONG(ERROR_SUCCESS));  // its own key
  // The parent section must survive the loss of its last child, even though Top holds no values.
  EXPECT_EQ(Hive("HKCU.reg").find("Mid"), std::string::npos);
  EXPECT_NE(Hive("HKCU.reg").find("[Top]"), std::string::npos);
}

TEST_F(RegistryTest, HandlesRefuseWhatTheirRightsDoNotCover) {
  Create(HKEY_CURRENT_USER, u"K\\Sub");
  HKEY full = Create(HKEY_CURRENT_USER, u"K");
  ASSERT_EQ(Set(full, u"V", REG_SZ, Bytes(u"x")), LONG(ERROR_SUCCESS));
  enum Op { kQuery, kSet, kDeleteValue, kEnumKeys, kEnumValues, kInfo, kCreateSub, kDeleteSub };
  struct Case {
    const char* label;
    REGSAM sam;
    Op op;
    LONG want;
  };
  // The order of the rows matters little because refused operations must change nothing: V and Sub
  // have to survive the denied deletes for later rows to find them. The generic read right has to
  // behave like KEY_READ, both in what it grants and in what it refuses.
  const Case cases[] = {
      {"read handle sets", KEY_READ, kSet, ERROR_ACCESS_DENIED},
      {"read handle deletes value", KEY_READ, kDeleteValue, ERROR_ACCESS_DENIED},
      {"read handle creates subkey", KEY_READ, kCreateSub, ERROR_ACCESS_DENIED},
      {"read handle deletes subkey", KEY_READ, kDeleteSub, ERROR_ACCESS_DENIED},
      {"read handle queries", KEY_READ, kQuery, ERROR_SUCCESS},
      {"read handle enumerates", KEY_READ, kEnumKeys, ERROR_SUCCESS},
      {"query-only handle enumerates keys", KEY_QUERY_VALUE, kEnumKeys, ERROR_ACCESS_DENIED},
      {"enumerate-only handle queries", KEY_ENUMERATE_SUB_KEYS, kQuery, ERROR_ACCESS_DENIED},
      {"enumerate-only handle enumerates values", KEY_ENUMERATE_SUB_KEYS, kEnumValues,
       ERROR_ACCESS_DENIED},
      {"set-only handle asks for info", KEY_SET_VALUE, kInfo, ERROR_ACCESS_DENIED},
      {"set-only handle sets", KEY_SET_VALUE, kSet, ERROR_SUCCESS},
      {"write handle creates subkey", KEY_WRITE, kCreateSub, ERROR_SUCCESS},
      {"generic read queries", GENERIC_READ, kQuery, ERROR_SUCCESS},
      {"generic read sets", GENERIC_READ, kSet, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HKEY h = Open(HKEY_CURRENT_USER, u"K", c.sam);
    ASSERT_NE(h, nullptr);
    // No row expects -1, so an operation without a branch in the switch would fail instead of
    // passing by chance.
    LONG r = -1;
    WCHAR name[32];
    DWORD cch = 32;
    HKEY sub = nullptr;
    switch (c.op) {
      case kQuery:
        // With no buffer given, this is only a size probe; cch serves as the byte count here and
        // as the name length in the enumerations.
        r = RegQueryValueExW(h, u"V", nullptr, nullptr, nullptr, &cch);
        break;
      case kSet:
        r = Set(h, u"V", REG_SZ, Bytes(u"y"));
        break;
      case kDeleteValue:
        r = RegDeleteValueW(h, u"V");
        break;
      case kEnumKeys:
        r = RegEnumKeyExW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
        break;
      case kEnumValues:
        r = RegEnumValueW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
        break;
      case kInfo:
        r = RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr);
        break;
      case kCreateSub:
        // Creating the subkey must be judged by the rights of h, the parent handle; KEY_READ is
        // merely what the new handle asks for itself.
        r = RegCreateKeyExW(h, u"New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr);
        if (sub != nullptr) opened_.push_back(sub);
        break;
      case kDeleteSub:
        r = RegDeleteKeyW(h, u"Sub");
        break;
    }
    EXPECT_EQ(r, c.want);
  }
  DWORD type;
  std::vector<BYTE> data;
  ASSERT_EQ(Get(full, u"V", &type, &data), LONG(ERROR_SUCCESS));
  EXPECT_EQ(data, Bytes(u"y"));  // only the permitted set landed
}

TEST_F(RegistryTest, NonAdministratorsCannotWriteTheMachineHive) {
  // Opened with full rights before writing is denied, so it can show later that an earlier grant
  // does not get round the switch.
  HKEY before = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\HALVO\\TavoDrv");
  ASSERT_EQ(Set(before, u"V", REG_DWORD, {1, 0, 0, 0}), LONG(ERROR_SUCCESS));
  const std::string hive = Hive("HKLM.reg");
  platform::test::SetRegistryWriteDenied(true);

  HKEY k = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &k, nullptr),
            LONG(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other", &k), LONG(ERROR_ACCESS_DENIED));
  // Asking for write rights fails at the open, while a read-only open of the same key still
  // succeeds and can fetch the value.
  Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\HALVO\\TavoDrv", KEY_ALL_ACCESS, ERROR_ACCESS_DENIED);
  HKEY ro = Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\HALVO\\TavoDrv", KEY_READ);
  DWORD type;
  std::vector<BYTE> data;
  EXPECT_EQ(Get(ro, u"V", &type, &data), LONG(ERROR_SUCCESS));

  // This form takes no access mask, so the open succeeds even now, and the refusal comes only when
  // the handle is used to write.
  ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\HALVO\\TavoDrv", &k), LONG(ERROR_SUCCESS));
  opened_.push_back(k);
  EXPECT_EQ(Set(k, u"V", REG_DWORD, {2, 0, 0, 0}), LONG(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Set(before, u"V", REG_DWORD, {2, 0, 0, 0}), LONG(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Set(HKEY_LOCAL_MACHINE, u"V", REG_DWORD, {2, 0, 0, 0}), LONG(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteValueW(before, u"V"), LONG(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\HALVO\\TavoDrv"),
            LONG(ERROR_ACCESS_DENIED));
  // Comparing the whole text shows that none of the refused calls left a trace in the file, not
  // even a new empty key.
  EXPECT_EQ(Hive("HKLM.reg"), hive);

  // The switch is still on here: it covers the machine hive only, and the user hive takes new keys
  // and values as before.
  HKEY user = Create(HKEY_CURRENT_USER, u"SOFTWARE\\HALVO\\DRIVER\\SETTINGS");
  EXPECT_EQ(Set(user, u"Enabled", REG_DWORD, {1, 0, 0, 0}), LONG(ERROR_SUCCESS));
}

TEST_F(RegistryTest, SeesChangesWrittenByAnotherProcess) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Shared");
  HKEY gone = Create(HKEY_CURRENT_USER, u"Shared\\Gone");
  ASSERT_EQ(Set(k, u"Start", REG_DWORD, {0, 0, 0, 0}), LONG(ERROR_SUCCESS));

  // Two processes add values at the same time; the hive lock keeps both.
  constexpr int kEach = 15;
  // The child inherits the open handle k along with the parent's memory, but from here on each
  // process can learn of the other's changes only through the hive file.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failures = 0;
    for (int i = 0; i < kEach; ++i) {
      std::u16string name = Utf8ToUtf16("child" + std::to_string(i));
      if (Set(k, name.c_str(), REG_DWORD, {1, 0, 0, 0}) != LONG(ERROR_SUCCESS)) ++failures;
    }
    if (RegDeleteKeyW(k, u"Gone") != LONG(ERROR_SUCCESS)) ++failures;
    // The exit code carries the number of failures, at most 16, which fits in the 8 bits that the
    // parent can read. Leaving through _exit skips destructors, so the child does not tear down
    // the fixture that the parent still uses.
    _exit(failures);
  }
  for (int i = 0; i < kEach; ++i) {
    std::u16string name = Utf8ToUtf16("parent" + std::to_string(i));
    EXPECT_EQ(Set(k, name.c_str(), REG_DWORD, {2, 0, 0, 0}), LONG(ERROR_SUCCESS));
  }
  int status = 0;
  // The counts below hold only once the child has finished its writes and its delete.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            LONG(ERROR_SUCCESS));
  // One Start value plus 15 from each process makes 31. A lower count would mean that one process
  // wrote back an old copy over the other's values.
  EXPECT_EQ(values, 1u + 2 * kEach);
  DWORD type;
  std::vector<BYTE> data;
  EXPECT_EQ(Get(k, u"child3", &type, &data), LONG(ERROR_SUCCESS));
  // This process opened the key and the other one deleted it, so the handle must notice the loss
  // through the file.
  EXPECT_EQ(Get(gone, u"x", &type, &data), LONG(ERROR_KEY_DELETED));
}

// Inside a stamp scope the hive is read once, as the other stores; a change
// still reads the file again under its lock, so nothing another process
// wrote in between is lost.
TEST_F(RegistryTest, AScopeReadsTheHiveOnceAndEveryChangeReadsItAgain) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Scoped");
  ASSERT_EQ(Set(k, u"Mine", REG_DWORD, {1, 0, 0, 0}), LONG(ERROR_SUCCESS));
  DWORD type = 0;
  std::vector<BYTE> data;
  {
    const platform::StampScope scope;
    // This read must come before the fork: it fixes the copy that the scope keeps, from a time
    // when Theirs did not exist.
    ASSERT_EQ(Get(k, u"Mine", &type, &data), LONG(ERROR_SUCCESS));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
      _exit(Set(k, u"Theirs", REG_DWORD, {2, 0, 0, 0}) == LONG(ERROR_SUCCESS) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Get(k, u"Theirs", &type, &data), LONG(ERROR_FILE_NOT_FOUND))
        << "read once in the scope";
    // Had this change been applied to the copy held by the scope, saving it would have wiped out
    // the child's value.
    ASSERT_EQ(Set(k, u"Later", REG_DWORD, {3, 0, 0, 0}), LONG(ERROR_SUCCESS));
    EXPECT_EQ(Get(k, u"Theirs", &type, &data), LONG(ERROR_SUCCESS)) << "the change read it again";
  }
  // Read from disk after the scope has ended, to show that all three names reached the file
  // itself.
  const std::string hive = Hive("HKCU.reg");
  for (const char* name : {"Mine", "Theirs", "Later"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(hive.find(name), std::string::npos);
  }
}

TEST_F(RegistryTest, RefusesCorruptLinesAndKeepsTheRest) {
  // The numbers on the right are the line numbers that the diagnostics are expected to report, so
  // adding or removing a line means renumbering the list below.
  const std::string corrupt =
      "; hand-edited\n"                    // 1
      "\"Orphan\"=sz:\"no key yet\"\n"     // 2 value outside a key
      "[SOFTWARE\\Good]\n"                 // 3
      "\"Name\"=sz:\"kept\"\n"             // 4
      "\"Bad\"=sz:\"unterminated\n"        // 5
      "\"Word\"=dword:123456789\n"         // 6 nine digits
      "\"Hex\"=hex:0g\n"                   // 7
      "\"Form\"=float:1.5\n"               // 8
      "\"name\"=sz:\"duplicate\"\n"        // 9
      "[SOFTWARE\\\\Empty]\n"              // 10 empty name
      "\"Lost\"=sz:\"under a bad key\"\n"  // 11
      "[SOFTWARE\\Good]\r\n"               // 12 CRLF is fine
      "\"Esc\"=sz:\"%zz\"\n"               // 13 bad escape
      "garbage \x01\xff\n"                 // 14
      "[SOFTWARE\\Good\n"                  // 15 no ']'
      "\"List\"=multi_sz:\"a\",\"b\"\n"    // 16 under no key
      "[Other]\n"                          // 17
      "\"Count\"=dword:2a";                // 18 no final newline
  root_.WriteHostFile("registry/HKLM.reg", corrupt);
  HKEY good = Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Good", KEY_ALL_ACCESS);
  DWORD type;
  std::vector<BYTE> data;
  ASSERT_EQ(Get(good, u"Name", &type, &data), LONG(ERROR_SUCCESS));
  EXPECT_EQ(data, Bytes(u"kept"));
  HKEY other = Open(HKEY_LOCAL_MACHINE, u"Other", KEY_READ);
  ASSERT_EQ(Get(other, u"Count", &type, &data), LONG(ERROR_SUCCESS));
  // Fewer than eight digits are accepted: 2a is read as a number and stored low byte first in four
  // bytes.
  EXPECT_EQ(data, (std::vector<BYTE>{0x2a, 0, 0, 0}));
  for (const char16_t* refused : {u"Bad", u"Word", u"Hex", u"Form", u"Esc", u"List"}) {
    SCOPED_TRACE(Utf16ToUtf8(refused));
    EXPECT_EQ(Get(good, refused, &type, &data), LONG(ERROR_FILE_NOT_FOUND));
  }

  std::vector<std::string> problems = platform::RegistryDiagnostics();
  std::vector<int> lines;
  // Each problem must start with the host path and a colon; the number after that is the line, and
  // stoi stops at the first character that is not a digit.
  const std::string file = root_.path() + "/registry/HKLM.reg:";
  for (const std::string& p : problems) {
    ASSERT_EQ(p.rfind(file, 0), 0u) << p;
    lines.push_back(std::stoi(p.substr(file.size())));
  }
  EXPECT_EQ(lines, (std::vector<int>{2, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16}));

  // The next write keeps the original beside the repaired hive.
  ASSERT_EQ(Set(good, u"New", REG_DWORD, {1, 0, 0, 0}), LONG(ERROR_SUCCESS));
  EXPECT_EQ(root_.ReadHostFile("registry/HKLM.reg.corrupt"), corrupt);
  EXPECT_TRUE(platform::RegistryDiagnostics().empty());
  // The file is written anew, with sorted sections and without the old comment or the refused
  // lines. SOFTWARE gets a section of its own although the original named only its child.
  EXPECT_EQ(Hive("HKLM.reg"),
            "; TAVO registry hive HKLM, format 1\n"
            "\n[Other]\n\"Count\"=dword:0000002a\n"
            "\n[SOFTWARE]\n"
            "\n[SOFTWARE\\Good]\n\"Name\"=sz:\"kept\"\n\"New\"=dword:00000001\n");
}

TEST_F(RegistryTest, SurvivesJunkAndOversizedHives) {
  std::string junk;
  // A fixed start value gives the same junk on each run, so a failure can be repeated. The
  // unsigned arithmetic wraps by definition, and the shift takes higher bits because the low ones
  // of such a generator repeat quickly.
  uint32_t x = 99;
  for (int i = 0; i < 50000; ++i) {
    x = x * 1103515245u + 12345u;
    char c = static_cast<char>(x >> 16);
    junk.push_back(c);
    // Pure noise would seldom look like a hive, so openings of headers and values are mixed in to
    // lead the parser further before it meets the junk.
    if (i % 97 == 0) junk += "\n[";
    if (i % 89 == 0) junk += "\n\"v\"=hex(";
  }
  root_.WriteHostFile("registry/HKCU.reg", junk);
  HKEY k = Create(HKEY_CURRENT_USER, u"After\\Junk");
  EXPECT_EQ(Set(k, u"V", REG_SZ, Bytes(u"ok")), LONG(ERROR_SUCCESS));
  // The original bytes must still be in the side copy after both the create and the set.
  EXPECT_EQ(root_.ReadHostFile("registry/HKCU.reg.corrupt"), junk);

  root_.WriteHostFile("registry/HKLM.reg", "[Big]\n");
  // One byte over the limit. Extending the file with truncate fills it with zeros, without having
  // to write that much data.
  off_t size = static_cast<off_t>(platform::kMaxHiveBytes) + 1;
  ASSERT_EQ(truncate(root_.Host("registry/HKLM.reg").c_str(), size), 0);
  // The file starts with a valid Big section, yet an oversized hive reads as if it held nothing.
  // Writes are refused, unlike with the junk above, so the file keeps its size and nothing is
  // replaced.
  Open(HKEY_LOCAL_MACHINE, u"Big", KEY_READ, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Set(HKEY_LOCAL_MACHINE, u"V", REG_DWORD, {1, 0, 0, 0}), LONG(ERROR_REGISTRY_CORRUPT));
  HKEY none = nullptr;
  EXPECT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"New", &none), LONG(ERROR_REGISTRY_CORRUPT));
  EXPECT_EQ(std::filesystem::file_size(root_.Host("registry/HKLM.reg")),
            static_cast<uintmax_t>(size));
}

TEST_F(RegistryTest, AFailedHiveWriteChangesNothing) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Tavo");
  ASSERT_EQ(Set(k, u"a", REG_DWORD, {1, 0, 0, 0}), LONG(ERROR_SUCCESS));
  const std::string before = Hive("HKCU.reg");
  // A marker value: if any step of the failing call changed the thread's last error, the check
  // below would not find 1234.
  SetLastError(1234);
  // Only one write fails, so the second attempt further down goes through. The disk-full code is
  // not passed on; the caller gets ERROR_CANTWRITE.
  platform::test::FailNextWrites(1, ERROR_DISK_FULL);
  EXPECT_EQ(Set(k, u"b", REG_DWORD, {2, 0, 0, 0}), LONG(ERROR_CANTWRITE));
  EXPECT_EQ(GetLastError(), 1234u);  // the registry reports, it does not set
  EXPECT_EQ(Hive("HKCU.reg"), before);
  DWORD type = 0;
  std::vector<BYTE> data;
  // The value must be missing from later reads as well as from the file, so a failed save may not
  // leave it behind in memory.
  EXPECT_EQ(Get(k, u"b", &type, &data), LONG(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Get(k, u"a", &type, &data), LONG(ERROR_SUCCESS));
  EXPECT_EQ(Set(k, u"b", REG_DWORD, {2, 0, 0, 0}), LONG(ERROR_SUCCESS));
  std::vector<std::string> left;  // no temporary stays behind
  for (const auto& e : std::filesystem::directory_iterator(root_.Host("registry")))
    left.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"HKCU.lock", "HKCU.reg"}));
}

TEST_F(RegistryTest, RefusesBadArgumentsAndStaleHandles) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Args");
  struct PathCase {
    std::u16string path;
    LONG want;
  };
  // A leading or doubled backslash makes an empty name in the path, while 256 characters in a
  // single name is a length error with a different code.
  const PathCase paths[] = {
      {u"\\Args", ERROR_BAD_PATHNAME},
      {u"Args\\\\Sub", ERROR_BAD_PATHNAME},
      {std::u16string(256, u'n'), ERROR_INVALID_PARAMETER},
  };
  for (const PathCase& c : paths) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    HKEY out = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &out, nullptr),
              c.want);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Args", 0, KEY_READ, nullptr),
            LONG(ERROR_INVALID_PARAMETER));
  // The reserved argument must be null; a pointer to a zero is refused just the same.
  DWORD reserved = 0, cb = 4;
  BYTE buf[4];
  EXPECT_EQ(RegQueryValueExW(k, u"V", &reserved, nullptr, nullptr, &cb),
            LONG(ERROR_INVALID_PARAMETER));
  // A buffer without a size is refused, as is a size without data in the next call.
  EXPECT_EQ(RegQueryValueExW(k, u"V", nullptr, nullptr, buf, nullptr),
            LONG(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegSetValueExW(k, u"V", 0, REG_BINARY, nullptr, 4), LONG(ERROR_INVALID_PARAMETER));
  // One byte over the limit, refused before anything is stored.
  std::vector<BYTE> big(platform::kMaxRegValueBytes + 1);
  EXPECT_EQ(Set(k, u"V", REG_BINARY, big), LONG(ERROR_INVALID_PARAMETER));

  // Kept out of the fixture's list because the test closes it here; the second close has to be
  // recognised as stale.
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Args", 0, KEY_READ, &h), LONG(ERROR_SUCCESS));
  EXPECT_EQ(RegCloseKey(h), LONG(ERROR_SUCCESS));
  EXPECT_EQ(RegCloseKey(h), LONG(ERROR_INVALID_HANDLE));
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), LONG(ERROR_SUCCESS));
  // A value that no call handed out must be answered with an error, so handles have to be looked
  // up, not simply followed as pointers.
  HKEY bogus = reinterpret_cast<HKEY>(uintptr_t{0x1234});
  EXPECT_EQ(RegQueryValueExW(bogus, u"V", nullptr, nullptr, nullptr, &cb),
            LONG(ERROR_INVALID_HANDLE));
  EXPECT_EQ(Set(bogus, u"V", REG_DWORD, {1, 0, 0, 0}), LONG(ERROR_INVALID_HANDLE));
}

}  // namespace
