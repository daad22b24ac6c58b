// `tavo pjl`: the PJL-command interface as a companion tool uses it. The
// printer's TAVOEXC.DLL is loaded from its driver directory; every buffer
// handed to it is followed by guard bytes that must be unchanged after each
// call, and is sized by a first call that asks only for the size.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/stg/api_command_table.h"
#include "common/stg/pjl_command_table.h"
#include "exclude/api_exports.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/system/codepage.h"
#include "platform/system/module.h"
#include "platform/win32.h"
#include "tools/core/commands.h"
#include "tools/core/did_you_mean.h"
#include "tools/core/exc_module.h"
#include "tools/core/file_io.h"
#include "tools/core/number_words.h"
#include "tools/core/printer_session.h"
#include "tools/core/printer_wide.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// A size the interface answers beyond this is not believed.
constexpr int kMaxAnswer = 1 << 20;

// The exports' own types, from the module's header: a call through a
// pointer of another type is refused by the compiler's function-type check.
using GetExclusiveFn = decltype(&ExcGetExclusive);
using FreeExclusiveFn = decltype(&ExcFreeExclusive);
using NamedFn = decltype(&ExcGetPrinterOption);
using IniFn = decltype(&ExcGetIniFileName);
using DevmodeFn = decltype(&ExcGetDriverDevmode);
using TextInFn = decltype(&ExcSetCommandBase);
using TextOutFn = decltype(&ExcGetCommandBase);
using ValueFn = decltype(&ExcGetCommandValue);
using StampsFn = decltype(&ExcGetWaterMarkList);
static_assert(std::is_same_v<NamedFn, decltype(&ExcGetPrinterValue)> &&
              std::is_same_v<TextInFn, decltype(&ExcUpdateCommand)> &&
              std::is_same_v<TextOutFn, decltype(&ExcGetCommandChange)>);
// A base text or update file is read up to this size.
constexpr size_t kMaxTextFile = 1 << 20;

// The module of the printer's driver directory with the interface's exports.
class PjlModule {
 public:
  std::string Load(const std::string& printer) {
    if (std::string error = module_.Load(printer); !error.empty()) return error;
    module_.Find("ExcGetExclusive", &get_exclusive);
    module_.Find("ExcFreeExclusive", &free_exclusive);
    module_.Find("ExcGetPrinterOption", &get_option);
    module_.Find("ExcGetPrinterValue", &get_value);
    module_.Find("ExcGetIniFileName", &get_ini);
    module_.Find("ExcGetDriverDevmode", &get_devmode);
    module_.Find("ExcSetCommandBase", &set_base);
    module_.Find("ExcGetCommandBase", &get_base);
    module_.Find("ExcUpdateCommand", &update);
    module_.Find("ExcGetCommandChange", &get_change);
    module_.Find("ExcGetCommandValue", &get_command_value);
    module_.Find("ExcGetWaterMarkList", &get_stamps);
    return module_.MissingExport();
  }

  GetExclusiveFn get_exclusive = nullptr;
  FreeExclusiveFn free_exclusive = nullptr;
  NamedFn get_option = nullptr;
  NamedFn get_value = nullptr;
  IniFn get_ini = nullptr;
  DevmodeFn get_devmode = nullptr;
  TextInFn set_base = nullptr;
  TextOutFn get_base = nullptr;
  TextInFn update = nullptr;
  TextOutFn get_change = nullptr;
  ValueFn get_command_value = nullptr;
  StampsFn get_stamps = nullptr;

 private:
  ExcModule module_;
};

// One size-then-copy answer: the call asked for the size, then with a
// buffer of exactly that size. The bytes, or an error text.
template <typename Call>
std::string Ask(const char* what, Call call, std::string* bytes) {
  int size = -1;
  int result = call(0, nullptr, &size);
  if (result == -1) return std::string(what) + ": the module answered -1";
  if (size == 0 && result == 0) return "";
  if (result != 1 || size < 0 || size > kMaxAnswer)
    return std::string(what) + ": the module answered " + std::to_string(result) + " with size " +
           std::to_string(size);
  GuardedBuffer buffer(static_cast<size_t>(size));
  int again = -1;
  result = call(buffer.length(), buffer.chars(), &again);
  if (!buffer.GuardsIntact()) return std::string(what) + ": the module wrote past the buffer";
  if (result != 0 || again != size)
    return std::string(what) + ": the module answered " + std::to_string(result);
  bytes->assign(buffer.chars(), static_cast<size_t>(size));
  return "";
}

// The NUL-separated words of a list answer.
std::vector<std::string> Words(const std::string& bytes) {
  std::vector<std::string> words;
  for (size_t i = 0; i < bytes.size() && bytes[i] != 0;) {
    words.emplace_back(bytes.c_str() + i);
    i += words.back().size() + 1;
  }
  return words;
}

// One operation of `tavo pjl` with its words.
struct PjlOp {
  std::string op;
  std::vector<std::string> words;
};

