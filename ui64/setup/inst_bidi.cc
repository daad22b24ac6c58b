/*
 * Decides whether a printer's bidirectional data has to be asked for, runs or delegates that
 * query, and copies the reported default trays into the job's settings. InstRefreshBidiInfo makes
 * the decision: it either calls EnvBidiSetAvailable itself or broadcasts a group event so that a
 * page does the asking. InstApplyBidiResults works on values already in the context and does
 * nothing while extended bidi is on. The extended flag is looked up in the INI first and in
 * printer data only when the INI lacks the key, and InstSetBidiExFlag writes by the same choice.
 */
#include "ui64/setup/inst_bidi.h"

#include <string>

#include "common/env/bidi.h"
#include "common/env/bidi_items.h"
#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/env/setup_services.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/group_rows.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/handle.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/spool/spooler.h"
#include "platform/user/message_box.h"
#include "ui64/setup/inst_folders.h"

namespace {

constexpr uint32_t kSyncMessageString = 7002;
constexpr size_t kMessageChars = 1024;

inst_test::SyncMessageSink g_sync_sink = nullptr;

// Whether this printer's values live in the bidi INI at all.
bool UsesBidiIni(StgContext* ctx) { return StgGetRemotePrinterFlag(ctx) != 1; }

// Extended bidi as stored, without the rewrite fallback.
bool StoredBidiEx(StgContext* ctx) {
  // A key present in the INI settles the question even when it is 0: printer data holding 1 is
  // then not read.
  if (InstHasBidiExFlagIni(ctx)) return InstGetBidiExFlagIni(ctx) != FALSE;
  DWORD value = 0;
  // Only bit 0 counts, so a stored 2 reads as off and a stored 3 as on.
  return InstReadBidiExFlagData(ctx->printer, &value) && (value & 1) != 0;
}

INT ReadBidiIniInt(StgContext* ctx, LPCWSTR key, INT def) {
  WCHAR path[kEnvPathChars] = {};
  // The default also stands for a path that cannot be built. With kEnvBidiFlagAbsent as the
  // default, both cases read as an absent key.
  if (!EnvGetBidiIniPath(path, ctx)) return def;
  return EnvIniReadInt(EnvGetPrinterSectionName(ctx), key, def, path);
}

void ClearText(StgContext* ctx, uint32_t id) {
  if (const StgItemRow* row = StgFindEntry(&ctx->tables, id)) StgSetStringValue(ctx, row, u"");
}

}  // namespace

BOOL InstReadBidiFuncData(HANDLE printer, BYTE* value) {
  if (value == nullptr) return FALSE;
  // Read into a local, so that a failed read leaves 0 in the caller's variable and not a partial
  // value.
  BYTE read = 0;
  const BOOL ok = EnvGetBidiFunc(printer, &read);
  *value = ok ? read : 0;
  return ok;
}

BOOL InstReadBidiExFlagData(HANDLE printer, DWORD* value) {
  if (value == nullptr) return FALSE;
  DWORD read = 0;
  const BOOL ok = EnvGetPrinterDataExact(printer, &read, sizeof(read), kInstBidiExFlagValue);
  *value = ok ? read : 0;
  return ok;
}

BOOL InstWriteBidiExFlagData(HANDLE printer, DWORD value) {
  return EnvSetPrinterDataBinary(printer, &value, sizeof(value), kInstBidiExFlagValue);
}

BOOL InstHasBidiExFlagIni(StgContext* ctx) {
  if (ctx == nullptr || !UsesBidiIni(ctx)) return FALSE;
  // A key that holds the marker number itself looks the same as a missing one, so that number must
  // not be stored as a flag value.
  return ReadBidiIniInt(ctx, kEnvBidiExFlagKey, kEnvBidiFlagAbsent) != kEnvBidiFlagAbsent;
}

BOOL InstGetBidiExFlagIni(StgContext* ctx) {
  if (ctx == nullptr || !UsesBidiIni(ctx)) return FALSE;
  return ReadBidiIniInt(ctx, kEnvBidiExFlagKey, 0) != 0;
}

BOOL InstSetBidiExFlag(StgContext* ctx) {
  if (ctx == nullptr) return FALSE;
  // Writes to the store that StoredBidiEx will consult. Printer data set to 1 while the INI has
  // the key at 0 would leave extended bidi off.
  if (InstHasBidiExFlagIni(ctx)) return EnvWriteBidiIniExFlag(ctx, TRUE);
  return InstWriteBidiExFlagData(ctx->printer, 1);
}

BOOL InstIsBidiExEnabled(StgContext* ctx) {
  if (ctx == nullptr) return FALSE;
  // The stored flag is tested first, so EnvRewriteBidiFlag is reached only when the flag is off.
  // Because of that call this is not a plain read; StoredBidiEx is the form without it.
  if (StoredBidiEx(ctx)) return TRUE;
  // A caller that may not rewrite printer data cannot keep the trays it
  // would copy: treat it as extended.
  return EnvRewriteBidiFlag(ctx) ? FALSE : TRUE;
}

void InstSetUnlessBidiEx(uint32_t setting_id, uint64_t value, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || StoredBidiEx(ctx)) return;
  StgSetValue(ctx, setting_id, value);
}

