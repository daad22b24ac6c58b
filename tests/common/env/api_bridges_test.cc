#include "common/env/api_bridges.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/env/directories.h"
#include "common/env/job_control.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "platform/system/module.h"
#include "tests/support/demo_context.h"

namespace {

class PrintNotificationTest : public stg_testing::DemoContextTest {
 protected:
  // The base SetUp comes first because ctx_ is used below. The system directory is a Windows-style
  // path, so it is mapped to a host path before std::filesystem can work on it.
  void SetUp() override {
    DemoContextTest::SetUp();
    WCHAR system[MAX_PATH] = {};
    ASSERT_NE(EnvGetSystemDirectory(system, MAX_PATH), 0u);
    auto host = platform::MapPath(system);
    ASSERT_TRUE(host);
    folder_ = *host;
    std::filesystem::create_directories(folder_);
    printer_name_ = Utf16ToUtf8(EnvGetPrinterName(ctx_));
    // The name becomes the ini section in Program() and Calls(); an empty one would leave the
    // answers and counts without a section of their own.
    ASSERT_FALSE(printer_name_.empty());
  }
  void TearDown() override {
    Remove();
    DemoContextTest::TearDown();
  }
  // A new file each time, never rewritten in place.
  void Install(const std::string& source) {
    // copy_file without options fails when the target exists, so the old DLL has to go first. The
    // ini goes with it, which means Program() must run after Install(), never before.
    Remove();
    std::filesystem::copy_file(source, folder_ / "DUZODar.dll");
  }
  // Removing a file that is not there is not an error, so this can run before anything was
  // installed.
  void Remove() {
    std::filesystem::remove(folder_ / "DUZODar.dll");
    std::filesystem::remove(folder_ / "DUZODar.ini");
  }
  // Truncating drops the call counts of an earlier run along with its answers. The stream is a
  // temporary, so the file is flushed and closed before the bridge can load the library.
  void Program(const std::string& keys) {
    std::ofstream(folder_ / "DUZODar.ini", std::ios::trunc) << "[" << printer_name_ << "]\r\n"
                                                            << keys;
  }
  // The counts are read from the printer's section of the same ini file. A missing file or key
  // gives the default 0, so "never called" and "no library installed" both read as 0.
  int Calls(const char* key) {
    WCHAR ini[MAX_PATH] = {};
    EnvGetSystemFilePath(ini, MAX_PATH, u"DUZODar.ini");
    return static_cast<int>(GetPrivateProfileIntW(Utf8ToUtf16(printer_name_).c_str(),
                                                  Utf8ToUtf16(key).c_str(), 0, ini));
  }
  // Installs `library` (none when null) answering `keys`, starts the four
  // settings at `start` with no change marks, and asks in `mode`.
  void Ask(const char* library, const std::string& keys, uint64_t start, uint32_t mode) {
    Remove();
    if (library != nullptr) {
      Install(library);
      Program(keys);
    }
    SetAll(start);
    // Must follow SetAll(), whose writes can leave marks themselves, and precede the query, so
    // that the marks seen afterwards come from the query alone.
    ClearMarks();
    ApiQueryPrintNotification(ctx_, mode);
  }
  void SetAll(uint64_t v) {
    for (uint32_t id : {kStgIdSupportFunc2SelectJobComplete, kStgIdSupportFunc2SelectJobErr,
                        kStgIdFunc2SelectJobComplete, kStgIdFunc2SelectJobErr})
      StgSetValue(ctx_, id, v);
  }
  // One digit per setting, in the order 562 563 530 531. The tests only use 0 and 1, so each
  // position in the string stays tied to one setting.
  std::string Values() {
    std::string s;
    for (uint32_t id : {kStgIdSupportFunc2SelectJobComplete, kStgIdSupportFunc2SelectJobErr,
                        kStgIdFunc2SelectJobComplete, kStgIdFunc2SelectJobErr})
      s += std::to_string(StgGetValue(ctx_, id));
    return s;
  }

  // The change marks of 562 563 530 531, as "0"/"1" each.
  std::string Marks() {
    std::string s;
    for (uint32_t id : {kStgIdSupportFunc2SelectJobComplete, kStgIdSupportFunc2SelectJobErr,
                        kStgIdFunc2SelectJobComplete, kStgIdFunc2SelectJobErr})
      s += (StgFindEntry(&ctx_->tables, id)->state & kStgChangeStateMask) != 0 ? "1" : "0";
    return s;
  }
  void ClearMarks() {
    for (uint32_t id : {kStgIdSupportFunc2SelectJobComplete, kStgIdSupportFunc2SelectJobErr,
                        kStgIdFunc2SelectJobComplete, kStgIdFunc2SelectJobErr}) {
      // The lookup returns a const row, hence the cast. Only the change bits are cleared; the
      // other state bits of the row are kept.
      auto* row = const_cast<StgItemRow*>(StgFindEntry(&ctx_->tables, id));
      row->state &= ~kStgChangeStateMask;
    }
  }

