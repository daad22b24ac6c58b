// The print-method and user-ID status codes through the dispatcher, each
// record in a guarded buffer of its documented size.
#include "exclude/status/api_status_method.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/exclude/status/api_status_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"
#include "tests/support/whole_file.h"

namespace api_testing {
namespace {

// The tests build a raw status record from a version, a method, a flags word and texts at byte
// offsets, send it through ApiSetStatus, then check the return code, the last error, the stored
// settings and the private ini file. Gets run the other way and are compared byte by byte with
// what an earlier set left. The fixture loads a description with 4-character job passwords, and
// tests that need 8 characters load the other variant before building their records. The last test
// works on record bytes alone and needs no handle.
constexpr uint32_t kMethod = 10;
constexpr uint32_t kUserId = 26;

// Every method offered, the locked and stored jobs without the hard-disk
// rule, and, when asked, a job-password field of 8 characters (capability
// 83; without it the printer takes 4).
std::string MethodDescription(bool long_passwords) {
  std::string text = stg_testing::ReplaceLine(
      stg_testing::DemoDescriptionText(), "*TVX_IDC_FINISH_CONTROL9: IDList{",
      "*TVX_IDC_FINISH_CONTROL9: IDList{TDMPRNMETHOD_NORMAL TDMPRNMETHOD_SAMPLE "
      "TDMPRNMETHOD_LOCKED TDMPRNMETHOD_STORED TDMPRNMETHOD_MERGE TDMPRNMETHOD_OVERLAY "
      "TDMPRNMETHOD_8 TDMPRNMETHOD_9 TDMPRNMETHOD_10}");
  text = stg_testing::ReplaceLine(
      text, "*Judge 17=NoHardDisk:", "*Judge 17=NoHardDisk: TVX_OptionHDD == 7");
  // The extra String block is what raises the limit: it describes the password field as 8 numeric
  // characters. Without it the text has no such field added and the limit stays at 4.
  if (long_passwords)
    text = stg_testing::AddLines(text,
                                 "*OpenUI *TVX_IDC_FINISH_CONTROL1: String\n"
                                 "*StringValue: 8 Numeric|Password\n"
                                 "*CloseUI: *TVX_IDC_FINISH_CONTROL1\n");
  return text;
}

class MethodStatusTest : public StatusTest {
 protected:
  // The base fixture goes first, and its description is then replaced by the 4-character variant.
  // MethodRules relies on this being the state it starts from.
  void SetUp() override {
    StatusTest::SetUp();
    UseDescription(MethodDescription(false));
  }
  // A record of the version with the method, flags and texts at offsets.
  static Record Make(uint32_t code, uint32_t version, uint32_t method, uint32_t flags,
                     const std::vector<std::pair<size_t, std::string>>& texts) {
    Record record(code, version);
    record.U32(kApiMethodField, method);
    record.U32(kApiMethodFlagsField, flags);
    for (const auto& [offset, text] : texts) record.Text(offset, text);
    return record;
  }
  // The record comes in by reference so its guards can be checked after the call. A damaged guard
  // is reported without stopping the test, and the caller still gets the dispatcher's result.
  int32_t Set(Record& record, uint32_t code = kMethod) {
    const int32_t result =
        ApiSetStatus(handle_, static_cast<int32_t>(code), record.data(), nullptr, 1);
    EXPECT_TRUE(record.GuardsIntact());
    return result;
  }
  // Reads a text setting straight from its member in the context, found through the item table.
  // The length is bounded by the member's type size, so a text that fills the whole member ends
  // there.
  std::string Text(uint32_t id) const {
    const StgItemRow* row = StgFindEntry(&ctx_->tables, id);
    const auto* member = reinterpret_cast<const char*>(StgMemberAddress(ctx_, row));
    return std::string(member, strnlen(member, StgTypeSize(row->type)));
  }
  // An unmapped path gives an empty string, in which any search for a forbidden text finds
  // nothing. A test that checks for absence should therefore also look for something that must be
  // there.
  std::string PrivateIni() const {
    const auto host = platform::MapPath(EnvGetPrivateIniPath(ctx_));
    if (!host) return {};
    return tavo_test::ReadWholeFile(*host);
  }
};

// The method rules as one table. Version 2 unless stated; the job-password
// field holds 4 characters unless `long_passwords`.
TEST_F(MethodStatusTest, MethodRules) {
  using T = std::vector<std::pair<size_t, std::string>>;
  constexpr size_t kUser = kApiMethodUserIdField;
  // `error` is compared only when `result` is not 0, so the 0 in the accepted rows is just a
  // filler.
  struct Row {
    const char* name;
    uint32_t version;
    bool long_passwords;
    bool watermark;
    uint32_t method, flags;
    T texts;
    int32_t result, error;
  };
  // The flags say which texts count: 0x1 is the user ID, 0x2 the short job password at byte 21,
  // 0x80 the long one at 390, 0x100 the long stored password at 399. So 0x81 is a user ID plus a
  // long password. Bits a version lacks are dropped: version 1 keeps only 0x7F, which turns 0x81
  // into 0x01, and method 1 then fails for want of a password. In the same way version 2 drops
  // 0x200 from 0x201, so the quote in the document name goes unseen.
  const Row rows[] = {
      {"0 without fields", 2, false, false, 0, 0, {}, 0, 0},
      {"0 empty user ID", 2, false, false, 0, 0x1, {{kUser, ""}}, 0, 0},
      {"0 user ID with a blank", 2, false, false, 0, 0x1, {{kUser, "a b"}}, -1, 7},
      {"1 four digits", 2, false, false, 1, 0x3, {{kUser, "u1"}, {21, "1234"}}, 0, 0},
      {"1 a letter in the password", 2, false, false, 1, 0x3, {{kUser, "u1"}, {21, "12a4"}}, -1, 7},
      {"1 three digits", 2, false, false, 1, 0x3, {{kUser, "u1"}, {21, "123"}}, -1, 7},
      {"1 no user ID anywhere", 2, false, false, 1, 0x2, {{21, "1234"}}, -1, 7},
      {"1 empty user ID", 2, false, false, 1, 0x3, {{kUser, ""}, {21, "1234"}}, -1, 7},
      {"1 six digits, 4 at most",
       2,
       false,
       false,
       1,
       0x81,
       {{kUser, "u1"}, {390, "123456"}},
       -1,
       7},
      {"1 six digits, 8 at most", 2, true, false, 1, 0x81, {{kUser, "u1"}, {390, "123456"}}, 0, 0},
      {"1 nine digits, 8 at most",
       2,
       true,
       false,
       1,
       0x81,
       {{kUser, "u1"}, {390, "12345678"}},
       0,
       0},
      {"1 long password ignored in v1", 1, false, false, 1, 0x81, {{kUser, "u1"}}, -1, 7},
      {"1 v1 while 8 at most", 1, true, false, 1, 0x3, {{kUser, "u1"}, {21, "1234"}}, -1, 7},
      {"2 user ID", 2, false, false, 2, 0x1, {{kUser, "u1"}}, 0, 0},
      {"3 empty long stored password", 2, false, false, 3, 0x100, {{399, ""}}, 0, 0},
      {"3 five digits, 4 at most", 2, false, false, 3, 0x100, {{399, "12345"}}, -1, 7},
      {"3 five digits, 8 at most", 2, true, false, 3, 0x100, {{399, "12345"}}, 0, 0},
      {"3 quote in the owner", 2, false, false, 3, 0x8, {{31, "a\"b"}}, -1, 7},
      {"5 merge file name", 2, false, false, 5, 0x20, {{65, "list.csv"}}, 0, 0},
      {"5 merge file with a folder", 2, false, false, 5, 0x20, {{65, "a\\list.csv"}}, -1, 7},
      {"7 no stored overlay", 2, false, false, 7, 0, {}, -1, 7},
      {"7 overlay path", 2, false, false, 7, 0x40, {{130, "C:\\forms\\a.kpo"}}, 0, 0},
      {"7 watermark on", 2, false, true, 7, 0x40, {{130, "C:\\forms\\a.kpo"}}, -1, 7},
      {"7 wrong extension", 2, false, false, 7, 0x40, {{130, "C:\\forms\\a.txt"}}, -1, 7},
      {"7 unwritable folder", 2, false, false, 7, 0x40, {{130, "C:\\x\\y\\a.kpo"}}, -1, 7},
      {"8 document in v2 ignored", 2, false, false, 8, 0x201, {{kUser, "u1"}, {48, "a\"b"}}, 0, 0},
      {"8 quote in the document", 3, false, false, 8, 0x201, {{kUser, "u1"}, {48, "a\"b"}}, -1, 11},
      {"8 user ID with a blank", 3, false, false, 8, 0x1, {{kUser, "u 1"}}, -1, 11},
      {"9 stored password from 399",
       3,
       false,
       false,
       9,
       0x805,
       {{kUser, "u1"}, {26, "zz"}, {399, "12345678"}},
       0,
       0},
      {"9 letters in the password",
       3,
       false,
       false,
       9,
       0x801,
       {{kUser, "u1"}, {399, "12ab"}},
       -1,
       11},
      {"9 three digits", 3, false, false, 9, 0x801, {{kUser, "u1"}, {399, "123"}}, -1, 7},
      {"10 document", 3, false, false, 10, 0x1001, {{kUser, "u1"}, {48, "Plan"}}, 0, 0},
      {"4 is no method", 2, false, false, 4, 0, {}, -1, 7},
      {"6 is no method", 2, false, false, 6, 0, {}, -1, 7},
  };
  // Writing this file creates the folder C:\forms, which the overlay rows name in their paths. No
  // folder is made here for the row that uses C:\x\y.
  root_.WriteHostFile("c/forms/keep.txt", "x");
  // Must start as false to match the description SetUp loaded; the loop reloads a description only
  // when a row's value differs from this one.
  bool long_passwords = false;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.long_passwords != long_passwords) {
      long_passwords = r.long_passwords;
      UseDescription(MethodDescription(long_passwords));
    }
    // Accepted rows leave their user ID and overlay path behind. Without the reset, the "u1" of an
    // earlier row could stand in for the missing ID in "1 no user ID anywhere", and a kept path
    // could do the same for "7 no stored overlay".
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdUserID, reinterpret_cast<uintptr_t>("")));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdOvlPath, reinterpret_cast<uintptr_t>("")));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectWaterMark, r.watermark ? 1 : 0));
    // Starting from method 0 lets the check after a refusal show that the method was not written.
    // For the rows that set method 0 themselves the value proves nothing, so there only the result
    // counts.
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnMethod, 0));
    Record record = Make(kMethod, r.version, r.method, r.flags, r.texts);
    EXPECT_EQ(Set(record), r.result) << LastError();
    if (r.result == 0) {
      EXPECT_EQ(Value(kStgIdPrnMethod), r.method);
    } else {
      EXPECT_EQ(LastError(), r.error);
      EXPECT_EQ(Value(kStgIdPrnMethod), 0u);
    }
  }
}