// Splits the positional words into operations: option, value, base,
// update, update-file, values, selectable and stamps take one word;
// base-set takes the NAME=VALUE words that follow it; change and text take
// none.
std::string ParsePjlOps(const std::vector<std::string>& words, std::vector<PjlOp>* ops) {
  for (size_t i = 0; i < words.size();) {
    PjlOp op{words[i++], {}};
    if (op.op == "change" || op.op == "text") {
      // no words
    } else if (op.op == "base-set") {
      while (i < words.size() && words[i].find('=') != std::string::npos)
        op.words.push_back(words[i++]);
      if (op.words.empty()) return "base-set needs NAME=VALUE words";
    } else if (op.op == "option" || op.op == "value" || op.op == "base" || op.op == "update" ||
               op.op == "update-file" || op.op == "values" || op.op == "selectable") {
      if (i >= words.size()) return "each operation takes one name";
      op.words.push_back(words[i++]);
      if (op.op == "update" && op.words[0].find('=') == std::string::npos)
        return "update needs NAME=VALUE";
    } else if (op.op == "stamps") {
      if (i >= words.size() || (words[i] != "text" && words[i] != "image"))
        return "stamps takes text or image";
      op.words.push_back(words[i++]);
    } else {
      return "unknown operation '" + op.op + "'";
    }
    ops->push_back(std::move(op));
  }
  return "";
}

// The command table's rows an operation's name must be in: printer options,
// printer values, or commands.
uint64_t MaskOfOperation(const std::string& op) {
  if (op == "option") return kApiMaskPrinterOption;
  if (op == "value") return kApiMaskPrinterValue;
  if (op == "values" || op == "selectable") return kApiMaskCommand;
  return 0;
}

// A name the command table does not know for its operation is refused
// before the module is loaded: the module answers it with nothing, which
// reads as success. An error text, empty when every name is known.
std::string CheckPjlNames(const std::vector<PjlOp>& ops) {
  const ApiCommandTable* table = ApiGetBuiltinCommandTable();
  for (const PjlOp& op : ops) {
    const uint64_t mask = MaskOfOperation(op.op);
    if (mask == 0) continue;
    std::vector<std::string_view> names;
    bool known = false;
    for (uint64_t i = 0; i < table->count; ++i) {
      const ApiCommandDef& row = table->rows[i];
      if (row.name == nullptr || (row.mask & mask) == 0) continue;
      names.emplace_back(row.name);
      known = known || op.words[0] == row.name;
    }
    if (!known)
      return "no " +
             std::string(op.op == "option"  ? "printer option"
                         : op.op == "value" ? "printer value"
                                            : "command") +
             " named '" + op.words[0] + "' in the PJL command table" +
             DidYouMean(op.words[0], names);
  }
  return "";
}

// "@PJL SET NAME = VALUE" CR LF of a NAME=VALUE word.
std::string SetLine(const std::string& word) {
  const size_t eq = word.find('=');
  return "@PJL SET " + AnsiName(word.substr(0, eq)) + " = " + AnsiName(word.substr(eq + 1)) +
         "\r\n";
}

// A text file's bytes, `-` for standard input.
std::optional<std::string> ReadText(const std::string& path, std::string* error) {
  if (path != "-") return ReadInputFile(path, kMaxTextFile, error);
  // Read a piece at a time and stop past the bound: a pipe that never ends
  // must not be taken whole before it is refused.
  std::string bytes;
  char piece[65536];
  while (bytes.size() <= kMaxTextFile && std::cin.read(piece, sizeof piece).gcount() > 0)
    bytes.append(piece, static_cast<size_t>(std::cin.gcount()));
  if (bytes.size() > kMaxTextFile) {
    *error = "standard input is larger than " + std::to_string(kMaxTextFile) + " bytes";
    return std::nullopt;
  }
  return bytes;
}

// Prints each line of a text, without its CR LF, after `tag`.
void PrintLines(const char* tag, const std::string& text) {
  size_t start = 0;
  while (start < text.size() && text[start] != '\0') {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = line.c_str();  // up to the NUL
    if (!line.empty()) std::printf("%s %s\n", tag, line.c_str());
    start = end + 1;
  }
}

}  // namespace

