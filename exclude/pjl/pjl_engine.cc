/*
 * Keeps three views of an exclusive handle in step: its slots (a set flag and a value per ID), the
 * settings of its context, and its base and change texts. ApiSetCommandBase resets the handle and
 * applies a whole text; ApiUpdateCommand then applies one line with propagation. Both end in
 * BuildChangeText, which re-reads the slots, writes them out as the current text, stores what
 * differs from the base as the change text, and replaces the base by a merged one. The next update
 * is therefore measured against the state the last one left.
 */
#include "exclude/pjl/pjl_engine.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/devmode/derived_settings.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "common/stg/pjl_command_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/pjl/pjl_table.h"
#include "platform/files/file_stamp.h"

namespace {

constexpr uint64_t kBindingConversion = 0x800;
constexpr uint64_t kBookletConversion = 0x1000;
// Each group has three consecutive codes, 1-3, 17-19 and 20-22, so a code is its group's base plus
// a position from 0 to 2.
constexpr int32_t kGroupBases[] = {1, 17, 20};  // by booklet state 0, 1, 2

bool IsSlotId(uint64_t id) { return id >= 1 && id <= static_cast<uint64_t>(kApiSlotCount); }

// Widens with the sign, so -1 is stored with all 64 bits set and ReadSetting narrows it back to
// -1.
uint64_t AsSettingValue(int32_t value) {
  return static_cast<uint64_t>(static_cast<int64_t>(value));
}

int32_t ReadSetting(const StgContext* ctx, uint64_t id) {
  return static_cast<int32_t>(StgGetValue(ctx, static_cast<uint32_t>(id)));
}

// The position of a binding code in its group: 0 TOP, 1 RIGHT, 2 LEFT.
int32_t PositionOffset(int32_t code) {
  switch (code) {
    case 2:
    case 18:
    case 21:
      return 1;
    case 3:
    case 19:
    case 22:
      return 2;
    default:
      return 0;
  }
}

// Works the booklet state back from the binding code: 21 has position 1, 21 - 1 is 20, the base of
// state 2. Both slots must already be set, so this never brings a booklet slot into being; a code
// outside the three groups leaves the state as it was.
void DeriveBooklet(ApiExclusiveHandle* handle) {
  int32_t binding = 0;
  if (!ApiSlotValue(handle, kStgIdTdmDuplexType, &binding) ||
      !ApiSlotValue(handle, kApiBookletSlotId, nullptr))
    return;
  const int32_t base = binding - PositionOffset(binding);
  for (int32_t state = 0; state < 3; ++state)
    if (kGroupBases[state] == base) ApiMarkSlot(handle, kApiBookletSlotId, state);
}

// Appends the row's line for `value`; a line that cannot be whole is left
// out. -1 only when memory runs out.
int AppendRowLine(ApiTextBuffer* buffer, const ApiExclusiveHandle* handle, const ApiCommandDef* row,
                  int32_t value) {
  const StgContext* ctx = handle->context;
  if ((row->flags & kApiRowDescriptionDriven) != 0) {
    const DscNode* node = ApiFindCommandNode(ctx, row->setting_id, row->sub_key);
    const char* prefix = nullptr;
    const char* suffix = nullptr;
    if (!ApiGetNodeCommand(node, &prefix, &suffix)) return 0;
    // The call with size 0 only measures; the second fills the text. When there is nothing to
    // format, the value is empty and the prefix and suffix are still written.
    const int size = ApiFormatNodeValue(ctx, node, value, row->kind, 0, nullptr);
    std::string text(size > 0 ? static_cast<size_t>(size) : 1, '\0');
    if (size > 0) ApiFormatNodeValue(ctx, node, value, row->kind, size, text.data());
    const int32_t start = buffer->length;
    if (ApiTextAppend(buffer, prefix) == 0 && ApiTextAppend(buffer, text.c_str()) == 0 &&
        ApiTextAppend(buffer, suffix) == 0)
      return 0;
    // Cuts off the pieces already appended, so the buffer ends after its last whole line.
    buffer->length = start;
    buffer->bytes[start] = '\0';
    return -1;
  }
  char word[kApiPjlTokenBytes];
  const int size = ApiFindValueEntryText(handle, row, value, 0, nullptr);
  if (size <= 0 || size > kApiPjlTokenBytes) return 0;
  ApiFindValueEntryText(handle, row, value, sizeof word, word);
  return row->name != nullptr ? ApiAppendSetLine(buffer, row->name, word) : 0;
}

// Replaces a stored text by the buffer's (length + 1 bytes); an empty text
// stores none. False when the copy cannot be allocated (then none).
bool StoreText(const ApiTextBuffer& text, char** stored, int32_t* length) {
  StgFreeMem(*stored);
  *stored = nullptr;
  *length = 0;
  if (text.length == 0) return true;
  // The zeroed extra byte is the terminator, as only `length` bytes are copied. A 20-byte text is
  // stored with length 21.
  auto* copy = static_cast<char*>(StgAllocZero(static_cast<size_t>(text.length) + 1));
  if (copy == nullptr) return false;
  std::memcpy(copy, text.bytes, static_cast<size_t>(text.length));
  *stored = copy;
  *length = text.length + 1;
  return true;
}

// Refreshes the slots from the constraints' result, then rebuilds the
// change text and the base text. 1 with a change, 0 without, -1 no memory.
int BuildChangeText(ApiExclusiveHandle* handle, const char* update) {
  // Constraints can move settings the command did not name. They must run before the refresh, and
  // the refresh before the current text is built, because that text is written from the slots.
  StgReapplyConstraints(handle->context);
  ApiRefreshSlots(handle);
  ApiTextBuffer current;
  ApiTextBuffer diff;
  ApiTextBuffer merged;
  if (ApiTextInit(&current) != 0) return -1;
  if (ApiTextInit(&diff) != 0) {
    ApiTextFree(&current);
    return -1;
  }
  int result = -1;
  if (ApiBuildCurrentText(&current, handle) == 0 &&
      ApiDiffText(&diff, handle->base_text, current.bytes, update) == 0) {
    result = 0;
    // An empty difference stores nothing, and the result stays 0.
    if (diff.length != 0)
      result = StoreText(diff, &handle->change_text, &handle->change_length) ? 1 : -1;
    // The base is rebuilt even without a difference: an update that was accepted exactly as asked
    // gives an empty diff, yet the base must take over its new value.
    if (result != -1) {
      // The merge reads the old base text, so it has to finish before StoreText frees that text.
      if (ApiTextInit(&merged) != 0 ||
          ApiMergeBaseText(&merged, handle, handle->base_text, current.bytes, update) != 0 ||
          !StoreText(merged, &handle->base_text, &handle->base_length))
        result = -1;
      ApiTextFree(&merged);
    }
  }
  ApiTextFree(&current);
  ApiTextFree(&diff);
  return result;
}

// A text's lines parsed once, as ApiFindLineValue reads them: to the end or
// to the first line that does not parse. The diff and the merge look up
// every line of one text in another.
class ParsedLines {
 public:
  // A null text gives no lines. Growing the list can throw std::bad_alloc, which the diff and the
  // merge catch and answer with -1.
  explicit ParsedLines(const char* text) {
    char name[kApiPjlTokenBytes];
    char value[kApiPjlTokenBytes];
    if (text == nullptr) return;
    for (int used; (used = ApiParseSetLine(text, name, value)) > 0; text += used)
      lines_.emplace_back(name, value);
  }
  // As ApiFindLineValue: the first line of the name.
  bool Find(const char* name, char* value) const {
    // `value` needs kApiPjlTokenBytes bytes; the stored values came out of buffers of that size,
    // so they fit. It is emptied first, so a miss reads as an empty value.
    value[0] = '\0';
    for (const auto& [line_name, line_value] : lines_) {
      if (line_name != name) continue;
      std::memcpy(value, line_value.c_str(), line_value.size() + 1);
      return true;
    }
    return false;
  }