TEST_F(MethodStatusTest, WritesTheFieldsOfTheMethod) {
  // Flags 0x3 select the user ID and the short password. The owner text at byte 31 is filled in
  // without its bit 0x8, so it must not reach the setting.
  Record job = Make(kMethod, 2, 1, 0x3, {{12, "User01"}, {21, "4711"}, {31, "Owner"}});
  ASSERT_EQ(Set(job), 0) << LastError();
  EXPECT_EQ(Text(kStgIdUserID), "User01");
  EXPECT_EQ(Text(kStgIdJOBPassword), "4711");
  EXPECT_EQ(Text(kStgIdOwnerName), "");  // the owner is method 3's

  // Method 9 takes its stored password from byte 399, never from byte 26.
  Record held = Make(kMethod, 3, 9, 0x805, {{12, "User01"}, {26, "1111"}, {399, "87654321"}});
  ASSERT_EQ(Set(held), 0) << LastError();
  // 0x805 is 0x800 + 0x4 + 0x1. Bit 0x4 selects the short stored password at byte 26 for method 3,
  // but under method 9 it must not bring in "1111".
  EXPECT_EQ(Text(kStgIdStoredPassword), "87654321");

  // Method 7 keeps the probe's full path and stores it; the probe leaves
  // no file.
  Record overlay = Make(kMethod, 2, 7, 0x40, {{130, "c:\\Forms\\Letter.KPO"}});
  ASSERT_EQ(Set(overlay), 0) << LastError();
  // The record said "c:" and the setting says "C:", so what is kept is the resolved path and not
  // the text as sent. The capital .KPO also shows that the extension is matched without regard to
  // case.
  EXPECT_EQ(Text(kStgIdOvlPath), "C:\\Forms\\Letter.KPO");
  EXPECT_FALSE(root_.HostExists("c/Forms/Letter.KPO"));
  EXPECT_NE(PrivateIni().find("C:\\Forms\\Letter.KPO"), std::string::npos);
}

