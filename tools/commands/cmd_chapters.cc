// `tavo chapters list|add|delete|clear --printer NAME`: the printer's
// chapter list, loaded once as a context loads it (the limits and the list
// of the private INI), changed through the list's own steps as the
// companion interface's list requests change it, and saved as the store
// saves the chapter settings.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>

#include "common/devmode/chapter_row.h"
#include "common/devmode/list_request.h"
#include "common/devmode/validation.h"
#include "common/env/printer_store.h"
#include "common/env/store_undo.h"
#include "common/stg/api_command_table.h"
#include "common/stg/chapter_list.h"
#include "common/stg/chapter_pages.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "tools/core/commands.h"
#include "tools/core/number_words.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

constexpr uint32_t kChapterDialog = 1044;

// Opens the printer and loads its chapter limits and list once.
std::string OpenChapters(PrinterSession* session, const Args& args) {
  if (std::string error = session->Open(*args.Get("printer")); !error.empty()) return error;
  StgLoadGroupDataOnce(session->ctx());
  return {};
}

void PrintList(StgContext* ctx) {
  std::printf("count %llu max %llu tray-max %llu\n",
              static_cast<unsigned long long>(StgGetValue(ctx, kStgIdChapterNum)),
              static_cast<unsigned long long>(StgGetValue(ctx, kStgIdChapterMax)),
              static_cast<unsigned long long>(StgGetValue(ctx, kStgIdChapterTrayMax)));
  for (int32_t i = 0; const StgChapterEntry* e = StgGetChapterEntry(ctx, i); ++i) {
    // The numbers as a companion tool reads them (request 5); the range
    // text, which no request hands out, from the entry.
    StgListRequestRecord entry{};
    entry.r[0] = i;
    if (!StgListRequest(ctx, kStgListChapterRead, &entry)) break;
    WCHAR range[kStgChapterRangeChars];
    StgCopyChapterRange(e->range, range, std::size(range));
    const std::string text = range[0] != 0 ? Utf16ToUtf8(range) : "-";
    std::printf("%d\t%d\t%d\t%d\t%d\t%s\n", i, entry.r[1], entry.r[2], entry.r[3], entry.r[4],
                text.c_str());
  }
}

// The chapter settings and the list, as the store's group pass writes them;
// the error line when the store could not write them. The pass writes key
// after key: one refused puts back those written before it, so the list
// stands as it was rather than as a count without its entries.
std::string SaveList(PrinterSession* session) {
  EnvStoreUndo undo;
  if (EnvWriteSettingsClass(session->handle(), session->ctx(), 3, kEnvWriteGroupClaimed) &&
      !undo.failed())
    return "";
  std::string error = WriteFailure("the chapter list");
  const DWORD why = GetLastError();
  if (!undo.Undo()) error += "; the keys written before it could not all be put back";
  SetLastError(why);
  return error;
}

}  // namespace

int CmdChaptersList(const Args& args) {
  PrinterSession session;
  if (std::string error = OpenChapters(&session, args); !error.empty()) return Fail(error);
  PrintList(session.ctx());
  return kExitOk;
}

