// A description image in memory form, put together record by record for
// tests of the queries and the evaluator, independent of the compiler.
//
// Records go into one fixed arena after the 15952-byte header. By default
// every record starts 2 bytes past a multiple of 8, as packed records of a
// compiled image may, so a reader that casts instead of copying trips the
// alignment sanitizer. References are absolute addresses (the memory form).
#ifndef TESTS_SUPPORT_HAND_IMAGE_H_
#define TESTS_SUPPORT_HAND_IMAGE_H_

#include <cassert>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "common/dsc/desc_records.h"
#include "common/dsc/image.h"
#include "common/dsc/rule_compiler.h"

namespace stg_testing {

class HandImage {
 public:
  explicit HandImage(size_t misalign = 2)
      : arena_(new uint64_t[kArenaBytes / 8]()), misalign_(misalign) {
    used_ = kDscHeaderSize;
  }

  const DscImage* image() const { return reinterpret_cast<const DscImage*>(arena_.get()); }
  DscImageHeader& header() { return *reinterpret_cast<DscImageHeader*>(arena_.get()); }

  // A program; returns its address.
  uint64_t Program(const std::vector<DscProgramOp>& ops) {
    return Place(ops.data(), ops.size() * sizeof(DscProgramOp));
  }

  struct Item {
    uint16_t option;
    uint64_t disable;
    uint64_t gray;
  };
  // A list of item entries in the given order; returns its head.
  uint64_t Items(const std::vector<Item>& items) {
    return List<DscItemEntry>(items.size(), [&](DscItemEntry& e, size_t i) {
      e.option_value = items[i].option;
      e.disable_ref = items[i].disable;
      e.gray_ref = items[i].gray;
    });
  }

  struct Alert {
    uint64_t program;
    uint16_t message_key;
  };
  uint64_t Alerts(const std::vector<Alert>& alerts) {
    return List<DscAlertEntry>(alerts.size(), [&](DscAlertEntry& e, size_t i) {
      e.judge_ref = alerts[i].program;
      e.message_key = alerts[i].message_key;
    });
  }

  struct Action {
    uint16_t target;
    uint16_t kind;  // 0 setting, 1 dialog
    int32_t value;
  };
  uint64_t Actions(const std::vector<Action>& actions) {
    return List<DscActionEntry>(actions.size(), [&](DscActionEntry& e, size_t i) {
      e.target = actions[i].target;
      e.target_kind = actions[i].kind;
      e.value = actions[i].value;
    });
  }

  struct Transact {
    uint64_t condition;
    uint64_t actions;
  };
  uint64_t Transacts(const std::vector<Transact>& entries) {
    return List<DscTransactEntry>(entries.size(), [&](DscTransactEntry& e, size_t i) {
      e.condition_ref = entries[i].condition;
      e.actions_ref = entries[i].actions;
    });
  }

  struct Rule {
    uint16_t number;
    uint64_t disable = 0;
    uint64_t gray = 0;
    uint64_t items = 0;
    uint64_t alerts = 0;
    uint64_t transacts = 0;
  };
  // Appends a rule to the rule list; returns its address.
  uint64_t AddRule(const Rule& spec) {
    DscRule r = {};
    r.number = spec.number;
    r.disable_ref = spec.disable;
    r.gray_ref = spec.gray;
    r.item_ref = spec.items;
    r.alert_ref = spec.alerts;
    r.transact_ref = spec.transacts;
    const uint64_t at = Place(&r, sizeof(r));
    if (last_rule_ == 0) {
      header().rules = reinterpret_cast<DscRule*>(at);
    } else {
      PatchPointer(last_rule_ + offsetof(DscRule, next), at);
    }
    last_rule_ = at;
    return at;
  }

  // A list of 24-byte options with these value codes.
  uint64_t Options(const std::vector<uint64_t>& values) {
    return List<DscOption>(values.size(), [&](DscOption& o, size_t i) { o.value = values[i]; });
  }
  uint64_t Boolean(uint64_t value) {
    DscBooleanValue b = {value, nullptr, nullptr};
    return Place(&b, sizeof(b));
  }
  uint64_t Numeric(int32_t current) {
    DscNumericValue n = {};
    n.current = current;
    n.minimum = -100;
    n.maximum = 100;
    return Place(&n, sizeof(n));
  }
  uint64_t String(int16_t value) {
    DscStringValue s = {value, 32, 2, 0};
    return Place(&s, sizeof(s));
  }