  std::filesystem::path folder_;
  std::string printer_name_;
};

// In both answers bit 0 goes to the "complete" setting and bit 1 to the "error" one. Capability
// fills the first two digits and value the last two: Capability=1 with Value=2 in mode 0 gives
// "10" and "01", so "1001". With no usable capability the first pair drops to 0 and the second
// keeps its starting 1s, giving "0011".
TEST_F(PrintNotificationTest, AnswersIntoTheFourSettings) {
  const struct {
    const char* name;
    const char* library;  // null: none installed
    std::string keys;
    uint32_t mode;
    const char* expected;  // 562 563 530 531, all started at 1
    // The counts separate cases whose settings look alike. "0011" results both when the value
    // export is missing, where not even the capability is asked (0 calls), and when the capability
    // call is refused (1 call).
    int capability_calls;
    int value_calls;
  } cases[] = {
      {"no library", nullptr, "", 0, "0011", 0, 0},
      {"no value export", TAVO_HOST_DUZODAR_NOVALUE, "Capability=3\r\nValue=0\r\n", 0, "0011", 0,
       0},
      {"capability refused", TAVO_HOST_DUZODAR, "Capability=3\r\nCapabilityResult=5\r\n", 0, "0011",
       1, 0},
      {"flags 0", TAVO_HOST_DUZODAR, "Capability=0\r\n", 1, "0011", 1, 0},
      {"flags 1", TAVO_HOST_DUZODAR, "Capability=1\r\n", 1, "1011", 1, 0},
      {"flags 2", TAVO_HOST_DUZODAR, "Capability=2\r\n", 1, "0111", 1, 0},
      {"flags 3", TAVO_HOST_DUZODAR, "Capability=3\r\n", 1, "1111", 1, 0},
      {"mode 1 never asks the value", TAVO_HOST_DUZODAR, "Capability=3\r\nValue=0\r\n", 1, "1111",
       1, 0},
      {"mode 0 takes the value", TAVO_HOST_DUZODAR, "Capability=1\r\nValue=2\r\n", 0, "1001", 1, 1},
      {"mode 0, value refused", TAVO_HOST_DUZODAR, "Capability=3\r\nValue=0\r\nValueResult=9\r\n",
       0, "1111", 1, 1},
      {"mode 2 is mode 0", TAVO_HOST_DUZODAR, "Capability=3\r\nValue=0\r\n", 2, "1100", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ask(c.library, c.keys, 1, c.mode);
    EXPECT_EQ(Values(), c.expected);
    EXPECT_EQ(Calls("CapabilityCalls"), c.capability_calls);
    EXPECT_EQ(Calls("ValueCalls"), c.value_calls);
    // Freed on every path.
    EXPECT_EQ(GetModuleHandleW(u"DUZODar.dll"), nullptr);
  }
}

// Only an answer that differs from the setting is written: a write marks
// the setting changed, and the preset page's utility button, which asks
// again, must not drop the current preset on a printer whose answer stood.
TEST_F(PrintNotificationTest, OnlyChangedAnswersMarkTheirSettings) {
  // Marks follow the digits that moved, not the ones that were answered. From "1111", Value=2
  // clears only bit 0, so 530 goes to 0 and is marked: values "1101", marks "0010". Starting at 0
  // without a library changes nothing and marks nothing.
  const struct {
    const char* name;
    const char* library;  // null: none installed
    std::string keys;
    uint32_t mode;
    uint64_t start;       // all four settings
    const char* values;   // 562 563 530 531 after the call
    const char* marks;    // their change marks
  } cases[] = {
      {"no library, already 0", nullptr, "", 1, 0, "0000", "0000"},
      {"no library, was 1", nullptr, "", 1, 1, "0011", "1100"},
      {"same capability", TAVO_HOST_DUZODAR, "Capability=3\r\n", 1, 1, "1111", "0000"},
      {"capability 1 of 3", TAVO_HOST_DUZODAR, "Capability=1\r\n", 1, 1, "1011", "0100"},
      {"mode 0, value 2 of 3", TAVO_HOST_DUZODAR, "Capability=3\r\nValue=2\r\n", 0, 1, "1101",
       "0010"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ask(c.library, c.keys, c.start, c.mode);
    EXPECT_EQ(Values(), c.values);
    EXPECT_EQ(Marks(), c.marks);
  }
}

// The ini is written directly because Program() would add this printer's own section. The library
// then answers 0 to both questions, which counts as an answer: mode 0 clears all four settings,
// whereas a refused value would have left the last two at 1.
TEST_F(PrintNotificationTest, PrinterWithoutSectionAnswersNothing) {
  Install(TAVO_HOST_DUZODAR);
  std::ofstream(folder_ / "DUZODar.ini") << "[Another printer]\r\nCapability=3\r\nValue=3\r\n";
  SetAll(1);
  ApiQueryPrintNotification(ctx_, 0);
  EXPECT_EQ(Values(), "0000");
}

// The forwarders through the job-control library in the driver directory.
class JobControlBridgeTest : public stg_testing::DemoContextTest {
 protected:
  void SetUp() override {
    DemoContextTest::SetUp();
    auto host = platform::MapPath(EnvGetDriverDirectory(ctx_));
    ASSERT_TRUE(host);
    folder_ = *host;
    std::filesystem::create_directories(folder_);
    // Clears a copy that may be left from an earlier test, since copy_file would fail on it.
    std::filesystem::remove(folder_ / "ZIVOD64.DLL");
    std::filesystem::copy_file(TAVO_HOST_ZIVOD64, folder_ / "ZIVOD64.DLL");
  }
  // The buffer starts zeroed, so a getter that writes nothing yields an empty string.
  std::string Text(uint32_t id) {
    WCHAR buffer[256] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), buffer, 256);
    return Utf16ToUtf8(buffer);
  }
  void SetText(uint32_t id, const char* text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), Utf8ToUtf16(text).c_str()),
              nullptr);
  }
  std::filesystem::path folder_;
};