int CmdChaptersAdd(const Args& args) {
  const std::string& words = args.positional[0];
  constexpr const char* kPath = "chapters add";
  // Without --kind a list with a range keeps its ranges (kind 3).
  int64_t kind = words.find('-') != std::string::npos ? kStgChapterKindRange : 0;
  if (std::optional<std::string> k = args.Get("kind")) {
    if (int rc = ReadNumberWord(kPath, "--kind", *k, 0, kStgChapterKindRange, &kind); rc != kExitOk)
      return rc;
  }
  std::optional<int64_t> tray, print;
  for (auto [name, high, out] :
       {std::tuple{"tray", 32767, &tray}, std::tuple{"print", 255, &print}}) {
    const std::optional<std::string> given = args.Get(name);
    if (!given) continue;
    int64_t n = 0;
    if (int rc = ReadNumberWord(kPath, std::string("--") + name, *given, 0, high, &n);
        rc != kExitOk)
      return rc;
    *out = n;
  }

  // Loaded, changed and saved under the machine-wide mutex.
  EnvGlobalMutexHold hold(nullptr);
  PrinterSession session;
  if (std::string error = OpenChapters(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  if (StgFindDialog(&ctx->tables, kChapterDialog) == nullptr)
    return Fail("the printer's dialog table has no chapter dialog");
  StgSetValue(ctx, kStgIdChapterKind, static_cast<uint64_t>(kind));
  if (tray) {
    // Only a tray the dialog's tray list offers: the value goes through the
    // setting's own check, as a choice in the list does.
    Assignment a;
    bool usage = false;
    const std::string word = "wdmChapterTray=" + std::to_string(*tray);
    if (std::string error = Resolve(ctx, word, &a, &usage); !error.empty())
      return usage ? UsageError(kPath, error) : Fail(error);
    Outcome outcome;
    if (std::string error = ApplyUndescribed(ctx, a, &outcome); !error.empty()) return Fail(error);
    if (outcome.result != kStgValueAccepted) {
      std::printf("%s\n", RefusalLine(a, outcome).c_str());
      return kExitFailure;
    }
  }
  if (print) StgSetValue(ctx, kStgIdChapterPrint, static_cast<uint64_t>(*print));
  // The dialog's road: the page list read, sorted and merged.
  StgPageList list;
  uint32_t message = StgReadPageList(ctx, Utf8ToUtf16(words), &list);
  if (message == 0 && list.size() != 0)
    message = StgMergeChapterEntries(ctx, list.numbers.data(), list.size(), list.texts.data());
  if (message != 0) {
    // The number for scripts, the dialog's own words for people.
    const std::string text = MessageText(ctx, message);
    std::printf("refused %u%s\n", message, text.empty() ? "" : (" " + text).c_str());
    return kExitFailure;
  }
  if (list.size() != 0) {
    if (std::string error = SaveList(&session); !error.empty()) return Fail(error);
  }
  std::printf("accepted\n");
  PrintList(ctx);
  return kExitOk;
}

int CmdChaptersDelete(const Args& args) {
  int64_t entry = 0;
  if (int rc = ReadNumberWord("chapters delete", "N", args.positional[0], 0, UINT32_MAX, &entry);
      rc != kExitOk)
    return rc;
  const std::optional<int64_t> n = entry;
  // Loaded, changed and saved under the machine-wide mutex.
  EnvGlobalMutexHold hold(nullptr);
  PrinterSession session;
  if (std::string error = OpenChapters(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  // Request 3 checks the index against the list and hands it to the delete
  // through the companion interface's context record.
  StgListRequestRecord remove{};
  remove.r[0] = static_cast<int32_t>(std::min<int64_t>(*n, INT32_MAX));
  if (!StgListRequest(ctx, kStgListChapterDelete, &remove) || remove.r[1] != 0) {
    return Fail("no chapter " + std::to_string(*n) + " (count " +
                std::to_string(StgGetValue(ctx, kStgIdChapterNum)) + ")");
  }
  if (std::string error = SaveList(&session); !error.empty()) return Fail(error);
  PrintList(ctx);
  return kExitOk;
}

int CmdChaptersClear(const Args& args) {
  // Loaded, changed and saved under the machine-wide mutex.
  EnvGlobalMutexHold hold(nullptr);
  PrinterSession session;
  if (std::string error = OpenChapters(&session, args); !error.empty()) return Fail(error);
  StgListRequestRecord clear{};
  StgListRequest(session.ctx(), kStgListChapterClear, &clear);
  if (std::string error = SaveList(&session); !error.empty()) return Fail(error);
  PrintList(session.ctx());
  return kExitOk;
}

}  // namespace tavo_cli
