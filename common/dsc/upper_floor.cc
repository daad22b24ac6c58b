/*
 * Holds the one table of calls into the higher floors, together with the default answers used
 * until a floor is installed. Installing first resets the table to the defaults and then overlays
 * the non-null members given, so callers can call through any member without a null test. The
 * table is shared and has no lock, so it must be in place before other threads read it.
 */
#include "common/dsc/upper_floor.h"

#include "common/dsc/desc_records.h"
#include "common/dsc/image.h"
#include "common/dsc/paper_geometry.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/typed_access.h"

namespace {

// Without the stores there are no strings to load: a text setting is
// refused, any other takes the value as its option code.
BOOL OptionCodeOnly(StgContext* ctx, uint32_t id, uint64_t value) {
  const StgItemRow* row = ctx != nullptr ? StgFindEntry(&ctx->tables, id) : nullptr;
  if (row == nullptr) return FALSE;
  return StgIsTextCode(StgTypeCode(row->type)) ? FALSE : StgWriteOptionCode(ctx, row, value);
}

void NoString(StgContext*, uint32_t, LPWSTR buffer, size_t capacity, BOOL) {
  if (buffer != nullptr && capacity != 0) buffer[0] = 0;
}

int FixedCodeToSlot(uint32_t code, StgContext*) {
  // With custom codes starting at 384, code 386 gives slot 2. An unlisted code falls through to 0,
  // the same slot as the first custom size.
  if (DscIsUserFreeSizeCode(code)) return static_cast<int>(code - kDscPaperCustomFirst);
  if (code == kDscPaperUser) return 10;
  if (code == kDscPaperPrintSize) return 11;
  return 0;
}

void NoFixedFreeSize(StgContext*, uint32_t, int) {}
void NoFreeSizes(StgContext*) {}

// Nothing refuses; only a setting the description cannot judge says so.
int NothingRefused(uint32_t setting_id, uint64_t, StgContext* ctx) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, setting_id);
  // Tested before the node lookup, so a setting without a row or key answers 2 and not 3.
  if (row == nullptr || row->key == 0) return 2;
  const DscNode* node = DscFindNode(setting_id, ctx);
  if (node == nullptr || DscLoad<DscNode>(node).kind == kDscKindTypeUnknown) return 3;
  return 1;
}

uint16_t NoResolutionLimit(StgContext*, int) { return 0; }
int32_t NoCmmList(StgContext*, uint32_t) { return 0; }

// The initializers are positional and must follow the member order of DscUpperFloor.
constexpr DscUpperFloor kNotInstalled = {OptionCodeOnly,    NoString,    FixedCodeToSlot,
                                         NoFixedFreeSize,   NoFreeSizes, NothingRefused,
                                         NoResolutionLimit, NoCmmList};
DscUpperFloor g_floor = kNotInstalled;

template <typename Fn>
void Take(Fn& member, Fn given) {
  if (given != nullptr) member = given;
}

}  // namespace

void DscInstallUpperFloor(const DscUpperFloor* floor) {
  // Starting from the defaults keeps a member left null from retaining a function of an earlier
  // install.
  g_floor = kNotInstalled;
  if (floor == nullptr) return;
  Take(g_floor.set_setting_from_string_id, floor->set_setting_from_string_id);
  Take(g_floor.load_string, floor->load_string);
  Take(g_floor.free_size_code_to_slot, floor->free_size_code_to_slot);
  Take(g_floor.cache_fixed_free_size, floor->cache_fixed_free_size);
  Take(g_floor.load_all_free_sizes, floor->load_all_free_sizes);
  Take(g_floor.is_value_allowed, floor->is_value_allowed);
  Take(g_floor.check_resolution_limit, floor->check_resolution_limit);
  Take(g_floor.cmm_list_condition, floor->cmm_list_condition);
}

const DscUpperFloor& DscGetUpperFloor() { return g_floor; }
