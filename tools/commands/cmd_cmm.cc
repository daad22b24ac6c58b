// `tavo cmm list|add|delete --printer NAME`: the user's colour-matching
// list of the display language in the private INI, through the list's own
// steps: entries are read through the settings the profile dialog binds
// (the name in wdmUserSetName, the path in wdmColorProfilePath), an entry is
// added by the list's add command as the dialog sends it.
#include <cstdio>
#include <string>

#include "common/devmode/color_matching_list.h"
#include "common/devmode/list_request.h"
#include "common/env/directories.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "tools/core/commands.h"
#include "tools/core/file_io.h"
#include "tools/core/number_words.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// The add command the profile dialog sends.
constexpr uint16_t kAddCommand = 111;

// A name as plain text: control characters as \xNN, as settings show it.
std::string Plain(const WCHAR* text) { return OneLine(Utf16ToUtf8(text)); }

std::string EntryLine(StgContext* ctx, int32_t n) {
  // The name as a companion tool reads it (request 1); the path, which no
  // request hands out, through the entry's file setting.
  WCHAR name[kStgCmmTextChars + 1] = {};
  StgListRequestRecord request{};
  request.r[0] = n;
  request.text = name;
  request.text_capacity = std::size(name);
  const bool named = StgListRequest(ctx, kStgListCmmName, &request) != 0;
  StgLoadColorMatchingEntry(ctx, n);
  const StgItemRow* path = StgGetControlBoundSetting(ctx, StgFindCmmFileControl(ctx));
  return std::to_string(n) + "\t" + (named ? Plain(name) : std::string("-")) + "\t" +
         (path != nullptr ? ValueText(ctx, path, TextStyle::kPlain) : std::string("-"));
}

// Puts `value` into the text setting `row`; an error text when the setting
// cannot hold it as given (too long, or not in the ANSI code page).
std::string PutText(StgContext* ctx, const StgItemRow* row, const std::string& option,
                    const std::string& value) {
  if (row == nullptr) return "the printer's dialog table has no " + option + " control";
  // An INI value is one line: a control character could not be stored.
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7f) return "--" + option + " holds a control character";
  const std::u16string wide = Utf8ToUtf16(value);
  if (StgSetStringValue(ctx, row, wide.c_str()) == nullptr) return "cannot set --" + option;
  WCHAR back[kStgCmmTextChars * 2 + 2] = {};
  StgGetStringValue(ctx, row, back, std::size(back));
  if (std::u16string(back) != wide)
    return "--" + option + " does not fit its setting (" +
           std::to_string(StgTypeSize(row->type) - 1) + " bytes in the ANSI code page)";
  return "";
}

}  // namespace

int CmdCmmList(const Args& args) {
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  StgListRequestRecord counted{};
  StgListRequest(ctx, kStgListCmmCount, &counted);
  const int32_t count = counted.r[0];
  std::printf("count %d max %d default %d\n", count, StgGetColorMatchingMax(ctx),
              StgGetColorMatchingDefault(ctx));
  for (int32_t n = 0; n < count; ++n) std::printf("%s\n", EntryLine(ctx, n).c_str());
  return kExitOk;
}

int CmdCmmAdd(const Args& args) {
  EnvGlobalMutexHold hold(nullptr);
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  const int32_t count = StgGetColorMatchingCount(ctx);
  const int32_t max = StgGetColorMatchingMax(ctx);
  if (count >= max) return Fail("the colour-matching list is full (" + std::to_string(max) + ")");
  const StgItemRow* name = StgGetControlBoundSetting(ctx, StgFindCmmNameControl(ctx));
  const StgItemRow* path = StgGetControlBoundSetting(ctx, StgFindCmmFileControl(ctx));
  if (std::string error = PutText(ctx, name, "name", *args.Get("name")); !error.empty())
    return Fail(error);
  if (std::string error = PutText(ctx, path, "file", *args.Get("file")); !error.empty())
    return Fail(error);
  // As the profile dialog: an entry names a profile file that is there,
  // by the machine's path, as the driver will open it.
  const std::string file = *args.Get("file");
  if (!IsDrivePath(file))
    return UsageError(
        "cmm add", "--file '" + OneLine(file) + "' is not a drive path of the machine (C:\\...)");
  if (!EnvFileExists(Utf8ToUtf16(file).c_str()))
    return Fail("no file '" + OneLine(file) + "' on the machine");
  const std::string wanted =
      ValueText(ctx, name, TextStyle::kPlain) + "\t" + ValueText(ctx, path, TextStyle::kPlain);
  SetLastError(0);
  StgNotifySettingChanged(ctx, kAddCommand);
  const DWORD error = GetLastError();
  if (StgGetColorMatchingCount(ctx) != count + 1) {
    SetLastError(error);
    return Fail(WriteFailure("the colour-matching list"));
  }
  // The entry as the list now holds it.
  const std::string line = EntryLine(ctx, count);
  if (line != std::to_string(count) + "\t" + wanted)
    return Fail("cannot write entry " + std::to_string(count) + " of the colour-matching list");
  std::printf("%s\n", line.c_str());
  return kExitOk;
}

int CmdCmmDelete(const Args& args) {
  int64_t n = 0;
  if (int rc = ReadNumberWord("cmm delete", "N", args.positional[0], 0, UINT32_MAX, &n);
      rc != kExitOk)
    return rc;
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  EnvGlobalMutexHold hold(ctx);
  const int32_t count = StgGetColorMatchingCount(ctx);
  if (n >= count)
    return Fail("no entry " + std::to_string(n) + " (count " + std::to_string(count) + ")");
  StgDeleteColorMatchingEntry(ctx, static_cast<int32_t>(n));
  if (StgGetColorMatchingCount(ctx) != count - 1)
    return Fail(WriteFailure("the colour-matching list"));
  std::printf("count %d\n", count - 1);
  return kExitOk;
}

}  // namespace tavo_cli
