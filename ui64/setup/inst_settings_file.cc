#include "ui64/setup/inst_settings_file.h"

#include <cstring>
#include <vector>

#include "common/env/directories.h"
#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_engine.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/user/message_box.h"
#include "platform/user/window.h"
#include "ui64/core/ui_merge.h"
#include "ui64/setup/inst_job_control.h"

namespace {

constexpr size_t kMessageChars = 1024;
constexpr WCHAR kSettingsTextName[] = u"KV00C172.txt";
constexpr uint32_t kSettingsTextFlags = kEnvFileWrite | kEnvFileRsdSection;
// The merge that refreshes the public fields after a full restore: the
// merge without the stores.
constexpr uint32_t kRestoreMergeFlags = 0x10000008;

struct PendingMessage {
  std::u16string text;
  std::u16string caption;
};

// Loads in progress on this thread, the file of the innermost one and the
// messages raised while a load ran or the mutex was held.
struct LoadState {
  int depth = 0;
  std::u16string file;
  std::u16string caption;
  std::vector<PendingMessage> pending;
};
thread_local LoadState t_load;

inst_test::MessageSink g_sink = nullptr;

void Show(const PendingMessage& m) {
  const UINT type = MB_OK | MB_ICONWARNING;
  if (g_sink != nullptr) {
    g_sink(m.text.c_str(), m.caption.c_str(), type);
    return;
  }
  MessageBoxW(GetActiveWindow(), m.text.c_str(), m.caption.c_str(), type);
}

// "%s" of the text takes the file's name.
std::u16string WithInsert(std::u16string text, const std::u16string& insert) {
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, insert);
  return text;
}

// wdmUIStart says whether a sheet is up around the context: the sheet's
// state, not a setting a file carries. A file holds whatever its saver's
// state was, and a full restore's merge clears it, so a load inside a
// sheet would leave the sheet's rules acting as if no sheet were open.
class KeptUiStart {
 public:
  explicit KeptUiStart(StgContext* ctx)
      : ctx_(ctx), row_(ctx != nullptr ? StgFindEntry(&ctx->tables, kStgIdUIStart) : nullptr) {
    if (row_ != nullptr) {
      code_ = StgReadOptionCode(ctx_, row_);
      state_ = row_->state;
    }
  }
  ~KeptUiStart() {
    if (row_ == nullptr) return;
    // The load's own reason stays the last error.
    const DWORD error = GetLastError();
    StgWriteOptionCode(ctx_, row_, code_);
    StgNoteRowState(row_);
    const_cast<StgItemRow*>(row_)->state = state_;
    SetLastError(error);
  }
  KeptUiStart(const KeptUiStart&) = delete;
  KeptUiStart& operator=(const KeptUiStart&) = delete;

 private:
  StgContext* ctx_;
  const StgItemRow* row_;
  uint64_t code_ = 0;
  uint64_t state_ = 0;
};

}  // namespace

void InstSettingsFileMessage(StgContext* ctx, uint32_t string_id) {
  WCHAR text[kMessageChars] = {};
  EnvLoadString(ctx, string_id, text, kMessageChars, FALSE);
  PendingMessage m{WithInsert(text, t_load.file), t_load.caption};
  if (m.caption.empty() && ctx != nullptr) m.caption = EnvGetPrinterName(ctx);
  // Never a box under the mutex: it is shown once the mutex is given back.
  if (t_load.depth > 0 || EnvGlobalMutexDepth() > 0) {
    t_load.pending.push_back(std::move(m));
    return;
  }
  Show(m);
}

void InstSettingsFileJobControl(StgContext* ctx) {
  InstJobControlOpen(ctx);
  InstJobControlLoadItems(ctx, kInstJcRestoreLoadMask);
  InstJobControlStoreItems(ctx, kInstJcRestoreStoreMask);
  InstJobControlClose(ctx);
}

void InstSettingsFileMerge(StgContext* ctx, uint32_t /*flags*/) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  // The merge writes the block it reads: it reads a copy.
  std::vector<BYTE> copy(ctx->block->bytes, ctx->block->bytes + kStgDevmodeSize);
  UiMergeDevmode(ctx, reinterpret_cast<const DEVMODEW*>(copy.data()), copy.size(),
                 kRestoreMergeFlags);
}

BOOL InstLoadSettingsFile(HANDLE printer, LPCWSTR path, uint32_t flags, StgContext* ctx) {
  LoadState& state = t_load;
  const std::u16string outer_file = state.file;
  const std::u16string outer_caption = state.caption;
  state.file = path != nullptr ? path : u"";
  state.caption = ctx != nullptr ? EnvGetPrinterName(ctx) : u"";
  ++state.depth;
  BOOL ok = FALSE;
  {
    KeptUiStart ui_start(ctx);
    ok = EnvRestoreSettingsFromFile(printer, path, flags, ctx);
  }
  --state.depth;
  state.file = outer_file;
  state.caption = outer_caption;
  if (EnvGlobalMutexDepth() == 0) InstShowHeldMessages();
  return ok;
}

void InstShowHeldMessages() {
  if (t_load.depth > 0) return;
  std::vector<PendingMessage> pending;
  pending.swap(t_load.pending);
  for (const PendingMessage& m : pending) Show(m);
}

BOOL InstTransferSettingsSection(HANDLE printer, LPCWSTR path, uint32_t flags, StgContext* ctx) {
  return EnvTransferSettingsFile(printer, path, flags, ctx);
}

BOOL InstWriteSettingsText(HANDLE printer, LPCWSTR /*path*/, uint32_t flags, StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  env_settings_file::PrinterNameSlot slot(ctx);
  if (flags == 0 || flags == kEnvFileWrite || flags == kEnvFileWhole ||
      flags == (kEnvFileWhole | kEnvFileWrite)) {
    WCHAR driver[kStgNameChars];
    WStrCopy(driver, kStgNameChars, EnvGetDriverName(ctx));
    slot.Set(driver);
  }
  WCHAR file[kStgPathChars] = {};
  if (EnvGetDataFilePath(file, kStgPathChars, kSettingsTextName, ctx) == nullptr || file[0] == 0)
    return FALSE;
  return EnvTransferSettingsFile(printer, file, flags | kSettingsTextFlags, ctx);
}

namespace inst_test {
void SetMessageSink(MessageSink sink) { g_sink = sink; }
}  // namespace inst_test
