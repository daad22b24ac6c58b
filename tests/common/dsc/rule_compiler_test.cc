/*
 * Checks the compiler that turns rule expressions into small stack programs, and the statement
 * handlers that store those programs and the rule tables in a parse tree. The first half calls the
 * pieces directly: scanner, operator and name lookup, expression compile, program check. Compile()
 * there runs one text through the compiler, with named Judges supplied by a JudgeMap. The second
 * half uses a fixture holding one tree, parser and statement; a Judge has to be run before the
 * expressions that inline it. The last test parses a whole description from disk.
 */
#include "common/dsc/rule_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/dsc/desc_parse_tree.h"
#include "common/dsc/desc_parser.h"
#include "common/dsc/desc_records.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "platform/base/memory.h"
#include "tests/support/whole_file.h"

namespace {

// Names of the vocabulary used below, with what they stand for.
// kStgIdSourceOptionTypeDuplex: TVX_OptionDuplex
// kStgIdSourceOptionType1Step: TVX_Option1Step
constexpr uint16_t kSimplex = 5701;  // TDMDUPLEX_SIMPLEX

using Ops = std::vector<DscProgramOp>;

// Little-endian bytes of a program, written out field by field.
std::vector<uint8_t> Bytes(const Ops& ops) {
  // Each instruction gives four bytes, op before arg and low byte first: {2, 4464} becomes 02 00
  // 70 11, since 4464 is 0x1170. Shifting the values out keeps the expected bytes independent of
  // the struct's layout and of the host's byte order.
  std::vector<uint8_t> out;
  for (const DscProgramOp& op : ops) {
    out.push_back(static_cast<uint8_t>(op.op & 0xff));
    out.push_back(static_cast<uint8_t>(op.op >> 8));
    out.push_back(static_cast<uint8_t>(op.arg & 0xff));
    out.push_back(static_cast<uint8_t>(op.arg >> 8));
  }
  return out;
}

// The bytes as they lie in memory.
std::vector<uint8_t> MemoryBytes(const Ops& ops) {
  // Compared with Bytes(), this also pins the layout of DscProgramOp: padding, a swapped field
  // order, wider fields or a big-endian host would make the two differ even if the field values
  // agree.
  std::vector<uint8_t> out(ops.size() * sizeof(DscProgramOp));
  // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (!ops.empty()) std::memcpy(out.data(), ops.data(), out.size());
  return out;
}

// Judges already compiled, by number.
class JudgeMap : public DscJudgeFinder {
 public:
  // Returns a pointer into the stored vector, so it stays valid only until that Judge's entry is
  // changed or removed. When the number is not there the result is null and *count is left as it
  // was, so a caller has to test the pointer before it reads the count.
  const DscProgramOp* FindJudgeProgram(int32_t number, size_t* count) const override {
    auto it = programs.find(number);
    if (it == programs.end()) return nullptr;
    *count = it->second.size();
    return it->second.data();
  }
  // Tests fill this by hand. The programs keep their closing {3, 10} return, just as the compiler
  // produces them.
  std::map<int32_t, Ops> programs;
};

// What one compile leaves behind. The tests expect program to be empty after any failure they
// provoke, and bad_word to hold the word that could not be resolved when the error is
// kUnknownName.
struct Compiled {
  DscCompileError error;
  Ops program;
  std::string bad_word;
  std::string rest;  // the value after the compile
};

// Takes the text by value because scanning writes blanks over the bytes it consumes; the caller's
// string, often a test table entry that is still needed for tracing, is left alone. With the
// default arguments no Judge is known, so only built-in members, option names and numbers resolve.
Compiled Compile(std::string text, const DscSymbolLists& symbols = {},
                 const JudgeMap& judges = {}) {
  Compiled c;
  // The view points into the local copy of the text and starts at position 0, so text must outlive
  // the compile call and must not be resized before it ends.
  DscValueText value{text.data(), text.size(), 0};
  c.error = DscCompileExpression(symbols, judges, value, &c.program, &c.bad_word);
  c.rest = text;
  return c;
}

// Ties the constants used in the expected programs to the vocabulary tables. If a table entry
// moves, this test fails by name instead of leaving many byte comparisons to puzzle over. The
// ASSERT lines come first because the following line dereferences the lookup's result.
TEST(RuleCompiler, VocabularyNamesUsedByTheseTests) {
  ASSERT_NE(StgFindIdentByName("TVX_OptionDuplex"), nullptr);
  EXPECT_EQ(StgFindIdentByName("TVX_OptionDuplex")->setting_id, kStgIdSourceOptionTypeDuplex);
  ASSERT_NE(StgFindIdentByName("TVX_Option1Step"), nullptr);
  EXPECT_EQ(StgFindIdentByName("TVX_Option1Step")->setting_id, kStgIdSourceOptionType1Step);
  ASSERT_NE(StgFindSymbolByName("TDMDUPLEX_SIMPLEX"), nullptr);
  EXPECT_EQ(StgFindSymbolByName("TDMDUPLEX_SIMPLEX")->value, kSimplex);
}

// How to read the expected programs: op 1 pushes a setting's value by its id, op 2 pushes a
// constant, op 3 applies the operator whose code is in arg, with 10 meaning return, and op 4 marks
// the end of a part. So "1 || 0 && 0" gives push 1, push 0, ||, push 0, &&, return, which is (1 ||
// 0) && 0 and yields 0, where C precedence would yield 1. The constant 70000 is stored as 70000 -
// 65536 = 4464.
TEST(RuleCompiler, ProgramsByteForByte) {
  const struct {
    const char* text;
    Ops expected;
  } kCases[] = {
      // Postfix, each operator after its right operand.
      {"TVX_OptionDuplex == 1 && TVX_Option1Step",
       {{1, kStgIdSourceOptionTypeDuplex},
        {2, 1},
        {3, 1},
        {1, kStgIdSourceOptionType1Step},
        {3, 3},
        {3, 10}}},
      {"TVX_OptionDuplex != TDMDUPLEX_SIMPLEX",
       {{1, kStgIdSourceOptionTypeDuplex}, {2, kSimplex}, {3, 2}, {3, 10}}},
      // No precedence: strictly left to right.
      {"1 || 0 && 0", {{2, 1}, {2, 0}, {3, 4}, {2, 0}, {3, 3}, {3, 10}}},
      {"1 && 0 || 0", {{2, 1}, {2, 0}, {3, 3}, {2, 0}, {3, 4}, {3, 10}}},
      // Parentheses group; the pending operator waits for the part.
      {"1 || (0 && 0)", {{2, 1}, {2, 0}, {2, 0}, {3, 3}, {3, 4}, {3, 10}}},
      {"TVX_OptionDuplex == (TVX_Option1Step)",
       {{1, kStgIdSourceOptionTypeDuplex}, {1, kStgIdSourceOptionType1Step}, {3, 1}, {3, 10}}},
      {"((7))", {{2, 7}, {3, 10}}},
      {"(1 > 2) < (3 >= 4) <= 5",
       {{2, 1}, {2, 2}, {3, 6}, {2, 3}, {2, 4}, {3, 8}, {3, 7}, {2, 5}, {3, 9}, {3, 10}}},
      // Numbers keep their low 16 bits.
      {"70000", {{2, 4464}, {3, 10}}},
      {"65535 == 0", {{2, 65535}, {2, 0}, {3, 1}, {3, 10}}},
      // "!" is emitted after the operand that follows it.
      {"! TVX_OptionDuplex", {{1, kStgIdSourceOptionTypeDuplex}, {3, 5}, {3, 10}}},
      {"TVX_OptionDuplex ! TVX_Option1Step",
       {{1, kStgIdSourceOptionTypeDuplex}, {1, kStgIdSourceOptionType1Step}, {3, 5}, {3, 10}}},
      // An unknown operator run is no operator.
      {"TVX_OptionDuplex &&! TVX_Option1Step",
       {{1, kStgIdSourceOptionTypeDuplex}, {1, kStgIdSourceOptionType1Step}, {3, 10}}},
      {"1 === 2", {{2, 1}, {2, 2}, {3, 10}}},
      // A second operator replaces nothing: the first is emitted at once.
      {"1 == != 2", {{2, 1}, {3, 1}, {2, 2}, {3, 2}, {3, 10}}},
      // The value may run over lines; other bytes end the expression.
      {"\r\n\t1\n==\r\n 2", {{2, 1}, {2, 2}, {3, 1}, {3, 10}}},
      {"1 == 2 } 3", {{2, 1}, {2, 2}, {3, 1}, {3, 10}}},
      {"1 == 2, 3", {{2, 1}, {2, 2}, {3, 1}, {3, 10}}},
      {"", {{3, 10}}},
      // A ")" outside any part ends with the part-end marker.
      {"1 == 2 )", {{2, 1}, {2, 2}, {3, 1}, {4, 0}}},
  };
  // Several of these texts compile without error although their programs are not usable, such as
  // the empty text, "1 === 2" or a stray ")". The compiler only translates; whether a program
  // leaves one value is decided by DscCheckProgram afterwards.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Compiled got = Compile(c.text);
    ASSERT_EQ(got.error, DscCompileError::kNone);
    EXPECT_EQ(MemoryBytes(got.program), Bytes(c.expected));
  }
}

