/*
 * Turns PJL command names and value words into table rows, description nodes and setting values,
 * and turns setting values back into text. A caller first finds a row by name or by setting; then
 * it searches the row's own value entries or, for a description-driven row, finds the setting's
 * node and parses or formats through that. Both directions of number conversion take their ratio
 * from one helper, so they stay the reverse of each other up to rounding. Contexts and handles are
 * only read here. In the text answers a size of 0 means no text, while an empty string has size 1.
 */
#include "exclude/pjl/pjl_table.h"

#include <cstring>
#include <limits>
#include <string>

#include "common/devmode/model_values.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "exclude/pjl/pjl_exclusive.h"

namespace {

// The item table's unit class of settings held in 1200-dpi dots.
constexpr uint64_t kDotUnitClass = 2;
constexpr int64_t kDotResolution = 1200;
// Longest text setting read for a text value, in characters.
constexpr size_t kMaxTextChars = 1024;

// A null table and a table without rows both count as zero rows, so the lookup loops below need no
// null test of their own.
uint64_t RowCount(const ApiCommandTable* table) {
  return table != nullptr && table->rows != nullptr ? table->count : 0;
}

// Size with the NUL; the copy happens only when the whole text fits.
int CopyAnswer(const std::string& text, int capacity, char* buffer) {
  // Keeps the added NUL from overflowing the int size; a text that long is answered as no text.
  if (text.size() >= static_cast<size_t>(std::numeric_limits<int>::max())) return 0;
  const int size = static_cast<int>(text.size()) + 1;
  if (buffer != nullptr && capacity >= size) std::memcpy(buffer, text.c_str(), size);
  return size;
}

int64_t ClampToInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return v;
}

// The ratio that turns a setting value into its text (numerator over
// denominator), with the device resolution folded in for dot settings;
// false when the node gives no usable numeric block.
struct Ratio {
  int64_t numerator;
  int64_t denominator;
};
// Writes the output only on success, and then both parts are non-zero, so callers may divide by
// either one. For a plain setting with sixth 1 and seventh 10 the ratio is 1/10; for a dot setting
// on a 600-dpi device it becomes 600/12000.
bool NumericRatio(const StgContext* ctx, const DscNode* node, Ratio* out) {
  if (node == nullptr) return false;
  const auto record = DscLoad<DscNode>(node);
  if ((record.kind & kDscKindMask) != kDscKindNumeric || record.options == nullptr) return false;
  const auto block = DscLoad<DscNumericValue>(record.options);
  Ratio r{block.sixth, block.seventh};
  if (r.numerator == 0 || r.denominator == 0) return false;
  const StgItemRow* item = StgFindEntry(ctx != nullptr ? &ctx->tables : nullptr, record.setting_id);
  if (item != nullptr && item->value_kind == kDotUnitClass) {
    const int64_t device = static_cast<int32_t>(StgGetValue(ctx, kStgIdDstResolutionW));
    // A zero here would make the numerator zero, and parsing divides by the numerator.
    if (device == 0) return false;
    r.numerator *= device;
    r.denominator *= kDotResolution;
  }
  *out = r;
  return true;
}

// Leading blanks, an optional sign, digits; the digits stop at the first
// other byte. Saturates instead of overflowing.
int64_t ParseDecimal(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  // The increment steps over either sign, while only a minus makes the comparison true.
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + (*text - '0');
    // Pins the running value at 2147483648, one above the largest 32-bit number, so further digits
    // cannot overflow it. The extra one lets a negative text still reach -2147483648; for a
    // positive text the final clamp takes it down to 2147483647.
    if (v > std::numeric_limits<int32_t>::max())
      v = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  }
  return ClampToInt32(negative ? -v : v);
}

const DscOption* ListOptions(const DscNode* node) {
  if (node == nullptr) return nullptr;
  const auto record = DscLoad<DscNode>(node);
  // Tests a bit of the kind instead of comparing the masked kind, as the numeric and on/off nodes
  // are tested. A node of another kind gives null, which callers walk as an empty list.
  if ((record.kind & kDscKindPickOne) == 0) return nullptr;
  return static_cast<const DscOption*>(DscRefAddress(record.options));
}