 private:
  std::vector<std::pair<std::string, std::string>> lines_;
};

}  // namespace

// Touches the slot arrays only, not the context's setting. ID n lives at index n - 1, so the range
// check must come before either write.
int ApiMarkSlot(ApiExclusiveHandle* handle, uint64_t setting_id, int32_t value) {
  if (!IsSlotId(setting_id)) return -1;
  handle->set_flags[setting_id - 1] = 1;
  handle->slot_values[setting_id - 1] = value;
  return 0;
}

// A slot that is not set differs from every value, even one the context already holds. An ID
// outside the slots counts as not differing, which makes a propagating ApiSetSlot stop at once.
int ApiSlotDiffers(const ApiExclusiveHandle* handle, uint64_t setting_id, int32_t value) {
  if (!IsSlotId(setting_id)) return 0;
  int32_t held = 0;
  return ApiSlotValue(handle, setting_id, &held) && held == value ? 0 : 1;
}

void ApiSetSlot(ApiExclusiveHandle* handle, uint64_t setting_id, int32_t value, int propagate) {
  // With propagation, a slot that already holds the value ends here, so its node's actions are not
  // run again.
  if (propagate != 0 && ApiSlotDiffers(handle, setting_id, value) == 0) return;
  if (ApiMarkSlot(handle, setting_id, value) != 0) return;
  // IDs past kApiLastSettingSlot exist only in the slot arrays; there is no setting to write for
  // them.
  if (setting_id > kApiLastSettingSlot) return;
  StgSetValue(handle->context, static_cast<uint32_t>(setting_id), AsSettingValue(value));
  if (propagate == 0) return;
  const DscNode* node = ApiFindCommandNode(handle->context, setting_id, 0);
  if (node != nullptr) DscApplyNodeActions(node, handle->context);
  // The actions may have changed other settings, so the set slots are read again from the context.
  ApiRefreshSlots(handle);
}

