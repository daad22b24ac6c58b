/*
 * Turns the parse tree of a description into one contiguous image block whose references are
 * offsets from its start, and keeps a copy as a cache file. DscCompileImage runs the whole path:
 * parse, DscBuildImage, cache write, DscFixupImage. DscBuildImage sizes the block, then
 * DscSerializeImage fills it through three writers, each starting where the one before ended:
 * rules, nodes, tail. The order matters, because nodes need the rule offsets and the tail
 * recomputes program offsets from the rule area's layout. Each size function mirrors its writer,
 * so a layout change has to be made in both. Offset 0 is the header, so 0 stands for "none" or
 * "failed".
 */
#include "common/dsc/image.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/dsc/desc_parse_tree.h"
#include "common/dsc/desc_parser.h"
#include "common/dsc/image_cache.h"
#include "common/stg/context.h"
#include "common/stg/text_convert.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/temporary_file.h"
#include "platform/system/sysinfo.h"

namespace {

// Rounds up to a multiple of 8: 8 stays 8, 9 becomes 16.
size_t Pad8(size_t n) { return (n + 7) & ~size_t{7}; }
// Bytes Out::Text takes for the same string: 7 characters and the NUL fit in 8, 8 characters need
// 16. An empty string still takes 8, a null one takes nothing.
size_t TextBlock(const char* s) { return s != nullptr ? Pad8(std::strlen(s) + 1) : 0; }
// The counterpart of Out::Wide, at two bytes a character: 3 characters and the NUL take 8 bytes, 4
// take 16.
size_t WideBlock(const WCHAR* s) { return s != nullptr ? Pad8((WStrLen(s) + 1) * 2) : 0; }

using Record = DscRecordKind;

// Encoded reference of the rule area: offset * 16 + 1 in the low 32 bits.
uint64_t Encode(size_t offset) { return offset != 0 ? uint64_t{offset} * 16 + 1 : 0; }

// Statement number named by a reference held in the parse tree.
int32_t RefNumber(uint64_t ref) { return static_cast<int32_t>(ref & 0xffff); }

// Bounded writer over the image block. Every put checks the block's end, so
// a size function that undercounts can only make the compile fail.
class Out {
 public:
  // `pos` must not exceed `size`, because Reserve subtracts the two unsigned. The DscWrite...Area
  // functions check this before they make a writer.
  Out(BYTE* base, size_t size, size_t pos) : base_(base), size_(size), pos_(pos) {}

  size_t pos() const { return pos_; }
  bool ok() const { return ok_; }

  // Reserves n bytes at the write position; their offset, or 0 when the
  // block is full.
  size_t Reserve(size_t n) {
    // The test is on the room left rather than on pos_ + n, so a huge n cannot wrap past it. A
    // failure is sticky: after one refused block even a smaller one that would fit is refused, so
    // ok() at the end covers the whole area.
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return 0;
    }
    size_t at = pos_;
    pos_ += n;
    return at;
  }
  // With n = 0 nothing is copied, but the current position is still returned. An empty Judge
  // program therefore has an offset of its own, equal to that of whatever is written next.
  size_t Bytes(const void* data, size_t n) {
    size_t at = Reserve(n);
    if (at != 0 && n != 0) std::memcpy(base_ + at, data, n);
    return at;
  }
  // 8-bit text with its NUL, padded to 8; 0 for none.
  size_t Text(const char* s) {
    if (s == nullptr) return 0;
    size_t at = Reserve(Pad8(std::strlen(s) + 1));
    // The NUL and the padding are not written. They come from the block being zero beforehand,
    // which DscBuildImage gets from GlobalAlloc with GPTR.
    if (at != 0) std::memcpy(base_ + at, s, std::strlen(s));
    return at;
  }
  size_t Wide(const WCHAR* s) {
    if (s == nullptr) return 0;
    size_t n = WStrLen(s);
    size_t at = Reserve(Pad8((n + 1) * 2));
    if (at != 0) std::memcpy(base_ + at, s, n * 2);
    return at;
  }
  // Stores one field of a record reserved at `at`. A record that could not be reserved has `at` 0
  // and the store is skipped, so callers need not test every Reserve; without this the field would
  // land in the header.
  template <typename T>
  void Put(size_t at, size_t field, T value) {
    if (at != 0) DscStore(base_ + at + field, value);
  }
  void PutOffset(size_t at, size_t field, size_t offset) { Put<uint64_t>(at, field, offset); }

 private:
  BYTE* base_;
  size_t size_;
  size_t pos_;
  bool ok_ = true;
};

// First occurrence of each number wins, as a lookup in text order would.
template <typename Map, typename K, typename V>
void AddFirst(Map& map, K key, V value) {
  // emplace leaves an existing key alone. A first statement without rows is entered as 0 and so
  // hides a later one of the same number.
  map.emplace(key, value);
}

// ---------------------------------------------------------------------------
// Rule area

enum RowKind { kItem = 0, kAction, kTransact, kAlertAction, kAlert, kRowKinds };

// Size of one row in the image. The array is indexed by RowKind, so its order must follow the
// enum.
size_t RowBytes(int kind) {
  static constexpr size_t kBytes[kRowKinds] = {sizeof(DscItemEntry), sizeof(DscActionEntry),
                                               sizeof(DscTransactEntry),
                                               sizeof(DscAlertActionEntry), sizeof(DscAlertEntry)};
  return kBytes[kind];
}

const DscList<DscRuleStatement>& StatementList(const DscParseTree& t, int kind) {
  switch (kind) {
    case kItem:
      return t.items;
    case kAction:
      return t.actions;
    case kTransact:
      return t.transacts;
    case kAlertAction:
      return t.alert_actions;
    default:
      return t.alerts;
  }
}

// Walks the parse tree's own links. The count is needed before writing, both for the area's size
// and to know which row is the last.
template <typename Row>
size_t CountRows(const void* first) {
  size_t n = 0;
  for (auto* r = static_cast<const Row*>(first); r != nullptr; r = r->next) ++n;
  return n;
}