// The colour-profile list's conditions have names a rule can read, those
// of the profile dialog's hidden controls: a built-in entry chosen (1292),
// the list full (1293), the profile path a printer profile (1294).
TEST(RuleCompiler, TheColourProfileListConditionsAreNamed) {
  // The three names compile to the ids 1293, 1292 and 1294, and the option name to the constant 1.
  // As operators apply strictly left to right, the program means ((1293 == 1) || 1292) && 1294, so
  // the last condition governs both of the others.
  Compiled got = Compile(
      "TVX_IDC_CMMMODPROFILE_CONTROL6 == TDMJUDGEHOOKUCF21_ON || "
      "TVX_IDC_CMMMODPROFILE_CONTROL5 && TVX_IDC_CMMMODPROFILE_CONTROL1");
  ASSERT_EQ(got.error, DscCompileError::kNone) << got.bad_word;
  EXPECT_EQ(MemoryBytes(got.program),
            Bytes({{1, 1293}, {2, 1}, {3, 1}, {1, 1292}, {3, 4}, {1, 1294}, {3, 3}, {3, 10}}));
}

// The && is pending when the parenthesis opens and has to be emitted after the whole part, behind
// the part's own ==. Emitted early, it would combine the first comparison with the bare
// TVX_Option1Step value. Parentheses around the first comparison change nothing, since
// left-to-right order already groups it that way.
TEST(RuleCompiler, TrailingParenthesisedOperandMatchesFullyParenthesised) {
  Compiled a = Compile("TVX_OptionDuplex == 1 && (TVX_Option1Step == 2)");
  Compiled b = Compile("(TVX_OptionDuplex == 1) && (TVX_Option1Step == 2)");
  ASSERT_EQ(a.error, DscCompileError::kNone);
  ASSERT_EQ(b.error, DscCompileError::kNone);
  EXPECT_EQ(MemoryBytes(a.program), MemoryBytes(b.program));
  EXPECT_EQ(MemoryBytes(a.program), Bytes({{1, kStgIdSourceOptionTypeDuplex},
                                           {2, 1},
                                           {3, 1},
                                           {1, kStgIdSourceOptionType1Step},
                                           {2, 2},
                                           {3, 1},
                                           {3, 3},
                                           {3, 10}}));
}

TEST(RuleCompiler, LookupOrderMemberThenOptionThenJudge) {
  // A Judge named like a member or an option never hides them.
  DscSymbolLists symbols;
  // The three Judge names share number 4, whose program pushes 9. If a Judge took precedence over
  // a member or an option, an extra {2, 9} would show up in place of the expected instruction.
  ASSERT_TRUE(symbols.Add(kDscSymbolJudge, "TVX_OptionDuplex", 4));
  ASSERT_TRUE(symbols.Add(kDscSymbolJudge, "TDMDUPLEX_SIMPLEX", 4));
  ASSERT_TRUE(symbols.Add(kDscSymbolJudge, "Both", 4));
  JudgeMap judges;
  judges.programs[4] = {{2, 9}, {3, 10}};
  // Operands may follow each other without an operator, and each is simply emitted, so one text
  // can show three lookups at once. The result would not pass DscCheckProgram, which is not called
  // here.
  Compiled c = Compile("TVX_OptionDuplex TDMDUPLEX_SIMPLEX Both", symbols, judges);
  ASSERT_EQ(c.error, DscCompileError::kNone);
  EXPECT_EQ(MemoryBytes(c.program),
            Bytes({{1, kStgIdSourceOptionTypeDuplex}, {2, kSimplex}, {2, 9}, {3, 10}}));
}

TEST(RuleCompiler, NamedJudgesAreInlinedWithoutTheirReturn) {
  DscSymbolLists symbols;
  ASSERT_TRUE(symbols.Add(kDscSymbolJudge, "IsDuplex", 5));
  ASSERT_TRUE(symbols.Add(kDscSymbolJudge, "Later", 6));  // named, not yet compiled
  JudgeMap judges;
  // The instruction behind the return is there on purpose: inlining has to stop at the first {3,
  // 10}, so {2, 99} must not appear in any user of this Judge. Copying the return itself would end
  // the calling program early.
  judges.programs[5] = {{1, kStgIdSourceOptionTypeDuplex}, {2, 1}, {3, 1}, {3, 10}, {2, 99}};

  Compiled c = Compile("IsDuplex || (TVX_Option1Step && IsDuplex)", symbols, judges);
  ASSERT_EQ(c.error, DscCompileError::kNone);
  // Judge 5 appears twice as its three instructions without the return. The second copy sits
  // inside the part, so the && follows it, and the || that was pending before the parenthesis
  // comes last.
  EXPECT_EQ(MemoryBytes(c.program), Bytes({{1, kStgIdSourceOptionTypeDuplex},
                                           {2, 1},
                                           {3, 1},
                                           {1, kStgIdSourceOptionType1Step},
                                           {1, kStgIdSourceOptionTypeDuplex},
                                           {2, 1},
                                           {3, 1},
                                           {3, 3},
                                           {3, 4},
                                           {3, 10}}));

  // A name whose Judge is not (yet) taken, and a word known nowhere.
  for (const char* text : {"1 == Later", "Nowhere && 1"}) {
    SCOPED_TRACE(text);
    Compiled bad = Compile(text, symbols, judges);
    // Both failures carry the same code: a name that is listed but has no program behind it is
    // treated like a word known nowhere. In "1 == Later" the constant has already been read when
    // the name fails, yet the program has to come back empty.
    EXPECT_EQ(bad.error, DscCompileError::kUnknownName);
    EXPECT_TRUE(bad.program.empty());
    EXPECT_EQ(bad.bad_word,
              std::string(text).find("Later") != std::string::npos ? "Later" : "Nowhere");
  }
}

// Judges built from Judges double in size; past the cap they are refused
// instead of growing without bound.
TEST(RuleCompiler, InliningIsCapped) {
  // Both containers grow with the loop, since Jn is written in terms of the Judge before it: the
  // name goes into symbols and the program into judges, and the next compile needs the two
  // together.
  DscSymbolLists symbols;
  JudgeMap judges;
  judges.programs[1] = {{1, kStgIdSourceOptionTypeDuplex}, {3, 10}};
  ASSERT_TRUE(symbols.Add(kDscSymbolJudge, "J1", 1));
  int32_t n = 2;
  DscCompileError last = DscCompileError::kNone;
  for (; n < 40 && last == DscCompileError::kNone; ++n) {
    const std::string prev = "J" + std::to_string(n - 1);
    // Size works out as follows. A Judge of s instructions inlines as s - 1, so the new one has 2
    // * (s - 1) + 1 operator + 1 return = 2 * s. J1 has 2 instructions, J2 has 4 and J14 has
    // 16384, which at 4 bytes each is 65536 bytes.
    Compiled c = Compile(prev + " || " + prev, symbols, judges);
    last = c.error;
    // Leaving here skips the ++n of the loop header, so n keeps the number of the Judge that was
    // refused. The loop condition alone would also stop, but with n one too high for the check
    // below.
    if (last != DscCompileError::kNone) break;
    ASSERT_LE(c.program.size() * sizeof(DscProgramOp), kDscMaxProgramBytes);
    ASSERT_TRUE(DscCheckProgram(c.program.data(), c.program.size()));
    judges.programs[n] = c.program;
    ASSERT_TRUE(symbols.Add(kDscSymbolJudge, ("J" + std::to_string(n)).c_str(), n));
  }
  EXPECT_EQ(last, DscCompileError::kProgramTooLarge);
  // Jk is 2^k instructions with its return: J14 fills the 64 KiB exactly,
  // J15 does not fit.
  EXPECT_EQ(n, 15);
  EXPECT_EQ(judges.programs[14].size() * sizeof(DscProgramOp), kDscMaxProgramBytes);
}