// Passwords reach their settings only: the stores never hold them, and a
// refused set stores nothing, not even the method.
TEST_F(MethodStatusTest, PasswordsNeverReachTheStores) {
  Record job = Make(kMethod, 2, 1, 0x3, {{12, "User01"}, {21, "4711"}});
  ASSERT_EQ(Set(job), 0) << LastError();
  // 0x104 sets both stored-password bits, 0x4 for byte 26 and 0x100 for byte 399. The short field
  // wins while the printer takes 4 characters; the 8 digits at 399 would be refused if they were
  // used.
  Record stored = Make(kMethod, 2, 3, 0x104, {{26, "9876"}, {399, "55443322"}});
  ASSERT_EQ(Set(stored), 0) << LastError();
  EXPECT_EQ(Text(kStgIdStoredPassword), "9876");
  const std::string ini = PrivateIni();
  // This has to hold for the searches below to mean anything: an ini file that was not found would
  // read as empty and contain no password either.
  EXPECT_NE(ini.find("PrnMethod=3"), std::string::npos) << ini;
  for (const char* secret : {"4711", "9876", "55443322"}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(ini.find(secret), std::string::npos);
  }
  // The "x" makes the password invalid, so the ini must still name method 3 from the set before
  // and not method 1.
  Record refused = Make(kMethod, 2, 1, 0x3, {{12, "User01"}, {21, "12x4"}});
  EXPECT_EQ(Set(refused), -1);
  EXPECT_NE(PrivateIni().find("PrnMethod=3"), std::string::npos);
}