size_t RowsOf(int kind, const void* first) {
  switch (kind) {
    case kItem:
      return CountRows<DscItemEntry>(first);
    case kAction:
      return CountRows<DscActionEntry>(first);
    case kTransact:
      return CountRows<DscTransactEntry>(first);
    case kAlertAction:
      return CountRows<DscAlertActionEntry>(first);
    default:
      return CountRows<DscAlertEntry>(first);
  }
}

// Writes the rule area: Judge programs, then the rows of each kind in RowKind order, then the
// rules. Each part refers only to parts before it (transacts to actions, alert actions to
// transacts, alerts to alert actions), so one pass is enough. Moving a kind ahead of one it refers
// to would turn those references into 0.
class RuleWriter {
 public:
  RuleWriter(Out& out, const DscParseTree& tree) : out_(out), tree_(tree) {}

  // Returns the end of the area, or 0 when a rule did not fit. A failure in the programs or rows
  // shows in the Out's ok(), which DscWriteRuleArea checks.
  size_t Write(DscRuleOffsets* rules, BYTE* image) {
    size_t start = out_.pos();
    for (const DscJudgeRecord* j = tree_.judges.head; j != nullptr; j = j->next) {
      // Programs are packed at their exact size with no padding, and one with a repeated number is
      // written too. TailWriter::ProgramOf recomputes these offsets by adding up the sizes, so
      // padding or skipping here would break the conditions of the command trees.
      size_t at = out_.Bytes(j->program, static_cast<size_t>(std::max(j->size, 0)));
      AddFirst(programs_, j->number, at);
    }
    for (int kind = 0; kind < kRowKinds; ++kind) {
      for (const DscRuleStatement* s = StatementList(tree_, kind).head; s != nullptr; s = s->next)
        AddFirst(first_rows_[kind], s->number, WriteRows(kind, s->first_row));
    }
    if (out_.pos() == start) return out_.pos();  // nothing to refer to: no rules
    size_t count = tree_.exclusives.count;
    size_t first = out_.pos();
    size_t i = 0;
    for (const DscRule* r = tree_.exclusives.head; r != nullptr; r = r->next, ++i) {
      size_t at = out_.Reserve(sizeof(DscRule));
      if (at == 0) return 0;
      // Rules lie one after another, so the next one is just behind this one. These links and the
      // header's rule field are plain offsets, while the *_ref fields hold the Encode form.
      out_.PutOffset(at, offsetof(DscRule, next), i + 1 < count ? at + sizeof(DscRule) : 0);
      out_.Put<uint64_t>(at, offsetof(DscRule, disable_ref), Program(r->disable_ref));
      out_.Put<uint64_t>(at, offsetof(DscRule, gray_ref), Program(r->gray_ref));
      out_.Put<uint64_t>(at, offsetof(DscRule, item_ref), Row(kItem, r->item_ref));
      out_.Put<uint64_t>(at, offsetof(DscRule, alert_ref), Row(kAlert, r->alert_ref));
      out_.Put<uint64_t>(at, offsetof(DscRule, transact_ref), Row(kTransact, r->transact_ref));
      out_.Put<uint64_t>(at, offsetof(DscRule, second_transact_ref),
                         Row(kTransact, r->second_transact_ref));
      out_.Put<uint64_t>(at, offsetof(DscRule, third_ref), Program(r->third_ref));
      out_.Put<uint16_t>(at, offsetof(DscRule, number), r->number);
      // Hands NodeWriter the place of each rule, from which it links a node to the rule numbered
      // like the node's key.
      rules->rows.push_back({r->number, static_cast<uint32_t>(at)});
    }
    if (count != 0) DscStore<uint64_t>(image + kDscHdrRules, first);
    return out_.pos();
  }

 private:
  // Turns a parse tree reference into the encoded offset of that Judge program. A reference of 0,
  // or a number no Judge has, gives 0.
  uint64_t Program(uint64_t ref) const {
    auto it = programs_.find(RefNumber(ref));
    return ref != 0 && it != programs_.end() ? Encode(it->second) : 0;
  }
  // The same for the first row of a statement of the given kind. It finds only kinds that are
  // already written.
  uint64_t Row(int kind, uint64_t ref) const {
    auto it = first_rows_[kind].find(RefNumber(ref));
    return ref != 0 && it != first_rows_[kind].end() ? Encode(it->second) : 0;
  }

  // The rows of one statement, contiguous in text order; offset of the
  // first, 0 when there is none.
  size_t WriteRows(int kind, const void* first) {
    // Counted up front so that the last row's next becomes 0. If rows were 32 bytes and the first
    // of two lay at 1000, its next would be 1032 * 16 + 1 = 16513.
    size_t n = RowsOf(kind, first);
    size_t bytes = RowBytes(kind);
    size_t base = out_.pos();
    size_t i = 0;
    for (const void* row = first; row != nullptr; ++i) {
      size_t at = out_.Reserve(bytes);
      if (at == 0) return 0;
      // Every row kind has its next first.
      out_.Put<uint64_t>(at, 0, i + 1 < n ? Encode(at + bytes) : 0);
      switch (kind) {
        case kItem: {
          // Only the listed fields are copied. Anything else in the row keeps the block's zero
          // bytes.
          auto* r = static_cast<const DscItemEntry*>(row);
          out_.Put<uint64_t>(at, offsetof(DscItemEntry, disable_ref), Program(r->disable_ref));
          out_.Put<uint64_t>(at, offsetof(DscItemEntry, gray_ref), Program(r->gray_ref));
          out_.Put<uint64_t>(at, offsetof(DscItemEntry, third_ref), Program(r->third_ref));
          out_.Put<uint16_t>(at, offsetof(DscItemEntry, option_value), r->option_value);
          row = r->next;
          break;
        }
        case kAction: {
          auto* r = static_cast<const DscActionEntry*>(row);
          out_.Put<uint16_t>(at, offsetof(DscActionEntry, target), r->target);
          out_.Put<uint16_t>(at, offsetof(DscActionEntry, target_kind), r->target_kind);
          out_.Put<int32_t>(at, offsetof(DscActionEntry, value), r->value);
          row = r->next;
          break;
        }
        case kTransact: {
          auto* r = static_cast<const DscTransactEntry*>(row);
          out_.Put<uint64_t>(at, offsetof(DscTransactEntry, condition_ref),
                             Program(r->condition_ref));
          out_.Put<uint64_t>(at, offsetof(DscTransactEntry, actions_ref),
                             Row(kAction, r->actions_ref));
          row = r->next;
          break;
        }
        case kAlertAction: {
          auto* r = static_cast<const DscAlertActionEntry*>(row);
          out_.Put<uint16_t>(at, offsetof(DscAlertActionEntry, member_key), r->member_key);
          out_.Put<uint64_t>(at, offsetof(DscAlertActionEntry, transact_ref),
                             Row(kTransact, r->transact_ref));
          out_.Put<uint16_t>(at, offsetof(DscAlertActionEntry, dialog_id), r->dialog_id);
          out_.Put<uint16_t>(at, offsetof(DscAlertActionEntry, control_id), r->control_id);
          row = r->next;
          break;
        }
        default: {
          auto* r = static_cast<const DscAlertEntry*>(row);
          out_.Put<uint64_t>(at, offsetof(DscAlertEntry, judge_ref), Program(r->judge_ref));
          out_.Put<uint16_t>(at, offsetof(DscAlertEntry, message_key), r->message_key);
          out_.Put<uint16_t>(at, offsetof(DscAlertEntry, icon), r->icon);
          out_.Put<uint16_t>(at, offsetof(DscAlertEntry, buttons), r->buttons);
          out_.Put<uint16_t>(at, offsetof(DscAlertEntry, mode), r->mode);
          out_.Put<uint64_t>(at, offsetof(DscAlertEntry, alert_action_ref),
                             Row(kAlertAction, r->alert_action_ref));
          row = r->next;
          break;
        }
      }
    }
    // A statement without rows has no place in the image, so its references become 0 rather than
    // pointing at the next statement's rows.
    return n != 0 ? base : 0;
  }