TEST(RuleCompiler, FailuresLeaveNoProgram) {
  // kDscTokenSize counts the terminating NUL, so the longest word that fits is one byte shorter
  // than the buffer.
  const std::string long_word(kDscTokenSize, 'A');  // one byte more than fits
  const struct {
    std::string text;
    DscCompileError error;
  } kCases[] = {
      {"TVX_NoSuchMember == 1", DscCompileError::kUnknownName},
      {"(1 == 2", DscCompileError::kUnclosedPart},
      {"1 == (2 && (3)", DscCompileError::kUnclosedPart},
      {"(1 } )", DscCompileError::kUnclosedPart},
      {"1 == " + long_word, DscCompileError::kTokenTooLong},
      {"1 " + std::string(200, '='), DscCompileError::kTokenTooLong},
  };
  // In "(1 } )" the brace ends the expression while the part is still open, so the ")" behind it
  // comes too late. In "1 == (2 && (3)" the one ")" closes the inner part only. A run of 200 "="
  // signs is a single operator token and meets the same length limit as a word.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Compiled got = Compile(c.text);
    EXPECT_EQ(got.error, c.error);
    EXPECT_TRUE(got.program.empty());
    EXPECT_STRNE(DscCompileErrorText(got.error), DscCompileErrorText(DscCompileError::kNone));
  }
  // 143 bytes still fit the token buffer.
  DscSymbolLists symbols;
  // The longest word that fits must also be found again whole: a scanner that dropped its last
  // byte would report an unknown name here rather than a token that is too long.
  const std::string fits(kDscTokenSize - 1, 'B');
  ASSERT_TRUE(symbols.Add(kDscSymbolJudge, fits.c_str(), 3));
  JudgeMap judges;
  judges.programs[3] = {{2, 1}, {3, 10}};
  EXPECT_EQ(Compile(fits, symbols, judges).error, DscCompileError::kNone);
}

// Deep nesting in outside text must neither overflow nor be refused.
TEST(RuleCompiler, DeepNesting) {
  // Parentheses emit no instructions, so 100000 levels around a 1 leave just four: push 1, push 1,
  // ==, return. The depth is large enough that a compiler calling itself for each level would be
  // likely to exhaust the stack.
  const size_t depth = 100000;
  Compiled c = Compile(std::string(depth, '(') + "1" + std::string(depth, ')') + " == 1");
  ASSERT_EQ(c.error, DscCompileError::kNone);
  EXPECT_EQ(MemoryBytes(c.program), Bytes({{2, 1}, {2, 1}, {3, 1}, {3, 10}}));
}

// Token codes: 1 is a word, 2 a run made of digits only, 3 a run of operator characters, 4 a
// bracket or brace, 0 any other byte or the end. A letter anywhere in the run turns a number into
// a word, as "12a" shows, and a minus sign is a token of its own, so the scanner yields no
// negative numbers.
TEST(RuleCompiler, ScanTokenCodesAndBlanking) {
  const struct {
    std::string text;
    std::vector<std::pair<int, std::string>> tokens;  // up to and including the end
  } kCases[] = {
      {"  Abc_1/x@[]^\\`  12 12a", {{1, "Abc_1/x@[]^\\`"}, {2, "12"}, {1, "12a"}, {0, ""}}},
      {"(){}", {{4, "("}, {4, ")"}, {4, "{"}, {4, "}"}, {0, ""}}},
      {"==&&! <=>", {{3, "==&&!"}, {3, "<=>"}, {0, ""}}},
      {"12-3,?", {{2, "12"}, {0, "-"}, {2, "3"}, {0, ","}, {0, "?"}, {0, ""}}},
      {"\t\r\n", {{0, ""}}},
      {"a\xc4z", {{1, "a"}, {0, "\xc4"}, {1, "z"}, {0, ""}}},
      {"x\"y\"", {{1, "x"}, {0, "\""}, {1, "y"}, {0, "\""}, {0, ""}}},
      {"*Judge5", {{0, "*"}, {1, "Judge5"}, {0, ""}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string buf = c.text;
    DscValueText text{buf.data(), buf.size(), 0};
    char token[kDscTokenSize];
    // Successive calls continue from text.pos, which each call moves past what it consumed. Code 0
    // alone does not mean the end, as a stray byte such as "," has it too; only code 0 with an
    // empty token does.
    for (const auto& [code, expected] : c.tokens) {
      EXPECT_EQ(DscScanToken(text, token), code);
      EXPECT_EQ(std::string(token), expected);
    }
    EXPECT_EQ(text.pos, buf.size());
    // Spaces, tabs and line ends that were skipped are overwritten as well, so a buffer scanned to
    // its end holds nothing but spaces.
    EXPECT_EQ(buf, std::string(buf.size(), ' '));  // every consumed byte blanked
  }
}

TEST(RuleCompiler, ScanTokenStopsAtTheEndOfTheValue) {
  // A NUL inside the buffer ends the value; the bytes behind it are not read.
  std::string buf("A\0B", 3);
  // The length passed is 3, so it is the NUL at index 1 that stops the scan and not the length.
  DscValueText text{buf.data(), buf.size(), 0};
  char token[kDscTokenSize];
  EXPECT_EQ(DscScanToken(text, token), kDscTokenWord);
  EXPECT_EQ(DscScanToken(text, token), kDscTokenOther);
  EXPECT_STREQ(token, "");
  EXPECT_EQ(text.pos, 1u);
  // Scanning again at the end gives the same answer and does not move pos, so a caller may ask for
  // another token after the end without stepping over the NUL.
  EXPECT_EQ(DscScanToken(text, token), kDscTokenOther);
  EXPECT_EQ(text.pos, 1u);
  EXPECT_EQ(buf[2], 'B');

  // Without a terminator the length bounds the read.
  std::string word = "Word";
  // The length is 2 although the string goes on. The token is cut to "Wo", and only those two
  // bytes are blanked, which shows that nothing past the given length is written.
  DscValueText cut{word.data(), 2, 0};
  EXPECT_EQ(DscScanToken(cut, token), kDscTokenWord);
  EXPECT_STREQ(token, "Wo");
  EXPECT_EQ(word, "  rd");
}

TEST(RuleCompiler, ScanTokenRefusesRunsLongerThanTheBuffer) {
  // The lengths are 143, 144 and 1000: the last that fits next to the terminating NUL, the first
  // that does not, and one far beyond the buffer.
  for (size_t len : {kDscTokenSize - 1, kDscTokenSize, size_t{1000}}) {
    SCOPED_TRACE(len);
    std::string buf = std::string(len, 'w') + " next";
    DscValueText text{buf.data(), buf.size(), 0};
    char token[kDscTokenSize];
    // Filling the buffer with non-zero bytes first means that the empty string expected after a
    // refusal must have been written by the scanner and cannot be a leftover zero.
    std::memset(token, 'x', sizeof(token));
    const int code = DscScanToken(text, token);
    if (len < kDscTokenSize) {
      EXPECT_EQ(code, kDscTokenWord);
      EXPECT_EQ(std::string(token), std::string(len, 'w'));
    } else {
      EXPECT_EQ(code, kDscTokenTooLong);
      EXPECT_STREQ(token, "");
    }
    // The whole run is consumed either way.
    EXPECT_EQ(DscScanToken(text, token), kDscTokenWord);
    EXPECT_STREQ(token, "next");
  }
}

// The codes are the arg values of op 3 instructions. The token has to match an operator as a
// whole, so "&&!" is not taken as && followed by "!", and 0 stands for no operator. Code 10, the
// return, is not reachable from any spelling listed here.
TEST(RuleCompiler, LookupOperator) {
  const std::pair<const char*, uint16_t> kCases[] = {
      {"==", 1}, {"!=", 2}, {"&&", 3}, {"||", 4},  {"!", 5},  {">", 6},   {"<", 7},
      {">=", 8}, {"<=", 9}, {"=", 0},  {"&&!", 0}, {"=>", 0}, {"===", 0}, {"", 0},
  };
  for (const auto& [token, code] : kCases) {
    SCOPED_TRACE(token);
    EXPECT_EQ(DscLookupOperator(token), code);
  }
  EXPECT_EQ(DscLookupOperator(nullptr), 0);
}

// The parser gathers decimal digits until "=", white space or the end, skipping other characters;
// a "-" met on the way makes the result negative, even between digits, so "1-2" reads as 12
// negated. Values wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 gives
// INT32_MIN. A result of 0 therefore stands for an explicit 0 as well as for no digits.
TEST(RuleCompiler, ParseInt) {
  const std::pair<const char*, int32_t> kCases[] = {
      {"12", 12},
      {"12=Name", 12},
      {"-5", -5},
      {"1-2", -12},
      {"a1b2", 12},
      {"12 34", 12},
      {"12\t3", 12},
      {"", 0},
      {"=5", 0},
      {"Judge7", 7},
      {"0", 0},
      {"4294967297", 1},
      {"2147483648", INT32_MIN},
  };
  for (const auto& [text, value] : kCases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DscParseInt(text), value);
  }
  EXPECT_EQ(DscParseInt(nullptr), 0);
  // Only the first "=" separates, so a name may contain further ones. An empty result and a null
  // one differ: "12=" has an equals sign with nothing behind it, while "12" has none.
  EXPECT_STREQ(DscSkipPastEquals("12=Name=x"), "Name=x");
  EXPECT_STREQ(DscSkipPastEquals("12="), "");
  EXPECT_EQ(DscSkipPastEquals("12"), nullptr);
}

// A reference by number keeps its kind in the high 16 bits and the number in the low 16: Action is
// kind 3, so Action12 is 0x3000c. "Alert" is also the start of "AlertAction", so the longer word
// has to be tried first; otherwise AlertAction4 would come out as kind 5. The digits are read as
// in DscParseInt, which is why Judge1x2 means 12. Words without a known prefix give kDscRefName
// and are left for a name lookup.
TEST(RuleCompiler, RuleReferenceValues) {
  const std::pair<const char*, uint32_t> kCases[] = {
      {"Judge5", 0x10005},
      {"Item3", 0x20003},
      {"Action12", 0x3000c},
      {"Transact9", 0x40009},
      {"AlertAction4", 0x60004},
      {"Alert6", 0x50006},
      {"NULL", 0},
      {"Judge", 0x10000},
      {"Judge1x2", 0x1000c},
      {"JudgeFoo", 0x10000},
      {"judge5", kDscRefName},
      {"Foo", kDscRefName},
      {"12", kDscRefName},
      {"", kDscRefName},
  };
  for (const auto& [word, value] : kCases) {
    SCOPED_TRACE(word);
    EXPECT_EQ(DscRuleRefValue(word), value);
  }
}

TEST(RuleCompiler, ResolveRuleReferenceForAField) {
  DscSymbolLists symbols;
  ASSERT_TRUE(symbols.Add(kDscSymbolJudge, "Five", 5));
  ASSERT_TRUE(symbols.Add(kDscSymbolAlertAction, "Go", 7));
  ASSERT_TRUE(symbols.Add(kDscSymbolAlert, "Go", 8));
  const struct {
    const char* word;
    uint32_t expected_kind;
    uint32_t stored;
  } kCases[] = {
      {"Judge5", kDscRefJudge, 0x10005},  // by number: the whole value
      {"Five", kDscRefJudge, 5},          // by name: the number alone
      {"Five", kDscRefItem, 0},           // a name of another kind's list
      {"Item3", kDscRefJudge, 0},         // a reference of another kind
      {"NULL", kDscRefJudge, 0},
      {"Unknown", kDscRefJudge, 0},
      {"12", kDscRefJudge, 0},
      {"AlertAction2", kDscRefAlertAction, 0x60002},
      {"Alert2", kDscRefAlertAction, 0},
      {"Go", kDscRefAlertAction, 7},
      {"Go", kDscRefAlert, 8},
      // A number beyond 16 bits would turn into another kind: it names nothing.
      {"NULL65541", kDscRefJudge, 0},
      {"Judge196613", kDscRefAction, 0},
      {"Judge65541", kDscRefJudge, 0},
  };
  // The expected kind chooses the name list and also filters numbered references, which is why
  // "Go" gives 7 or 8 and Item3 gives 0 as a Judge. The oversized numbers show the reason for the
  // 16-bit limit: 65541 is 0x10005, so NULL65541 would read as Judge5, and 196613 is 0x30005,
  // whose high half is the Action kind.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.word) + " as " + std::to_string(c.expected_kind));
    EXPECT_EQ(DscResolveRuleRef(symbols, c.word, c.expected_kind), c.stored);
  }
}

