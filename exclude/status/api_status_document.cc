/*
 * Serves the document codes by moving 32-bit record values into and out of the settings, and by
 * restoring or describing a settings file. Single values and job actions find their setting
 * through the status table row of the code; resolution and colour planes name their settings
 * directly. Values are tested before they are written. The settings file path is the long one:
 * path, locked values and header are checked in turn, then the restore runs, and the transfer
 * result it leaves in the context decides whether the stores are updated.
 */
#include "exclude/status/api_status_document.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

#include "common/devmode/derived_settings.h"
#include "common/devmode/validation.h"
#include "common/dsc/capabilities.h"
#include "common/env/api_bridges.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/ini_text.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_engine.h"
#include "common/env/settings_file_text.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/static_tables.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_resolution.h"
#include "exclude/driver/api_tables.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_stores.h"
#include "platform/base/wstr.h"

namespace {

constexpr uint32_t kPlainRecordBytes = 32;
constexpr size_t kValueOffset = 4;
// Print methods under which a settings file is not restored.
constexpr uint64_t kNoFileMethods[] = {3, 5, 7};
// Job-control items a restored file hands on: field 1 is loaded, these are
// stored.
constexpr uint32_t kJobControlLoaded = 0x1;
// One bit for each call of ApiStoreJobControlItem; the set walks the list in this order after the
// restore.
constexpr uint32_t kJobControlStored[] = {0x2, 0x4, 0x8, 0x10, 0x80, 0x800};
// Devmode field bits that a single-value set also raises.
struct FieldBit {
  uint32_t code;
  DWORD bit;
};
constexpr FieldBit kFieldBits[] = {
    {2, DM_DEFAULTSOURCE}, {5, DM_COLOR}, {6, DM_ORIENTATION}, {9, DM_COPIES}};

DEVMODEW* Live(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }

// The setting a single-value code carries: its row's main setting.
uint32_t SettingOf(uint32_t code) {
  const ApiStatusEntry* row = ApiFindStatusRow(code, static_cast<int32_t>(kApiStatusLowRows),
                                               static_cast<int32_t>(kApiHighBase) + 12);
  // 0 means that the code has no usable setting. Every caller must treat it as a failure, since it
  // is not an id to read or write.
  return row != nullptr ? row->main_setting : 0;
}

// Tests the id first, so a code without a setting is refused before the validation sees it.
bool Allowed(StgContext* ctx, uint32_t id, uint32_t value) {
  return id != 0 && StgIsValueAllowed(id, value, ctx) == 1;
}

uint32_t Stored(const StgContext* ctx, uint32_t id) {
  return static_cast<uint32_t>(StgGetValue(ctx, id));
}

// The record's path in UTF-16: terminated inside its 260 bytes, absolute
// and present; else last error 10 (the reason for an unterminated field is
// the same: there is no usable path).
bool RecordPath(StgContext* ctx, const void* record, WCHAR (&path)[kStgPathChars + 1]) {
  // The terminator is looked for first, so that the field is handed on as a string only when it
  // ends inside its 260 bytes. The last error is set here, and callers just return -1.
  const char* field = static_cast<const char*>(record) + kApiRecordPathOffset;
  if (std::memchr(field, 0, kApiRecordPathBytes) == nullptr ||
      EnvAnsiToWide(path, field, static_cast<int>(std::size(path))) == nullptr ||
      !EnvIsAbsolutePath(path) || !EnvFileExists(path)) {
    ApiSetContextLastError(ctx, kApiErrorSettingsFile);
    return false;
  }
  return true;
}

// Whether a restore of the file would transfer anything: it reads and
// passes its checks, and the header of the section the restore takes (the
// driver's when the file has a header there, else the printer's) is this
// printer's. Checked on its own, before any restore: a restore runs its
// store fix-ups (stamp, custom sizes, quality set, authentication modes)
// even for a header it refuses, and a get or a refused set must not store
// anything. The header check may convert an older file's values: it runs
// inside a change that is rolled back.
bool HeaderAccepted(StgContext* ctx, LPCWSTR path) {
  std::string text;
  if (EnvLoadSettingsFile(path, &text, nullptr) != EnvSettingsFileLoad::kLoaded) return false;
  LPCWSTR section = EnvGetPrinterSectionName(ctx);
  LPCWSTR driver = EnvGetDriverName(ctx);
  WCHAR version[16] = {};
  // The default text \"*\" marks a missing version key: if it comes back, the file has no driver
  // header and the printer section stays selected.
  if (driver != nullptr) EnvIniReadString(driver, kEnvVersionKey, u"*", version, 16, path);
  if (driver != nullptr && WStrCmp(version, u"*") != 0) section = driver;
  // A successful StgBeginChange must be matched by the StgEndChange below, so nothing may return
  // between the two. The failures on this line leave before a change is open.
  if (section == nullptr || StgBeginChange(ctx) < 0) return false;
  DWORD cursor = 0;
  const BOOL ok =
      EnvCheckFileHeader(path, section, kEnvFileRead | kEnvFileWhole, ctx,
                         EnvFindIniTextSection(section, text.c_str()), nullptr, &cursor, TRUE);
  StgEndChange(ctx, TRUE);
  return ok != FALSE;
}

// Two-character "\n" sequences become CR LF, in place.
void ExpandLineBreaks(WCHAR* text) {
  // Two characters replace two characters, so the text keeps its length and needs no larger
  // buffer. A backslash at the very end is left alone, because the character after it is the
  // terminator.
  for (; text[0] != 0; ++text) {
    if (text[0] == u'\\' && text[1] == u'n') {
      text[0] = u'\r';
      text[1] = u'\n';
      ++text;
    }
  }
}

}  // namespace

