/*
 * Turns the text of rule statements into the binary records of the parse tree. Each handler copies
 * its statement's value into a parser buffer, and DscScanToken eats that copy token by token.
 * Judge expressions become postfix programs, checked before they are stored, while the other
 * statements become rows of references filled by WalkRows. Names and judge programs are kept in
 * the parser as statements arrive, so a name resolves only after the statement that defines it has
 * been read. DscBeginSymbols and DscEndSymbols bracket this shared state. Records, rows and stored
 * programs come from the tree's arena.
 */
#include "common/dsc/rule_compiler.h"

#include <cstring>
#include <new>
#include <string>

#include "common/dsc/desc_parse_tree.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/desc_text.h"
#include "common/dsc/evaluator.h"
#include "common/stg/item_table.h"

namespace {

// The test for 0 is needed because strchr also finds the terminating NUL of its search string, so
// a NUL byte would otherwise count as an operator character.
bool IsOperatorChar(unsigned char c) { return c != 0 && std::strchr("=!&|><", c) != nullptr; }
bool IsBracket(unsigned char c) { return c != 0 && std::strchr("(){}", c) != nullptr; }
bool IsBlankOrLineEnd(unsigned char c) { return DscIsBlank(c) || DscIsLineEnd(c); }

// A NUL byte ends the text as well as the length does, so nothing after an embedded NUL is read.
bool AtEnd(const DscValueText& t) { return t.pos >= t.length || t.bytes[t.pos] == 0; }

}  // namespace

void DscSymbolLists::Clear() {
  // Swapped out rather than cleared, so that the memory goes too.
  std::vector<Entry>().swap(entries_);
  // With no slots left, Find answers 0 at once and the next Add allocates a table again.
  std::vector<uint32_t>().swap(slots_);
  std::string().swap(names_);
}

// Mixing the list number in makes equal names in different lists start their search at different
// slots. Lookup still compares the list, since hashes can collide.
uint32_t DscSymbolLists::Hash(std::string_view name, int list) {
  return StgNameHash(name) ^ (static_cast<uint32_t>(list) * 0x9E3779B9u);
}

// Linear probing: a slot holds the entry's index plus 1, and 0 marks it free. On a hit the index
// plus 1 is returned; on a miss the result is 0 and *slot is the free place where the name can be
// entered. The mask needs a table whose size is a power of two, and the loop ends on a miss only
// because some slot is free, so callers must never pass an empty or full table.
uint32_t DscSymbolLists::Lookup(std::string_view name, int list, uint32_t hash,
                                size_t* slot) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint32_t index = slots_[at];
    if (index == 0) {
      *slot = at;
      return 0;
    }
    const Entry& e = entries_[index - 1];
    if (e.hash == hash && e.list == list && e.length == name.size() &&
        name.compare(0, name.size(), names_, e.name, e.length) == 0) {
      *slot = at;
      return index;
    }
  }
}

// Starts at 1024 slots and then doubles, which keeps the size a power of two. Entries are placed
// again by their stored hash without comparing names, since Add lets no duplicate in. The old
// table is replaced last, so a failed allocation leaves it as it was.
void DscSymbolLists::Grow() {
  std::vector<uint32_t> slots(slots_.empty() ? 1024 : 2 * slots_.size(), 0);
  const size_t mask = slots.size() - 1;
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    size_t at = entries_[i].hash & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = i + 1;
  }
  slots_.swap(slots);
}

