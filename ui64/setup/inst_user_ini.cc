/*
 * Moves a printer's display defaults and user code between the shared preferences INI, the state
 * block's display_defaults and the settings. InstSaveUserIniDefaults prepares an entry with mark
 * 0, InstReadUserIni loads such an entry once and turns the mark to 1, and
 * InstApplyUserIniDefaults passes the loaded values, or new ones from the user's locale, on to the
 * settings. Keys of the shared file are read and written under EnvGlobalMutexHold. Some of these
 * functions call each other while holding it, so the hold has to allow nesting on one thread.
 */
#include "ui64/setup/inst_user_ini.h"

#include <cstdint>
#include <string>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/user_code.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/system/sysinfo.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/ui_language.h"

namespace {

// The default that tells an absent number from a stored 0; a key that really holds 32767 counts as
// absent too.
constexpr INT kMissing = 32767;
constexpr uint16_t kPaperLetter = 1;
constexpr uint16_t kPaperA4 = 9;
constexpr size_t kCodeChars = 9;
constexpr int kCountryChars = 7;

// The section is borrowed from the caller's name or from UiGetPrinterSectionName, so a Files must
// not outlive that text.
struct Files {
  WCHAR shared[kEnvPathChars] = {};
  LPCWSTR section = u"";
};

// Callers give up on false, because without a section name or a path there is no entry to read or
// write. A null printer name falls back to the context's section name.
bool Locate(LPCWSTR printer_name, StgContext* ctx, Files* files) {
  if (ctx == nullptr) return false;
  files->section = printer_name != nullptr ? printer_name : UiGetPrinterSectionName(nullptr, ctx);
  if (files->section == nullptr || files->section[0] == 0) return false;
  EnvGetDataFilePath(files->shared, kEnvPathChars, EnvPreferencesIni, ctx);
  return files->shared[0] != 0;
}

void WriteNumber(const Files& f, LPCWSTR key, unsigned value) {
  const std::u16string text = Utf8ToUtf16(std::to_string(value));
  EnvIniWriteString(f.section, key, text.c_str(), f.shared);
}

// The locale code of the user's country: only its first character counts.
uint16_t LocaleCode() {
  // A country code of "52" gives 5 and "44" gives 0; an empty buffer gives 0 as well.
  WCHAR country[kCountryChars] = {};
  GetLocaleInfoW(GetUserDefaultLCID(), LOCALE_ICOUNTRY, country, kCountryChars);
  return country[0] == u'1' || country[0] == u'2' || country[0] == u'5'
             ? static_cast<uint16_t>(country[0] - u'0')
             : 0;
}

std::u16string Code(StgContext* ctx) {
  // Eight characters and the terminator. The text stays empty when the tables have no row for the
  // code, which InstWriteUserCodeIni treats as no code.
  WCHAR code[kCodeChars] = {};
  if (const StgItemRow* row = StgFindEntry(&ctx->tables, kStgIdLogCode))
    StgGetStringValue(ctx, row, code, kCodeChars);
  code[kCodeChars - 1] = 0;
  return code;
}

}  // namespace

BOOL InstReadUserIni(LPCWSTR printer_name, StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  Files f;
  if (block == nullptr || !Locate(printer_name, ctx, &f) || !EnvFileExists(f.shared)) return FALSE;
  EnvGlobalMutexHold hold(ctx);
  // Only a mark of exactly 0 goes on: a missing one reads as 32767 and a loaded one as 1. Testing
  // the mark and setting it to 1 at the end happen under one hold, so two holders cannot both load
  // the same entry.
  if (EnvIniReadInt(f.section, kInstInstDoneKey, kMissing, f.shared) != 0 ||
      EnvIniReadInt(f.section, kInstDispLangKey, kMissing, f.shared) == kMissing)
    return FALSE;
  UiDisplayDefaults& d = block->display_defaults;
  d.user_code_use = EnvIniReadInt(f.section, kEnvUserCodeKey, 0, f.shared) != 0 ? 1 : 0;
  d.user_code_fix = EnvIniReadInt(f.section, kEnvUserCodeFixKey, 0, f.shared) != 0 ? 1 : 0;
  EnvIniReadString(f.section, kEnvUserCodeStringKey, u"", d.user_code, kCodeChars, f.shared);
  d.user_code[kCodeChars - 1] = 0;
  d.language = static_cast<uint16_t>(EnvIniReadInt(f.section, kInstDispLangKey, 0, f.shared));
  d.paper = static_cast<uint16_t>(EnvIniReadInt(f.section, kInstDefPaperKey, 0, f.shared));
  d.unit = static_cast<uint16_t>(EnvIniReadInt(f.section, kInstDefUnitKey, 0, f.shared));
  EnvIniWriteString(f.section, kInstInstDoneKey, u"1", f.shared);
  return TRUE;
}

BOOL InstComputeLocaleDefaults(LPCWSTR /*printer_name*/, StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return FALSE;
  UiDisplayDefaults& d = block->display_defaults;
  d.language = UiGetUserDefaultLanguage();
  if (d.language == kUiNoLanguage) d.language = UiGetDisplayLanguage(ctx);
  d.locale = LocaleCode();
  // Country "1" gives locale 1, Letter and unit 1; country "49" gives locale 0, A4 and unit 0.
  d.paper = d.locale != 0 ? kPaperLetter : kPaperA4;
  d.unit = d.locale != 0 ? 1 : 0;
  return TRUE;
}