// The node must not be null, since it is loaded before anything is tested. A missing item row, a
// failed read and an empty setting all end as an empty string.
std::string NodeText(const StgContext* ctx, const DscNode* node) {
  const auto record = DscLoad<DscNode>(node);
  const StgItemRow* item = StgFindEntry(ctx != nullptr ? &ctx->tables : nullptr, record.setting_id);
  if (item == nullptr) return "";
  WCHAR wide[kMaxTextChars + 1] = {};
  if (StgGetStringValue(ctx, item, wide, kMaxTextChars + 1) == nullptr) return "";
  // A double-byte character takes two bytes.
  char ansi[2 * kMaxTextChars + 1] = {};
  EnvWideToAnsi(ansi, wide, sizeof ansi);
  return ansi;
}

}  // namespace

// The two outputs are written only when the result is true, and then neither is null, so a caller
// can append both without testing them.
bool ApiGetNodeCommand(const DscNode* node, const char** prefix, const char** suffix) {
  if (node == nullptr) return false;
  const void* at = DscRefAddress(DscLoad<DscNode>(node).command);
  if (at == nullptr) return false;
  const auto command = DscLoad<DscOptionCommand>(at);
  const auto* first = static_cast<const char*>(DscRefAddress(command.first));
  const auto* second = static_cast<const char*>(DscRefAddress(command.second));
  *prefix = first != nullptr ? first : "";
  *suffix = second != nullptr ? second : "";
  return true;
}

std::string ApiPjlQuotedValue(const std::string& text) { return StgJobTextValue(text, true); }

const ApiCommandDef* ApiFindCommandByName(const ApiExclusiveHandle* handle, const char* name,
                                          uint64_t mask) {
  if (name == nullptr) return nullptr;
  const StgContext* ctx = handle != nullptr ? handle->context : nullptr;
  const ApiCommandTable* table = ApiGetCommandTable(ctx);
  for (uint64_t i = 0; i < RowCount(table); ++i) {
    const ApiCommandDef& row = table->rows[i];
    if (row.name == nullptr || std::strcmp(row.name, name) != 0) continue;
    // The first row of the name decides: a later row with the same name and a fitting mask is not
    // tried.
    if ((row.mask & mask) == 0) return nullptr;
    // Only printer-option rows have their condition tested; a row of another sort is returned even
    // if its condition would fail.
    if ((row.mask & kApiMaskPrinterOption) != 0 && row.condition != nullptr &&
        !StgEvalRemappedConditionChain(ctx, row.condition))
      return nullptr;
    return &row;
  }
  return nullptr;
}

const ApiCommandDef* ApiFindCommandBySetting(uint64_t setting_id, uint64_t mask,
                                             const StgContext* ctx) {
  const ApiCommandTable* table = ApiGetCommandTable(ctx);
  for (uint64_t i = 0; i < RowCount(table); ++i) {
    const ApiCommandDef& row = table->rows[i];
    if (row.setting_id == setting_id) return (row.mask & mask) != 0 ? &row : nullptr;
  }
  return nullptr;
}

// The result may be an entry whose condition fails, because the first entry with the word is kept
// as a fallback. A caller that needs an offered value must still ask ApiTrialSetOption.
const ApiCommandValue* ApiFindValueEntry(const StgContext* ctx, const ApiCommandDef* row,
                                         const char* word) {
  if (row == nullptr || word == nullptr || row->values.entries == nullptr) return nullptr;
  const ApiCommandValue* first = nullptr;
  for (uint64_t i = 0; i < row->values.count; ++i) {
    const ApiCommandValue& entry = row->values.entries[i];
    if (entry.name == nullptr || std::strcmp(entry.name, word) != 0) continue;
    if (StgEvalConditionChain(ctx, entry.condition)) return &entry;
    if (first == nullptr) first = &entry;
  }
  return first;
}