  // A terminated 8-bit text.
  uint64_t Text(const char* text) { return Place(text, std::strlen(text) + 1); }
  // A value block as given.
  uint64_t NumericBlock(const DscNumericValue& block) { return Place(&block, sizeof(block)); }
  // A Boolean block with its two words.
  uint64_t OnOff(uint64_t value, const char* on, const char* off) {
    DscBooleanValue b = {value, reinterpret_cast<char*>(Text(on)),
                         reinterpret_cast<char*>(Text(off))};
    return Place(&b, sizeof(b));
  }
  // Options with value codes and words (null: an option without a word).
  uint64_t WordOptions(const std::vector<std::pair<uint64_t, const char*>>& options) {
    std::vector<uint64_t> texts;
    for (const auto& o : options) texts.push_back(o.second != nullptr ? Text(o.second) : 0);
    return List<DscOption>(options.size(), [&](DscOption& o, size_t i) {
      o.value = options[i].first;
      o.text = reinterpret_cast<char*>(texts[i]);
    });
  }
  // An option command {prefix, suffix}.
  uint64_t Command(const char* prefix, const char* suffix) {
    DscOptionCommand c = {reinterpret_cast<char*>(Text(prefix)),
                          reinterpret_cast<char*>(Text(suffix))};
    return Place(&c, sizeof(c));
  }

  struct Node {
    uint16_t setting_id;
    uint16_t key;
    uint16_t kind;
    uint64_t options = 0;
    uint64_t rule = 0;
    uint16_t current = 0;
    uint16_t alternative = 0;
    uint64_t command = 0;  // an option command, or 0
  };
  // Appends a node to the node list; a base or Identity node takes the slot
  // of its setting ID when the slot is still empty, as the compiler does.
  uint64_t AddNode(const Node& spec) {
    DscNode n = {};
    n.setting_id = spec.setting_id;
    n.key = spec.key;
    n.kind = spec.kind;
    n.options = reinterpret_cast<void*>(spec.options);
    n.rule = reinterpret_cast<DscRule*>(spec.rule);
    n.current = spec.current;
    n.alternative = spec.alternative;
    n.command = reinterpret_cast<DscOptionCommand*>(spec.command);
    const uint64_t at = Place(&n, sizeof(n));
    if (last_node_ == 0) {
      header().node_list = reinterpret_cast<DscNode*>(at);
    } else {
      PatchPointer(last_node_ + offsetof(DscNode, next), at);
    }
    last_node_ = at;
    const bool takes_slot = spec.alternative == 0 || (spec.kind & kDscKindIdentity) != 0;
    DscNode** slot = DscHeaderSlot(&header(), spec.setting_id);
    if (takes_slot && slot != nullptr && *slot == nullptr) *slot = reinterpret_cast<DscNode*>(at);
    return at;
  }

  template <typename T>
  static const T* As(uint64_t address) {
    return reinterpret_cast<const T*>(address);
  }

 private:
  static constexpr size_t kArenaBytes = 1 << 17;

  uint64_t Place(const void* bytes, size_t size) {
    size_t at = (used_ + 7) / 8 * 8 + misalign_;
    assert(at + size <= kArenaBytes);
    BYTE* base = reinterpret_cast<BYTE*>(arena_.get());
    std::memcpy(base + at, bytes, size);
    used_ = at + size;
    return reinterpret_cast<uint64_t>(base + at);
  }

  void PatchPointer(uint64_t field, uint64_t value) {
    std::memcpy(reinterpret_cast<void*>(field), &value, sizeof(value));
  }

  // Places `count` records linked in order; `fill` sets each one's fields.
  template <typename Record, typename Fill>
  uint64_t List(size_t count, Fill fill) {
    uint64_t head = 0;
    uint64_t previous = 0;
    for (size_t i = 0; i < count; ++i) {
      Record r = {};
      fill(r, i);
      const uint64_t at = Place(&r, sizeof(r));
      if (previous == 0) {
        head = at;
      } else {
        PatchPointer(previous, at);  // next is the first field of every list record
      }
      previous = at;
    }
    return head;
  }

  std::unique_ptr<uint64_t[]> arena_;
  size_t misalign_;
  size_t used_ = 0;
  uint64_t last_rule_ = 0;
  uint64_t last_node_ = 0;
};

}  // namespace stg_testing

#endif  // TESTS_SUPPORT_HAND_IMAGE_H_
