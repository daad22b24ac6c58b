/*
 * Answers a document event by its code alone: starting a document or a page runs the printer steps
 * and the upgrade check, the post-start event is passed on to the page pre-hook, and the creation
 * events are just acknowledged. What those steps return does not reach the caller.
 */
#include "ui64/entry/ui_document_event.h"

#include <cstdint>

#include "ui64/setup/ui_bracket.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/entry/ui_document_strings.h"
#include "ui64/core/ui_page_hook.h"
#include "ui64/setup/inst_services.h"

namespace {

// The printer steps, the upgrade check and, for STARTDOC, the option texts.
void RunPrinterSteps(HANDLE printer, HDC dc, bool send_strings) {
  // Must outlive both calls below: the upgrade check reads its info2 and info3.
  const UiPrinterStepsScope steps(printer, true);
  // Keeps the setup current; the document prints whatever it answers.
  InstCheckUpgrade(printer, 1, steps.info2(), steps.info3());
  if (send_strings) UiSendDocumentStrings(printer, dc);
}

}  // namespace

int UiDocumentEvent(HANDLE printer, HDC dc, int event, ULONG, LPVOID, ULONG, LPVOID) {
  // A code of 0x10005 is handled as 5, STARTDOC.
  const int code = static_cast<int>(static_cast<uint32_t>(event) & 0xFFFF);
  switch (code) {
    case kUiDocEventCreateDcPre:
    case kUiDocEventCreateDcPost:
      return kUiDocEventSuccess;
    case kUiDocEventStartDoc:
    case kUiDocEventStartPage:
      RunPrinterSteps(printer, dc, code == kUiDocEventStartDoc);
      return kUiDocEventSuccess;
    case kUiDocEventStartDocPost:
      UiPageInitPreHook(nullptr, nullptr, nullptr, kUiStartDocPostHookCode,
                        reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(printer));
      return kUiDocEventSuccess;
    default:
      return kUiDocEventUnsupported;
  }
}
