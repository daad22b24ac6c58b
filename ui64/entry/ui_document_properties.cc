/*
 * Packs the caller's arguments into one header and runs it through the common property sheet or
 * through the merge without one. Both entry points answer the devmode size when there is no output
 * buffer; otherwise they share UiRunDocumentHeader and translate its signed result, where positive
 * is success, zero a cancelled sheet and negative a failure.
 */
#include "ui64/entry/ui_document_properties.h"

#include "common/devmode/private_devmode.h"
#include "platform/base/last_error.h"
#include "ui64/setup/ui_bracket.h"
#include "ui64/shell/ui_commit.h"
#include "ui64/entry/ui_docprops.h"
#include "ui64/entry/ui_property_sheets.h"
#include "ui64/shell/ui_sheet_host.h"

namespace {

constexpr WORD kHeaderSize = sizeof(DOCUMENTPROPERTYHEADER);

}  // namespace

LONG UiRunDocumentHeader(HWND owner, HANDLE printer, LPWSTR device, DEVMODEW* out, DEVMODEW* in,
                         DWORD fmode) {
  DOCUMENTPROPERTYHEADER header{.cbSize = kHeaderSize,
                                .Reserved = 0,
                                .hPrinter = printer,
                                .pszPrinterName = device,
                                .pdmIn = in,
                                .pdmOut = out,
                                .cbOut = 0,
                                .fMode = fmode};
  if ((fmode & kUiDmPrompt) == 0) return UiMergeDevmodeNoUi(&header, TRUE);
  // The sheet sets its result only when it runs to its end.
  LONG result = 0;
  // The header travels as an LPARAM to this stack frame, so it is valid only until this function
  // returns.
  if (UiCallCommonPropertySheet(owner, UiDocumentPropertySheets, reinterpret_cast<LPARAM>(&header),
                                &result) < 0) {
    // Keeps an error set by a deeper step and fills in one only when none was left.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_NOT_SUPPORTED);
    return kUiBracketFailed;
  }
  return result;
}

LONG UiDocumentProperties(HWND owner, HANDLE printer, LPWSTR device, DEVMODEW* out, DEVMODEW* in,
                          DWORD fmode) {
  if (fmode == 0 || out == nullptr) return static_cast<LONG>(kStgDevmodeSize);
  // Lets the check in UiRunDocumentHeader tell an error of this call from an older one.
  SetLastError(ERROR_SUCCESS);
  const LONG result = UiRunDocumentHeader(owner, printer, device, out, in, fmode);
  if (result > 0) return kUiIdOk;
  if (result < 0) return result;
  return kUiIdCancel;
}

LONG UiAdvancedDocumentProperties(HWND owner, HANDLE printer, LPWSTR device, DEVMODEW* out,
                                  DEVMODEW* in) {
  if (out == nullptr) return static_cast<LONG>(kStgDevmodeSize);
  const DWORD fmode = kUiDmAdvanced | DM_IN_PROMPT | DM_OUT_BUFFER;
  // Cancel and failure both become FALSE here.
  return UiRunDocumentHeader(owner, printer, device, out, in, fmode) > 0 ? TRUE : FALSE;
}
