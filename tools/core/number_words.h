// Numbers on the `tavo` command line, judged by one rule in every command:
// a word that is not a number of the form asked for is a usage error (exit
// status 2, the command line itself is wrong), and a well-formed number the
// command cannot use, outside its range, is a failure (exit status 1).
#ifndef TOOLS_CORE_NUMBER_WORDS_H_
#define TOOLS_CORE_NUMBER_WORDS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace tavo_cli {

enum class NumberForm {
  kDecimal,       // an optional '-', then digits
  kDecimalOrHex,  // also 0x and hex digits
  kHex,           // hex digits alone (a mask)
};

// The number a word spells in `form`, or nullopt when it spells none (or
// one past 64 bits).
std::optional<int64_t> SpelledNumber(const std::string& word, NumberForm form);

// Reads `word` as a number of `form` within [low, high] for the command of
// `path`. kExitOk with *out; else the one error line is printed and its
// exit status returned: "bad WHAT 'WORD': not a number" (usage), or "WHAT
// WORD is out of range (LOW-HIGH)" (failure).
int ReadNumberWord(const char* path, const std::string& what, const std::string& word, int64_t low,
                   int64_t high, int64_t* out, NumberForm form = NumberForm::kDecimal);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_NUMBER_WORDS_H_
