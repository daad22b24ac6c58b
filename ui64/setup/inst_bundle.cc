/*
 * Applies a bundle, a settings file named in an INI, to a printer, and writes device items back to
 * the model's bundle. InstApplyBundleDefaultKst handles the administrator's bundle: it expands and
 * confines the name, loads into the live block, puts the kept identity back and imports the lists,
 * restoring the block if that import fails. Sizes, stamps and job control items follow only after
 * success. Once a name has been found, the directive is consumed on either outcome.
 * InstApplyModelDefaultBundle handles the model's bundle and takes only its printer-wide values
 * and lists.
 */
#include "ui64/setup/inst_bundle.h"

#include <cstring>
#include <string>

#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/preset_list.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_engine.h"
#include "common/env/stamps.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_deploy.h"
#include "ui64/setup/inst_directives.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_job_control.h"
#include "ui64/setup/inst_lists.h"
#include "ui64/setup/inst_log.h"

namespace {

constexpr WCHAR kUserCodeMember[] = u"tdmUserCode";
constexpr WCHAR kFreeSizeCountKey[] = u"FreeSizeCount";
constexpr size_t kUserCodeLimit = 8;
// Group flags of a bundle's language section and of its printer-wide part
// read without the user-code items.
constexpr uint32_t kLanguageSectionLoad = kEnvFileText;
constexpr uint32_t kPrinterWideRead = kEnvFileRead | kEnvFileText;
constexpr uint32_t kPrinterWideWrite = kEnvFileWrite | kEnvFileText;
constexpr uint32_t kJcUserCode = 0x1;
constexpr uint32_t kFirstDeviceItem = kStgIdServerLogCode;  // 10001; 10001-10003 left out
constexpr uint32_t kLastDeviceItem = kStgIdLockDstResolutionBoth;
constexpr uint32_t kFirstMediaItem = kStgIdPrintPostTray1Name;
constexpr uint32_t kLastMediaItem = kStgIdMedia16NameCharSet;

std::string Narrow(LPCWSTR text) { return Utf16ToUtf8(text != nullptr ? text : u""); }

// Tests the second character for a colon: C:\a.ini passes, while a bare a.ini or a \\server path
// does not. The Windows profile functions look for a bare name in the Windows directory, not
// beside the driver.
bool IsAbsoluteIni(LPCWSTR ini) { return ini != nullptr && ini[0] != 0 && ini[1] == u':'; }

// A name read whole into `buffer` (260 characters); a longer one is refused.
BOOL ReadName(LPCWSTR ini, LPCWSTR section, LPCWSTR key, LPWSTR buffer) {
  if (buffer == nullptr) return FALSE;
  // Emptied before the path and section are tested, so a refused read leaves an empty name even
  // for a caller that ignores the result.
  buffer[0] = 0;
  if (!IsAbsoluteIni(ini) || section == nullptr) return FALSE;
  std::u16string value;
  if (InstReadDirective(ini, section, key, u"", kEnvPathChars - 1, &value) != InstDirective::kValue)
    return FALSE;
  return WStrCopy(buffer, kEnvPathChars, value.c_str()) ? TRUE : FALSE;
}

std::u16string Text(StgContext* ctx, uint32_t id) {
  WCHAR text[kStgScratchChars] = {};
  StgGetStringValue(ctx, StgFindEntry(&ctx->tables, id), text, kStgScratchChars);
  return text;
}

void SetText(StgContext* ctx, uint32_t id, const std::u16string& text) {
  StgSetStringValue(ctx, StgFindEntry(&ctx->tables, id), text.c_str());
}

// The identity the bundle must not take away.
struct KeptIdentity {
  std::u16string user_id;
  std::u16string owner;
  // Both modes are held as option codes, read with StgGetOptionCode, and must go back through
  // StgSetOptionCode, not StgSetValue.
  uint64_t auth_mode = 0;
  uint64_t secure_mode = 0;
  std::u16string network_key;
  std::u16string auth_user;

