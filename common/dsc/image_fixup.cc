// DscFixupImage: the offset form of an image (possibly read from a cache
// file, so outside input) to the memory form.
//
// The check runs on the untouched offset form and never follows anything
// but offsets it has bounded. It walks every reference from the header,
// recording each record it reaches as a claim (offset, length, record type)
// and each reference field as a patch; a record met again is found by its
// offset, so shared lists end their walk and cycles are seen. Texts and
// programs are claimed at their start only. A sorted pass over the claims
// then measures each text and program up to the next claim and refuses any
// two claims that overlap. Only when the whole image passes are the patches
// applied. So a reader of the memory form only ever meets pointers to whole
// records of the type it expects, texts that end inside the image, programs
// that pass the program check, and lists that end.
//
// A crafted file costs one pass: claims have distinct offsets, the walk
// stops once its records add up to more bytes than the image has (they
// cannot all be apart), and every text and program is read only up to the
// next claim. The bookkeeping is a few entries per record, never a side
// array per image byte.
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
  kOption,  // option of PickOne/PickMany
  kPaperOption,
  kTrayOption,
  kFontOption,
  kBoolean,
  kNumeric,
  kString,
  kArea,
  kPapers,
  kRefArray,
  kText,     // measured in the sorted pass
  kWide,     // measured in the sorted pass
  kProgram,  // measured and checked in the sorted pass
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

bool Measured(Tag tag) { return tag == Tag::kText || tag == Tag::kWide || tag == Tag::kProgram; }

// Nesting limit of command trees (the parser allows 32).
constexpr int kMaxTreeDepth = 64;

struct Claim {
  uint32_t offset;
  uint32_t length;  // 0 for a text or program until the sorted pass
  Tag tag;
  uint32_t walk;  // the list walk that claimed it
};

static_assert(alignof(DscProgramOp) == 2, "programs are checked in place at even offsets");

// Claims by offset: open addressing, slots of (offset << 32 | 1 + claim),
// 0 empty, at most half full.
class ClaimIndex {
 public:
  void Reset(size_t expected) {
    size_t slots = 64;
    while (slots < 2 * expected) slots *= 2;
    slots_.assign(slots, 0);
    used_ = 0;
  }
  // 1 + the claim at `offset`, 0 when none.
  uint32_t Find(uint32_t offset) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = Hash(offset) & mask;; at = (at + 1) & mask) {
      const uint64_t slot = slots_[at];
      if (slot == 0) return 0;
      if (static_cast<uint32_t>(slot >> 32) == offset) return static_cast<uint32_t>(slot);
    }
  }
  // Enters a claim at an offset not entered before.
  void Add(uint32_t offset, uint32_t claim) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    Put(offset, claim + 1);
    ++used_;
  }

 private:
  static size_t Hash(uint32_t offset) {
    return static_cast<size_t>((uint64_t{offset} * 0x9E3779B97F4A7C15ull) >> 32);
  }
  void Put(uint32_t offset, uint32_t value) {
    const size_t mask = slots_.size() - 1;
    size_t at = Hash(offset) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = uint64_t{offset} << 32 | value;
  }
  void Grow() {
    std::vector<uint64_t> old(2 * slots_.size(), 0);
    old.swap(slots_);
    for (uint64_t slot : old)
      if (slot != 0) Put(static_cast<uint32_t>(slot >> 32), static_cast<uint32_t>(slot));
  }

  std::vector<uint64_t> slots_;
  size_t used_ = 0;
};

