/*
 * Finds settings' nodes and rules in the printer description and passes the rules to the
 * evaluator. Lookups by setting start from the header's slots, with the node list for settings
 * that have none; the two paper free-size settings instead choose among alternative nodes by
 * evaluating their rules. The value, kind, option and rule queries build on that lookup, and the
 * rest search by key or rule number. Returned nodes, rules and options point into the image, so
 * they last only as long as it does.
 */
#include "common/dsc/queries.h"

#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"

namespace {

// Flag bits that share the kind word with the kind itself; they must be masked off before a kind
// is compared for equality.
constexpr uint16_t kKindFlags = kDscKindIdentity | kDscKindTypeUnknown;

const DscImageHeader* Header(const DscImage* image) {
  return image != nullptr ? &image->header : nullptr;
}
const DscImageHeader* Header(const StgContext* ctx) {
  return ctx != nullptr ? Header(ctx->image) : nullptr;
}

// The node must not be null. Its record is loaded to follow the link, and null marks the end of
// the list.
const DscNode* NextNode(const DscNode* node) {
  return static_cast<const DscNode*>(DscRefAddress(DscLoad<DscNode>(node).next));
}

// A setting that has a header slot is answered by that slot alone: an empty slot gives null
// without a search of the list. Setting 0 is never found.
const DscNode* FindInSlotsOrList(uint32_t setting_id, const DscImageHeader* header) {
  if (header == nullptr || setting_id == 0) return nullptr;
  // The header is the aligned start of the image and is read in place.
  if (DscNode* const* slot = DscHeaderSlot(const_cast<DscImageHeader*>(header), setting_id))
    return static_cast<const DscNode*>(DscRefAddress(*slot));
  for (const DscNode* n = static_cast<const DscNode*>(DscRefAddress(header->node_list));
       n != nullptr; n = NextNode(n)) {
    if (DscLoad<DscNode>(n).setting_id == setting_id) return n;
  }
  return nullptr;
}

const DscRule* RuleOf(const DscNode* node) {
  if (node == nullptr) return nullptr;
  return static_cast<const DscRule*>(DscRefAddress(DscLoad<DscNode>(node).rule));
}

// True when the node passes the whole-setting tests the flags ask for.
bool Passes(const DscNode* node, StgContext* ctx, uint32_t flags) {
  // Option 0 is passed to ask about the setting as a whole. The rule may be null here and is
  // handed to the evaluator like any other.
  const DscRule* rule = RuleOf(node);
  if ((flags & kDscNodeNotDisabled) != 0 && DscRuleIsDisabled(rule, 0, ctx) != 0) return false;
  if ((flags & kDscNodeNotGrayed) != 0 && DscRuleIsGrayed(rule, 0, ctx) != 0) return false;
  return true;
}

// The free-size alternative in force: the first node not disabled while
// wdmInputFreeSizeType reads 1. The temporary write is undone with every mark
// it made, so the query leaves the context as it found it.
const DscNode* FindFreeSizeNode(uint32_t setting_id, StgContext* ctx) {
  // When the type setting already reads 1, or there is no row or block to write through, the
  // lookup runs directly and nothing has to be undone.
  const StgItemRow* row = StgFindEntry(&ctx->tables, kStgIdInputFreeSizeType);
  if (row == nullptr || ctx->block == nullptr || StgReadMember(ctx, row) == 1)
    return DscFindEnabledNode(setting_id, ctx, kDscNodeNotDisabled);

  // Everything the temporary write can disturb is saved before it happens: the value, the row's
  // change state, the modified flag and the pending flags.
  const uint64_t saved_value = StgReadMember(ctx, row);
  const uint64_t saved_state = row->state;
  const BOOL saved_modified = ctx->ws != nullptr ? ctx->ws->modified : FALSE;
  const uint32_t saved_pending = StgGetPendingFlags(ctx);

  StgWriteMember(ctx, row, 1);
  const DscNode* node = DscFindEnabledNode(setting_id, ctx, kDscNodeNotDisabled);
  // The value goes back before the marks do, because this second write can set them again.
  StgWriteMember(ctx, row, saved_value);

  // The write only marks a row the context owns; a row it marked is its own.
  if (row->state != saved_state) {
    StgNoteRowState(row);
    const_cast<StgItemRow*>(row)->state = saved_state;
  }
  if (ctx->ws != nullptr) ctx->ws->modified = saved_modified;
  StgAddPendingFlags(ctx, 0);
  if (saved_pending != 0) StgAddPendingFlags(ctx, saved_pending);
  return node;
}

// Reads the value a node holds, according to the low byte of its kind. A missing node, a missing
// record and an unhandled kind all give 0, which a caller cannot tell from a real value of 0.
int32_t CurrentValue(const DscNode* node_at) {
  if (node_at == nullptr) return 0;
  const auto node = DscLoad<DscNode>(node_at);
  const void* record = DscRefAddress(node.options);
  if (record == nullptr) return 0;
  switch (node.kind & 0xff) {
    case kDscKindPickOne: {
      // The current field is a zero-based position in the option list, read as signed. A value of
      // 2 follows two links and returns the third option's low 16 bits; 0xffff becomes -1 and
      // gives 0, as does a position past the end.
      const auto index = static_cast<int16_t>(node.current);
      if (index < 0) return 0;
      const void* option = record;
      for (int16_t i = 0; i < index && option != nullptr; ++i)
        option = DscRefAddress(DscLoad<DscOption>(option).next);
      if (option == nullptr) return 0;
      return static_cast<uint16_t>(DscLoad<DscOption>(option).value);
    }
    case kDscKindBoolean:
      return static_cast<int32_t>(static_cast<uint32_t>(DscLoad<DscBooleanValue>(record).value));
    case kDscKindNumeric:
      return DscLoad<DscNumericValue>(record).current;
    case kDscKindString:
      return static_cast<uint16_t>(DscLoad<DscStringValue>(record).value);
    default:
      return 0;
  }
}

}  // namespace