  Out& out_;
  const DscParseTree& tree_;
  std::unordered_map<int32_t, size_t> programs_;
  std::unordered_map<int32_t, size_t> first_rows_[kRowKinds];
};

// ---------------------------------------------------------------------------
// Node area

// Nodes in writing order's reverse: alternative and Identity nodes met after
// a base node move to the front (later ones earlier), the rest keep text
// order.
std::vector<const DscNode*> ReorderedNodes(const DscParseTree& tree) {
  // For the list A0, B1, A1, B2, A2, where the A nodes have an alternative, the result is A2, A1,
  // A0, B1, B2. Written from the back, B2 and B1 come first. So every base node has its record in
  // the image before an alternative looks for it.
  std::vector<const DscNode*> moved, rest;
  bool seen_base = false;
  for (const DscNode* n = tree.header.node_list; n != nullptr; n = n->next) {
    if (n->alternative != 0 && seen_base) {
      moved.push_back(n);
    } else {
      if (n->alternative == 0) seen_base = true;
      rest.push_back(n);
    }
  }
  std::reverse(moved.begin(), moved.end());
  moved.insert(moved.end(), rest.begin(), rest.end());
  return moved;
}

// Collects a linked option list into a vector so that the writers can walk it from the back. The
// cast needs every option type to begin with its DscOption head, whose next links the list.
template <typename Option>
std::vector<const Option*> OptionsOf(const void* head) {
  std::vector<const Option*> v;
  for (auto* o = static_cast<const DscOption*>(head); o != nullptr; o = o->next)
    v.push_back(reinterpret_cast<const Option*>(o));
  return v;
}

size_t SizeOfRecord(const DscNode& n) {
  const DscRecordShape shape = DscRecordOf(n.kind);
  size_t bytes = 0;
  switch (shape.kind) {
    case Record::kList:
      for (auto* o : OptionsOf<DscOption>(n.options)) bytes += shape.bytes + TextBlock(o->text);
      break;
    case Record::kPaper:
      for (auto* o : OptionsOf<DscPaperOption>(n.options)) {
        bytes += shape.bytes + TextBlock(o->head.text);
        for (auto* a = o->areas; a != nullptr; a = a->next) bytes += sizeof(DscPrintableArea);
      }
      break;
    case Record::kTray:
      // The paper codes are counted without padding, as WriteRecord copies them. A null list or a
      // negative count takes no room.
      for (auto* o : OptionsOf<DscTrayOption>(n.options))
        bytes +=
            shape.bytes + TextBlock(o->head.text) +
            (o->papers != nullptr ? sizeof(uint16_t) * static_cast<size_t>(std::max(o->count, 0))
                                  : 0);
      break;
    case Record::kFontTable:
      for (auto* o : OptionsOf<DscFontTableOption>(n.options)) {
        size_t count = static_cast<size_t>(std::max(o->count, 0));
        // Two reference arrays, then every name and paired string.
        bytes += shape.bytes + TextBlock(o->head.text) + 2 * sizeof(uint64_t) * count;
        for (size_t i = 0; i < count; ++i) bytes += TextBlock(o->names[i]) + TextBlock(o->pairs[i]);
      }
      break;
    case Record::kBoolean: {
      auto* b = static_cast<const DscBooleanValue*>(n.options);
      bytes += shape.bytes + TextBlock(b->true_text) + TextBlock(b->false_text);
      break;
    }
    case Record::kNumeric:
    case Record::kString:
      bytes += shape.bytes;
      break;
    case Record::kNone:
      break;
  }
  return bytes;
}

// Writes the node area from the last node to the first, so the offset a node's next needs is known
// when the node is written. The resulting list has the order of ReorderedNodes. Records are
// written once by the base nodes and shared by the alternatives; commands are written once per
// DscOptionCommand.
class NodeWriter {
 public:
  NodeWriter(Out& out, BYTE* image, const DscParseTree& tree, const DscRuleOffsets& rules)
      : out_(out), image_(image), tree_(tree), rules_(rules) {}

