/*
 * Exercises loading, storing and releasing job control items against a real DLL copied into the
 * driver folder as ZIVOD64.DLL. A test programs the library through ZIVOD64.state, sends an event
 * or calls a single-item function, then checks the returned code, the settings, the state file and
 * the calls logged in ZIVOD64.trace. The binding made by an open event lives in
 * ctx_->ws->job_control and lasts until a close, a release or the end of the context, so a test
 * that opens must also end the binding before it expects the library to be gone. The second
 * fixture leaves the events aside and calls the library's function tables directly.
 */
#include "common/env/job_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/system/module.h"
#include "tests/support/demo_context.h"
#include "tests/support/whole_file.h"

namespace {

class JobControlTest : public stg_testing::DemoContextTest {
 protected:
  void SetUp() override {
    DemoContextTest::SetUp();
    // MapPath turns the driver directory into a host path; it is checked before the dereference,
    // since no library or state file can be placed without it.
    auto host = platform::MapPath(EnvGetDriverDirectory(ctx_));
    ASSERT_TRUE(host);
    folder_ = *host;
    std::filesystem::create_directories(folder_);
    InstallLibrary();
  }

  // A new file each time, never rewritten in place: a loaded copy may still
  // be mapped.
  void InstallLibrary(const std::string& source = TAVO_HOST_ZIVOD64) {
    // copy_file without options fails when the target exists, so the old copy has to go first.
    // Removing a file that is not there is no error, which makes the first install work too.
    RemoveLibrary();
    std::filesystem::copy_file(source, folder_ / "ZIVOD64.DLL");
  }
  void RemoveLibrary() { std::filesystem::remove(folder_ / "ZIVOD64.DLL"); }

  // Replaces the library's whole program. Lines are tab separated, for example value, printer,
  // item, text. Deleting the trace as well means Trace() shows only the calls made since the last
  // WriteState, so call this before the step whose calls are to be compared.
  void WriteState(const std::string& text) {
    std::ofstream(folder_ / "ZIVOD64.state", std::ios::trunc) << "trace\n" << text;
    std::filesystem::remove(folder_ / "ZIVOD64.trace");
  }
  std::string Trace() const { return tavo_test::ReadWholeFile(folder_ / "ZIVOD64.trace"); }
  std::string State() const { return tavo_test::ReadWholeFile(folder_ / "ZIVOD64.state"); }

  // Reads a setting through the typed access functions and gives it as UTF-8; the zeroed buffer
  // holds at most 255 characters and the terminator.
  std::string Text(uint32_t id) {
    WCHAR buffer[256] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), buffer, 256);
    return Utf16ToUtf8(buffer);
  }
  // The assertion ends only this helper, not the calling test, so after a failure the test runs on
  // with the old text.
  void SetText(uint32_t id, const char* text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), Utf8ToUtf16(text).c_str()),
              nullptr);
  }
  // Both bytes start at 1 so that a test can tell an event that clears them from one that leaves
  // them alone.
  void RaiseStateBytes() {
    StgSetStateByte(ctx_, kStgIdUserCodeGet, 1);
    StgSetStateByte(ctx_, kStgIdUserCodeDLL, 1);
  }
  bool StateBytesClear() const {
    return StgGetStateByte(ctx_, kStgIdUserCodeGet) == 0 &&
           StgGetStateByte(ctx_, kStgIdUserCodeDLL) == 0;
  }
  // Whether a binding is left: in the work record or in the process.
  bool Unbound() const {
    // GetModuleHandleW takes no reference, so the check itself cannot keep the library loaded.
    // Both halves are needed: a cleared record with the module still loaded would be a leaked
    // reference.
    return ctx_->ws->job_control == nullptr && GetModuleHandleW(u"ZIVOD64.DLL") == nullptr;
  }

  std::filesystem::path folder_;
};

TEST_F(JobControlTest, LoadFieldsLoadsMaskedItemsInRowOrderAndUnloads) {
  // Item 7 stands before item 2 in the state, yet the trace below runs 1, then 7: the order comes
  // from the rows and not from the file.
  WriteState("value\tOffice\t1\tU1\nvalue\tOffice\t7\t12\nvalue\tOffice\t2\tOwner\n");
  SetText(kStgIdOwnerName, "Kept");
  RaiseStateBytes();
  // 0x0041 has bits 0 and 6 set, which are the rows of items 1 and 7. Item 2 belongs to bit 1, so
  // its "Owner" must not arrive.
  EXPECT_EQ(EnvJobControlLoadFields(ctx_, 0x0041), 0u);
  EXPECT_EQ(Text(kStgIdUserCode), "U1");
  EXPECT_EQ(StgGetValue(ctx_, kStgIdTelLine), 12u);
  EXPECT_EQ(Text(kStgIdOwnerName), "Kept");  // not in the mask
  EXPECT_TRUE(StateBytesClear());
  EXPECT_TRUE(Unbound());
  // A loaded item costs three calls: its state, a get for the size and a get for the value. The
  // close and the dispose come last, before the library is unloaded.
  EXPECT_EQ(Trace(),
            "open Office\nstate 1\nget 1 size\nget 1 read\nstate 7\nget 7 size\nget 7 read\n"
            "close\ndispose\n");
}

