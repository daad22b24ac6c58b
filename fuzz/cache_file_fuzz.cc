// libFuzzer target: a compiled-description cache file (".BCS") from outside
// through the fix-up and every node, option and rule query.
//
// The input is either a whole cache file (first byte 0, the rest is the
// file) or edits to the demo printer's own cache file (first byte not 0):
// records of a 4-byte little-endian offset, a length byte and that many
// bytes written there, and a last 4 bytes that, when they hold a smaller
// number, cut the file to that size. Edits reach deep into a file that
// otherwise passes every check.
//
// A file the fix-up takes must answer every query without reading outside
// it: every node, option list, rule and item entry handed back lies inside
// the image, and every list walk ends (the user-interface module's rule
// messages, answers, case lists and lock programs included). A file it
// refuses is left as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/dsc/desc_parser.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "platform/files/file.h"
#include "tests/support/hand_context.h"
#include "ui64/shell/ui_rule_actions.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

// The demo printer's cache file, as the compiler writes it.
const std::vector<BYTE>& DemoCacheFile() {
  static const std::vector<BYTE> bytes = [] {
    std::vector<BYTE> out;
    std::optional<std::string> text =
        platform::ReadWholeFile(std::string(TAVO_SAMPLES_DIR) + "/TAVODEMO.DSC");
    if (!text) return out;
    DscParseTree* tree = DscParseText(reinterpret_cast<const BYTE*>(text->data()), text->size());
    if (tree == nullptr) return out;
    size_t size = 0;
    BYTE* image = DscBuildImage(*tree, &size);
    DscFreeParseTree(tree);
    if (image == nullptr) return out;
    out.assign(image, image + size);
    DscFreeImage(reinterpret_cast<DscImage*>(image));
    return out;
  }();
  return bytes;
}

std::vector<BYTE> CacheFile(const uint8_t* data, size_t size) {
  if (data[0] == 0) return std::vector<BYTE>(data + 1, data + size);
  std::vector<BYTE> file = DemoCacheFile();
  size_t pos = 1;
  while (pos + 5 <= size) {
    uint32_t at;
    std::memcpy(&at, data + pos, 4);
    const size_t length = data[pos + 4];
    pos += 5;
    if (pos + length > size) break;
    if (at < file.size() && length <= file.size() - at)
      std::memcpy(file.data() + at, data + pos, length);
    pos += length;
  }
  if (size >= 5) {
    uint32_t cut;
    std::memcpy(&cut, data + size - 4, 4);
    if (cut < file.size()) file.resize(cut);
  }
  return file;
}

struct Bounds {
  const BYTE* begin;
  const BYTE* end;
  void Check(const void* record, size_t bytes, const char* what) const {
    if (record == nullptr) return;
    const auto* p = static_cast<const BYTE*>(record);
    if (p < begin || p > end || bytes > static_cast<size_t>(end - p)) {
      std::fprintf(stderr, "%s outside the image\n", what);
      std::abort();
    }
  }
};

void QueryOptions(uint32_t id, StgContext* ctx, const Bounds& in) {
  int16_t current = 0;
  const DscOption* head = DscGetNodeOptions(id, ctx, &current);
  in.Check(head, sizeof(DscOption), "option list");
  const int count = DscCountNodeOptions(id, ctx);
  if (head != nullptr && count > 0 && DscCountList(head) != count) {
    // A list kind counts its list; value blocks count 0.
    std::fprintf(stderr, "setting %u: %d options, list of %d\n", id, count, DscCountList(head));
    std::abort();
  }
  int walked = 0;
  for (const DscOption* o = head; o != nullptr && walked <= count; ++walked) {
    in.Check(o, sizeof(DscOption), "option");
    const uint64_t value = DscLoad<uint64_t>(reinterpret_cast<const BYTE*>(o) + 8);
    const DscNode* node = DscFindNode(id, ctx);
    DscIsOptionDisabled(node, static_cast<uint32_t>(value), ctx);
    DscIsOptionGrayed(node, static_cast<uint32_t>(value), ctx);
    DscEvalOptionJudge(id, static_cast<uint32_t>(value), ctx);
    if (const DscRule* rule = DscGetNodeRule(id, ctx))
      in.Check(DscFindNodeOption(rule, static_cast<uint32_t>(value)), sizeof(DscItemEntry),
               "item entry");
    o = DscLoad<const DscOption*>(o);
  }
}

