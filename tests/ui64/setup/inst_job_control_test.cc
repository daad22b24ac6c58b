// The printer-data mirror of the job's user fields (never a secret, in
// either direction) and the clearing of items.
#include "ui64/setup/inst_job_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/job_control.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "platform/store/registry.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"

namespace {

using ui_testing::UiPrinterTest;

// Checks how the job's user fields move between three places: the settings in the context, the
// printer data that mirrors them, and the library ZIVOD64.DLL. The fixture makes one context on
// the printer, and its helpers read and write the first two places by setting id. For the third,
// InstallLibrary puts the library and a state file that steers its answers into the driver
// directory, and Trace fetches the calls it logged. A test therefore installs the library before
// it calls anything that needs it, and reads the trace after the close if it wants to see "close"
// and "dispose". Settings in ctx_ carry over from one case of a loop to the next unless the case
// sets them again.
class InstJobControl : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    // Runs even when SetUp stopped at its assertion, hence the null check. The context goes before
    // the base is torn down, since it was made on the base's printer.
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  // Printer data files a setting under its member name, so the helpers below reach the same values
  // as the code under test.
  std::u16string Member(uint32_t id) { return StgGetMemberName(&ctx_->tables, id); }
  std::string Text(uint32_t id) {
    // Zeroed, so a read that writes nothing comes back as an empty string.
    WCHAR buffer[256] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), buffer, 256);
    return Utf16ToUtf8(buffer);
  }
  void SetText(uint32_t id, const std::string& text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), Utf8ToUtf16(text).c_str()),
              nullptr);
  }
  // A value larger than the 512-byte buffer makes the call return ERROR_MORE_DATA and would count
  // as absent; the fields used here are far shorter.
  bool HasData(uint32_t id) {
    DWORD type = 0;
    DWORD needed = 0;
    BYTE buffer[512];
    return GetPrinterDataW(printer_, Member(id).c_str(), &type, buffer, sizeof(buffer), &needed) ==
           ERROR_SUCCESS;
  }
  void PutData(uint32_t id, DWORD type, const void* bytes, DWORD size) {
    ASSERT_EQ(
        SetPrinterDataW(printer_, Member(id).c_str(), type, static_cast<const BYTE*>(bytes), size),
        ERROR_SUCCESS);
  }
  // With `terminated` false the size leaves out the final zero: "123456789" is stored as 18 bytes
  // instead of 20. REG_SZ data may arrive like that, and a reader must not count on the
  // terminator.
  void PutText(uint32_t id, const std::u16string& text, bool terminated = true) {
    PutData(id, REG_SZ, text.c_str(),
            static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(char16_t)));
  }
  // A fresh copy of the stand-in library in the driver directory with
  // `state` (tracing on); a loaded copy may still be mapped, so each is new.
  void InstallLibrary(const std::string& state) {
    auto host = platform::MapPath(EnvGetDriverDirectory(ctx_));
    ASSERT_TRUE(host);
    folder_ = *host;
    std::filesystem::create_directories(folder_);
    const std::filesystem::path fresh = folder_ / ("z" + std::to_string(copies_++));
    std::filesystem::copy_file(TAVO_HOST_ZIVOD64, fresh);
    // The rename swaps the directory entry and does not write into the old file, so a copy that is
    // still mapped keeps its content.
    std::filesystem::rename(fresh, folder_ / "ZIVOD64.DLL");
    std::ofstream(folder_ / "ZIVOD64.state", std::ios::trunc) << "trace\n" << state;
    // Drops what an earlier copy logged, so the next Trace shows only calls made after this
    // install.
    std::filesystem::remove(folder_ / "ZIVOD64.trace");
  }
  // The calls the library saw since the last look, one per line.
  std::vector<std::string> Trace() {
    // A missing trace file gives an empty list, which is how the tests state that the library saw
    // no call. Reading also removes the file, so a second look starts from nothing.
    std::vector<std::string> lines;
    std::ifstream in(folder_ / "ZIVOD64.trace");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(folder_ / "ZIVOD64.trace");
    return lines;
  }
  StgContext* ctx_ = nullptr;
  // Empty until InstallLibrary has run, so Trace is of use only after that.
  std::filesystem::path folder_;
  int copies_ = 0;
};

