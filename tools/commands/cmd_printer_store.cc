// `tavo printer show|set|data`: the printer-wide settings the store keeps,
// and the printer data that holds them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/devmode/validation.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_store.h"
#include "common/env/store_undo.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/spool/spooler.h"
#include "tools/core/commands.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// Shows and changes a printer's stored settings, and lists the raw values of its printer data.
// Each command opens a PrinterSession; showing and setting work on its context, while the raw
// listing uses only its handle. Setting goes in stages: resolve every assignment, check and apply
// them to the context, then write the areas touched, undoing earlier writes if one fails. Since
// refusals are gathered before the first write, one bad value leaves the settings in the store as
// they were.
std::string Hex(const BYTE* data, DWORD size) {
  std::string out;
  char byte[4];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    out += byte;
  }
  return out;
}

// A REG_DWORD whose size is not 4 falls through to the last form and prints as TYPE4 with its
// bytes in hex.
std::string ValueLine(DWORD type, const std::vector<BYTE>& data) {
  const auto size = static_cast<DWORD>(data.size());
  if (type == REG_DWORD && size == 4) {
    // Bytes are stored lowest first: 01 02 00 00 prints 513. The top byte is widened first so that
    // its shift stays unsigned.
    const uint32_t v = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t{data[3]} << 24);
    return "REG_DWORD 4 " + std::to_string(v);
  }
  if (type == REG_SZ) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = data[2 * i] | (data[2 * i + 1] << 8);
    // Cuts at the first NUL, or keeps everything if none was stored. The size printed is still the
    // stored byte count, terminator included.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    std::string shown;
    // Control characters become '?' so that a value cannot break its one output line.
    for (char c : Utf16ToUtf8(text))
      shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return "REG_SZ " + std::to_string(size) + " " + shown;
  }
  const std::string name = type == REG_BINARY ? "REG_BINARY" : "TYPE" + std::to_string(type);
  const std::string value =
      size <= 32 ? Hex(data.data(), size) : "<" + std::to_string(size) + " bytes>";
  return name + " " + std::to_string(size) + " " + value;
}

// A number for a setting without a value list must fit its member.
// A number for a listed setting must be one of its list, taken whole.
bool FitsMember(const StgContext* ctx, const Assignment& a, const std::string& word) {
  if (a.is_text) return true;
  int64_t v = 0;
  // Parses the typed text after the first '=' again, because a.value alone does not tell whether a
  // number or a name was given.
  const bool number = ParseNumber(word.substr(word.find('=') + 1), &v);
  // Being on the list is not enough for a number: it must also equal the resolved value in 32
  // bits, so 257 resolved to 1 would be refused.
  if (a.row->side != nullptr && a.row->side->values != nullptr)
    return StgHasOptionForValue(ctx, a.row, a.value) == 1 &&
           (!number || static_cast<uint32_t>(v) == static_cast<uint32_t>(a.value));
  if (!number) return true;  // a name, already checked
  const uint32_t code = StgTypeCode(a.row->type);
  if (StgIsBitCode(code)) return v == 0 || v == 1;
  // Codes 1 to 3 are signed members of 1, 2 and 4 bytes, 4 and 5 unsigned ones of 1 and 2, and the
  // rest take the unsigned 32-bit range. So 200 is refused for code 1 and accepted for code 4.
  switch (code) {
    case 1:
      return v >= INT8_MIN && v <= INT8_MAX;
    case 2:
      return v >= INT16_MIN && v <= INT16_MAX;
    case 3:
      return v >= INT32_MIN && v <= INT32_MAX;
    case 4:
      return v >= 0 && v <= UINT8_MAX;
    case 5:
      return v >= 0 && v <= UINT16_MAX;
    default:
      return v >= 0 && v <= UINT32_MAX;
  }
}

}  // namespace

int CmdPrinterShow(const Args& args) {
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  std::vector<const StgItemRow*> shown;
  // All names are checked before anything is printed, so a wrong one gives a usage error without
  // partial output.
  for (const std::string& m : args.positional) {
    const StgItemRow* row = FindMember(ctx, m);
    if (row == nullptr) return UsageError("printer show", UnknownSetting(&ctx->tables, m));
    if (!KeptByStore(row)) return UsageError("printer show", m + " is not kept by the store");
    shown.push_back(row);
  }
  // Without names, the settings the store keeps are listed in item table order.
  if (shown.empty()) {
    for (size_t i = 0; i < ctx->tables.items.count; ++i)
      if (KeptByStore(&ctx->tables.items.rows[i])) shown.push_back(&ctx->tables.items.rows[i]);
  }
  for (const StgItemRow* row : shown)
    std::printf("%s=%s\n", MemberName(ctx, row).c_str(),
                ValueText(ctx, row, TextStyle::kPlain).c_str());
  return kExitOk;
}