  // Call it after the last SetText that uses these fields, because they hold only NULs afterwards.
  // The struct does not call it on destruction.
  void Wipe() {
    std::fill(network_key.begin(), network_key.end(), u'\0');
    std::fill(auth_user.begin(), auth_user.end(), u'\0');
  }
};

// A copy of the live block, wiped when freed (it holds secrets).
class SavedBlock {
 public:
  // A missing block or a failed allocation leaves copy_ null. The constructor does not report it;
  // it shows only when Restore returns false.
  explicit SavedBlock(const StgContext* ctx) {
    if (ctx->block == nullptr) return;
    copy_ = static_cast<StgSettingsBlock*>(StgAllocZero(sizeof(StgSettingsBlock)));
    if (copy_ != nullptr) std::memcpy(copy_->bytes, ctx->block->bytes, sizeof(copy_->bytes));
  }
  ~SavedBlock() { StgFreeWiped(copy_); }
  // Not copyable: two owners would free the same buffer.
  SavedBlock(const SavedBlock&) = delete;
  SavedBlock& operator=(const SavedBlock&) = delete;
  // Covers the block's bytes only. What a load or import has stored elsewhere, such as in a file
  // or in printer data, is not undone.
  bool Restore(StgContext* ctx) const {
    if (copy_ == nullptr || ctx->block == nullptr) return false;
    StgCopyBlockKeepPointers(ctx->block, copy_);
    return true;
  }

 private:
  StgSettingsBlock* copy_ = nullptr;
};

// The bundle's own user code: up to 8 characters, read whole.
bool BundleUserCodeIsDigits(LPCWSTR file, LPCWSTR section) {
  std::u16string code;
  // A nine-character code fails here on the limit and is not cut to its first eight. Of the codes
  // read whole, "0042" passes and "12A4" does not.
  if (InstReadDirective(file, section, kUserCodeMember, u"", kUserCodeLimit, &code) !=
      InstDirective::kValue)
    return false;
  for (char16_t c : code)
    if (c < u'0' || c > u'9') return false;
  return true;
}

void WriteToPrinterData(StgContext* ctx, uint32_t id) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, id);
  // A failed write is logged and goes no further, so the caller carries on with its next item. An
  // id without a row is passed over silently.
  if (row != nullptr && !EnvWriteSettingToPrinterData(ctx->printer, ctx, row))
    InstLogLine("setting %u not written to printer data", id);
}

// The key lines of a settings-file header written into `section`.
void WriteHeader(LPCWSTR file, LPCWSTR section, StgContext* ctx) {
  std::string lines;
  EnvWriteFileHeader(&lines, ctx, FALSE);
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    // A last line without a line feed still counts: end becomes the size, and at = end + 1 then
    // ends the loop.
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    // Lines without an equals sign, such as blank lines or a section title, carry no key and are
    // dropped.
    if (eq == std::string::npos) continue;
    // Split at the first equals sign only, so "Key=a=b" gives the key "Key" and the value "a=b".
    const std::u16string key = Utf8ToUtf16(line.substr(0, eq));
    const std::u16string value = Utf8ToUtf16(line.substr(eq + 1));
    EnvIniWriteString(section, key.c_str(), value.c_str(), file);
  }
}

}  // namespace

// --- Names --------------------------------------------------------------------------------

BOOL InstGetBundleDefaultKstFor(LPWSTR buffer, StgContext* ctx, const PRINTER_INFO_2W* info2) {
  if (buffer == nullptr) return FALSE;
  buffer[0] = 0;
  LPCWSTR ini = InstGetSystemBundleIniPath(ctx);
  LPCWSTR section = UiGetSectionNameFor(ctx, info2);
  // The path and section are not tested here because ReadName answers FALSE when either is null.
  return ReadName(ini, section, kEnvDefaultKstKey, buffer);
}

