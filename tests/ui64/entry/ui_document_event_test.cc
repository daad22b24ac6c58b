// Document events by code, high bits set, over the recording fake: which
// codes run the printer steps and the upgrade check, which send the option
// texts, and that none builds a context.
#include "ui64/entry/ui_document_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"

namespace {

using ui_testing::ScopedCallRecorder;
using Calls = std::vector<std::string>;

using UiDocumentEvents = ui_testing::UiPrinterTest;

TEST_F(UiDocumentEvents, OnlyTheLowSixteenBitsChooseTheEvent) {
  const Calls kSteps = {"InstLacksDsPrinterName -> 1", "EnvGetPrinterInfo 2 -> copy",
                        "EnvGetPrinterDriverInfo 3 -> copy", "InstIsCsrPrinter info2=yes -> 0",
                        "InstCheckUpgrade kind=1 info2=yes info3=yes -> 0"};
  Calls start_doc = kSteps;
  start_doc.push_back("UiSendDocumentStrings -> 0");
  start_doc.push_back("InstCleanupOnDelete");
  Calls start_page = kSteps;
  start_page.push_back("InstCleanupOnDelete");
  struct Case {
    int code = 0;
    int answer = 0;
    Calls calls{};
  };
  const Case cases[] = {
      {.code = 0, .answer = 0},
      {.code = 1, .answer = 1},
      {.code = 2, .answer = 1},
      {.code = 3, .answer = 0},
      {.code = 5, .answer = 1, .calls = start_doc},
      {.code = 6, .answer = 1, .calls = start_page},
      {.code = 7, .answer = 0},
      {.code = 8, .answer = 0},
      {.code = 13, .answer = 1},
      {.code = 14, .answer = 0},
      {.code = 0xFFFF, .answer = 0},
  };
  for (const Case& c : cases) {
    for (int high : {0, 0x10000, static_cast<int>(0x80000000u)}) {
      SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << (c.code | high));
      ScopedCallRecorder recorder;
      // A failing upgrade check and a missing directory-service name: the
      // answer stays, the clean-up follows the steps.
      recorder.record().check_upgrade = FALSE;
      recorder.record().lacks_ds_printer_name = TRUE;
      EXPECT_EQ(UiDocumentEvent(printer_, nullptr, c.code | high, 0, nullptr, 0, nullptr),
                c.answer);
      EXPECT_EQ(recorder.calls(), c.calls);
    }
  }
}

TEST_F(UiDocumentEvents, StartDocOfAnUnreadablePrinterStillSucceeds) {
  ScopedCallRecorder recorder;
  EXPECT_EQ(UiDocumentEvent(nullptr, nullptr, kUiDocEventStartDoc, 0, nullptr, 0, nullptr),
            kUiDocEventSuccess);
  EXPECT_EQ(recorder.Only({"EnvGetPrinterInfo", "InstCheckUpgrade", "UiSendDocumentStrings"}),
            (Calls{"EnvGetPrinterInfo 2 -> none", "InstCheckUpgrade kind=1 info2=no info3=no -> 1",
                   "UiSendDocumentStrings -> 0"}));
  EXPECT_TRUE(recorder.Only({"UiCreateContext", "StgCreateContext"}).empty());
}

}  // namespace
