// The parse tree of a printer description and the per-compile parser state.
//
// Ownership: every record of a tree (nodes, options, value blocks, texts,
// rows, programs, command trees, fonts) is carved out of the tree's arena
// and lives exactly as long as the tree. Records are never freed one by one,
// so the option lists, value blocks and option commands that Alternative and
// Identity nodes share with their base node are released once, with the
// arena. A tree is used by one thread at a time.
//
// The parser object (DscParser) holds everything that lives only during one
// parse: the open member, the keyword cache, the rule name lists and the
// statement being read. Parses on different parser objects share nothing.
#ifndef COMMON_DSC_DESC_PARSE_TREE_H_
#define COMMON_DSC_DESC_PARSE_TREE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/dsc/desc_records.h"
#include "common/dsc/rule_compiler.h"

// Zero-filled allocations that are released together. Blocks come from
// GlobalAlloc, so the platform's allocation faults reach them.
class DscArena {
 public:
  DscArena() = default;
  ~DscArena();
  DscArena(const DscArena&) = delete;
  DscArena& operator=(const DscArena&) = delete;

  // `bytes` zero bytes, 8-aligned; null when memory runs out.
  void* Alloc(size_t bytes);
  template <typename T>
  T* New() {
    return static_cast<T*>(Alloc(sizeof(T)));
  }
  // A NUL-terminated copy of `length` bytes; null when memory runs out.
  char* CopyText(const char* text, size_t length);
  // Bytes taken so far (for tests and statistics).
  size_t used() const { return used_; }

 private:
  struct Chunk;
  Chunk* chunks_ = nullptr;
  char* cursor_ = nullptr;
  size_t left_ = 0;
  size_t used_ = 0;
};

// Singly linked list in text order with O(1) append; T has a `T* next`.
template <typename T>
struct DscList {
  T* head = nullptr;
  T* tail = nullptr;
  size_t count = 0;
  void Append(T* record) {
    record->next = nullptr;
    if (tail != nullptr) {
      tail->next = record;
    } else {
      head = record;
    }
    tail = record;
    ++count;
  }
};

// A CommandString statement: a numbered command text.
struct DscCommandString {
  DscCommandString* next;
  int32_t number;
  int32_t length;  // including the NUL
  char* text;
};

// A compiled Judge: `size` bytes of program up to and including the return
// instruction.
struct DscJudgeRecord {
  DscJudgeRecord* next;
  int32_t number;
  int32_t size;
  DscProgramOp* program;
};

// An Item, Action, Transact, AlertAction or Alert statement: its number and
// its rows (DscItemEntry, DscActionEntry, DscTransactEntry,
// DscAlertActionEntry or DscAlertEntry), null when it has none.
struct DscRuleStatement {
  DscRuleStatement* next;
  int32_t number;
  int32_t zero;
  void* first_row;
};

// A statement that was not taken, with the line it starts on.
struct DscDrop {
  uint32_t line;
  std::string reason;
};

// The result of a parse.
struct DscParseTree {
  DscParseTree() = default;
  DscParseTree(const DscParseTree&) = delete;
  DscParseTree& operator=(const DscParseTree&) = delete;

  // Image header. During the parse its slots point at the nodes read so far
  // (the newest node of a setting ID); FileVersion, the library names, the
  // command trees and the font lists are filled by their statements.
  DscImageHeader header{};
  DscNode* node_tail = nullptr;
  size_t node_count = 0;
  size_t option_count = 0;  // option records created, shared ones once

  DscList<DscCommandString> command_strings;

  // ---- Rule compiler state: the rule and program lists -------------------
  // Filled by the rule statement handlers (common/dsc/rule_compiler.h).
  DscList<DscJudgeRecord> judges;
  DscList<DscRuleStatement> items;
  DscList<DscRuleStatement> actions;
  DscList<DscRuleStatement> transacts;
  DscList<DscRuleStatement> alert_actions;
  DscList<DscRuleStatement> alerts;
  DscList<DscRule> exclusives;
  // ---- end of rule compiler state ----------------------------------------

  // Statements that were dropped, in text order.
  std::vector<DscDrop> drops;
  // The member an OpenUI left open at the end of the text, and that
  // statement's line (0: none): the text may have been cut at a line end.
  std::string unclosed_member;
  uint32_t unclosed_line = 0;

  DscArena arena;

  // Zero-filled record owned by the tree; null when memory runs out.
  void* Alloc(size_t bytes) { return arena.Alloc(bytes); }

  // The node a setting ID's slot points at, else the first node of the list
  // with that setting ID; null when there is none.
  DscNode* FindNode(uint32_t setting_id) const;
  // The value the description gives the setting so far: the value code of
  // the option at the node's current index (list kinds), the Boolean value,
  // the Numeric current value or the String value; 0 when there is no node
  // or nothing to read.
  int32_t NodeValue(uint32_t setting_id) const;
  // Count of command groups stored in the header.
  size_t CommandGroupCount() const;
};

// Growable 8-bit buffer of one statement field. Starts at limit 1024; a byte
// that does not fit doubles the limit. Always NUL-terminated after the
// content; the content may hold NUL bytes of the file.
class DscTextBuffer {
 public:
  DscTextBuffer() = default;
  ~DscTextBuffer();
  DscTextBuffer(const DscTextBuffer&) = delete;
  DscTextBuffer& operator=(const DscTextBuffer&) = delete;