using Lines = std::vector<std::string>;

// The text items with their settings; the fax line is a number.
struct Item {
  uint32_t item = 0;
  uint32_t setting = 0;
  const char* value = "";
};
// Item 7 is left out because it is the fax line, which is held as a number and set with
// StgSetValue. The tests handle it beside their loops over this table.
const Item kTextItems[] = {
    {1, kStgIdUserCode, "12345"},
    {2, kStgIdOwnerName, "owner"},
    {3, kStgIdJOBPassword, "jobpw"},
    {4, kStgIdUserID, "uid"},
    {5, kStgIdDocumentName, "doc"},
    {6, kStgIdTelNo, "0123"},
    {8, kStgIdStoredPassword, "storedpw"},
    {9, kStgIdAuthenticationUserName, "alice"},
    {10, kStgIdAuthenticationPassword, "authpw"},
    {11, kStgIdAuthenticationNetworkKey, "netkey"},
};

TEST_F(InstJobControl, TheMirrorNeverHoldsASecret) {
  for (const Item& i : kTextItems) SetText(i.setting, i.value);
  StgSetValue(ctx_, kStgIdTelLine, 3);
  EXPECT_TRUE(InstJobControlSaveMirror(printer_, ctx_, kEnvJcAllFields));
  for (const Item& i : kTextItems) {
    SCOPED_TRACE(i.item);
    // The expectation asks EnvJobControlIsSecretItem for each item, so the test keeps no list of
    // its own of what is secret.
    EXPECT_EQ(HasData(i.setting), !EnvJobControlIsSecretItem(i.item));
  }
  EXPECT_TRUE(HasData(kStgIdTelLine));

  // Values planted under the secrets' names are not taken either.
  for (const Item& i : kTextItems) PutText(i.setting, u"stored");
  const DWORD line = 5;
  PutData(kStgIdTelLine, REG_DWORD, &line, sizeof(line));
  // Emptied first, so that text found after the load can only have come from printer data, and a
  // secret that was wrongly loaded would show as "stored".
  for (const Item& i : kTextItems) SetText(i.setting, "");
  EXPECT_TRUE(InstJobControlLoadMirror(printer_, ctx_, kEnvJcAllFields));
  for (const Item& i : kTextItems) {
    SCOPED_TRACE(i.item);
    EXPECT_EQ(Text(i.setting), EnvJobControlIsSecretItem(i.item) ? "" : "stored");
  }
  EXPECT_EQ(StgGetValue(ctx_, kStgIdTelLine), 5u);
}

// What setup's install directives stored (the library's items and their
// mirror in printer data) survives the first context after the setup: its
// "DrvInstSet" step resets the items to the mirror, not to empty, before
// it stores them, and clears the mark.
TEST_F(InstJobControl, TheFirstContextAfterSetupKeepsTheDirectivesItems) {
  InstallLibrary("");
  // These two values play the part of what setup left in the mirror. The context made in SetUp is
  // older than the mark written below, so it cannot have used the mark up.
  PutText(kStgIdOwnerName, u"Ann");
  PutText(kStgIdUserID, u"u42");
  LPCWSTR ini = InstGetSystemBundleIniPath(ctx_);
  ASSERT_NE(ini, nullptr);
  const std::u16string bundle_ini = ini;
  const std::u16string section = UiGetPrinterSectionName(nullptr, ctx_);
  // WritePrivateProfileStringW creates a missing file but not its folders.
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(bundle_ini)));
  ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), u"DrvInstSet", u"1", bundle_ini.c_str()));
  // Making this second context on the same printer is the step under test; nothing else is called
  // on it before it is destroyed.
  StgContext* first = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  UiDestroyContext(first, kStgReleaseFreeNow);
  WCHAR mark[8] = {};
  // The empty default keeps a deleted key apart from one that was set to 0.
  GetPrivateProfileStringW(section.c_str(), u"DrvInstSet", u"", mark, 8, bundle_ini.c_str());
  EXPECT_EQ(Utf16ToUtf8(mark), "0");
  // The library writes its items into the state file, so finding both texts there shows that they
  // were stored and not wiped.
  const std::string state = tavo_test::ReadWholeFile(folder_ / "ZIVOD64.state");
  EXPECT_NE(state.find("Ann"), std::string::npos) << state;
  EXPECT_NE(state.find("u42"), std::string::npos) << state;
}

