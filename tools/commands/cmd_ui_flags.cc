// tavo ui flags: builds a printer's context as an entry point's bracket of
// the user-interface module does, runs the entry's state-byte steps and
// prints the context's kind, flags, mode, display language and state bytes.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/devmode_state.h"
#include "common/stg/module_ops.h"
#include "common/stg/units.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "tools/commands/ui_module_scope.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/printer_session.h"
#include "ui64/setup/ui_bracket.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/core/ui_merge.h"
#include "ui64/setup/ui_state_flags.h"

namespace tavo_cli {
namespace {

std::string EntryNames() {
  size_t count = 0;
  const UiEntryRow* rows = UiGetEntryRows(&count);
  std::string names;
  for (size_t i = 0; i < count; ++i) {
    // The printer events are no caller's road here.
    if (rows[i].entry == UiEntryPoint::kDeletePrinter) continue;
    names += (names.empty() ? "" : ", ") + std::string(rows[i].name);
  }
  return names;
}

void PrintContext(StgContext* ctx) {
  std::printf("context kind %u flags 0x%x mode 0x%x\n", ctx->ws->kind, ctx->ws->creation_flags,
              ctx->ws->mode);
  // The language code the context keeps (its work record), and its key.
  std::printf("language %u %s\n", StgLanguageIdFromCode(ctx->ws->language),
              Utf16ToUtf8(ctx->ws->language).c_str());
  for (size_t i = 0; i < kUiStateByteCount; ++i) {
    const UiStateByte b = UiGetStateByteInfo(i);
    std::printf("state %zu %s %u\n", b.offset, b.member, StgGetStateByte(ctx, b.id));
  }
}

}  // namespace

int CmdUiFlags(const Args& args) {
  const std::string entry_name = args.Get("entry").value_or("docsheet");
  const UiEntryRow* row = UiFindEntryRowByName(entry_name.c_str());
  if (row == nullptr || row->entry == UiEntryPoint::kDeletePrinter)
    return UsageError("ui flags", "unknown entry '" + entry_name + "' (" + EntryNames() + ")");

  return RunUiEntry(args, *row, PrintContext);
}

int RunUiEntry(const Args& args, const UiEntryRow& row,
               const std::function<void(StgContext*)>& show) {
  // The devmode is read and judged before the printer is opened.
  std::vector<uint8_t> incoming;
  const std::optional<std::string> devmode = args.Get("devmode");
  std::string error = ReadDevmodeOption(args, &incoming);
  if (!error.empty()) return Fail(error);
  // Another driver's devmode is no refusal: the merge takes its public
  // fields as the entry would. Only one it can take nothing of is refused.
  if (devmode &&
      !UiCanTakeDevmode(reinterpret_cast<const DEVMODEW*>(incoming.data()), incoming.size())) {
    const StgDevmodeVerdict v = StgCheckDevmode(incoming.data(), incoming.size());
    return Fail("cannot take in '" + *devmode +
                "': level 0: " + (v.reason != nullptr ? v.reason : "nothing taken"));
  }

  PrinterSession session;
  const std::string printer = *args.Get("printer");
  if (error = session.OpenHandle(printer); !error.empty()) return Fail(error);
  ReportStoreDamage();

  UiModuleScope module;
  // The document calls hand in their devmode with DM_IN_BUFFER.
  const uint32_t fmode = devmode ? (DM_IN_BUFFER | DM_OUT_BUFFER) : DM_OUT_BUFFER;
  const UiBracketCall call{session.handle(),
                           fmode,
                           0,
                           devmode ? reinterpret_cast<const DEVMODEW*>(incoming.data()) : nullptr,
                           kUiDcFields,  // a capability answered from the context
                           incoming.size()};
  bool shown = false;
  UiRunPrinterBracket(row, call, [&](StgContext* ctx) -> LONG {
    // A context without settings (no description) has nothing to show.
    if (ctx->block == nullptr) return -1;
    show(ctx);
    shown = true;
    return 0;
  });
  if (!shown)
    return Fail("cannot build the settings of '" + printer +
                "': " + session.WhyNoContext(GetLastError()));
  return kExitOk;
}

}  // namespace tavo_cli