// --- Nodes -------------------------------------------------------------------

const DscNode* DscFindNodeSlot(uint32_t setting_id, const StgContext* ctx) {
  // Evaluates no rule and writes nothing, so it works on a const context and may return a node
  // that is disabled.
  return FindInSlotsOrList(setting_id, Header(ctx));
}

// For the two free-size settings this evaluates rules and may briefly write to the context, so
// even a plain lookup needs the context to itself.
const DscNode* DscFindNode(uint32_t setting_id, StgContext* ctx) {
  if (setting_id == kStgIdPaperFreeSizeWidth || setting_id == kStgIdPaperFreeSizeLength) {
    if (Header(ctx) == nullptr) return nullptr;
    return FindFreeSizeNode(setting_id, ctx);
  }
  return DscFindNodeSlot(setting_id, ctx);
}

// Prefers the node the plain lookup gives and turns to the list only when that one fails the
// requested tests. Null means either that the setting has no node or that no candidate passed.
const DscNode* DscFindEnabledNode(uint32_t setting_id, StgContext* ctx, uint32_t flags) {
  const DscNode* node = DscFindNodeSlot(setting_id, ctx);
  if (node == nullptr) return nullptr;
  // Unknown flag bits are dropped first, so a call with only such bits returns the first node
  // without evaluating anything.
  flags &= kDscNodeNotDisabled | kDscNodeNotGrayed;
  if (flags == 0 || Passes(node, ctx, flags)) return node;
  // The header cannot be null here, because a node has already been found through it. Only nodes
  // whose alternative field is 0 are candidates in this walk; the first node above was not held to
  // that.
  for (const DscNode* n = static_cast<const DscNode*>(DscRefAddress(Header(ctx)->node_list));
       n != nullptr; n = NextNode(n)) {
    const auto record = DscLoad<DscNode>(n);
    if (record.setting_id == setting_id && record.alternative == 0 && Passes(n, ctx, flags))
      return n;
  }
  return nullptr;
}

