// The commit of a context's settings: the Apply of a sheet, the commit by
// sheet kind, the printer-wide save and the write-back of the devmode into
// the caller's buffer (DM_UPDATE / DM_COPY) with the collate rule.
//
// Every helper answers what the stores and the copy report: 1 when all of
// it succeeded, 0 when a store or the copy failed, so that the sheets and
// the document calls can show or pass on a failed save.
//
// The caller's output devmode is sized by an earlier size call of this
// module (kStgDevmodeSize bytes): nothing is ever written past that, and
// the input devmode is only read for its sizes and collate fields.
//
// Thread safety: a context belongs to one thread at a time.
#ifndef UI64_SHELL_UI_COMMIT_H_
#define UI64_SHELL_UI_COMMIT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/env/store_undo.h"
#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgSettingsBlock;

// fMode bits of the document calls beside DM_IN_BUFFER / DM_OUT_BUFFER.
inline constexpr uint32_t kUiDmUpdate = 0x1;  // DM_UPDATE: the context's devmode
inline constexpr uint32_t kUiDmCopy = 0x2;    // DM_COPY (DM_OUT_BUFFER)
inline constexpr uint32_t kUiDmPrompt = 0x4;  // DM_PROMPT (DM_IN_PROMPT)
inline constexpr uint32_t kUiDmModify = 0x8;  // DM_MODIFY (DM_IN_BUFFER)
// The context mode word's bit that makes every write-out copy.
inline constexpr uint32_t kUiModeAlwaysCopy = 0x02000000;

// PSN_APPLY: commits, takes a new baseline and tells the sheet. The
// commit's answer; a failed commit leaves its own reason as the last error.
LONG UiApplySheetSettings(StgContext* ctx);
// By sheet kind: the device sheet saves the printer-wide settings, the
// document sheet writes out. The save's answer.
// False for a device sheet opened without the right to change the printer
// (DPS_NOPERMISSION): its commit and its end store nothing printer-wide.
bool UiMayChangePrinter(const StgContext* ctx);
LONG UiCommitSheetSettings(StgContext* ctx);
// The device sheet's credentials at its commit: the network key sent to
// the job-control component when the authentication mask keeps it, else
// emptied in the settings, the sheet's buffer and the advanced page's edit
// (then sent empty); the secure authentication mode cleared with the
// authentication mode.
void UiStoreDeviceCredentials(StgContext* ctx);
// UiRefreshAndWriteOut(ctx, 3).
LONG UiCommitDocumentWriteOut(StgContext* ctx);
// The derived public fields refreshed by `refresh_mode`, then
// UiWriteDevmodeOutAndStore.
LONG UiRefreshAndWriteOut(StgContext* ctx, int refresh_mode);
// UiWriteDevmodeOut, then the printer-wide stores of areas 3 and 1.
LONG UiWriteDevmodeOutAndStore(StgContext* ctx);
// The printer-wide settings and font tables saved (refresh mode 3).
LONG UiSavePrinterWideSettings(StgContext* ctx);
LONG UiSavePrinterWideSettingsMode(StgContext* ctx, int refresh_mode);
// The devmode written out by the context's document mode: nothing without
// DM_UPDATE and DM_COPY (1); DM_COPY (or the always-copy mode) into
// pdmOut, DM_UPDATE into pdmOut when given and into the context's own
// devmode, each with the collate rule. 0 when pdmOut was to be written and
// nothing could be copied into it (ERROR_INVALID_PARAMETER without pdmOut).
LONG UiWriteDevmodeOut(StgContext* ctx);
// Copies `source` (the context's devmode, kStgDevmodeSize bytes) into
// `out` with sizes negotiated against `in` (null: the source's sizes): 1
// on success, 0 when nothing was copied, -1 without `out`. Never more than
// kStgDevmodeSize bytes are written.
int UiCopyDevmodeToCaller(const DEVMODEW* source, const DEVMODEW* in, DEVMODEW* out,
                          StgContext* ctx);
// 1 when the printer's PRINTER_INFO_2 has a devmode; 0 also when it cannot
// be read.
BOOL UiPrinterHasStoredDevmode(HANDLE printer);

// A commit a later step may take back (the device sheet's, when the lock
// keys it carries cannot be written). While it is open, the store writes
// of this thread are noted (EnvStoreUndo) and the baseline the commit
// replaces is kept; TakeBack puts the stores and the baseline back, so the
// stored settings are as they were and the next commit writes them again.
// Writes of other stores (the job-control library, the font tables) stand.
class UiCommitTakeBack {
 public:
  explicit UiCommitTakeBack(StgContext* ctx);
  ~UiCommitTakeBack();
  UiCommitTakeBack(const UiCommitTakeBack&) = delete;
  UiCommitTakeBack& operator=(const UiCommitTakeBack&) = delete;

  // The commit is over: later writes are not noted.
  void Committed() { undo_.StopNoting(); }
  // False when the commit is not all taken back: a noted place could not
  // be put back (named in not_put_back() and on the debug output), the
  // writes were not noted (another record was open on the thread) or the
  // baseline could not be kept (no memory), so the next commit would not
  // see the settings as changed. The last error is kept.
  bool TakeBack();
  // The places the take-back could not put back (see EnvStoreUndo).
  const std::vector<std::u16string>& not_put_back() const { return undo_.not_put_back(); }

 private:
  StgContext* ctx_;
  EnvStoreUndo undo_;
  StgSettingsBlock* baseline_ = nullptr;
  bool baseline_lost_ = false;  // there was one and no copy could be made
};

// The resource strings of the sentence below: the driver's own, beside
// the IDs whose roles are fixed.
inline constexpr uint32_t kUiStringNotPutBack = 64091;
inline constexpr uint32_t kUiStringNotTakenBack = 64092;
inline constexpr uint32_t kUiStringPrinterDataPlace = 64093;  // "%s": the value's name
// The sentence a failed OK's box adds when the stores are not as they were
// before it, in the resource library's language: with `places` (as
// not_put_back() names them), the put-back sentence and each place on a
// line of its own, a printer-data value through kUiStringPrinterDataPlace;
// with none, the take-back sentence. A library without these strings (an
// older one) gives the English text.
std::u16string UiNotAsBeforeNotice(StgContext* ctx, const std::vector<std::u16string>& places);

#endif  // UI64_SHELL_UI_COMMIT_H_