  size_t Write() {
    // The first rule of each number, as a walk of the rows in text order
    // finds it.
    for (const DscRuleOffsets::Row& r : rules_.rows)
      if (r.number != 0) rules_by_key_.try_emplace(r.number, r.offset);
    std::vector<const DscNode*> nodes = ReorderedNodes(tree_);
    // Slots are cleared first, so the first base or Identity node of a
    // setting ID in list order wins (nodes are written last first).
    std::memset(image_ + offsetof(DscImageHeader, slots_low), 0,
                kDscHdrUiResDll - offsetof(DscImageHeader, slots_low));
    size_t next = 0;
    for (size_t i = nodes.size(); i-- > 0;) {
      next = WriteNode(*nodes[i], next);
      // A node's offset is never 0 unless the block is full, so 0 stops the writing here.
      if (next == 0) return 0;
    }
    // After the loop `next` is the first node of the list, or 0 for a tree without nodes.
    DscStore<uint64_t>(image_ + kDscHdrNodeList, next);
    return out_.ok() ? out_.pos() : 0;
  }

 private:
  size_t WriteNode(const DscNode& n, size_t next) {
    size_t record = 0;
    bool identity = (n.kind & kDscKindIdentity) != 0;
    if (n.options != nullptr) {
      if (n.alternative == 0) {
        record = WriteRecord(n);
        // Plain assignment, unlike AddFirst: nodes are written last first, so of several base
        // nodes with one key the first in the list ends up in the map.
        if (record != 0) shared_[n.key] = {record, DscRecordOf(n.kind).kind};
      } else {
        // A record is shared only with a node that reads it as the same
        // kind of record; otherwise the node has none.
        auto it = shared_.find(identity ? n.alternative : n.key);
        if (it != shared_.end() && it->second.second == DscRecordOf(n.kind).kind &&
            it->second.second != Record::kNone)
          record = it->second.first;
      }
    }
    size_t command = 0;
    if (n.command != nullptr) {
      // Nodes pointing at the same command share one copy. DscSizeNodeArea counts the command for
      // every node, so sharing makes the area smaller than its computed size, and the surplus
      // stays unused at the end of the block.
      auto it = commands_.find(n.command);
      if (it != commands_.end()) {
        command = it->second;
      } else {
        size_t first = out_.Text(n.command->first);
        size_t second = out_.Text(n.command->second);
        command = out_.Reserve(sizeof(DscOptionCommand));
        out_.PutOffset(command, offsetof(DscOptionCommand, first), first);
        out_.PutOffset(command, offsetof(DscOptionCommand, second), second);
        commands_.emplace(n.command, command);
      }
    }
    size_t rule = 0;
    if (auto it = rules_by_key_.find(n.key); it != rules_by_key_.end()) rule = it->second;
    size_t at = out_.Reserve(sizeof(DscNode));
    if (at == 0) return 0;
    out_.PutOffset(at, offsetof(DscNode, next), next);
    out_.PutOffset(at, offsetof(DscNode, command), command);
    out_.PutOffset(at, offsetof(DscNode, rule), rule);
    out_.PutOffset(at, offsetof(DscNode, options), record);
    out_.Put<uint16_t>(at, offsetof(DscNode, key), n.key);
    out_.Put<uint16_t>(at, offsetof(DscNode, alternative), n.alternative);
    out_.Put<uint16_t>(at, offsetof(DscNode, setting_id), n.setting_id);
    out_.Put<uint16_t>(at, offsetof(DscNode, kind), n.kind);
    out_.Put<uint16_t>(at, offsetof(DscNode, current), n.current);
    // Only base and Identity nodes take a slot, and each store overwrites the one before. An
    // Identity node moved to the front is written after the base nodes, so it takes the slot from
    // a base node with the same setting ID. A setting ID without a slot gives 0 and is skipped.
    if (n.alternative == 0 || identity) {
      if (size_t slot = DscSlotOffset(n.setting_id)) DscStore<uint64_t>(image_ + slot, at);
    }
    return at;
  }

