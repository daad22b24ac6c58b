// DscFixupImage: the offset form of an image (possibly read from a cache
// file, so outside input) to the memory form.
//
// The check runs on the untouched offset form and never follows anything
// but offsets it has bounded. It records every record it reaches as a claim
// (offset, length, record type), refusing one that overlaps another, and
// every reference field as a patch. Only when the whole image passes are the
// patches applied. So a reader of the memory form only ever meets pointers
// to whole records of the type it expects, texts that end inside the image,
// programs that pass the program check, and lists that end.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "common/dsc/image.h"
#include "common/dsc/rule_compiler.h"
#include "platform/base/last_error.h"

namespace {

enum class Tag : uint8_t {
  kNode = 1,
  kCommand,
  kOption,       // 24-byte option of PickOne/PickMany
  kPaperOption,  // 40
  kTrayOption,   // 40
  kFontOption,   // 48
  kBoolean,
  kNumeric,
  kString,
  kArea,
  kPapers,
  kRefArray,
  kText,
  kWide,
  kProgram,
  kRule,
  kItem,
  kAlert,
  kAlertAction,
  kTransact,
  kAction,
  kTree,
  kEntry,
  kFontEntry,
};

// Nesting limit of command trees (the parser allows 32).
constexpr int kMaxTreeDepth = 64;

struct Claim {
  uint32_t offset;
  uint32_t length;
  Tag tag;
  uint32_t walk;  // the list walk that claimed it
};

static_assert(alignof(DscProgramOp) == 2, "programs are checked in place at even offsets");

class Fixup {
 public:
  Fixup(BYTE* image, size_t size) : b_(image), size_(size) {}

  bool Check() {
    if (size_ < kDscHeaderSize || size_ > kDscMaxImageSize) return false;
    if (DscLoad<uint32_t>(b_ + kDscHdrTotalSize) != size_) return false;
    bool terminated = false;
    for (size_t i = 0; i <= kDscFileVersionChars + 1; ++i)
      terminated = terminated || DscLoad<uint16_t>(b_ + 2 * i) == 0;
    if (!terminated) return false;
    // Every record of an image starts at an even offset (all record sizes
    // are even), so ownership is kept per 2-byte unit.
    units_.assign((size_ + 1) / 2, 0);
    claims_.reserve(size_ / 48);
    patches_.reserve(size_ / 16);
    return Rules() && Nodes() && Tail();
  }

  void Apply() {
    for (const auto& [pos, target] : patches_)
      DscStore<uint64_t>(b_ + pos, target != 0 ? reinterpret_cast<uint64_t>(b_ + target) : 0);
  }

 private:
  uint64_t U64(size_t pos) const { return DscLoad<uint64_t>(b_ + pos); }

  bool Fits(uint64_t off, size_t length) const {
    return off >= kDscHeaderSize && off <= size_ && length <= size_ - off;
  }

  // 0 refused, 1 new claim, 2 the same record claimed before. A claim that
  // overlaps another is refused.
  int Take(uint64_t off, size_t length, Tag tag, uint32_t walk = 0) {
    if (length == 0 || off % 2 != 0 || !Fits(off, length)) return 0;
    size_t first = static_cast<size_t>(off) / 2;
    size_t last = (static_cast<size_t>(off) + length - 1) / 2;
    if (uint32_t owner = units_[first]; owner != 0) {
      const Claim& c = claims_[owner - 1];
      return c.offset == off && c.length == length && c.tag == tag ? 2 : 0;
    }
    for (size_t u = first; u <= last; ++u)
      if (units_[u] != 0) return 0;
    claims_.push_back(Claim{static_cast<uint32_t>(off), static_cast<uint32_t>(length), tag, walk});
    auto id = static_cast<uint32_t>(claims_.size());
    for (size_t u = first; u <= last; ++u) units_[u] = id;
    return 1;
  }
  const Claim* Find(uint64_t off) const {
    if (off == 0 || off % 2 != 0 || off >= size_) return nullptr;
    uint32_t owner = units_[static_cast<size_t>(off) / 2];
    if (owner == 0 || claims_[owner - 1].offset != off) return nullptr;
    return &claims_[owner - 1];
  }
  bool Claimed(uint64_t off, Tag tag) const {
    const Claim* c = Find(off);
    return c != nullptr && c->tag == tag;
  }
  void Patch(size_t pos, uint64_t target) { patches_.emplace_back(pos, target); }