BOOL InstGetBundleDefaultKst(LPWSTR buffer, StgContext* ctx) {
  if (buffer == nullptr) return FALSE;
  buffer[0] = 0;
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  return InstGetBundleDefaultKstFor(buffer, ctx, ctx->ws->supplied_printer);
}

BOOL InstGetModelDefaultKstEx(LPWSTR buffer, StgContext* ctx, const DRIVER_INFO_3W* info3) {
  if (buffer == nullptr) return FALSE;
  buffer[0] = 0;
  if (ctx == nullptr) return FALSE;
  return ReadName(InstGetModelIniPathEx(ctx, info3), EnvGetLanguageSectionName(ctx),
                  kEnvDefaultKstKey, buffer);
}

BOOL InstGetModelDefaultKst(LPWSTR buffer, StgContext* ctx) {
  if (buffer == nullptr) return FALSE;
  buffer[0] = 0;
  if (ctx == nullptr) return FALSE;
  return ReadName(EnvGetModelIniPath(ctx), EnvGetLanguageSectionName(ctx), kEnvDefaultKstKey,
                  buffer);
}

BOOL InstIsSettingsFileName(LPCWSTR path) {
  if (path == nullptr) return FALSE;
  const std::u16string p = path;
  const size_t dot = p.find_last_of(u'.');
  const size_t slash = p.find_last_of(u"\\/");
  // The dot must lie in the last part of the path: in C:\a.b\file it comes before the last
  // separator, so the name has no extension.
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return FALSE;
  // Counts the characters after the dot: "set.ksb" gives 7 - 3 - 1 = 3 and passes, while
  // "set.json" gives 4 and "set." gives 0, and both are refused.
  const size_t ext = p.size() - dot - 1;
  return ext >= 1 && ext <= 3 && EnvFileExists(path) ? TRUE : FALSE;
}

BOOL InstIsBundleFile(LPCWSTR path) {
  if (path == nullptr) return FALSE;
  const std::u16string p = path;
  // The length test has to come first: it keeps size() - 4 from wrapping on a short name, and it
  // refuses a bare ".ksb".
  return p.size() > 4 && WStrIEqual(std::u16string_view(p).substr(p.size() - 4), u".ksb") &&
                 EnvFileExists(path)
             ? TRUE
             : FALSE;
}

// --- Markers -------------------------------------------------------------------------------

BOOL InstReadBatchInstallDoneData(HANDLE printer) { return InstIsBatchInstallDone(printer); }

BOOL InstWriteBatchInstallDoneData(HANDLE printer, DWORD value) {
  // Stored as REG_BINARY, the four bytes of the DWORD, so a reader that insists on REG_DWORD will
  // not accept it.
  return SetPrinterDataW(printer, kInstBatchInstallDoneValue, REG_BINARY,
                         reinterpret_cast<const BYTE*>(&value), sizeof(value)) == ERROR_SUCCESS
             ? TRUE
             : FALSE;
}

BOOL InstWriteBatchInstallDoneEx(LPCWSTR ini, LPCWSTR section, int value, BOOL printer_data,
                                 StgContext* ctx) {
  BOOL ok = InstWriteBatchInstallDone(ini, section, value);
  // The printer data write stands to the left of && so that it runs even when the INI write
  // failed. TRUE needs both.
  if (printer_data && ctx != nullptr)
    ok = InstWriteBatchInstallDoneData(ctx->printer, static_cast<DWORD>(value)) && ok;
  return ok;
}

// --- Loaders -------------------------------------------------------------------------------

BOOL InstLoadBundleSettings(LPCWSTR file, LPCWSTR, StgContext* ctx) {
  if (ctx == nullptr || file == nullptr) return FALSE;
  InstLoadSettingsFile(ctx->printer, file, kLanguageSectionLoad, ctx);
  EnvTransferPrinterWide(file, kPrinterWideRead, ctx);
  // Read after both loads, so the flag follows whatever value they left in the block, reduced to 0
  // or 1.
  StgSetUiModeChangeFlag(ctx, StgGetValue(ctx, kStgIdUIModeChange) != 0 ? 1 : 0);
  return TRUE;
}