TEST_F(JobControlTest, DispatcherEvents) {
  WriteState("value\tOffice\t2\tOwner\n");
  const struct {
    const char* name;
    uint32_t event;
    uint32_t mask;
    // Whether the work record still holds a binding when the event returns; those cases are closed
    // at the end of the loop.
    bool bound_after;
    bool clears_state;
    // Null means the trace is not compared as a whole; the load-all case has its own checks
    // further down.
    const char* trace;
  } cases[] = {
      {"open", kEnvJcEventOpen, 0, true, false, "open Office\n"},
      {"open and load all", kEnvJcEventOpenLoadAll, 0, true, true, nullptr},
      {"clear state", kEnvJcEventClearState, 0, false, true, ""},
      {"load without a binding", kEnvJcEventLoad, 0x3fff, false, false, ""},
      {"store without a binding", kEnvJcEventStore, 0x3fff, false, false, ""},
      {"unknown event", 0x12345, 0x3fff, false, false, ""},
      {"close without a binding", kEnvJcEventClose, 0, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so that the calls and the closing of the case before do not show
    // in this one's trace.
    WriteState("value\tOffice\t2\tOwner\n");
    SetText(kStgIdOwnerName, "Before");
    RaiseStateBytes();
    // Zero is expected throughout, even for an unknown event or a load, store or close with no
    // binding: these do nothing and report no error.
    EXPECT_EQ(EnvJobControlEvent(ctx_, c.event, c.mask), 0u);
    EXPECT_EQ(ctx_->ws->job_control != nullptr, c.bound_after);
    EXPECT_EQ(StateBytesClear(), c.clears_state);
    if (c.trace != nullptr) {
      EXPECT_EQ(Trace(), c.trace);
    }
    if (c.event == kEnvJcEventOpenLoadAll) {
      EXPECT_EQ(Text(kStgIdOwnerName), "Owner");
      // Every readable row is asked in row order; 256-258 are store-only.
      EXPECT_EQ(Trace().find("state 256"), std::string::npos);
      EXPECT_LT(Trace().find("state 8\n"), Trace().find("state 9\n"));
    }
    if (c.bound_after) {
      // The second close event must unbind just as kEnvJcEventClose does. Without it the next
      // cases, which expect no binding, would start with one.
      EXPECT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventClose2, 0), 0u);
      EXPECT_TRUE(Unbound());
    }
  }
}

TEST_F(JobControlTest, BoundSessionLoadsAndStoresBetweenOpenAndClose) {
  // With an empty state, whatever is loaded later can only come from the store in between.
  WriteState("");
  ASSERT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventOpen, 0), 0u);
  SetText(kStgIdOwnerName, "Ann");
  SetText(kStgIdJOBPassword, "pw1234");
  // 0x0006 is bits 1 and 2, the owner name and the job password.
  EXPECT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventStore, 0x0006), 0u);
  // The password stays in the library's memory, never in its file.
  EXPECT_NE(State().find("value\tOffice\t2\tAnn\n"), std::string::npos);
  EXPECT_EQ(State().find("pw1234"), std::string::npos);
  // Both settings are overwritten so that the load has to bring the stored texts back; otherwise
  // the checks would pass on the old values.
  SetText(kStgIdOwnerName, "x");
  SetText(kStgIdJOBPassword, "x");
  EXPECT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventLoad, 0x0006), 0u);
  EXPECT_EQ(Text(kStgIdOwnerName), "Ann");
  // The password is not in the state file, so it can only come back because one loaded library
  // serves both events.
  EXPECT_EQ(Text(kStgIdJOBPassword), "pw1234");
  EXPECT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventClose, 0), 0u);
  EXPECT_TRUE(Unbound());
}

TEST_F(JobControlTest, DestroyingTheContextUnloadsABoundLibrary) {
  WriteState("");
  ASSERT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventOpen, 0), 0u);
  ASSERT_NE(GetModuleHandleW(u"ZIVOD64.DLL"), nullptr);
  // No close event is sent here: destroying the context must itself close the job, dispose of the
  // interface and drop the module.
  StgDestroyContext(ctx_, kStgReleaseFreeNow);
  // The context is gone, so the fixture's pointer must not be used again.
  ctx_ = nullptr;
  EXPECT_EQ(GetModuleHandleW(u"ZIVOD64.DLL"), nullptr);
  EXPECT_EQ(Trace(), "open Office\nclose\ndispose\n");
}