  // Decodes an encoded reference (offset * 16 + 1); false when malformed.
  static bool Decode(uint64_t v, uint64_t* off) {
    if ((v >> 32) != 0 || (v & 0xf) != 1) return false;
    *off = v >> 4;
    return true;
  }

  // A text met again is its own claim. A new one is scanned only over
  // unclaimed bytes: a scan that meets a claim has found an overlap and ends
  // the check, so a crafted file cannot make the scans add up to more than
  // one pass over the image.
  int KnownText(uint64_t off, Tag tag) {
    if (off % 2 != 0) return 0;
    if (const Claim* c = Find(off)) return c->tag == tag ? 2 : 0;
    return units_[static_cast<size_t>(off) / 2] == 0 ? 1 : 0;
  }
  bool Unclaimed(uint64_t at) const { return units_[static_cast<size_t>(at) / 2] == 0; }

  // An 8-bit text reference at `pos`: terminated inside the image.
  bool Text(size_t pos) {
    uint64_t off = U64(pos);
    if (off == 0) return true;
    if (!Fits(off, 1)) return false;
    const int known = KnownText(off, Tag::kText);
    if (known == 0) return false;
    if (known == 1) {
      uint64_t end = off;
      while (end < size_ && b_[end] != 0) {
        if (!Unclaimed(end)) return false;
        ++end;
      }
      if (end >= size_ || !Unclaimed(end)) return false;
      if (Take(off, static_cast<size_t>(end - off + 1), Tag::kText) == 0) return false;
    }
    Patch(pos, off);
    return true;
  }

  bool Wide(size_t pos) {
    uint64_t off = U64(pos);
    if (off == 0) return true;
    if (off % 2 != 0 || !Fits(off, 2)) return false;
    const int known = KnownText(off, Tag::kWide);
    if (known == 0) return false;
    if (known == 1) {
      size_t units = 0;
      for (;; ++units) {
        if (!Fits(off + 2 * units, 2) || !Unclaimed(off + 2 * units)) return false;
        if (DscLoad<uint16_t>(b_ + off + 2 * units) == 0) break;
      }
      if (Take(off, 2 * (units + 1), Tag::kWide) == 0) return false;
    }
    Patch(pos, off);
    return true;
  }
  // The length of a claimed text without its terminator.
  size_t TextLength(uint64_t off) const {
    const Claim* c = Find(off);
    return c != nullptr ? c->length - 1 : 0;
  }

  // An encoded program reference: the program ends with its return
  // instruction inside the image and passes the program check.
  bool Program(size_t pos) {
    uint64_t v = U64(pos), off = 0;
    if (v == 0) return true;
    if (!Decode(v, &off) || off % 2 != 0 || !Fits(off, 4)) return false;
    const Claim* known = Find(off);
    if (known == nullptr) {
      // Even offsets keep the instructions aligned: checked in place.
      auto* ops = reinterpret_cast<const DscProgramOp*>(b_ + off);
      size_t count = 0;
      for (;;) {
        // The evaluator runs no more than the compiler's largest program.
        if (!Fits(off + 4 * count, 4) || 4 * count >= kDscMaxProgramBytes) return false;
        DscProgramOp op = ops[count++];
        if (op.op == kDscOpOperator && op.arg == kDscOperatorReturn) break;
      }
      if (!DscCheckProgram(ops, count)) return false;
      if (Take(off, 4 * count, Tag::kProgram) != 1) return false;
    } else if (known->tag != Tag::kProgram) {
      return false;
    }
    Patch(pos, off);
    return true;
  }

  static_assert(offsetof(DscNode, next) == 0 && offsetof(DscOption, next) == 0 &&
                    offsetof(DscPrintableArea, next) == 0 && offsetof(DscItemEntry, next) == 0 &&
                    offsetof(DscActionEntry, next) == 0 && offsetof(DscTransactEntry, next) == 0 &&
                    offsetof(DscAlertActionEntry, next) == 0 && offsetof(DscAlertEntry, next) == 0,
                "every list record has its next first");