BOOL InstLoadBundleFreeSizes(LPCWSTR file, LPCWSTR section, StgContext* ctx) {
  if (ctx == nullptr || file == nullptr || section == nullptr) return FALSE;
  INT count = EnvIniReadInt(section, kFreeSizeCountKey, 0, file);
  // The count comes from the file, so it is capped at the slots there are. A missing, zero or
  // negative count skips the loop.
  if (count > kInstFreeSizeSlots) count = kInstFreeSizeSlots;
  for (int i = 0; i < count; ++i) {
    // Tray and orientation are reset for each entry, or one that lacks them would inherit the
    // values of the entry before it.
    StgSetValue(ctx, kStgIdFreeSizeTray, 0);
    StgSetValue(ctx, kStgIdFreeSizeOrient, 0);
    // A slot is saved only when its entry loaded; otherwise it keeps what it held.
    if (InstLoadFileFreeSize(file, i, ctx)) EnvSaveFreeSizeSlot(ctx, i);
  }
  return TRUE;
}

BOOL InstLoadBundleStamps(LPCWSTR file, LPCWSTR section, StgContext* ctx) {
  if (ctx == nullptr || file == nullptr || section == nullptr) return FALSE;
  const uint32_t count = InstGetFileStampCount(file, section, ctx);
  // The count is only raised. With 5 stamps on the printer and 3 in the file it stays 5, and only
  // the first 3 can be replaced.
  if (EnvGetStampCount(ctx) < count) EnvSetStampCount(ctx, count);
  // The selected stamp is held across the loop and put back, because the loads work through the
  // same context and may change it.
  const uint64_t selected = StgGetValue(ctx, kStgIdWmID);
  for (uint32_t i = 0; i < count; ++i) {
    if (InstLoadFileStamp(file, static_cast<int>(i), ctx)) EnvSaveStamp(ctx, i);
  }
  StgSetValue(ctx, kStgIdWmID, selected);
  return TRUE;
}

BOOL InstImportBundleLists(LPCWSTR file, LPCWSTR section, DWORD flags, StgContext* ctx) {
  UiNoteCall("InstImportBundleLists flags=0x%x", flags);
  if (ctx == nullptr || file == nullptr || section == nullptr) return FALSE;
  // InstApplyModelDefaultBundle comes here without a call to InstLoadBundleSettings, so this is
  // where that path takes in the bundle's printer-wide values.
  EnvTransferPrinterWide(file, kPrinterWideRead, ctx);
  // A first installation lists only the presets whose tests hold on this
  // printer: one it cannot apply would only refuse itself later.
  const uint32_t tested = (flags & kInstBundleFirstInstall) != 0 ? kEnvImportTested : 0;
  // A tested first installation adds without clearing: the list is
  // cleared here, as an import without the tests does, or a printer whose
  // section outlived its removal would list every default twice.
  if (tested != 0) StgClearPresetList(ctx);
  // Both imports run before either result is judged, so failing presets do not hold back the
  // qualities. A result of 0 presets counts as failure even when the qualities went in, and makes
  // InstApplyBundleDefaultKst restore its saved block.
  const int presets =
      EnvImportPresetList(file, section, flags | kEnvImportAdd | tested, ctx, 0, nullptr);
  const BOOL qualities = InstImportQualityList(file, section, flags | kInstQualityAdd, ctx);
  if (presets == 0) InstLogLine("default presets of '%s' not imported", Narrow(file).c_str());
  if (!qualities) InstLogLine("default qualities of '%s' not imported", Narrow(file).c_str());
  return presets != 0 && qualities ? TRUE : FALSE;
}

// --- The administrator's bundle ------------------------------------------------------------

