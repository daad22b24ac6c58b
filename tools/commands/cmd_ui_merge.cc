// tavo ui merge: a devmode file merged into a printer's settings as an
// entry point's bracket of the user-interface module merges it (or with a
// flags word of the caller's choosing), then what the merge came to: its
// flags word, the common block's request, and each setting it changed; the
// merged devmode written to OUT (with the capabilities of a DM_COPY
// write-back when the word has DM_COPY).
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "common/stg/context.h"
#include "platform/base/last_error.h"
#include "tools/commands/ui_module_scope.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/file_io.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"
#include "ui64/setup/ui_bracket.h"
#include "ui64/setup/ui_common_block.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_merge.h"

namespace tavo_cli {
namespace {

std::string CallerNames() {
  size_t count = 0;
  const UiMergeCaller* callers = UiGetMergeCallers(&count);
  std::string names;
  for (size_t i = 0; i < count; ++i)
    names += (names.empty() ? "" : ", ") + std::string(callers[i].name);
  return names;
}

std::optional<uint32_t> ParseWord(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (end == nullptr || *end != 0 || text[0] == '-' || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// "request none", or the kind and bytes 2-13 in hexadecimal, a refused
// field's bytes as ?, and "failed" when the request could not be served.
void PrintRequest(const UiRequestOutcome& r) {
  if (!r.present) {
    std::printf("request none\n");
    return;
  }
  std::printf("request %u", r.kind);
  for (size_t i = kUiRequestFirstField; i <= kUiRequestLastField; ++i) {
    if (r.refused & (1u << i)) {
      std::printf(" ?");
    } else {
      std::printf(" %02X", r.bytes[i]);
    }
  }
  std::printf("%s\n", r.answer == 0 ? " failed" : "");
}

}  // namespace

int CmdUiMerge(const Args& args) {
  if (args.Has("entry") && args.Has("flags"))
    return UsageError("ui merge", "give --entry or --flags, not both");
  // The entry's row drives the bracket; a caller outside the bracket, or a
  // word of the user's, runs the document sheet's bracket with that word.
  const UiEntryRow* sheet = UiFindEntryRow(UiEntryPoint::kDocumentSheet);
  UiEntryRow row = *sheet;
  if (const std::optional<std::string> text = args.Get("flags")) {
    const std::optional<uint32_t> word = ParseWord(*text);
    if (!word) return UsageError("ui merge", "--flags takes a number, as 0x0200000A");
    row.merge_flags = *word;
    row.merge_adds_fmode = false;
    row.merge_when = UiMergeWhen::kIncoming;
    row.flags = UiFlagEntry::kNone;
  } else {
    const std::string name = args.Get("entry").value_or("docsheet");
    const UiMergeCaller* caller = UiFindMergeCaller(name.c_str());
    if (caller == nullptr)
      return UsageError("ui merge", "unknown entry '" + name + "' (" + CallerNames() + ")");
    if (const UiEntryRow* entry = UiFindEntryRowByName(name.c_str())) {
      row = *entry;
      // The device sheet and the conversion merge no caller's devmode of
      // their own: IN goes in with their word.
      if (row.merge_when == UiMergeWhen::kWithoutDevmode) row.merge_when = UiMergeWhen::kIncoming;
    } else {
      row.merge_flags = caller->word;
      row.merge_adds_fmode = false;
      row.merge_when = UiMergeWhen::kIncoming;
      row.flags = UiFlagEntry::kNone;
    }
  }

  // The devmode is read and judged before the printer is opened.
  const std::string path = *args.Get("devmode");
  std::string error;
  std::optional<std::vector<uint8_t>> incoming = ReadDevmodeFile(path, &error);
  if (!incoming) return Fail(error);
  const auto* devmode = reinterpret_cast<const DEVMODEW*>(incoming->data());
  if (!UiCanTakeDevmode(devmode, incoming->size())) {
    const StgDevmodeVerdict v = StgCheckDevmode(incoming->data(), incoming->size());
    return Fail("cannot take in '" + path +
                "': level 0: " + (v.reason != nullptr ? v.reason : "nothing taken"));
  }

  PrinterSession session;
  const std::string printer = *args.Get("printer");
  if (error = session.OpenHandle(printer); !error.empty()) return Fail(error);
  ReportStoreDamage();

  UiModuleScope module;
  // The document calls hand in their devmode with DM_IN_BUFFER.
  const UiBracketCall call{session.handle(), DM_IN_BUFFER | DM_OUT_BUFFER, 0, devmode,
                           kUiDcFields,  // a capability answered from the context
                           incoming->size()};
  SettingValues before;
  bool merged = false;
  const std::optional<std::string> output = args.Get("output");
  UiRunPrinterBracket(
      row, call,
      [&](StgContext* ctx) -> LONG {
        // A context without settings (no description) has nothing to merge.
        if (ctx->block == nullptr || before.empty()) return -1;
        const uint32_t word = ctx->ws->import_flags;
        if (word & DM_OUT_BUFFER) UiExportCommonBlock(ctx);
        if (output) {
          const std::string_view bytes(reinterpret_cast<const char*>(ctx->block->bytes),
                                       kStgDevmodeSize);
          if (error = WriteOutputFile(*output, bytes); !error.empty()) return -1;
        }
        std::printf("flags 0x%08X\n", word);
        const UiStateBlock* state = UiGetStateBlock(ctx);
        PrintRequest(state != nullptr ? state->last_request : UiRequestOutcome{});
        PrintChangedValues(ctx, before, ComparableValues(ctx), args.Has("raw"));
        merged = true;
        return 0;
      },
      [&](StgContext* ctx) {
        if (ctx->block != nullptr) before = ComparableValues(ctx);
      });
  if (!error.empty()) return Fail(error);
  if (!merged)
    return Fail("cannot build the settings of '" + printer +
                "': " + session.WhyNoContext(GetLastError()));
  return kExitOk;
}

}  // namespace tavo_cli
