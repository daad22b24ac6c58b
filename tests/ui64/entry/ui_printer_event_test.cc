// Printer events and the driver upgrade over the recording fake: the setup
// and clean-up calls in order, the identity around them, the mutex, the
// private INI after DELETE_CONNECTION and the answers of failed steps.
#include "ui64/entry/ui_printer_event.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/env/ini_paths.h"
#include "platform/files/file.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_printer_data.h"
#include "ui64/setup/inst_setup.h"

namespace {

using ui_testing::ScopedCallRecorder;
using Calls = std::vector<std::string>;

// The steps a test follows.
const std::initializer_list<std::string_view> kSteps = {"RevertToPrinterSelf",
                                                        "ImpersonatePrinterClient",
                                                        "InstSetupPrinter",
                                                        "InstWriteInstallStamp",
                                                        "InstCopyListFilesToPrinterFolder",
                                                        "InstRefreshConnectionSetup",
                                                        "InstMigratePrinterIniEntries",
                                                        "EnvLockGlobalMutex",
                                                        "EnvUnlockGlobalMutex",
                                                        "InstCleanupPrinterData",
                                                        "InstJobControlSendDeleteCommands",
                                                        "InstWriteBatchInstallDone",
                                                        "InstBundleHasPrinterSection",
                                                        "StgCreateContext"};

// Builds the recorder line a row expects. The flags come from InstSetupCreationFlags, so a row
// fixes the mode and that the flags belong to it, not their value. The longest line, with a
// five-digit mode and eight hex digits, takes 45 bytes with its terminator and fits the 64.
std::string SetupCall(uint16_t mode) {
  char line[64];
  std::snprintf(line, sizeof line, "InstSetupPrinter mode=%u flags=0x%x", mode,
                InstSetupCreationFlags(mode));
  return line;
}

// Adds a second printer to the base fixture's "Office". The failure rows reach it by its name
// "NoDescription", not through the handle kept here.
class UiPrinterEvents : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    // A printer whose setup cannot build a context.
    broken_ = stg_testing::InstallPrinter(
        {.name = u"NoDescription", .driver = u"Other", .data_file = u"NONE.DSC"});
    ASSERT_NE(broken_, nullptr);
  }
  // GoogleTest runs TearDown even after a fatal failure in SetUp, so broken_ may still be null
  // here. It is closed before the base fixture takes its own state down.
  void TearDown() override {
    if (broken_ != nullptr) ClosePrinter(broken_);
    UiPrinterTest::TearDown();
  }
  // Owned by the fixture: SetUp takes it from InstallPrinter and TearDown closes it.
  HANDLE broken_ = nullptr;
};

