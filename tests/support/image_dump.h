// Test-only reader of a fixed-up description image: walks everything a
// query can reach (header, node list, slots, option lists and value blocks,
// rules and their lists, programs, command trees, fonts) and prints it as
// text, with references as offsets from the image start. Two images with
// the same layout print the same text wherever they live in memory.
#ifndef TESTS_SUPPORT_IMAGE_DUMP_H_
#define TESTS_SUPPORT_IMAGE_DUMP_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "common/dsc/image.h"
#include "common/dsc/rule_compiler.h"
#include "platform/base/wstr.h"

namespace tavo_test {

// Follows the references from the header and appends text lines to one string. Fields are read by
// byte offset, and list records keep their next link at offset 0. Links followed and program
// operations read draw on one step budget, so a list that loops back ends the walk instead of
// hanging it. Text and budget carry over between calls of Run, so a new dump needs a new object.
class ImageDump {
 public:
  explicit ImageDump(const DscImage* image)
      : base_(reinterpret_cast<uintptr_t>(image)), image_(image) {}

  std::string Run() {
    const DscImageHeader& h = image_->header;
    Line("version " + Utf16ToUtf8(h.file_version) + " size " + std::to_string(h.total_size));
    Line("uires " + Wide(h.ui_res_dll_name) + " excdep " + Wide(h.exc_dep_dll_name));
    // The null test comes before Step, so reaching the end of a list costs no step.
    for (const DscNode* n = h.node_list; n != nullptr && Step(); n = Ptr<DscNode>(n, 0)) Node(n);
    size_t index = 0;
    // `index` also advances past empty slots, so a printed number is the slot's position in the
    // header, not a count of filled slots.
    for (const DscNode* n : h.slots_low) Slot(index++, n);
    for (const DscNode* n : h.slots_extended) Slot(index++, n);
    for (const DscNode* n : h.slots_high) Slot(index++, n);
    for (const DscRule* r = h.rules; r != nullptr && Step(); r = Ptr<DscRule>(r, 0)) Rule(r);
    for (size_t i = 0; i < kDscCommandTreeCount; ++i) {
      Line("group " + std::to_string(i));
      // The position in this array is the printed group number: 0 is job start, 2 document reset,
      // 4 page end. kDscCommandTreeCount must not exceed these five entries. A null tree leaves
      // its group line bare.
      const DscCommandTree* trees[] = {h.job_start, h.job_end, h.doc_reset, h.page_start,
                                       h.page_end};
      Tree(trees[i], 1);
    }
    Fonts("devicefont", h.device_fonts, h.device_font_count);
    Fonts("cartridge", h.font_cartridge, h.font_cartridge_count);
    return out_;
  }

  // False when the walk took more steps than any valid image allows.
  bool bounded() const { return steps_ <= kMaxSteps; }

 private:
  static constexpr size_t kMaxSteps = 1000000;

  // Counts before comparing, so step 1000000 is still granted and the next one refused. From then
  // on the loops that ask end at once, and bounded() stays false.
  bool Step() { return ++steps_ <= kMaxSteps; }
  // Slots are numbered across the three arrays in header order.
  void Slot(size_t index, const DscNode* n) {
    if (n != nullptr) Line("slot " + std::to_string(index) + " " + Off(n));
  }
  void Line(const std::string& s) { out_ += s + "\n"; }
  template <typename T>
  T Get(const void* record, size_t field) const {
    // Goes through DscLoad with a byte address instead of casting to T, since packed records may
    // start at addresses that are not aligned for T.
    return DscLoad<T>(static_cast<const BYTE*>(record) + field);
  }
  template <typename T>
  const T* Ptr(const void* record, size_t field) const {
    // The stored 64 bits are taken as an absolute address and no base is added, so the image must
    // be fixed up before the walk.
    return reinterpret_cast<const T*>(Get<uint64_t>(record, field));
  }
  std::string Off(const void* p) const {
    // Subtracting the base keeps the text the same at any load address: a record 15954 bytes into
    // the image prints as 15954. Null prints as 0, which cannot be mistaken for a record because
    // the header stands there.
    return p == nullptr ? "0" : std::to_string(reinterpret_cast<uintptr_t>(p) - base_);
  }
  std::string Text(const char* p) const {
    // Null prints as a bare dash and an empty text as two quotes, so the dump tells them apart.
    return p == nullptr ? "-" : "\"" + std::string(p) + "\"";
  }
  std::string Wide(const WCHAR* p) const { return p == nullptr ? "-" : Utf16ToUtf8(p); }
  std::string Program(const DscProgramOp* p) {
    if (p == nullptr) return "-";
    std::string s = "[";
    for (size_t i = 0; Step(); ++i) {
      DscProgramOp op = DscLoadAt<DscProgramOp>(p, i);
      s += std::to_string(op.op) + ":" + std::to_string(op.arg) + " ";
      // The return operator is printed before the loop ends. Both halves of the test are needed,
      // since another kind of operation may carry the same number in `arg`.
      if (op.op == kDscOpOperator && op.arg == kDscOperatorReturn) break;
    }
    return s + "]";
  }

