/*
 * Turns the command trees of a loaded description image into the text sent at job start, page
 * start and page end. A group picks one of two entry lists by its condition, and the list walk
 * appends literals, font ids, nested groups and option commands to one GrTextWriter. An option
 * command joins a row of the item table, which supplies the current value, with the description
 * node of the same key, which supplies the wording. The node's kind then selects a formatter, and
 * the formatters put their text between the node's prefix and suffix. A negative result ends the
 * whole walk.
 */
#include "gr64/stream/gr_job_commands.h"

#include <cstring>
#include <vector>

#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "gr64/stream/gr_special_commands.h"
#include "platform/system/codepage.h"

namespace {

// A flag bit within a node's kind: GrFindNodeByKey lets such a node match whatever alternative is
// asked for, and GrEmitOptionCommand masks the bit off before it compares kinds.
constexpr uint16_t kAnyAlternative = kDscKindIdentity;
constexpr uint16_t kNoCommandText = kDscKindTypeUnknown;

const char* TextAt(const char* ref) { return static_cast<const char*>(DscRefAddress(ref)); }

const DscOptionCommand* CommandOf(const DscNode* node, DscOptionCommand* storage) {
  return GrNodeCommand(node, storage);
}

// True when the prefix ends in a quote character, so that the value after it lands inside quotes;
// a missing or empty prefix counts as unquoted.
bool QuotedPrefix(const DscOptionCommand* command) {
  const char* prefix = command != nullptr ? TextAt(command->first) : nullptr;
  return prefix != nullptr && *prefix != '\0' && prefix[std::strlen(prefix) - 1] == '"';
}

// `flag` is both the switch and the capacity of `buffer` in bytes. With 0, or without a buffer,
// the walk runs on a writer that has no buffer and the result is 1 for some text, 0 for none. When
// filling, success is 0. Failure is -1 either way, and `length` is stored before that test, so it
// is set then too.
int Expand(StgContext* ctx, const DscCommandTree* group, int flag, BYTE* buffer, uint32_t* length) {
  const bool fill = flag != 0 && buffer != nullptr;
  GrTextWriter out = fill ? GrTextWriter(buffer, static_cast<uint32_t>(flag)) : GrTextWriter();
  const int result = GrWalkCommandGroup(ctx, group, out);
  if (length != nullptr) *length = out.position();
  if (result < 0 || !out.ok()) return -1;
  if (fill) return 0;
  return out.position() > 0 ? 1 : 0;
}

// The member pointer selects which group of the header to take. Without a context or image the
// result is null, which GrWalkCommandGroup treats as an empty group and not as a failure.
const DscCommandTree* GroupOf(const StgContext* ctx, DscCommandTree* DscImageHeader::*field) {
  if (ctx == nullptr || ctx->image == nullptr) return nullptr;
  return static_cast<const DscCommandTree*>(DscRefAddress(ctx->image->header.*field));
}

}  // namespace

int GrJobStartCommands(StgContext* ctx, int flag, BYTE* buffer, uint32_t* length) {
  return Expand(ctx, GroupOf(ctx, &DscImageHeader::job_start), flag, buffer, length);
}
int GrPageStartCommands(StgContext* ctx, int flag, BYTE* buffer, uint32_t* length) {
  return Expand(ctx, GroupOf(ctx, &DscImageHeader::page_start), flag, buffer, length);
}
int GrPageEndCommands(StgContext* ctx, int flag, BYTE* buffer, uint32_t* length) {
  return Expand(ctx, GroupOf(ctx, &DscImageHeader::page_end), flag, buffer, length);
}

int GrExpandCommandGroup(StgContext* ctx, const DscCommandTree* group, int flag, BYTE* buffer,
                         uint32_t* length) {
  return Expand(ctx, group, flag, buffer, length);
}

// A group without a condition takes its `taken` list. Conditional entries come back here from
// GrWalkCommandList, so the two recurse as deep as the groups are nested.
int GrWalkCommandGroup(StgContext* ctx, const DscCommandTree* group, GrTextWriter& out) {
  if (group == nullptr) return 0;
  const auto tree = DscLoad<DscCommandTree>(group);
  const DscProgramOp* condition = DscRefProgram(tree.condition_ref);
  const bool taken = condition == nullptr || DscEvalProgram(condition, ctx) != 0;
  const auto* list =
      static_cast<const DscCommandEntry*>(DscRefAddress(taken ? tree.taken : tree.otherwise));
  return GrWalkCommandList(ctx, list, out);
}