void QueryEverything(StgContext* ctx, const Bounds& in) {
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const auto id = static_cast<uint32_t>(ctx->tables.items.rows[i].id);
    in.Check(DscFindNodeSlot(id, ctx), sizeof(DscNode), "slot node");
    const DscNode* node = DscFindNode(id, ctx);
    in.Check(node, sizeof(DscNode), "node");
    in.Check(DscGetNodeOfItem(ctx, i), sizeof(DscNode), "node of item");
    for (uint32_t flags = 1; flags <= 3; ++flags)
      in.Check(DscFindEnabledNode(id, ctx, flags), sizeof(DscNode), "enabled node");
    in.Check(DscGetNodeRule(id, ctx), sizeof(DscRule), "node rule");
    DscGetNodeKind(id, ctx);
    DscGetNodeKindRaw(id, ctx);
    DscGetNodeCurrentValue(id, ctx);
    DscGetImageNodeValue(id, ctx->image);
    QueryOptions(id, ctx, in);
    DscIsOptionDisabled(node, 0, ctx);
    DscIsOptionGrayed(node, 0, ctx);
    DscFirstNodeAlert(node, ctx);
    DscApplyNodeActions(node, ctx);
  }
  // Rules and nodes by description key: every key a 16-bit field can hold
  // is too many per input; the keys the image's own lists name, and a few
  // beside them.
  const DscImageHeader* header = reinterpret_cast<const DscImageHeader*>(ctx->image);
  std::vector<uint32_t> keys = {0, 1, 0xffff};
  size_t walked = 0;
  for (const DscNode* n = header->node_list; n != nullptr && walked < 100000; ++walked) {
    in.Check(n, sizeof(DscNode), "listed node");
    keys.push_back(DscLoad<uint16_t>(reinterpret_cast<const BYTE*>(n) + offsetof(DscNode, key)));
    n = DscLoad<const DscNode*>(n);
  }
  walked = 0;
  for (const DscRule* r = header->rules; r != nullptr && walked < 100000; ++walked) {
    in.Check(r, sizeof(DscRule), "listed rule");
    keys.push_back(DscLoad<uint16_t>(reinterpret_cast<const BYTE*>(r) + offsetof(DscRule, number)));
    r = DscLoad<const DscRule*>(r);
  }
  // The user-interface module's walks over each rule's records.
  walked = 0;
  for (const DscRule* r = header->rules; r != nullptr && walked < 100000; ++walked) {
    const auto rule = DscLoad<DscRule>(r);
    const auto* messages = static_cast<const DscAlertEntry*>(DscRefAddress(rule.alert_ref));
    in.Check(UiFindRuleMessage(messages, ctx), sizeof(DscAlertEntry), "rule message");
    UiProgramUsesChangedSetting(ctx, DscRefProgram(rule.disable_ref));
    UiProgramUsesChangedSetting(ctx, DscRefProgram(rule.gray_ref));
    UiEvalLockProgram(r, 0, ctx);
    for (uint32_t option : {1u, 2u, 0xffffu}) UiEvalLockProgram(r, option, ctx);
    for (uint32_t answer : {1u, 2u, 6u, 7u}) UiRunRuleAnswer(messages, answer, ctx);
    UiApplyConstraintActions(static_cast<const DscTransactEntry*>(DscRefAddress(rule.transact_ref)),
                             ctx);
    r = rule.next;
  }
  for (uint32_t key : keys) {
    in.Check(DscFindNodeByKey(key, ctx), sizeof(DscNode), "node by key");
    in.Check(DscLookupItemNode(key, ctx), sizeof(DscNode), "item node");
    const DscRule* rule = DscFindRuleByNumber(key, ctx);
    in.Check(rule, sizeof(DscRule), "rule by number");
    in.Check(DscFindNodeOption(rule, 0), sizeof(DscItemEntry), "item entry");
    DscEvalRuleDisable(key, 0, ctx);
    DscEvalRuleGray(key, 0, ctx);
    DscApplyRuleActions(key, ctx);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20) || DemoCacheFile().empty()) return 0;
  const std::vector<BYTE> file = CacheFile(data, size);
  if (file.empty()) return 0;
  // The image is one block of its own size, as the loader allocates it.
  BYTE* block = static_cast<BYTE*>(StgAllocZero(file.size()));
  if (block == nullptr) return 0;
  std::memcpy(block, file.data(), file.size());
  DscImage* image = DscFixupImage(block, file.size());
  if (image == nullptr) {
    if (std::memcmp(block, file.data(), file.size()) != 0) {
      std::fprintf(stderr, "a refused file was changed\n");
      std::abort();
    }
    StgFreeMem(block);
    return 0;
  }
  static stg_testing::HandContext* hand = [] {
    auto* h = new stg_testing::HandContext();
    static StgModelInfo model = StgGetBuiltinModelInfo();
    h->ctx()->model = &model;
    if (DscAllocEvalStack(h->ctx()) != 0) std::abort();
    return h;
  }();
  StgContext* ctx = hand->ctx();
  std::memset(&hand->live(), 0, sizeof(StgSettingsBlock));
  ctx->image = image;
  QueryEverything(ctx, {block, block + file.size()});
  ctx->image = nullptr;
  StgFreeMem(block);
  return 0;
}