const DscRule* DscGetNodeRule(uint32_t setting_id, StgContext* ctx) {
  return RuleOf(DscFindNode(setting_id, ctx));
}

uint16_t DscGetNodeKind(uint32_t setting_id, StgContext* ctx) {
  return DscGetNodeKindRaw(setting_id, ctx) & static_cast<uint16_t>(~kKindFlags);
}

// Returns 0 when there is no node, with the flag bits left in otherwise. DscGetNodeKind is the
// form to compare with kind constants.
uint16_t DscGetNodeKindRaw(uint32_t setting_id, StgContext* ctx) {
  const DscNode* node = DscFindNode(setting_id, ctx);
  return node != nullptr ? DscLoad<DscNode>(node).kind : 0;
}

int32_t DscGetNodeCurrentValue(uint32_t setting_id, StgContext* ctx) {
  return CurrentValue(DscFindNode(setting_id, ctx));
}

// Works from an image alone. With no context there are no rules to evaluate, so the free-size
// settings get their slot or first listed node, not the alternative in force.
int32_t DscGetImageNodeValue(uint32_t setting_id, const DscImage* image) {
  return CurrentValue(FindInSlotsOrList(setting_id, Header(image)));
}

const DscOption* DscGetNodeOptions(uint32_t setting_id, StgContext* ctx, int16_t* current) {
  const DscNode* node_at = DscFindNode(setting_id, ctx);
  if (node_at == nullptr) return nullptr;
  const auto node = DscLoad<DscNode>(node_at);
  // Only kinds with the low bit set have their position reported. For others *current is left
  // alone, so a caller should give it a value beforehand.
  if (current != nullptr && (node.kind & kDscKindMask & 1) != 0)
    *current = static_cast<int16_t>(node.current);
  return static_cast<const DscOption*>(DscRefAddress(node.options));
}

// Separates a missing node, -1, from a node without a list, 0. Boolean, numeric and string nodes
// keep a single value record where others keep a list, so following links from it would be
// meaningless.
int DscCountNodeOptions(uint32_t setting_id, StgContext* ctx) {
  const DscNode* node_at = DscFindNode(setting_id, ctx);
  if (node_at == nullptr) return -1;
  const auto node = DscLoad<DscNode>(node_at);
  const uint16_t kind = node.kind & static_cast<uint16_t>(~kKindFlags);
  if (kind == kDscKindBoolean || kind == kDscKindNumeric || kind == kDscKindString) return 0;
  return DscCountList(DscRefAddress(node.options));
}

// Works on any record type whose first eight bytes are the reference to the next record. The list
// must end in a null reference.
int DscCountList(const void* head) {
  int count = 0;
  for (const void* at = head; at != nullptr; at = DscRefAddress(DscLoad<uint64_t>(at))) ++count;
  return count;
}

// Matches the key field, not the setting id, so the header slots are no help and the list is
// searched from its start.
const DscNode* DscFindNodeByKey(uint32_t key, const StgContext* ctx) {
  const DscImageHeader* header = Header(ctx);
  if (header == nullptr) return nullptr;
  for (const DscNode* n = static_cast<const DscNode*>(DscRefAddress(header->node_list));
       n != nullptr; n = NextNode(n)) {
    if (DscLoad<DscNode>(n).key == key) return n;
  }
  return nullptr;
}

const DscNode* DscLookupItemNode(uint32_t key, const StgContext* ctx) {
  return DscFindNodeByKey(key, ctx);
}

// Maps a position in the item table to a node through the row's setting id. The bounds check comes
// first, so an index past the end gives null.
const DscNode* DscGetNodeOfItem(StgContext* ctx, size_t index) {
  if (ctx == nullptr || index >= ctx->tables.items.count || ctx->tables.items.rows == nullptr)
    return nullptr;
  return DscFindNode(static_cast<uint32_t>(ctx->tables.items.rows[index].id), ctx);
}

// --- Rules -------------------------------------------------------------------