// Stops at the first entry that fails or has an unknown kind; what earlier entries appended stays
// in the writer. An empty list is a success.
int GrWalkCommandList(StgContext* ctx, const DscCommandEntry* first, GrTextWriter& out) {
  for (const DscCommandEntry* at = first; at != nullptr;) {
    // The common head gives the kind and the link; the entry is then loaded again as the type its
    // kind calls for.
    const auto head = DscLoad<DscCommandEntry>(at);
    int result = 0;
    switch (head.kind) {
      case kDscEntryGroupType:
        result = GrEmitOptionCommand(ctx, DscLoad<DscGroupTypeEntry>(at), out);
        break;
      case kDscEntryStringType: {
        const auto literal = DscLoad<DscStringTypeEntry>(at);
        const char* text = TextAt(literal.text);
        // The stored length counts the terminator; a length of 1 is empty.
        if (text != nullptr && literal.length > 1 && !out.Append(text, literal.length - 1))
          result = -1;
        break;
      }
      case kDscEntryConditional:
        result = GrWalkCommandGroup(ctx,
                                    static_cast<const DscCommandTree*>(
                                        DscRefAddress(DscLoad<DscConditionalEntry>(at).tree)),
                                    out);
        break;
      case kDscEntryFontType:
        result = GrEmitDeviceFontIds(ctx, out);
        break;
      default:
        result = -1;
    }
    if (result < 0) return -1;
    at = static_cast<const DscCommandEntry*>(DscRefAddress(head.next));
  }
  return 0;
}

// Fails unless both the item row and the node exist, and that failure ends the caller's walk. A
// kind with no formatter adds nothing and is no failure.
int GrEmitOptionCommand(StgContext* ctx, const DscGroupTypeEntry& entry, GrTextWriter& out) {
  const StgItemRow* row =
      StgFindEntryByNodeKey(ctx != nullptr ? &ctx->tables : nullptr, entry.member_key);
  const DscNode* node = GrFindNodeByKey(entry.member_key, static_cast<uint16_t>(entry.number), ctx);
  if (row == nullptr || node == nullptr) return -1;
  const uint64_t value = StgReadOptionCode(ctx, row);
  // The item table's special-command kind.
  if (row->value_kind != 0 && GrRunSpecialCommand(ctx, row, value, node, out) != 0) return 0;
  const uint16_t kind = DscLoad<DscNode>(node).kind & ~kAnyAlternative;
  // Tested only after the special commands, so a node of this kind can still produce text through
  // one of them.
  if (kind & kNoCommandText) return 0;
  int result = 0;
  for (const GrValueFormatterRow* f = GrValueFormatterTable; f->format != nullptr; ++f) {
    if (f->kind == kind) {
      result = f->format(ctx, value, node, row, out);
      break;
    }
  }
  // The substitutions follow the text of the chosen font, and the returned result stays that of
  // the formatter.
  if (kind == kDscKindFontTbl) GrEmitFontSubstitutions(ctx, value, node, out);
  return result;
}

// The lookup ends at the null formatter, so that row must stay last.
const GrValueFormatterRow GrValueFormatterTable[] = {
    {kDscKindPickOne, GrFormatListValue},   {kDscKindBoolean, GrFormatBoolValue},
    {kDscKindNumeric, GrFormatNumberValue}, {kDscKindString, GrFormatTextValue},
    {kDscKindPickPage, GrFormatListValue},  {kDscKindPickSlot, GrFormatListValue},
    {kDscKindFontTbl, GrFormatListValue},   {0, nullptr},
};

// Compares the low 16 bits only: a value of 0x10002 selects the option with value 2. The first
// match wins. With no match, or a match without text, nothing is written, not even the prefix.
int GrFormatListValue(StgContext*, uint64_t value, const DscNode* node, const StgItemRow*,
                      GrTextWriter& out) {
  for (const void* at = DscRefAddress(DscLoad<DscNode>(node).options); at != nullptr;) {
    const auto option = DscLoad<DscOption>(at);
    if ((option.value & 0xffff) == (value & 0xffff)) {
      const char* text = TextAt(option.text);
      if (text == nullptr) return 0;
      DscOptionCommand storage;
      return GrAppendCommand(CommandOf(node, &storage), text, out);
    }
    at = DscRefAddress(option.next);
  }
  return 0;
}

int GrFormatBoolValue(StgContext*, uint64_t value, const DscNode* node, const StgItemRow*,
                      GrTextWriter& out) {
  const void* at = DscRefAddress(DscLoad<DscNode>(node).options);
  if (at == nullptr) return 0;
  const auto texts = DscLoad<DscBooleanValue>(at);
  const char* text = TextAt(value != 0 ? texts.true_text : texts.false_text);
  if (text == nullptr) return 0;
  DscOptionCommand storage;
  return GrAppendCommand(CommandOf(node, &storage), text, out);
}