TEST_F(InstJobControl, MirrorValuesAreOutsideInput) {
  const DWORD word = 7;
  struct Case {
    const char* name = "";
    std::u16string text{};
    bool terminated = true;
    bool as_word = false;
    std::string expected;
  };
  // The limit is nine characters with the terminator, 18 bytes. "12345678" with its terminator
  // fills that exactly. Nine digits without one take 18 bytes as well, and the last digit gives
  // way to the terminator. Ten digits with one need 22 bytes and are refused as a whole, not cut.
  const Case cases[] = {
      {.name = "fits", .text = u"12345678", .expected = "12345678"},
      {.name = "nine characters without terminator",
       .text = u"123456789",
       .terminated = false,
       .expected = "12345678"},
      {.name = "too long", .text = u"1234567890", .expected = "kept"},
      {.name = "another type", .as_word = true, .expected = "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, so that a refused value shows as "kept" and not as the text an
    // earlier case loaded.
    SetText(kStgIdUserCode, "kept");
    if (c.as_word) {
      PutData(kStgIdUserCode, REG_DWORD, &word, sizeof(word));
    } else {
      PutText(kStgIdUserCode, c.text, c.terminated);
    }
    InstJobControlLoadMirror(printer_, ctx_, 0x1);
    EXPECT_EQ(Text(kStgIdUserCode), c.expected);
  }
  // The fax line as a text is not a number.
  StgSetValue(ctx_, kStgIdTelLine, 2);
  PutText(kStgIdTelLine, u"9");
  // Bit 0x40 picks the fax line alone. The type decides here: "9" as REG_SZ is not converted, and
  // the setting stays at 2.
  InstJobControlLoadMirror(printer_, ctx_, 0x40);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdTelLine), 2u);
}

TEST_F(InstJobControl, ClearingLeavesWhatTheMaskLacks) {
  struct Case {
    uint32_t mask = 0;
    bool fax_cleared = false;
  };
  // Mask 0x389f lacks 0x20 and 0x40, the bits of the fax number and the fax line, so those two
  // must survive the first case. The second mask covers them.
  for (const Case& c : {Case{0x389f, false}, Case{kEnvJcAllFields, true}}) {
    SCOPED_TRACE(c.mask);
    for (const Item& i : kTextItems) SetText(i.setting, i.value);
    StgSetValue(ctx_, kStgIdTelLine, 3);
    InstJobControlClearItems(ctx_, c.mask);
    for (const Item& i : kTextItems) {
      SCOPED_TRACE(i.item);
      // The item's own row supplies its bit, because the bits don't simply follow the item
      // numbers: items 9 to 11 sit at bits 11 to 13.
      const bool in_mask = (EnvJobControlFindRow(i.item)->bit & c.mask) != 0;
      EXPECT_EQ(Text(i.setting), in_mask ? "" : i.value);
    }
    EXPECT_EQ(Text(kStgIdTelNo).empty(), c.fax_cleared);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdTelLine), c.fax_cleared ? 0u : 3u);
  }
}