  // Walks a list whose head is at `pos`, each record `length` bytes with its
  // next at +0, calling `each` on records not seen before. A record met again
  // in the same walk is a cycle; one checked by an earlier walk (a list that
  // several places share) ends the walk.
  template <typename F>
  bool List(size_t pos, bool encoded, Tag tag, size_t length, F each) {
    uint32_t walk = ++walks_;
    for (size_t link = pos;;) {
      uint64_t v = U64(link), off = v;
      if (v == 0) return true;
      if (encoded && !Decode(v, &off)) return false;
      int taken = Take(off, length, tag, walk);
      if (taken == 0) return false;
      Patch(link, off);
      if (taken == 2) return Find(off)->walk != walk;
      if (!each(static_cast<size_t>(off))) return false;
      link = static_cast<size_t>(off);
    }
  }

  // --- Rule area -----------------------------------------------------------

  bool Transacts(size_t pos) {
    return List(pos, true, Tag::kTransact, sizeof(DscTransactEntry), [&](size_t at) {
      return Program(at + offsetof(DscTransactEntry, condition_ref)) &&
             List(at + offsetof(DscTransactEntry, actions_ref), true, Tag::kAction,
                  sizeof(DscActionEntry), [](size_t) { return true; });
    });
  }

  bool Rules() {
    uint64_t off = U64(kDscHdrRules);
    if (off == 0) return true;
    size_t link = kDscHdrRules;
    for (;;) {
      if (Take(off, sizeof(DscRule), Tag::kRule) != 1) return false;
      Patch(link, off);
      size_t at = static_cast<size_t>(off);
      bool ok =
          Program(at + offsetof(DscRule, disable_ref)) &&
          Program(at + offsetof(DscRule, gray_ref)) && Program(at + offsetof(DscRule, third_ref)) &&
          List(at + offsetof(DscRule, item_ref), true, Tag::kItem, sizeof(DscItemEntry),
               [&](size_t e) {
                 return Program(e + offsetof(DscItemEntry, disable_ref)) &&
                        Program(e + offsetof(DscItemEntry, gray_ref)) &&
                        Program(e + offsetof(DscItemEntry, third_ref));
               }) &&
          List(at + offsetof(DscRule, alert_ref), true, Tag::kAlert, sizeof(DscAlertEntry),
               [&](size_t e) {
                 return Program(e + offsetof(DscAlertEntry, judge_ref)) &&
                        List(e + offsetof(DscAlertEntry, alert_action_ref), true, Tag::kAlertAction,
                             sizeof(DscAlertActionEntry), [&](size_t a) {
                               return Transacts(a + offsetof(DscAlertActionEntry, transact_ref));
                             });
               }) &&
          Transacts(at + offsetof(DscRule, transact_ref)) &&
          Transacts(at + offsetof(DscRule, second_transact_ref));
      if (!ok) return false;
      // Rules are contiguous: a next is the following record, or 0.
      uint64_t next = U64(at + offsetof(DscRule, next));
      if (next == 0) return true;
      if (next != off + sizeof(DscRule)) return false;
      link = at;
      off = next;
    }
  }

  // --- Node area -------------------------------------------------------------

  // The claim tag of the record a node of `kind` keeps; kNode for none.
  static Tag HeadTag(uint16_t kind, bool* none) {
    static constexpr Tag kTags[] = {Tag::kNode,       Tag::kOption,     Tag::kPaperOption,
                                    Tag::kTrayOption, Tag::kFontOption, Tag::kBoolean,
                                    Tag::kNumeric,    Tag::kString};
    const DscRecordKind record = DscRecordOf(kind).kind;
    *none = record == DscRecordKind::kNone;
    return kTags[static_cast<size_t>(record)];
  }

  // A count at `count_pos` and the array of `count` elements of `element`
  // bytes referenced at `array_pos`.
  bool Array(size_t count_pos, size_t array_pos, size_t element, Tag tag, int32_t* count_out) {
    int32_t count = DscLoad<int32_t>(b_ + count_pos);
    uint64_t off = U64(array_pos);
    *count_out = 0;
    if (count <= 0) return count == 0 && off == 0;
    if (Take(off, element * static_cast<size_t>(count), tag) != 1) return false;
    Patch(array_pos, off);
    *count_out = count;
    return true;
  }

