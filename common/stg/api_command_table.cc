#include "common/stg/api_command_table.h"

#include <atomic>

#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"

namespace {

constexpr ApiCommandTable kEmptyTable = {0, nullptr};
std::atomic<const ApiCommandTable*> g_table{&kEmptyTable};

}  // namespace

const ApiCommandTable* ApiGetCommandTable(const StgContext*) { return g_table.load(); }

uint64_t ApiGetFixedCommandCount(const StgContext* ctx) {
  // The member's first byte is its low byte whatever its type (the item
  // table keeps the model type as a short text).
  const StgItemRow* row = nullptr;
  StgGetValue(ctx, kStgIdModelType, &row);
  const BYTE* member = StgMemberAddress(ctx, row);
  return member != nullptr && member[0] == 1 ? kApiFixedCommandCount : 0;
}

uint64_t ApiGetValueListCount(const ApiCommandValue* entries) {
  if (entries == nullptr) return 0;
  const ApiCommandTable* table = g_table.load();
  for (uint64_t i = 0; i < table->count; ++i)
    if (table->rows[i].values.entries == entries)
      return table->rows[i].setting_id == kApiBookletSlotId ? 0 : table->rows[i].values.count;
  return 0;
}

void ApiSetCommandTable(const ApiCommandTable* table) {
  g_table.store(table != nullptr ? table : &kEmptyTable);
}