TEST_F(JobControlBridgeTest, LoadAndStoreByMask) {
  const std::string printer = Utf16ToUtf8(EnvGetConnectionName(ctx_));
  // Each line holds the word "value", the connection name, an item number and the text. Item 6 is
  // given a text on purpose: its setting must stay "old" because the mask leaves it out, not
  // because the library has nothing for it.
  std::ofstream(folder_ / "ZIVOD64.state", std::ios::trunc)
      << "value\t" << printer << "\t1\tU1\nvalue\t" << printer << "\t2\tOwner\nvalue\t" << printer
      << "\t9\tAuthUser\nvalue\t" << printer << "\t6\t555\n";
  // Known old texts make a loaded field distinguishable from an untouched one.
  SetText(kStgIdUserCode, "old");
  SetText(kStgIdOwnerName, "old");
  SetText(kStgIdAuthenticationUserName, "old");
  SetText(kStgIdTelNo, "old");
  // 0x389F: items 1-5, 8, 9-11; not 6 (0x20) or 7 (0x40).
  ApiJcLoadFields(ctx_, 0x389F);
  EXPECT_EQ(Text(kStgIdUserCode), "U1");
  EXPECT_EQ(Text(kStgIdOwnerName), "Owner");
  EXPECT_EQ(Text(kStgIdAuthenticationUserName), "AuthUser");
  EXPECT_EQ(Text(kStgIdTelNo), "old");

  // Round trip through the library for item 2, mask 0x2. The setting is changed after the store,
  // so getting "Stored" back proves that the text came from the library and not from the setting
  // itself.
  SetText(kStgIdOwnerName, "Stored");
  EXPECT_TRUE(ApiJcStoreItem(ctx_, 0x2));
  SetText(kStgIdOwnerName, "changed");
  ApiJcLoadFields(ctx_, 0x2);
  EXPECT_EQ(Text(kStgIdOwnerName), "Stored");

  // Without the library everything stays as it was.
  std::filesystem::remove(folder_ / "ZIVOD64.DLL");
  // With no library a store still reports success, unlike a store that a present library turns
  // down, and a load leaves the settings alone.
  SetText(kStgIdOwnerName, "kept");
  ApiJcLoadFields(ctx_, 0x389F);
  EXPECT_TRUE(ApiJcStoreItem(ctx_, 0x2)) << "no library: nothing to store";
  EXPECT_EQ(Text(kStgIdOwnerName), "kept");
  EXPECT_EQ(Text(kStgIdUserCode), "U1");
}

// A library that does not take an item, or cannot open the printer, is a
// store that failed: the answer says so.
TEST_F(JobControlBridgeTest, AStoreTheLibraryRefusesIsAFailure) {
  const std::string printer = Utf16ToUtf8(EnvGetConnectionName(ctx_));
  // Each state replaces the whole file, so a refusal or open error from one case cannot leak into
  // the next.
  struct Case {
    const char* name;
    std::string state;
    bool taken;
  } cases[] = {
      {"taken", "value\t" + printer + "\t2\tOwner\n", true},
      {"item refused", "refuse\t2\n", false},
      {"printer not opened", "open-error\t5\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder_ / "ZIVOD64.state", std::ios::trunc) << c.state;
    SetText(kStgIdOwnerName, "Stored");
    // Reset so that a nonzero code after a failed store must have been set during that call.
    SetLastError(0);
    EXPECT_EQ(ApiJcStoreItem(ctx_, 0x2), c.taken);
    if (!c.taken) {
      EXPECT_NE(GetLastError(), 0u);
    }
  }
}

}  // namespace