  bool Record(size_t pos, uint16_t kind) {
    uint64_t off = U64(pos);
    bool none = false;
    Tag tag = HeadTag(kind, &none);
    const size_t bytes = DscRecordOf(kind).bytes;
    if (off == 0) return true;
    if (none) return false;
    constexpr size_t kText = offsetof(DscOption, text);
    switch (tag) {
      case Tag::kOption:
        return List(pos, false, tag, bytes, [&](size_t o) { return Text(o + kText); });
      case Tag::kPaperOption:
        return List(pos, false, tag, bytes, [&](size_t o) {
          return Text(o + kText) && List(o + offsetof(DscPaperOption, areas), false, Tag::kArea,
                                         sizeof(DscPrintableArea), [](size_t) { return true; });
        });
      case Tag::kTrayOption:
        return List(pos, false, tag, bytes, [&](size_t o) {
          int32_t count = 0;
          return Text(o + kText) &&
                 Array(o + offsetof(DscTrayOption, count), o + offsetof(DscTrayOption, papers),
                       sizeof(uint16_t), Tag::kPapers, &count);
        });
      case Tag::kFontOption:
        return List(pos, false, tag, bytes, [&](size_t o) {
          constexpr size_t kCount = offsetof(DscFontTableOption, count);
          constexpr size_t kNames = offsetof(DscFontTableOption, names);
          constexpr size_t kPairs = offsetof(DscFontTableOption, pairs);
          int32_t names = 0, pairs = 0;
          if (!Text(o + kText) ||
              !Array(o + kCount, o + kNames, sizeof(uint64_t), Tag::kRefArray, &names) ||
              !Array(o + kCount, o + kPairs, sizeof(uint64_t), Tag::kRefArray, &pairs))
            return false;
          size_t name_array = static_cast<size_t>(U64(o + kNames));
          size_t pair_array = static_cast<size_t>(U64(o + kPairs));
          for (int32_t i = 0; i < names; ++i)
            if (!Text(name_array + sizeof(uint64_t) * i) ||
                !Text(pair_array + sizeof(uint64_t) * i))
              return false;
          return true;
        });
      case Tag::kBoolean: {
        int taken = Take(off, bytes, tag);
        if (taken == 0) return false;
        Patch(pos, off);
        return taken == 2 || (Text(off + offsetof(DscBooleanValue, true_text)) &&
                              Text(off + offsetof(DscBooleanValue, false_text)));
      }
      default:  // kNumeric, kString: no references inside
        if (Take(off, bytes, tag) == 0) return false;
        Patch(pos, off);
        return true;
    }
  }

  bool Nodes() {
    std::vector<size_t> shared;  // alternative and Identity nodes
    bool ok = List(kDscHdrNodeList, false, Tag::kNode, sizeof(DscNode), [&](size_t n) {
      const size_t command_pos = n + offsetof(DscNode, command);
      uint64_t command = U64(command_pos);
      if (command != 0) {
        int taken = Take(command, sizeof(DscOptionCommand), Tag::kCommand);
        if (taken == 0) return false;
        if (taken == 1 && (!Text(command + offsetof(DscOptionCommand, first)) ||
                           !Text(command + offsetof(DscOptionCommand, second))))
          return false;
        Patch(command_pos, command);
      }
      const size_t rule_pos = n + offsetof(DscNode, rule);
      uint64_t rule = U64(rule_pos);
      if (rule != 0) {
        if (!Claimed(rule, Tag::kRule)) return false;
        Patch(rule_pos, rule);
      }
      if (DscLoad<uint16_t>(b_ + n + offsetof(DscNode, alternative)) != 0) {
        shared.push_back(n);
        return true;
      }
      return Record(n + offsetof(DscNode, options),
                    DscLoad<uint16_t>(b_ + n + offsetof(DscNode, kind)));
    });
    if (!ok) return false;
    // A shared record must be one a base node holds, of this node's type.
    for (size_t n : shared) {
      const size_t pos = n + offsetof(DscNode, options);
      uint64_t off = U64(pos);
      if (off == 0) continue;
      bool none = false;
      Tag tag = HeadTag(DscLoad<uint16_t>(b_ + n + offsetof(DscNode, kind)), &none);
      if (none || !Claimed(off, tag)) return false;
      Patch(pos, off);
    }
    for (size_t slot = offsetof(DscImageHeader, slots_low); slot < kDscHdrUiResDll;
         slot += sizeof(DscNode*)) {
      uint64_t off = U64(slot);
      if (off == 0) continue;
      if (!Claimed(off, Tag::kNode)) return false;
      Patch(slot, off);
    }
    return true;
  }