// Only slots already set are re-read; none becomes set here. The booklet state comes last because
// it follows from the refreshed binding: a binding moved from 2 to 18 turns state 0 into 1.
void ApiRefreshSlots(ApiExclusiveHandle* handle) {
  for (uint32_t id = 1; id <= kApiLastSettingSlot; ++id)
    if (handle->set_flags[id - 1] != 0)
      handle->slot_values[id - 1] = ReadSetting(handle->context, id);
  DeriveBooklet(handle);
}

// Keeps the position and swaps the group: binding 3 has position 2, so in state 1 it becomes 17 +
// 2 = 19. Without a booklet state from 0 to 2 the code comes back unchanged.
int32_t ApiBindingForBooklet(const ApiExclusiveHandle* handle, int32_t binding) {
  int32_t state = 0;
  if (!ApiSlotValue(handle, kApiBookletSlotId, &state) || state < 0 || state > 2) return binding;
  return kGroupBases[state] + PositionOffset(binding);
}

// Applies the row's dependencies first, then those of the matched value, and the command's own
// value last, so that it wins where they name the same setting. Every path returns 0, including an
// unknown word, so the result does not tell whether a value was stored.
int ApiApplyCommand(ApiExclusiveHandle* handle, const ApiCommandDef* row, const char* /*name*/,
                    const char* word, int propagate) {
  if (row == nullptr || word == nullptr) return 0;
  for (const StgConditionTerm* link = row->dependencies; link != nullptr; link = link->next)
    ApiSetSlot(handle, link->setting_id, static_cast<int32_t>(link->value), propagate);
  const uint64_t id = row->setting_id;
  StgContext* ctx = handle->context;
  if ((row->flags & kApiRowDescriptionDriven) != 0) {
    const DscNode* node = ApiFindCommandNode(ctx, id, row->sub_key);
    if (node == nullptr) return 0;
    const int64_t code = ApiParseNodeValue(ctx, node, row->kind, word);
    // The word yields an option code, not a setting value, so the slot is marked with what the
    // setting holds afterwards. This path does not go through ApiSetSlot, so `propagate` affects
    // only the dependencies above.
    StgSetOptionCode(ctx, static_cast<uint32_t>(id), static_cast<uint64_t>(code));
    ApiMarkSlot(handle, id, ReadSetting(ctx, id));
    return 0;
  }
  const ApiCommandValue* entry = ApiFindValueEntry(ctx, row, word);
  if (entry == nullptr) return 0;
  for (const StgConditionTerm* link = entry->dependencies; link != nullptr; link = link->next)
    ApiSetSlot(handle, link->setting_id, static_cast<int32_t>(link->value), propagate);
  // Such a value only marks the command as present: the slot gets what the setting or the slot
  // already holds, or 0 for a slot-only ID not yet set.
  if ((entry->flags & kApiValueNotStored) != 0) {
    int32_t held = 0;
    if (id <= kApiLastSettingSlot)
      held = ReadSetting(ctx, id);
    else
      ApiSlotValue(handle, id, &held);
    ApiMarkSlot(handle, id, held);
    return 0;
  }
  auto value = static_cast<int32_t>(entry->value);
  if ((row->flags & kBindingConversion) != 0) {
    value = ApiBindingForBooklet(handle, value);
  } else if ((row->flags & kBookletConversion) != 0) {
    // The state must be set before the binding is converted, because ApiBindingForBooklet reads it
    // from the slot. Binding 2 with new state 2 becomes 20 + 1 = 21. If no binding is set yet,
    // only the state is stored below, and a later binding command is moved into its group by the
    // branch above.
    int32_t binding = 0;
    if (ApiSlotValue(handle, kStgIdTdmDuplexType, &binding)) {
      ApiSetSlot(handle, kApiBookletSlotId, value, propagate);
      ApiSetSlot(handle, kStgIdTdmDuplexType, ApiBindingForBooklet(handle, binding), propagate);
    }
  }
  ApiSetSlot(handle, id, value, propagate);
  return 0;
}