// A stored job on a custom size is refused only where the description's
// rule for the method names message 10075; the demo rules name none, so
// the method is taken.
TEST_F(MethodStatusTest, StoredJobOnACustomSizeFollowsTheRule) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdOutPaperSize, 256));
  // For method 3, bit 0x10 selects the document name at byte 48.
  Record stored = Make(kMethod, 2, 3, 0x10, {{48, "Plan"}});
  EXPECT_EQ(Set(stored), 0) << LastError();
  EXPECT_EQ(Value(kStgIdPrnMethod), 3u);
}

// A field that does not end inside itself is refused, never read past.
TEST_F(MethodStatusTest, UnterminatedFieldsAreRefused) {
  // The user ID field is bytes 12 to 20, so nine letters leave no room for a terminator and the
  // password at byte 21 follows directly. A reader that ran on would see "AAAAAAAAA1234".
  Record record = Make(kMethod, 2, 1, 0x3, {{21, "1234"}});
  std::memset(record.bytes.data() + 12, 'A', 9);
  EXPECT_EQ(Set(record), -1);
  Record overlay = Make(kMethod, 2, 7, 0x40, {});
  // The overlay path field is 260 bytes, from 130 to 389, and is filled to its last byte.
  std::memset(overlay.bytes.data() + 130, 'A', 260);
  EXPECT_EQ(Set(overlay), -1);
  EXPECT_EQ(Value(kStgIdPrnMethod), 0u);
}