TEST(RuleCompiler, SymbolLists) {
  // Find returns 0 for anything it does not have, so a name stored with number 0 could not be told
  // apart from an absent one. Adding an empty name succeeds but stores nothing, whereas a list
  // index outside 0 to kDscSymbolListCount - 1 makes Add fail.
  DscSymbolLists symbols;
  ASSERT_TRUE(symbols.Add(kDscSymbolItem, "A", 1));
  ASSERT_TRUE(symbols.Add(kDscSymbolItem, "A", 2));  // duplicate kept, first wins
  ASSERT_TRUE(symbols.Add(kDscSymbolItem, "", 3));   // enters nothing
  ASSERT_TRUE(symbols.Add(kDscSymbolItem, "Neg", -4));
  EXPECT_EQ(symbols.Find("A", kDscSymbolItem), 1);
  EXPECT_EQ(symbols.Find("Neg", kDscSymbolItem), -4);
  EXPECT_EQ(symbols.Find("", kDscSymbolItem), 0);
  EXPECT_EQ(symbols.Find("A", kDscSymbolAction), 0);
  EXPECT_EQ(symbols.Find("a", kDscSymbolItem), 0);
  EXPECT_FALSE(symbols.Add(kDscSymbolListCount, "B", 1));
  EXPECT_FALSE(symbols.Add(-1, "B", 1));
  EXPECT_EQ(symbols.Find("A", kDscSymbolListCount), 0);
  symbols.Clear();
  EXPECT_EQ(symbols.Find("A", kDscSymbolItem), 0);

  // Two parses never see each other's names.
  DscSymbolLists other;
  ASSERT_TRUE(other.Add(kDscSymbolJudge, "J", 1));
  EXPECT_EQ(symbols.Find("J", kDscSymbolJudge), 0);
}

TEST(RuleCompiler, CheckProgram) {
  Ops deep, too_deep;
  // With D for kDscMaxProgramDepth, deep pushes D - 1 values, folds them with D - 2 binary
  // operators into one and returns it. That is the most the check accepts.
  for (int i = 0; i < kDscMaxProgramDepth - 1; ++i) deep.push_back({2, 1});
  for (int i = 0; i < kDscMaxProgramDepth - 2; ++i) deep.push_back({3, 3});
  deep.push_back({3, 10});
  too_deep = deep;
  // One push at the front and one operator just before the return keep the program balanced, so
  // the depth of D values is the only thing left to refuse.
  too_deep.insert(too_deep.begin(), {2, 1});
  too_deep.insert(too_deep.end() - 1, {3, 3});

  // "x ! y" passes the count of two operands but leaves one value more on
  // the evaluator's stack each time: n of them hold n + 1 values.
  const auto nots = [](int n) {
    // The check counts "!" as taking two operands, while the evaluator replaces only the top
    // value. By the check's count each round returns to one value, but the evaluator keeps one
    // more per round: with n = 255 it ends with 256 values, with n = 256 with 257. The two depths
    // therefore need separate limits.
    Ops ops = {{2, 5}};
    for (int i = 0; i < n; ++i) ops.insert(ops.end(), {{2, 0}, {3, 5}});
    ops.push_back({3, 10});
    return ops;
  };

  const struct {
    const char* name;
    Ops program;
    bool valid;
  } kCases[] = {
      {"one value", {{2, 1}, {3, 10}}, true},
      {"256 values held at once", nots(255), true},
      {"257 values overflow the evaluator's stack", nots(256), false},
      {"comparison", {{1, kStgIdSourceOptionTypeDuplex}, {2, 1}, {3, 1}, {3, 10}}, true},
      {"nothing to return", {{3, 10}}, false},
      {"two values left", {{2, 1}, {2, 2}, {3, 10}}, false},
      {"not with one operand", {{1, kStgIdSourceOptionTypeDuplex}, {3, 5}, {3, 10}}, false},
      {"not with two operands",
       {{1, kStgIdSourceOptionTypeDuplex}, {1, kStgIdSourceOptionType1Step}, {3, 5}, {3, 10}},
       true},
      {"unknown operator counts as binary", {{2, 1}, {2, 2}, {3, 11}, {3, 10}}, true},
      {"op 0", {{2, 1}, {0, 0}, {3, 10}}, false},
      {"part-end marker", {{2, 1}, {4, 0}, {3, 10}}, false},
      {"op 5", {{2, 1}, {5, 0}, {3, 10}}, false},
      {"no return", {{2, 1}}, false},
      {"empty", {}, false},
      {"bytes after the return are not read", {{2, 1}, {3, 10}, {0, 0}}, true},
      {"127 values at once", deep, true},
      {"128 values at once", too_deep, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DscCheckProgram(c.program.data(), c.program.size()), c.valid);
  }
  // The count is non-zero on purpose, so that the null pointer itself has to be noticed before
  // anything is read.
  EXPECT_FALSE(DscCheckProgram(nullptr, 4));
}

