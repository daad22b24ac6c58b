/*
 * Answers which values a command can take, as NUL-ended words closed by one more NUL.
 * ApiGetCommandValue finds the row and, by its kind, has list words or numeric limits gathered in
 * a buffer, then passes that on to the caller's. When only selectable values are wanted, a value
 * is tried on the live settings: it is written, the constraints are applied, and the outcome is
 * read back or compared as text. DevmodeSaver puts the settings back after such a trial, and
 * copies restore the handle's slots.
 */
#include "exclude/pjl/pjl_values.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/devmode/derived_settings.h"
#include "common/devmode/model_values.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/pjl/pjl_engine.h"
#include "exclude/pjl/pjl_table.h"

namespace {

constexpr uint64_t kBookletConversion = 0x1000;

// The settings' devmode part, put back when the saver goes, with the
// change marks, the modified flag and the pending updates: a query leaves
// no trace.
class DevmodeSaver {
 public:
  explicit DevmodeSaver(StgContext* ctx)
      : ctx_(ctx),
        no_trace_(ctx),
        bytes_(ctx->block->bytes, ctx->block->bytes + StgGetDevmodeSize()) {}
  // The body runs before the members are destroyed, so the bytes are back in place while the
  // no-trace guard is still active. The context and its block must outlive the saver.
  ~DevmodeSaver() { std::memcpy(ctx_->block->bytes, bytes_.data(), bytes_.size()); }

 private:
  StgContext* ctx_;
  StgNoTrace no_trace_;
  std::vector<BYTE> bytes_;
};

// An ID above the last setting slot has no setting behind it here and is recorded in the slots
// alone.
void WriteAndMark(ApiExclusiveHandle* handle, uint64_t id, int32_t value) {
  if (id <= kApiLastSettingSlot)
    StgSetValue(handle->context, static_cast<uint32_t>(id),
                static_cast<uint64_t>(static_cast<int64_t>(value)));
  ApiMarkSlot(handle, id, value);
}

void WriteLinks(ApiExclusiveHandle* handle, const StgConditionTerm* link) {
  for (; link != nullptr; link = link->next)
    WriteAndMark(handle, link->setting_id, static_cast<int32_t>(link->value));
}

// The NUL is appended as a counted byte, because ApiTextAppend leaves its own uncounted and the
// next word would overwrite it.
int AppendWord(ApiTextBuffer* buffer, const char* word) {
  return ApiTextAppend(buffer, word) == 0 && ApiTextAppendByte(buffer, '\0') == 0 ? 0 : -1;
}

}  // namespace

int ApiTestCommandValue(ApiExclusiveHandle* handle, const ApiCommandDef* row,
                        const ApiCommandValue* entry) {
  StgContext* ctx = handle->context;
  if (handle->base_text == nullptr || ctx == nullptr || ctx->block == nullptr || entry == nullptr ||
      row == nullptr || ApiTrialSetOption(ctx, row, entry) == 0)
    return 0;
  // The trial marks and refreshes slots in the handle itself, so both arrays are copied first and
  // written back at the end.
  const std::vector<BYTE> flags(handle->set_flags, handle->set_flags + handle->slot_count);
  const std::vector<int32_t> values(handle->slot_values, handle->slot_values + handle->slot_count);
  int result = 0;
  {
    DevmodeSaver saver(ctx);
    if ((entry->flags & kApiValueNotStored) == 0)
      WriteAndMark(handle, row->setting_id, static_cast<int32_t>(entry->value));
    // The entry's links are written after the row's, so where both name the same setting the
    // entry's value stands.
    WriteLinks(handle, row->dependencies);
    WriteLinks(handle, entry->dependencies);
    int32_t binding = 0;
    // Comes after the links, which may have set the binding. Only the setting is written here; the
    // slot is still read as the unconverted binding.
    if ((row->flags & kBookletConversion) != 0 &&
        ApiSlotValue(handle, kStgIdTdmDuplexType, &binding))
      StgSetValue(
          ctx, kStgIdTdmDuplexType,
          static_cast<uint64_t>(static_cast<int64_t>(ApiBindingForBooklet(handle, binding))));
    // Order matters: the constraints may change what was just written, the slots are then
    // refreshed, and only after that is the current text built from the handle.
    StgReapplyConstraints(ctx);
    ApiRefreshSlots(handle);
    ApiTextBuffer candidate;
    ApiTextBuffer current;
    ApiTextBuffer diff;
    if (ApiTextInit(&candidate) == 0 && ApiTextInit(&current) == 0 && ApiTextInit(&diff) == 0 &&
        row->name != nullptr && entry->name != nullptr &&
        ApiAppendSetLine(&candidate, row->name, entry->name) == 0 &&
        ApiBuildCurrentText(&current, handle) == 0 &&
        ApiDiffText(&diff, handle->base_text, current.bytes, candidate.bytes) == 0)
      result = diff.length == 0 ? 1 : 0;
    ApiTextFree(&candidate);
    ApiTextFree(&current);
    ApiTextFree(&diff);
  }
  std::memcpy(handle->set_flags, flags.data(), flags.size());
  std::memcpy(handle->slot_values, values.data(), values.size() * sizeof(int32_t));
  return result;
}