int ApiSetSingleValue(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t id = SettingOf(code);
  const uint32_t value = ApiRecordU32(record, kValueOffset);
  if (!Allowed(ctx, id, value) || !StgSetValue(ctx, id, value)) return -1;
  // Raised only after the value is stored, so a refused set leaves dmFields alone. Code 9, for
  // example, raises DM_COPIES; a code outside the table raises nothing.
  for (const FieldBit& f : kFieldBits)
    if (f.code == code) Live(ctx)->dmFields |= f.bit;
  return 1;
}

int ApiCheckSingleValue(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t id = SettingOf(code);
  return id != 0 && Stored(ctx, id) == ApiRecordU32(record, kValueOffset) ? 1 : -1;
}

int ApiGetSingleValue(StgContext* ctx, uint32_t code, void* record, uint32_t) {
  const uint32_t id = SettingOf(code);
  // Tested before the record, so a code without a setting answers -1 even to a size query.
  if (id == 0) return -1;
  if (record != nullptr) ApiPutRecordU32(record, kValueOffset, Stored(ctx, id));
  return static_cast<int>(kPlainRecordBytes);
}

int ApiSetJobAction(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode) {
  // Tested before the value is stored, so a missing tool leaves the setting unchanged.
  if (code == kApiStatusJobBinding && !EnvIsCompanionToolInstalled(kEnvCompanionJobBinding, ctx))
    return -1;
  if (ApiSetSingleValue(ctx, code, record, changes, mode) != 1) return -1;
  // Comes after the single value is stored, as the action word belongs to the setting just
  // written.
  ApiWriteActionSetting(ctx, StgFindEntry(&ctx->tables, SettingOf(code)));
  return 1;
}

int ApiSetSettingsFile(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  // The method is judged as it stands before the restore, which may itself replace the settings.
  const uint64_t method = StgGetValue(ctx, kStgIdPrnMethod);
  for (uint64_t m : kNoFileMethods)
    if (method == m) return -1;
  WCHAR path[kStgPathChars + 1] = {};
  if (!RecordPath(ctx, record, path)) return -1;
  // Locked values are compared before the restore; afterwards the current values to compare with
  // could already be the file's.
  if (StgAnyAdminLock(ctx)) {
    LPCWSTR section = EnvGetPrinterSectionName(ctx);
    if (section == nullptr) {
      ApiSetContextLastError(ctx, kApiErrorInternal);
      return -1;
    }
    if (!EnvCheckLockedValuesInFile(ctx, path, section, 0)) return -1;
  }
  // Stops a file with a foreign header here, because the restore would run its store fix-ups even
  // for a header it refuses.
  if (!HeaderAccepted(ctx, path)) {
    ApiSetContextLastError(ctx, kApiErrorTransfer);
    return -1;
  }
  ctx->ws->chapter_limits_loaded = TRUE;
  EnvRestoreSettingsFromFile(ctx->printer, path, 0, ctx);
  // Reads the margin selection after the restore, so the value now in force decides: 0 resets the
  // shift settings.
  if (StgGetValue(ctx, kStgIdFuncSelectMargin) == 0) ApiResetShiftSettings(ctx);
  ApiJcLoadFields(ctx, kJobControlLoaded);
  for (uint32_t bit : kJobControlStored) ApiStoreJobControlItem(ctx, bit);
  // The restore reports through the context, not through a value used here. At this point settings
  // may already have been written, so a -1 relies on the dispatcher's rollback to undo them.
  const uint32_t result = StgGetTransferResult(ctx);
  if (result == kEnvTransferHeaderRefused || result == kEnvTransferUnreadable) {
    ApiSetContextLastError(ctx, kApiErrorTransfer);
    return -1;
  }
  // Reached only when the transfer was neither refused nor unreadable, so a failed restore does
  // not get this far into the stores.
  ApiStoreSettingsAll(ctx);
  return 1;
}