BOOL InstApplyBundleDefaultKst(DWORD flags, StgContext* ctx, BOOL refresh) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  LPCWSTR ini = InstGetSystemBundleIniPath(ctx);
  if (block == nullptr || ini == nullptr || ctx->block == nullptr) {
    UiNoteCall("InstApplyBundleDefaultKst flags=0x%x refresh=%d -> 0", flags, refresh);
    return FALSE;
  }
  LPCWSTR section = UiGetPrinterSectionName(nullptr, ctx);
  const bool directives = EnvFileExists(ini) && !InstSectionLacksDirectives(ini, section);
  const bool terminal = EnvIsTerminalServerCached(ctx->printer) != FALSE;
  const bool refreshed =
      refresh && terminal && InstIniKeyIsSet(ini, section, kInstBatchInstallDoneValue);
  // There are two ways past this point: the section has directives, or a refresh on a terminal
  // server finds the done marker set. Any other call leaves without touching the INI.
  if (!directives && !refreshed) {
    UiNoteCall("InstApplyBundleDefaultKst flags=0x%x refresh=%d -> 0", flags, refresh);
    return FALSE;
  }

  WCHAR file[kEnvPathChars] = {};
  // Without directives, only refreshed can have let the call through, and that requires terminal.
  // The name then comes from EnvGetDefaultPresetFile and not from the INI.
  const bool from_private = !directives && terminal;
  bool refused = false;
  if (from_private) {
    EnvGetDefaultPresetFile(file, ctx);
  } else {
    std::u16string value;
    const InstDirective read =
        InstReadDirective(ini, section, kEnvDefaultKstKey, u"", kEnvPathChars - 1, &value);
    // Kept apart from a missing directive, since both leave file empty. A missing one returns just
    // below with no done marker written; one that is too long has to go on and be consumed.
    refused = read == InstDirective::kTooLong;
    if (read == InstDirective::kValue) WStrCopy(file, kEnvPathChars, value.c_str());
  }
  if (file[0] == 0 && !refused) {
    InstWritePrinterIniDefaults(ctx, 4, nullptr);
    UiNoteCall("InstApplyBundleDefaultKst flags=0x%x refresh=%d -> 0", flags, refresh);
    return FALSE;
  }
  // A name longer than a path is consumed like a file that is no bundle,
  // never cut to another file's name.
  const std::u16string named = file;
  if (!refused) InstExpandToDriverDir(file, 0, ctx);
  WCHAR checked[kEnvPathChars] = {};
  const std::u16string language = EnvGetLanguageSectionName(ctx);
  // The check runs on the expanded path and fills checked. From here on files are opened through
  // checked, while file serves only for log lines, so the path tested is the path used.
  const bool confined =
      !refused && EnvCheckListFilePath(ctx, file, checked, kEnvPathChars) != FALSE;
  if (!confined && !refused)
    InstLogLine("bundle '%s' lies outside the driver's folders", Narrow(file).c_str());

  BOOL result = FALSE;
  if (!language.empty() && confined && InstIsSettingsFileName(checked)) {
    result = TRUE;
    KeptIdentity kept;
    // The identity is captured before InstLoadBundleSettings, which may overwrite these items in
    // the block.
    kept.user_id = Text(ctx, kStgIdUserID);
    kept.owner = Text(ctx, kStgIdOwnerName);
    kept.auth_mode = StgGetOptionCode(ctx, kStgIdPrnFuncAuthenticationMode);
    kept.secure_mode = StgGetOptionCode(ctx, kStgIdPrnFuncAuthenticationSecureMode);
    kept.network_key = Text(ctx, kStgIdAuthenticationNetworkKey);
    kept.auth_user = Text(ctx, kStgIdAuthenticationUserName);
    {
      // Taken before the load, so a failed list import puts the block back to its state before the
      // bundle. The inner scope frees the copy before the later steps.
      const SavedBlock saved(ctx);
      InstLoadBundleSettings(checked, language.c_str(), ctx);
      // User ID and owner go back whenever they held text. The network key and user name go back
      // only if their identity bit is set, and then even when empty.
      if (!kept.user_id.empty()) SetText(ctx, kStgIdUserID, kept.user_id);
      if (!kept.owner.empty()) SetText(ctx, kStgIdOwnerName, kept.owner);
      if ((block->identity_bits & kInstIdentityKeySet) != 0)
        SetText(ctx, kStgIdAuthenticationNetworkKey, kept.network_key);
      if ((block->identity_bits & kInstIdentityUserSet) != 0)
        SetText(ctx, kStgIdAuthenticationUserName, kept.auth_user);
      if (!InstImportBundleLists(checked, language.c_str(), flags | kInstBundleFirstInstall, ctx)) {
        saved.Restore(ctx);
        result = FALSE;
      }
    }
    // The two modes are set after the inner scope, so they are put back following a restore as
    // well as a successful import.
    if ((block->identity_bits & kInstIdentityAuthMode) != 0)
      StgSetOptionCode(ctx, kStgIdPrnFuncAuthenticationMode, kept.auth_mode);
    if ((block->identity_bits & kInstIdentitySecureMode) != 0)
      StgSetOptionCode(ctx, kStgIdPrnFuncAuthenticationSecureMode, kept.secure_mode);
    kept.Wipe();
    InstWritePrinterIniDefaults(ctx, 3, checked);
  } else {
    InstLogLine("bundle '%s' is no settings file, not applied", Narrow(file).c_str());
    InstWritePrinterIniDefaults(ctx, 4, nullptr);
  }

  if (result) {
    // These wait until the import has succeeded: the saved block is gone by now, and a later
    // failure could not be rolled back.
    InstLoadBundleFreeSizes(checked, language.c_str(), ctx);
    InstLoadBundleStamps(checked, language.c_str(), ctx);
    uint32_t mask = kInstBundleJobControlMask;
    // The bundle's user code is taken only when user_code_by_directive is 0, the name came from
    // the INI and the code is all digits. Its bit then widens the mask for both job control calls
    // and allows the two printer data writes below.
    if (block->user_code_by_directive == 0 && !from_private &&
        BundleUserCodeIsDigits(checked, language.c_str())) {
      StgSetStateFlag709(ctx, 0);
      mask |= kJcUserCode;
    }
    InstJobControlStoreItems(ctx, mask);
    InstJobControlSaveMirror(ctx->printer, ctx, mask);
    // A read-only INI would refuse the write that follows. The call is repeated further down
    // because a bundle that failed does not pass through this branch.
    InstClearReadOnly(ini);
    InstWriteDrvInstSet(ini, section, 1);
    if ((mask & kJcUserCode) != 0) {
      WriteToPrinterData(ctx, kStgIdLogCodeUse);
      WriteToPrinterData(ctx, kStgIdLogCode);
    }
  }

  // The bundle is consumed whatever became of it: it is not tried again.
  InstClearReadOnly(ini);
  InstWriteBatchInstallDone(ini, section, 1);
  // With the line above, the marker ends up in three places: the system bundle INI, the private
  // INI and printer data. All get 1 even if the bundle was refused.
  InstWriteBatchInstallDoneEx(EnvGetPrivateIniPath(ctx), section, 1, TRUE, ctx);
  // Records the name as the directive gave it, before expansion. It is empty after an overlong
  // directive, and then nothing is recorded.
  if (!named.empty()) EnvIniWriteString(section, kInstDefaultKstNameKey, named.c_str(), ini);
  // Taking the directive out keeps a later call from applying the same bundle again.
  InstRemoveDirective(ini, section, kEnvDefaultKstKey, kInstRemoveAlways);
  UiNoteCall("InstApplyBundleDefaultKst flags=0x%x refresh=%d -> %d", flags, refresh, result);
  return result;
}

