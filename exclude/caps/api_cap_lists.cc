/*
 * Produces the value, code and name lists that capability answers hand out. Most routines work
 * count-then-fill: a call without a buffer gives the size, a second call fills scratch of that
 * size, and at most `capacity` entries are then copied out while the full count is returned.
 * ApiListSettingNames joins the two kinds of list: it takes the values from ApiListSettingValues
 * and looks each one up in a code list, whose index then selects the name. A setting's code list
 * and name list must therefore keep the same order and length, which is why ApiCodeListOf and
 * ApiNameListOf choose by the same IDs.
 */
#include "exclude/caps/api_cap_lists.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/devmode/model_values.h"
#include "common/dsc/capabilities.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/text_convert.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_tables.h"
#include "platform/system/codepage.h"

namespace {

// A fixed-up image has no cycles; this only bounds a walk over a damaged one.
constexpr size_t kMaxOptions = 65536;

// The options of the setting's own node when it is a single-choice list
// with options; empty otherwise.
std::vector<DscOption> NodeOptions(StgContext* ctx, uint32_t setting_id) {
  std::vector<DscOption> options;
  if (ctx == nullptr || ctx->image == nullptr) return options;
  const DscNode* node = DscFindNode(setting_id, ctx);
  if (node == nullptr) return options;
  const auto record = DscLoad<DscNode>(node);
  // Only the masked bits decide the node type; the other bits of kind may be set without excluding
  // the node.
  if ((record.kind & kDscKindMask) != kDscKindPickOne) return options;
  for (const void* at = DscRefAddress(record.options);
       at != nullptr && options.size() < kMaxOptions;) {
    const auto option = DscLoad<DscOption>(at);
    options.push_back(option);
    at = DscRefAddress(option.next);
  }
  return options;
}

// The symbol of an option of the setting, when it names one of its values.
const StgSymbol* ValueName(uint32_t setting_id, uint64_t code) {
  // The 64-bit option value is cut to 32 bits for the lookup, and a symbol whose flag is 0 counts
  // as no name.
  const StgSymbol* symbol = StgFindSymbolByValue(setting_id, static_cast<uint32_t>(code));
  return symbol != nullptr && symbol->flag != 0 ? symbol : nullptr;
}

// These two adapters only drop the setting ID, so that the source lists fit ApiCodeListFn and
// ApiNameListFn.
int SourceCodes(StgContext* ctx, WORD* out, uint32_t) { return DscListSourceCodes(ctx, out); }
int SourceNames(StgContext* ctx, WCHAR* out, size_t width, uint32_t) {
  return DscListSourceNames(ctx, out, width);
}

// A count-then-fill list read into scratch of its own counted size; false
// when it fails or lists nothing.
template <typename T, typename Fill>
bool ReadList(size_t per_entry, Fill fill, std::vector<T>* entries) {
  const int count = fill(nullptr);
  if (count <= 0) return false;
  // `per_entry` is the number of elements one entry takes: 1 for codes, `width` for names. Three
  // names of width 32 need 96 elements.
  entries->assign(static_cast<size_t>(count) * per_entry, T{});
  const int again = fill(entries->data());
  // An unchanged context lists the same; a list that shrank keeps its
  // cleared tail rather than reading past what was written.
  if (again < 0) return false;
  // The size stays a multiple of per_entry, so callers can divide it back into entries: counts of
  // 3 and then 2 at width 32 leave 64 elements, or two names.
  entries->resize(static_cast<size_t>(std::min(count, again)) * per_entry);
  return !entries->empty();
}

// A null `out` is a sizing call and writes nothing; otherwise the smaller of capacity and list
// length limits the copy.
void CopyOut(uint32_t* out, size_t capacity, const std::vector<uint32_t>& values) {
  if (out == nullptr) return;
  const size_t n = std::min(capacity, values.size());
  if (n != 0) std::memcpy(out, values.data(), n * sizeof(uint32_t));
}

// Capped so that a huge size cannot turn negative in the cast and be taken for the -1 failure
// answer.
int32_t Count(size_t n) { return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX)); }

}  // namespace

// One option without a value name fails the whole list, because skipping it would shift every
// later code against the names of ApiListOptionNames. Entries before it may already have been
// written when -1 is returned.
int ApiListOptionCodes(StgContext* ctx, WORD* out, uint32_t setting_id) {
  const std::vector<DscOption> options = NodeOptions(ctx, setting_id);
  int n = 0;
  for (const DscOption& option : options) {
    const StgSymbol* symbol = ValueName(setting_id, option.value);
    if (symbol == nullptr) return -1;
    if (out != nullptr) out[n] = static_cast<WORD>(symbol->option_index);
    ++n;
  }
  return n == 0 ? -1 : n;
}