// Sorts keys of (offset << 32 | claim) by offset: least significant digit
// first, 11 bits a pass, a pass whose digit is the same for all skipped.
void SortByOffset(std::vector<uint64_t>* keys, std::vector<uint64_t>* spare) {
  constexpr int kBits = 11;
  constexpr size_t kBuckets = size_t{1} << kBits;
  spare->resize(keys->size());
  for (int shift = 32; shift < 64; shift += kBits) {
    uint32_t counts[kBuckets] = {};
    for (uint64_t k : *keys) ++counts[(k >> shift) & (kBuckets - 1)];
    if (keys->empty() || counts[((*keys)[0] >> shift) & (kBuckets - 1)] == keys->size()) continue;
    uint32_t sum = 0;
    for (uint32_t& c : counts) sum += std::exchange(c, sum);
    for (uint64_t k : *keys) (*spare)[counts[(k >> shift) & (kBuckets - 1)]++] = k;
    keys->swap(*spare);
  }
}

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
    // A compiled image has about one claim and one patch per 40 bytes.
    claims_.reserve(size_ / 32);
    patches_.reserve(size_ / 32);
    index_.Reset(size_ / 40);
    return Rules() && Nodes() && Tail() && Sorted() && TextLengths();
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

  // 0 refused, 1 new claim, 2 the same record claimed before (a claim of
  // the same offset, length and type). Another claim at the offset refuses
  // it; an overlap with another offset is found by the sorted pass.
  int Take(uint64_t off, size_t length, Tag tag, uint32_t walk = 0) {
    if (length == 0 || off % 2 != 0 || !Fits(off, length)) return 0;
    if (const Claim* c = Find(off)) return c->length == length && c->tag == tag ? 2 : 0;
    // Claims that add up to more than the image overlap somewhere: no need
    // to walk on.
    claimed_bytes_ += length;
    if (claimed_bytes_ > size_) return 0;
    index_.Add(static_cast<uint32_t>(off), static_cast<uint32_t>(claims_.size()));
    claims_.push_back(Claim{static_cast<uint32_t>(off), static_cast<uint32_t>(length), tag, walk});
    return 1;
  }
  const Claim* Find(uint64_t off) const {
    if (off == 0 || off % 2 != 0 || off >= size_) return nullptr;
    const uint32_t at = index_.Find(static_cast<uint32_t>(off));
    return at != 0 ? &claims_[at - 1] : nullptr;
  }
  bool Claimed(uint64_t off, Tag tag) const {
    const Claim* c = Find(off);
    return c != nullptr && c->tag == tag;
  }
  void Patch(size_t pos, uint64_t target) {
    patches_.emplace_back(static_cast<uint32_t>(pos), static_cast<uint32_t>(target));
  }

  // Decodes an encoded reference (offset * 16 + 1); false when malformed.
  static bool Decode(uint64_t v, uint64_t* off) {
    if ((v >> 32) != 0 || (v & 0xf) != 1) return false;
    *off = v >> 4;
    return true;
  }

  // A text or program at `off`, whose length the sorted pass finds: met
  // again, it must be of the same type; new, it is claimed at its start
  // (counted as its shortest form for the claim total).
  bool TakeMeasured(uint64_t off, Tag tag, size_t shortest) {
    if (off % 2 != 0 || !Fits(off, shortest)) return false;
    if (const Claim* c = Find(off)) return c->tag == tag;
    claimed_bytes_ += shortest;
    if (claimed_bytes_ > size_) return false;
    index_.Add(static_cast<uint32_t>(off), static_cast<uint32_t>(claims_.size()));
    claims_.push_back(Claim{static_cast<uint32_t>(off), 0, tag, 0});
    return true;
  }

  // An 8-bit text reference at `pos`: terminated inside the image.
  bool Text(size_t pos) {
    uint64_t off = U64(pos);
    if (off == 0) return true;
    if (!TakeMeasured(off, Tag::kText, 1)) return false;
    Patch(pos, off);
    return true;
  }

  bool Wide(size_t pos) {
    uint64_t off = U64(pos);
    if (off == 0) return true;
    if (!TakeMeasured(off, Tag::kWide, 2)) return false;
    Patch(pos, off);
    return true;
  }

  // An encoded program reference: the program ends with its return
  // instruction inside the image and passes the program check.
  bool Program(size_t pos) {
    uint64_t v = U64(pos), off = 0;
    if (v == 0) return true;
    if (!Decode(v, &off) || !TakeMeasured(off, Tag::kProgram, sizeof(DscProgramOp))) return false;
    Patch(pos, off);
    return true;
  }

  // Every claim in offset order: none overlaps the one before, and each
  // text and program ends (a program also passes the program check) before
  // the next claim begins.
  bool Sorted() {
    std::vector<uint64_t> keys, spare;
    keys.reserve(claims_.size());
    for (uint32_t i = 0; i < claims_.size(); ++i)
      keys.push_back(uint64_t{claims_[i].offset} << 32 | i);
    SortByOffset(&keys, &spare);
    size_t end = kDscHeaderSize;
    for (size_t k = 0; k < keys.size(); ++k) {
      Claim& c = claims_[static_cast<uint32_t>(keys[k])];
      if (c.offset < end) return false;
      if (Measured(c.tag)) {
        const size_t limit = k + 1 < keys.size() ? keys[k + 1] >> 32 : size_;
        const size_t length = Measure(c.offset, limit, c.tag);
        if (length == 0) return false;
        c.length = static_cast<uint32_t>(length);
      }
      end = size_t{c.offset} + c.length;
    }
    return true;
  }

  // The bytes of the text or program at `off` when it ends before `limit`,
  // else 0.
  size_t Measure(size_t off, size_t limit, Tag tag) const {
    if (tag == Tag::kText) {
      const void* nul = std::memchr(b_ + off, 0, limit - off);
      return nul != nullptr ? static_cast<size_t>(static_cast<const BYTE*>(nul) - (b_ + off)) + 1
                            : 0;
    }
    if (tag == Tag::kWide) {
      for (size_t at = off; at + 2 <= limit; at += 2)
        if (DscLoad<uint16_t>(b_ + at) == 0) return at + 2 - off;
      return 0;
    }
    // The evaluator runs no more than the compiler's largest program; even
    // offsets keep the instructions aligned, so it is checked in place.
    const size_t room = std::min(limit - off, kDscMaxProgramBytes) / sizeof(DscProgramOp);
    const auto* ops = reinterpret_cast<const DscProgramOp*>(b_ + off);
    for (size_t count = 0; count < room; ++count) {
      if (ops[count].op == kDscOpOperator && ops[count].arg == kDscOperatorReturn)
        return DscCheckProgram(ops, count + 1) ? (count + 1) * sizeof(DscProgramOp) : 0;
    }
    return 0;
  }

  // StringType entries: each length matches its text, terminator included.
  bool TextLengths() const {
    for (const auto& [claim, bytes] : text_lengths_)
      if (claims_[claim].length != bytes) return false;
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
        // Checked once the sorted pass has measured the text.
        if (text != 0) text_lengths_.emplace_back(Find(text) - claims_.data(), bytes);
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
  ClaimIndex index_;
  size_t claimed_bytes_ = 0;
  // (field position, target offset): both below kDscMaxImageSize.
  std::vector<std::pair<uint32_t, uint32_t>> patches_;
  std::vector<std::pair<size_t, uint64_t>> text_lengths_;  // (text claim, bytes)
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
