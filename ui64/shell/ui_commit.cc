#include "ui64/shell/ui_commit.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_convert.h"
#include "common/devmode/devmode_merge.h"
#include "common/env/job_control.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/user/window.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_control_queries.h"
#include "ui64/core/ui_message_format.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/ui_common_block.h"
#include "ui64/shell/inst_preset_refresh.h"

namespace {

// Job-control item masks of the commit.
constexpr uint32_t kJcSyncMask = 14495;
constexpr uint32_t kJcNetworkKeyMask = 0x2000;
constexpr uint32_t kJcDocumentStoreMask = 0x189E;
constexpr uint32_t kJcUserCodeMask = 1;
constexpr DWORD kAuthNetworkKey = 0x4;  // of UiGetAuthCredentialMask
constexpr DWORD kAuthKindDevice = 4;    // the network key
// The advanced page and its network-key edit.
constexpr uint32_t kAdvancedPage = 4019;
constexpr uint32_t kNetworkKeyControl = 2988;
constexpr int kRefreshCommit = 3;
constexpr int kRefreshDocumentSheet = 4;
// PRINTER_INFO_7 with DSPRINT_UPDATE: refreshes the directory entry.
constexpr DWORD kDsPrintUpdate = 0x2;
struct PrinterInfo7 {
  LPWSTR object_guid = nullptr;
  DWORD action = 0;
};

DEVMODEW* LiveDevmode(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }

bool HasBlock(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

// The sheet's callback told that the changes were taken.
void TellSheetOk(const UiStateBlock* block) {
  auto callback = reinterpret_cast<UiComPropSheetFn>(block->sheet_callback);
  if (callback != nullptr) callback(block->sheet_handle, kUiCpsSetResult, 0, kUiCpsOk);
}

// The network key is not kept: emptied in the settings, in the sheet's
// buffer and in the advanced page's edit when the page shows it.
void ForgetNetworkKey(StgContext* ctx, UiStateBlock* block) {
  if (const StgItemRow* row = StgFindEntry(&ctx->tables, kStgIdAuthenticationNetworkKey))
    StgSetStringValue(ctx, row, u"");
  InstJobControlStoreItems(ctx, kJcNetworkKeyMask);
  if (block == nullptr) return;
  StgWipe(block->key_text, sizeof(block->key_text));
  const StgDialogDef* page = StgFindDialog(&ctx->tables, kAdvancedPage);
  const StgControlDef* control =
      page != nullptr ? StgFindControlById(&ctx->tables, page, kNetworkKeyControl) : nullptr;
  if (control != nullptr && control->window != nullptr)
    SetWindowTextW(control->window, block->key_text);
}

LONG CommitDeviceSheet(StgContext* ctx) {
  UiStoreDeviceCredentials(ctx);
  // A user without the right to change the printer changes nothing
  // printer-wide, whatever the sheet's refresh put into the settings.
  if (!UiMayChangePrinter(ctx)) return 1;
  InstRunPresetRefresh(ctx, 1);
  return UiSavePrinterWideSettings(ctx);
}

}  // namespace

bool UiMayChangePrinter(const StgContext* ctx) {
  const UiStateBlock* block = UiGetStateBlock(ctx);
  return block == nullptr || block->sheet_kind != kUiSheetDevice || block->change_permission != 0;
}

void UiStoreDeviceCredentials(StgContext* ctx) {
  if (!HasBlock(ctx)) return;
  const DWORD auth = UiGetAuthCredentialMask(ctx, kAuthKindDevice);
  InstJobControlOpen(ctx);
  if ((auth & kAuthNetworkKey) != 0) {
    InstJobControlStoreItems(ctx, kJcNetworkKeyMask);
  } else {
    ForgetNetworkKey(ctx, UiGetStateBlock(ctx));
  }
  if (StgGetValue(ctx, kStgIdPrnFuncAuthenticationMode) == 0)
    StgSetValue(ctx, kStgIdPrnFuncAuthenticationSecureMode, 0);
  InstJobControlClose(ctx);
}

int UiCopyDevmodeToCaller(const DEVMODEW* source, const DEVMODEW* in, DEVMODEW* out,
                          StgContext* ctx) {
  if (out == nullptr) return -1;
  if (source == nullptr) return 0;
  const size_t source_total = size_t{source->dmSize} + source->dmDriverExtra;
  if (source_total > kStgDevmodeSize) return 0;
  if (in == nullptr) {
    std::memmove(out, source, source_total);
    return 1;
  }
  // Sizes first: `in` may be `out`.
  WORD spec = source->dmSpecVersion, size = source->dmSize;
  if (in->dmSize < source->dmSize) {
    spec = in->dmSpecVersion;
    size = in->dmSize;
  }
  WORD driver_version = source->dmDriverVersion, extra = source->dmDriverExtra;
  const bool take_private =
      in->dmDriverExtra >= source->dmDriverExtra ||
      (in->dmDriverExtra == 0 && ctx != nullptr && StgGetValue(ctx, kStgIdHidden3Func0) != 0);
  if (!take_private) {
    driver_version = in->dmDriverVersion;
    extra = in->dmDriverExtra;
  }
  // The caller's buffer holds what this module said it needs, no more.
  if (size_t{size} + extra > kStgDevmodeSize || size < kStgMinPublicDevmodeSize) return 0;
  out->dmSpecVersion = spec;
  out->dmSize = size;
  out->dmDriverVersion = driver_version;
  out->dmDriverExtra = extra;
  return StgConvertDevmode(source, source_total, out, kStgDevmodeSize) > 0 ? 1 : 0;
}

BOOL UiPrinterHasStoredDevmode(HANDLE printer) {
  auto* info2 = static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(printer, 2));
  const BOOL has = info2 != nullptr && info2->pDevMode != nullptr;
  StgFreeMem(info2);
  return has;
}