TEST(RuleCompiler, ProgramSize) {
  // Two returns follow each other here. The size runs up to and including the first one: three
  // instructions of 4 bytes make 12. A result of 0 means that no return was found, as even the
  // shortest program takes 4 bytes.
  const Ops program = {{2, 1}, {3, 1}, {3, 10}, {2, 2}, {3, 10}};
  EXPECT_EQ(DscProgramSize(program.data(), program.size()), 12u);
  EXPECT_EQ(DscProgramSize(program.data(), 2), 0u);  // no return within bounds
  EXPECT_EQ(DscProgramSize(nullptr, 5), 0u);
}

// --- Statements ---------------------------------------------------------------

using Handler = bool (*)(DscParser&, const DscStatement&);

// A parse in progress: one tree, its parser and a statement to fill.
class RuleStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    // The statement's buffers are set up once for each test and only cleared between runs.
    // DscBeginSymbols has to come before the first handler call, since handlers enter and look up
    // names through the parser.
    ASSERT_TRUE(st_.Init());
    DscBeginSymbols(parser_);
  }
  void TearDown() override {
    // Some tests finish with allocations still set to fail. The switch is not part of the fixture,
    // so without this reset the failure would carry over into whatever runs next.
    platform::test::ResetMemoryFaults();
    DscEndSymbols(parser_);
  }

  // Runs a handler on "*Keyword name1: value"; the reason is kept when the
  // statement is not taken.
  bool Run(Handler handler, const std::string& name1, const std::string& value) {
    // The same statement object is reused, so the text of the previous run has to go first. The
    // appends below are expected to succeed even when a test has already made allocations fail, as
    // JudgeOutOfMemory does.
    st_.Clear();
    for (char c : name1) EXPECT_TRUE(st_.name1.Append(c));
    for (char c : value) EXPECT_TRUE(st_.value.Append(c));
    parser_.pending_reason.clear();
    const bool taken = handler(parser_, st_);
    reason_ = parser_.pending_reason;
    // Holds for each handler call made through Run: a statement is taken exactly when no reason
    // was set. A handler that refuses silently, or gives a reason and still accepts, fails here
    // whatever the test itself looks at.
    EXPECT_EQ(taken, reason_.empty()) << reason_;
    return taken;
  }

  // Leaves exactly `room` bytes in the arena's current block, so that a
  // record that does not fit needs a new block from the platform (which a
  // test can make fail). While allocations fail, the arena can still hand
  // out what fits, which gives the block's size.
  void LeaveArenaRoom(size_t room) {
    // Requests start at 1 MiB and halve down to 8 bytes, each size repeated until it is refused.
    // As new blocks cannot be had meanwhile, this drains the current block until not even 8 bytes
    // can be taken from it.
    auto use_up = [&] {
      platform::test::FailAllAllocations(true);
      for (size_t size = size_t{1} << 20; size >= 8; size /= 2)
        while (tree_.Alloc(size) != nullptr) {
        }
      platform::test::FailAllAllocations(false);
    };
    use_up();
    // With the current block drained, the next 8 bytes must open a new one. Draining that too
    // makes the growth of used() the capacity of one block.
    const size_t start = tree_.arena.used();
    ASSERT_NE(tree_.Alloc(8), nullptr);
    use_up();
    const size_t block = tree_.arena.used() - start;
    ASSERT_GT(block, room + 8);
    ASSERT_NE(tree_.Alloc(8), nullptr);  // a fresh block: block - 8 left
    // The filler must come out of the fresh block, so new blocks are blocked while it is taken. If
    // a block held 4096 bytes and room were 16, the 8 bytes above and a filler of 4072 would leave
    // exactly 16.
    platform::test::FailAllAllocations(true);
    if (block - 8 > room) {
      ASSERT_NE(tree_.Alloc(block - 8 - room), nullptr);
    }
    platform::test::FailAllAllocations(false);
  }

  // Returns the first Judge with that number in text order, or null when there is none. Numbers
  // may repeat, and later Judges with the same number are not reachable this way.
  const DscJudgeRecord* Judge(int32_t number) const {
    for (const DscJudgeRecord* j = tree_.judges.head; j != nullptr; j = j->next)
      if (j->number == number) return j;
    return nullptr;
  }
  // The record's size is in bytes, so it is divided by the size of an instruction: 16 bytes are
  // four instructions, the return included.
  static Ops ProgramOf(const DscJudgeRecord* j) {
    return Ops(j->program, j->program + j->size / sizeof(DscProgramOp));
  }
  // Collects the rows of the newest statement in the list. The cast is unchecked, so Row has to be
  // the entry type that the list's handler creates. An empty list and a statement without rows
  // both give an empty vector; tests that care look at first_row or the count.
  template <typename Row>
  static std::vector<const Row*> Rows(const DscList<DscRuleStatement>& list) {
    std::vector<const Row*> rows;
    if (list.tail == nullptr) return rows;
    for (auto* r = static_cast<const Row*>(list.tail->first_row); r != nullptr; r = r->next)
      rows.push_back(r);
    return rows;
  }

  // Declared ahead of parser_, which is constructed with its address: members are built in this
  // order and destroyed in reverse, so the tree exists before the parser and outlives it.
  DscParseTree tree_;
  DscParser parser_{&tree_};
  DscStatement st_;
  // The reason from the latest Run only; it is empty after a statement that was taken.
  std::string reason_;
};

TEST_F(RuleStatements, JudgeIsCompiledCheckedAndNamed) {
  ASSERT_TRUE(Run(DscOnJudge, "5=IsDuplex", "TVX_OptionDuplex == 1"));
  // Works only because Judge 5 is already in the tree: its program is copied into this one at
  // compile time, so the stored result holds no reference back to the Judge.
  ASSERT_TRUE(Run(DscOnJudge, "6", "IsDuplex && TVX_Option1Step"));
  ASSERT_EQ(tree_.judges.count, 2u);
  EXPECT_EQ(DscFindSymbol(parser_, "IsDuplex", kDscSymbolJudge), 5);
  const DscJudgeRecord* j5 = Judge(5);
  ASSERT_NE(j5, nullptr);
  EXPECT_EQ(j5->size, 16);
  EXPECT_EQ(MemoryBytes(ProgramOf(j5)),
            Bytes({{1, kStgIdSourceOptionTypeDuplex}, {2, 1}, {3, 1}, {3, 10}}));
  EXPECT_EQ(MemoryBytes(ProgramOf(Judge(6))), Bytes({{1, kStgIdSourceOptionTypeDuplex},
                                                     {2, 1},
                                                     {3, 1},
                                                     {1, kStgIdSourceOptionType1Step},
                                                     {3, 3},
                                                     {3, 10}}));
  EXPECT_EQ(tree_.judges.head, j5);  // text order
}