void InstApplyUserIniDefaults(LPCWSTR printer_name, StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  Files f;
  if (block == nullptr || ctx->block == nullptr || !Locate(printer_name, ctx, &f)) return;
  EnvGlobalMutexHold hold(ctx);
  UiDisplayDefaults& d = block->display_defaults;
  if (InstReadUserIni(printer_name, ctx)) {
    StgSetValue(ctx, kStgIdLogCodeUse, d.user_code_use);
    if (const StgItemRow* row = StgFindEntry(&ctx->tables, kStgIdLogCode))
      StgSetStringValue(ctx, row, d.user_code);
    StgSetStateByte(ctx, kStgIdUserCodeFIX, d.user_code_fix);
    d.locale = LocaleCode();
  } else {
    // An entry already marked 1 comes here too, so its three keys are written anew from the
    // locale, while the mark and the user-code keys stay as they are.
    InstComputeLocaleDefaults(printer_name, ctx);
    WriteNumber(f, kInstDispLangKey, d.language);
    WriteNumber(f, kInstDefPaperKey, d.paper);
    WriteNumber(f, kInstDefUnitKey, d.unit);
  }
  const uint16_t sheet = UiGetDisplayLanguage(ctx);
  // The current display language wins over the loaded or computed one. Language 0 also forces A4
  // and unit 0, but d.locale keeps its code.
  if (sheet != d.language) {
    d.language = sheet;
    WriteNumber(f, kInstDispLangKey, d.language);
    if (sheet == 0) {
      d.paper = kPaperA4;
      d.unit = 0;
      WriteNumber(f, kInstDefPaperKey, d.paper);
      WriteNumber(f, kInstDefUnitKey, d.unit);
    }
  }
  // Only a model of driver type 1 takes the regional paper.
  if (ctx->model == nullptr || ctx->model->driver_type == 0) {
    // This overrides a loaded paper as well; the unit is left alone, so locale 1 can end with A4
    // and unit 1.
    d.paper = kPaperA4;
    WriteNumber(f, kInstDefPaperKey, d.paper);
  }
  StgSetValue(ctx, kStgIdLanguageID, d.language);
  StgSetValue(ctx, kStgIdDspLanguageID, d.language);
  StgSetValue(ctx, kStgIdLocaleID, d.locale);
  StgSetValue(ctx, kStgIdTdmDspUnit, d.unit);
  StgSetValue(ctx, kStgIdPaperSize, d.paper);
}

BOOL InstSaveUserIniDefaults(LPCWSTR printer_name, StgContext* ctx) {
  Files f;
  if (ctx == nullptr || ctx->block == nullptr || !Locate(printer_name, ctx, &f)) return FALSE;
  EnvGlobalMutexHold hold(ctx);
  const auto locale = StgGetValue(ctx, kStgIdLocaleID);
  WriteNumber(f, kInstDispLangKey, static_cast<unsigned>(StgGetValue(ctx, kStgIdLanguageID)));
  // The paper is derived from the locale setting, not from the paper setting: locale 5 writes 1,
  // locale 0 writes 9.
  WriteNumber(f, kInstDefPaperKey,
              locale == 1 || locale == 2 || locale == 5 ? kPaperLetter : kPaperA4);
  WriteNumber(f, kInstDefUnitKey, static_cast<unsigned>(StgGetValue(ctx, kStgIdTdmDspUnit)));
  InstWriteUserCodeIni(printer_name, 0, ctx);
  // The mark becomes 0 only once the values and the code are in place. The read that follows then
  // finds a prepared entry, fills display_defaults from it and sets the mark to 1.
  EnvIniWriteString(f.section, kInstInstDoneKey, u"0", f.shared);
  InstReadUserIni(printer_name, ctx);
  return TRUE;
}

BOOL InstWriteUserCodeIni(LPCWSTR printer_name, int mode, StgContext* ctx) {
  Files f;
  if (mode < 0 || mode > 2 || ctx == nullptr || ctx->block == nullptr ||
      !Locate(printer_name, ctx, &f))
    return FALSE;
  EnvGlobalMutexHold hold(ctx);
  if (mode == 0 || mode == 2) {
    EnvIniWriteString(f.section, kEnvUserCodeKey, u"0", f.shared);
    EnvIniWriteString(f.section, kEnvUserCodeFixKey, u"0", f.shared);
    if (mode == 2) return TRUE;
    EnvIniWriteString(f.section, kEnvUserCodeStringKey, u"", f.shared);
  }
  const std::u16string code = Code(ctx);
  // Leaving here in mode 0 means the keys were just cleared and stay so; in mode 1 the earlier
  // keys remain untouched.
  if (StgGetValue(ctx, kStgIdLogCodeUse) == 0 || code.empty()) return FALSE;
  EnvIniWriteString(f.section, kEnvUserCodeKey, u"1", f.shared);
  EnvIniWriteString(f.section, kEnvUserCodeFixKey, u"1", f.shared);
  EnvIniWriteString(f.section, kEnvUserCodeStringKey, code.c_str(), f.shared);
  if (mode == 1) {
    // The code used last belongs to the caller's own copy.
    WCHAR user[kEnvPathChars] = {};
    if (EnvGetUserPreferencesIniPath(ctx, user, kEnvPathChars))
      EnvIniWriteString(kEnvUserCodeSection, kEnvMruUserCodeKey, code.c_str(), user);
  }
  return TRUE;
}