// Each row is one UiPrinterEvent call. The recorded calls are reduced to the names in kSteps and
// compared as a whole list, so a missing, extra or reordered step fails the row, while a recorded
// call outside kSteps goes unnoticed.
TEST_F(UiPrinterEvents, EachEventRunsItsStepsAsTheSpoolerAndGivesTheClientBack) {
  const std::string kRevert = "RevertToPrinterSelf -> token";
  const std::string kImpersonate = "ImpersonatePrinterClient -> 1";
  const std::string kLock = "EnvLockGlobalMutex";
  const std::string kUnlock = "EnvUnlockGlobalMutex";
  const std::string kStamp = "InstWriteInstallStamp kind=1 variant=0 -> 1";
  // The defaults describe a call for "Office" on OS major 6 in which the steps succeed; a row
  // names just what differs. Designated initializers must follow the declaration order, so a new
  // field's place decides where rows may name it.
  struct Case {
    const char* name = "";
    const char16_t* printer = u"Office";
    INT event = 0;
    // Chooses which steps are expected: with "6" the clean-up runs under the mutex, with "5" it is
    // left out, and with "4" initialize also drops the mutex and the bundle question.
    const char16_t* os_major = u"6";
    BOOL write_install_stamp = TRUE;
    BOOL copy_list_files = TRUE;
    // The sense is reversed against the two answers above: 0 is the good case, and TRUE makes the
    // add-connection event fail after its last step.
    BOOL migrate_ini_entries = FALSE;
    BOOL bundle_has_section = FALSE;
    // Stored in the printer's data before the call. With 1, initialize on OS major 5 reverts, does
    // nothing more and still answers TRUE.
    bool batch_done = false;
    BOOL answer = TRUE;
    // Left empty, it demands that none of the kSteps calls happen, not even the identity change,
    // as for events 0 and 5.
    Calls calls{};
  };
  // Setup mode and clean-up type go together: add connection uses mode 2 and type 1, initialize
  // mode 1 and type 0. Where initialize takes the mutex for its setup, it releases it before the
  // stamp and takes it again for the clean-up, so the two locked stretches never nest.
  const Case cases[] = {
      {.name = "add connection",
       .event = PRINTER_EVENT_ADD_CONNECTION,
       .calls = {kRevert, SetupCall(2), kStamp, "InstCopyListFilesToPrinterFolder -> 1",
                 "InstRefreshConnectionSetup kind=1 -> 1", "InstMigratePrinterIniEntries -> 0",
                 kLock, "InstCleanupPrinterData marker=0 type=1", kUnlock, kImpersonate}},
      {.name = "add connection before Vista: no clean-up",
       .event = PRINTER_EVENT_ADD_CONNECTION,
       .os_major = u"5",
       .calls = {kRevert, SetupCall(2), kStamp, "InstCopyListFilesToPrinterFolder -> 1",
                 "InstRefreshConnectionSetup kind=1 -> 1", "InstMigratePrinterIniEntries -> 0",
                 kImpersonate}},
      {.name = "add connection whose setup fails: no stamp",
       .printer = u"NoDescription",
       .event = PRINTER_EVENT_ADD_CONNECTION,
       .answer = FALSE,
       .calls = {kRevert, SetupCall(2), kLock, "InstCleanupPrinterData marker=0 type=1", kUnlock,
                 kImpersonate}},
      {.name = "add connection whose list files cannot be copied",
       .event = PRINTER_EVENT_ADD_CONNECTION,
       .os_major = u"5",
       .copy_list_files = FALSE,
       .answer = FALSE,
       .calls = {kRevert, SetupCall(2), kStamp, "InstCopyListFilesToPrinterFolder -> 0",
                 kImpersonate}},
      {.name = "add connection whose INI is not found",
       .event = PRINTER_EVENT_ADD_CONNECTION,
       .os_major = u"5",
       .migrate_ini_entries = TRUE,
       .answer = FALSE,
       .calls = {kRevert, SetupCall(2), kStamp, "InstCopyListFilesToPrinterFolder -> 1",
                 "InstRefreshConnectionSetup kind=1 -> 1", "InstMigratePrinterIniEntries -> 1",
                 kImpersonate}},
      {.name = "initialize",
       .event = PRINTER_EVENT_INITIALIZE,
       .calls = {kRevert, "InstBundleHasPrinterSection -> 0", kLock, SetupCall(1), kUnlock, kStamp,
                 kLock, "InstCleanupPrinterData marker=0 type=0", kUnlock, kImpersonate}},
      {.name = "initialize before NT 5: no mutex, no bundle question",
       .event = PRINTER_EVENT_INITIALIZE,
       .os_major = u"4",
       .calls = {kRevert, SetupCall(1), kStamp, kImpersonate}},
      {.name = "initialize with a bundle section: no setup, still the clean-up",
       .event = PRINTER_EVENT_INITIALIZE,
       .bundle_has_section = TRUE,
       .calls = {kRevert, "InstBundleHasPrinterSection -> 1", kLock,
                 "InstCleanupPrinterData marker=0 type=0", kUnlock, kImpersonate}},
      {.name = "initialize after a batch installation",
       .event = PRINTER_EVENT_INITIALIZE,
       .os_major = u"5",
       .batch_done = true,
       .calls = {kRevert, kImpersonate}},
      {.name = "initialize whose setup fails: mutex released, no stamp",
       .printer = u"NoDescription",
       .event = PRINTER_EVENT_INITIALIZE,
       .answer = FALSE,
       .calls = {kRevert, "InstBundleHasPrinterSection -> 0", kLock, SetupCall(1), kUnlock, kLock,
                 "InstCleanupPrinterData marker=0 type=0", kUnlock, kImpersonate}},
      {.name = "initialize whose stamp fails",
       .event = PRINTER_EVENT_INITIALIZE,
       .os_major = u"4",
       .write_install_stamp = FALSE,
       .answer = FALSE,
       .calls = {kRevert, SetupCall(1), "InstWriteInstallStamp kind=1 variant=0 -> 0",
                 kImpersonate}},
      {.name = "initialize of a printer that cannot be opened: no identity change",
       .printer = u"Nobody",
       .event = PRINTER_EVENT_INITIALIZE,
       .answer = FALSE},
      {.name = "delete connection",
       .event = PRINTER_EVENT_DELETE_CONNECTION,
       .calls = {kRevert, "StgCreateContext mode=0x80000000",
                 "InstJobControlSendDeleteCommands connection=1",
                 "InstWriteBatchInstallDone value=0", kImpersonate}},
      {.name = "delete connection of a printer that cannot be opened",
       .printer = u"Nobody",
       .event = PRINTER_EVENT_DELETE_CONNECTION,
       .calls = {kRevert, kImpersonate}},
      {.name = "delete",
       .event = PRINTER_EVENT_DELETE,
       .calls = {kRevert, "StgCreateContext mode=0x80000000",
                 "InstJobControlSendDeleteCommands connection=0", kImpersonate}},
      {.name = "delete of a printer that cannot be opened",
       .printer = u"Nobody",
       .event = PRINTER_EVENT_DELETE},
      {.name = "event 5", .event = 5},
      {.name = "event 0", .event = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFact("OsMajor", c.os_major);
    // Written for every row, also as 0, because the rows share one printer and the 1 of the batch
    // row would otherwise make later initialize rows skip their setup.
    DWORD batch = c.batch_done ? 1 : 0;
    ASSERT_EQ(SetPrinterDataW(printer_, kInstBatchInstallDoneValue, REG_BINARY,
                              reinterpret_cast<BYTE*>(&batch), sizeof batch),
              static_cast<DWORD>(ERROR_SUCCESS));
    // Created after the row's own preparation and destroyed with the row, so the list holds calls
    // of this event alone. The four answers must be set before the event runs.
    ScopedCallRecorder recorder;
    recorder.record().write_install_stamp = c.write_install_stamp;
    recorder.record().copy_list_files = c.copy_list_files;
    recorder.record().migrate_ini_entries = c.migrate_ini_entries;
    recorder.record().bundle_has_section = c.bundle_has_section;
    std::u16string name = c.printer;
    // Cleared so that a nonzero error after a FALSE answer must have been set during the event.
    SetLastError(ERROR_SUCCESS);
    BOOL answer = FALSE;
    {
      // As the spooler calls: the thread is the client for the call.
      platform::ClientCallScope call;
      answer = UiPrinterEvent(name.c_str(), c.event, 0, 0);
      // Asked while the scope still exists: it tells whether the event returned without handing
      // the client identity back, which has to hold for failed events too.
      EXPECT_FALSE(call.LeftReverted());
    }
    EXPECT_EQ(answer, c.answer);
    if (!answer) {
      EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    }
    // The whole order counts. In the failing rows this shows that the unlock and the return to the
    // client still come after the step that failed.
    EXPECT_EQ(recorder.Only(kSteps), c.calls);
  }
}

// The value is emptied, not removed. The read passes "?missing" as its default, which would come
// back if the key were gone, so an empty result means the key is still there. The event runs
// outside a ClientCallScope here and must still answer TRUE.
TEST_F(UiPrinterEvents, DeleteConnectionEmptiesTheInstallVersionOfThePrivateIni) {
  WCHAR ini[kStgPathChars] = {};
  ASSERT_TRUE(EnvGetPrivateIniPathForPrinter(ini, FALSE, printer_));
  // The INI path is one of the emulated machine, so it is mapped to a host path first; its folders
  // must exist before the value can be written.
  const std::optional<std::string> host = platform::MapPath(ini);
  ASSERT_TRUE(host.has_value() && platform::EnsureParentDirs(*host));
  ASSERT_TRUE(EnvIniWriteString(u"Office", u"DrvInstVersion", u"3.1", ini));
  ASSERT_TRUE(UiPrinterEvent(u"Office", PRINTER_EVENT_DELETE_CONNECTION, 0, 0));
  WCHAR value[16] = {};
  GetPrivateProfileStringW(u"Office", u"DrvInstVersion", u"?missing", value, 16, ini);
  EXPECT_EQ(std::u16string(value), u"");
}

TEST_F(UiPrinterEvents, IdentityCallsNeedAToken) {
  // Outside a spooler call there is nothing to revert: no token, and no
  // call is made to give it back.
  ScopedCallRecorder recorder;
  EXPECT_EQ(UiRevertToPrinterSelf(), nullptr);
  EXPECT_FALSE(UiImpersonatePrinterClient(nullptr));
  // One entry for two calls: the failed revert is recorded, while handing back a null token
  // returns FALSE before any identity call is made.
  EXPECT_EQ(recorder.calls(), (Calls{"RevertToPrinterSelf -> none"}));
  // From here the thread counts as a spooler client, so the same revert now yields a token. The
  // token has to be handed back, which the last two checks confirm by the thread's user.
  platform::ClientCallScope call;
  HANDLE token = UiRevertToPrinterSelf();
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(platform::ThreadIdentity().user, platform::kSystemAccount);
  EXPECT_TRUE(UiImpersonatePrinterClient(token));
  EXPECT_NE(platform::ThreadIdentity().user, platform::kSystemAccount);
}

TEST_F(UiPrinterEvents, UpgradeTakesLevelOneOfAnOpenablePrinter) {
  // The records point into these strings without owning them, so the strings must outlive the
  // loop. They are not const because the records take writable pointers.
  std::u16string office = u"Office";
  std::u16string nobody = u"Nobody";
  DRIVER_UPGRADE_INFO_1W good{office.data(), nullptr};
  DRIVER_UPGRADE_INFO_1W unknown{nobody.data(), nullptr};
  struct Case {
    const char* name = "";
    DWORD level = 1;
    DRIVER_UPGRADE_INFO_1W* info = nullptr;
    BOOL check_upgrade = TRUE;
    BOOL answer = FALSE;
    // ERROR_SUCCESS here means that no particular code is required. A row that fails without
    // naming one, like the refused upgrade check, must still leave some nonzero error.
    DWORD error = ERROR_SUCCESS;
    bool context = false;
  };
  const Case cases[] = {
      {.name = "level 1", .info = &good, .answer = TRUE, .context = true},
      {.name = "level 2", .level = 2, .info = &good, .error = ERROR_INVALID_PARAMETER},
      {.name = "level 0", .level = 0, .info = &good, .error = ERROR_INVALID_PARAMETER},
      {.name = "no information", .error = ERROR_INVALID_PARAMETER},
      {.name = "unknown printer", .info = &unknown, .error = ERROR_INVALID_PARAMETER},
      {.name = "failing upgrade check", .info = &good, .check_upgrade = FALSE},
  };
  SetFact("OsMajor", u"6");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first row writes this value. Without the delete, the level 2 row would find it and look
    // as if a refused upgrade had written driver files.
    DeletePrinterDataW(printer_, kInstGraphicsFileValue);
    ScopedCallRecorder recorder;
    recorder.record().check_upgrade = c.check_upgrade;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(UiUpgradePrinter(c.level, c.info), c.answer);
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_TRUE(recorder.calls().empty()) << "touches nothing";
    } else if (!c.answer) {
      EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    }
    // The refused upgrade check expects no context, so the check has to come before
    // UiCreateContext.
    EXPECT_EQ(!recorder.Only({"UiCreateContext"}).empty(), c.context);
    // The driver-file values are written exactly when the upgrade succeeds.
    BYTE data[256];
    DWORD type = 0;
    DWORD needed = 0;
    EXPECT_EQ(GetPrinterDataW(printer_, kInstGraphicsFileValue, &type, data, sizeof data,
                              &needed) == ERROR_SUCCESS,
              c.answer == TRUE);
    // The clean-up is expected for both level 1 rows of the good printer, also when the upgrade
    // check refuses. Type 2 sets it apart from the clean-ups of the printer events.
    if (c.info == &good && c.level == 1) {
      EXPECT_EQ(recorder.Only({"InstCleanupPrinterData"}),
                (Calls{"InstCleanupPrinterData marker=0 type=2"}));
    }
  }
}

}  // namespace