const DscRule* DscFindRuleByNumber(uint32_t number, const StgContext* ctx) {
  const DscImageHeader* header = Header(ctx);
  if (header == nullptr) return nullptr;
  for (const void* at = DscRefAddress(header->rules); at != nullptr;) {
    const auto rule = DscLoad<DscRule>(at);
    // Returns the address inside the image, not the local copy, which would be gone after the
    // return.
    if (rule.number == number) return static_cast<const DscRule*>(at);
    at = DscRefAddress(rule.next);
  }
  return nullptr;
}

// Searches the rule's item list for the entry of one option value. Null means no rule or no entry
// for that option.
const DscItemEntry* DscFindNodeOption(const DscRule* rule, uint32_t option) {
  if (rule == nullptr) return nullptr;
  for (const void* at = DscRefAddress(DscLoad<DscRule>(rule).item_ref); at != nullptr;) {
    const auto item = DscLoad<DscItemEntry>(at);
    if (item.option_value == option) return static_cast<const DscItemEntry*>(at);
    at = DscRefAddress(item.next);
  }
  return nullptr;
}

// A missing node counts as not disabled, 0, unlike the queries by rule number, which report -1.
int32_t DscIsOptionDisabled(const DscNode* node, uint32_t option, StgContext* ctx) {
  if (node == nullptr) return 0;
  return DscRuleIsDisabled(RuleOf(node), option, ctx);
}

int32_t DscIsOptionGrayed(const DscNode* node, uint32_t option, StgContext* ctx) {
  if (node == nullptr) return 0;
  return DscRuleIsGrayed(RuleOf(node), option, ctx);
}

// Here -1 means the setting has no rule, so callers must test for it before treating a nonzero
// result as a judgement.
int32_t DscEvalOptionJudge(uint32_t setting_id, uint32_t option, StgContext* ctx) {
  const DscRule* rule = RuleOf(DscFindNode(setting_id, ctx));
  if (rule == nullptr) return -1;
  return DscRuleJudge(rule, option, ctx);
}

// As the result is -1 for an unknown rule number, a bare nonzero test would take a missing rule
// for a disabled option.
int32_t DscEvalRuleDisable(uint32_t number, uint32_t option, StgContext* ctx) {
  const DscRule* rule = DscFindRuleByNumber(number, ctx);
  if (rule == nullptr) return -1;
  return DscRuleIsDisabled(rule, option, ctx);
}

int32_t DscEvalRuleGray(uint32_t number, uint32_t option, StgContext* ctx) {
  const DscRule* rule = DscFindRuleByNumber(number, ctx);
  if (rule == nullptr) return -1;
  return DscRuleIsGrayed(rule, option, ctx);
}

// Hands the rule's alert list to the evaluator and returns its answer; a node without a rule gives
// 0.
uint16_t DscFirstNodeAlert(const DscNode* node, StgContext* ctx) {
  const DscRule* rule = RuleOf(node);
  if (rule == nullptr) return 0;
  return DscFirstFiringAlert(
      static_cast<const DscAlertEntry*>(DscRefAddress(DscLoad<DscRule>(rule).alert_ref)), ctx);
}

// Runs the rule's transact list against the context. A result of 0 is also what an unknown rule
// number gives.
uint16_t DscApplyRuleActions(uint32_t number, StgContext* ctx) {
  const DscRule* rule = DscFindRuleByNumber(number, ctx);
  if (rule == nullptr) return 0;
  return DscRunTransactList(
      static_cast<const DscTransactEntry*>(DscRefAddress(DscLoad<DscRule>(rule).transact_ref)),
      ctx);
}

// Does the same from a node already in hand, so the caller decides which alternative's actions
// run.
uint16_t DscApplyNodeActions(const DscNode* node, StgContext* ctx) {
  const DscRule* rule = RuleOf(node);
  if (rule == nullptr) return 0;
  return DscRunTransactList(
      static_cast<const DscTransactEntry*>(DscRefAddress(DscLoad<DscRule>(rule).transact_ref)),
      ctx);
}