// A get writes the version's bytes only, its flags, and the texts that
// fit the version's fields.
TEST_F(MethodStatusTest, GetsByVersion) {
  UseDescription(MethodDescription(true));
  // For method 9, 0x4C01 is the user ID (0x1), the document name (0x400), the stored password
  // (0x800) and the shared print data (0x4000), whose value is set at byte 480 below.
  Record set = Make(kMethod, 3, 9, 0x4C01, {{12, "User01"}, {48, "Plan"}, {399, "12345678"}});
  set.U32(480, 1);
  ASSERT_EQ(Set(set), 0) << LastError();

  Record v2(kMethod, 2);
  // The filler makes unwritten bytes visible: an empty text at byte 26 further down can only come
  // from the get itself, since 0x77 would read as letters. The version in the first four bytes is
  // left as it is.
  std::memset(v2.bytes.data() + 4, 0x77, v2.size - 4);
  ASSERT_EQ(ApiGetStatus(handle_, kMethod, v2.data(), 2), 408);
  EXPECT_TRUE(v2.GuardsIntact());  // nothing past byte 407
  EXPECT_EQ(v2.U32(4), 9u);
  // A get reports the fields its version carries, not the flags of the last set. Version 2 has the
  // nine bits 0x1FF; 0x2 and 0x4, the short password fields, are missing while the printer takes 8
  // characters, which leaves 0x1F9.
  EXPECT_EQ(v2.U32(8), 0x1F9u);
  EXPECT_EQ(v2.TextAt(12), "User01");
  EXPECT_EQ(v2.TextAt(48), "Plan");
  EXPECT_EQ(v2.TextAt(399), "12345678");
  EXPECT_EQ(v2.TextAt(26), "");  // the 4-digit field is version 1's

  Record v3(kMethod, 3);
  ASSERT_EQ(ApiGetStatus(handle_, kMethod, v3.data(), 3), 484);
  EXPECT_TRUE(v3.GuardsIntact());
  // The same two bits are missing from version 3's fifteen: 0x7FFF less 0x6 is 0x7FF9.
  EXPECT_EQ(v3.U32(8), 0x7FF9u);
  // One setting fills several fields: the document name appears at three offsets in version 3's
  // added part and the stored password at two.
  for (size_t at : {408u, 425u, 451u}) EXPECT_EQ(v3.TextAt(at), "Plan");
  for (size_t at : {442u, 468u}) EXPECT_EQ(v3.TextAt(at), "12345678");

  // Version 1 while the printer takes 8-digit passwords: last error 6.
  Record v1(kMethod, 1);
  EXPECT_EQ(ApiGetStatus(handle_, kMethod, v1.data(), 1), -1);
  EXPECT_EQ(LastError(), 6);
  EXPECT_TRUE(v1.GuardsIntact());
  // A null record is answered with the size the version needs, and nothing is written.
  EXPECT_EQ(ApiGetStatus(handle_, kMethod, nullptr, 2), 408);
}

// The counterpart of the refused version 1 get: with the 4-character description version 1 is
// usable, and its 0x7F includes the short password bits 0x2 and 0x4 but not the long ones, 0x80
// and 0x100.
TEST_F(MethodStatusTest, VersionOneGetsFourDigitFields) {
  Record set = Make(kMethod, 1, 1, 0x3, {{12, "User01"}, {21, "4711"}});
  ASSERT_EQ(Set(set), 0) << LastError();
  Record v1(kMethod, 1);
  ASSERT_EQ(ApiGetStatus(handle_, kMethod, v1.data(), 1), 392);
  EXPECT_TRUE(v1.GuardsIntact());
  EXPECT_EQ(v1.U32(8), 0x7Fu);
  EXPECT_EQ(v1.TextAt(21), "4711");
}