// --- The model's bundle ----------------------------------------------------------------------

BOOL InstApplyModelDefaultBundle(DWORD flags, int mode, StgContext* ctx) {
  UiNoteCall("InstApplyModelDefaultBundle flags=0x%x mode=%d", flags, mode);
  if (ctx == nullptr) return TRUE;
  LPCWSTR section = UiGetPrinterSectionName(nullptr, ctx);
  WCHAR file[kEnvPathChars] = {};
  const std::u16string language = EnvGetLanguageSectionName(ctx);
  // Starts as TRUE because having no bundle, or one that is missing or refused, is not reported as
  // a failure. Only a failed import is.
  BOOL imported = TRUE;
  if (InstGetModelDefaultKst(file, ctx) && !language.empty()) {
    InstExpandToDriverDir(file, 0, ctx);
    WCHAR checked[kEnvPathChars] = {};
    if (EnvCheckListFilePath(ctx, file, checked, kEnvPathChars) && InstIsBundleFile(checked)) {
      // Setup applies the model's bundle as the printer's first installation.
      const BOOL ok =
          InstImportBundleLists(checked, language.c_str(), flags | kInstBundleFirstInstall, ctx);
      // Here the marker carries the outcome, 1 or 0, whereas the administrator's path writes 1
      // either way. For a connection it stays out of printer data.
      InstWriteBatchInstallDoneEx(EnvGetPrivateIniPath(ctx), section, ok ? 1 : 0,
                                  mode != kInstBundleModeConnection, ctx);
      StgSetStateFlag708(ctx, ok ? 1 : 0);
      // Lists that could not be imported leave the printer without its
      // presets and quality sets: the caller's to report.
      imported = ok;
      InstWritePrinterIniDefaults(ctx, 1, checked);
    } else {
      InstLogLine("model bundle '%s' is missing or refused", Narrow(file).c_str());
    }
  }
  InstWritePrinterIniDefaults(ctx, 4, nullptr);
  LPCWSTR ini = InstGetSystemBundleIniPath(ctx);
  if (ini != nullptr && EnvFileExists(ini)) {
    // Clears what an administrator's bundle left in this section. With the done marker gone, the
    // refresh path of InstApplyBundleDefaultKst no longer opens for it.
    InstRemoveDirective(ini, section, kInstDefaultKstNameKey, kInstRemoveAlways);
    InstRemoveDirective(ini, section, kInstBatchInstallDoneValue, kInstRemoveAlways);
  }
  return imported;
}

