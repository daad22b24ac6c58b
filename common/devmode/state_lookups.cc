/*
 * Answers small questions for the settings code from the printer description and the private INI.
 * The disabled test builds on the node lookup by key, and both treat a missing node as a plain
 * answer; the chapter loader instead writes its two results into the context's settings.
 */
#include "common/devmode/state_lookups.h"

#include "common/devmode/model_values.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/env/ini_paths.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"

namespace {}  // namespace

const DscNode* StgFindNodeByItemKey(const StgContext* ctx, uint32_t key) {
  return key != 0 ? DscFindNodeByKey(key, ctx) : nullptr;
}

int StgIsNodeDisabled(StgContext* ctx, uint32_t key) {
  const DscNode* node = StgFindNodeByItemKey(ctx, key);
  if (node == nullptr) return 0;
  return DscIsOptionDisabled(node, 0, ctx) != 0 ? 1 : 0;
}

const DscOption* StgNextListOption(const DscNode* node, const DscOption* option) {
  if (node == nullptr || option == nullptr) return nullptr;
  const uint16_t kind = DscLoad<DscNode>(node).kind;
  if ((kind & 0xff) != kDscKindPickOne && (kind & 0xff) != kDscKindPickMany) return nullptr;
  return static_cast<const DscOption*>(DscRefAddress(DscLoad<DscOption>(option).next));
}

BOOL StgLoadChapterLimits(StgContext* ctx) {
  if (StgGetSettingsBlock(ctx) == nullptr) return FALSE;
  LPCWSTR path = EnvGetPrivateIniPath(ctx);
  // The tests run left to right, so an empty path is not read past its terminator. A path starting
  // with C: passes; one starting with two backslashes does not.
  const bool have_path = path != nullptr && path[0] != 0 && path[1] == u':';
  LPCWSTR section = EnvGetPrinterSectionName(ctx);
  for (uint32_t id : {kStgIdChapterMax, kStgIdChapterTrayMax}) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, id);
    const WCHAR* key = row != nullptr && row->ini_key != nullptr && row->ini_key[0] != 0
                           ? row->ini_key
                           : StgGetMemberName(&ctx->tables, id);
    // Stays 0 without a usable path, section or key, so the write below still replaces an old
    // limit.
    INT value = 0;
    if (have_path && section != nullptr && key != nullptr)
      value = EnvIniReadInt(section, key, 0, path);
    StgSetValue(ctx, id, value > 0 ? static_cast<uint64_t>(value) : 0);
  }
  return have_path ? TRUE : FALSE;
}
