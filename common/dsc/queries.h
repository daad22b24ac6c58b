// Node, option and rule queries: how the rest of the system asks the
// compiled description about a setting.
//
// Every query reads the image of the context (memory form) and hands the
// programs it finds to the evaluator (evaluator.h). The records returned are
// addresses inside the image; they may be unaligned, so read them with
// DscLoad (image.h), never through the pointer. A context without an image,
// a setting without a node and a rule number without a rule give the answers
// documented below (none, 0 or -1); no query fails otherwise.
//
// Queries leave no trace: DscFindNode for tdmPaperFreeSizeWidth (340) and
// tdmPaperFreeSizeLength (341) sets wdmInputFreeSizeType (1019) to 1 while
// it picks the alternative in force, then puts back its value, the row's
// change state, the context's modified flag and the pending-update word.
//
// Thread safety: the image is shared read-only; a context is queried by one
// thread at a time (the evaluator's stack and the 340/341 write are the
// context's).
#ifndef COMMON_DSC_QUERIES_H_
#define COMMON_DSC_QUERIES_H_

#include <cstddef>
#include <cstdint>

#include "common/dsc/desc_records.h"

struct DscImage;
struct StgContext;

// Flags of DscFindEnabledNode.
inline constexpr uint32_t kDscNodeNotDisabled = 1;
inline constexpr uint32_t kDscNodeNotGrayed = 2;

// --- Nodes -------------------------------------------------------------------

// The node in the setting's slot, or for an ID outside the slot ranges the
// first node of the node list with that setting ID. Null for ID 0, without
// an image, or when there is none.
const DscNode* DscFindNodeSlot(uint32_t setting_id, const StgContext* ctx);
// The node every caller uses: DscFindNodeSlot, except that 340 and 341 give
// the first node not disabled while wdmInputFreeSizeType is 1.
const DscNode* DscFindNode(uint32_t setting_id, StgContext* ctx);
// The slot node when it passes the tests the flags ask for (flag 1 not
// disabled, flag 2 not grayed, each on the whole setting); otherwise the
// first base node of the list with that setting ID that passes. No flag: the
// slot node.
const DscNode* DscFindEnabledNode(uint32_t setting_id, StgContext* ctx, uint32_t flags);
// The node's constraint record, or null.
const DscRule* DscGetNodeRule(uint32_t setting_id, StgContext* ctx);
// Kind word without the Identity and TypeUnknown flags; 0 without a node.
uint16_t DscGetNodeKind(uint32_t setting_id, StgContext* ctx);
// Whole kind word; 0 without a node.
uint16_t DscGetNodeKindRaw(uint32_t setting_id, StgContext* ctx);

// The description's current value of the setting: for single-choice lists
// the low 16 bits of the value code of the option at the current index (0
// when the list ends first), Boolean the low 32 bits of its value, Numeric
// its current value, String its first 16-bit field; 0 for other kinds and
// without a node or record.
int32_t DscGetNodeCurrentValue(uint32_t setting_id, StgContext* ctx);
// The same from an image (or a parse tree's header block) that no context
// holds: the slot, else the node list; no free-size alternatives.
int32_t DscGetImageNodeValue(uint32_t setting_id, const DscImage* image);

// Head of the node's option list (or value block), or null. When `current`
// is given, there is a node and its masked kind has bit 0, *current receives
// the node's current option index; otherwise *current is not written.
const DscOption* DscGetNodeOptions(uint32_t setting_id, StgContext* ctx,
                                   int16_t* current = nullptr);
// Options of the node: -1 without a node, 0 for Boolean, Numeric and String.
int DscCountNodeOptions(uint32_t setting_id, StgContext* ctx);
// Elements of a list whose records begin with their next reference; 0 for
// null.
int DscCountList(const void* head);

// First node of the node list with the description key; null when none.
const DscNode* DscFindNodeByKey(uint32_t key, const StgContext* ctx);
const DscNode* DscLookupItemNode(uint32_t key, const StgContext* ctx);
// DscFindNode of the setting at `index` of the context's setting table.
const DscNode* DscGetNodeOfItem(StgContext* ctx, size_t index);

// --- Rules -------------------------------------------------------------------

// First rule of the rule list with that number (description key); null when
// none or without an image.
const DscRule* DscFindRuleByNumber(uint32_t number, const StgContext* ctx);
// First item entry of the rule with that option value, or null.
const DscItemEntry* DscFindNodeOption(const DscRule* rule, uint32_t option);

// Option value 0 asks about the whole setting. A null node gives 0.
int32_t DscIsOptionDisabled(const DscNode* node, uint32_t option, StgContext* ctx);
int32_t DscIsOptionGrayed(const DscNode* node, uint32_t option, StgContext* ctx);
// Judge result of the setting's node; -1 without a node or constraint record.
int32_t DscEvalOptionJudge(uint32_t setting_id, uint32_t option, StgContext* ctx);
// Disabled or grayed result of the rule with that number; -1 without one.
int32_t DscEvalRuleDisable(uint32_t number, uint32_t option, StgContext* ctx);
int32_t DscEvalRuleGray(uint32_t number, uint32_t option, StgContext* ctx);
// Message key of the first firing alert of the node's constraint record; 0
// when none fires, or without node or record.
uint16_t DscFirstNodeAlert(const DscNode* node, StgContext* ctx);
// Run the first transact list of the rule with that number, or of the node's
// constraint record: 0, or the dialog ID of the dialog action reached. 0
// without a rule.
uint16_t DscApplyRuleActions(uint32_t number, StgContext* ctx);
uint16_t DscApplyNodeActions(const DscNode* node, StgContext* ctx);

#endif  // COMMON_DSC_QUERIES_H_