// Takes the same options in the same order as ApiListOptionCodes but does not require a value
// name. With three options, one of them unnamed, this returns 3 while the code list returns -1.
int ApiListOptionNames(StgContext* ctx, WCHAR* out, size_t width, uint32_t setting_id) {
  const std::vector<DscOption> options = NodeOptions(ctx, setting_id);
  if (options.empty()) return -1;
  if (out != nullptr && width != 0) {
    for (size_t i = 0; i < options.size(); ++i) {
      WCHAR* slot = out + i * width;
      // Cleared first, so a string that cannot be loaded does not leave old buffer contents as the
      // name.
      std::fill(slot, slot + width, u'\0');
      EnvLoadString(ctx, static_cast<uint32_t>(options[i].value), slot, width, FALSE);
    }
  }
  return static_cast<int>(options.size());
}

// The special cases must match those of ApiNameListOf; a setting treated differently in the two
// would get codes and names from unrelated lists.
ApiCodeListFn ApiCodeListOf(uint32_t setting_id) {
  if (setting_id == kStgIdDefaultSource) return SourceCodes;
  if (setting_id == kStgIdPaperSize || setting_id == kStgIdOutPaperSize) return DscListPaperCodes;
  return ApiListOptionCodes;
}

ApiNameListFn ApiNameListOf(uint32_t setting_id) {
  if (setting_id == kStgIdDefaultSource) return SourceNames;
  if (setting_id == kStgIdPaperSize || setting_id == kStgIdOutPaperSize) return DscListPaperNames;
  return ApiListOptionNames;
}

int32_t ApiListSettingValues(StgContext* ctx, uint32_t* out, size_t capacity, uint32_t setting_id) {
  DWORD count = 0;
  // The result of this sizing call is not checked; only the count it sets matters, and 0 ends the
  // routine even for tdmOutputTrayID.
  StgListSettingValues(ctx, setting_id, 0, nullptr, &count);
  if (count == 0) return 0;
  std::vector<DWORD> offered(count);
  DWORD filled = 0;
  if (StgListSettingValues(ctx, setting_id, count, offered.data(), &filled) != kStgListOk ||
      filled == 0)
    return 0;
  offered.resize(std::min(count, filled));
  std::vector<uint32_t> values(offered.begin(), offered.end());
  // Offered {1, 2} becomes {0, 1, 2}; offered {0, 1} gives {0, 1}, which is under three entries
  // and is cut to {0}.
  if (setting_id == kStgIdOutputTrayID) {
    // 0 first; the trays themselves only when there is a choice of two.
    std::vector<uint32_t> trays = {0};
    for (DWORD v : offered)
      if (v != 0) trays.push_back(v);
    if (trays.size() < 3) trays.resize(1);
    values = trays;
  }
  CopyOut(out, capacity, values);
  return Count(values.size());
}

int32_t ApiListSettingNames(StgContext* ctx, char* out, size_t capacity, uint32_t setting_id,
                            size_t width, ApiCodeListFn codes, ApiNameListFn names) {
  if (codes == nullptr || names == nullptr || width == 0) return -1;
  std::vector<uint32_t> values;
  const int32_t count = ApiListSettingValues(ctx, nullptr, 0, setting_id);
  if (count <= 0) return -1;
  values.resize(static_cast<size_t>(count));
  // The second call returns its full count even if that exceeds the buffer, so the clamp keeps the
  // size to what was really filled.
  values.resize(static_cast<size_t>(std::clamp<int32_t>(
      ApiListSettingValues(ctx, values.data(), values.size(), setting_id), 0, count)));
  if (values.empty()) return -1;

  // A list that fails counts as none: then every value takes string 204.
  const int code_count = std::max(codes(ctx, nullptr, setting_id), 0);
  const int name_count = std::max(names(ctx, nullptr, width, setting_id), 0);
  // Names are found by index, so lists of different length cannot be paired. One failed list
  // counts as 0 and also ends here if the other has entries.
  if (code_count != name_count) return -1;
  std::vector<WORD> code_list(static_cast<size_t>(code_count));
  std::vector<WCHAR> name_list(static_cast<size_t>(name_count) * width);
  if (code_count != 0 && (codes(ctx, code_list.data(), setting_id) != code_count ||
                          names(ctx, name_list.data(), width, setting_id) != name_count))
    return -1;
  // A sizing call returns only after the lists were checked, so a mismatch already shows as -1
  // there.
  if (out == nullptr) return Count(values.size());

  WCHAR unknown[261] = {};
  EnvLoadString(ctx, kApiUnknownValueString, unknown, std::min<size_t>(width, std::size(unknown)),
                FALSE);
  bool all_fit = true;
  const size_t n = std::min(capacity, values.size());
  for (size_t i = 0; i < n; ++i) {
    const WCHAR* name = unknown;
    // The first matching code wins if codes repeat. Codes are 16 bits wide, so a value above 65535
    // matches none and keeps the unknown string.
    for (size_t j = 0; j < code_list.size(); ++j) {
      if (code_list[j] == values[i]) {
        name = &name_list[j * width];
        break;
      }
    }
    // The write stands left of && on purpose: the other way round, one cut name would stop all
    // later entries from being written.
    all_fit = ApiPutAnsiName(out + i * width, width, name, width) && all_fit;
  }
  return all_fit ? Count(values.size()) : -1;
}