TEST_F(RuleStatements, JudgeDropReasons) {
  ASSERT_TRUE(Run(DscOnJudge, "1=Base", "TVX_OptionDuplex"));
  std::string chain = "Base";
  // Each round doubles the expression, so 15 rounds give 2^15 = 32768 uses of Base. Each use
  // inlines as one 4-byte instruction, which makes 131072 bytes before the operators are counted,
  // twice the limit.
  for (int i = 0; i < 15; ++i) chain = "(" + chain + " || " + chain + ")";
  const struct {
    const char* name1;
    std::string value;
    const char* reason;
  } kCases[] = {
      {"0=Zero", "1", "Judge number is 0"},
      {"", "1", "Judge number is 0"},
      {"2=Self", "Self == 1", "Judge uses unknown name Self"},
      {"3", "Later == 1", "Judge uses unknown name Later"},
      {"4=Bad", "! TVX_OptionDuplex", "Judge expression does not leave one value"},
      {"5", "1 2", "Judge expression does not leave one value"},
      {"6", "1 == 2 )", "Judge expression does not leave one value"},
      {"7", "", "Judge expression does not leave one value"},
      {"8", "(1 == 2", "Judge expression has an unclosed parenthesis"},
      {"9", std::string(kDscTokenSize, 'x'), "Judge token longer than 143 bytes"},
      {"10", chain, "Judge program larger than 65536 bytes"},
      // A Judge that was not taken keeps its name, so its users fail too.
      {"11", "Bad || 1", "Judge uses unknown name Bad"},
      {"12=Later", "1", nullptr},
  };
  // The entries run in order on one tree and build on each other. "Later" is unknown for Judge 3
  // because Judge 12 comes after it, so forward references are refused. The inputs refused for not
  // leaving one value all compile; for instance, "1 2" leaves two values, the empty text none, and
  // "1 == 2 )" ends in a part-end marker where a return is required.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name1);
    const size_t before = tree_.judges.count;
    const bool taken = Run(DscOnJudge, c.name1, c.value);
    if (c.reason == nullptr) {
      EXPECT_TRUE(taken);
      EXPECT_EQ(tree_.judges.count, before + 1);
    } else {
      EXPECT_FALSE(taken);
      EXPECT_EQ(reason_, c.reason);
      EXPECT_EQ(tree_.judges.count, before);
    }
  }
  EXPECT_EQ(DscFindSymbol(parser_, "Bad", kDscSymbolJudge), 4);
  EXPECT_EQ(DscFindSymbol(parser_, "Zero", kDscSymbolJudge), 0);  // dropped before its name
}

// A name resolves to its first number, and a number to the first Judge of
// that number the tree took: what walks of the lists in text order find.
TEST_F(RuleStatements, JudgeNamesAndNumbersResolveToTheFirst) {
  // The name and the number are resolved separately, name to number and then number to program,
  // and the first entry wins in both steps. Later Judges with the same number are still taken into
  // the tree.
  ASSERT_TRUE(Run(DscOnJudge, "5=Dup", "TVX_OptionDuplex"));
  ASSERT_TRUE(Run(DscOnJudge, "5=Dup", "TVX_Option1Step"));  // same number and name again
  ASSERT_TRUE(Run(DscOnJudge, "6=Dup", "1"));                // the name keeps number 5
  ASSERT_FALSE(Run(DscOnJudge, "7=Late", "Missing"));        // named, not taken
  ASSERT_TRUE(Run(DscOnJudge, "7", "2"));                    // Late's number, taken now
  // Dup leads to number 5 and its first program, the TVX_OptionDuplex load. Late still stands for
  // number 7 although its own statement was dropped, and so picks up the Judge taken afterwards,
  // which pushes 2.
  ASSERT_TRUE(Run(DscOnJudge, "8", "Dup == Late"));
  EXPECT_EQ(MemoryBytes(ProgramOf(Judge(8))),
            Bytes({{1, kStgIdSourceOptionTypeDuplex}, {2, 2}, {3, 1}, {3, 10}}));
  EXPECT_EQ(DscFindSymbol(parser_, "Dup", kDscSymbolJudge), 5);
  // A new parse forgets both.
  DscBeginSymbols(parser_);
  EXPECT_FALSE(Run(DscOnJudge, "9", "Dup"));
  EXPECT_EQ(reason_, "Judge uses unknown name Dup");
}

TEST_F(RuleStatements, JudgeOutOfMemory) {
  platform::test::FailAllAllocations(true);
  EXPECT_FALSE(Run(DscOnJudge, "3", "1"));
  EXPECT_EQ(reason_, "Judge out of memory");
  EXPECT_EQ(tree_.judges.count, 0u);
}

TEST_F(RuleStatements, ItemRows) {
  ASSERT_TRUE(Run(DscOnJudge, "5=Five", "1"));
  // Inner braces are optional; the outer "}" ends the statement.
  ASSERT_TRUE(Run(DscOnItem, "2=Paper",
                  "{ {TDMDUPLEX_SIMPLEX Judge5 Five NULL}\n"
                  "  TDMPAPERSIZE_A4 Item3 Judge7 Unknown\n"
                  "  NoSuchOption Judge1 } Judge9"));
  // Taking the statement also enters its name, which other statements can use from here on.
  EXPECT_EQ(DscFindSymbol(parser_, "Paper", kDscSymbolItem), 2);
  ASSERT_EQ(tree_.items.count, 1u);
  EXPECT_EQ(tree_.items.head->number, 2);
  // Rows are cut by counting words, four to a row: option value, then three Judge references. In
  // the first row Judge5 is stored as 0x10005 and the name Five as plain 5. In the second, Item3
  // is of the wrong kind and gives 0, while Judge7 is kept although no such Judge exists. Judge9
  // stands after the closing brace and is not read.
  auto rows = Rows<DscItemEntry>(tree_.items);
  ASSERT_EQ(rows.size(), 3u);
  const uint64_t expected[3][4] = {
      {kSimplex, 0x10005, 5, 0},
      {3008, 0, 0x10007, 0},  // TDMPAPERSIZE_A4
      {0, 0x10001, 0, 0},     // an incomplete row keeps zeros
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i]->option_value, expected[i][0]);
    EXPECT_EQ(rows[i]->disable_ref, expected[i][1]);
    EXPECT_EQ(rows[i]->gray_ref, expected[i][2]);
    EXPECT_EQ(rows[i]->third_ref, expected[i][3]);
  }

  // A statement without rows is still kept.
  ASSERT_TRUE(Run(DscOnItem, "3", "{ }"));
  ASSERT_EQ(tree_.items.count, 2u);
  EXPECT_EQ(tree_.items.tail->first_row, nullptr);
}

TEST_F(RuleStatements, ActionRows) {
  // A Numeric node for TVX_OptionDuplex with current value 42.
  auto* node = tree_.arena.New<DscNode>();
  // Node and value come from the tree's arena, like the records a parse creates, so they must not
  // be freed on their own.
  auto* numeric = tree_.arena.New<DscNumericValue>();
  ASSERT_TRUE(node != nullptr && numeric != nullptr);
  // No constant in the statement is 42, so finding it in a row shows that Default was read from
  // this node.
  numeric->current = 42;
  node->setting_id = kStgIdSourceOptionTypeDuplex;
  node->kind = kDscKindNumeric;
  node->options = numeric;
  // The node is made reachable both through the node list and through the header slot of its
  // setting.
  tree_.header.node_list = node;
  *DscHeaderSlot(&tree_.header, kStgIdSourceOptionTypeDuplex) = node;

  ASSERT_TRUE(Run(DscOnAction, "4",
                  "{ TVX_OptionDuplex Default TVX_Option1Step Default\n"
                  "  TVX_IDD_BASIC 17 TVX_IDD_BASIC Default\n"
                  "  TVX_OptionDuplex TDMDUPLEX_SIMPLEX TVX_Option1Step 4294967295\n"
                  "  Nowhere Nothing TVX_OptionDuplex -5 }"));
  auto rows = Rows<DscActionEntry>(tree_.actions);
  const struct {
    uint16_t target, kind;
    int32_t value;
  } kExpected[] = {
      {kStgIdSourceOptionTypeDuplex, 0, 42},  // the value the description gives so far
      {kStgIdSourceOptionType1Step, 0, 0},    // no node yet
      {1002, 1, 17},                          // a dialog target
      {1002, 1, 0},                           // a dialog has no default
      {kStgIdSourceOptionTypeDuplex, 0, kSimplex},
      {kStgIdSourceOptionType1Step, 0, -1},  // digits only, kept modulo 2^32
      {0, 0, 0},                             // unknown target and value
      {kStgIdSourceOptionTypeDuplex, 0, 0},  // "-" is a token of its own...
      {0, 0, 0},                             // ...so "5" starts a row as its target
  };
  // Has to stop the test on a mismatch, because the loop below indexes kExpected by the number of
  // rows found.
  ASSERT_EQ(rows.size(), std::size(kExpected));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i]->target, kExpected[i].target);
    EXPECT_EQ(rows[i]->target_kind, kExpected[i].kind);
    EXPECT_EQ(rows[i]->value, kExpected[i].value);
  }
}