namespace {

// A dependency agrees with the handle when its slot is not set or holds
// the dependency's value; slots 724 and above are not compared.
bool LinksAgree(const ApiExclusiveHandle* handle, const StgConditionTerm* link) {
  if (handle == nullptr) return true;
  for (; link != nullptr; link = link->next) {
    if (link->setting_id >= kApiBookletSlotId) continue;
    int32_t slot = 0;
    // Both sides are compared as 32-bit numbers, so a link value of 0xFFFFFFFF agrees with a slot
    // that holds -1.
    if (ApiSlotValue(handle, link->setting_id, &slot) && slot != static_cast<int32_t>(link->value))
      return false;
  }
  return true;
}

}  // namespace

int ApiFindValueEntryText(const ApiExclusiveHandle* handle, const ApiCommandDef* row, int64_t value,
                          int capacity, char* buffer) {
  if (row == nullptr || row->values.entries == nullptr) return 0;
  // The row's own dependencies come first: if one disagrees, no value of the row has a word,
  // whichever entry would match.
  if (!LinksAgree(handle, row->dependencies)) return 0;
  for (uint64_t i = 0; i < row->values.count; ++i) {
    const ApiCommandValue& entry = row->values.entries[i];
    // An entry that is not stored matches every value, so table order matters: standing before an
    // entry with the exact value, it wins if its dependencies agree.
    const bool matches = static_cast<int32_t>(entry.value) == static_cast<int32_t>(value) ||
                         (entry.flags & kApiValueNotStored) != 0;
    if (!matches || !LinksAgree(handle, entry.dependencies)) continue;
    return entry.name != nullptr ? CopyAnswer(entry.name, capacity, buffer) : 0;
  }
  return 0;
}

// The row is not used. The flags are tested before the condition, so a never-offered entry stays
// out even when its condition holds, while a hidden entry can be offered through a condition that
// holds.
int ApiTrialSetOption(const StgContext* ctx, const ApiCommandDef* /*row*/,
                      const ApiCommandValue* entry) {
  if (entry == nullptr) return 0;
  if ((entry->flags & kApiValueNeverOffered) != 0) return 0;
  if ((entry->flags & kApiValueHidden) != 0 && entry->condition == nullptr) return 0;
  return StgEvalConditionChain(ctx, entry->condition) ? 1 : 0;
}

const DscNode* ApiFindCommandNode(const StgContext* ctx, uint64_t setting_id, uint64_t sub_key) {
  if (ctx == nullptr || ctx->image == nullptr || setting_id == 0) return nullptr;
  const DscNode* with_key = nullptr;
  const DscNode* first = nullptr;
  // One walk gathers three grades of match. A node with the sub-key and a command text ends it at
  // once; the weaker matches are remembered and used only after the whole list has been seen.
  for (auto* n = static_cast<const DscNode*>(DscRefAddress(ctx->image->header.node_list));
       n != nullptr;) {
    const auto record = DscLoad<DscNode>(n);
    if (record.setting_id == setting_id) {
      if (first == nullptr) first = n;
      if (record.alternative == sub_key) {
        if (DscRefAddress(record.command) != nullptr) return n;
        // Overwritten by each later match, so of two nodes with the sub-key and no command text
        // the second is kept.
        with_key = n;
      }
    }
    n = static_cast<const DscNode*>(DscRefAddress(record.next));
  }
  return with_key != nullptr ? with_key : first;
}

// A result of 0 can mean an unknown word, a kind that is not parsed here or a real zero; the
// caller cannot tell them apart from the result.
int64_t ApiParseNodeValue(const StgContext* ctx, const DscNode* node, uint64_t kind,
                          const char* word) {
  if (word == nullptr) return 0;
  if (kind == kApiKindList) {
    for (const DscOption* o = ListOptions(node); o != nullptr;) {
      const auto option = DscLoad<DscOption>(o);
      const auto* text = static_cast<const char*>(DscRefAddress(option.text));
      if (text != nullptr && std::strcmp(text, word) == 0)
        return static_cast<int64_t>(option.value);
      o = static_cast<const DscOption*>(DscRefAddress(option.next));
    }
    return 0;
  }
  if (kind != kApiKindNumber) return 0;
  const int64_t value = ParseDecimal(word);
  Ratio r{};
  // Without a usable ratio the number is taken as typed, and a zero needs no scaling.
  if (value == 0 || !NumericRatio(ctx, node, &r)) return value;
  // With a ratio of 1/10 the word 25 gives 25 * 10 / 1 = 250. For a dot setting at 600 dpi the
  // ratio is 600/12000, and the same word gives 25 * 12000 / 600 = 500.
  const int64_t scaled = ClampToInt32(value * r.denominator / r.numerator);
  // With a ratio of 10/1 the word 1 would divide down to 0; it becomes 1 so that a non-zero entry
  // does not turn into zero.
  return scaled == 0 ? 1 : scaled;
}