int CmdPrinterSet(const Args& args) {
  // Read, changed and written under the machine-wide mutex: the chapter
  // list loaded below goes back as it was read, so no writer in another
  // process may come between.
  EnvGlobalMutexHold hold(nullptr);
  // Opened after the mutex is requested and, being declared later, closed before the hold ends.
  PrinterSession session;
  const std::string name = *args.Get("printer");
  if (std::string error = session.Open(name); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  // Runs parallel to args.positional; the loops below rely on index i meaning the same assignment
  // in both, and in old_values.
  std::vector<Assignment> assignments(args.positional.size());
  for (size_t i = 0; i < args.positional.size(); ++i) {
    bool usage = false;
    std::string error = Resolve(ctx, args.positional[i], &assignments[i], &usage);
    if (usage) return UsageError("printer set", error);
    if (!error.empty()) return Fail(error);
    if (!KeptByStore(assignments[i].row))
      return UsageError("printer set",
                        MemberName(ctx, assignments[i].row) + " is not kept by the store");
  }
  // The store's write of area 3 also saves the chapter settings and list
  // the context holds: the context loads them first, as every sheet and
  // companion context does, so they are written back unchanged.
  if (std::any_of(assignments.begin(), assignments.end(),
                  [](const Assignment& a) { return StgTypeArea(a.row->type) == 3; }))
    StgLoadGroupDataOnce(ctx);
  // Taken before anything is applied, in the same text style as the comparison at the end; another
  // style would report changes that did not happen.
  std::vector<std::string> old_values;
  for (const Assignment& a : assignments)
    old_values.push_back(ValueText(ctx, a.row, TextStyle::kQuoted));
  std::vector<std::string> refused;
  for (size_t i = 0; i < assignments.size(); ++i) {
    const Assignment& a = assignments[i];
    Outcome outcome;
    // A refused value is noted and skipped so that one run reports every refusal, whereas an error
    // from ApplyUndescribed ends the command at once.
    if (!FitsMember(ctx, a, args.positional[i])) {
      outcome.result = kStgValueRefused;
      outcome.reason = "the value does not fit the setting";
      refused.push_back(RefusalLine(a, outcome));
      continue;
    }
    // The value list (or the member's width), checked above, is all most
    // printer-wide settings have to allow.
    if (std::string error = ApplyUndescribed(ctx, a, &outcome); !error.empty()) return Fail(error);
    if (outcome.result != kStgValueAccepted) refused.push_back(RefusalLine(a, outcome));
  }
  // Up to here the new values exist only in the session's context, so leaving needs no undo.
  if (!refused.empty()) {
    for (const std::string& line : refused) std::printf("%s\n", line.c_str());
    return kExitFailure;
  }
  // The stores' own answers decide: a write that fails (a full or
  // read-only disk) refuses the whole command and every value written
  // before it is put back.
  EnvStoreUndo undo;
  // Each area is written at most once, and only if an assignment belongs to it: two settings of
  // area 1 and one of area 3 give two writes, area 1 first.
  for (int area : {2, 1, 3}) {
    if (std::none_of(assignments.begin(), assignments.end(), [area](auto& a) {
          return static_cast<int>(StgTypeArea(a.row->type)) == area;
        }))
      continue;
    if (EnvWriteSettingsClass(session.handle(), ctx, area, 0)) continue;
    // Saved before the undo, whose own calls may replace the last error.
    const DWORD error = GetLastError();
    undo.Undo();
    const std::string store = area == 2 ? "the printer data of '" + name + "' in " +
                                              platform::PrinterDataFile(session.handle())
                                        : Utf16ToUtf8(EnvGetPrivateIniPath(ctx));
    // Put back so that the failed write's error is the current one again when the message is made.
    SetLastError(error);
    return Fail(WriteFailure(store) + NotPutBack(undo.not_put_back(), "the values"));
  }
  for (size_t i = 0; i < assignments.size(); ++i) {
    const std::string now = ValueText(ctx, assignments[i].row, TextStyle::kQuoted);
    // A setting given the value it already had prints nothing.
    if (now != old_values[i])
      std::printf("%s %s %s\n", MemberName(ctx, assignments[i].row).c_str(), old_values[i].c_str(),
                  now.c_str());
  }
  return kExitOk;
}

int CmdPrinterData(const Args& args) {
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  struct Value {
    std::string name;
    std::string line;
  };
  std::vector<Value> values;
  DWORD name_max = 0, data_max = 0, type = 0;
  // With both buffer sizes zero, this call returns the largest name and data sizes in bytes
  // instead of a value.
  if (EnumPrinterDataW(session.handle(), 0, nullptr, 0, &name_max, &type, nullptr, 0, &data_max) ==
      ERROR_SUCCESS) {
    // Bytes to characters plus one spare: 26 bytes give 14 elements. Data gets at least one byte,
    // so its buffer is never empty.
    std::vector<WCHAR> name(name_max / 2 + 1, 0);
    std::vector<BYTE> data(std::max<DWORD>(data_max, 1));
    // Ends at the first index that does not succeed, whatever the error is.
    for (DWORD index = 0;; ++index) {
      DWORD got_name = 0, got_data = 0;
      if (EnumPrinterDataW(session.handle(), index, name.data(),
                           static_cast<DWORD>(name.size() * 2), &got_name, &type, data.data(),
                           static_cast<DWORD>(data.size()), &got_data) != ERROR_SUCCESS)
        break;
      const std::vector<BYTE> value(data.begin(),
                                    data.begin() + std::min<size_t>(got_data, data.size()));
      const std::string text = Utf16ToUtf8(name.data());
      values.push_back({text, text + " " + ValueLine(type, value)});
    }
  }
  // Ordered by the name's UTF-8 bytes, so the output does not follow the enumeration order.
  std::sort(values.begin(), values.end(),
            [](const Value& a, const Value& b) { return a.name < b.name; });
  for (const Value& v : values) std::printf("%s\n", v.line.c_str());
  return kExitOk;
}

}  // namespace tavo_cli
