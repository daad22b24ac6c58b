#include "exclude/status/api_status_stores.h"

#include <cstring>
#include <vector>

#include "common/env/api_bridges.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/printer_data.h"
#include "common/env/printer_store.h"
#include "common/env/quality_sets.h"
#include "common/env/store_undo.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_store_read.h"
#include "platform/base/last_error.h"

namespace {

// The action word's type code: unsigned 16-bit.
constexpr uint32_t kActionWordType = 5;

// The printer-data value that keeps the user code when the job-control
// library has one of its own.
constexpr WCHAR kUserCodeValue[] = u"JCUserCode";
// The user code's member holds 8 characters and the terminator.
constexpr size_t kUserCodeChars = 9;

enum class WriteKind {
  kSetting,
  kAction,
  kJobControl,
  kAll,
  kPrinterWide,
  kQualitySet,
  kUserCodeData
};

struct QueuedWrite {
  WriteKind kind;
  uint32_t value;  // a setting ID or a job-control bit
};

struct StoreQueue {
  const StgContext* ctx = nullptr;
  std::vector<QueuedWrite> writes;
};

thread_local StoreQueue g_queue;

bool Queued(const StgContext* ctx) { return ctx != nullptr && g_queue.ctx == ctx; }

// False when a store refused the write (also a write inside a group of
// store writes, which the open undo record notes). A quality set whose
// list entry is missing, and a job-control item without a library, are no
// failure of the store: both count as written.
bool WriteNow(StgContext* ctx, const QueuedWrite& w) {
  switch (w.kind) {
    case WriteKind::kSetting: {
      const StgItemRow* row = StgFindEntry(&ctx->tables, w.value);
      // A value the INI already gives back is not written again: a set that
      // changed nothing neither reads nor writes the INI.
      return row == nullptr || ApiStoresHoldSetting(ctx, row) ||
             EnvWriteSetting(ctx->printer, ctx, row, EnvGetPrivateIniPath(ctx));
    }
    case WriteKind::kAction: {
      const StgItemRow* entry = StgFindEntry(&ctx->tables, w.value);
      if (entry == nullptr) return true;
      StgItemRow copy = *entry;
      copy.ini_key = kEnvActionWordKey;
      copy.type = StgMakeType(kActionWordType, StgTypeSize(entry->type), StgTypeArea(entry->type));
      return EnvWriteSetting(ctx->printer, ctx, &copy, EnvGetPrivateIniPath(ctx));
    }
    case WriteKind::kJobControl:
      return ApiJcStoreItem(ctx, w.value);
    case WriteKind::kAll:
      EnvWriteSettingsAll(ctx->printer, ctx);
      return true;
    case WriteKind::kPrinterWide:
      return EnvWriteSettingsClass(ctx->printer, ctx, 3, 0);
    case WriteKind::kQualitySet: {
      WCHAR key[kEnvListKeyChars];
      WCHAR path[kEnvPathChars];
      if (!EnvFormatQualityKey(key, kEnvListKeyChars, static_cast<int>(w.value)) ||
          !EnvReadListFilePath(ctx, key, path, kEnvPathChars))
        return true;
      // The settings file is rewritten in several steps: kept whole, so a
      // failed set can put it back as it was (or remove it again).
      EnvStoreUndoNoteFile(path);
      return EnvSaveQualityByKey(ctx, key) != FALSE;
    }
    case WriteKind::kUserCodeData: {
      const StgItemRow* row = StgFindEntry(&ctx->tables, kStgIdUserCode);
      WCHAR code[kUserCodeChars] = {};
      if (row == nullptr || StgGetStringValue(ctx, row, code, kUserCodeChars) == nullptr)
        return true;
      size_t n = 0;
      while (code[n] != 0) ++n;
      return EnvSetPrinterDataTyped(ctx->printer, code, static_cast<DWORD>((n + 1) * sizeof(WCHAR)),
                                    REG_SZ, kUserCodeValue);
    }
  }
  return true;
}

void Write(StgContext* ctx, QueuedWrite w) {
  if (ctx == nullptr) return;
  if (Queued(ctx)) {
    for (const QueuedWrite& q : g_queue.writes)
      if (q.kind == w.kind && q.value == w.value) return;
    g_queue.writes.push_back(w);
    return;
  }
  WriteNow(ctx, w);
}

}  // namespace