TEST_F(RuleStatements, TransactAlertActionAndAlertRows) {
  ASSERT_TRUE(Run(DscOnJudge, "5=Five", "1"));
  ASSERT_TRUE(Run(DscOnAction, "3=Set", "{}"));
  ASSERT_TRUE(Run(DscOnTransact, "2=Apply", "{ {Five Set} {NULL Action99} {Judge1 Item1} }"));
  // A row is a condition and an actions reference. Action99 becomes 0x30063, kind 3 with 99 = 0x63
  // in the low half. NULL and a reference of the wrong kind are both stored as 0, so the stored
  // row no longer shows which of them was written.
  auto transacts = Rows<DscTransactEntry>(tree_.transacts);
  ASSERT_EQ(transacts.size(), 3u);
  EXPECT_EQ(transacts[0]->condition_ref, 5u);
  EXPECT_EQ(transacts[0]->actions_ref, 3u);
  EXPECT_EQ(transacts[1]->condition_ref, 0u);
  EXPECT_EQ(transacts[1]->actions_ref, 0x30063u);  // kept though no Action 99 exists
  EXPECT_EQ(transacts[2]->condition_ref, 0x10001u);
  EXPECT_EQ(transacts[2]->actions_ref, 0u);  // wrong kind

  ASSERT_TRUE(Run(DscOnAlertAction, "6=Go",
                  "{ TVX_OptionDuplex Apply TVX_IDD_BASIC TVX_IDC_PRESET_SPIN_COPIES\n"
                  "  Nobody Transact8 NoDialog NoControl }"));
  auto actions = Rows<DscAlertActionEntry>(tree_.alert_actions);
  ASSERT_EQ(actions.size(), 2u);
  // The member is stored here by its table key, 35, and not by the setting id that Action rows use
  // as their target. The two number spaces must not be mixed when a member is looked up again.
  EXPECT_EQ(actions[0]->member_key, 35);
  EXPECT_EQ(actions[0]->transact_ref, 2u);
  EXPECT_EQ(actions[0]->dialog_id, 1002);
  EXPECT_EQ(actions[0]->control_id, 2030);
  EXPECT_EQ(actions[1]->member_key, 0);
  EXPECT_EQ(actions[1]->transact_ref, 0x40008u);
  EXPECT_EQ(actions[1]->dialog_id, 0);
  EXPECT_EQ(actions[1]->control_id, 0);

  ASSERT_TRUE(Run(DscOnAlert, "7",
                  "{ { Five TVX_ScaleIllegalMessage MB_ICONSTOP MB_YESNO AlertDialog Go }\n"
                  "  { Judge2 NoMessage MB_ICONWHAT MB_OK Sometimes AlertAction4 } }\n"
                  "{ Judge3 }"));  // after the block closes nothing is read
  auto alerts = Rows<DscAlertEntry>(tree_.alerts);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0]->judge_ref, 5u);
  EXPECT_EQ(alerts[0]->message_key, 276);
  EXPECT_EQ(alerts[0]->icon, 16);
  EXPECT_EQ(alerts[0]->buttons, 4);
  EXPECT_EQ(alerts[0]->mode, 3);
  EXPECT_EQ(alerts[0]->alert_action_ref, 6u);
  EXPECT_EQ(alerts[1]->judge_ref, 0x10002u);
  EXPECT_EQ(alerts[1]->message_key, 0);
  // Unknown icon, button and mode words cannot be stored as 0, since 0 is a real value among them:
  // MB_OK is 0, as the next check shows. The message key, in contrast, does use 0 for an unknown
  // name.
  EXPECT_EQ(alerts[1]->icon, 0xffff);  // unknown words store -1
  EXPECT_EQ(alerts[1]->buttons, 0);
  EXPECT_EQ(alerts[1]->mode, 0xffff);
  EXPECT_EQ(alerts[1]->alert_action_ref, 0x60004u);
}

TEST_F(RuleStatements, ExclusiveRows) {
  ASSERT_TRUE(Run(DscOnJudge, "5=Five", "1"));
  ASSERT_TRUE(Run(DscOnExclusive, "",
                  "{ TVX_OptionDuplex Judge1 Five Item2 Alert3 Transact4 Transact5 Judge6\n"
                  "  NoMember NULL NULL NULL NULL NULL NULL NULL\n"
                  "  TVX_Option1Step }"));
  // There is no number or name in this statement, and each row becomes a record of its own in the
  // list. A row is eight words: the member, then the disable, gray, item, alert, first and second
  // transact and third references. The last row stops after its member, and its disable reference
  // stays 0.
  ASSERT_EQ(tree_.exclusives.count, 3u);
  const DscRule* r = tree_.exclusives.head;
  EXPECT_EQ(r->number, 35);
  EXPECT_EQ(r->disable_ref, 0x10001u);
  EXPECT_EQ(r->gray_ref, 5u);
  EXPECT_EQ(r->item_ref, 0x20002u);
  EXPECT_EQ(r->alert_ref, 0x50003u);
  EXPECT_EQ(r->transact_ref, 0x40004u);
  EXPECT_EQ(r->second_transact_ref, 0x40005u);
  EXPECT_EQ(r->third_ref, 0x10006u);
  r = r->next;
  EXPECT_EQ(r->number, 0);  // an unknown member belongs to no node
  EXPECT_EQ(r->disable_ref, 0u);
  r = r->next;
  EXPECT_EQ(r->number, StgFindIdentByName("TVX_Option1Step")->key);
  EXPECT_EQ(r->disable_ref, 0u);

  // A statement that is not taken takes back its own rows only.
  const DscRule* last = tree_.exclusives.tail;
  // One full row of eight words is read before the 200-byte word fails, so the handler has
  // something to take back: the list must end at the old tail again, with nothing linked behind
  // it.
  EXPECT_FALSE(Run(DscOnExclusive, "",
                   "{ TVX_OptionDuplex Judge1 Judge1 NULL NULL NULL NULL NULL\n" +
                       std::string(200, 'Z') + " }"));
  EXPECT_EQ(reason_, "Exclusive token longer than 143 bytes");
  EXPECT_EQ(tree_.exclusives.count, 3u);
  EXPECT_EQ(tree_.exclusives.tail, last);
  EXPECT_EQ(last->next, nullptr);

  // Leaves nothing in the current block, so the first record already needs a new one.
  // LeaveArenaRoom turns allocation failures off when it finishes, which is why they are switched
  // on again after it.
  LeaveArenaRoom(0);
  platform::test::FailAllAllocations(true);
  EXPECT_FALSE(Run(DscOnExclusive, "", "{ TVX_OptionDuplex }"));
  EXPECT_EQ(reason_, "Exclusive out of memory");
  EXPECT_EQ(tree_.exclusives.count, 3u);
  EXPECT_EQ(last->next, nullptr);
}