// Gives the number the settings really keep once the limit has been stored and constrained. The
// return value is read before the saver restores the settings; without a context, block or row the
// limit comes back unchanged.
int64_t ApiEffectiveNumericLimit(StgContext* ctx, const ApiCommandDef* row, int64_t limit) {
  if (ctx == nullptr || ctx->block == nullptr || row == nullptr) return limit;
  DevmodeSaver saver(ctx);
  const auto id = static_cast<uint32_t>(row->setting_id);
  if ((row->flags & kApiRowDescriptionDriven) != 0)
    StgSetOptionCode(ctx, id, static_cast<uint64_t>(limit));
  else
    StgSetValue(ctx, id, static_cast<uint64_t>(limit));
  StgReapplyConstraints(ctx);
  return static_cast<int32_t>(StgGetValue(ctx, id));
}

int ApiListListValues(ApiExclusiveHandle* handle, const ApiCommandDef* row, int only_selectable,
                      ApiTextBuffer* buffer) {
  bool any = false;
  for (uint64_t i = 0; row->values.entries != nullptr && i < row->values.count; ++i) {
    const ApiCommandValue& entry = row->values.entries[i];
    if (entry.name == nullptr) continue;
    const bool hidden = (entry.flags & kApiValueHidden) != 0;
    bool take = false;
    if (only_selectable == 0) {
      // The full listing evaluates conditions only for printer-option rows; in other rows a
      // visible entry is listed whatever its condition.
      take = !hidden && ((row->mask & kApiMaskPrinterOption) == 0 ||
                         StgEvalRemappedConditionChain(handle->context, entry.condition) != 0);
    } else {
      take =
          (!hidden || entry.condition != nullptr) && ApiTestCommandValue(handle, row, &entry) != 0;
    }
    if (!take) continue;
    if (AppendWord(buffer, entry.name) != 0) return -1;
    any = true;
  }
  // ON and OFF give 3 + 4 bytes plus the closing NUL, 8 in all. With no word taken nothing is
  // appended, so the list is empty and not a lone NUL.
  return any ? ApiTextAppendByte(buffer, '\0') : 0;
}

int ApiListNumericLimits(ApiExclusiveHandle* handle, const ApiCommandDef* row, int only_selectable,
                         ApiTextBuffer* buffer) {
  StgContext* ctx = handle->context;
  if (only_selectable != 0 && row->limits_condition != nullptr &&
      StgEvalConditionChain(ctx, row->limits_condition) == 0)
    return 0;
  const DscNode* node = ApiFindCommandNode(ctx, row->setting_id, row->sub_key);
  if (node == nullptr) return 0;
  const auto record = DscLoad<DscNode>(node);
  const void* at = DscRefAddress(record.options);
  if ((record.kind & kDscKindMask) != kDscKindNumeric || at == nullptr) return 0;
  const auto block = DscLoad<DscNumericValue>(at);
  int64_t numbers[3] = {block.minimum, block.maximum, block.fifth};
  // Only the minimum and maximum are tried against the constraints; the third number is listed as
  // the description gives it.
  if (only_selectable != 0) {
    numbers[0] = ApiEffectiveNumericLimit(ctx, row, numbers[0]);
    numbers[1] = ApiEffectiveNumericLimit(ctx, row, numbers[1]);
  }
  for (int64_t number : numbers) {
    // 32 bytes are ample: the longest 32-bit number, -2147483648, takes 12 with its NUL.
    char text[32] = {};
    if (ApiFormatNodeValue(ctx, node, number, kApiKindNumber, sizeof text, text) == 0) text[0] = 0;
    if (AppendWord(buffer, text) != 0) return -1;
  }
  return ApiTextAppendByte(buffer, '\0');
}

int ApiGetCommandValue(ApiExclusiveHandle* handle, const char* name, int only_selectable,
                       int capacity, char* buffer, int* size) {
  if (!ApiIsLiveExclusive(handle)) return -1;
  // Set only after the handle has proved live, so a result of -1 from the line before leaves the
  // caller's size untouched.
  if (size != nullptr) *size = 0;
  if (name == nullptr) return 0;
  const ApiCommandDef* row = ApiFindCommandByName(handle, name, kApiMaskCommand);
  if (row == nullptr) return 0;
  if (only_selectable != 0 && ApiIsCommandEnabled(handle, row) == 0) return 0;
  ApiTextBuffer text;
  if (ApiTextInit(&text) != 0) return -1;
  // A row that is neither a list nor a number keeps this 0 and is answered with an empty text.
  int listed = 0;
  if (row->kind == kApiKindList)
    listed = ApiListListValues(handle, row, only_selectable, &text);
  else if (row->kind == kApiKindNumber)
    listed = ApiListNumericLimits(handle, row, only_selectable, &text);
  const int result = listed == 0 ? ApiAnswerBytes(text.bytes, static_cast<size_t>(text.length),
                                                  capacity, buffer, size)
                                 : -1;
  ApiTextFree(&text);
  return result;
}
