// The readers that turn the bidi library's answers into printer-wide
// settings (area 2): installed trays with their paper, feed orientation,
// media and lock, the trays the device designates for covers, marks,
// reverse covers and chapter separators, installed options, memory,
// firmware texts and the device's custom media. The full update (bidi.h)
// backs area 2 up and restores it when a reader answers 0.
//
// Every answer is outside input: sizes are bounded before anything is
// allocated (EnvBidiReadItem), counts are limited to the whole u32 entries
// read for them, names are scanned inside their buffer and texts are cut to
// their members and terminated.
//
// Thread safety: a context belongs to one thread.
#ifndef COMMON_ENV_BIDI_ITEMS_H_
#define COMMON_ENV_BIDI_ITEMS_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/env/bidi_api.h"
#include "common/stg/bidi_tables.h"

struct StgContext;

// The bidi function bits (state byte 722).
inline constexpr uint8_t kEnvBidiFuncCover = 0x01;
inline constexpr uint8_t kEnvBidiFuncMark = 0x02;
inline constexpr uint8_t kEnvBidiFuncChapter1 = 0x04;
inline constexpr uint8_t kEnvBidiFuncChapter2 = 0x08;
inline constexpr uint8_t kEnvBidiFuncChapter3 = 0x10;
inline constexpr uint8_t kEnvBidiFuncReverseCover = 0x40;

// The result of the first row whose code is `code`; 0 at the end row or
// for a null table.
uint16_t EnvBidiMapCode(uint32_t code, const StgBidiCodeRow* table);

// A tray column: the model-specific table when it is not empty, else the
// default.
enum class EnvBidiTrayColumn { kInstalled, kOrient, kPaper, kMedia, kLock, kValue };
const StgBidiCodeRow* EnvBidiTrayTable(EnvBidiTrayColumn column);
// The tray value of tray code `code` (0 without a row).
uint16_t EnvBidiTrayValue(uint32_t code);

// The candidate whose code stands earliest in the priority list; zero
// entries and codes outside the list are never taken; 0 when none is.
uint32_t EnvBidiPickTray(const uint32_t* list, size_t count);

// The readers of the full update, in this order; 1 goes on, 0 stops the
// update (a buffer could not be had).
int EnvBidiReadTrays(const EnvBidiApi* api, EnvBidiResult result, StgContext* ctx);
int EnvBidiReadOptions(const EnvBidiApi* api, EnvBidiResult result, StgContext* ctx);
int EnvBidiReadMemory(const EnvBidiApi* api, EnvBidiResult result, StgContext* ctx);
int EnvBidiReadSystemVersion(const EnvBidiApi* api, EnvBidiResult result, StgContext* ctx);
// Only under the custom-media condition (EnvBidiCustomMediaOn).
int EnvBidiReadCustomMedia(const EnvBidiApi* api, EnvBidiResult result, StgContext* ctx);
// Build features 11 and 12 and bit 0 of the model-list flag word.
bool EnvBidiCustomMediaOn(const StgContext* ctx);

// The full update's reading step: the installed-configuration groups 6-8
// set to 0, then the readers above in order; the first 0 stops the chain.
int EnvBidiReadConfiguration(const EnvBidiApi* api, EnvBidiDevice device, EnvBidiResult result,
                             StgContext* ctx);

// Category 15 after a complete full update: memory type, emulation
// version, device text. Always 1.
int EnvBidiReadDeviceInfo(const EnvBidiApi* api, EnvBidiDevice device, EnvBidiResult result,
                          StgContext* ctx);
// The partial update: the emulation version of category 15.
int EnvBidiReadEmulationVersion(const EnvBidiApi* api, EnvBidiDevice device, EnvBidiResult result,
                                StgContext* ctx);

// Where the device's default trays go in the job settings: 125 and 127
// from the cover tray, 123 from the mark tray, 408 from the reverse-cover
// tray, 1003 from chapter tray 1. A default tray of 0 is none: the device
// named no tray for the purpose.
struct EnvBidiTrayCopy {
  uint32_t from;
  uint32_t to;
};
std::span<const EnvBidiTrayCopy> EnvBidiDefaultTrayCopies();
// Whether a default tray may go into job setting `to`: its value list
// offers the tray. 0 (none named) is never offered, nor a tray the setting
// cannot hold (tray 4, 256, in the cover and slip-sheet trays' one byte).
bool EnvBidiJobOffersTray(const StgContext* ctx, uint32_t to, uint64_t tray);

// Copies the device's default trays into the job settings, unless a batch
// installation is pending. A default tray the job setting does not offer
// (0 among them) leaves that setting as it is.
void EnvBidiApplyDefaultTrays(StgContext* ctx);

#endif  // COMMON_ENV_BIDI_ITEMS_H_