// Asks only whether the slots are set, not whether the dependencies hold the values the row lists.
int ApiIsCommandEnabled(const ApiExclusiveHandle* handle, const ApiCommandDef* row) {
  if (row == nullptr || !ApiSlotValue(handle, row->setting_id, nullptr)) return 0;
  for (const StgConditionTerm* link = row->dependencies; link != nullptr; link = link->next)
    if (!ApiSlotValue(handle, link->setting_id, nullptr)) return 0;
  return 1;
}

int ApiCheckRequiredCommands(const ApiExclusiveHandle* handle) {
  const ApiRequiredCommands* required = ApiGetRequiredCommands();
  for (uint64_t i = 0; i < required->count; ++i)
    if (!ApiSlotValue(handle, required->setting_ids[i], nullptr)) return -1;
  return 0;
}

// Lines come out in slot ID order, not in the order of the base text; the diff and the merge
// therefore match lines by name.
int ApiBuildCurrentText(ApiTextBuffer* buffer, const ApiExclusiveHandle* handle) {
  const ApiCommandIdMap* map = ApiGetCommandIdMap();
  // Several IDs can lead to the same row through the map; this keeps its line from being written
  // twice. Indexed by the ID itself, hence the extra element.
  bool written[kApiSlotCount + 1] = {};
  for (uint32_t id = 1; id <= static_cast<uint32_t>(kApiSlotCount); ++id) {
    int32_t value = 0;
    if (!ApiSlotValue(handle, id, &value)) continue;
    uint32_t row_id = id;
    const ApiCommandDef* row = ApiFindCommandBySetting(id, kApiMaskCommand, handle->context);
    // An ID without a command of its own borrows the first mapped one that has a row and a set
    // slot, and the value is then taken from that slot. A target without a set slot is passed over
    // and the search goes on.
    for (uint64_t i = 0; row == nullptr && i < map->count; ++i) {
      if (map->pairs[i].from != id) continue;
      row_id = map->pairs[i].to;
      row = ApiFindCommandBySetting(row_id, kApiMaskCommand, handle->context);
      if (row != nullptr && !ApiSlotValue(handle, row_id, &value)) row = nullptr;
    }
    if (row == nullptr || row_id > static_cast<uint32_t>(kApiSlotCount) || written[row_id])
      continue;
    written[row_id] = true;
    if (AppendRowLine(buffer, handle, row, value) != 0) return -1;
  }
  // The terminating NUL counts.
  return ApiTextAppendByte(buffer, '\0');
}