int32_t ApiWidenCodeList(StgContext* ctx, uint32_t* out, size_t capacity, uint32_t setting_id,
                         ApiCodeListFn codes) {
  if (codes == nullptr) return -1;
  std::vector<WORD> list;
  if (!ReadList<WORD>(
          1, [&](WORD* at) { return codes(ctx, at, setting_id); }, &list))
    return -1;
  CopyOut(out, capacity, std::vector<uint32_t>(list.begin(), list.end()));
  return Count(list.size());
}

int32_t ApiNarrowTextList(StgContext* ctx, char* out, size_t capacity, size_t width,
                          uint32_t setting_id, ApiNameListFn names) {
  if (names == nullptr || width == 0) return -1;
  std::vector<WCHAR> list;
  if (!ReadList<WCHAR>(
          width, [&](WCHAR* at) { return names(ctx, at, width, setting_id); }, &list))
    return -1;
  const size_t count = list.size() / width;
  if (out == nullptr) return Count(count);
  bool all_fit = true;
  for (size_t i = 0; i < std::min(capacity, count); ++i)
    all_fit = ApiPutAnsiName(out + i * width, width, &list[i * width], width) && all_fit;
  return all_fit ? Count(count) : -1;
}

// ReadList treats an empty list as a failure, so this returns -1 or a positive count, not 0.
int32_t ApiListOptionValues(StgContext* ctx, uint32_t* out, size_t capacity, uint32_t setting_id) {
  std::vector<uint32_t> values;
  if (!ReadList<uint32_t>(
          1, [&](uint32_t* at) { return DscListOptionValues(ctx, at, setting_id); }, &values))
    return -1;
  CopyOut(out, capacity, values);
  return Count(values.size());
}

int32_t ApiListOptionValueNames(StgContext* ctx, char* out, size_t capacity, uint32_t setting_id,
                                size_t width, int mode) {
  if ((mode != 0 && mode != 1) || width == 0) return -1;
  const int32_t count = ApiListOptionValues(ctx, nullptr, 0, setting_id);
  if (count <= 0) return -1;
  std::vector<uint32_t> values(static_cast<size_t>(count));
  values.resize(static_cast<size_t>(std::clamp<int32_t>(
      ApiListOptionValues(ctx, values.data(), values.size(), setting_id), 0, count)));
  if (values.empty()) return -1;
  if (out == nullptr) return Count(values.size());

  // One unit more than is loaded, so the text ends in a zero even when the string fills all of
  // `width`.
  std::vector<WCHAR> name(width + 1);
  bool all_fit = true;
  for (size_t i = 0; i < std::min(capacity, values.size()); ++i) {
    // Names hang on the option's key, not its stored value, so the value is mapped back first.
    // Mode 1 uses that key directly as the string ID, mode 0 goes through the table.
    const uint32_t code = ApiFindOptionKeyByValue(ctx, setting_id, values[i]);
    const uint32_t string_id = mode == 1 ? code : ApiOptionStringOf(code);
    if (string_id == 0 || code == kApiAnyValueKey) continue;  // left as it was
    std::fill(name.begin(), name.end(), u'\0');
    EnvLoadString(ctx, string_id, name.data(), width, FALSE);
    all_fit = ApiPutAnsiName(out + i * width, width, name.data(), width) && all_fit;
  }
  return all_fit ? Count(values.size()) : -1;
}

uint32_t ApiOptionStringOf(uint32_t code) {
  if (code == 0) return 0;
  for (const ApiOptionString& row : kApiOptionStrings)
    if (row.code == code) return row.string_id;
  return 0;
}

// The text is copied first because `name` may lack a terminator within `cch` units, while the
// length -1 below requires one.
bool ApiPutAnsiName(char* entry, size_t width, const WCHAR* name, size_t cch) {
  std::vector<WCHAR> text;
  for (size_t i = 0; i < cch && name[i] != 0; ++i) text.push_back(name[i]);
  text.push_back(0);
  // The size includes the terminator: five single-byte characters need 6 bytes, so they fit a
  // width of 6 but not 5. A failed conversion gives 0 and is reported as not fitting.
  const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), -1, nullptr, 0, nullptr, nullptr);
  EnvWideToAnsi(entry, text.data(), static_cast<int>(width));
  return needed > 0 && static_cast<size_t>(needed) <= width;
}