  // First allocation (limit 1024). False when memory runs out.
  [[nodiscard]] bool Init();
  // False when the buffer cannot grow; the content is kept.
  [[nodiscard]] bool Append(char c) {
    if (bytes_ == nullptr || length_ == limit_) return AppendGrowing(c);
    bytes_[length_++] = c;
    bytes_[length_] = '\0';
    return true;
  }
  // `n` bytes at once, the buffer grown as it would grow byte by byte. False
  // (nothing appended) when it cannot grow.
  [[nodiscard]] bool Append(const char* bytes, size_t n);
  void Clear();

  const char* data() const { return bytes_ != nullptr ? bytes_ : ""; }
  char* mutable_data() { return bytes_; }
  uint32_t size() const { return length_; }
  uint32_t limit() const { return limit_; }

  // Read position of the value readers.
  uint32_t pos = 0;

 private:
  bool AppendGrowing(char c);

  char* bytes_ = nullptr;
  uint32_t limit_ = 0;
  uint32_t length_ = 0;
};

// One statement: keyword, the two name fields and the value, with the line
// the statement starts on (1-based).
struct DscStatement {
  DscTextBuffer keyword;
  DscTextBuffer name1;
  DscTextBuffer name2;
  DscTextBuffer value;
  uint32_t line = 0;

  [[nodiscard]] bool Init();
  void Clear();
};

// Indexes over the nodes and option lists a parse has built, so that
// opening a member and adding or naming an option cost the same however
// many came before. Each answers what a walk of the list in text order
// finds first. An option list is known by its first option, which every
// node sharing the list holds.
class DscParseIndex {
 public:
  struct OptionAt {
    DscOption* option;
    uint32_t position;  // in list order, from 0
  };

  // The first node of a description key, and of a key and alternative
  // number; null when none.
  DscNode* FirstNode(uint16_t key) const;
  DscNode* FirstNode(uint16_t key, uint16_t alternative) const;
  // Enters a node about to join the end of the node list. False when memory
  // runs out (nothing entered).
  [[nodiscard]] bool AddNode(DscNode* node);

  // The option of `value` in the list that starts at `head`; null when none.
  const OptionAt* FindOption(const DscOption* head, uint64_t value);
  // The last option of the list that starts at `head` (null for none), and
  // the number of options in it.
  DscOption* LastOption(const DscOption* head);
  uint32_t CountOptions(const DscOption* head);
  // Enters `option`, about to be appended to the list that starts at `head`
  // (the option itself for a new list). False when memory runs out (nothing
  // entered).
  [[nodiscard]] bool AddOption(const DscOption* head, DscOption* option);

 private:
  struct List {
    DscOption* last = nullptr;
    uint32_t count = 0;
  };
  struct ValueKey {
    const DscOption* head;
    uint64_t value;
    bool operator==(const ValueKey&) const = default;
  };
  struct ValueKeyHash {
    size_t operator()(const ValueKey& k) const {
      return std::hash<const void*>()(k.head) ^ (std::hash<uint64_t>()(k.value) * 31);
    }
  };
  // A list the index has not seen (never in practice: every option is
  // entered) is read once from its links.
  bool Know(const DscOption* head);

  std::unordered_map<uint16_t, DscNode*> nodes_;
  std::unordered_map<uint32_t, DscNode*> alternatives_;
  std::unordered_map<const DscOption*, List> lists_;
  std::unordered_map<ValueKey, OptionAt, ValueKeyHash> options_;
};

// Per-compile parser state. Statement handlers receive it with the current
// statement; they return true when they took the statement, else false after
// naming the reason with Refuse().
struct DscParser {
  explicit DscParser(DscParseTree* parse_tree) : tree(parse_tree) {}
  DscParser(const DscParser&) = delete;
  DscParser& operator=(const DscParser&) = delete;

  DscParseTree* tree;

  // The open member: name of the open OpenUI (empty when none), its
  // description key and alternative number, and the nodes the member's
  // statements go to.
  std::string open_member;
  uint32_t open_line = 0;  // of the open OpenUI
  uint16_t open_key = 0;
  uint16_t open_alternative = 0;
  DscNode* open_node = nullptr;  // node with the open key and alternative
  DscNode* base_node = nullptr;  // first node with the open key
  DscParseIndex index;
  // 1 + the keyword-table row of the previous statement, 0 when none.
  int keyword_cache = 0;

  // ---- Rule compiler state: the six rule name lists and the Judges taken --
  DscSymbolLists symbols;
  DscJudgeIndex judges;
  // Buffers a rule statement works in, kept from one statement to the next.
  std::string value_copy;
  std::vector<DscProgramOp> program;
  // ---- end of rule compiler state ----------------------------------------

  // Records why the current statement is not taken; returns false so that a
  // handler can `return parser.Refuse("...")`. The first reason given for a
  // statement is the one reported.
  bool Refuse(std::string reason);

  // Set by the dispatch around each handler call.
  std::string pending_reason;
};

#endif  // COMMON_DSC_DESC_PARSE_TREE_H_
