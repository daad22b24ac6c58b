/*
 * Carries out the install directives in a printer's INI section: default bundle, user code,
 * identity and authentication, data and spool folders. InstReadDirective sorts a key into absent,
 * empty, too long or value; the apply functions act on that, store the result in settings, job
 * control, printer data or the driver's registry, and delete the key so that it works once.
 * DefaultKst is not deleted here. InstApplyBundleDirectives runs the steps on the system bundle
 * INI and must test for directives before the steps consume them. InstApplyBundleIdentity can
 * leave a DrvInstSet marker, which UiOnContextCreated answers in a later context by reloading and
 * storing job control.
 */
#include "ui64/setup/inst_directives.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/env/directories.h"
#include "common/env/job_control.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/preset_list.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/store/ini.h"
#include "platform/system/codepage.h"
#include "platform/system/environment.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_deploy.h"
#include "ui64/setup/inst_environment.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_job_control.h"
#include "ui64/setup/inst_log.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/inst_user_ini.h"

namespace {

// A value this long cannot be a directive of any kind; reading stops here.
constexpr DWORD kReadChars = 4096;

// Default for keys whose empty value has a meaning of its own: a missing key reads back as "*",
// while "SetUserCode=" reads back as "". A key literally set to "*" therefore counts as absent
// too.
constexpr WCHAR kAbsentMark[] = u"*";
// Default for keys where an empty value means nothing: missing and empty both read back as "" and
// end as kAbsent, so kEmpty cannot come out for DefaultKst, SetUserID or SetOwnerID.
constexpr WCHAR kNoMark[] = u"";

constexpr WCHAR kDefaultKst[] = u"DefaultKst";
constexpr WCHAR kSetUserCode[] = u"SetUserCode";
constexpr WCHAR kSetUserId[] = u"SetUserID";
constexpr WCHAR kSetOwnerId[] = u"SetOwnerID";
constexpr WCHAR kSetAuthMode[] = u"SetAuthenticationMode";
constexpr WCHAR kSetSecureMode[] = u"SetAuthenticationSecureMode";
constexpr WCHAR kSetNetworkKey[] = u"SetAuthenticationNetworkKey";
constexpr WCHAR kSetAuthUser[] = u"SetAuthenticationUserName";
constexpr WCHAR kDataFolder[] = u"TAVODirectory";
constexpr WCHAR kClientFolder[] = u"TAVODirectoryClient";
// The two spool keys are not in kDirectiveKeys: a section holding nothing else counts as without
// directives, yet InstApplyBundleDirectives still applies them.
constexpr WCHAR kSpoolFolder[] = u"SpoolDirectory";
constexpr WCHAR kSpoolAll[] = u"SpoolDirectoryAll";
constexpr WCHAR kSystemDriveMacro[] = u"%SYSTEMDRIVE%";
constexpr WCHAR kSystemRootMacro[] = u"%SYSTEMROOT%";
constexpr WCHAR kDataFolderSuffix[] = u"_tavo";

// Limits in UTF-16 characters, tested by InstReadDirective before the content is looked at. The
// user ID and owner limits are tested a second time against the length in ANSI bytes.
constexpr size_t kUserCodeLimit = 8;
constexpr size_t kUserIdLimit = 8;
constexpr size_t kOwnerLimit = 16;
// A two-character mode such as "10" still passes the length test; ApplyModeValue then ignores it,
// since it takes just "0" and "1".
constexpr size_t kModeLimit = 2;
constexpr size_t kNetworkKeyLimit = 32;
constexpr size_t kAuthUserLimit = 128;
constexpr size_t kFolderLimit = kEnvPathChars - 1;
constexpr size_t kSpoolAllLimit = 31;
// A data folder must leave room for the driver's own names below it; a
// spool folder likewise.
constexpr size_t kDataFolderRoom = 214;
// Compared with "less than": a folder of 238 characters is stored, one of 239 is refused.
constexpr size_t kSpoolFolderRoom = 239;

// Job-control items the identity directives send.
constexpr uint32_t kJcUserCode = 0x1;
// The item values are single bits and are combined into one mask; kJcForgetAuthUser below is a
// command number and must not be mixed into that mask.
constexpr uint32_t kJcOwner = 0x2;
constexpr uint32_t kJcUserId = 0x8;
constexpr uint32_t kJcAuthUser = 0x800;
constexpr uint32_t kJcNetworkKey = 0x2000;
// The job-control command that forgets the authentication user.
constexpr uint32_t kJcForgetAuthUser = 9;

// Pairs a key with the absence mark its apply step uses. The two must agree, or detection and
// application would judge an empty value differently: "SetUserCode=" makes a section one of
// directives, "SetUserID=" does not.
struct DirectiveKey {
  const WCHAR* key;
  const WCHAR* absence;
};
// The keys that make a section one of install directives.
constexpr DirectiveKey kDirectiveKeys[] = {
    {kDefaultKst, kNoMark},        {kSetUserCode, kAbsentMark}, {kSetUserId, kNoMark},
    {kSetOwnerId, kNoMark},        {kSetAuthMode, kAbsentMark}, {kSetSecureMode, kAbsentMark},
    {kSetNetworkKey, kAbsentMark}, {kSetAuthUser, kAbsentMark}, {kDataFolder, kAbsentMark},
    {kClientFolder, kAbsentMark},
};

std::string Narrow(const std::u16string& text) { return Utf16ToUtf8(text); }
std::string Narrow(LPCWSTR text) { return Utf16ToUtf8(text != nullptr ? text : u""); }

bool IsDigits(const std::u16string& text) {
  if (text.empty()) return false;
  for (char16_t c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// ASCII letters and digits only, so accented or double-byte characters fail. Empty text fails as
// well; callers handle an emptied directive through kEmpty before or beside this test.
bool IsAlnum(const std::u16string& text) {
  if (text.empty()) return false;
  for (char16_t c : text) {
    const bool ok =
        (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!ok) return false;
  }
  return true;
}

// The length of the text in the ANSI code page.
size_t AnsiBytes(const std::u16string& text) {
  if (text.empty()) return 0;
  // With no output buffer the call returns the number of bytes needed. The length is passed
  // explicitly, so no terminator is counted.
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  // If the conversion fails, the character count stands in, which is the smallest size the text
  // could have with one byte per character.
  return n > 0 ? static_cast<size_t>(n) : text.size();
}

void SetText(StgContext* ctx, uint32_t id, const std::u16string& text) {
  StgSetStringValue(ctx, StgFindEntry(&ctx->tables, id), text.c_str());
}

void WriteToPrinterData(StgContext* ctx, uint32_t id) {
  // An id without a row in the item table is passed over silently; a failed write is logged and
  // the directive goes on.
  const StgItemRow* row = StgFindEntry(&ctx->tables, id);
  if (row != nullptr && !EnvWriteSettingToPrinterData(ctx->printer, ctx, row))
    InstLogLine("setting %u not written to printer data", id);
}

// Stores the masked items in job control and then mirrors the same mask in the printer's data.
// RunDrvInstSetStep later restores from that mirror, so an item sent without this function is not
// refreshed there.
void StoreJobControl(StgContext* ctx, uint32_t mask) {
  InstJobControlStoreItems(ctx, mask);
  InstJobControlSaveMirror(ctx->printer, ctx, mask);
}

bool IsFolder(LPCWSTR path) {
  const DWORD attributes = GetFileAttributesW(path);
  // The failure value has all bits set, the directory bit included, so it must be excluded before
  // the bit is tested; otherwise a missing path would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool StartsWithNoCase(const std::u16string& text, LPCWSTR prefix) {
  const size_t n = WStrLen(prefix);
  return text.size() >= n && WStrNICmp(text.c_str(), prefix, n) == 0;
}

// "%SYSTEMDRIVE%" (and, where allowed, "%SYSTEMROOT%") at the start
// replaced from the Windows directory.
std::u16string ExpandFolderMacros(const std::u16string& text, bool root_too) {
  WCHAR windows[kEnvPathChars] = {};
  // Without a Windows directory the text comes back unexpanded, and the caller's folder test
  // decides what happens to it.
  if (!InstGetWindowsDir(windows, kEnvPathChars) || windows[0] == 0) return text;
  // Takes the drive and colon alone: with "C:\Windows", "%SYSTEMDRIVE%\data" becomes "C:\data",
  // and "%SYSTEMROOT%\data" below becomes "C:\Windows\data". A macro further inside the text is
  // left as it is.
  if (StartsWithNoCase(text, kSystemDriveMacro))
    return std::u16string(windows, 2) + text.substr(WStrLen(kSystemDriveMacro));
  if (root_too && StartsWithNoCase(text, kSystemRootMacro))
    return windows + text.substr(WStrLen(kSystemRootMacro));
  return text;
}

// A REG_SZ written with its terminator.
DWORD TextBytes(const std::u16string& text) {
  // Counts bytes, not characters: "C:\a" has 4 characters, plus the terminator makes 5, times 2
  // gives 10.
  return static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
}

DWORD SetPrinterText(HANDLE printer, LPCWSTR name, const std::u16string& text) {
  return SetPrinterDataW(printer, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         TextBytes(text));
}

// Records a query's answer in the call notes. When the active call record holds a value for the
// given member, that value replaces the computed answer, both in the note and for the caller; a
// null member pointer means the answer cannot be replaced.
BOOL Noted(const char* name, BOOL answer, const std::optional<BOOL> UiCallRecord::*override) {
  const UiCallRecord* record = UiGetCallRecord();
  if (record != nullptr && override != nullptr && (record->*override).has_value())
    answer = *(record->*override);
  UiNoteCall("%s -> %d", name, answer);
  return answer;
}

// The path and section checks have to come before the negation: InstSectionLacksDirectives answers
// FALSE for a null path or an empty section, which would otherwise turn into "has directives".
bool HasDirectives(LPCWSTR ini, LPCWSTR section) {
  return ini != nullptr && ini[0] != 0 && EnvFileExists(ini) && section != nullptr &&
         section[0] != 0 && !InstSectionLacksDirectives(ini, section);
}

LPCWSTR SectionOf(StgContext* ctx) { return UiGetPrinterSectionName(nullptr, ctx); }

// The batch-install markers of a section without a bundle.
void WriteBatchMarkers(StgContext* ctx, LPCWSTR ini, LPCWSTR section) {
  // The read-only attribute is cleared first so that the marker write below can reach the file.
  InstClearReadOnly(ini);
  InstWriteBatchInstallDone(ini, section, 1);
  InstWriteBatchInstallDone(EnvGetPrivateIniPath(ctx), SectionOf(ctx), 1);
  // The printer-data marker is a four-byte binary value holding 1, unlike the two INI markers,
  // which are written as the text "1".
  const DWORD one = 1;
  SetPrinterDataW(ctx->printer, kInstBatchInstallDoneValue, REG_BINARY,
                  reinterpret_cast<const BYTE*>(&one), sizeof(one));
}

}  // namespace

// --- Reading and removing ------------------------------------------------------------

InstDirective InstReadDirective(LPCWSTR ini, LPCWSTR section, LPCWSTR key, LPCWSTR absence,
                                size_t limit, std::u16string* value) {
  // Cleared at the start, so value is empty for every result but kValue; callers that store value
  // on kEmpty depend on this.
  value->clear();
  if (ini == nullptr || section == nullptr) return InstDirective::kAbsent;
  std::u16string buffer(kReadChars, u'\0');
  const DWORD n = EnvIniReadString(section, key, absence, buffer.data(), kReadChars, ini);
  // A count of 4095 or more means the buffer was filled and the text may be cut off. It is refused
  // as a whole, because a truncated code or path could look valid.
  if (n >= kReadChars - 1) {
    InstLogLine("directive %s of [%s] is too long, refused", Narrow(key).c_str(),
                Narrow(section).c_str());
    return InstDirective::kTooLong;
  }
  buffer.resize(n);
  // Must come before the empty test: for keys read with kNoMark the mark is itself "", and an
  // empty value has to end as absent.
  if (buffer == absence) return InstDirective::kAbsent;
  if (buffer.empty()) return InstDirective::kEmpty;
  if (buffer.size() > limit) {
    InstLogLine("directive %s of [%s] is longer than %zu characters, refused", Narrow(key).c_str(),
                Narrow(section).c_str(), limit);
    return InstDirective::kTooLong;
  }
  *value = std::move(buffer);
  return InstDirective::kValue;
}

void InstRemoveDirective(LPCWSTR ini, LPCWSTR section, LPCWSTR key, int mode) {
  if (ini == nullptr || section == nullptr) return;
  // In this mode a missing file is left alone, so removing a directive does not touch an INI that
  // was never there.
  if (mode == kInstRemoveWhenPresent && !EnvFileExists(ini)) return;
  InstWriteIniKeepTime(section, key, nullptr, ini, mode);
}

// --- Names and detection ---------------------------------------------------------------

LPCWSTR InstGetBundleIniName() { return kInstBundleIniName; }

// Builds the path in the system directory without checking that the file exists. A buffer shorter
// than kEnvPathChars is refused untouched; after a later failure the buffer is empty rather than
// half built.
BOOL InstGetSystemBundleIniPathEx(LPWSTR buffer, size_t chars) {
  if (buffer == nullptr || chars < kEnvPathChars) return FALSE;
  WCHAR dir[kEnvPathChars] = {};
  const UINT n = GetSystemDirectoryW(dir, kEnvPathChars);
  buffer[0] = 0;
  // GetSystemDirectoryW returns the size it needs when the buffer is too small, so a count at or
  // above the buffer size is a failure like 0.
  if (n == 0 || n >= kEnvPathChars || !WStrCopy(buffer, chars, dir) ||
      !WStrCat(buffer, chars, u"\\") || !WStrCat(buffer, chars, kInstBundleIniName)) {
    buffer[0] = 0;
    return FALSE;
  }
  return TRUE;
}

// The returned pointer leads into the context's state block, not to a copy: callers must not free
// it, and the next call writes the same buffer again.
LPCWSTR InstGetSystemBundleIniPath(StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return nullptr;
  return InstGetSystemBundleIniPathEx(block->bundle_ini_path, kStgPathChars)
             ? block->bundle_ini_path
             : nullptr;
}

// TRUE only when each key in kDirectiveKeys reads as absent. An overlong or invalid value still
// counts as a directive, so that the apply steps get to consume it. Null or empty arguments give
// FALSE, which is no proof that directives exist.
BOOL InstSectionLacksDirectives(LPCWSTR ini, LPCWSTR section) {
  if (ini == nullptr || section == nullptr || section[0] == 0) return FALSE;
  for (const DirectiveKey& d : kDirectiveKeys) {
    std::u16string value;
    if (InstReadDirective(ini, section, d.key, d.absence, kReadChars, &value) !=
        InstDirective::kAbsent)
      return FALSE;
  }
  return TRUE;
}

BOOL InstSystemBundleHasDirectives(LPCWSTR printer_name) {
  WCHAR ini[kEnvPathChars] = {};
  BOOL answer = FALSE;
  if (printer_name != nullptr && InstGetSystemBundleIniPathEx(ini, kEnvPathChars))
    answer = HasDirectives(ini, printer_name) ? TRUE : FALSE;
  return Noted("InstSystemBundleHasDirectives", answer, nullptr);
}

BOOL InstDriverBundleHasDirectives(LPCWSTR printer_name, HANDLE printer) {
  WCHAR ini[kEnvPathChars] = {};
  BOOL answer = FALSE;
  if (printer_name != nullptr) {
    // The outcome is not tested here: ini starts empty, and HasDirectives answers no for an empty
    // path.
    InstGetSetupIniPath(printer, ini, kEnvPathChars);
    answer = HasDirectives(ini, printer_name) ? TRUE : FALSE;
  }
  return Noted("InstDriverBundleHasDirectives", answer, &UiCallRecord::bundle_directives);
}

BOOL InstBundleHasDirectivesForContext(StgContext* ctx) {
  LPCWSTR ini = InstGetSystemBundleIniPath(ctx);
  const BOOL answer = ini != nullptr && HasDirectives(ini, SectionOf(ctx)) ? TRUE : FALSE;
  return Noted("InstBundleHasDirectivesForContext", answer, nullptr);
}

BOOL InstBundleHasPrinterSection(HANDLE printer) {
  WCHAR ini[kEnvPathChars] = {};
  WCHAR section[kEnvPathChars] = {};
  BOOL answer = FALSE;
  if (printer != nullptr && InstGetSystemBundleIniPathEx(ini, kEnvPathChars) &&
      EnvFileExists(ini)) {
    InstGetPrinterNameForSection(printer, section, kEnvPathChars);
    // The section is probed for any content first.
    WCHAR probe[16] = {};
    // Sixteen characters are enough, since a truncated section still returns a count above 0 and
    // nothing but that is tested.
    const DWORD n = GetPrivateProfileSectionW(section, probe, 16, ini);
    answer = n > 0 && !InstSectionLacksDirectives(ini, section) ? TRUE : FALSE;
  }
  return Noted("InstBundleHasPrinterSection", answer, &UiCallRecord::bundle_has_section);
}

// --- Markers -------------------------------------------------------------------------------

BOOL InstWriteBatchInstallDone(LPCWSTR ini, LPCWSTR section, int value) {
  UiNoteCall("InstWriteBatchInstallDone value=%d", value);
  if (ini == nullptr || section == nullptr || section[0] == 0) return FALSE;
  const std::u16string text = Utf8ToUtf16(std::to_string(value));
  return EnvIniWriteString(section, kInstBatchInstallDoneValue, text.c_str(), ini);
}

BOOL InstReadDrvInstSet(LPCWSTR ini, LPCWSTR section) {
  BOOL answer = FALSE;
  // A missing marker reads as 0, the same as one that RunDrvInstSetStep has cleared.
  if (ini != nullptr && section != nullptr && section[0] != 0)
    answer = EnvIniReadInt(section, kInstDrvInstSetKey, 0, ini) != 0 ? TRUE : FALSE;
  return Noted("InstReadDrvInstSet", answer, &UiCallRecord::read_drv_inst_set);
}

BOOL InstWriteDrvInstSet(LPCWSTR ini, LPCWSTR section, int value) {
  UiNoteCall("InstWriteDrvInstSet value=%d", value);
  if (ini == nullptr || section == nullptr || section[0] == 0) return FALSE;
  // Only an existing file takes the marker: no "TAVO.ini" is made for it.
  if (!EnvFileExists(ini)) return TRUE;
  const std::u16string text = Utf8ToUtf16(std::to_string(value));
  return EnvIniWriteString(section, kInstDrvInstSetKey, text.c_str(), ini);
}

// --- User code and identity ------------------------------------------------------------------

BOOL InstApplyBundleUserCode(LPCWSTR ini, LPCWSTR section, BOOL* applied, StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (applied != nullptr) *applied = FALSE;
  if (ctx == nullptr || block == nullptr) return FALSE;
  // Reset before reading, so a flag from an earlier run does not survive when the section has no
  // user code this time.
  block->user_code_by_directive = 0;
  std::u16string code;
  const InstDirective read =
      InstReadDirective(ini, section, kSetUserCode, kAbsentMark, kUserCodeLimit, &code);
  // Accepts one to eight digits: "12345678" is stored, "1234567a" is ignored by IsDigits, and
  // "123456789" already came back as kTooLong.
  if (read == InstDirective::kValue && IsDigits(code)) {
    StgSetValue(ctx, kStgIdLogCodeUse, 1);
    SetText(ctx, kStgIdLogCode, code);
    SetText(ctx, kStgIdUserCode, code);
    StoreJobControl(ctx, kJcUserCode);
    WriteToPrinterData(ctx, kStgIdLogCodeUse);
    WriteToPrinterData(ctx, kStgIdLogCode);
    // The code setting has no printer-data value: without the preferences
    // entry, later contexts would find the code in use but no code.
    InstWriteUserCodeIni(EnvGetPrinterName(ctx), 0, ctx);
    if (applied != nullptr) *applied = TRUE;
    block->user_code_by_directive = 1;
    StgSetStateFlag709(ctx, 1);
    // This branch returns early because the shared ending sets state flag 709 back to 0, while an
    // accepted code needs it at 1.
    InstRemoveDirective(ini, section, kSetUserCode, kInstRemoveAlways);
    return TRUE;
  }
  // "SetUserCode=" with nothing after it turns the user code off: use flag 0 and both code texts
  // empty. It counts as applied by directive, but leaves state flag 709 at 0.
  if (read == InstDirective::kEmpty) {
    InstWriteUserCodeIni(EnvGetPrinterName(ctx), 2, ctx);
    StgSetValue(ctx, kStgIdLogCodeUse, 0);
    StgSetUserCodeLogFlag(ctx, 0);
    if (applied != nullptr) *applied = TRUE;
    block->user_code_by_directive = 1;
    SetText(ctx, kStgIdLogCode, u"");
    SetText(ctx, kStgIdUserCode, u"");
    StoreJobControl(ctx, kJcUserCode);
    WriteToPrinterData(ctx, kStgIdLogCodeUse);
    WriteToPrinterData(ctx, kStgIdLogCode);
  } else if (read != InstDirective::kAbsent) {
    // Letters among the digits, or too long: ignored, but consumed.
    if (applied != nullptr) *applied = TRUE;
    InstLogLine("SetUserCode of [%s] is not a user code, ignored", Narrow(section).c_str());
  }
  StgSetStateFlag709(ctx, 0);
  InstRemoveDirective(ini, section, kSetUserCode, kInstRemoveAlways);
  return TRUE;
}

namespace {

// Forces option 1 of an authentication setting and consumes its directive.
void ForceOption(LPCWSTR ini, LPCWSTR section, uint32_t id, LPCWSTR key, StgContext* ctx) {
  // Deleting the key matters as much as setting the option: InstApplyBundleIdentity reads the mode
  // keys later, finds them absent and so cannot undo the forced 1.
  StgSetOptionCode(ctx, id, 1);
  InstRemoveDirective(ini, section, key, kInstRemoveAlways);
}

// "0" or "1": the option; empty: option 0; anything else: nothing. TRUE
// for "0" and "1".
bool ApplyModeValue(InstDirective read, const std::u16string& value, uint32_t id, StgContext* ctx,
                    uint8_t bits, BYTE* identity) {
  // An empty value sets option 0 and its bits but returns false, so on its own it does not make
  // the caller write the DrvInstSet marker.
  if (read == InstDirective::kEmpty) {
    StgSetOptionCode(ctx, id, 0);
    *identity |= bits;
    return false;
  }
  if (read == InstDirective::kValue && (value == u"0" || value == u"1")) {
    StgSetOptionCode(ctx, id, value == u"1" ? 1 : 0);
    *identity |= bits;
    return true;
  }
  return false;
}

// A secret text directive (the network key, the authentication user):
// valid, invalid or empty; the two options forced in each case. Returns
// the job-control item to send (0 for an invalid value).
uint32_t ApplySecretText(LPCWSTR ini, LPCWSTR section, InstDirective read,
                         const std::u16string& value, uint32_t id, uint32_t item, uint8_t set_bits,
                         uint8_t cleared_bits, bool force_secure, StgContext* ctx, BYTE* identity) {
  // Stays 0 for an invalid or overlong text: the stored setting is then left unchanged and not
  // sent, although the options below are still forced.
  uint32_t send = 0;
  if (read == InstDirective::kValue && IsAlnum(value)) {
    SetText(ctx, id, value);
    *identity |= set_bits;
    send = item;
  } else if (read == InstDirective::kEmpty) {
    SetText(ctx, id, u"");
    *identity |= cleared_bits;
    send = item;
  } else {
    InstLogLine("directive for setting %u of [%s] is not valid, ignored", id,
                Narrow(section).c_str());
  }
  // The network key also requires secure mode, while the authentication user forces the
  // authentication mode alone.
  if (force_secure)
    ForceOption(ini, section, kStgIdPrnFuncAuthenticationSecureMode, kSetSecureMode, ctx);
  ForceOption(ini, section, kStgIdPrnFuncAuthenticationMode, kSetAuthMode, ctx);
  return send;
}

}  // namespace

// Applies the identity keys in a fixed order: user ID, owner, network key, secure mode,
// authentication user, authentication mode. The earlier authentication keys overrule the later
// mode keys by deleting them. Returns TRUE when a directive was found, even one that was ignored
// as invalid.
BOOL InstApplyBundleIdentity(LPCWSTR ini, LPCWSTR section, StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (ctx == nullptr || block == nullptr || ini == nullptr || section == nullptr) return FALSE;
  block->identity_bits = 0;
  // A reference into the state block, so the bits gathered here remain readable there after the
  // return.
  BYTE& bits = block->identity_bits;
  uint32_t b = 0;
  bool forced = false;
  BOOL result = FALSE;
  std::u16string value;

  InstDirective read = InstReadDirective(ini, section, kSetUserId, kNoMark, kUserIdLimit, &value);
  if (read != InstDirective::kAbsent) {
    if (read == InstDirective::kValue && IsAlnum(value) && AnsiBytes(value) <= kUserIdLimit) {
      SetText(ctx, kStgIdUserID, value);
      b = kJcUserId;
    } else {
      InstLogLine("SetUserID of [%s] is not valid, ignored", Narrow(section).c_str());
    }
    result = TRUE;
  }
  InstRemoveDirective(ini, section, kSetUserId, kInstRemoveAlways);

  // The owner name is measured in bytes: a double-byte name holds fewer
  // characters.
  read = InstReadDirective(ini, section, kSetOwnerId, kNoMark, kOwnerLimit, &value);
  if (read != InstDirective::kAbsent) {
    // Eight double-byte characters make 16 bytes and fit; nine make 18 and are refused, although
    // nine characters passed the limit in InstReadDirective.
    if (read == InstDirective::kValue && AnsiBytes(value) <= kOwnerLimit) {
      SetText(ctx, kStgIdOwnerName, value);
      b |= kJcOwner;
    } else {
      InstLogLine("SetOwnerID of [%s] is not valid, ignored", Narrow(section).c_str());
    }
    result = TRUE;
  }
  InstRemoveDirective(ini, section, kSetOwnerId, kInstRemoveAlways);

  read = InstReadDirective(ini, section, kSetNetworkKey, kAbsentMark, kNetworkKeyLimit, &value);
  if (read != InstDirective::kAbsent) {
    // Adding works like OR here, because b can hold no more than the user ID and owner bits so
    // far: 0xA + 0x2000 = 0x200A.
    b += ApplySecretText(ini, section, read, value, kStgIdAuthenticationNetworkKey, kJcNetworkKey,
                         kInstIdentityAuthMode | kInstIdentitySecureMode | kInstIdentityKeySet,
                         kInstIdentityAuthMode | kInstIdentitySecureMode | kInstIdentityKeySet |
                             kInstIdentityKeyCleared,
                         true, ctx, &bits);
    result = TRUE;
  }
  // The key is a secret: overwritten before it is deleted.
  if (read != InstDirective::kAbsent)
    InstWriteIniKeepTime(section, kSetNetworkKey, u" ", ini, kInstRemoveAlways);
  InstRemoveDirective(ini, section, kSetNetworkKey, kInstRemoveAlways);
  std::fill(value.begin(), value.end(), u'\0');

  // Reads as absent when a network key directive was present, since ApplySecretText has by then
  // set secure mode to 1 and deleted this key.
  read = InstReadDirective(ini, section, kSetSecureMode, kAbsentMark, kModeLimit, &value);
  if (read != InstDirective::kAbsent) {
    if (ApplyModeValue(read, value, kStgIdPrnFuncAuthenticationSecureMode, ctx,
                       kInstIdentityAuthMode | kInstIdentitySecureMode, &bits))
      forced = true;
    // Runs for any secure-mode directive that is present, even "0" or an invalid one:
    // authentication mode becomes 1 and its own key is gone before it would be read.
    ForceOption(ini, section, kStgIdPrnFuncAuthenticationMode, kSetAuthMode, ctx);
    result = TRUE;
  }
  InstRemoveDirective(ini, section, kSetSecureMode, kInstRemoveAlways);

  read = InstReadDirective(ini, section, kSetAuthUser, kAbsentMark, kAuthUserLimit, &value);
  if (read != InstDirective::kAbsent) {
    b |= ApplySecretText(ini, section, read, value, kStgIdAuthenticationUserName, kJcAuthUser,
                         kInstIdentityAuthMode | kInstIdentityUserSet,
                         kInstIdentityAuthMode | kInstIdentityUserSet | kInstIdentityUserCleared,
                         false, ctx, &bits);
    result = TRUE;
  }
  InstRemoveDirective(ini, section, kSetAuthUser, kInstRemoveAlways);

  // Takes effect only in a section without a network key, secure mode or authentication user
  // directive; each of those has already forced mode 1 and removed this key.
  read = InstReadDirective(ini, section, kSetAuthMode, kAbsentMark, kModeLimit, &value);
  if (read != InstDirective::kAbsent) {
    if (ApplyModeValue(read, value, kStgIdPrnFuncAuthenticationMode, ctx, kInstIdentityAuthMode,
                       &bits))
      forced = true;
    result = TRUE;
  }
  InstRemoveDirective(ini, section, kSetAuthMode, kInstRemoveAlways);

  // A mode of "0" or "1" is enough by itself to get here: b is then 0, nothing is sent to job
  // control, and just the marker is written.
  if (b != 0 || forced) {
    if (b != 0) {
      // An emptied key is stored without the mirror and then taken out of the mask. With a user ID
      // in the same section, b goes from 0x2008 to 0x8.
      if ((bits & kInstIdentityKeyCleared) != 0) {
        SetText(ctx, kStgIdAuthenticationNetworkKey, u"");
        InstJobControlStoreItems(ctx, kJcNetworkKey);
        b &= ~kJcNetworkKey;
      }
      // An emptied user is removed by a job-control command instead of being stored as an empty
      // item, so its bit must not reach StoreJobControl.
      if ((bits & kInstIdentityUserCleared) != 0) {
        InstJobControlCommand(ctx, kJcForgetAuthUser);
        b &= ~kJcAuthUser;
      }
      StoreJobControl(ctx, b);
    }
    InstClearReadOnly(ini);
    // Leaves the request for RunDrvInstSetStep, which restores and stores job control when a later
    // context is created.
    InstWriteDrvInstSet(ini, section, 1);
  }
  return result;
}

// --- Folders ---------------------------------------------------------------------------------

BOOL InstApplyDataFolderDirectives(HANDLE printer, LPCWSTR section, LPCWSTR ini,
                                   const PRINTER_INFO_2W* info2, int mode) {
  if (section == nullptr || ini == nullptr) return FALSE;
  if (!EnvFileExists(ini)) return TRUE;
  // Held until the function returns, so reading the directives, storing the folders and removing
  // the keys happen under one hold.
  EnvGlobalMutexHold hold(nullptr);
  std::u16string value;
  const InstDirective read =
      InstReadDirective(ini, section, kDataFolder, kAbsentMark, kFolderLimit, &value);
  if (read == InstDirective::kValue) {
    std::u16string folder = ExpandFolderMacros(value, true);
    if (IsFolder(folder.c_str())) {
      // IsFolder has succeeded, so folder is not empty and back() is valid. "D:\data" becomes
      // "D:\data\" here and "D:\data\_tavo" after the suffix.
      if (folder.back() != u'\\' && folder.size() < kFolderLimit) folder += u'\\';
      // Measured with the backslash but before the suffix: at most 213 characters pass, which
      // gives 218 with the five of "_tavo".
      if (folder.size() < kDataFolderRoom) {
        folder += kDataFolderSuffix;
        if (!InstWriteDriverRegValue(kInstDataFolderValue, folder.c_str(), TextBytes(folder)))
          InstLogLine("data folder '%s' not stored", Narrow(folder).c_str());
      } else {
        InstLogLine("data folder '%s' is too long, ignored", Narrow(folder).c_str());
      }
    } else {
      InstLogLine("data folder '%s' does not exist, ignored", Narrow(folder).c_str());
    }
  } else if (read == InstDirective::kEmpty) {
    // Stores an empty string, the two bytes of its terminator, in place of an earlier folder.
    InstWriteDriverRegValue(kInstDataFolderValue, u"", sizeof(WCHAR));
  }
  InstRemoveDirective(ini, section, kDataFolder, mode);

  // No printer information counts as local. For a server connection the client folder key is
  // neither applied nor removed.
  const bool local = info2 == nullptr || !EnvIsServerConnectionInfo(info2);
  if (local) {
    const InstDirective client =
        InstReadDirective(ini, section, kClientFolder, kAbsentMark, kFolderLimit, &value);
    // Stored as given, with its terminator.
    if ((client == InstDirective::kValue || client == InstDirective::kEmpty) &&
        SetPrinterText(printer, kInstClientFolderValue, value) != ERROR_SUCCESS)
      InstLogLine("client data folder not stored in printer data");
    InstRemoveDirective(ini, section, kClientFolder, mode);
  }
  return TRUE;
}

BOOL InstApplySpoolDirectory(LPCWSTR ini, LPCWSTR section, StgContext* ctx, int mode) {
  if (ini == nullptr || section == nullptr || ctx == nullptr) return FALSE;
  if (!EnvFileExists(ini)) return TRUE;
  EnvGlobalMutexHold hold(ctx);
  std::u16string value;
  std::u16string all;
  const InstDirective read =
      InstReadDirective(ini, section, kSpoolFolder, kAbsentMark, kFolderLimit, &value);
  // A missing, empty or overlong value falls back to "OFF". The comparison below is exact, so "on"
  // in small letters also means off.
  if (InstReadDirective(ini, section, kSpoolAll, u"OFF", kSpoolAllLimit, &all) !=
      InstDirective::kValue)
    all = u"OFF";
  const bool everyone = all == u"ON";
  if (read == InstDirective::kValue) {
    const std::u16string folder = ExpandFolderMacros(value, false);
    // The folder must exist and is stored without an added backslash. "ON" puts it in the driver's
    // registry value, otherwise it goes into this printer's data.
    if (IsFolder(folder.c_str()) && folder.size() < kSpoolFolderRoom) {
      const bool stored =
          everyone ? InstWriteDriverRegValue(kInstSpoolFolderValue, folder.c_str(),
                                             TextBytes(folder)) != FALSE
                   : SetPrinterText(ctx->printer, kInstSpoolFolderValue, folder) == ERROR_SUCCESS;
      if (!stored) InstLogLine("spool folder '%s' not stored", Narrow(folder).c_str());
    } else {
      InstLogLine("spool folder '%s' does not exist or is too long, ignored",
                  Narrow(folder).c_str());
    }
  } else if (read == InstDirective::kEmpty && everyone) {
    InstWriteDriverRegValue(kInstSpoolFolderValue, u"", sizeof(WCHAR));
  }
  InstRemoveDirective(ini, section, kSpoolFolder, mode);
  InstRemoveDirective(ini, section, kSpoolAll, mode);
  return TRUE;
}

BOOL InstApplyModelFolderDirectives(StgContext* ctx) {
  UiNoteCall("InstApplyModelFolderDirectives");
  if (ctx == nullptr) return FALSE;
  LPCWSTR model_ini = EnvGetModelIniPath(ctx);
  return InstApplyDataFolderDirectives(ctx->printer, SectionOf(ctx), model_ini,
                                       ctx->ws->supplied_printer, kInstRemoveWhenPresent);
}

BOOL InstApplySystemFolderDirectives(StgContext* ctx) {
  UiNoteCall("InstApplySystemFolderDirectives");
  LPCWSTR ini = InstGetSystemBundleIniPath(ctx);
  if (ini == nullptr) return FALSE;
  return InstApplyDataFolderDirectives(ctx->printer, SectionOf(ctx), ini, ctx->ws->supplied_printer,
                                       kInstRemoveAlways);
}

// --- The whole section -----------------------------------------------------------------------

BOOL InstApplyBundleDirectives(StgContext* ctx) {
  LPCWSTR ini = InstGetSystemBundleIniPath(ctx);
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (ini == nullptr || block == nullptr || !EnvFileExists(ini))
    return Noted("InstApplyBundleDirectives", FALSE, nullptr);
  LPCWSTR section = SectionOf(ctx);
  BOOL result = TRUE;
  // Tested before the steps below delete their keys. The result is FALSE only for a section that
  // has directives but no DefaultKst; a section without directives, or with a refused bundle,
  // gives TRUE.
  if (!InstSectionLacksDirectives(ini, section)) {
    std::u16string name;
    const InstDirective read =
        InstReadDirective(ini, section, kDefaultKst, kNoMark, kFolderLimit, &name);
    if (read != InstDirective::kAbsent) {
      WCHAR bundle[kEnvPathChars] = {};
      WCHAR checked[kEnvPathChars] = {};
      if (read == InstDirective::kValue && WStrCopy(bundle, kEnvPathChars, name.c_str())) {
        InstExpandToDriverDir(bundle, 0, ctx);
        // The name comes from the INI, so the expanded path is checked first, and both imports use
        // the checked path rather than the name as given.
        if (EnvCheckListFilePath(ctx, bundle, checked, kEnvPathChars)) {
          const std::u16string language = EnvGetLanguageSectionName(ctx);
          constexpr uint32_t kInstallWithRetry = 0x102;
          EnvImportPresetList(checked, language.c_str(), kInstallWithRetry, ctx, 0, nullptr);
          InstImportQualityList(checked, language.c_str(), kInstallWithRetry, ctx);
        } else {
          InstLogLine("bundle '%s' lies outside the driver's folders", Narrow(name).c_str());
        }
      }
    } else {
      WriteBatchMarkers(ctx, ini, section);
      result = FALSE;
    }
  }
  BOOL user_code = FALSE;
  InstApplyBundleUserCode(ini, section, &user_code, ctx);
  InstApplyBundleIdentity(ini, section, ctx);
  // The condition covers both tests before the "?". user_code is also TRUE for a code directive
  // that was emptied or ignored, so logging_in_use becomes 1 in those cases too.
  block->logging_in_use = StgGetStateByte(ctx, kStgIdJotwell) != 0 || user_code ? 1 : 0;
  std::u16string model_ini = EnvGetModelIniPath(ctx);
  // The model INI goes first, so when both files name a folder for the same target, the one from
  // the system bundle INI replaces it.
  InstApplySpoolDirectory(model_ini.c_str(), section, ctx, kInstRemoveWhenPresent);
  InstApplySpoolDirectory(ini, section, ctx, kInstRemoveAlways);
  return Noted("InstApplyBundleDirectives", result, nullptr);
}

// --- The first-run step of a new context -----------------------------------------------------

namespace {

// The first-run job-control step: a pending "DrvInstSet" of the printer's
// section in the system bundle INI resets the job-control items to what
// the install directives and bundles of setup stored (their mirror in
// printer data; the secret items, which are not mirrored, empty) and
// stores them once, then is cleared.
void RunDrvInstSetStep(StgContext* ctx) {
  LPCWSTR path = InstGetSystemBundleIniPath(ctx);
  LPCWSTR section = UiGetSectionNameFor(ctx, ctx->ws->supplied_printer);
  if (path == nullptr || !InstReadDrvInstSet(path, section)) return;
  // Clearing has to come before loading the mirror: items the mirror lacks then end up empty
  // instead of keeping what the context held.
  InstJobControlClearItems(ctx, kUiDrvInstSetMask);
  InstJobControlLoadMirror(ctx->printer, ctx, kUiDrvInstSetMask);
  EnvJobControlStoreFields(ctx, kUiDrvInstSetMask);
  const StgItemRow* user_code = StgFindEntry(&ctx->tables, kStgIdUserCode);
  // The user code fields are stored separately, and only when InstSaveItemUnderAltKey has
  // succeeded.
  if (user_code != nullptr && InstSaveItemUnderAltKey(ctx->printer, ctx, user_code))
    EnvJobControlStoreFields(ctx, kUiUserCodeMask);
  // Cleared last, so a run that ends before this point leaves the marker set and the step is
  // repeated for the next context.
  InstWriteDrvInstSet(path, section, 0);
}

}  // namespace

void UiOnContextCreated(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  // The step keeps its INI path in the block; without the block the
  // creation fails afterwards anyway.
  if (UiEnsureStateBlock(ctx) == nullptr) return;
  RunDrvInstSetStep(ctx);
}