LONG UiWriteDevmodeOut(StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (!HasBlock(ctx) || block == nullptr) return 0;
  const uint32_t fmode = block->document_mode;
  if ((fmode & (kUiDmUpdate | kUiDmCopy)) == 0) return 1;
  if ((fmode & kUiDmCopy) != 0) UiExportCommonBlock(ctx);
  InstJobControlSyncItems(ctx, kJcSyncMask);
  DEVMODEW* live = LiveDevmode(ctx);
  const DEVMODEW* in = block->document_in;
  DEVMODEW* out = block->document_out;
  LONG result = 1;
  const auto copy_out = [&] {
    // Read before the copy: an application may pass one buffer as both.
    const bool in_asks = UiDevmodeAsksCollate(in);
    if (UiCopyDevmodeToCaller(live, in, out, ctx) != 1) {
      result = 0;
      return;
    }
    UiApplyCollateRule(ctx, in_asks, out);
  };
  if ((fmode & kUiDmCopy) != 0 || (ctx->ws->mode & kUiModeAlwaysCopy) != 0) {
    // The sheet says why it stays open: not with an error left over from
    // an earlier step that went on.
    if (out == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    copy_out();
  } else {
    if (out != nullptr) copy_out();
    UiApplyCollateRule(ctx, false, live);
  }
  UiNoteCall("UiWriteDevmodeOut fmode=0x%x -> %d", fmode, result);
  return result;
}

LONG UiWriteDevmodeOutAndStore(StgContext* ctx) {
  const LONG written = UiWriteDevmodeOut(ctx);
  const DWORD error = GetLastError();
  // The stores' own answer: the devmode alone does not carry what the user
  // chose, so a store that refused its write fails the commit.
  const bool stored = HasBlock(ctx) && EnvWriteSettingsAllTaken(ctx->printer, ctx);
  // The first failure is the one reported.
  if (written != 1) SetLastError(error);
  return written == 1 && stored ? 1 : 0;
}

LONG UiRefreshAndWriteOut(StgContext* ctx, int refresh_mode) {
  if (!HasBlock(ctx)) return 0;
  StgRefreshPublicFields(LiveDevmode(ctx), ctx, refresh_mode);
  return UiWriteDevmodeOutAndStore(ctx);
}

LONG UiCommitDocumentWriteOut(StgContext* ctx) { return UiRefreshAndWriteOut(ctx, kRefreshCommit); }

LONG UiSavePrinterWideSettingsMode(StgContext* ctx, int refresh_mode) {
  if (!HasBlock(ctx)) return 0;
  StgRefreshPublicFields(LiveDevmode(ctx), ctx, refresh_mode);
  const BOOL saved = InstSavePrinterWideSettings(ctx->printer, ctx);
  UiNoteCall("InstSavePrinterWideSettings -> %d", saved);
  return saved != FALSE ? 1 : 0;
}

LONG UiSavePrinterWideSettings(StgContext* ctx) {
  return UiSavePrinterWideSettingsMode(ctx, kRefreshCommit);
}

LONG UiCommitSheetSettings(StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (!HasBlock(ctx) || block == nullptr) return 0;
  if (block->sheet_kind == kUiSheetDevice) return CommitDeviceSheet(ctx);
  InstJobControlOpen(ctx);
  InstJobControlStoreItems(ctx, kJcDocumentStoreMask);
  InstJobControlLoadItems(ctx, kJcUserCodeMask);
  InstJobControlClose(ctx);
  return UiRefreshAndWriteOut(ctx, kRefreshDocumentSheet);
}

LONG UiApplySheetSettings(StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (!HasBlock(ctx) || block == nullptr) return 0;
  const BYTE present_ui_mode = StgGetStateByte(ctx, kStgIdPresentUIMode);
  block->apply_done = 1;
  const LONG result = UiCommitSheetSettings(ctx);
  // The steps after the commit must not leave their own error as its
  // reason: the sheet shows it.
  const DWORD error = GetLastError();
  // Later change detection compares against what was applied.
  StgFreeBaselineSettings(ctx);
  StgSaveBaselineSettings(ctx);
  EnvJobControlLoadFields(ctx, kJcSyncMask);
  StgSetStateByte(ctx, kStgIdPresentUIMode, present_ui_mode);
  // A failed commit keeps the sheet open: only a success is reported OK.
  if (result != 1) SetLastError(error);
  if (block->sheet_callback == nullptr || result != 1) return result;
  if (block->sheet_kind == kUiSheetDevice) {
    PrinterInfo7 info7{.object_guid = nullptr, .action = kDsPrintUpdate};
    SetPrinterW(ctx->printer, 7, reinterpret_cast<LPBYTE>(&info7), 0);
    TellSheetOk(block);
  } else if ((block->document_mode & (kUiDmUpdate | kUiDmCopy)) != 0) {
    TellSheetOk(block);
  }
  return result;
}

UiCommitTakeBack::UiCommitTakeBack(StgContext* ctx) : ctx_(ctx) {
  const StgSettingsBlock* baseline =
      ctx != nullptr && ctx->ws != nullptr ? ctx->ws->baseline : nullptr;
  if (baseline == nullptr) return;
  baseline_ = static_cast<StgSettingsBlock*>(StgAllocZero(sizeof(StgSettingsBlock)));
  if (baseline_ != nullptr)
    StgCopyBlockKeepPointers(baseline_, baseline);
  else
    baseline_lost_ = true;
}

UiCommitTakeBack::~UiCommitTakeBack() { StgFreeWiped(baseline_); }

bool UiCommitTakeBack::TakeBack() {
  // A record refused at the start noted nothing: every write stands.
  const bool noted = undo_.active();
  const bool put_back = undo_.Undo();
  // The font tables' copies stay: their writes stood.
  if (baseline_ != nullptr && ctx_->ws->baseline != nullptr)
    StgCopyBlockKeepPointers(ctx_->ws->baseline, baseline_);
  return noted && put_back && !baseline_lost_;
}

namespace {

// The English texts of the notice's strings, for a library without them.
constexpr char16_t kNotPutBackEnglish[] =
    u"The printer's stored settings are not as they were before OK: these could not be put back:";
constexpr char16_t kNotTakenBackEnglish[] =
    u"The printer's stored settings are not as they were before OK: what it stored could not be "
    u"taken back.";
constexpr char16_t kPrinterDataPlaceEnglish[] = u"printer data %s";

std::u16string LibraryText(StgContext* ctx, uint32_t id, const char16_t* english) {
  WCHAR text[512] = {};
  EnvLoadString(ctx, id, text, std::size(text), FALSE);
  return text[0] != 0 ? text : english;
}

// A printer-data value's place through the library's format; the name is
// a value of it, never read as a format.
std::u16string PrinterDataPlace(StgContext* ctx, const std::u16string& format,
                                std::u16string_view value) {
  const std::u16string name(value);
  const UiMessageArg args[] = {UiMessageArg::Text(name.c_str())};
  HMODULE library = EnvLoadResourceModule(ctx);
  size_t needed = 0;
  UiFormatResourceMessage(library, nullptr, 0, &needed, format.c_str(), args);
  std::u16string line(needed, u'\0');
  line.resize(
      UiFormatResourceMessage(library, line.data(), line.size(), nullptr, format.c_str(), args));
  return line;
}

}  // namespace

std::u16string UiNotAsBeforeNotice(StgContext* ctx, const std::vector<std::u16string>& places) {
  if (places.empty()) return LibraryText(ctx, kUiStringNotTakenBack, kNotTakenBackEnglish);
  std::u16string notice = LibraryText(ctx, kUiStringNotPutBack, kNotPutBackEnglish);
  std::u16string value_format;
  for (const std::u16string& place : places) {
    notice += u"\r\n";
    const std::u16string_view value = EnvStoreUndo::PrinterDataName(place);
    if (value.empty()) {
      notice += place;
      continue;
    }
    if (value_format.empty())
      value_format = LibraryText(ctx, kUiStringPrinterDataPlace, kPrinterDataPlaceEnglish);
    notice += PrinterDataPlace(ctx, value_format, value);
  }
  return notice;
}
