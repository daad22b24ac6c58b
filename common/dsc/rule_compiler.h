// Rule statements of the printer description and the expression compiler
// that turns Judge expressions into constraint programs.
//
// The core (token scanner, number and reference readers, compiler, program
// check) works on plain buffers; the statement handlers at the bottom read
// one statement into the parser's tree. Everything here belongs to one parse:
// the name lists live in the parser object, so parses on different parser
// objects never share state. Nothing here is thread-safe by itself.
#ifndef COMMON_DSC_RULE_COMPILER_H_
#define COMMON_DSC_RULE_COMPILER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct DscJudgeRecord;
struct DscParser;
struct DscStatement;

// One instruction of a constraint program: u16 op code, u16 argument,
// little-endian. A program is a run of them ending with the return operator.
struct DscProgramOp {
  uint16_t op;
  uint16_t arg;
};
static_assert(sizeof(DscProgramOp) == 4);

inline constexpr uint16_t kDscOpPushSetting = 1;   // arg: setting ID
inline constexpr uint16_t kDscOpPushConstant = 2;  // arg: constant
inline constexpr uint16_t kDscOpOperator = 3;      // arg: operator code
// Ends a parenthesised part of an expression; never valid in a program.
inline constexpr uint16_t kDscOpPartEnd = 4;
inline constexpr uint16_t kDscOperatorReturn = 10;

// Values a program may hold at once; a program reaching this is refused.
inline constexpr int kDscMaxProgramDepth = 128;
// Largest program a Judge may compile to (inlined Judges included), so that
// Judges built from Judges cannot grow without bound.
inline constexpr size_t kDscMaxProgramBytes = 64 * 1024;
// Token buffer of the scanner: 143 bytes and the terminator.
inline constexpr size_t kDscTokenSize = 144;

// Rule reference kinds: the high 16 bits of a reference value.
inline constexpr uint32_t kDscRefJudge = 0x10000;
inline constexpr uint32_t kDscRefItem = 0x20000;
inline constexpr uint32_t kDscRefAction = 0x30000;
inline constexpr uint32_t kDscRefTransact = 0x40000;
inline constexpr uint32_t kDscRefAlert = 0x50000;
inline constexpr uint32_t kDscRefAlertAction = 0x60000;
// A word without a kind prefix: a name to look up in the expected kind's list.
inline constexpr uint32_t kDscRefName = 0x70000;
inline constexpr uint32_t kDscRefKindMask = 0xffff0000;

// Name lists, one per statement kind that can be named.
enum DscSymbolList : int {
  kDscSymbolJudge = 0,
  kDscSymbolItem = 1,
  kDscSymbolAction = 2,
  kDscSymbolTransact = 3,
  kDscSymbolAlertAction = 4,
  kDscSymbolAlert = 5,
};
inline constexpr int kDscSymbolListCount = 6;

// The per-parse name lists: (name, number) pairs in the order they were
// entered, a lookup giving the first number entered under a name. One hash
// table over all six lists keeps each name's first number only, so a lookup
// costs the same however long the lists grow.
class DscSymbolLists {
 public:
  void Clear();
  // False when `list` is out of range or memory runs out; an empty name is
  // accepted and enters nothing.
  [[nodiscard]] bool Add(int list, const char* name, int32_t number);
  // The number entered under `name`, 0 when absent.
  int32_t Find(const char* name, int list) const;

 private:
  struct Entry {
    uint32_t hash;
    int32_t number;
    uint32_t name;  // in names_
    uint32_t length;
    int list;
  };
  static uint32_t Hash(std::string_view name, int list);
  // 1 + the entry of (list, name) or 0, and the slot where the search
  // ended.
  uint32_t Lookup(std::string_view name, int list, uint32_t hash, size_t* slot) const;
  void Grow();

  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // 1 + entry, 0 empty; a power of two, at most half used
  std::string names_;            // the names back to back
};

// A value being read token by token: `bytes` holds `length` bytes (a NUL
// before that ends the value early). `pos` is the read position.
struct DscValueText {
  char* bytes;
  size_t length;
  size_t pos;
};

// Token codes of DscScanToken.
enum DscTokenCode : int {
  kDscTokenOther = 0,     // any other single byte; empty at the end
  kDscTokenWord = 1,      // a run of keyword characters
  kDscTokenNumber = 2,    // digits not followed by a keyword character
  kDscTokenOperator = 3,  // a run of = ! & | > <
  kDscTokenBracket = 4,   // one of ( ) { }
  // A word or operator run longer than the token buffer: it is consumed and
  // the token is left empty. The statement holding it is dropped.
  kDscTokenTooLong = -1,
};

// Reads one token after blanks and line ends into `token` (NUL-terminated)
// and blanks every byte it consumes. At the end of the value it gives an
// empty token of code 0 and the position stays at the end.
int DscScanToken(DscValueText& text, char (&token)[kDscTokenSize]);

// Operator code of a token: "==" 1, "!=" 2, "&&" 3, "||" 4, "!" 5, ">" 6,
// "<" 7, ">=" 8, "<=" 9; 0 for anything else.
uint16_t DscLookupOperator(const char* token);

// Statement number of a name field: digits accumulate (modulo 2^32), a "-"
// anywhere makes the result negative, a blank, "=" or the end stops, every
// other byte is passed over.
int32_t DscParseInt(const char* text);