int ApiGetSettingsFile(StgContext* ctx, uint32_t, void* record, uint32_t) {
  // A size query must return first, because the path is an input read from the record.
  if (record == nullptr) return static_cast<int>(kApiSettingsFileRecordBytes);
  WCHAR path[kStgPathChars + 1] = {};
  if (!RecordPath(ctx, record, path)) return -1;
  // A get only reads the file: the header decides, and neither the handle's
  // settings nor the stores change.
  if (!HeaderAccepted(ctx, path)) {
    ApiSetContextLastError(ctx, kApiErrorTransfer);
    return -1;
  }
  LPCWSTR section = EnvGetPrinterSectionName(ctx);
  WCHAR name[kApiRecordNameBytes + 1] = {};
  WCHAR comment[kApiRecordCommentBytes + 1] = {};
  // Without a section both texts stay empty and are still written, so the caller does not keep old
  // text in the record.
  if (section != nullptr) {
    EnvIniReadString(section, u"wdmPresetName", u"", name, kApiRecordNameBytes, path);
    EnvIniReadString(section, u"wdmPresetComment", u"", comment, kApiRecordCommentBytes, path);
  }
  // Must run before the conversion below, since it works on the UTF-16 text.
  ExpandLineBreaks(comment);
  auto* bytes = static_cast<char*>(record);
  EnvWideToAnsi(bytes + kApiRecordNameOffset, name, static_cast<int>(kApiRecordNameBytes));
  EnvWideToAnsi(bytes + kApiRecordCommentOffset, comment, static_cast<int>(kApiRecordCommentBytes));
  return static_cast<int>(kApiSettingsFileRecordBytes);
}

int ApiSetResolution(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const uint32_t value = ApiRecordU32(record, kValueOffset);
  switch (ApiGetResolutionForm(ctx)) {
    case 1:
      if (!Allowed(ctx, kStgIdDstResolutionBoth, value)) return -1;
      StgSetValue(ctx, kStgIdDstResolutionBoth, value);
      ApiApplyResolutionActions(ctx);
      StgSyncResolutionFromDst(Live(ctx), ctx);
      return 1;
    case 0: {
      // Only the low 16 bits select the entry: 0x10002 finds the same one as 2.
      const StgResolution* entry = DscFindResolutionEntry(value & 0xFFFF);
      if (entry == nullptr) {
        ApiSetContextLastError(ctx, kApiErrorInternal);
        return -1;
      }
      if (!Allowed(ctx, kStgIdDstResolutionW, entry->x_dpi)) return -1;
      // This form stores a single dpi, the entry's x_dpi. The sync after it must follow the store,
      // as it derives the other resolution values from this setting.
      StgSetValue(ctx, kStgIdDstResolutionW, entry->x_dpi);
      StgSyncResolutionFromDst(Live(ctx), ctx);
      return 1;
    }
    default:
      ApiSetContextLastError(ctx, kApiErrorInternal);
      return -1;
  }
}

int ApiGetResolution(StgContext* ctx, uint32_t, void* record, uint32_t) {
  uint32_t value = 0;
  switch (ApiGetResolutionForm(ctx)) {
    case 1:
      value = Stored(ctx, kStgIdDstResolutionBoth);
      break;
    case 0: {
      const uint32_t dpi = Stored(ctx, kStgIdDstResolutionW);
      // Turns the stored dpi back into a resolution code by using it for both axes; 600 is looked
      // up as the pair 600 and 600. A result of 0 means that no code fits.
      value = DscMapResolutionPair(dpi, dpi);
      if (value == 0) return -1;
      break;
    }
    default:
      ApiSetContextLastError(ctx, kApiErrorInternal);
      return -1;
  }
  if (record != nullptr) ApiPutRecordU32(record, kValueOffset, value);
  return static_cast<int>(kPlainRecordBytes);
}

namespace {
// The order is the record's order: index i is read and written at byte 4 + 4 * i, so black, index
// 3, is at 16.
constexpr uint32_t kPlanes[] = {kStgIdPlaneUseCMYKCyan, kStgIdPlaneUseCMYKMagenta,
                                kStgIdPlaneUseCMYKYellow, kStgIdPlaneUseCMYKBlack};
constexpr size_t kPlaneOffset = 4;
}  // namespace

int ApiSetColourPlanes(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  uint32_t values[std::size(kPlanes)];
  bool any = false;
  for (size_t i = 0; i < std::size(kPlanes); ++i) {
    values[i] = ApiRecordU32(record, kPlaneOffset + 4 * i);
    any = any || values[i] != 0;
  }
  if (!any) return -1;
  // Tests all planes before the next loop writes the first, so a refused black value cannot leave
  // cyan changed.
  for (size_t i = 0; i < std::size(kPlanes); ++i)
    if (!Allowed(ctx, kPlanes[i], values[i])) return -1;
  for (size_t i = 0; i < std::size(kPlanes); ++i) StgSetValue(ctx, kPlanes[i], values[i]);
  return 1;
}

int ApiCheckColourPlanes(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  for (size_t i = 0; i < std::size(kPlanes); ++i)
    if (Stored(ctx, kPlanes[i]) != ApiRecordU32(record, kPlaneOffset + 4 * i)) return -1;
  return 1;
}

int ApiGetColourPlanes(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record != nullptr)
    for (size_t i = 0; i < std::size(kPlanes); ++i)
      ApiPutRecordU32(record, kPlaneOffset + 4 * i, Stored(ctx, kPlanes[i]));
  return static_cast<int>(kPlainRecordBytes);
}