// The head and the row walk are shared by the numbered kinds.
TEST_F(RuleStatements, NumberedStatementsHeadAndFailures) {
  const struct {
    const char* name;
    Handler handler;
    int list;
    const DscList<DscRuleStatement>* records;
  } kKinds[] = {
      {"Item", DscOnItem, kDscSymbolItem, &tree_.items},
      {"Action", DscOnAction, kDscSymbolAction, &tree_.actions},
      {"Transact", DscOnTransact, kDscSymbolTransact, &tree_.transacts},
      {"AlertAction", DscOnAlertAction, kDscSymbolAlertAction, &tree_.alert_actions},
      {"Alert", DscOnAlert, kDscSymbolAlert, &tree_.alerts},
  };
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.name);
    // Only 0 is refused as a number. Negative numbers are accepted, and the name keeps the sign.
    EXPECT_TRUE(Run(k.handler, "-3=Neg", "{ }"));
    EXPECT_EQ(k.records->tail->number, -3);
    EXPECT_EQ(DscFindSymbol(parser_, "Neg", k.list), -3);

    // The number is checked before anything is stored, so this statement leaves no record. The
    // next one gets as far as its rows before it fails, and must not leave a record in the list
    // either.
    EXPECT_FALSE(Run(k.handler, "0=None", "{ }"));
    EXPECT_EQ(reason_, std::string(k.name) + " number is 0");
    EXPECT_FALSE(Run(k.handler, "4=Long", "{ " + std::string(kDscTokenSize, 'q') + " }"));
    EXPECT_EQ(reason_, std::string(k.name) + " token longer than 143 bytes");
    EXPECT_EQ(DscFindSymbol(parser_, "Long", k.list), 4);  // the name stays
    EXPECT_EQ(k.records->count, 1u);

    // No room for the record; then room for the record but not its row.
    for (size_t room : {size_t{0}, sizeof(DscRuleStatement)}) {
      SCOPED_TRACE(room);
      LeaveArenaRoom(room);
      const size_t used = tree_.arena.used();
      platform::test::FailAllAllocations(true);
      // Six words fill at least one row of every kind in the table, the longest being Alert with
      // six, so with enough room for the record the failure falls on the first row.
      EXPECT_FALSE(Run(k.handler, "5", "{ x x x x x x }"));
      platform::test::FailAllAllocations(false);
      EXPECT_EQ(reason_, std::string(k.name) + " out of memory");
      // Memory taken from the arena is not given back: in the second round the record has used up
      // its bytes although the statement failed. What matters is the list, whose count must not
      // change.
      EXPECT_EQ(tree_.arena.used(), used + room);
      EXPECT_EQ(k.records->count, 1u);
    }
  }
  // Names went to their own kind's list only.
  EXPECT_EQ(DscFindSymbol(parser_, "Neg", kDscSymbolJudge), 0);
}

// The rule statements of a whole description, read by the parser.
TEST(RuleDescription, ParsesEveryKindAndReportsEachDrop) {
  const std::optional<std::string> text =
      tavo_test::TryReadWholeFile(TAVO_TEST_DATA_DIR "/desc/rules/rules.dsc");
  ASSERT_TRUE(text) << "missing fixture";
  std::unique_ptr<DscParseTree, void (*)(DscParseTree*)> tree(
      DscParseText(reinterpret_cast<const BYTE*>(text->data()), text->size()), DscFreeParseTree);
  ASSERT_NE(tree, nullptr);

  std::vector<std::pair<uint32_t, std::string>> drops;
  // Line and reason are copied into pairs so that one comparison covers number, order and text of
  // the drops. A statement dropped without being expected fails the test just as a missing drop
  // does.
  for (const DscDrop& d : tree->drops) drops.emplace_back(d.line, d.reason);
  const std::vector<std::pair<uint32_t, std::string>> expected_drops = {
      {25, "Judge number is 0"},
      {26, "Judge uses unknown name Later"},
      {28, "Judge expression does not leave one value"},
      {29, "Judge expression does not leave one value"},
      {30, "Judge token longer than 143 bytes"},
      {31, "Item number is 0"},
      {32, "Action token longer than 143 bytes"},
      {33, "Exclusive token longer than 143 bytes"},
  };
  EXPECT_EQ(drops, expected_drops);

  constexpr uint16_t k1200 = 5505, k600 = 5504, k300 = 5502;
  ASSERT_EQ(tree->judges.count, 3u);
  const DscJudgeRecord* j = tree->judges.head;
  EXPECT_EQ(j->number, 1);
  EXPECT_EQ(MemoryBytes(Ops(j->program, j->program + j->size / 4)),
            Bytes({{1, kStgIdSourceOptionTypeDuplex}, {2, 1}, {3, 1}, {3, 10}}));
  j = j->next;
  EXPECT_EQ(j->number, 2);  // the value ran over two lines; Judge 1 inlined
  // Read back, the program is TVX_PrintQuality >= 1200 dpi option && (Judge 1 || TVX_Option1Step).
  // The || comes before the && because the part in parentheses is finished first; without them the
  // && would have followed Judge 1's three instructions directly.
  EXPECT_EQ(MemoryBytes(Ops(j->program, j->program + j->size / 4)),
            Bytes({{1, kStgIdPrintQuality},
                   {2, k1200},
                   {3, 8},
                   {1, kStgIdSourceOptionTypeDuplex},
                   {2, 1},
                   {3, 1},
                   {1, kStgIdSourceOptionType1Step},
                   {3, 4},
                   {3, 3},
                   {3, 10}}));
  EXPECT_EQ(j->next->number, 4);

  ASSERT_EQ(tree->items.count, 1u);
  const auto* item = static_cast<const DscItemEntry*>(tree->items.head->first_row);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->option_value, k1200);
  EXPECT_EQ(item->disable_ref, 1u);
  ASSERT_NE(item->next, nullptr);
  EXPECT_EQ(item->next->option_value, k300);
  // Both references lead to Judge 2. The one in the high-half form was written by number, the
  // plain 2 by name, and code that follows references has to accept both forms.
  EXPECT_EQ(item->next->disable_ref, 0x10002u);
  EXPECT_EQ(item->next->gray_ref, 2u);
  EXPECT_EQ(item->next->next, nullptr);

  // "Default" reads the description as it stands: the default option of
  // a closed PickOne member and the Boolean default.
  ASSERT_EQ(tree->actions.count, 1u);
  const auto* action = static_cast<const DscActionEntry*>(tree->actions.head->first_row);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->target, kStgIdPrintQuality);
  EXPECT_EQ(action->value, k600);
  ASSERT_NE(action->next, nullptr);
  EXPECT_EQ(action->next->target, kStgIdSourceOptionTypeDuplex);
  EXPECT_EQ(action->next->value, 1);
  ASSERT_NE(action->next->next, nullptr);
  EXPECT_EQ(action->next->next->target, 1002);
  EXPECT_EQ(action->next->next->target_kind, 1);

  ASSERT_EQ(tree->transacts.count, 1u);
  const auto* transact = static_cast<const DscTransactEntry*>(tree->transacts.head->first_row);
  ASSERT_NE(transact, nullptr);
  EXPECT_EQ(transact->condition_ref, 1u);
  // Action 1 is reached in both ways here: by name in the first row and by number, as 0x30001, in
  // the second.
  EXPECT_EQ(transact->actions_ref, 1u);
  ASSERT_NE(transact->next, nullptr);
  EXPECT_EQ(transact->next->condition_ref, 0u);
  EXPECT_EQ(transact->next->actions_ref, 0x30001u);

  ASSERT_EQ(tree->alert_actions.count, 1u);
  const auto* go = static_cast<const DscAlertActionEntry*>(tree->alert_actions.head->first_row);
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->member_key, StgFindIdentByName("TVX_PrintQuality")->key);
  EXPECT_EQ(go->transact_ref, 1u);
  EXPECT_EQ(go->dialog_id, 1002);
  EXPECT_EQ(go->control_id, 2030);

  ASSERT_EQ(tree->alerts.count, 1u);
  const auto* warn = static_cast<const DscAlertEntry*>(tree->alerts.head->first_row);
  ASSERT_NE(warn, nullptr);
  EXPECT_EQ(warn->judge_ref, 2u);
  EXPECT_EQ(warn->message_key, 283);  // TVX_DuplexOnMessage
  // In the Windows message box constants 48 is MB_ICONWARNING and 1 is MB_OKCANCEL.
  EXPECT_EQ(warn->icon, 48);
  EXPECT_EQ(warn->buttons, 1);
  EXPECT_EQ(warn->mode, 2);
  EXPECT_EQ(warn->alert_action_ref, 1u);

  ASSERT_EQ(tree->exclusives.count, 1u);
  const DscRule* rule = tree->exclusives.head;
  // The rule is filed under the member's key, the same number space as member_key above. The
  // references that follow are small plain numbers because they were resolved by name, with 0 for
  // those that point to nothing.
  EXPECT_EQ(rule->number, StgFindIdentByName("TVX_PrintQuality")->key);
  EXPECT_EQ(rule->disable_ref, 1u);
  EXPECT_EQ(rule->gray_ref, 0u);
  EXPECT_EQ(rule->item_ref, 1u);
  EXPECT_EQ(rule->alert_ref, 1u);
  EXPECT_EQ(rule->transact_ref, 1u);
  EXPECT_EQ(rule->second_transact_ref, 0u);
  EXPECT_EQ(rule->third_ref, 0u);
}

}  // namespace