int ApiFormatNodeValue(const StgContext* ctx, const DscNode* node, int64_t value, uint64_t kind,
                       int capacity, char* buffer) {
  if (node == nullptr) return 0;
  switch (kind) {
    case kApiKindList:
      for (const DscOption* o = ListOptions(node); o != nullptr;) {
        const auto option = DscLoad<DscOption>(o);
        // Both sides are cut to 16 bits, so a value of 0x10003 finds the option with code 3.
        if ((option.value & 0xffff) == (static_cast<uint64_t>(value) & 0xffff)) {
          const auto* text = static_cast<const char*>(DscRefAddress(option.text));
          return text != nullptr ? CopyAnswer(text, capacity, buffer) : 0;
        }
        o = static_cast<const DscOption*>(DscRefAddress(option.next));
      }
      return 0;
    case kApiKindOnOff: {
      const auto record = DscLoad<DscNode>(node);
      if ((record.kind & kDscKindMask) != kDscKindBoolean || record.options == nullptr) return 0;
      const auto block = DscLoad<DscBooleanValue>(record.options);
      const auto* text =
          static_cast<const char*>(DscRefAddress(value != 0 ? block.true_text : block.false_text));
      return text != nullptr ? CopyAnswer(text, capacity, buffer) : 0;
    }
    case kApiKindNumber: {
      Ratio r{};
      // Unlike the other kinds, a number without a usable ratio still has a text: "0", size 2.
      if (!NumericRatio(ctx, node, &r)) return CopyAnswer("0", capacity, buffer);
      int64_t shown = static_cast<int32_t>(value);
      if (shown != 0) {
        // With a ratio of 1/10 the value 250 shows as 25; the value 5 divides down to 0 and shows
        // as 1.
        shown = ClampToInt32(shown * r.numerator / r.denominator);
        if (shown == 0) shown = 1;
      }
      return CopyAnswer(std::to_string(shown), capacity, buffer);
    }
    case kApiKindText: {
      const std::string text = ApiPjlQuotedValue(NodeText(ctx, node));
      // An empty text gives size 0 and not a bare pair of quotes, so the caller can leave the
      // setting out.
      if (text.empty()) return 0;
      return CopyAnswer("\"" + text + "\"", capacity, buffer);
    }
    default:
      return 0;
  }
}

int ApiGetPrinterValueText(const StgContext* ctx, const ApiCommandDef* row, int capacity,
                           char* buffer, int* size) {
  if (size != nullptr) *size = 0;
  if (row == nullptr) return 0;
  const auto id = static_cast<uint32_t>(row->setting_id);
  int needed = 0;
  if ((row->flags & kApiRowDescriptionDriven) != 0) {
    const DscNode* node = ApiFindCommandNode(ctx, id, row->sub_key);
    if (node != nullptr) {
      const auto code = static_cast<int64_t>(StgGetOptionCode(ctx, id));
      // This first call only measures: with no buffer nothing is copied. The second call runs once
      // the caller's capacity is known to hold the result.
      needed = ApiFormatNodeValue(ctx, node, code, row->kind, 0, nullptr);
      if (needed != 0 && capacity >= needed)
        ApiFormatNodeValue(ctx, node, code, row->kind, capacity, buffer);
    }
  } else {
    const auto value = static_cast<int64_t>(static_cast<int32_t>(StgGetValue(ctx, id)));
    // The value is narrowed to 32 bits and sign-extended before the search. With no handle passed,
    // an entry is matched without regard to its dependencies.
    needed = ApiFindValueEntryText(nullptr, row, value, capacity, buffer);
  }
  if (size != nullptr) *size = needed;
  // A setting without text also returns 0, so the caller must read the size to tell that from a
  // copied text.
  return needed != 0 && capacity < needed ? 1 : 0;
}
