// DrvDocumentProperties and DrvAdvancedDocumentProperties: a document
// header built from the caller's arguments, run through the document sheet
// with DM_PROMPT and merged without one otherwise
// (ui64/entry/ui_docprops.h).
//
// Thread safety: the caller's thread.
#ifndef UI64_ENTRY_UI_DOCUMENT_PROPERTIES_H_
#define UI64_ENTRY_UI_DOCUMENT_PROPERTIES_H_

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "platform/user/user_types.h"

// fMode 0 or no pdmOut: the devmode size. Otherwise IDOK when the merge or
// sheet succeeded, IDCANCEL when the sheet was cancelled, -1 on failure
// (last error set).
LONG UiDocumentProperties(HWND owner, HANDLE printer, LPWSTR device, DEVMODEW* out, DEVMODEW* in,
                          DWORD fmode);
// The sheet with DM_ADVANCED | DM_IN_PROMPT | DM_OUT_BUFFER: the devmode
// size without pdmOut, else TRUE when the sheet answered OK.
LONG UiAdvancedDocumentProperties(HWND owner, HANDLE printer, LPWSTR device, DEVMODEW* out,
                                  DEVMODEW* in);
// The header built and run: DM_PROMPT through the common property sheet
// with the document sheet (its result, which starts at 0; -1 when the
// sheet cannot be run), else UiMergeDevmodeNoUi.
LONG UiRunDocumentHeader(HWND owner, HANDLE printer, LPWSTR device, DEVMODEW* out, DEVMODEW* in,
                         DWORD fmode);

#endif  // UI64_ENTRY_UI_DOCUMENT_PROPERTIES_H_