  // Writes the node's options and returns the offset of the first record, 0 for a kind without
  // one. Whatever a record refers to is written before it, and lists go from the last option to
  // the first, so all offsets are known in time. SizeOfRecord has to count exactly these blocks.
  size_t WriteRecord(const DscNode& n) {
    const DscRecordShape shape = DscRecordOf(n.kind);
    switch (shape.kind) {
      case Record::kList: {
        size_t next = 0;
        auto options = OptionsOf<DscOption>(n.options);
        for (size_t i = options.size(); i-- > 0;) next = ListOption(*options[i], shape.bytes, next);
        return next;
      }
      case Record::kPaper: {
        size_t next = 0;
        auto options = OptionsOf<DscPaperOption>(n.options);
        for (size_t i = options.size(); i-- > 0;) {
          const DscPaperOption& o = *options[i];
          std::vector<const DscPrintableArea*> rows;
          for (auto* a = o.areas; a != nullptr; a = a->next) rows.push_back(a);
          // Starts at 0 for each paper, so the last area ends the chain and a paper without areas
          // gets a null reference.
          size_t row_next = 0;
          for (size_t r = rows.size(); r-- > 0;) {
            const DscPrintableArea& a = *rows[r];
            size_t at = out_.Reserve(sizeof(DscPrintableArea));
            out_.PutOffset(at, offsetof(DscPrintableArea, next), row_next);
            out_.Put<uint16_t>(at, offsetof(DscPrintableArea, resolution), a.resolution);
            out_.Put<uint16_t>(at, offsetof(DscPrintableArea, orientation), a.orientation);
            out_.Put<uint16_t>(at, offsetof(DscPrintableArea, condition_key), a.condition_key);
            out_.Put<uint16_t>(at, offsetof(DscPrintableArea, condition_value), a.condition_value);
            for (size_t k = 0; k < std::size(a.numbers); ++k)
              out_.Put<int32_t>(at, offsetof(DscPrintableArea, numbers) + sizeof(int32_t) * k,
                                a.numbers[k]);
            row_next = at;
          }
          // ListOption writes the common head and reserves the full `shape.bytes`; the paper's own
          // fields are filled in afterwards at the same offset.
          next = ListOption(o.head, shape.bytes, next);
          out_.Put<int32_t>(next, offsetof(DscPaperOption, width), o.width);
          out_.Put<int32_t>(next, offsetof(DscPaperOption, length), o.length);
          out_.PutOffset(next, offsetof(DscPaperOption, areas), row_next);
        }
        return next;
      }
      case Record::kTray: {
        size_t next = 0;
        auto options = OptionsOf<DscTrayOption>(n.options);
        for (size_t i = options.size(); i-- > 0;) {
          const DscTrayOption& o = *options[i];
          // The count is normalised before it is stored: without a paper list, or with a negative
          // count, the image gets 0, so it never announces papers that are not there.
          size_t count = o.papers != nullptr ? static_cast<size_t>(std::max(o.count, 0)) : 0;
          size_t papers = count != 0 ? out_.Bytes(o.papers, sizeof(uint16_t) * count) : 0;
          next = ListOption(o.head, shape.bytes, next);
          out_.Put<int32_t>(next, offsetof(DscTrayOption, count), static_cast<int32_t>(count));
          out_.PutOffset(next, offsetof(DscTrayOption, papers), papers);
        }
        return next;
      }
      case Record::kFontTable: {
        size_t next = 0;
        auto options = OptionsOf<DscFontTableOption>(n.options);
        for (size_t i = options.size(); i-- > 0;) {
          const DscFontTableOption& o = *options[i];
          size_t count = static_cast<size_t>(std::max(o.count, 0));
          // These become arrays of 64-bit offsets in the image, where a null string is 0. They can
          // only be written after the strings, once the offsets are known. Both source arrays must
          // hold `count` entries.
          std::vector<uint64_t> names(count), pairs(count);
          for (size_t k = 0; k < count; ++k) {
            names[k] = out_.Text(o.names[k]);
            pairs[k] = out_.Text(o.pairs[k]);
          }
          size_t name_array = count != 0 ? out_.Bytes(names.data(), sizeof(uint64_t) * count) : 0;
          size_t pair_array = count != 0 ? out_.Bytes(pairs.data(), sizeof(uint64_t) * count) : 0;
          next = ListOption(o.head, shape.bytes, next);
          out_.Put<int32_t>(next, offsetof(DscFontTableOption, count), static_cast<int32_t>(count));
          out_.PutOffset(next, offsetof(DscFontTableOption, names), name_array);
          out_.PutOffset(next, offsetof(DscFontTableOption, pairs), pair_array);
        }
        return next;
      }
      case Record::kBoolean: {
        auto* b = static_cast<const DscBooleanValue*>(n.options);
        size_t t = out_.Text(b->true_text);
        size_t f = out_.Text(b->false_text);
        size_t at = out_.Reserve(shape.bytes);
        out_.Put<uint64_t>(at, offsetof(DscBooleanValue, value), b->value);
        out_.PutOffset(at, offsetof(DscBooleanValue, true_text), t);
        out_.PutOffset(at, offsetof(DscBooleanValue, false_text), f);
        return at;
      }
      case Record::kNumeric:
      case Record::kString:
        // No references inside: copied as they are.
        return out_.Bytes(n.options, shape.bytes);
      case Record::kNone:
        break;
    }
    return 0;
  }

  // Text, then the option record of `bytes` with its common head.
  size_t ListOption(const DscOption& o, size_t bytes, size_t next) {
    size_t text = out_.Text(o.text);
    size_t at = out_.Reserve(bytes);
    out_.PutOffset(at, offsetof(DscOption, next), next);
    out_.Put<uint64_t>(at, offsetof(DscOption, value), o.value);
    out_.PutOffset(at, offsetof(DscOption, text), text);
    return at;
  }

  Out& out_;
  BYTE* image_;
  const DscParseTree& tree_;
  const DscRuleOffsets& rules_;
  // Per description key: the record its base node wrote, and its kind.
  std::unordered_map<uint16_t, std::pair<size_t, Record>> shared_;
  std::unordered_map<uint16_t, size_t> rules_by_key_;
  std::unordered_map<const DscOptionCommand*, size_t> commands_;
};

// ---------------------------------------------------------------------------
// Tail area

size_t SizeOfEntries(const DscCommandEntry* e);

// Calls itself through SizeOfEntries, because a conditional entry holds a tree of its own. The
// recursion goes as deep as the conditions are nested and ends at a null tree.
size_t SizeOfTree(const DscCommandTree* t) {
  if (t == nullptr) return 0;
  return sizeof(DscCommandTree) + SizeOfEntries(t->taken) + SizeOfEntries(t->otherwise);
}

size_t SizeOfEntries(const DscCommandEntry* e) {
  size_t bytes = 0;
  for (; e != nullptr; e = e->next) {
    // A kind without a layout has 0 bytes here and is dropped by WriteEntries, so both sides
    // agree.
    bytes += DscCommandEntryBytes(e->kind);
    if (e->kind == kDscEntryConditional)
      bytes += SizeOfTree(reinterpret_cast<const DscConditionalEntry*>(e)->tree);
  }
  return bytes;
}

size_t SizeOfFonts(DscFontEntry* const* array, uint32_t count) {
  if (array == nullptr) return 0;
  // The reference array has a place for every entry, null ones included, since WriteFonts keeps
  // the indexes.
  size_t bytes = sizeof(uint64_t) * size_t{count};
  for (uint32_t i = 0; i < count; ++i)
    if (array[i] != nullptr) bytes += sizeof(DscFontEntry) + TextBlock(array[i]->name);
  return bytes;
}

// The five command trees in header order: JobStart, JobEnd, DocReset,
// PageStart, PageEnd.
const DscCommandTree* TreeOf(const DscImageHeader& h, size_t i) {
  const DscCommandTree* trees[kDscCommandTreeCount] = {h.job_start, h.job_end, h.doc_reset,
                                                       h.page_start, h.page_end};
  return trees[i];
}

// Writes what follows the nodes: command strings, the two DLL names, the five command trees and
// the font lists, and stores their places in the header. The strings come first because the tree
// entries refer to them by number.
class TailWriter {
 public:
  TailWriter(Out& out, BYTE* image, const DscParseTree& tree)
      : out_(out), image_(image), tree_(tree) {}