void InstApplyBidiResults(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  // Either condition stops the INI write at the end as well as the tray copies.
  if (InstIsBidiExEnabled(ctx) || EnvHasBatchInstallFile(ctx)) return;
  for (const EnvBidiTrayCopy& copy : EnvBidiDefaultTrayCopies()) {
    // 0 is no tray: the device named none for the purpose, so the job's
    // own tray stays (and so does the chapter tray the INI keeps); so does
    // a tray the job's list does not offer.
    const uint64_t tray = StgGetValue(ctx, copy.from);
    if (EnvBidiJobOffersTray(ctx, copy.to, tray)) InstSetUnlessBidiEx(copy.to, tray, ctx);
  }
  const uint64_t chapter = StgGetValue(ctx, kStgIdChapterDefTray1);
  if (!EnvBidiJobOffersTray(ctx, kStgIdChapterTray, chapter)) return;
  LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  LPCWSTR member = StgGetMemberName(&ctx->tables, kStgIdChapterTray);
  if (ini != nullptr && ini[0] != 0 && member != nullptr) {
    // Written as signed decimal text: 3 becomes "3", and 0xFFFFFFFF becomes "-1" through the cast.
    const std::u16string text = Utf8ToUtf16(std::to_string(static_cast<int32_t>(chapter)));
    EnvIniWriteString(EnvGetPrinterSectionName(ctx), member, text.c_str(), ini);
  }
}

int InstAskUiBidiRefresh(StgContext* ctx, void* page_data) {
  // The answer comes back in the record. It starts at 0, so a broadcast that no handler answers
  // returns 0.
  StgBidiDeviceQueryEvent record{page_data, 0};
  StgBroadcastGroupEvent(ctx, kStgEventBidiDeviceQuery, &record);
  return record.value;
}

int InstIsBidiRefreshPending(StgContext* ctx) {
  uint64_t answer = 0;
  StgBroadcastGroupEvent(ctx, kInstEventBidiRefreshPending, &answer);
  return static_cast<int>(static_cast<uint32_t>(answer));
}

int InstRefreshBidiInfo(StgContext* ctx, void* page_data) {
  if (ctx == nullptr) return 0;
  if (StgTestFeatureBit(kEnvBidiOffFeature) || !EnvIsBidiSupported(ctx)) return 1;
  // With the flag in the INI, printer data is not consulted: a set flag goes straight to
  // EnvBidiSetAvailable, a clear one makes the pages ask.
  if (UsesBidiIni(ctx) && EnvHasBidiIniFlag(ctx)) {
    return EnvGetBidiIniFlag(ctx) ? EnvBidiSetAvailable(ctx) : InstAskUiBidiRefresh(ctx, page_data);
  }
  // A refresh still pending on a page sends the question to the pages even though the flag in
  // printer data is set.
  if (!EnvIsBidiFlagSet(ctx->printer, ctx) || InstIsBidiRefreshPending(ctx) != 0)
    return InstAskUiBidiRefresh(ctx, page_data);
  const int result = EnvBidiSetAvailable(ctx);
  BYTE func = 0;
  // The result is not needed: a failed read leaves func at 0, and that is what the configured flag
  // then receives.
  InstReadBidiFuncData(ctx->printer, &func);
  StgSetBidiConfiguredFlag(ctx, func);
  return result;
}

BOOL InstFetchBidiConfigQuiet(StgContext* ctx) {
  return EnvBidiUpdate(ctx, nullptr, kEnvBidiQuietFetch) != 0;
}

BOOL InstFetchBidiWithProgress(StgContext* ctx, HWND owner) {
  if (StgTestFeatureBit(kEnvBidiOffFeature)) return TRUE;
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  if (!EnvIsBidiSupported(ctx)) return TRUE;
  int result = 0;
  // The probe comes before the wait window, so a device that does not answer it shows no window.
  // The result then stays 0 and both version texts are cleared, just as after a failed query.
  if (EnvIsBidiEnabled(ctx) && EnvBidiProbeDevice(ctx, kEnvBidiPartial)) {
    HWND window = InstShowWaitWindow(ctx, owner);
    result = EnvBidiRunQuery(kEnvBidiPartial, ctx);
    InstCloseWaitWindow(owner, window);
  }
  if (result == 0) {
    ClearText(ctx, kStgIdSystemVersion);
    ClearText(ctx, kStgIdEmulationVersion);
  }
  return result != 0;
}

void InstShowSyncMessage(StgContext* ctx, HWND owner) {
  WCHAR text[kMessageChars] = {};
  EnvLoadString(ctx, kSyncMessageString, text, kMessageChars, FALSE);
  LPCWSTR caption = ctx != nullptr ? EnvGetPrinterName(ctx) : u"";
  const UINT type = MB_OK | MB_ICONWARNING;
  if (g_sync_sink != nullptr) {
    g_sync_sink(text, caption, type);
    return;
  }
  MessageBoxW(owner, text, caption, type);
}

void InstEnsureBidiIni(StgContext* ctx) {
  WCHAR path[kEnvPathChars] = {};
  if (ctx == nullptr || !EnvGetBidiIniPath(path, ctx)) return;
  // Only a missing file is created. CREATE_ALWAYS on an existing one would empty it and lose the
  // flags it holds.
  if (!EnvFileExists(path)) {
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    static constexpr char kLineEnd[] = "\r\n";
    DWORD written = 0;
    WriteFile(file, kLineEnd, 2, &written, nullptr);
    CloseHandle(file);
  }
  InstApplyOpenDacl(path, kInstWalkFolderAlone);
}

namespace inst_test {
void SetSyncMessageSink(SyncMessageSink sink) { g_sync_sink = sink; }
}  // namespace inst_test
