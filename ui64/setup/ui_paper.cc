/*
 * Wraps the shared paper, value check and quality steps with this module's choices and answers.
 * The paper change tests a standard code itself before the shared step runs, so that a refusal can
 * be told from a missing printable area. The quality step goes from the macro number to a list
 * key, to a file path that has been checked, to the settings loader, and reads the outcome from
 * the work record. The tray step fills a custom size's slot before reading it.
 */
#include "ui64/setup/ui_paper.h"

#include <string_view>

#include "common/devmode/derived_settings.h"
#include "common/devmode/validation.h"
#include "common/dsc/paper_geometry.h"
#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/quality_sets.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/system/debug_output.h"
#include "ui64/setup/inst_services.h"

namespace {

constexpr uint32_t kQualityFileFlags = 0x1010;  // quality sets, no message of its own
constexpr uint32_t kLoadQualityName = 0x80000;
constexpr uint64_t kFirstQualityMacro = 32;
constexpr uint64_t kLastQualityMacro = 39;
constexpr uint64_t kSharedQualityMacro = 160;
constexpr DWORD kQualityPathChars = 260;

// A file name without any folder, drive or stream part ("." and ".."
// included as folders).
bool IsBareFileName(std::u16string_view name) {
  return !name.empty() && name != u"." && name != u".." &&
         name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

void DebugLine(std::u16string line) {
  line += u"\n";
  OutputDebugStringW(line.c_str());
}

}  // namespace

DWORD UiApplyPaperSizeChange(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode,
                             int rotate) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  // Used only to read the orientation; the shared step below still receives `devmode` itself, null
  // included.
  DEVMODEW* dm = devmode != nullptr ? devmode : reinterpret_cast<DEVMODEW*>(ctx->block->bytes);
  // Listed custom sizes skip these tests, since the description is asked about standard codes
  // only.
  if (StgIsListedFreeSize(code, ctx) == 0) {
    // The shared step leaves a refused standard code alone without saying
    // why; this build answers 0 (refused) or 1 (no printable area).
    const int allowed = StgIsPaperSizeAllowed(code, ctx);
    RECTL area = {};
    SIZEL pair = {};
    // The printable area is looked up by option code, so the paper code is first mapped through
    // the setting's own entry.
    const uint64_t option = StgMapToOptionCode(ctx, StgFindEntry(&ctx->tables, setting_id), code);
    if (allowed == 0 ||
        DscGetPrintableArea(ctx, &area, &pair, static_cast<uint32_t>(option)) != 1) {
      StgSetValue(ctx, kStgIdFuncSelectFreeShortOver, 0);
      return allowed == 0 ? 0 : 1;
    }
  }
  // Both conditions are needed: `rotate` with a portrait devmode leaves the sides as they are.
  const bool swap = rotate != 0 && dm->dmOrientation == kDscOrientationLandscape;
  return StgApplySourcePaperSides(code, setting_id, ctx, devmode, swap, true);
}

int UiGetPaperExtent(StgContext* ctx, SIZEL* out, uint32_t code, int from_devmode) {
  const DscExtentSwap rule = {
      .loaded = true, .cached = true, .devmode = true, .by_slot_orientation = false};
  return DscGetPaperExtentSides(ctx, out, code, from_devmode, rule);
}

int UiValidateSettingValue(const StgItemRow* item, uint32_t id, uint64_t value, StgContext* ctx,
                           const DscNode* node) {
  return StgValidateNodeValue(item, id, value, ctx, node);
}

int UiApplyUserQualityAtMerge(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  const uint64_t use = StgGetValue(ctx, kStgIdUseUserMacro);
  if (use != 1) return static_cast<int>(use);
  const uint64_t macro = StgGetValue(ctx, kStgIdUserPrintMacro);
  if ((macro < kFirstQualityMacro || macro > kLastQualityMacro) && macro != kSharedQualityMacro)
    return static_cast<int>(macro);
  WCHAR key[kEnvListKeyChars];
  // The list number is the macro less 32: macro 35 gives 3, and the shared macro 160 gives 128.
  if (!EnvFormatQualityKey(key, kEnvListKeyChars, static_cast<int>(macro - kFirstQualityMacro)))
    return 0;
  // The list value is outside input: a bare name, or a path inside the
  // driver's folders, and nothing else.
  WCHAR raw[kQualityPathChars] = {};
  // A missing entry reads as "", which is not a bare name and therefore goes to the folder check.
  EnvIniReadString(EnvGetListSectionName(ctx), key, u"", raw, kQualityPathChars,
                   EnvGetPrivateIniPath(ctx));
  WCHAR path[kEnvPathChars] = {};
  // The loader is given `path`, not `raw`, so both branches must fill it. "a.ini" is copied as it
  // stands, while "..\a.ini" or "C:a.ini" has to pass the folder check.
  if (IsBareFileName(raw)) {
    WStrCopy(path, kEnvPathChars, raw);
  } else if (!EnvCheckListFilePath(ctx, raw, path, kEnvPathChars)) {
    DebugLine(std::u16string(u"tavoui: quality file of ") + key + u" refused: " + raw);
    return 0;
  }
  InstLoadSettingsFile(ctx->printer, path, kQualityFileFlags, ctx);
  // The loader's own answer is not used; the import flag tells whether the set's name is to be
  // loaded.
  if (ctx->ws == nullptr || (ctx->ws->import_flags & kLoadQualityName) == 0) return 0;
  EnvLoadQualityName(ctx, key);
  return 1;
}

int UiApplyTrayDefault(StgContext* ctx, uint32_t code, int mode) {
  if (ctx == nullptr || ctx->ws == nullptr || StgIsCustomPaperCode(code, ctx) == 0) return 0;
  if (mode != 0 && mode != 1) return 0;
  const int slot = EnvFindFreeSizeSlot(code);
  // Guards the index into free_sizes below; the sign is tested first because the cast would turn a
  // negative slot into a huge one.
  if (slot < 0 || static_cast<size_t>(slot) >= kStgFreeSizeSlots) return 0;
  // Must come before the tray is read, or the slot could still hold older data. A user size loads
  // all sizes, a fixed one only its own slot.
  if (EnvIsUserFreeSizeCode(code)) {
    EnvLoadAllFreeSizes(ctx);
  } else {
    EnvCacheFixedFreeSize(ctx, code, slot);
  }
  const int tray = ctx->ws->free_sizes[slot].tray;
  if (mode == 0) return tray;
  // Widened with its sign, so a negative tray keeps its value in the 64-bit setting.
  StgSetValue(ctx, kStgIdDefaultSource, static_cast<uint64_t>(static_cast<int64_t>(tray)));
  return 1;
}