TEST_F(JobControlTest, FailuresReleaseEverything) {
  const struct {
    const char* name;
    const char* library;  // null: none installed
    const char* state;
    bool nonzero;       // the exact code is the platform's
    uint32_t expected;  // when not only nonzero
  } cases[] = {
      {"library missing", nullptr, "", true, 0},
      {"no dispose export", TAVO_HOST_ZIVOD64_NODISPOSE, "", true, 0},
      {"version refused", TAVO_HOST_ZIVOD64, "version\t516\n", false, 50},
      {"open fails", TAVO_HOST_ZIVOD64, "open-error\t5\n", false, 5},
  };
  // Both one-call events go through the same failures, because each opens, works and releases on
  // its own.
  for (uint32_t event : {kEnvJcEventLoadFields, kEnvJcEventStoreFields}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (event == kEnvJcEventLoadFields ? " load" : " store"));
      if (c.library != nullptr) {
        // Installed again for each case, since the one before may have removed the library or put
        // another build in its place.
        InstallLibrary(c.library);
      } else {
        RemoveLibrary();
      }
      // An owner value is always on offer, so a load that went on after the failure would show as
      // "Owner" in place of "Kept".
      WriteState(std::string(c.state) + "value\tOffice\t2\tOwner\n");
      SetText(kStgIdOwnerName, "Kept");
      // 0x3fff sets the low 14 bits, so the missing get and set calls come from the failure and
      // not from a narrow mask.
      const uint32_t result = EnvJobControlEvent(ctx_, event, 0x3fff);
      if (c.nonzero) {
        EXPECT_NE(result, 0u);
      } else {
        EXPECT_EQ(result, c.expected);
      }
      EXPECT_TRUE(Unbound());
      EXPECT_EQ(Text(kStgIdOwnerName), "Kept");
      // The trace may hold an open, as in the last case, but no item may have been read or
      // written.
      EXPECT_EQ(Trace().find("get"), std::string::npos);
      EXPECT_EQ(Trace().find("set"), std::string::npos);
    }
  }
}

TEST_F(JobControlTest, LoadItemCases) {
  // Longer than the owner name can hold: of the 40 characters the first 16 are expected in the
  // setting.
  const std::string forty(40, 'o');
  // A "claim" line makes the library announce a size in bytes. 60 bytes are accepted and the text
  // is cut to the 8 characters of the user ID, while 1000000 is refused before the setting is
  // touched. Empty, absent and unavailable values count as success and leave the setting as it
  // was; a store-only item and one without a row both give kEnvJcBufferTooSmall.
  const struct {
    const char* name;
    uint32_t item;
    std::string state;
    uint32_t expected;
    uint32_t setting;
    std::string value;  // the setting afterwards (started as "Kept")
  } cases[] = {
      {"plain", 2, "value\tOffice\t2\tOwner\n", 0, kStgIdOwnerName, "Owner"},
      {"cut to the member", 2, "value\tOffice\t2\t" + forty + "\n", 0, kStgIdOwnerName,
       forty.substr(0, 16)},
      {"empty answer keeps", 2, "value\tOffice\t2\t\n", 0, kStgIdOwnerName, "Kept"},
      {"absent keeps", 2, "", 0, kStgIdOwnerName, "Kept"},
      {"not available keeps", 2, "unavailable\t2\nvalue\tOffice\t2\tOwner\n", 0, kStgIdOwnerName,
       "Kept"},
      {"refused", 5, "refuse\t5\nvalue\tOffice\t5\tDoc\n", kEnvJcRefused, kStgIdDocumentName,
       "Kept"},
      {"size past the bound", 6, "claim\t6\t1000000\n", ERROR_INVALID_DATA, kStgIdTelNo, "Kept"},
      {"claimed size cut", 4, "claim\t4\t60\n", 0, kStgIdUserID, "xxxxxxxx"},
      {"store-only item", 256, "value\tOffice\t256\tX\n", kEnvJcBufferTooSmall, kStgIdOwnerName,
       "Kept"},
      {"unmapped item", 12, "", kEnvJcBufferTooSmall, kStgIdOwnerName, "Kept"},
      {"cut to a smaller member", 6, "value\tOffice\t6\t" + std::string(64, 'n') + "\n", 0,
       kStgIdTelNo, std::string(20, 'n')},
      {"other printer's value", 2, "value\tElsewhere\t2\tOwner\n", 0, kStgIdOwnerName, "Kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteState(c.state);
    ASSERT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventOpen, 0), 0u);
    // A known start value is needed, since many cases are about the setting not changing.
    SetText(c.setting, "Kept");
    EXPECT_EQ(EnvJobControlLoadItem(ctx_, c.item), c.expected);
    EXPECT_EQ(Text(c.setting), c.value);
    EnvJobControlEvent(ctx_, kEnvJcEventClose, 0);
  }
  // Item 7 carries a number as decimal text.
  for (const auto& [text, number] : {std::pair{"12", 12u}, {" 42x", 42u}}) {
    SCOPED_TRACE(text);
    WriteState(std::string("value\tOffice\t7\t") + text + "\n");
    ASSERT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventOpen, 0), 0u);
    EXPECT_EQ(EnvJobControlLoadItem(ctx_, 7), 0u);
    // Reading skips the leading space and stops at the first character that is no digit, so " 42x"
    // gives 42.
    EXPECT_EQ(StgGetValue(ctx_, kStgIdTelLine), number);
    EnvJobControlEvent(ctx_, kEnvJcEventClose, 0);
  }
  // Without an open job nothing is asked.
  WriteState("value\tOffice\t2\tOwner\n");
  // The last session was closed in the loop, so the call must answer by itself; the empty trace
  // shows the library was not reached.
  EXPECT_EQ(EnvJobControlLoadItem(ctx_, 2), kEnvJcNotOpen);
  EXPECT_EQ(Trace(), "");
}

