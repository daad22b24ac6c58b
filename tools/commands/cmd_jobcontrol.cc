// `tavo jobcontrol load|store|read`: the job's user fields moved between a
// printer's settings and its job-control library.
//   load --printer NAME [--devmode FILE] [--mask HEX] [-o OUT]
//   store --printer NAME [--devmode FILE] [--mask HEX] [--erase] [member=value ...]
//   read --printer NAME ITEM
// Passwords and keys print as <secret>.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/validation.h"
#include "common/env/job_control.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/number_words.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// --mask: hexadecimal, with or without 0x, within the 14 field bits.
// The --mask, hex with or without 0x; kExitOk, or the exit status after
// the error line (a bit past the fields is out of range: all fields are the
// low bits).
int ParseMask(const char* path, const Args& args, uint32_t* mask) {
  *mask = kEnvJcAllFields;
  const std::optional<std::string> text = args.Get("mask");
  if (!text) return kExitOk;
  std::string digits = *text;
  if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits = digits.substr(2);
  int64_t n = 0;
  if (int rc = ReadNumberWord(path, "--mask", digits, 0, kEnvJcAllFields, &n, NumberForm::kHex);
      rc != kExitOk)
    return rc;
  *mask = static_cast<uint32_t>(n);
  return kExitOk;
}

// Rows of the mask that load into a setting.
std::vector<const EnvJobControlRow*> LoadRows(uint32_t mask) {
  std::vector<const EnvJobControlRow*> rows;
  for (size_t i = 0; i < kEnvJobControlRowCount; ++i) {
    const EnvJobControlRow& row = EnvJobControlRows()[i];
    if ((row.bit & mask) != 0 && row.item < 256) rows.push_back(&row);
  }
  return rows;
}

bool IsJobField(uint32_t id) {
  for (size_t i = 0; i < kEnvJobControlRowCount; ++i)
    if (EnvJobControlRows()[i].setting == id && EnvJobControlRows()[i].item < 256) return true;
  return false;
}

}  // namespace

int CmdJobControlLoad(const Args& args) {
  uint32_t mask = 0;
  if (int rc = ParseMask("jobcontrol load", args, &mask); rc != kExitOk) return rc;
  PrinterSession session;
  if (std::string error = OpenWithDevmode(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  const uint32_t result = EnvJobControlLoadFields(ctx, mask);
  std::vector<const StgItemRow*> loaded;
  for (const EnvJobControlRow* row : LoadRows(mask)) {
    const StgItemRow* setting = StgFindEntry(&ctx->tables, row->setting);
    if (setting == nullptr) continue;
    loaded.push_back(setting);
    std::printf("%s=%s\n", MemberName(ctx, setting).c_str(),
                ValueText(ctx, setting, TextStyle::kPlain).c_str());
  }
  std::printf("result %u\n", result);
  if (const std::optional<std::string> out = args.Get("output")) {
    if (std::string error = FinishDevmode(session, loaded); !error.empty()) return Fail(error);
    if (std::string error = WriteDevmode(session, *out); !error.empty()) return Fail(error);
  }
  return result == 0 ? kExitOk : kExitFailure;
}

int CmdJobControlStore(const Args& args) {
  uint32_t mask = 0;
  if (int rc = ParseMask("jobcontrol store", args, &mask); rc != kExitOk) return rc;
  PrinterSession session;
  if (std::string error = OpenWithDevmode(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  std::vector<Assignment> assignments(args.positional.size());
  for (size_t i = 0; i < args.positional.size(); ++i) {
    bool usage = false;
    std::string error = Resolve(ctx, args.positional[i], &assignments[i], &usage);
    if (usage) return UsageError("jobcontrol store", error);
    if (!error.empty()) return Fail(error);
  }
  bool refusals = false;
  for (const Assignment& a : assignments) {
    // The job's user fields are the user's texts, which a description does
    // not describe: they are taken as they are.
    if (a.is_text && IsJobField(a.id)) {
      if (StgSetStringValue(ctx, a.row, a.text.c_str()) == nullptr)
        return Fail("cannot set " + a.shown);
      continue;
    }
    Outcome outcome;
    if (std::string error = Apply(ctx, a, &outcome); !error.empty()) return Fail(error);
    if (outcome.result != kStgValueAccepted) {
      std::printf("%s\n", RefusalLine(a, outcome).c_str());
      refusals = true;
    }
  }
  uint32_t result = 0;
  if (args.Has("erase")) {
    // Erase mode runs on a session of its own: open, store, close.
    result = EnvJobControlEvent(ctx, kEnvJcEventOpen, 0);
    if (result == 0) EnvJobControlEvent(ctx, kEnvJcEventErase, mask);
    EnvJobControlEvent(ctx, kEnvJcEventClose, 0);
  } else {
    result = EnvJobControlStoreFields(ctx, mask);
  }
  if (result == 0) {
    for (size_t i = 0; i < kEnvJobControlRowCount; ++i)
      if ((EnvJobControlRows()[i].bit & mask) != 0)
        std::printf("item %u\n", EnvJobControlRows()[i].item);
  }
  std::printf("result %u\n", result);
  return result == 0 && !refusals ? kExitOk : kExitFailure;
}

int CmdJobControlRead(const Args& args) {
  const std::string& word = args.positional[0];
  if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos)
    return UsageError("jobcontrol read", "bad item: " + word);
  const auto item = static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 10));
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  const EnvJobControlRow* row = EnvJobControlFindRow(item);
  if (row != nullptr && row->chars == 0) {
    uint32_t number = 0;
    if (!EnvJobControlReadItem(session.handle(), item, kEnvJcValueNumber, &number, sizeof(number)))
      return Fail("item " + word + " refused or empty");
    std::printf("item %u %u\n", item, number);
    return kExitOk;
  }
  // The item's own size, or what any item of the map may hold.
  std::vector<WCHAR> text(row != nullptr ? row->chars : 256, 0);
  if (!EnvJobControlReadItem(session.handle(), item, kEnvJcValueText, text.data(),
                             static_cast<uint32_t>(text.size() * sizeof(WCHAR))) ||
      text[0] == 0)
    return Fail("item " + word + " refused or empty");
  std::string value = Utf16ToUtf8(text.data());
  if (EnvJobControlIsSecretItem(item)) {
    value = "<secret>";
  } else {
    value = OneLine(value);
  }
  std::printf("item %u %s\n", item, value.c_str());
  return kExitOk;
}

}  // namespace tavo_cli
