// `tavo bidi query|show|trays`: the bidirectional auto-configuration of a
// printer, as the companion interface's refresh runs it, where its result is
// kept, and the device's default trays copied into a job's settings.
//   query --printer NAME [--partial]
//   show --printer NAME
//   trays --printer NAME [--devmode FILE] -o OUT
// `tavo` plays the companion interface here: its context carries the
// per-handle state, so a failed library call's status is printed as the
// interface's get-last-error call would report it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/env/bidi.h"
#include "common/env/bidi_items.h"
#include "common/env/bidi_store.h"
#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/printer_session.h"
#include "tools/core/printer_wide.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// Runs a printer's bidirectional update, shows the values stored from it, and copies default trays
// into a job's settings. CmdBidiQuery first lets PrintReport question the device over a binding of
// its own, then runs the update, prints the settings it changed and has Reason turn the stop code
// into success or an error. CmdBidiQuery and CmdBidiTrays both compare setting texts taken before
// and after the change, so the first snapshot must precede the library call. Numbers converts raw
// device answers into 32-bit values and drops an incomplete tail, so 10 bytes give two numbers.
std::vector<uint32_t> Numbers(const std::vector<uint8_t>& answer) {
  std::vector<uint32_t> out(answer.size() / sizeof(uint32_t));
  if (!out.empty()) std::memcpy(out.data(), answer.data(), out.size() * sizeof(uint32_t));
  return out;
}