// Code 26 against methods 0, 1 and 2 (each set through code 10, so the
// method is also in its store, from which a set reloads it).
TEST_F(MethodStatusTest, UserIdAgainstTheMethod) {
  struct Row {
    const char* name;
    uint32_t method;
    const char* user;
    int32_t result;
  };
  const Row rows[] = {
      {"empty under 0", 0, "", 0},     {"empty under 1", 1, "", -1},
      {"empty under 2", 2, "", -1},    {"alphanumeric under 1", 1, "Kim7", 0},
      {"blank under 0", 0, "K m", -1}, {"underscore under 2", 2, "K_m", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Every row first stores "Old" under its method, so a refused user ID can be told from an
    // accepted one. The password is there because method 1 is refused without it.
    Record method = Make(kMethod, 2, r.method, 0x3, {{12, "Old"}, {21, "1234"}});
    ASSERT_EQ(Set(method), 0) << LastError();
    Record record = Make(kUserId, 1, 0, 0, {{12, r.user}});
    EXPECT_EQ(Set(record, kUserId), r.result);
    EXPECT_EQ(Text(kStgIdUserID), r.result == 0 ? r.user : "Old");
  }
  // Relies on the last row being a refused one, which leaves "Old" as the user ID.
  Record get(kUserId, 1);
  ASSERT_EQ(ApiGetStatus(handle_, kUserId, get.data(), 1), 392);
  EXPECT_TRUE(get.GuardsIntact());
  EXPECT_EQ(get.TextAt(12), "Old");
  EXPECT_EQ(get.U32(8), 0x1u);
  // The same record is used again, so the second get has to clear the flag and the text that the
  // first one wrote.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdUserID, reinterpret_cast<uintptr_t>("")));
  ASSERT_EQ(ApiGetStatus(handle_, kUserId, get.data(), 1), 392);
  EXPECT_EQ(get.U32(8), 0u);
  EXPECT_EQ(get.TextAt(12), "");
}

// Calls ApiMethodReapplied directly on raw bytes. The expected lists are compared as vectors, so
// the order of the settings counts as well as their presence.
TEST(MethodReapplied, ByMethodAndVersionMaskedFlags) {
  struct Row {
    const char* name;
    uint32_t version, method, flags;
    std::vector<uint32_t> expected;
  };
  // Both password bits of 0x83 name one setting, which is listed once. A bit the method has no use
  // for adds nothing: 0x21 under method 5 gives the merge file and no user ID. Under version 2,
  // 0x4C01 loses everything above 0x1FF and only 0x1 is left.
  const Row rows[] = {
      {"0 with user ID", 2, 0, 0x1, {kStgIdUserID}},
      {"1 with both passwords", 2, 1, 0x83, {kStgIdUserID, kStgIdJOBPassword}},
      {"3 fields", 2, 3, 0x1C, {kStgIdStoredPassword, kStgIdOwnerName, kStgIdDocumentName}},
      {"5 merge", 1, 5, 0x21, {kStgIdMergeFileName}},
      {"7 overlay", 1, 7, 0x40, {kStgIdOvlPath}},
      {"9 in v2 masks its flags", 2, 9, 0x4C01, {kStgIdUserID}},
      {"10 in v3",
       3,
       10,
       0x7001,
       {kStgIdUserID, kStgIdDocumentName, kStgIdStoredPassword, kStgIdSharedPrnData}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // 484 bytes is the size of a version 3 record, used for the older versions too. Version,
    // method and flags go to bytes 0, 4 and 8, and the rest stays zero because the result follows
    // from those three.
    std::vector<uint8_t> record(484, 0);
    std::memcpy(record.data(), &r.version, 4);
    std::memcpy(record.data() + 4, &r.method, 4);
    std::memcpy(record.data() + 8, &r.flags, 4);
    EXPECT_EQ(ApiMethodReapplied(record.data()), r.expected);
  }
}

}  // namespace
}  // namespace api_testing