  void Node(const DscNode* n) {
    // A copy of the record, but its pointers still lead into the image, so Off gives the right
    // offsets for them.
    DscNode node = DscLoad<DscNode>(n);
    Line("node " + Off(n) + " key " + std::to_string(node.key) + " alt " +
         std::to_string(node.alternative) + " id " + std::to_string(node.setting_id) + " kind " +
         std::to_string(node.kind) + " current " + std::to_string(node.current) + " rule " +
         Off(node.rule) + " record " + Off(node.options));
    if (node.command != nullptr)
      Line(" command " + Text(Ptr<char>(node.command, 0)) + " " + Text(Ptr<char>(node.command, 8)));
    const void* rec = node.options;
    if (rec == nullptr) return;
    // The line above prints the kind unmasked, while the layout of the record depends on the
    // masked kind. Boolean, numeric and string nodes have one value block; other kinds go on to
    // the option list.
    switch (node.kind & kDscKindMask) {
      case kDscKindBoolean:
        Line(" boolean " + std::to_string(Get<uint64_t>(rec, 0)) + " " + Text(Ptr<char>(rec, 8)) +
             " " + Text(Ptr<char>(rec, 16)));
        return;
      case kDscKindNumeric: {
        std::string s = " numeric";
        // Six 16-bit fields at offsets 0 to 10, then three 32-bit ones at 12, 16 and 20: 24 bytes
        // in all.
        for (size_t f = 0; f < 12; f += 2) s += " " + std::to_string(Get<int16_t>(rec, f));
        for (size_t f = 12; f < 24; f += 4) s += " " + std::to_string(Get<int32_t>(rec, f));
        Line(s);
        return;
      }
      case kDscKindString: {
        std::string s = " string";
        for (size_t f = 0; f < 8; f += 2) s += " " + std::to_string(Get<int16_t>(rec, f));
        Line(s);
        return;
      }
      default:
        break;
    }
    uint16_t kind = node.kind & kDscKindMask;
    // Value at 8 and word at 16 are read for every option. Fields from 24 on are read for the
    // three kinds tested below, because a plain option ends at 24 bytes.
    for (const void* o = rec; o != nullptr && Step(); o = Ptr<void>(o, 0)) {
      std::string s =
          " option " + std::to_string(Get<uint64_t>(o, 8)) + " " + Text(Ptr<char>(o, 16));
      if (kind == kDscKindPickPage) {
        s += " mm " + std::to_string(Get<int32_t>(o, 24)) + " " +
             std::to_string(Get<int32_t>(o, 28));
        // Areas are a linked list of their own, yet print on the option's line: four 16-bit fields
        // at 8 to 14, then six 32-bit ones at 16 to 36.
        for (const void* a = Ptr<void>(o, 32); a != nullptr && Step(); a = Ptr<void>(a, 0)) {
          s += " area";
          for (size_t f = 8; f < 16; f += 2) s += " " + std::to_string(Get<uint16_t>(a, f));
          for (size_t f = 16; f < 40; f += 4) s += " " + std::to_string(Get<int32_t>(a, f));
        }
      } else if (kind == kDscKindPickSlot) {
        int32_t count = Get<int32_t>(o, 24);
        // Address of a packed array of `count` 16-bit values, not of a linked list.
        const void* papers = Ptr<void>(o, 32);
        s += " papers";
        for (int32_t i = 0; i < count; ++i)
          s += " " + std::to_string(DscLoadAt<uint16_t>(papers, i));
      } else if (kind == kDscKindFontTbl) {
        int32_t count = Get<int32_t>(o, 24);
        // Two parallel arrays of 64-bit text addresses; entry i of one belongs to entry i of the
        // other.
        const void* names = Ptr<void>(o, 32);
        const void* pairs = Ptr<void>(o, 40);
        for (int32_t i = 0; i < count; ++i)
          s += " pair " + Text(reinterpret_cast<const char*>(DscLoadAt<uint64_t>(names, i))) + "=" +
               Text(reinterpret_cast<const char*>(DscLoadAt<uint64_t>(pairs, i)));
      }
      Line(s);
    }
  }

