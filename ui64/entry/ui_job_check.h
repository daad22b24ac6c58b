// DevQueryPrintEx: before the spooler sends a job it asks whether the job's
// devmode can print. The module merges the devmode into a settings context
// as the check that it is usable, looks the job's paper up among the
// spooler's forms and writes the form it finds back into the job's devmode.
// Every job whose devmode merges is accepted; the rejection text of
// DEVQUERYPRINT_INFO (pszErrorStr, cchNeeded) is never written.
//
// Thread safety: runs on the caller's thread; shares only the context
// caches.
#ifndef UI64_ENTRY_UI_JOB_CHECK_H_
#define UI64_ENTRY_UI_JOB_CHECK_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/driver_calls.h"
#include "platform/spool/spooler.h"

struct StgContext;

// A form the check found, or the custom size it describes: the form and a
// copy of its name (pName points to `name`).
struct UiFormMatch {
  FORM_INFO_1W form{};
  WCHAR name[CCHFORMNAME] = {};
};

// UiFindFormForDevmode's answers.
inline constexpr int kUiFormFound = 0;
inline constexpr int kUiFormCustomSize = 1;
inline constexpr int kUiFormNone = 2;

// Two sizes match when each differs by at most this many thousandths of a
// millimetre.
inline constexpr LONG kUiFormTolerance = 1000;

// TRUE: the job may print. FALSE without info, when the context cannot be
// built or the devmode does not merge. No devmode, or a failing upgrade
// check, answers TRUE without a context.
BOOL UiDevQueryPrint(DEVQUERYPRINT_INFO* info);
// Looks the job's own devmode (info->pDevMode, not the context's copy) up
// among the forms and writes a found form into it. Always 1.
int UiMatchDevmodeToForm(DEVQUERYPRINT_INFO* info, const DEVMODEW* ctx_devmode, StgContext* ctx);
// The job check proper: accepts every job. Always 1.
int UiCheckJobStub(DEVQUERYPRINT_INFO* info, const DEVMODEW* ctx_devmode, StgContext* ctx);

// Finds the form of `devmode`: by width and length (tenths of a millimetre,
// both flagged and positive, within the tolerance), else by paper code
// (1 to the form count), else by form name (exact). A found form is written
// back (dmPaperWidth, dmPaperLength, dmPaperSize = index + 1, dmFormName,
// DM_FORMNAME) and into `match`; sizes without a form become a custom size
// in `match`. Forms whose sizes do not fit the devmode's 16-bit fields
// (above 32767 tenths of a millimetre) never match; a devmode whose dmSize
// does not reach past dmFormName is left alone (kUiFormNone).
int UiFindFormForDevmode(HANDLE printer, DEVMODEW* devmode, UiFormMatch* match);

// The spooler's forms (EnumFormsW level 1) in one zero-filled block the
// caller frees with StgFreeMem; null when there are none or on failure.
FORM_INFO_1W* UiEnumForms(HANDLE printer, DWORD* count);

#endif  // UI64_ENTRY_UI_JOB_CHECK_H_
