// DrvDocumentEvent: the graphics engine's calls around creating a printer
// device context and printing a document. Two events keep the printer's
// setup current (the lazy upgrade check) and STARTDOC also hands the
// graphics module the option texts through the device context; the others
// are answered without action. No settings context is built for any event.
//
// Thread safety: runs on the caller's thread.
#ifndef UI64_ENTRY_UI_DOCUMENT_EVENT_H_
#define UI64_ENTRY_UI_DOCUMENT_EVENT_H_

#include "platform/base/win_types.h"
#include "platform/user/desktop_dc.h"

// Event codes (DOCUMENTEVENT_*); only the low 16 bits of a code count.
inline constexpr int kUiDocEventCreateDcPre = 1;
inline constexpr int kUiDocEventCreateDcPost = 2;
inline constexpr int kUiDocEventStartDoc = 5;
inline constexpr int kUiDocEventStartPage = 6;
inline constexpr int kUiDocEventEndDoc = 8;
inline constexpr int kUiDocEventStartDocPost = 13;

// Answers (DOCUMENTEVENT_SUCCESS, DOCUMENTEVENT_UNSUPPORTED).
inline constexpr int kUiDocEventSuccess = 1;
inline constexpr int kUiDocEventUnsupported = 0;

// The code the page pre-hook is called with at STARTDOCPOST.
inline constexpr UINT kUiStartDocPostHookCode = 101;

// 1 for CREATEDCPRE, CREATEDCPOST, STARTDOC, STARTPAGE and STARTDOCPOST,
// 0 for every other code. STARTDOC and STARTPAGE run the printer steps and
// the upgrade check (its answer unused, a printer without information
// included); STARTDOC sends the option texts before the clean-up.
int UiDocumentEvent(HANDLE printer, HDC dc, int event, ULONG in_size, LPVOID in, ULONG out_size,
                    LPVOID out);

#endif  // UI64_ENTRY_UI_DOCUMENT_EVENT_H_