TEST_F(JobControlTest, StoreItemCases) {
  // Traditional Chinese: language 4, sublanguage 1.
  StgSetValue(ctx_, kStgIdLanguageID, 17);
  SetText(kStgIdOwnerName, "Ann");
  SetText(kStgIdUserCode, "1234");
  StgSetValue(ctx_, kStgIdTelLine, 42);
  WriteState("");
  ASSERT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventOpen, 0), 0u);
  // 0x0741 is bits 0, 6, 8, 9 and 10: items 1 and 7 and the three store-only items 256 to 258.
  EXPECT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventStore, 0x0741), 0u);
  const std::string state = State();
  EXPECT_NE(state.find("value\tOffice\t1\t1234\n"), std::string::npos);
  EXPECT_NE(state.find("value\tOffice\t7\t42\n"), std::string::npos);
  EXPECT_NE(state.find("value\tOffice\t256\tTAVO\n"), std::string::npos);
  EXPECT_NE(state.find("value\tOffice\t257\t" + Text(kStgIdWdmDriverVersion) + "\n"),
            std::string::npos);
  // The language goes out as sublanguage * 1024 + language, here 1 * 1024 + 4 = 1028.
  EXPECT_NE(state.find("value\tOffice\t258\t1028\n"), std::string::npos);
  // Texts go as the whole buffer in bytes, the language as one number.
  EXPECT_NE(Trace().find("set 1 type 1 size 18\n"), std::string::npos);
  EXPECT_NE(Trace().find("set 7 type 1 size 32\n"), std::string::npos);
  EXPECT_NE(Trace().find("set 258 type 4 size 4\n"), std::string::npos);
  EXPECT_LT(Trace().find("set 1 "), Trace().find("set 7 "));
  EXPECT_LT(Trace().find("set 258 "), Trace().find("set 9 "));

  // Erase mode empties the setting first and sends the empty text.
  EXPECT_EQ(EnvJobControlStoreItem(ctx_, 2, kEnvJcEventErase), 0u);
  EXPECT_EQ(Text(kStgIdOwnerName), "");
  // The empty text is kept as a value line of its own, which differs from dropping the value as
  // the library's command slot does.
  EXPECT_NE(State().find("value\tOffice\t2\t\n"), std::string::npos);
  EXPECT_EQ(EnvJobControlStoreItem(ctx_, 12, kEnvJcEventStore), kEnvJcBufferTooSmall);
  EnvJobControlEvent(ctx_, kEnvJcEventClose, 0);
}

// The setting is a key into the language table and not a language number itself. Key 16 gives 2 *
// 1024 + 4 = 2052, key 0 is an ordinary entry that gives 17, and 0x77, which has no entry, is sent
// as 0 with the store still succeeding.
TEST_F(JobControlTest, LanguageNumberFromTheLanguageTable) {
  const struct {
    uint64_t key;
    const char* sent;
  } cases[] = {{1, "9"}, {0, "17"}, {16, "2052"}, {0x77, "0"}};
  WriteState("");
  ASSERT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventOpen, 0), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    StgSetValue(ctx_, kStgIdLanguageID, c.key);
    EXPECT_EQ(EnvJobControlStoreItem(ctx_, 258, kEnvJcEventStore), 0u);
    EXPECT_NE(State().find(std::string("value\tOffice\t258\t") + c.sent + "\n"), std::string::npos);
  }
  EnvJobControlEvent(ctx_, kEnvJcEventClose, 0);
}