  // Serves both the rule's own lists and the lists under alert actions, so these print with the
  // same indent at either level.
  void Transacts(const void* t) {
    for (; t != nullptr && Step(); t = Ptr<void>(t, 0)) {
      Line("  transact " + Off(t) + " " + Program(Ptr<DscProgramOp>(t, 8)));
      for (const void* a = Ptr<void>(t, 16); a != nullptr && Step(); a = Ptr<void>(a, 0))
        Line("   action " + std::to_string(Get<uint16_t>(a, 8)) + " " +
             std::to_string(Get<uint16_t>(a, 10)) + " " + std::to_string(Get<int32_t>(a, 16)));
    }
  }

  void Rule(const DscRule* r) {
    Line("rule " + Off(r) + " number " + std::to_string(Get<uint16_t>(r, 64)) + " disable " +
         Program(Ptr<DscProgramOp>(r, 8)) + " gray " + Program(Ptr<DscProgramOp>(r, 16)) +
         " third " + Program(Ptr<DscProgramOp>(r, 56)));
    for (const void* e = Ptr<void>(r, 24); e != nullptr && Step(); e = Ptr<void>(e, 0))
      Line(" item " + std::to_string(Get<uint16_t>(e, 32)) + " " +
           Program(Ptr<DscProgramOp>(e, 8)) + " " + Program(Ptr<DscProgramOp>(e, 16)) + " " +
           Program(Ptr<DscProgramOp>(e, 24)));
    for (const void* e = Ptr<void>(r, 32); e != nullptr && Step(); e = Ptr<void>(e, 0)) {
      Line(" alert " + std::to_string(Get<uint16_t>(e, 16)) + " " +
           Program(Ptr<DscProgramOp>(e, 8)));
      for (const void* a = Ptr<void>(e, 24); a != nullptr && Step(); a = Ptr<void>(a, 0)) {
        Line("  alertaction " + std::to_string(Get<uint16_t>(a, 8)));
        Transacts(Ptr<void>(a, 16));
      }
    }
    // A rule holds two transaction lists, at 40 and 48; they print in that order and in the same
    // form.
    Transacts(Ptr<void>(r, 40));
    Transacts(Ptr<void>(r, 48));
  }

  void Tree(const DscCommandTree* t, int depth) {
    if (t == nullptr || !Step()) return;
    std::string pad(depth, ' ');
    Line(pad + "tree " + Program(Ptr<DscProgramOp>(t, 0)));
    // Offset 8 heads the list printed as taken and offset 16 the one printed as else, so one loop
    // body serves both branches.
    for (size_t list = 8; list <= 16; list += 8) {
      for (const void* e = Ptr<void>(t, list); e != nullptr && Step(); e = Ptr<void>(e, 0)) {
        uint64_t kind = Get<uint64_t>(e, 8);
        std::string s = pad + (list == 8 ? " taken " : " else ") + std::to_string(kind);
        if (kind == kDscEntryGroupType)
          s += " " + std::to_string(Get<uint16_t>(e, 16)) + " " +
               std::to_string(Get<int16_t>(e, 18));
        if (kind == kDscEntryStringType)
          s += " " + std::to_string(Get<uint64_t>(e, 16)) + " " + Text(Ptr<char>(e, 24));
        Line(s);
        // The field at 16 depends on the entry's kind; here it is the address of a nested tree.
        // Two more levels of indent put it below its entry: a tree at depth 1 has entries indented
        // by 2 and subtrees by 3.
        if (kind == kDscEntryConditional) Tree(Ptr<DscCommandTree>(e, 16), depth + 2);
      }
    }
  }

  void Fonts(const char* name, DscFontEntry* const* array, uint32_t count) {
    for (uint32_t i = 0; i < count && Step(); ++i) {
      // The array holds addresses of entries, not the entries themselves, so each one is loaded
      // first and then read.
      const void* e = reinterpret_cast<const void*>(DscLoadAt<uint64_t>(array, i));
      Line(std::string(name) + " " + std::to_string(Get<int32_t>(e, 0)) + " " +
           Text(Ptr<char>(e, 8)));
    }
  }

  uintptr_t base_;
  const DscImage* image_;
  std::string out_;
  size_t steps_ = 0;
};

}  // namespace tavo_test

#endif  // TESTS_SUPPORT_IMAGE_DUMP_H_