  size_t Write() {
    for (const DscCommandString* s = tree_.command_strings.head; s != nullptr; s = s->next) {
      // At least one block is taken, so a string of length 0 still has an offset other than 0, and
      // WriteEntries can tell it from a missing one. A length of 20 takes 24 bytes.
      size_t at = out_.Reserve(Pad8(static_cast<size_t>(std::max(s->length, 1))));
      if (at != 0 && s->text != nullptr)
        std::memcpy(image_ + at, s->text, std::min<size_t>(std::strlen(s->text), s->length));
      // The first string of a number is kept for lookup. Repeated ones still take their room, as
      // DscSizeTailArea counts them.
      strings_.emplace(s->number, std::make_pair(at, static_cast<uint64_t>(s->length)));
    }
    const DscImageHeader& h = tree_.header;
    DscStore<uint64_t>(image_ + kDscHdrUiResDll, out_.Wide(h.ui_res_dll_name));
    DscStore<uint64_t>(image_ + kDscHdrExcDepDll, out_.Wide(h.exc_dep_dll_name));
    // The tree references are stored as consecutive header fields from JobStart on, so TreeOf must
    // return the trees in the order of those fields.
    for (size_t i = 0; i < kDscCommandTreeCount; ++i)
      DscStore<uint64_t>(image_ + kDscHdrJobStart + sizeof(DscCommandTree*) * i,
                         WriteTree(TreeOf(h, i)));
    WriteFonts(h.device_fonts, h.device_font_count, kDscHdrDeviceFonts, kDscHdrDeviceFontCount);
    WriteFonts(h.font_cartridge, h.font_cartridge_count, kDscHdrFontCartridge,
               kDscHdrFontCartridgeCount);
    return out_.ok() ? out_.pos() : 0;
  }

 private:
  // Both branches are written before the tree record that refers to them. The branches are plain
  // offsets, the condition is an encoded reference into the rule area.
  size_t WriteTree(const DscCommandTree* t) {
    if (t == nullptr) return 0;
    size_t taken = WriteEntries(t->taken);
    size_t otherwise = WriteEntries(t->otherwise);
    size_t at = out_.Reserve(sizeof(DscCommandTree));
    uint64_t condition = 0;
    if (t->condition_ref != 0) {
      // The programs are where the rule area put them: found by number.
      condition = ProgramOf(RefNumber(t->condition_ref));
    }
    out_.Put<uint64_t>(at, offsetof(DscCommandTree, condition_ref), condition);
    out_.PutOffset(at, offsetof(DscCommandTree, taken), taken);
    out_.PutOffset(at, offsetof(DscCommandTree, otherwise), otherwise);
    return at;
  }

  size_t WriteEntries(const DscCommandEntry* head) {
    std::vector<const DscCommandEntry*> entries;
    for (auto* e = head; e != nullptr; e = e->next) entries.push_back(e);
    size_t next = 0;
    // From the last entry to the first, so that `next` is known. For entries A, X, B where X has
    // no layout, B is written with next 0 and A with next B.
    for (size_t i = entries.size(); i-- > 0;) {
      const DscCommandEntry* e = entries[i];
      const size_t bytes = DscCommandEntryBytes(e->kind);
      if (bytes == 0) continue;  // no layout: left out of the list
      size_t at = 0;
      switch (e->kind) {
        case kDscEntryGroupType: {
          auto* g = reinterpret_cast<const DscGroupTypeEntry*>(e);
          at = out_.Reserve(bytes);
          out_.Put<uint16_t>(at, offsetof(DscGroupTypeEntry, member_key), g->member_key);
          out_.Put<int16_t>(at, offsetof(DscGroupTypeEntry, number), g->number);
          break;
        }
        case kDscEntryStringType: {
          auto* s = reinterpret_cast<const DscStringTypeEntry*>(e);
          at = out_.Reserve(bytes);
          // In the parse tree the entry's length field carries the number of a command string. The
          // image gets the string's real length and place instead; for an unknown number both stay
          // 0.
          auto it = strings_.find(static_cast<int32_t>(s->length));
          if (it != strings_.end() && it->second.first != 0) {
            out_.Put<uint64_t>(at, offsetof(DscStringTypeEntry, length), it->second.second);
            out_.PutOffset(at, offsetof(DscStringTypeEntry, text), it->second.first);
          }
          break;
        }
        case kDscEntryConditional: {
          // The nested tree goes first, through WriteTree and back into this method, and the entry
          // then stores its offset.
          size_t tree = WriteTree(reinterpret_cast<const DscConditionalEntry*>(e)->tree);
          at = out_.Reserve(bytes);
          out_.PutOffset(at, offsetof(DscConditionalEntry, tree), tree);
          break;
        }
        default:  // FontType: the head alone
          at = out_.Reserve(bytes);
          break;
      }
      out_.PutOffset(at, offsetof(DscCommandEntry, next), next);
      out_.Put<uint64_t>(at, offsetof(DscCommandEntry, kind), e->kind);
      next = at;
    }
    return next;
  }

  void WriteFonts(DscFontEntry* const* array, uint32_t count, size_t array_field,
                  size_t count_field) {
    // The count is stored even when it is 0. A null array gives 0 whatever the count says, so the
    // header does not promise entries without an array.
    DscStore<uint32_t>(image_ + count_field, array != nullptr ? count : 0);
    if (array == nullptr || count == 0) return;
    std::vector<uint64_t> refs(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
      // A missing font keeps its place as a 0 reference, so the later ones keep their index.
      if (array[i] == nullptr) continue;
      size_t name = out_.Text(array[i]->name);
      size_t at = out_.Reserve(sizeof(DscFontEntry));
      out_.Put<int32_t>(at, offsetof(DscFontEntry, font_id), array[i]->font_id);
      out_.PutOffset(at, offsetof(DscFontEntry, name), name);
      refs[i] = at;
    }
    DscStore<uint64_t>(image_ + array_field,
                       out_.Bytes(refs.data(), sizeof(uint64_t) * size_t{count}));
  }

  // Finds a Judge program without the RuleWriter's map, by repeating its layout. The table is
  // built at the first call. With programs of 10 and 6 bytes, the first lies at kDscHeaderSize,
  // the second 10 bytes further. This holds only while the rule area starts right after the header
  // and begins with the unpadded programs.
  uint64_t ProgramOf(int32_t number) {
    if (programs_.empty()) {
      // Where the rule area put the Judge programs: one after another from
      // its start; the first Judge of a number is the one found.
      size_t at = kDscHeaderSize;
      for (const DscJudgeRecord* j = tree_.judges.head; j != nullptr; j = j->next) {
        programs_.try_emplace(j->number, at);
        at += static_cast<size_t>(std::max(j->size, 0));
      }
    }
    auto it = programs_.find(number);
    return it != programs_.end() ? Encode(it->second) : 0;
  }