TEST_F(JobControlTest, OneShotReadTakesTheCallersSize) {
  const std::string long_text(99, 't');  // 200 bytes with the terminator
  WriteState("value\tOffice\t6\t" + long_text + "\nvalue\tOffice\t1\tU1\n" +
             "value\tOffice\t258\t1033\nvalue\tOffice\t2\t\nrefuse\t5\n");
  // The text array takes the 200 bytes of the longest value, and the guard behind it catches
  // writes that run past even that.
  struct Guarded {
    WCHAR text[100];
    BYTE guard[16];
  };
  // Sizes are bytes and include the terminator: 130 bytes leave 64 characters and 20 leave 9. Of 5
  // bytes only two whole characters count, so "U1" becomes "U"; 1 byte cannot hold even the
  // terminator and fails. An empty text succeeds, but an absent one fails.
  const struct {
    const char* name;
    uint32_t item;
    uint32_t size;  // 0: the size assumed from the item
    bool ok;
    std::string expected;
  } cases[] = {
      {"assumed 130 bytes", 6, 0, true, long_text.substr(0, 64)},
      {"caller's 20 bytes", 6, 20, true, long_text.substr(0, 9)},
      {"fits", 1, 0, true, "U1"},
      {"odd size cut", 1, 5, true, "U"},
      {"empty text", 2, 0, true, ""},
      {"absent", 3, 0, false, ""},
      {"refused", 5, 0, false, ""},
      {"too small for any text", 1, 1, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Guarded g;
    // The fill value lets the loop below tell untouched bytes from written ones, including zeros.
    std::memset(&g, 0xAB, sizeof(g));
    const bool ok = c.size == 0
                        ? EnvJobControlReadItem(printer_, c.item, kEnvJcValueText, g.text)
                        : EnvJobControlReadItem(printer_, c.item, kEnvJcValueText, g.text, c.size);
    EXPECT_EQ(ok, c.ok);
    const uint32_t size = c.size == 0 ? EnvJobControlAssumedSize(c.item) : c.size;
    // Nothing past the caller's bytes is touched.
    const auto* bytes = reinterpret_cast<const BYTE*>(&g);
    // Checked from the size onward, so for the 5-byte case the unused odd byte's neighbours count
    // as well; failed reads are held to the same limit.
    for (size_t i = size; i < sizeof(g); ++i) ASSERT_EQ(bytes[i], 0xAB) << i;
    if (c.ok) {
      EXPECT_EQ(Utf16ToUtf8(g.text), c.expected);
    }
    // The one-shot read loads and unloads the library within the call and leaves nothing for the
    // caller to release.
    EXPECT_EQ(GetModuleHandleW(u"ZIVOD64.DLL"), nullptr);
  }
  uint32_t number = 0;
  // Item 258 is store-only for the settings, but a one-shot read may ask for it, here as a 4-byte
  // number.
  EXPECT_TRUE(EnvJobControlReadItem(printer_, 258, kEnvJcValueNumber, &number, sizeof(number)));
  EXPECT_EQ(number, 1033u);
  EXPECT_EQ(EnvJobControlAssumedSize(9), 2u);

  // A missing library and one without the dispose export both end in a plain false.
  RemoveLibrary();
  WCHAR text[9] = {};
  EXPECT_FALSE(EnvJobControlReadItem(printer_, 1, kEnvJcValueText, text));
  InstallLibrary(TAVO_HOST_ZIVOD64_NODISPOSE);
  EXPECT_FALSE(EnvJobControlReadItem(printer_, 1, kEnvJcValueText, text));
}

TEST_F(JobControlTest, CapabilityQueryAsksPropertyNine) {
  WriteState("property\t9\t7\n");
  ASSERT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventOpen, 0), 0u);
  // The session belongs to the context; this pointer is good only until the close event below.
  const EnvJobControlSession* s = ctx_->ws->job_control;
  EXPECT_EQ(EnvJobControlQueryCapability(s->api, s->job), 7u);
  // The state is changed with the job still open, and the answer falls to 0: the library looks at
  // the file for the query, not only at open.
  WriteState("");
  EXPECT_EQ(EnvJobControlQueryCapability(s->api, s->job), 0u);
  EnvJobControlEvent(ctx_, kEnvJcEventClose, 0);
}