  // --- Tail area -------------------------------------------------------------

  bool Tree(size_t pos, int depth) {
    uint64_t off = U64(pos);
    if (off == 0) return true;
    if (depth > kMaxTreeDepth || Take(off, sizeof(DscCommandTree), Tag::kTree) != 1) return false;
    Patch(pos, off);
    size_t at = static_cast<size_t>(off);
    return Program(at + offsetof(DscCommandTree, condition_ref)) &&
           Entries(at + offsetof(DscCommandTree, taken), depth) &&
           Entries(at + offsetof(DscCommandTree, otherwise), depth);
  }

  bool Entries(size_t pos, int depth) {
    for (size_t link = pos;;) {
      uint64_t off = U64(link);
      if (off == 0) return true;
      if (!Fits(off, sizeof(DscCommandEntry))) return false;
      size_t at = static_cast<size_t>(off);
      uint64_t kind = U64(at + offsetof(DscCommandEntry, kind));
      size_t length = DscCommandEntryBytes(kind);
      // Entries belong to one list each: meeting one again is a cycle.
      if (length == 0 || Take(off, length, Tag::kEntry) != 1) return false;
      Patch(link, off);
      if (kind == kDscEntryStringType) {
        const size_t text_pos = at + offsetof(DscStringTypeEntry, text);
        uint64_t bytes = U64(at + offsetof(DscStringTypeEntry, length));
        uint64_t text = U64(text_pos);
        if (text == 0 ? bytes != 0 : !Text(text_pos)) return false;
        if (text != 0 && bytes != TextLength(text) + 1) return false;
      } else if (kind == kDscEntryConditional &&
                 !Tree(at + offsetof(DscConditionalEntry, tree), depth + 1)) {
        return false;
      }
      link = at + offsetof(DscCommandEntry, next);
    }
  }

  bool Fonts(size_t array_pos, size_t count_pos) {
    uint32_t count = DscLoad<uint32_t>(b_ + count_pos);
    uint64_t off = U64(array_pos);
    if (count == 0) return off == 0;
    if (count > size_ / sizeof(uint64_t) ||
        Take(off, sizeof(uint64_t) * size_t{count}, Tag::kRefArray) != 1)
      return false;
    Patch(array_pos, off);
    for (uint32_t i = 0; i < count; ++i) {
      size_t ref = static_cast<size_t>(off) + sizeof(uint64_t) * i;
      uint64_t entry = U64(ref);
      if (Take(entry, sizeof(DscFontEntry), Tag::kFontEntry) != 1) return false;
      Patch(ref, entry);
      if (!Text(static_cast<size_t>(entry) + offsetof(DscFontEntry, name))) return false;
    }
    return true;
  }

  bool Tail() {
    if (!Wide(kDscHdrUiResDll) || !Wide(kDscHdrExcDepDll)) return false;
    for (size_t i = 0; i < kDscCommandTreeCount; ++i)
      if (!Tree(kDscHdrJobStart + sizeof(DscCommandTree*) * i, 0)) return false;
    return Fonts(kDscHdrDeviceFonts, kDscHdrDeviceFontCount) &&
           Fonts(kDscHdrFontCartridge, kDscHdrFontCartridgeCount);
  }

  BYTE* b_;
  size_t size_;
  std::vector<Claim> claims_;
  std::vector<uint32_t> units_;  // per 2-byte unit: 1 + the claim owning it, 0 free
  std::vector<std::pair<size_t, uint64_t>> patches_;
  uint32_t walks_ = 0;
};

}  // namespace

DscImage* DscFixupImage(BYTE* image, size_t size) {
  if (image == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The checks keep their bookkeeping in standard containers: running out
  // of memory is an answer (not a verdict on the image), never an abort.
  try {
    Fixup fixup(image, size);
    if (!fixup.Check()) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    fixup.Apply();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return reinterpret_cast<DscImage*>(image);
}