// --- Saving the device setup ----------------------------------------------------------------

BOOL InstStoreDefaultItemsToBundle(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  WCHAR file[kEnvPathChars] = {};
  if (!InstGetModelDefaultKst(file, ctx)) return FALSE;
  InstExpandToDriverDir(file, 0, ctx);
  WCHAR checked[kEnvPathChars] = {};
  // Checked before the first write, since the name is INI text: a path outside the allowed folders
  // is left untouched.
  if (!EnvCheckListFilePath(ctx, file, checked, kEnvPathChars)) {
    InstLogLine("model bundle '%s' lies outside the driver's folders", Narrow(file).c_str());
    return FALSE;
  }
  const std::u16string language = EnvGetLanguageSectionName(ctx);
  // The header keys go in first, then the device and media ranges, all into the language section.
  // TRUE means the bundle was named and accepted; the transfers' own results are not passed on.
  WriteHeader(checked, language.c_str(), ctx);
  EnvTransferSettingRange(checked, kPrinterWideWrite, ctx, language.c_str(), kFirstDeviceItem,
                          kLastDeviceItem);
  EnvTransferSettingRange(checked, kPrinterWideWrite, ctx, language.c_str(), kFirstMediaItem,
                          kLastMediaItem);
  return TRUE;
}

// Applies nothing to the printer: like the function it calls, it writes the context's current
// items into the model's bundle.
BOOL InstApplyBundleDefaultItems(StgContext* ctx) { return InstStoreDefaultItemsToBundle(ctx); }