  Out& out_;
  BYTE* image_;
  const DscParseTree& tree_;
  std::unordered_map<int32_t, std::pair<size_t, uint64_t>> strings_;
  std::unordered_map<int32_t, size_t> programs_;
};

}  // namespace

// Header offset of the slot for a setting ID: 1 gives the first low slot, 10001 the first extended
// one, kDscSlotsLow + 1 the first high one. The extended range is tested before the high one, so
// it wins where they overlap. Any other ID, 0 included, gives 0, which cannot be a slot because
// the file version lies there.
size_t DscSlotOffset(uint32_t id) {
  constexpr size_t kSlot = sizeof(DscNode*);
  if (id >= 1 && id <= kDscSlotsLow) return offsetof(DscImageHeader, slots_low) + kSlot * (id - 1);
  if (id >= 10001 && id < 10001 + kDscSlotsExtended)
    return offsetof(DscImageHeader, slots_extended) + kSlot * (id - 10001);
  if (id > kDscSlotsLow && id <= kDscSlotsLow + kDscSlotsHigh)
    return offsetof(DscImageHeader, slots_high) + kSlot * (id - kDscSlotsLow - 1);
  return 0;
}

// Upper bound of what RuleWriter writes. Repeated statements and programs count in full, because
// they are written even though only the first is found. The rules count even when no program or
// row exists and the writer leaves them out.
size_t DscSizeRuleArea(const DscParseTree& t) {
  size_t bytes = sizeof(DscRule) * t.exclusives.count;
  for (const DscJudgeRecord* j = t.judges.head; j != nullptr; j = j->next)
    bytes += static_cast<size_t>(std::max(j->size, 0));
  for (int kind = 0; kind < kRowKinds; ++kind)
    for (const DscRuleStatement* s = StatementList(t, kind).head; s != nullptr; s = s->next)
      bytes += RowBytes(kind) * RowsOf(kind, s->first_row);
  return bytes;
}

size_t DscSizeNodeArea(const DscParseTree& t) {
  size_t bytes = 0;
  for (const DscNode* n = t.header.node_list; n != nullptr; n = n->next) {
    bytes += sizeof(DscNode);
    if (n->command != nullptr)
      bytes +=
          sizeof(DscOptionCommand) + TextBlock(n->command->first) + TextBlock(n->command->second);
    // Only base nodes write a record; alternatives refer to one already there.
    if (n->alternative == 0 && n->options != nullptr) bytes += SizeOfRecord(*n);
  }
  return bytes;
}

// Has to cover what TailWriter writes, with the same padding rules for strings, names and fonts.
size_t DscSizeTailArea(const DscParseTree& t) {
  size_t bytes = 0;
  for (const DscCommandString* s = t.command_strings.head; s != nullptr; s = s->next)
    bytes += Pad8(static_cast<size_t>(std::max(s->length, 1)));
  const DscImageHeader& h = t.header;
  bytes += WideBlock(h.ui_res_dll_name) + WideBlock(h.exc_dep_dll_name);
  for (size_t i = 0; i < kDscCommandTreeCount; ++i) bytes += SizeOfTree(TreeOf(h, i));
  bytes += SizeOfFonts(h.device_fonts, h.device_font_count);
  bytes += SizeOfFonts(h.font_cartridge, h.font_cartridge_count);
  return bytes;
}

// Size of the whole block, or 0 when it would exceed kDscMaxImageSize.
size_t DscImageSize(const DscParseTree& t) {
  size_t size = kDscHeaderSize + DscSizeRuleArea(t) + DscSizeNodeArea(t) + DscSizeTailArea(t);
  return size <= kDscMaxImageSize ? size : 0;
}

size_t DscWriteRuleArea(BYTE* image, size_t size, size_t start, const DscParseTree& tree,
                        DscRuleOffsets* rules) {
  // A start inside the header would let the records overwrite it, and one past the end would make
  // the room left wrap to a huge number in Out::Reserve.
  if (start < kDscHeaderSize || start > size) return 0;
  Out out(image, size, start);
  size_t end = RuleWriter(out, tree).Write(rules, image);
  return out.ok() ? end : 0;
}

size_t DscWriteNodeArea(BYTE* image, size_t size, size_t start, const DscParseTree& tree,
                        const DscRuleOffsets& rules) {
  if (start < kDscHeaderSize || start > size) return 0;
  Out out(image, size, start);
  // Offsets in `rules` must come from the rule area of this same image, as they are stored into
  // the nodes unchanged.
  return NodeWriter(out, image, tree, rules).Write();
}

size_t DscWriteTailArea(BYTE* image, size_t size, size_t start, const DscParseTree& tree) {
  if (start < kDscHeaderSize || start > size) return 0;
  Out out(image, size, start);
  return TailWriter(out, image, tree).Write();
}

// Fills a block the caller has allocated and zeroed; text ends and unset fields rely on those
// zeros. On FALSE the block may be partly written and is of no use.
BOOL DscSerializeImage(BYTE* image, size_t size, const DscParseTree& tree) {
  if (image == nullptr || size < kDscHeaderSize || size > kDscMaxImageSize) return FALSE;
  DscRuleOffsets rules;
  size_t at = DscWriteRuleArea(image, size, kDscHeaderSize, tree, &rules);
  if (at != 0) at = DscWriteNodeArea(image, size, at, tree, rules);
  if (at != 0) at = DscWriteTailArea(image, size, at, tree);
  if (at == 0) return FALSE;
  // Header fields the writers do not own.
  std::memcpy(image, tree.header.file_version, sizeof(tree.header.file_version));
  // The total is the size of the block, not the end of the last area, so unused bytes at the end
  // count as part of the image.
  DscStore<uint32_t>(image + kDscHdrTotalSize, static_cast<uint32_t>(size));
  DscStore<uint32_t>(image + kDscHdrTotalSize + 4, 0);
  return TRUE;
}