bool DscSymbolLists::Add(int list, const char* name, int32_t number) {
  if (list < 0 || list >= kDscSymbolListCount || name == nullptr) return false;
  // An empty name counts as success but is not stored, so a head such as "Item5=" is accepted as
  // unnamed.
  if (*name == '\0') return true;
  const std::string_view text(name);
  // Offsets and lengths into names_ are kept in 32 bits, so a name that would push the pool past
  // that range is refused.
  if (text.size() > UINT32_MAX || names_.size() > UINT32_MAX - text.size()) return false;
  try {
    // Keeps the table at most half full, which guarantees Lookup a free slot. With 1024 slots the
    // 512th entry still fits, and the 513th doubles the table because 2 * 513 exceeds 1024. It
    // must run before Lookup, as growing would make the slot found there stale.
    if (2 * (entries_.size() + 1) > slots_.size()) Grow();
    const uint32_t hash = Hash(text, list);
    size_t slot = 0;
    // A name entered before keeps its first number.
    if (Lookup(text, list, hash, &slot) != 0) return true;
    // The offset is the pool's size before the name is appended, so the entry has to be built
    // first.
    entries_.push_back({hash, number, static_cast<uint32_t>(names_.size()),
                        static_cast<uint32_t>(text.size()), list});
    try {
      names_.append(text);
    } catch (const std::bad_alloc&) {
      // Takes back the entry whose text never arrived. The slot is written only after both steps
      // have succeeded, so no slot can point at a half-made entry.
      entries_.pop_back();
      throw;
    }
    slots_[slot] = static_cast<uint32_t>(entries_.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int32_t DscSymbolLists::Find(const char* name, int list) const {
  // An empty table must be caught here, as Lookup would compute its mask from size 0. The range
  // test also absorbs the -1 that DscSymbolListOfKind gives for an unlisted kind.
  if (list < 0 || list >= kDscSymbolListCount || name == nullptr || slots_.empty()) return 0;
  const std::string_view text(name);
  size_t slot = 0;
  const uint32_t index = Lookup(text, list, Hash(text, list), &slot);
  // 0 means "not found", which is unambiguous for numbered statements because ReadHead refuses the
  // number 0.
  return index != 0 ? entries_[index - 1].number : 0;
}

void DscJudgeIndex::Clear() { decltype(judges_)().swap(judges_); }

// The first judge with a number wins; a later one is ignored here and still reported as success.
// Only the pointer is kept, so the record must outlive the index.
bool DscJudgeIndex::Add(const DscJudgeRecord* judge) {
  try {
    judges_.try_emplace(judge->number, judge);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The size is stored in bytes and handed out as a count of instructions. *count is written only
// when the judge is found, so callers should set it beforehand.
const DscProgramOp* DscJudgeIndex::FindJudgeProgram(int32_t number, size_t* count) const {
  const auto it = judges_.find(number);
  if (it == judges_.end()) return nullptr;
  *count = static_cast<size_t>(it->second->size) / sizeof(DscProgramOp);
  return it->second->program;
}

// Takes the next token off the text and overwrites each consumed byte with a blank, which is why
// callers pass a copy. Line ends count as blanks, so a value may span lines. Brackets and
// unclassified bytes come out one at a time, while word and operator characters are gathered into
// runs: "&&(" gives the operator "&&" and then the bracket "(". The end of the text gives
// kDscTokenOther with an empty token.
int DscScanToken(DscValueText& text, char (&token)[kDscTokenSize]) {
  token[0] = '\0';
  while (!AtEnd(text) && IsBlankOrLineEnd(static_cast<unsigned char>(text.bytes[text.pos])))
    text.bytes[text.pos++] = ' ';
  if (AtEnd(text)) return kDscTokenOther;

  const unsigned char first = static_cast<unsigned char>(text.bytes[text.pos]);
  const bool word = DscIsKeywordChar(first);
  if (!word && !IsOperatorChar(first)) {
    token[0] = static_cast<char>(first);
    token[1] = '\0';
    text.bytes[text.pos++] = ' ';
    return IsBracket(first) ? kDscTokenBracket : kDscTokenOther;
  }
  // A run of the first byte's kind.
  const auto in_run = [word](unsigned char c) {
    return word ? DscIsKeywordChar(c) : IsOperatorChar(c);
  };

  size_t n = 0;
  bool digits_only = true;
  bool too_long = false;
  while (!AtEnd(text) && in_run(static_cast<unsigned char>(text.bytes[text.pos]))) {
    const char c = text.bytes[text.pos];
    text.bytes[text.pos++] = ' ';
    digits_only = digits_only && DscIsDigit(static_cast<unsigned char>(c));
    // The whole run is consumed even when it does not fit, so that the
    // rest of the value is not read as a new token.
    if (n + 1 < kDscTokenSize) {
      token[n++] = c;
    } else {
      too_long = true;
    }
  }
  // A token that did not fit is returned empty; only the code kDscTokenTooLong tells it from the
  // end of the text.
  token[too_long ? 0 : n] = '\0';
  if (too_long) return kDscTokenTooLong;
  if (!word) return kDscTokenOperator;
  return digits_only ? kDscTokenNumber : kDscTokenWord;
}

// The code is the position in the table plus 1, so "==" is 1, "!" is 5 and "<=" is 9; 0 means no
// operator. These codes are stored in programs, so reordering the table changes what a compiled
// program means.
uint16_t DscLookupOperator(const char* token) {
  static constexpr const char* kOperators[] = {"==", "!=", "&&", "||", "!", ">", "<", ">=", "<="};
  if (token == nullptr) return 0;
  for (uint16_t i = 0; i < std::size(kOperators); ++i)
    if (std::strcmp(token, kOperators[i]) == 0) return static_cast<uint16_t>(i + 1);
  return 0;
}

// Gathers the digits up to a blank, tab, "=" or the end and skips other characters, so
// "Judge12=Name" gives 12. A minus sign anywhere before the stop negates the result. The sum is
// unsigned so that an overlong number wraps instead of overflowing.
int32_t DscParseInt(const char* text) {
  if (text == nullptr) return 0;
  uint32_t value = 0;
  bool negative = false;
  for (const char* p = text; *p != '\0' && *p != ' ' && *p != '\t' && *p != '='; ++p) {
    if (DscIsDigit(static_cast<unsigned char>(*p))) {
      value = value * 10 + static_cast<uint32_t>(*p - '0');
    } else if (*p == '-') {
      negative = true;
    }
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

// The result points into the given text and runs to its NUL. It is null when there is no "=",
// which ReadHead takes as a statement without a name.
const char* DscSkipPastEquals(const char* text) {
  if (text == nullptr) return nullptr;
  const char* eq = std::strchr(text, '=');
  return eq != nullptr ? eq + 1 : nullptr;
}

// Packs a word such as "Judge12" into its kind bits with 12 in the low 16 bits. Only the prefix is
// compared, so a word that begins with one of these prefixes is not looked up as a name. A word
// with none of them, or a null one, gives kDscRefName, which tells the caller to search the symbol
// lists.
uint32_t DscRuleRefValue(const char* word) {
  // "AlertAction" before "Alert", so the longer prefix wins.
  static constexpr struct {
    const char* prefix;
    uint32_t kind;
  } kPrefixes[] = {{"Judge", kDscRefJudge},
                   {"Item", kDscRefItem},
                   {"Action", kDscRefAction},
                   {"Transact", kDscRefTransact},
                   {"AlertAction", kDscRefAlertAction},
                   {"Alert", kDscRefAlert},
                   {"NULL", 0}};
  if (word == nullptr) return kDscRefName;
  for (const auto& row : kPrefixes) {
    if (std::strncmp(word, row.prefix, std::strlen(row.prefix)) != 0) continue;
    // The number is the low 16 bits of a reference: a larger one would
    // change its kind, so it names nothing.
    const auto number = static_cast<uint32_t>(DscParseInt(word));
    // A negative number fails this test too, because the cast to unsigned makes it huge.
    return number > 0xffff ? 0 : row.kind | number;
  }
  return kDscRefName;
}

int DscSymbolListOfKind(uint32_t kind) {
  switch (kind) {
    case kDscRefJudge:
      return kDscSymbolJudge;
    case kDscRefItem:
      return kDscSymbolItem;
    case kDscRefAction:
      return kDscSymbolAction;
    case kDscRefTransact:
      return kDscSymbolTransact;
    case kDscRefAlertAction:
      return kDscSymbolAlertAction;
    case kDscRefAlert:
      return kDscSymbolAlert;
    default:
      return -1;
  }
}

// Accepts a reference only when it is of the kind the field expects. Where a judge is expected,
// "Judge12" passes, "Item12" gives 0, and any word without a known prefix is searched among the
// judge names only. An unknown name also gives 0, so a bad reference does not stop the statement.
uint32_t DscResolveRuleRef(const DscSymbolLists& symbols, const char* word,
                           uint32_t expected_kind) {
  const uint32_t value = DscRuleRefValue(word);
  if (value == kDscRefName)
    return static_cast<uint32_t>(symbols.Find(word, DscSymbolListOfKind(expected_kind)));
  if (expected_kind != 0 && (value & kDscRefKindMask) == expected_kind) return value;
  return 0;
}

const char* DscCompileErrorText(DscCompileError error) {
  switch (error) {
    case DscCompileError::kNone:
      return "no error";
    case DscCompileError::kUnknownName:
      return "uses an unknown name";
    case DscCompileError::kTokenTooLong:
      return "token longer than 143 bytes";
    case DscCompileError::kUnclosedPart:
      return "expression has an unclosed parenthesis";
    case DscCompileError::kProgramTooLarge:
      return "program too large";
    case DscCompileError::kNoMemory:
      return "out of memory";
  }
  return "unknown error";
}

namespace {

// The growing program of one compile, capped at kDscMaxProgramBytes.
class ProgramWriter {
 public:
  explicit ProgramWriter(std::vector<DscProgramOp>* out) : out_(out) {}

  [[nodiscard]] DscCompileError Emit(uint16_t op, uint16_t arg) {
    const DscProgramOp instruction{op, arg};
    return Append(&instruction, 1);
  }
  // Adds all the instructions or none. `ops` must not point into the output vector, since the
  // insertion may move its storage.
  [[nodiscard]] DscCompileError Append(const DscProgramOp* ops, size_t count) {
    // The limit is compared as a count of instructions. The subtraction cannot wrap, because the
    // vector starts empty and this test keeps it within the cap.
    if (count > kDscMaxProgramBytes / sizeof(DscProgramOp) - out_->size())
      return DscCompileError::kProgramTooLarge;
    try {
      out_->insert(out_->end(), ops, ops + count);
    } catch (const std::bad_alloc&) {
      return DscCompileError::kNoMemory;
    }
    return DscCompileError::kNone;
  }
  // Emits the pending operator, if any, and clears it.
  [[nodiscard]] DscCompileError FlushPending(uint16_t* pending) {
    const uint16_t code = *pending;
    *pending = 0;
    return code != 0 ? Emit(kDscOpOperator, code) : DscCompileError::kNone;
  }

 private:
  std::vector<DscProgramOp>* out_;
};

// Translates infix text to postfix by holding each operator in `pending` until its right operand
// has been emitted. There is no precedence, and operators apply from left to right: "A || B && C"
// becomes A, B, ||, C, &&, that is (A || B) && C. Parentheses are the only way to group
// differently.
DscCompileError CompileInto(const DscSymbolLists& symbols, const DscJudgeFinder& judges,
                            DscValueText& value, std::vector<DscProgramOp>* program,
                            std::string* bad_word) {
  ProgramWriter writer(program);
  // A parenthesised part keeps the pending operator of the part around it
  // on this stack; the part's own operators start afresh. Kept iterative so
  // that deep nesting in outside text cannot exhaust the call stack.
  std::vector<uint16_t> outer_pending;
  uint16_t pending = 0;
  char token[kDscTokenSize];
  for (;;) {
    DscCompileError err = DscCompileError::kNone;
    const int code = DscScanToken(value, token);
    if (code == kDscTokenTooLong) return DscCompileError::kTokenTooLong;

    if (code == kDscTokenWord) {
      // Setting names come first, then symbols, then judges, so a judge that shares its name with
      // a setting or symbol cannot be reached from an expression.
      if (const StgIdentName* ident = StgFindIdentByName(token)) {
        err = writer.Emit(kDscOpPushSetting, ident->setting_id);
      } else if (const StgSymbol* symbol = StgFindSymbolByName(token)) {
        err = writer.Emit(kDscOpPushConstant, symbol->value);
      } else {
        // A judge used inside another is copied in, not called, so it must already have been
        // compiled. A judge that is named but has no stored program ends in kUnknownName just as
        // an unlisted word does.
        const int32_t number = symbols.Find(token, kDscSymbolJudge);
        size_t count = 0;
        const DscProgramOp* judge = number != 0 ? judges.FindJudgeProgram(number, &count) : nullptr;
        const size_t bytes = DscProgramSize(judge, count);
        if (bytes == 0) {
          if (bad_word != nullptr) *bad_word = token;
          return DscCompileError::kUnknownName;
        }
        // Leaves out the judge's closing return, which would end the surrounding program early. Of
        // a judge with 4 instructions 3 are copied, and they leave its value on the stack like any
        // other operand.
        err = writer.Append(judge, bytes / sizeof(DscProgramOp) - 1);
      }
      if (err == DscCompileError::kNone) err = writer.FlushPending(&pending);
    } else if (code == kDscTokenNumber) {
      // Larger numbers wrap, so 65537 becomes 1.
      uint16_t number = 0;  // low 16 bits of the decimal value
      for (const char* p = token; *p != '\0'; ++p)
        number = static_cast<uint16_t>(number * 10 + (*p - '0'));
      err = writer.Emit(kDscOpPushConstant, number);
      if (err == DscCompileError::kNone) err = writer.FlushPending(&pending);
    } else if (code == kDscTokenOperator) {
      // This flush matters after a closing parenthesis, which restores the outer operator without
      // emitting it. In "A && (B || C) == D" the "&&" is emitted here, when "==" arrives, giving
      // A, B, C, ||, &&, D, ==.
      err = writer.FlushPending(&pending);
      pending = DscLookupOperator(token);
    } else if (code == kDscTokenBracket && token[0] == '(') {
      try {
        outer_pending.push_back(pending);
      } catch (const std::bad_alloc&) {
        return DscCompileError::kNoMemory;
      }
      pending = 0;
    } else if (code == kDscTokenBracket && token[0] == ')') {
      // An operator restored by an inner part may still be waiting, as in "(A && (B))", and has to
      // be emitted before the outer one replaces it.
      err = writer.FlushPending(&pending);
      if (err != DscCompileError::kNone) return err;
      // A ")" without an open part closes the program with kDscOpPartEnd instead of a return.
      // DscCheckProgram accepts no such instruction, so DscOnJudge refuses the statement.
      if (outer_pending.empty()) return writer.Emit(kDscOpPartEnd, 0);
      pending = outer_pending.back();
      outer_pending.pop_back();
    } else {
      // Anything else ends the expression; inside a part that means the
      // part never closed.
      if (!outer_pending.empty()) return DscCompileError::kUnclosedPart;
      err = writer.FlushPending(&pending);
      if (err == DscCompileError::kNone) err = writer.Emit(kDscOpOperator, kDscOperatorReturn);
      return err;
    }
    if (err != DscCompileError::kNone) return err;
  }
}

}  // namespace

// On any error the program is left empty, so a partial one is never seen. The value is consumed as
// far as compiling got, and *bad_word is written only for kUnknownName.
DscCompileError DscCompileExpression(const DscSymbolLists& symbols, const DscJudgeFinder& judges,
                                     DscValueText& value, std::vector<DscProgramOp>* program,
                                     std::string* bad_word) {
  program->clear();
  const DscCompileError err = CompileInto(symbols, judges, value, program, bad_word);
  if (err != DscCompileError::kNone) program->clear();
  return err;
}

// Walks the program without running it and accepts it only if it reaches a return with exactly one
// value counted. Two pushes, one operator and a return take `depth` through 1, 2, 1 and pass.
// Running off the end without a return fails, and instructions after the first return are not
// looked at.
bool DscCheckProgram(const DscProgramOp* program, size_t count) {
  if (program == nullptr) return false;
  int depth = 0;
  // What the evaluator's stack holds, where "!" takes one value and gives
  // one back: a program that passes the count above may still hold more.
  int held = 0;
  for (size_t i = 0; i < count; ++i) {
    const DscProgramOp& op = program[i];
    if (op.op == kDscOpPushSetting || op.op == kDscOpPushConstant) {
      if (++depth >= kDscMaxProgramDepth) return false;
      if (++held > kDscEvalStackEntries) return false;
    } else if (op.op == kDscOpOperator) {
      // An empty expression compiles to a lone return, arrives here with depth 0 and is refused.
      if (op.arg == kDscOperatorReturn) return depth == 1;
      // Every operator, "!" included, is counted as taking two operands.
      if (depth < 2) return false;
      --depth;
      // Because "!" lowers `depth` but not `held`, `held` can stay above `depth`, which is why the
      // stack limit is tested against its own counter.
      if (op.arg != kDscOperatorNot) --held;
    } else {
      return false;
    }
  }
  return false;
}

// Counts up to and including the first return. 0 means null or no return, and CompileInto relies
// on it to recognise a judge that has no program.
size_t DscProgramSize(const DscProgramOp* program, size_t count) {
  if (program == nullptr) return 0;
  for (size_t i = 0; i < count; ++i)
    if (program[i].op == kDscOpOperator && program[i].arg == kDscOperatorReturn)
      return (i + 1) * sizeof(DscProgramOp);
  return 0;
}

// --- Statements ---------------------------------------------------------------

void DscBeginSymbols(DscParser& parser) {
  // Names and judges belong to one description. The index points at records in that description's
  // tree, so entries left from an earlier one must not survive into the next.
  parser.symbols.Clear();
  parser.judges.Clear();
}
// Besides the symbols this gives back the memory of the two scratch buffers, which otherwise keep
// the size of the largest statement seen.
void DscEndSymbols(DscParser& parser) {
  parser.symbols.Clear();
  parser.judges.Clear();
  std::string().swap(parser.value_copy);
  std::vector<DscProgramOp>().swap(parser.program);
}

bool DscAddSymbol(DscParser& parser, const char* name, int32_t number, int list) {
  return parser.symbols.Add(list, name, number);
}

int32_t DscFindSymbol(const DscParser& parser, const char* name, int list) {
  return parser.symbols.Find(name, list);
}

uint32_t DscParseRuleRef(DscParser& parser, const char* word, uint32_t expected_kind) {
  return DscResolveRuleRef(parser.symbols, word, expected_kind);
}

namespace {

constexpr char kNoMemory[] = "out of memory";
constexpr char kTokenTooLong[] = "token longer than 143 bytes";

// Drop reasons name the statement kind: "Judge number is 0".
bool Refuse(DscParser& parser, const char* kind, const std::string& reason) {
  return parser.Refuse(std::string(kind) + " " + reason);
}

// The statement's value, copied: the scanner blanks what it consumes and the
// statement belongs to the reader.
bool CopyValue(const DscStatement& st, std::string* copy) {
  try {
    copy->assign(st.value.data(), st.value.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Common head of the numbered statements: the number of the first name field
// (0 is not taken) and the name after "=", entered in `list` before the value
// is read.
bool ReadHead(DscParser& parser, const DscStatement& st, const char* kind, int list,
              int32_t* number) {
  *number = DscParseInt(st.name1.data());
  if (*number == 0) return Refuse(parser, kind, "number is 0");
  // The name is entered before the value is read and stays when the value is refused later. An
  // expression that then uses a refused judge, or a judge that uses its own name, finds the number
  // but no program, unless an earlier judge has the same number.
  const char* name = DscSkipPastEquals(st.name1.data());
  if (name != nullptr && !parser.symbols.Add(list, name, *number))
    return Refuse(parser, kind, kNoMemory);
  return true;
}

enum class WalkEnd { kDone, kTokenTooLong, kNoMemory };

// Reads the tokens of a braced block in rows of `width` fields. `new_row()`
// allocates and links a zero-filled row (null when memory runs out);
// `fill(row, field, token)` fills one field. Braces around single rows are
// optional; a row left incomplete keeps zeros.
template <typename Row, typename NewRow, typename Fill>
WalkEnd WalkRows(DscValueText& text, int width, NewRow new_row, Fill fill) {
  // Rows are told apart only by counting tokens; braces change `depth` but never `field`. With
  // width 2, "{ { A B } { C D } }" gives the rows A B and C D, and so does "{ A B C D }".
  int depth = 0;
  int field = 0;
  Row* row = nullptr;
  char token[kDscTokenSize];
  for (;;) {
    const int code = DscScanToken(text, token);
    if (code == kDscTokenTooLong) return WalkEnd::kTokenTooLong;
    // Only the empty token is the end of the text. Another single character with the same code
    // goes on to be stored as a field.
    if (code == kDscTokenOther && token[0] == '\0') return WalkEnd::kDone;
    if (code == kDscTokenBracket && token[0] == '{') {
      ++depth;
      continue;
    }
    if (code == kDscTokenBracket && token[0] == '}') {
      // The brace that closes the outermost level ends the block, and whatever follows it in the
      // value is ignored.
      if (--depth == 0) return WalkEnd::kDone;
      continue;
    }
    // A row is made only when its first token arrives, so an empty block yields no rows.
    if (field == 0) {
      row = new_row();
      if (row == nullptr) return WalkEnd::kNoMemory;
    }
    fill(row, field, token);
    field = (field + 1) % width;
  }
}

// An unknown name gives 0, which cannot be told apart from a symbol whose value is 0.
uint16_t OptionCode(const char* name) {
  const StgSymbol* symbol = StgFindSymbolByName(name);
  return symbol != nullptr ? symbol->value : 0;
}

// Gives the identifier's key, not its setting ID; DscOnAction stores the setting ID instead.
uint16_t MemberKey(const char* name) {
  const StgIdentName* ident = StgFindIdentByName(name);
  return ident != nullptr ? ident->key : 0;
}

uint16_t WordValue(const DscWordTable& table, const char* word) {
  // -1 (an unknown word) is stored as 0xffff.
  return static_cast<uint16_t>(DscLookupWord(table, word));
}

// Item to Alert: the head, then the rows, then the record appended to `list`.
template <typename Row, typename Fill>
bool OnRowStatement(DscParser& parser, const DscStatement& st, const char* kind, int symbol_list,
                    int width, DscList<DscRuleStatement>* list, Fill fill) {
  DscParseTree& tree = *parser.tree;
  // Nothing is freed on the refusals below: the record and its rows simply stay in the arena,
  // unlinked.
  auto* record = tree.arena.New<DscRuleStatement>();
  if (record == nullptr) return Refuse(parser, kind, kNoMemory);
  if (!ReadHead(parser, st, kind, symbol_list, &record->number)) return false;
  // The parser's buffer, reused statement after statement.
  std::string& value = parser.value_copy;
  if (!CopyValue(st, &value)) return Refuse(parser, kind, kNoMemory);
  // The scanner works directly in the parser's buffer, so a fill function must not touch
  // value_copy while the rows are being read.
  DscValueText text{value.data(), value.size(), 0};

  Row* last = nullptr;
  auto new_row = [&]() -> Row* {
    auto* row = tree.arena.New<Row>();
    if (row == nullptr) return nullptr;
    if (last != nullptr) {
      last->next = row;
    } else {
      record->first_row = row;
    }
    last = row;
    return row;
  };
  switch (WalkRows<Row>(text, width, new_row, fill)) {
    case WalkEnd::kTokenTooLong:
      return Refuse(parser, kind, kTokenTooLong);
    case WalkEnd::kNoMemory:
      return Refuse(parser, kind, kNoMemory);
    case WalkEnd::kDone:
      break;
  }
  // Linking the record last means that a statement refused halfway leaves nothing in the list,
  // even if some of its rows were complete.
  list->Append(record);
  return true;
}

}  // namespace

// Compiles the expression into the parser's scratch program, checks it, and only then copies it to
// the arena and registers it. A refused judge therefore never reaches the index or the tree's
// list.
bool DscOnJudge(DscParser& parser, const DscStatement& st) {
  static constexpr char kKind[] = "Judge";
  DscParseTree& tree = *parser.tree;
  int32_t number = 0;
  if (!ReadHead(parser, st, kKind, kDscSymbolJudge, &number)) return false;
  // The parser's buffer, reused statement after statement.
  std::string& value = parser.value_copy;
  if (!CopyValue(st, &value)) return Refuse(parser, kKind, kNoMemory);
  DscValueText text{value.data(), value.size(), 0};

  std::vector<DscProgramOp>& program = parser.program;
  std::string bad_word;
  const DscCompileError err =
      DscCompileExpression(parser.symbols, parser.judges, text, &program, &bad_word);
  switch (err) {
    case DscCompileError::kNone:
      break;
    case DscCompileError::kUnknownName:
      return Refuse(parser, kKind, "uses unknown name " + bad_word);
    case DscCompileError::kProgramTooLarge:
      return Refuse(parser, kKind,
                    "program larger than " + std::to_string(kDscMaxProgramBytes) + " bytes");
    default:
      return Refuse(parser, kKind, DscCompileErrorText(err));
  }
  if (!DscCheckProgram(program.data(), program.size()))
    return Refuse(parser, kKind, "expression does not leave one value");

  // Cannot be 0 here, since DscCheckProgram passes only a program that contains a return.
  const size_t bytes = DscProgramSize(program.data(), program.size());
  auto* record = tree.arena.New<DscJudgeRecord>();
  auto* copy = static_cast<DscProgramOp*>(tree.Alloc(bytes));
  if (record == nullptr || copy == nullptr) return Refuse(parser, kKind, kNoMemory);
  // The scratch program is overwritten by the next Judge statement, while the record and the index
  // keep pointing at this copy.
  std::memcpy(copy, program.data(), bytes);
  record->number = number;
  record->size = static_cast<int32_t>(bytes);
  record->program = copy;
  // The index comes first because it can fail: the judge then stays out of the tree's list as
  // well. With a repeated number both records are listed, but expressions keep using the first.
  if (!parser.judges.Add(record)) return Refuse(parser, kKind, kNoMemory);
  tree.judges.Append(record);
  return true;
}

// Rows of four tokens: an option name followed by three judge references. Unknown names are stored
// as 0 and the row is kept.
bool DscOnItem(DscParser& parser, const DscStatement& st) {
  return OnRowStatement<DscItemEntry>(
      parser, st, "Item", kDscSymbolItem, 4, &parser.tree->items,
      [&](DscItemEntry* row, int field, const char* token) {
        switch (field) {
          case 0:
            row->option_value = OptionCode(token);
            break;
          case 1:
            row->disable_ref = DscParseRuleRef(parser, token, kDscRefJudge);
            break;
          case 2:
            row->gray_ref = DscParseRuleRef(parser, token, kDscRefJudge);
            break;
          default:
            row->third_ref = DscParseRuleRef(parser, token, kDscRefJudge);
            break;
        }
      });
}

// Rows of two tokens, a target and its value. The target has to be filled first, because "Default"
// in the second field depends on what kind of target the first one found.
bool DscOnAction(DscParser& parser, const DscStatement& st) {
  const DscParseTree& tree = *parser.tree;
  return OnRowStatement<DscActionEntry>(
      parser, st, "Action", kDscSymbolAction, 2, &parser.tree->actions,
      [&](DscActionEntry* row, int field, const char* token) {
        if (field == 0) {
          // A dialog name takes precedence over a setting of the same name. When neither matches,
          // the target stays 0 from the zero-filled row.
          if (const StgDialogDef* dialog = StgFindDialogByName(nullptr, token)) {
            row->target = dialog->id;
            row->target_kind = 1;
          } else if (const StgIdentName* ident = StgFindIdentByName(token)) {
            row->target = ident->setting_id;
          }
          return;
        }
        if (DscIsAllDigits(token)) {
          // Unsigned arithmetic lets the sum wrap, so 4294967295 is stored as -1.
          uint32_t number = 0;  // modulo 2^32, as the field holds it
          for (const char* p = token; *p != '\0'; ++p)
            number = number * 10 + static_cast<uint32_t>(*p - '0');
          row->value = static_cast<int32_t>(number);
        } else if (std::strcmp(token, "Default") == 0) {
          // The value the description gives the target so far; a dialog
          // target has none.
          row->value = row->target_kind == 0 ? tree.NodeValue(row->target) : 0;
        } else {
          row->value = OptionCode(token);
        }
      });
}

// Rows of two tokens pair a judge as condition with the action list it governs. A reference of the
// wrong kind in either place is stored as 0.
bool DscOnTransact(DscParser& parser, const DscStatement& st) {
  return OnRowStatement<DscTransactEntry>(
      parser, st, "Transact", kDscSymbolTransact, 2, &parser.tree->transacts,
      [&](DscTransactEntry* row, int field, const char* token) {
        if (field == 0) {
          row->condition_ref = DscParseRuleRef(parser, token, kDscRefJudge);
        } else {
          row->actions_ref = DscParseRuleRef(parser, token, kDscRefAction);
        }
      });
}

bool DscOnAlertAction(DscParser& parser, const DscStatement& st) {
  // Fetched once per statement and captured by the fill function, which uses the same tables for
  // dialogs and controls in every row.
  const StgTableSet* tables = StgGetStaticContext();
  return OnRowStatement<DscAlertActionEntry>(
      parser, st, "AlertAction", kDscSymbolAlertAction, 4, &parser.tree->alert_actions,
      [&](DscAlertActionEntry* row, int field, const char* token) {
        switch (field) {
          case 0:
            row->member_key = MemberKey(token);
            break;
          case 1:
            row->transact_ref = DscParseRuleRef(parser, token, kDscRefTransact);
            break;
          case 2: {
            const StgDialogDef* dialog = StgFindDialogByName(tables, token);
            row->dialog_id = dialog != nullptr ? dialog->id : 0;
            break;
          }
          default: {
            const StgControlDef* control = StgFindControlByIdentName(tables, nullptr, token);
            row->control_id = control != nullptr ? control->control_id : 0;
            break;
          }
        }
      });
}

// Rows of six tokens. The first and last are references to a judge and an alert action; the middle
// ones are looked up in the message table and three word tables. An unknown message is stored as
// 0, but an unknown icon, button or mode word as 0xffff.
bool DscOnAlert(DscParser& parser, const DscStatement& st) {
  return OnRowStatement<DscAlertEntry>(
      parser, st, "Alert", kDscSymbolAlert, 6, &parser.tree->alerts,
      [&](DscAlertEntry* row, int field, const char* token) {
        switch (field) {
          case 0:
            row->judge_ref = DscParseRuleRef(parser, token, kDscRefJudge);
            break;
          case 1: {
            const StgMessageDef* message = StgFindMessageByName(nullptr, token);
            row->message_key = message != nullptr ? message->key : 0;
            break;
          }
          case 2:
            row->icon = WordValue(kDscIconWords, token);
            break;
          case 3:
            row->buttons = WordValue(kDscButtonWords, token);
            break;
          case 4:
            row->mode = WordValue(kDscAlertModeWords, token);
            break;
          default:
            row->alert_action_ref = DscParseRuleRef(parser, token, kDscRefAlertAction);
            break;
        }
      });
}

// Unlike the other statements it has no number or name of its own: each row of eight tokens is a
// complete rule, numbered by the key of the member in its first field.
bool DscOnExclusive(DscParser& parser, const DscStatement& st) {
  DscParseTree& tree = *parser.tree;
  static constexpr char kKind[] = "Exclusive";
  // The parser's buffer, reused statement after statement.
  std::string& value = parser.value_copy;
  if (!CopyValue(st, &value)) return Refuse(parser, kKind, kNoMemory);
  DscValueText text{value.data(), value.size(), 0};

  // Rows go straight to the tree's list; a statement that is not taken takes
  // back only its own rows, never those of earlier Exclusive statements.
  const DscList<DscRule> before = tree.exclusives;
  auto new_row = [&]() -> DscRule* {
    auto* row = tree.arena.New<DscRule>();
    if (row != nullptr) tree.exclusives.Append(row);
    return row;
  };
  auto fill = [&](DscRule* row, int field, const char* token) {
    // Runs parallel to refs below, and both are indexed by the field number. Entry 0 is a
    // placeholder, as the first field is a member name; a new field needs an entry in both tables
    // and a larger row width.
    static constexpr uint32_t kKinds[] = {0,
                                          kDscRefJudge,
                                          kDscRefJudge,
                                          kDscRefItem,
                                          kDscRefAlert,
                                          kDscRefTransact,
                                          kDscRefTransact,
                                          kDscRefJudge};
    uint64_t* const refs[] = {nullptr,
                              &row->disable_ref,
                              &row->gray_ref,
                              &row->item_ref,
                              &row->alert_ref,
                              &row->transact_ref,
                              &row->second_transact_ref,
                              &row->third_ref};
    if (field == 0) {
      row->number = MemberKey(token);
    } else {
      *refs[field] = DscParseRuleRef(parser, token, kKinds[field]);
    }
  };
  const WalkEnd end = WalkRows<DscRule>(text, 8, new_row, fill);
  if (end == WalkEnd::kDone) return true;
  // Restoring the saved head and tail is not enough when the list already had rows, because
  // appending linked the new ones behind the old tail. That link has to be cut as well, or a walk
  // along the list would still reach them.
  tree.exclusives = before;
  if (before.tail != nullptr) before.tail->next = nullptr;
  return Refuse(parser, kKind, end == WalkEnd::kTokenTooLong ? kTokenTooLong : kNoMemory);
}