// The text after the first "=", or null when there is none.
const char* DscSkipPastEquals(const char* text);

// Raw reference value of a word: the kind of the first matching prefix
// (Judge, Item, Action, Transact, AlertAction, Alert, NULL, each over its own
// length) ORed with DscParseInt of the word; kDscRefName without a prefix.
uint32_t DscRuleRefValue(const char* word);

// Symbol list of a reference kind, -1 for a kind without one.
int DscSymbolListOfKind(uint32_t kind);

// What a row field expecting `expected_kind` stores for a word: the whole
// value for a reference of that kind, the number under a bare name in that
// kind's list, else 0. Only the low 16 bits name the statement.
uint32_t DscResolveRuleRef(const DscSymbolLists& symbols, const char* word, uint32_t expected_kind);

// Why a compile failed.
enum class DscCompileError {
  kNone,
  kUnknownName,      // a word that is no member, option or earlier Judge
  kTokenTooLong,     // a token that does not fit the token buffer
  kUnclosedPart,     // a "(" whose part ends without ")"
  kProgramTooLarge,  // more than kDscMaxProgramBytes
  kNoMemory,
};
const char* DscCompileErrorText(DscCompileError error);

// Finds the program of a Judge already compiled, by number. The program runs
// to its return instruction, which the compiler does not copy.
class DscJudgeFinder {
 public:
  virtual ~DscJudgeFinder() = default;
  // Null when no Judge of that number has been taken.
  virtual const DscProgramOp* FindJudgeProgram(int32_t number, size_t* count) const = 0;
};

// The Judges a parse has taken, by number: the first of each number, as a
// walk of the tree's Judge list in text order finds it.
class DscJudgeIndex : public DscJudgeFinder {
 public:
  void Clear();
  // Enters a Judge that is about to join the tree's list. False when memory
  // runs out (nothing entered).
  [[nodiscard]] bool Add(const DscJudgeRecord* judge);
  const DscProgramOp* FindJudgeProgram(int32_t number, size_t* count) const override;

 private:
  std::unordered_map<int32_t, const DscJudgeRecord*> judges_;
};

// Compiles the expression at the value's read position into `program`:
// operands are pushed as they come, each operator is emitted once its right
// operand is complete (one pending operator, no precedence), parentheses
// group, names of earlier Judges (through `symbols` list 0 and `judges`)
// are inlined, and the program ends with the return instruction. A ")"
// outside any "(" ends the program with the part-end marker instead, which
// DscCheckProgram refuses. On failure `program` is left empty and the
// offending word, if any, is copied to `*bad_word`.
DscCompileError DscCompileExpression(const DscSymbolLists& symbols, const DscJudgeFinder& judges,
                                     DscValueText& value, std::vector<DscProgramOp>* program,
                                     std::string* bad_word = nullptr);

// True when the program keeps fewer than kDscMaxProgramDepth values, gives
// every operator two operands and reaches the return instruction within
// `count` instructions with exactly one value left; also when its values
// never fill the evaluator's stack, where "!" takes one value.
bool DscCheckProgram(const DscProgramOp* program, size_t count);

// Bytes up to and including the first return instruction; 0 when there is
// none within `count` instructions.
size_t DscProgramSize(const DscProgramOp* program, size_t count);

// --- Statements -------------------------------------------------------------
// The handlers below take one statement of the parser's current parse into
// its tree (records in the tree's arena, names in parser.symbols). Each
// returns true when it took the statement; otherwise it names the reason
// with parser.Refuse() and the tree is as before, except that a name given
// in the statement's head stays entered (later statements that use it fail
// too).

// Empty the name lists at the start of a parse, and free them at its end.
void DscBeginSymbols(DscParser& parser);
void DscEndSymbols(DscParser& parser);
[[nodiscard]] bool DscAddSymbol(DscParser& parser, const char* name, int32_t number, int list);
int32_t DscFindSymbol(const DscParser& parser, const char* name, int list);

// DscResolveRuleRef with the parser's name lists: what a field expecting a
// reference of `expected_kind` stores for `word`. Command blocks pass
// kDscRefJudge and keep the low 16 bits as the Judge number.
uint32_t DscParseRuleRef(DscParser& parser, const char* word, uint32_t expected_kind);

// Judge number[=name]: expression. Compiled and checked; appended to the
// tree's Judge list.
bool DscOnJudge(DscParser& parser, const DscStatement& st);
// Item number[=name]: rows of option name and three Judge references.
bool DscOnItem(DscParser& parser, const DscStatement& st);
// Action number[=name]: rows of target (dialog or member) and value.
bool DscOnAction(DscParser& parser, const DscStatement& st);
// Transact number[=name]: rows of Judge and Action references.
bool DscOnTransact(DscParser& parser, const DscStatement& st);
// AlertAction number[=name]: rows of member, Transact, dialog and control.
bool DscOnAlertAction(DscParser& parser, const DscStatement& st);
// Alert number[=name]: rows of Judge, message, icon, buttons, mode and
// AlertAction.
bool DscOnAlert(DscParser& parser, const DscStatement& st);
// Exclusive: rows of member and seven references, each row one DscRule
// appended to the tree's Exclusive list.
bool DscOnExclusive(DscParser& parser, const DscStatement& st);

#endif  // COMMON_DSC_RULE_COMPILER_H_