TEST_F(InstJobControl, ConversionFallsBackToTheLoggedUserCode) {
  auto host = platform::MapPath(EnvGetDriverDirectory(ctx_));
  ASSERT_TRUE(host);
  const std::filesystem::path folder = *host;
  std::filesystem::create_directories(folder);
  const std::filesystem::path library = folder / "ZIVOD64.DLL";
  const std::filesystem::path state = folder / "ZIVOD64.state";
  const BYTE one = 1;
  // The length of 4 takes in the terminator, so the value stored is three digits and a zero byte.
  const std::string code("777", 4);
  struct Case {
    const char* name = "";
    bool library = false;
    const char* state = "";
    BYTE server_use = 0;
    const char* expected = "";
  };
  // The logged code "777" is taken only if ServerUse is 1 and the printer cannot be opened through
  // the library, be it that the library is missing or that the open fails. With ServerUse 0 the
  // setting stays, although the library is missing there too.
  const Case cases[] = {
      {.name = "printer opens", .library = true, .server_use = 1, .expected = "kept"},
      {.name = "library missing", .server_use = 1, .expected = "777"},
      {.name = "printer not opened",
       .library = true,
       .state = "open-error\t5\n",
       .server_use = 1,
       .expected = "777"},
      {.name = "ServerUse 0, no code in the INI", .expected = "kept"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each case, or a case without a library would find the copy of the one before.
    std::filesystem::remove(library);
    // A new file each time: a loaded copy may still be mapped.
    if (c.library) {
      const std::filesystem::path fresh = folder / ("z" + std::to_string(n++));
      std::filesystem::copy_file(TAVO_HOST_ZIVOD64, fresh);
      std::filesystem::rename(fresh, library);
    }
    std::ofstream(state, std::ios::trunc) << c.state;
    ASSERT_EQ(SetPrinterDataW(printer_, u"ServerUse", REG_BINARY, &c.server_use, 1), ERROR_SUCCESS);
    ASSERT_EQ(SetPrinterDataW(printer_, u"UserCodeUse", REG_BINARY, &one, 1), ERROR_SUCCESS);
    ASSERT_EQ(SetPrinterDataW(printer_, u"UserCode", REG_BINARY,
                              reinterpret_cast<const BYTE*>(code.data()), 4),
              ERROR_SUCCESS);
    SetText(kStgIdUserCode, "kept");
    // The probe must succeed just when the library is there and its state file asks for no error.
    // It runs before the conversion step, which has to come to the same result by itself.
    EXPECT_EQ(InstJobControlProbePrinter(ctx_), c.library && c.state[0] == 0);
    InstJobControlSyncOnConvert(ctx_);
    EXPECT_EQ(Text(kStgIdUserCode), c.expected);
    EXPECT_TRUE(ctx_->ws->job_control == nullptr || ctx_->ws->job_control->module == nullptr)
        << "the library is freed";
  }
}

TEST_F(InstJobControl, EventEntriesMoveTheMasksItems) {
  InstallLibrary("");
  const std::string printer = Utf16ToUtf8(EnvGetConnectionName(ctx_));
  // Set once for the whole loop. That works because only the last case clears settings; with that
  // case earlier, the ones behind it would start from emptied items.
  for (const Item& i : kTextItems) SetText(i.setting, i.value);
  StgSetValue(ctx_, kStgIdTelLine, 3);
  struct Case {
    const char* name = "";
    uint32_t (*entry)(StgContext*, uint32_t) = nullptr;
    uint32_t mask = 0;
    Lines expected{};
  };
  // The masks decode bit by bit. 14495 is 0x389f: bits 0 to 4 give items 1 to 5, bit 7 gives item
  // 8, and bits 11 to 13 give items 9 to 11. 14494 lacks only bit 0, the user code. 158 is 0x9e,
  // which leaves items 2 to 5 and 8. 0x700 holds bits 8 to 10, which go out as 256 to 258.
  const Case cases[] = {
      {.name = "product, driver version, language",
       .entry = InstJobControlStoreItems,
       .mask = 0x700,
       .expected = {"set 256", "set 257", "set 258"}},
      {.name = "14495 stores all but the fax items",
       .entry = InstJobControlStoreItems,
       .mask = 14495,
       .expected = {"set 1", "set 2", "set 3", "set 4", "set 5", "set 8", "set 9", "set 10",
                    "set 11"}},
      {.name = "14494 (a restore) leaves the user code to the library",
       .entry = InstJobControlStoreItems,
       .mask = 14494,
       .expected = {"set 2", "set 3", "set 4", "set 5", "set 8", "set 9", "set 10", "set 11"}},
      {.name = "158 cleared on a fresh connection",
       .entry = InstJobControlClearAndStore,
       .mask = 158,
       .expected = {"set 2", "set 3", "set 4", "set 5", "set 8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entries work on a connection that is already open, so each case opens and closes its
    // own. The trace then begins with "open" and ends with "close" and "dispose".
    ASSERT_EQ(InstJobControlOpen(ctx_), 0u);
    EXPECT_EQ(c.entry(ctx_, c.mask), 0u);
    EXPECT_EQ(InstJobControlClose(ctx_), 0u);
    Lines expected = {"open " + printer};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.insert(expected.end(), {"close", "dispose"});
    // The items and their order count; the sizes are the library's view.
    Lines seen = Trace();
    for (std::string& line : seen) {
      // Cuts a "set" line before " type", so what is left is "set" and the item number. A line
      // without that part stays whole, since substr takes npos as "to the end".
      if (line.rfind("set ", 0) == 0) line = line.substr(0, line.find(" type"));
    }
    EXPECT_EQ(seen, expected);
  }
  // The clear emptied 158's items and left the others.
  EXPECT_EQ(Text(kStgIdOwnerName), "");
  EXPECT_EQ(Text(kStgIdStoredPassword), "");
  EXPECT_EQ(Text(kStgIdUserCode), "12345");
  EXPECT_EQ(Text(kStgIdAuthenticationUserName), "alice");

  // The load reads every item of the mask back.
  ASSERT_EQ(InstJobControlOpen(ctx_), 0u);
  // Blanked first, so the "12345" read below can only come from the library, where the 14495 case
  // stored it.
  SetText(kStgIdUserCode, "");
  EXPECT_EQ(InstJobControlLoadItems(ctx_, 0x1), 0u);
  EXPECT_EQ(Text(kStgIdUserCode), "12345");
  InstJobControlClose(ctx_);
}

TEST_F(InstJobControl, OperationsNeedAnOpenPrinterAndTheFullInterface) {
  InstallLibrary("capability\t256\n");
  // Starts at 7 so that the 0 expected below proves that the call writes the result even when no
  // printer is open.
  uint32_t info = 7;
  // Nothing open: 0 and nothing called.
  EXPECT_EQ(InstJobControlCommand(ctx_, 2), 0u);
  EXPECT_EQ(InstJobControlSetLanguage(ctx_), 0u);
  EXPECT_EQ(InstJobControlControl(ctx_, 2, 0), 0u);
  EXPECT_EQ(InstJobControlGetInfo(ctx_, 9, &info), 0u);
  EXPECT_EQ(info, 0u);
  EXPECT_EQ(Trace(), Lines{});

  ASSERT_EQ(InstJobControlOpen(ctx_), 0u);
  // Throws away the line logged by the open, so the next look holds the four operations alone.
  Trace();
  StgSetValue(ctx_, kStgIdLanguageID, 1);
  uint16_t sub = 0;
  const auto primary = static_cast<uint16_t>(StgFindLanguageRow(1, &sub));
  ASSERT_NE(primary, 0);
  EnvJcLanguageRecord record{8, primary, sub};
  // Builds the hex text the library logs for the record: two digits for each byte in memory order,
  // the high half first. Going by halves keeps leading zeros; a byte of 12 becomes "0c", not "c".
  std::ostringstream hex;
  for (size_t n = 0; n < sizeof(record); ++n) {
    hex << std::hex << (reinterpret_cast<const unsigned char*>(&record)[n] >> 4)
        << (reinterpret_cast<const unsigned char*>(&record)[n] & 15);
  }
  EXPECT_EQ(InstJobControlCommand(ctx_, 9), 0u);
  EXPECT_EQ(InstJobControlSetLanguage(ctx_), 0u);
  EXPECT_EQ(InstJobControlControl(ctx_, 2, 0), 0u);
  EXPECT_EQ(InstJobControlGetInfo(ctx_, 9, &info), 0u);
  // This is the capability number given in the state text above, handed through unchanged.
  EXPECT_EQ(info, 256u);
  EXPECT_EQ(Trace(), (Lines{"command 9", "language " + hex.str(), "control 2 0", "info 9"}));

  // An interface below 517 has no control or information slots.
  ctx_->ws->job_control->version = 257;
  // Back to 7, so the zero below is written by this call and not left over. The empty trace then
  // shows that both functions stopped before they reached the library.
  info = 7;
  EXPECT_EQ(InstJobControlControl(ctx_, 2, 0), 0u);
  EXPECT_EQ(InstJobControlGetInfo(ctx_, 9, &info), 0u);
  EXPECT_EQ(info, 0u);
  EXPECT_EQ(Trace(), Lines{});
  InstJobControlClose(ctx_);
}

TEST_F(InstJobControl, CardAuthenticationProbes) {
  const std::string printer = Utf16ToUtf8(EnvGetConnectionName(ctx_));
  struct Case {
    const char* name = "";
    const char* state = "";
    BOOL card = FALSE;
    Lines document{};
  };
  // Bit 0x100 of the capability word decides. 0xff sets all eight bits below it and still gives
  // FALSE, as does a state without the word. Without the bit the document probe ends after
  // "control 0 2"; with it come "control 3 0", the size query for item 9 and "control 0 3".
  const Case cases[] = {
      {.name = "card authentication",
       .state = "capability\t0x100\n",
       .card = TRUE,
       .document = {"control 2 0", "info 9", "control 0 2", "control 3 0", "get 9 size",
                    "control 0 3"}},
      {.name = "other capabilities",
       .state = "capability\t0xff\n",
       .document = {"control 2 0", "info 9", "control 0 2"}},
      {.name = "no capability word", .document = {"control 2 0", "info 9", "control 0 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallLibrary(c.state);
    EXPECT_EQ(InstJobControlHasCardAuth(ctx_), c.card);
    EXPECT_TRUE(ctx_->ws->job_control == nullptr || ctx_->ws->job_control->module == nullptr);
    // Drops what the first probe logged, so the comparison below sees the document probe alone.
    Trace();
    EXPECT_EQ(InstJobControlDocumentStart(printer_), c.card);
    // The document probe gets only the printer handle, so it makes its own connection. "close" and
    // "dispose" are expected whatever the answer is, so a FALSE must not leave the library open.
    Lines expected = {"open " + printer};
    expected.insert(expected.end(), c.document.begin(), c.document.end());
    expected.insert(expected.end(), {"close", "dispose"});
    EXPECT_EQ(Trace(), expected);
  }
  // A library that refuses interface 517: both answer 0, the document
  // probe stops after asking for the interface.
  InstallLibrary("capability\t0x100\nversion\t257\n");
  EXPECT_FALSE(InstJobControlHasCardAuth(ctx_));
  EXPECT_FALSE(InstJobControlDocumentStart(printer_));
  // No Trace call comes between the two probes, so the empty list covers both: neither got as far
  // as opening the printer.
  EXPECT_EQ(Trace(), Lines{});
}

TEST_F(InstJobControl, DeleteEventsDropTheirItems) {
  struct Case {
    BOOL connection = FALSE;
    Lines commands{};
  };
  // A deleted connection drops the user's items one by one and empties the user code in the
  // settings, although no "command 1" is sent for it. The other event sends only 256 to 258 and
  // leaves the settings alone.
  const Case cases[] = {
      {.connection = TRUE,
       .commands = {"command 2", "command 3", "command 4", "command 5", "command 8", "command 9",
                    "command 10"}},
      {.connection = FALSE, .commands = {"command 256", "command 257", "command 258"}},
  };
  const std::string printer = Utf16ToUtf8(EnvGetConnectionName(ctx_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    InstallLibrary("");
    // Set for each case, because the first one empties it and the second has to show that it
    // stays.
    SetText(kStgIdUserCode, "12345");
    EXPECT_EQ(InstJobControlSendDeleteCommands(ctx_, c.connection), 0u);
    Lines expected = {"open " + printer};
    expected.insert(expected.end(), c.commands.begin(), c.commands.end());
    expected.insert(expected.end(), {"close", "dispose"});
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(Text(kStgIdUserCode), c.connection ? "" : "12345");
  }
  // Without the library nothing is sent and the code says so.
  std::filesystem::remove(folder_ / "ZIVOD64.DLL");
  // Any nonzero code will do here; the test does not tie callers to a particular one.
  EXPECT_NE(InstJobControlSendDeleteCommands(ctx_, FALSE), 0u);
}

}  // namespace