int CmdPjl(const Args& args) {
  std::vector<PjlOp> ops;
  if (std::string error = ParsePjlOps(args.positional, &ops); !error.empty())
    return UsageError("pjl", error);
  if (std::string error = CheckPjlNames(ops); !error.empty()) return Fail(error);
  const std::string printer = *args.Get("printer");
  PjlModule api;
  if (std::string error = api.Load(printer); !error.empty()) return Fail(error);
  // Opening the handle refreshes the printer's configuration over bidi when
  // no result is recorded yet.
  const RefreshReport refresh(printer, args.Has("raw"));
  ApiExclusiveHandle* handle = api.get_exclusive(AnsiName(printer).c_str());
  if (handle == nullptr)
    return Fail("the module cannot open an exclusive handle for '" + printer + "'");
  std::string error;
  bool refused = false;
  for (const PjlOp& op : ops) {
    if (op.op == "option" || op.op == "value") {
      const std::string name = AnsiName(op.words[0]);
      const bool option = op.op == "option";
      std::string bytes;
      error = Ask(
          op.op.c_str(),
          [&](int length, char* buffer, int* size) {
            return (option ? api.get_option : api.get_value)(handle, name.c_str(), length, buffer,
                                                             size);
          },
          &bytes);
      if (!error.empty()) break;
      if (option) {
        for (const std::string& word : Words(bytes))
          std::printf("option %s %s\n", op.words[0].c_str(), word.c_str());
      } else {
        // A value with no text still answers: `-` stands for none.
        const bool none = bytes.empty() || bytes[0] == 0;
        std::printf("value %s %s\n", op.words[0].c_str(), none ? "-" : bytes.c_str());
      }
    } else if (op.op == "values" || op.op == "selectable") {
      const std::string name = AnsiName(op.words[0]);
      const int only = op.op == "selectable" ? 1 : 0;
      std::string bytes;
      error = Ask(
          op.op.c_str(),
          [&](int length, char* buffer, int* size) {
            return api.get_command_value(handle, name.c_str(), only, length, buffer, size);
          },
          &bytes);
      if (!error.empty()) break;
      for (const std::string& word : Words(bytes))
        std::printf("%s %s %s\n", op.op.c_str(), op.words[0].c_str(), word.c_str());
    } else if (op.op == "stamps") {
      const int kind = op.words[0] == "text" ? 0 : 1;
      std::string bytes;
      error = Ask(
          "stamps",
          [&](int length, char* buffer, int* size) {
            return api.get_stamps(handle, kind, length, buffer, size);
          },
          &bytes);
      if (!error.empty()) break;
      // One NUL-ended block per stamp; an empty block ends the list.
      for (const std::string& block : Words(bytes)) {
        PrintLines("stamp", block);
        std::printf("stamp-end\n");
      }
    } else if (op.op == "base" || op.op == "base-set" || op.op == "update" ||
               op.op == "update-file") {
      std::string text;
      if (op.op == "base" || op.op == "update-file") {
        std::optional<std::string> read = ReadText(op.words[0], &error);
        if (!read) break;
        text = *read;
      } else {
        for (const std::string& word : op.words) text += SetLine(word);
      }
      const bool base = op.op == "base" || op.op == "base-set";
      int size = -1;
      const int result = (base ? api.set_base : api.update)(handle, text.c_str(), &size);
      const char* tag = base ? "base" : "update";
      std::printf("%s result %d\n", tag, result);
      std::printf("%s change-size %d\n", tag, size);
      if (result < 0) refused = true;
    } else {
      const bool change = op.op == "change";
      std::string bytes;
      error = Ask(
          op.op.c_str(),
          [&](int length, char* buffer, int* size) {
            return (change ? api.get_change : api.get_base)(handle, length, buffer, size);
          },
          &bytes);
      if (!error.empty()) break;
      PrintLines(change ? "change" : "text", bytes);
    }
  }
  api.free_exclusive(handle);
  if (!error.empty()) return Fail(error);
  return refused ? Fail("the module refused a text (a negative result above)") : kExitOk;
}

int CmdPjlIni(const Args& args) {
  const std::string printer = *args.Get("printer");
  PjlModule api;
  if (std::string error = api.Load(printer); !error.empty()) return Fail(error);
  const std::string name = AnsiName(printer);
  std::string bytes;
  std::string error = Ask(
      "ini",
      [&](int length, char* buffer, int* size) {
        return api.get_ini(name.c_str(), length, buffer, size);
      },
      &bytes);
  if (!error.empty()) return Fail(error);
  std::printf("ini %s\n", bytes.c_str());
  return kExitOk;
}

int CmdPjlDevmode(const Args& args) {
  const std::string printer = *args.Get("printer");
  int64_t mode = 1;
  if (auto given = args.Get("mode")) {
    if (int rc = ReadNumberWord("pjl devmode", "--mode", *given, INT32_MIN, INT32_MAX, &mode);
        rc != kExitOk)
      return rc;
  }
  PjlModule api;
  if (std::string error = api.Load(printer); !error.empty()) return Fail(error);
  const std::string name = AnsiName(printer);
  const int m = static_cast<int>(mode);
  int size = -1;
  int result = api.get_devmode(name.c_str(), m, 0, nullptr, &size);
  if (result == 1 && size > 0 && size <= kMaxAnswer) {
    GuardedBuffer buffer(static_cast<size_t>(size));
    result = api.get_devmode(name.c_str(), m, buffer.length(), buffer.chars(), &size);
    if (!buffer.GuardsIntact()) return Fail("devmode: the module wrote past the buffer");
    if (result == 0) {
      if (std::string error =
              WriteOutputFile(*args.Get("output"), std::string_view(buffer.chars(), buffer.size()));
          !error.empty())
        return Fail(error);
    }
  }
  if (result == -1) return Fail("devmode: the module answered -1 for mode " + std::to_string(m));
  std::printf("result %d\n", result);
  std::printf("size %d\n", size);
  return result == 0 ? kExitOk : kExitFailure;
}

}  // namespace tavo_cli