// Returns a block the caller frees with GlobalFree, or null with the last error set. `size` may be
// null and is only written on success.
BYTE* DscBuildImage(const DscParseTree& tree, size_t* size) {
  // The writers keep tables in standard containers: running out of memory
  // is an answer, never an abort.
  BYTE* image = nullptr;
  // `image` is declared outside the try so that the handler can free the block when a writer's
  // container runs out of memory halfway.
  try {
    const size_t bytes = DscImageSize(tree);
    if (bytes == 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    image = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
    if (image == nullptr) return nullptr;
    if (!DscSerializeImage(image, bytes, tree)) {
      GlobalFree(image);
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    if (size != nullptr) *size = bytes;
  } catch (const std::bad_alloc&) {
    if (image != nullptr) GlobalFree(image);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return image;
}

void DscFreeImage(DscImage* image) {
  if (image != nullptr) GlobalFree(image);
}

// Ignores case. A missing context or model never matches.
bool DscModelFileVersionMatches(const StgContext* ctx, const WCHAR* file_version) {
  if (ctx == nullptr || ctx->model == nullptr) return false;
  // Wider than a FileVersion, so that a longer model text never matches a
  // cut one.
  WCHAR model[64] = {};
  EnvAnsiToWide(model, ctx->model->file_version, 64);
  return WStrICmp(model, file_version) == 0;
}

// Returns an image the caller owns and gives back with DscFreeImage, or null when parsing,
// building or the fixup fails. The parse tree is freed as soon as the image is built, since the
// image holds copies and no pointers into it.
DscImage* DscCompileImage(const StgContext* ctx, LPCWSTR path, BOOL allow_write) {
  DscParseTree* tree = DscParseDescription(path);
  if (tree == nullptr) return nullptr;
  size_t size = 0;
  BYTE* image = DscBuildImage(*tree, &size);
  DscFreeParseTree(tree);
  if (image == nullptr) return nullptr;
  WCHAR version[kDscFileVersionChars + 2] = {};
  // DscSerializeImage put the file version at the very start of the image. The last WCHAR of
  // `version` is left out of the copy and stays 0, so the text ends even when the version fills
  // its field.
  std::memcpy(version, image, sizeof(version) - sizeof(WCHAR));
  // With a context, the cache is only written when the description has the file version its model
  // expects. Without one there is nothing to compare and the write goes ahead.
  if (allow_write && (ctx == nullptr || DscModelFileVersionMatches(ctx, version))) {
    // A cache file that cannot be written only costs the next process a
    // compile. An image no larger than its header is never accepted from a
    // file, so it is not written.
    if (size > kDscHeaderSize) (void)DscWriteBinaryCache(image, size, path);
  }
  // Runs after the cache write, so the file holds the plain offsets the writers stored. When it
  // fails the block still belongs to this function and is freed here.
  DscImage* fixed = DscFixupImage(image, size);
  if (fixed == nullptr) GlobalFree(image);
  return fixed;
}

namespace {

// A "BCS" cache temporary (named as GetTempFileNameW names them) is written
// and renamed at once by the writer that makes it, so one older than this
// was left by a writer that was killed or lost its disk. This writer's own
// temporaries carry the marker of all our temporaries and go with those.
constexpr uint64_t kLeftCacheTemporaryTicks = 60ull * 10'000'000;  // 60 s in 100 ns

// The search pattern's question marks accept any character, so the name is checked again before a
// file is deleted: BCS1A2F.TMP passes, BCSWXYZ.TMP does not.
bool IsCacheTemporaryName(const WCHAR* name) {
  // "BCS" + 4 hexadecimal digits + ".TMP", as GetTempFileNameW makes them.
  const std::u16string_view n(name);
  if (n.size() != 11 || !WStrIEqual(n.substr(0, 3), u"BCS") || !WStrIEqual(n.substr(7), u".TMP"))
    return false;
  return std::all_of(n.begin() + 3, n.begin() + 7, [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
  });
}

// Joins the two halves into one count of 100 ns units, so that times can be added and compared.
uint64_t Ticks(const FILETIME& t) { return uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; }

// Deletes the cache temporaries a writer left in `folder` (with its final
// separator); the last error is kept.
void RemoveLeftCacheTemporaries(const std::u16string& folder) {
  // Kept because the search and the deletes change the last error, and this cleanup should not
  // show in the caller's result.
  const DWORD error = GetLastError();
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((folder + u"BCS????.TMP").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // A file written 59 s ago stays, one of 60 s or more goes. Adding to the write time instead
      // of subtracting from now keeps a file dated in the future from wrapping into a huge age.
      // `continue` jumps to the loop condition, so the next file is still fetched.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
          !IsCacheTemporaryName(found.cFileName) ||
          Ticks(now) < Ticks(found.ftLastWriteTime) + kLeftCacheTemporaryTicks)
        continue;
      DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  SetLastError(error);
}

}  // namespace

// Stores the image under the cache name belonging to `path`. On FALSE no old cache file is meant
// to remain, and a failed write always leaves a last error other than NO_ERROR.
BOOL DscWriteBinaryCache(const BYTE* image, size_t size, LPCWSTR path) {
  WCHAR name[kDscCacheNameChars];
  if (image == nullptr || size > kDscMaxImageSize ||
      !DscGetBinaryCacheName(name, kDscCacheNameChars, path))
    return FALSE;
  // The folder's left "BCS" temporaries go first.
  std::u16string folder(name);
  size_t slash = folder.find_last_of(u"\\/");
  if (slash == std::u16string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  folder.resize(slash == 0 || folder[slash - 1] == u':' ? slash + 1 : slash);
  std::u16string with_separator = folder;
  // A root already ends in its separator; any other folder gets one, as the cleanup appends file
  // names directly.
  if (with_separator.back() != u'\\' && with_separator.back() != u'/') with_separator += u'\\';
  RemoveLeftCacheTemporaries(with_separator);
  const BOOL ok = platform::ReplaceFileBytes(name, image, static_cast<DWORD>(size));
  if (!ok) {
    // Read before DeleteFileW, which may replace it with its own error.
    const DWORD error = GetLastError();
    // Whatever was there is the file this compile replaces: not kept.
    DeleteFileW(name);
    SetLastError(error != NO_ERROR ? error : ERROR_WRITE_FAULT);
  }
  return ok;
}