void ApiOpenStoreQueue(StgContext* ctx) {
  g_queue.ctx = ctx;
  g_queue.writes.clear();
}

bool ApiCommitStoreQueue(StgContext* ctx, const std::function<void()>& roll_back) {
  if (!Queued(ctx)) return true;
  std::vector<QueuedWrite> writes;
  writes.swap(g_queue.writes);
  g_queue.ctx = nullptr;
  // Under the machine-wide mutex, so no other writer comes between the
  // writes and their undoing.
  EnvGlobalMutexHold lock(ctx);
  EnvStoreUndo undo;
  for (size_t i = 0; i < writes.size(); ++i) {
    if (WriteNow(ctx, writes[i]) && !undo.failed()) continue;
    const DWORD error = GetLastError();
    if (roll_back) roll_back();
    // The INI, printer data and files go back to what they held, keys and
    // values that were absent removed again. The job-control library keeps
    // no record: its items written are stored again from the settings as
    // they were.
    undo.Undo();
    for (size_t done = 0; done < i; ++done)
      if (writes[done].kind == WriteKind::kJobControl) WriteNow(ctx, writes[done]);
    SetLastError(error);
    return false;
  }
  return true;
}

void ApiDropStoreQueue(StgContext* ctx) {
  if (!Queued(ctx)) return;
  g_queue.writes.clear();
  g_queue.ctx = nullptr;
}

size_t ApiQueuedStoreWrites(const StgContext* ctx) {
  return Queued(ctx) ? g_queue.writes.size() : 0;
}

void ApiStoreSetting(StgContext* ctx, uint32_t setting_id) {
  Write(ctx, {WriteKind::kSetting, setting_id});
}

void ApiWriteActionSetting(StgContext* ctx, const StgItemRow* entry) {
  if (entry != nullptr) Write(ctx, {WriteKind::kAction, static_cast<uint32_t>(entry->id)});
}

void ApiStoreJobControlItem(StgContext* ctx, uint32_t bit) {
  Write(ctx, {WriteKind::kJobControl, bit});
}

void ApiStoreSettingsAll(StgContext* ctx) { Write(ctx, {WriteKind::kAll, 0}); }

void ApiStorePrinterWide(StgContext* ctx) { Write(ctx, {WriteKind::kPrinterWide, 0}); }

// Text members are kept as bytes; numbers and single bits through typed
// access, so the other bits of a shared word are never touched.
ApiQueuedSettingValues::ApiQueuedSettingValues(StgContext* ctx) : ctx_(ctx) {
  if (!Queued(ctx)) return;
  for (const QueuedWrite& w : g_queue.writes) {
    if (w.kind != WriteKind::kSetting) continue;
    const StgItemRow* row = StgFindEntry(&ctx->tables, w.value);
    if (row == nullptr) continue;
    Saved saved{row, StgReadMember(ctx, row), {}};
    if (StgIsTextCode(StgTypeCode(row->type))) {
      const BYTE* member = StgMemberAddress(ctx, row);
      if (member == nullptr) continue;
      saved.text.assign(member, member + StgTypeSize(row->type));
    }
    saved_.push_back(std::move(saved));
  }
}

ApiQueuedSettingValues::~ApiQueuedSettingValues() {
  for (Saved& s : saved_) StgWipe(s.text.data(), s.text.size());
}

void ApiQueuedSettingValues::Restore() {
  for (const Saved& s : saved_) {
    if (s.text.empty()) {
      StgWriteMember(ctx_, s.row, s.value);
    } else if (BYTE* member = StgMemberAddress(ctx_, s.row)) {
      std::memcpy(member, s.text.data(), s.text.size());
    }
  }
}

void ApiStoreQualitySet(StgContext* ctx, uint32_t n) { Write(ctx, {WriteKind::kQualitySet, n}); }

void ApiStoreUserCodeData(StgContext* ctx) { Write(ctx, {WriteKind::kUserCodeData, 0}); }