// Scales by multiplier / divisor and drops the fraction: 100 with 300 and 254 gives 30000 / 254 =
// 118. The product of a 32-bit and a 16-bit number fits the 64 bits used. The low 32 bits of the
// quotient are printed as signed, so 0xFFFFFFFF with 1 and 1 prints -1.
int GrFormatNumberValue(StgContext*, uint64_t value, const DscNode* node, const StgItemRow*,
                        GrTextWriter& out) {
  const void* at = DscRefAddress(DscLoad<DscNode>(node).options);
  if (at == nullptr) return 0;
  const auto numbers = DscLoad<DscNumericValue>(at);
  const uint64_t multiplier = static_cast<uint16_t>(numbers.sixth);
  const uint64_t divisor = static_cast<uint16_t>(numbers.seventh);
  // The divisor comes from the description file.
  if (divisor == 0) return 0;
  const uint64_t n = uint64_t{static_cast<uint32_t>(value)} * multiplier / divisor;
  const std::string digits = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(n)));
  DscOptionCommand storage;
  return GrAppendCommand(CommandOf(node, &storage), digits.c_str(), out);
}

// Here the value is the address of a string, wide for type codes 11 and 13 and bytes otherwise.
// Unlike the other formatters, a value of 0 is a failure and ends the walk.
int GrFormatTextValue(StgContext*, uint64_t value, const DscNode* node, const StgItemRow* row,
                      GrTextWriter& out) {
  if (value == 0) return -1;
  const uint32_t code = StgTypeCode(row->type);
  if (code == 11 || code == 13) {
    const auto* wide = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(value));
    size_t chars = 0;
    while (wide[chars] != 0) ++chars;
    // The limit allows two bytes a character and two more: 3 characters give 8.
    return GrAppendValue(node, GrToAnsiText(wide, 2 * chars + 2), out);
  }
  return GrAppendValue(node, reinterpret_cast<const char*>(static_cast<uintptr_t>(value)), out);
}

// A value that comes out empty drops the whole command, so no prefix or suffix is left standing
// without it.
int GrAppendValue(const DscNode* node, const std::string& value, GrTextWriter& out) {
  DscOptionCommand storage;
  const DscOptionCommand* command = node != nullptr ? CommandOf(node, &storage) : nullptr;
  // A value inside quotes of the prefix keeps its '"' out.
  const std::string text = GrSafeValueText(value.c_str(), QuotedPrefix(command));
  if (text.empty()) return 0;
  return GrAppendCommand(command, text.c_str(), out);
}

// The result points into the caller's `storage` and is valid only as long as that is. Null means
// the node has no command, and the value then goes out bare.
const DscOptionCommand* GrNodeCommand(const DscNode* node, DscOptionCommand* storage) {
  const auto* at = DscRefAddress(DscLoad<DscNode>(node).command);
  if (at == nullptr) return nullptr;
  *storage = DscLoad<DscOptionCommand>(at);
  return storage;
}

// Returns 0 even when an append fails; Expand finds out by asking the writer's ok() after the
// walk.
int GrAppendCommand(const DscOptionCommand* command, const char* value, GrTextWriter& out) {
  const char* prefix = command != nullptr ? TextAt(command->first) : nullptr;
  const char* suffix = command != nullptr ? TextAt(command->second) : nullptr;
  for (const char* part : {prefix, value, suffix})
    if (part != nullptr) out.Append(std::string_view(part));
  return 0;
}

std::string GrSafeValueText(const char* text, bool quoted) {
  return text == nullptr ? std::string() : StgJobTextValue(text, quoted);
}

// `limit` is in bytes and includes the terminator. Text that does not fit makes the conversion
// fail, so the result is empty and never a cut-off string.
std::string GrToAnsiText(const WCHAR* text, size_t limit) {
  if (text == nullptr || *text == 0 || limit == 0) return {};
  std::vector<char> bytes(limit, '\0');
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, bytes.data(), static_cast<int>(limit),
                                    nullptr, nullptr);
  if (n <= 0) return {};
  bytes.back() = '\0';
  return GrSafeValueText(bytes.data(), false);
}

// Two bytes of the limit are kept for the quotes: a limit of 10 leaves the conversion 8, that is 7
// bytes of text and the terminator. Empty inner text gives an empty string, not a pair of quotes.
std::string GrToQuotedAnsiText(const WCHAR* text, size_t limit) {
  if (text == nullptr || *text == 0 || limit < 2) return {};
  std::string inner = GrToAnsiText(text, limit - 2);
  if (inner.empty()) return {};
  return '"' + GrSafeValueText(inner.c_str(), true) + '"';
}

// Returns the node's place in the image, not a copy. The first match in list order wins, so a node
// that accepts any alternative hides an exact one of the same key behind it.
const DscNode* GrFindNodeByKey(uint16_t key, uint16_t sub_key, const StgContext* ctx) {
  if (ctx == nullptr || ctx->image == nullptr) return nullptr;
  for (const auto* n = static_cast<const DscNode*>(DscRefAddress(ctx->image->header.node_list));
       n != nullptr;) {
    const auto node = DscLoad<DscNode>(n);
    if (node.key == key && (node.alternative == sub_key || (node.kind & kAnyAlternative) != 0))
      return n;
    n = static_cast<const DscNode*>(DscRefAddress(node.next));
  }
  return nullptr;
}
