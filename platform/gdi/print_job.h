// The engine's side of printing a document on an enabled printer device:
// the driver's document and page loop, with each page's drawing calls
// played from a page description (page_player.h).
//
//   DrvStartDoc(surface, document name, job id)
//   for each page: DrvStartPage, the page's drawing calls (those the device
//                  hooks go to the driver), DrvSendPage
//   DrvEndDoc(surface, 0)
//   DrvIcmDeleteColorTransform for each transform an icm statement made
// On a device that draws in bands each page is DrvStartPage, DrvStartBanding
// and then, for every band, the page's drawing calls played into the band
// bitmap at the band's origin (page_player.h, PlayBands) and DrvNextBand,
// until the origin is (-1, -1); the driver sends the page on its last band.
// A page whose description resets the device (`devmode FILE`) is preceded
// by the reset: a new device enabled with that devmode for the same printer
// and name, DrvResetPDEV(old, new), the old device disabled, and DrvStartDoc
// on the new device; the pages go on on the new device. When a call fails
// after DrvStartDoc, the
// document is ended with ED_ABORTDOC, as an application's abort ends it.
//
// Thread safety: one thread prints on a device at a time.
#ifndef PLATFORM_GDI_PRINT_JOB_H_
#define PLATFORM_GDI_PRINT_JOB_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/driver_module.h"
#include "platform/gdi/engine_device.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/page_description.h"
#include "platform/gdi/page_player.h"

namespace platform::gdi {

inline constexpr FLONG ED_ABORTDOC = 1;

// One page of the document: page `index` of a description read from
// `file_name`, whose files `read` gives (images the caller decoded already
// come from `decoded` when set).
struct PrintPage {
  const PageDescription* description = nullptr;
  size_t index = 0;
  std::string file_name;
  ResourceReader read;
  DecodedImages decoded = nullptr;
};

// The print system's document events around the driver's calls: STARTDOC
// (5) before DrvStartDoc, STARTDOCPOST (13) after it succeeded, STARTPAGE
// (6) before each DrvStartPage; `so` is the surface the driver prints on.
inline constexpr int kDocumentEventStartDoc = 5;
inline constexpr int kDocumentEventStartPage = 6;
inline constexpr int kDocumentEventStartDocPost = 13;
using DocumentEventHook = std::function<void(int event, SURFOBJ* so)>;

// Prints the pages; *pages_sent counts the pages DrvSendPage took. False
// with one line in *error: "DrvStartDoc failed", "DrvEndDoc failed",
// "FILE: page N: DrvStartPage failed" (or DrvSendPage), the player's
// "FILE:LINE: reason" (a drawing call the driver refused names its entry:
// "FILE:LINE: DrvFillPath failed"), "FILE: page N: DrvStartBanding failed"
// (or DrvNextBand, or "DrvNextBand never ended the page" after more bands
// than the page has rows); a reset that fails names its statement's line
// ("FILE:LINE: DrvResetPDEV failed", a file that is not a devmode, the new
// device's enable error). The answers of the escape and icm statements go
// to *answers when given (the transforms listed there are deleted already).
// `resets` (optional) receives the page numbers (1-based) before which the
// device was reset. `device` is disabled by the first reset; the devices of
// the resets live until the call returns. `events`, when set, is raised
// as DocumentEventHook says.
TAVO_GDI_API bool PrintDocument(const DriverModule& driver, EngineDevice& device,
                                std::u16string_view document_name, DWORD job_id,
                                const std::vector<PrintPage>& pages, size_t* pages_sent,
                                std::string* error, DeviceAnswers* answers = nullptr,
                                std::vector<size_t>* resets = nullptr,
                                const DocumentEventHook& events = nullptr);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_PRINT_JOB_H_