// Appends the lines of `current` whose value is not the expected one. A name missing from the
// base, or empty there, is skipped, so the answer speaks only of commands the base holds.
int ApiDiffText(ApiTextBuffer* buffer, const char* base, const char* current, const char* update) {
  if (base == nullptr || current == nullptr) return 0;
  char name[kApiPjlTokenBytes];
  char value[kApiPjlTokenBytes];
  char expected[kApiPjlTokenBytes];
  char update_name[kApiPjlTokenBytes] = {};
  char update_value[kApiPjlTokenBytes] = {};
  if (update != nullptr && ApiParseSetLine(update, update_name, update_value) <= 0)
    update_name[0] = '\0';
  try {
    const ParsedLines base_lines(base);
    for (int used; (used = ApiParseSetLine(current, name, value)) > 0; current += used) {
      if (!base_lines.Find(name, expected) || expected[0] == '\0') continue;
      // The caller already knows the value it sent, so that value is the one expected. With X=1 in
      // the base and an update X=2, a current X=2 gives no line, while a current X=3 gives X=3.
      if (update_name[0] != '\0' && std::strcmp(update_name, name) == 0)
        std::memcpy(expected, update_value, sizeof expected);
      if (std::strcmp(value, expected) != 0 && ApiAppendSetLine(buffer, name, value) != 0)
        return -1;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

// Keeps the base's names and order and adds no new names. The current value is preferred; a line
// absent from the current text survives only during an update, and only if its name is a known
// command, with the update's value or else its old one.
int ApiMergeBaseText(ApiTextBuffer* buffer, const ApiExclusiveHandle* handle, const char* base,
                     const char* current, const char* update) {
  if (base == nullptr) return 0;
  char name[kApiPjlTokenBytes];
  char value[kApiPjlTokenBytes];
  char now[kApiPjlTokenBytes];
  char updated[kApiPjlTokenBytes];
  try {
    const ParsedLines current_lines(current);
    const ParsedLines update_lines(update);
    for (int used; (used = ApiParseSetLine(base, name, value)) > 0; base += used) {
      // Left null, the line is dropped. With no update, as when a base is first set, that happens
      // to every line the current text does not hold.
      const char* written = nullptr;
      if (current_lines.Find(name, now) && now[0] != '\0') {
        written = now;
      } else if (update != nullptr &&
                 ApiFindCommandByName(handle, name, kApiMaskCommand) != nullptr) {
        written = update_lines.Find(name, updated) && updated[0] != '\0' ? updated : value;
      }
      if (written != nullptr && ApiAppendSetLine(buffer, name, written) != 0) return -1;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

int ApiSetCommandBase(ApiExclusiveHandle* handle, const char* text, int* size) {
  if (!ApiIsLiveExclusive(handle)) return -1;
  // The printer's files are checked once for the whole base: the context's
  // reload, the bidi check and the user code ask for the same ones.
  const platform::StampScope files_checked_once;
  if (size != nullptr) *size = 0;
  // The reset comes before the null test, so a null text also clears the handle. It must leave no
  // base text behind, because the pointer is overwritten further down without a free.
  if (ApiResetExclusive(handle, 1) != 0) return -1;
  if (text == nullptr) return -2;
  char name[kApiPjlTokenBytes];
  char value[kApiPjlTokenBytes];
  for (const char* p = text;;) {
    const int used = ApiParseSetLine(p, name, value);
    if (used < 0) return -1;
    if (used == 0) break;
    p += used;
    // A base may also hold printer options, which ApiUpdateCommand does not look up; lines with
    // unknown names are passed over.
    const ApiCommandDef* row =
        ApiFindCommandByName(handle, name, kApiMaskCommand | kApiMaskPrinterOption);
    // Without propagation the lines are applied as they stand and no node actions run between
    // them; the constraints act once, in BuildChangeText.
    if (row != nullptr) ApiApplyCommand(handle, row, name, value, 0);
  }
  // The required commands can be judged only after the last line. If one is missing, the second
  // reset takes back everything applied so far.
  if (text[0] == '\0' || ApiCheckRequiredCommands(handle) != 0) {
    ApiResetExclusive(handle, 1);
    return -2;
  }
  const size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(StgAllocZero(length + 1));
  if (copy == nullptr) return -1;
  std::memcpy(copy, text, length);
  handle->base_text = copy;
  handle->base_length = static_cast<int32_t>(length + 1);
  const int result = BuildChangeText(handle, nullptr);
  if (size != nullptr) *size = handle->change_length;
  return result;
}

// Changes one command on top of a base. A command that is unknown or not enabled answers 0 and
// leaves the slots and the base text alone.
int ApiUpdateCommand(ApiExclusiveHandle* handle, const char* line, int* size) {
  if (!ApiIsLiveExclusive(handle)) return -1;
  if (line == nullptr) return 0;
  const platform::StampScope files_checked_once;
  if (size != nullptr) *size = 0;
  // The previous change is dropped before the line is parsed, so a refused line does not leave an
  // old answer to be fetched.
  StgFreeMem(handle->change_text);
  handle->change_text = nullptr;
  handle->change_length = 0;
  char name[kApiPjlTokenBytes];
  char value[kApiPjlTokenBytes];
  if (ApiParseSetLine(line, name, value) < 0) return -1;
  const ApiCommandDef* row = ApiFindCommandByName(handle, name, kApiMaskCommand);
  if (row == nullptr || ApiIsCommandEnabled(handle, row) == 0) return 0;
  ApiApplyCommand(handle, row, name, value, 1);
  // The line goes along so that the diff reports only what differs from the request, not the
  // request itself.
  const int result = BuildChangeText(handle, line);
  if (size != nullptr) *size = handle->change_length;
  return result;
}

int ApiGetCommandBase(const ApiExclusiveHandle* handle, int capacity, char* buffer, int* size) {
  if (!ApiIsLiveExclusive(handle)) return -1;
  // The stored length includes the terminator.
  return ApiAnswerBytes(handle->base_text, static_cast<size_t>(handle->base_length), capacity,
                        buffer, size);
}

int ApiGetCommandChange(ApiExclusiveHandle* handle, int capacity, char* buffer, int* size) {
  if (!ApiIsLiveExclusive(handle)) return -1;
  const int result = ApiAnswerBytes(handle->change_text, static_cast<size_t>(handle->change_length),
                                    capacity, buffer, size);
  // The change can be fetched once: result 0 releases it, and any other result keeps it for
  // another call.
  if (result == 0 && handle->change_text != nullptr) {
    StgFreeMem(handle->change_text);
    handle->change_text = nullptr;
    handle->change_length = 0;
  }
  return result;
}