// An 8-bit text the device reported, printable: control bytes as \xNN.
std::string Printable(const std::vector<uint8_t>& answer) {
  std::string out;
  for (uint8_t c : answer) {
    // The text ends at the first zero byte even when the answer is longer. Bytes from 0x80 up pass
    // through unchanged, while 0x1B becomes the four characters \x1B.
    if (c == 0) break;
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// What the device reports, read through the driver's own binding. Nothing
// is printed when the library or the device is not there (the update says
// why).
void PrintReport(StgContext* ctx) {
  EnvBidiBinding binding;
  if (!EnvBidiBind(ctx, &binding)) return;
  uint32_t status = 0;
  // The call must succeed and the status must be nonzero before the device is asked anything. From
  // here on, each way out has to unbind the library.
  if (!EnvBidiOpen(ctx, &binding, &status) || status == 0) {
    EnvBidiUnbind(&binding);
    return;
  }
  WCHAR model[kEnvBidiModelChars] = {};
  if (binding.api.model(binding.device, 0, model, kEnvBidiModelChars)) {
    // The last character is forced to zero, so the conversion ends inside the buffer even if the
    // model name filled it.
    model[kEnvBidiModelChars - 1] = 0;
    std::printf("reported model %s\n", Utf16ToUtf8(model).c_str());
  }
  EnvBidiResult result = nullptr;
  uint64_t aux = 0;
  // A query that returns false is still read when the last error is kEnvBidiErrorSemIsSet. The
  // error has to be fetched directly after the query, before another call can replace it.
  if (binding.api.query(binding.device, &result, kEnvBidiQueryFull, &aux) ||
      GetLastError() == kEnvBidiErrorSemIsSet) {
    std::vector<uint8_t> answer;
    // All reads share one answer buffer, so each answer is converted to numbers before the next
    // read.
    EnvBidiReadItem(&binding.api, result, kEnvBidiItemTrays, 0, &answer);
    const std::vector<uint32_t> trays = Numbers(answer);
    EnvBidiReadItem(&binding.api, result, kEnvBidiItemTrayPaper, 0, &answer);
    const std::vector<uint32_t> paper = Numbers(answer);
    EnvBidiReadItem(&binding.api, result, kEnvBidiItemTrayMedia, 0, &answer);
    const std::vector<uint32_t> media = Numbers(answer);
    EnvBidiReadItem(&binding.api, result, kEnvBidiItemTrayAttributes, 0, &answer);
    const std::vector<uint32_t> attributes = Numbers(answer);
    // The tray list decides how many lines are printed. If a parallel list is shorter, its missing
    // values count as 0: with three trays and two papers, the third tray shows paper 0.
    auto at = [](const std::vector<uint32_t>& v, size_t i) { return i < v.size() ? v[i] : 0u; };
    for (size_t i = 0; i < trays.size(); ++i)
      std::printf("reported tray %u paper %u media %u attributes 0x%X\n", trays[i], at(paper, i),
                  at(media, i), at(attributes, i));
    EnvBidiReadItem(&binding.api, result, kEnvBidiItemOptions, 0, &answer);
    for (uint32_t option : Numbers(answer)) std::printf("reported option %u\n", option);
    // A positive return alone is not enough, because an answer shorter than four bytes gives no
    // number to index.
    if (EnvBidiReadItem(&binding.api, result, kEnvBidiItemMemory, 0, &answer) > 0 &&
        !Numbers(answer).empty())
      std::printf("reported memory %u\n", Numbers(answer)[0]);
    if (EnvBidiReadItem(&binding.api, result, kEnvBidiItemSystemVersion, 16, &answer) > 0)
      std::printf("reported system-version %s\n", Printable(answer).c_str());
    // The selection is given the address of result and may replace it, so the reads that need the
    // full query's result come first.
    if (binding.api.select(binding.device, &result, kEnvBidiCategoryDevice, 1) &&
        EnvBidiReadCategoryItem(&binding.api, result, kEnvBidiCategoryDevice,
                                kEnvBidiSubEmulationVersion, 16, &answer) > 0 &&
        !answer.empty())
      std::printf("reported emulation-version %s\n", Printable(answer).c_str());
  }
  EnvBidiUnbind(&binding);
}

// Only kConfigured gives a null pointer, which the caller takes as success. The return after the
// switch covers a value outside the listed ones.
const char* Reason(EnvBidiStop stop) {
  switch (stop) {
    case EnvBidiStop::kConfigured:
      return nullptr;
    case EnvBidiStop::kFeatureOff:
    case EnvBidiStop::kSupportOff:
      return "bidirectional support is switched off";
    case EnvBidiStop::kServerSync:
      return "the printer is configured through its print server";
    case EnvBidiStop::kNoAttribute:
      return "the printer has no bidirectional attribute";
    case EnvBidiStop::kLibraryMissing:
      return "the bidi library is missing";
    case EnvBidiStop::kNoAnswer:
      return "the device does not answer";
    case EnvBidiStop::kNoModelsKey:
      return "the model INI names no model for the driver";
    case EnvBidiStop::kModelFailed:
      return "the device does not report its model";
    case EnvBidiStop::kOtherModel:
      return "the device reports another model";
    case EnvBidiStop::kQueryFailed:
      return "the device query failed";
    case EnvBidiStop::kReadFailed:
      return "the device's answers could not be read";
    case EnvBidiStop::kNoMemory:
      return "out of memory";
  }
  return "the query failed";
}

const char* RecordedName(EnvBidiRecord recorded) {
  switch (recorded) {
    case EnvBidiRecord::kPrinterData:
      return "printer-data";
    case EnvBidiRecord::kBidiIni:
      return "bidi-ini";
    case EnvBidiRecord::kNone:
      break;
  }
  return "none";
}

}  // namespace

int CmdBidiQuery(const Args& args) {
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  ApiDriverState state{};
  // The context now points at a local variable. The pointer is cleared before this function
  // returns, and an early return added in between would have to clear it too.
  ctx->ws->api_driver_state = &state;
  PrintReport(ctx);
  const std::vector<uint32_t>& ids = PrinterWideIds();
  // Taken after PrintReport and just before the update, so the differences printed below belong to
  // the update.
  const SettingValues before = SettingTexts(ctx, ids);
  EnvBidiOutcome outcome;
  if (args.Has("partial")) {
    EnvBidiRunQueryEx(kEnvBidiPartial, ctx, &outcome);
  } else {
    EnvBidiUpdateEx(ctx, nullptr, kEnvBidiFromDevice, &outcome);
  }
  PrintChanges(stdout, "", ctx, ids, before, SettingTexts(ctx, ids), args.Has("raw"));
  std::printf("bidi-functions 0x%02X\n", StgGetBidiConfiguredFlag(ctx));
  std::printf("result %d\n", outcome.result);
  std::printf("recorded %s\n", RecordedName(outcome.recorded));
  // The status is printed only when the outcome says an error was recorded. Otherwise no status
  // line appears.
  if (outcome.error_recorded) std::printf("status %u\n", state.last_error);
  ctx->ws->api_driver_state = nullptr;
  // Checked last, so a failed update still prints its changes, result and record lines before the
  // reason.
  if (const char* reason = Reason(outcome.stop)) return Fail(reason);
  return kExitOk;
}

int CmdBidiTrays(const Args& args) {
  PrinterSession session;
  if (std::string error = OpenWithDevmode(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  std::vector<uint32_t> ids;
  // Only the settings that the copies write to are compared, so changes elsewhere would not be
  // listed.
  for (const EnvBidiTrayCopy& copy : EnvBidiDefaultTrayCopies()) ids.push_back(copy.to);
  const SettingValues before = SettingTexts(ctx, ids);
  EnvBidiApplyDefaultTrays(ctx);
  PrintChanges(stdout, "", ctx, ids, before, SettingTexts(ctx, ids), args.Has("raw"));
  // The devmode is finished before it is written, and a failure here leaves the output file
  // unwritten.
  if (std::string error = FinishDevmode(session, {}); !error.empty()) return Fail(error);
  if (std::string error = WriteDevmode(session, *args.Get("output")); !error.empty())
    return Fail(error);
  return kExitOk;
}

int CmdBidiShow(const Args& args) {
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  uint32_t flag = 0;
  BYTE func = 0;
  // A dash stands for a value that could not be read, which keeps it apart from a stored 0.
  if (EnvGetBidiFlag(ctx->printer, &flag)) {
    std::printf("printer-data BidiFlag %u\n", flag);
  } else {
    std::printf("printer-data BidiFlag -\n");
  }
  if (EnvGetBidiFunc(ctx->printer, &func)) {
    std::printf("printer-data BidiFunc 0x%02X\n", func);
  } else {
    std::printf("printer-data BidiFunc -\n");
  }
  if (EnvHasBidiIniFlag(ctx)) {
    std::printf("bidi-ini BidiFlag %d\n", EnvGetBidiIniFlag(ctx) ? 1 : 0);
  } else {
    std::printf("bidi-ini BidiFlag -\n");
  }
  const int ini_func = EnvGetBidiIniFunc(ctx);
  // 0 is a stored value here, and only a negative number means that there is none.
  if (ini_func >= 0) {
    std::printf("bidi-ini BidiFunc %d\n", ini_func);
  } else {
    std::printf("bidi-ini BidiFunc -\n");
  }
  // The stored values above are read before this check, and the two states below after it, so they
  // show what it left behind.
  EnvBidiCheckAvailability(ctx, FALSE);
  std::printf("bidi-active %d\n", StgGetStateByte(ctx, kStgIdBiDirect) != 0 ? 1 : 0);
  std::printf("server-sync-state %d\n", EnvGetServerSyncState(ctx));
  return kExitOk;
}

}  // namespace tavo_cli