TEST(JobControlRows, MapMatchesTheMembers) {
  // Row i answers to bit i, and every mapped setting exists.
  for (size_t i = 0; i < kEnvJobControlRowCount; ++i) {
    const EnvJobControlRow& row = EnvJobControlRows()[i];
    SCOPED_TRACE(row.item);
    // Masks are built from this rule. A row put in the middle shifts the bits of those after it,
    // so masks written as numbers, such as 0x0041, would then pick other items.
    EXPECT_EQ(row.bit, 1u << i);
    if (row.setting != 0) {
      EXPECT_NE(StgFindEntry(StgGetStaticContext(), row.setting), nullptr);
    }
  }
  EXPECT_EQ(EnvJobControlFindRow(258)->setting, kStgIdLanguageID);
  // An item without a row gives null here, which the load and store calls report as
  // kEnvJcBufferTooSmall.
  EXPECT_EQ(EnvJobControlFindRow(12), nullptr);
}

// The library's contract, called as the modules call it.
class JobControlLibraryTest : public JobControlTest {
 protected:
  // Takes a module reference of its own and looks up the two exports, so these tests need no open
  // event and no session.
  void SetUp() override {
    JobControlTest::SetUp();
    module_ = LoadLibraryW(EnvGetDriverDirectoryFile(ctx_, kEnvJobControlLibraryName));
    ASSERT_NE(module_, nullptr);
    get_interface_ = reinterpret_cast<EnvJcGetInterfaceFn>(
        GetProcAddress(module_, kEnvJobControlGetInterfaceName));
    dispose_ = reinterpret_cast<EnvJcDisposeInterfaceFn>(
        GetProcAddress(module_, kEnvJobControlDisposeInterfaceName));
    ASSERT_NE(get_interface_, nullptr);
    ASSERT_NE(dispose_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the module may never have been loaded.
    if (module_ != nullptr) FreeLibrary(module_);
    JobControlTest::TearDown();
  }
  // Turns a refusal into null, so that a test can ask for any version and check one pointer.
  EnvJobControlApi* Interface(uint16_t version) {
    EnvJobControlApi* api = nullptr;
    return get_interface_(version, &api) == 0 ? api : nullptr;
  }

  HMODULE module_ = nullptr;
  EnvJcGetInterfaceFn get_interface_ = nullptr;
  EnvJcDisposeInterfaceFn dispose_ = nullptr;
};

TEST_F(JobControlLibraryTest, InterfacesAndTheirSlots) {
  WriteState("");
  EnvJobControlApi* full = Interface(kEnvJobControlVersion);
  ASSERT_NE(full, nullptr);
  for (const void* slot :
       {reinterpret_cast<const void*>(full->set_language),
        reinterpret_cast<const void*>(full->control), reinterpret_cast<const void*>(full->property),
        reinterpret_cast<const void*>(full->item_state)})
    EXPECT_NE(slot, nullptr);
  // The writer has open, close and set only: nothing from slot 4 on.
  EnvJobControlApi* writer = Interface(kEnvJobControlWriterVersion);
  ASSERT_NE(writer, nullptr);
  EXPECT_NE(writer->open, nullptr);
  EXPECT_NE(writer->close, nullptr);
  EXPECT_NE(writer->set, nullptr);
  EXPECT_EQ(writer->get, nullptr);
  EXPECT_EQ(writer->command, nullptr);
  EXPECT_EQ(writer->set_language, nullptr);
  EXPECT_EQ(writer->control, nullptr);
  EXPECT_EQ(writer->property, nullptr);
  EXPECT_EQ(writer->item_state, nullptr);
  EnvJcJob job = nullptr;
  ASSERT_EQ(writer->open(u"Office", &job), 0u);
  const WCHAR text[] = u"Writer";
  // The size counts bytes with the terminator: 7 characters make 14.
  EXPECT_EQ(writer->set(job, 2, kEnvJcValueText, text, sizeof(text)), 0u);
  EXPECT_EQ(writer->close(job), 0u);
  EXPECT_NE(State().find("value\tOffice\t2\tWriter\n"), std::string::npos);
  dispose_(writer);

  // The graphics table: a transform hands its input back, sized first.
  auto* graphics =
      reinterpret_cast<EnvJobControlGraphicsApi*>(Interface(kEnvJobControlGraphicsVersion));
  ASSERT_NE(graphics, nullptr);
  EnvJcJob handle = nullptr;
  ASSERT_EQ(graphics->open(1, &handle), 0u);
  const uint32_t parameter = 7;
  EXPECT_EQ(graphics->set_parameter(handle, 3, &parameter, sizeof(parameter)), 0u);
  const char input[] = "abc";
  uint32_t needed = 0;
  // Asking without a buffer reports kEnvJcBufferTooSmall and fills in the size, 3 here, for the
  // second call.
  EXPECT_EQ(graphics->transform(handle, input, 3, nullptr, 0, &needed), kEnvJcBufferTooSmall);
  EXPECT_EQ(needed, 3u);
  // The fourth byte lies beyond the 3 bytes offered, and the "!" must survive the call.
  char output[4] = {'-', '-', '-', '!'};
  EXPECT_EQ(graphics->transform(handle, input, 3, output, 3, &needed), 0u);
  EXPECT_EQ(std::string(output, 4), "abc!");
  EXPECT_EQ(graphics->close(handle), 0u);

  // Programmed refusals of an interface.
  WriteState("version\t517\n");
  EXPECT_EQ(Interface(kEnvJobControlWriterVersion), nullptr);
  EXPECT_EQ(Interface(kEnvJobControlGraphicsVersion), nullptr);
  EXPECT_NE(Interface(kEnvJobControlVersion), nullptr);
  // Only version 517 is handed out under this state; 516 must not fall back to it.
  EXPECT_EQ(Interface(516), nullptr);
}

TEST_F(JobControlLibraryTest, SlotsOfTheFullInterface) {
  WriteState("value\tOffice\t2\tOwner\n");
  EnvJobControlApi* api = Interface(kEnvJobControlVersion);
  ASSERT_NE(api, nullptr);
  EnvJcJob job = nullptr;
  // The state says "Office", so finding the value shows that the printer name is matched without
  // regard to case.
  ASSERT_EQ(api->open(u"OFFICE", &job), 0u);

  // A get with no buffer gives the size, then a second read takes the value.
  uint32_t needed = 0;
  EXPECT_EQ(api->get(job, 2, kEnvJcValueText, nullptr, 0, &needed), kEnvJcBufferTooSmall);
  // Five letters and the terminator, 2 bytes each.
  EXPECT_EQ(needed, 12u);
  WCHAR value[8] = {};
  EXPECT_EQ(api->get(job, 2, kEnvJcValueText, value, needed, &needed), 0u);
  EXPECT_EQ(Utf16ToUtf8(value), "Owner");

  // The language record travels as {8, primary, sublanguage}.
  const EnvJcLanguageRecord record{8, 0x0004, 0x0001};
  EXPECT_EQ(api->set_language(job, 1, &record), 0u);
  EXPECT_NE(Trace().find("language 0800000004000100\n"), std::string::npos);

  // A secret is kept in memory only; command drops a value, secret or not.
  const WCHAR secret[] = u"pw1234";
  EXPECT_EQ(api->set(job, 10, kEnvJcValueText, secret, sizeof(secret)), 0u);
  EXPECT_EQ(State().find("pw1234"), std::string::npos);
  EXPECT_EQ(api->get(job, 10, kEnvJcValueText, nullptr, 0, &needed), kEnvJcBufferTooSmall);
  EXPECT_EQ(needed, sizeof(secret));
  EXPECT_EQ(api->command(job, 10), 0u);
  // A dropped value is no error: the call returns 0 with a size of 0, while an existing one
  // returned kEnvJcBufferTooSmall.
  EXPECT_EQ(api->get(job, 10, kEnvJcValueText, nullptr, 0, &needed), 0u);
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(api->command(job, 2), 0u);
  EXPECT_EQ(State().find("value\tOffice\t2\t"), std::string::npos);
  EXPECT_EQ(api->get(job, 2, kEnvJcValueText, nullptr, 0, &needed), 0u);
  EXPECT_EQ(needed, 0u);

  // The capability word.
  WriteState("capability\t0x100\n");
  uint32_t word = 0;
  EXPECT_EQ(api->property(job, kEnvJcInfoCapability, 1, 4, &word, 4, &needed), 0u);
  EXPECT_EQ(word & kEnvJcCapCardAuthentication, kEnvJcCapCardAuthentication);
  EXPECT_EQ(api->close(job), 0u);
}

TEST_F(JobControlLibraryTest, OneProgrammedCallFails) {
  // The order must match the answers array below, as both are read with one index; "info" is the
  // property slot and "attributes" is item_state.
  const struct {
    const char* slot;
    uint32_t code;
  } cases[] = {{"get", 31},     {"set", 32},  {"command", 33},   {"language", 34},
               {"control", 35}, {"info", 36}, {"attributes", 37}};
  EnvJobControlApi* api = Interface(kEnvJobControlVersion);
  ASSERT_NE(api, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    WriteState(std::string("fail\t") + c.slot + "\t" + std::to_string(c.code) +
               "\nvalue\tOffice\t2\tOwner\nproperty\t9\t1\n");
    EnvJcJob job = nullptr;
    ASSERT_EQ(api->open(u"Office", &job), 0u);
    uint32_t needed = 0;
    uint32_t word = 0;
    const WCHAR text[] = u"x";
    const EnvJcLanguageRecord record{8, 9, 1};
    // Elements of a braced list are evaluated left to right, so the calls run in this order and
    // the get still finds the value that command then drops.
    const uint32_t answers[] = {
        api->get(job, 2, kEnvJcValueText, nullptr, 0, &needed),
        api->set(job, 2, kEnvJcValueText, text, sizeof(text)),
        api->command(job, 2),
        api->set_language(job, 1, &record),
        api->control(job, 2, 0),
        api->property(job, 9, 1, 4, &word, 4, &needed),
        api->item_state(job, 2, &word),
    };
    // Only the programmed slot fails, with its code.
    for (size_t i = 0; i < std::size(cases); ++i) {
      // Comparing pointers is enough, because c refers to an element of this same array.
      if (cases[i].slot == c.slot) {
        EXPECT_EQ(answers[i], c.code);
      } else {
        // A get with no buffer answers kEnvJcBufferTooSmall when it works, so that code is no
        // failure here.
        EXPECT_TRUE(answers[i] == 0 || answers[i] == kEnvJcBufferTooSmall) << cases[i].slot;
      }
    }
    api->close(job);
  }
  WriteState("fail\topen\t77\n");
  EnvJcJob job = nullptr;
  EXPECT_EQ(api->open(u"Office", &job), 77u);
  EXPECT_EQ(job, nullptr);
}

TEST_F(JobControlTest, BindingWithoutAnOpenJobAnswersNotOpen) {
  WriteState("open-error\t5\nvalue\tOffice\t2\tOwner\n");
  SetText(kStgIdOwnerName, "Kept");
  // The open fails, yet the library stays bound with no job; the calls below rely on the session
  // being there.
  EXPECT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventOpen, 0), 5u);
  // Every later move does nothing and says so; the setting keeps its value.
  EXPECT_EQ(EnvJobControlLoadItem(ctx_, 2), kEnvJcNotOpen);
  EXPECT_EQ(EnvJobControlStoreItem(ctx_, 2, kEnvJcEventStore), kEnvJcNotOpen);
  EXPECT_EQ(EnvJobControlSetLanguage(ctx_->ws->job_control, 9, 1), kEnvJcNotOpen);
  EXPECT_EQ(Text(kStgIdOwnerName), "Kept");
  EXPECT_EQ(Trace(), "open Office\n");
  // Ends the binding that the failed open left, so that the field load below starts from none.
  EnvJobControlRelease(ctx_);
  // The callers go on: a field load over a refused open changes nothing.
  EXPECT_EQ(EnvJobControlLoadFields(ctx_, 0x2), 5u);
  EXPECT_EQ(Text(kStgIdOwnerName), "Kept");

  WriteState("");
  ASSERT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventOpen, 0), 0u);
  EXPECT_EQ(EnvJobControlSetLanguage(ctx_->ws->job_control, 0x0004, 0x0001), 0u);
  EXPECT_NE(Trace().find("language 0800000004000100\n"), std::string::npos);
  // Slots 5 to 8 are not asked of an interface below 517.
  ctx_->ws->job_control->version = kEnvJobControlWriterVersion;
  EXPECT_EQ(EnvJobControlSetLanguage(ctx_->ws->job_control, 9, 1),
            static_cast<uint32_t>(ERROR_INVALID_FUNCTION));
  // The true version is put back so that the close works with the session as it was opened.
  ctx_->ws->job_control->version = kEnvJobControlVersion;
  EnvJobControlEvent(ctx_, kEnvJcEventClose, 0);
}

TEST_F(JobControlTest, CardAuthenticationBitOfTheCapabilityWord) {
  // The word has a low bit set besides the one asked for, so the check has to mask it.
  WriteState("capability\t0x101\n");
  ASSERT_EQ(EnvJobControlEvent(ctx_, kEnvJcEventOpen, 0), 0u);
  const EnvJobControlSession* s = ctx_->ws->job_control;
  EXPECT_EQ(EnvJobControlQueryCapability(s->api, s->job) & kEnvJcCapCardAuthentication,
            kEnvJcCapCardAuthentication);
  // Bracketed by control(2, 0) and control(0, 2).
  EXPECT_NE(Trace().find("control 2 0\ninfo 9\ncontrol 0 2\n"), std::string::npos);
  EnvJobControlEvent(ctx_, kEnvJcEventClose, 0);
}

}  // namespace
