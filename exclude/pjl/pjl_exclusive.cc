#include "exclude/pjl/pjl_exclusive.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/env/bidi.h"
#include "common/env/job_control.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/context_keep.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "platform/files/file_stamp.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/system/codepage.h"

struct ApiKeptContext {
  std::vector<std::pair<std::string, platform::FileStamp>> files;
  int64_t recorded_at = 0;
  // Besides the files, the build read the machine's facts as the caller.
  uint64_t facts = 0;
  platform::Identity caller;
  StgContextKeep* state = nullptr;

  ApiKeptContext() = default;
  ApiKeptContext(const ApiKeptContext&) = delete;
  ApiKeptContext& operator=(const ApiKeptContext&) = delete;
  ~ApiKeptContext() { StgFreeContextKeep(state); }
};

namespace {

// The job-control library's user-code item and its text form.
constexpr uint32_t kUserCodeItem = 1;
constexpr uint32_t kUserCodeType = 1;
constexpr size_t kUserCodeChars = 8;
constexpr int kPrinterNameChars = 260;

std::mutex g_live_lock;
std::atomic<size_t> g_builds{0};
// Destroyed with the module, so an unloaded module leaves nothing behind.
std::set<const ApiExclusiveHandle*>& LiveHandles() {
  static std::set<const ApiExclusiveHandle*> handles;
  return handles;
}

bool IsLive(const ApiExclusiveHandle* handle) {
  std::lock_guard<std::mutex> lock(g_live_lock);
  return handle != nullptr && LiveHandles().count(handle) != 0;
}

void ReleaseContext(ApiExclusiveHandle* handle) {
  if (handle->context == nullptr) return;
  StgReleaseContext(handle->context);
  handle->context = nullptr;
  StgPurgeContextCache(TRUE);
}

// Everything the handle holds, then the handle.
void Destroy(ApiExclusiveHandle* handle) {
  ApiResetExclusive(handle, 0);
  delete handle->kept;
  handle->kept = nullptr;
  StgFreeMem(handle->set_flags);
  StgFreeMem(handle->slot_values);
  ReleaseContext(handle);
  if (handle->printer != nullptr) ClosePrinter(handle->printer);
  StgFreeMem(handle);
}

// The user code as the job-control library gives it, in at most 8 ANSI
// bytes: a longer code (double-byte characters) is cut at a character
// boundary rather than overrunning the member.
void LoadUserCode(ApiExclusiveHandle* handle) {
  WCHAR code[kUserCodeChars + 1] = {};
  if (!EnvJobControlReadItem(handle->printer, kUserCodeItem, kUserCodeType, code, sizeof code))
    return;
  code[kUserCodeChars] = 0;
  char ansi[kApiUserCodeBytes + 1] = {};
  if (EnvWideToAnsi(ansi, code, sizeof ansi) == nullptr) return;
  const StgItemRow* row = StgFindEntry(&handle->context->tables, kStgIdUserCode);
  if (row != nullptr) StgWriteMember(handle->context, row, reinterpret_cast<uintptr_t>(ansi));
}

void DropKept(ApiExclusiveHandle* handle) {
  delete handle->kept;
  handle->kept = nullptr;
}

// True when the kept state could be put back: the files the build read are
// as they were, and the context still owns what it owned then.
bool RestoreKept(ApiExclusiveHandle* handle) {
  const ApiKeptContext* kept = handle->kept;
  if (kept == nullptr || handle->context == nullptr) return false;
  return kept->facts == platform::MachineFactsGeneration() &&
         kept->caller == platform::ThreadIdentity() &&
         platform::StampsHold(kept->files, kept->recorded_at) &&
         StgRestoreContextState(handle->context, kept->state) != FALSE;
}

// Builds the handle's context; with `keep`, records the files the build
// reads and keeps the state it ends with.
int BuildContext(ApiExclusiveHandle* handle, int query_device, bool keep) {
  DropKept(handle);
  ReleaseContext(handle);
  std::vector<std::pair<std::string, platform::FileStamp>> files;
  const uint64_t facts = platform::MachineFactsGeneration();
  const platform::Identity caller = platform::ThreadIdentity();
  g_builds.fetch_add(1);
  {
    platform::StampRecorder recorder;
    handle->context = StgCreateContext(handle->printer, handle->printer, nullptr, kStgModePjl);
    if (handle->context == nullptr) return -1;
    EnvBidiCheckAvailability(handle->context, query_device != 0 ? TRUE : FALSE);
    LoadUserCode(handle);
    if (!keep) return 0;
    try {
      files = recorder.Take();
    } catch (const std::bad_alloc&) {
      return 0;  // nothing kept: the next reload builds again
    }
  }
  auto* kept = new (std::nothrow) ApiKeptContext();
  if (kept == nullptr) return 0;
  kept->files = std::move(files);
  kept->recorded_at = platform::StampNow();
  kept->facts = facts;
  kept->caller = caller;
  kept->state = StgKeepContextState(handle->context);
  if (kept->state == nullptr) {
    delete kept;
    return 0;
  }
  handle->kept = kept;
  return 0;
}

}  // namespace

bool ApiSlotValue(const ApiExclusiveHandle* handle, uint64_t setting_id, int32_t* value) {
  if (handle == nullptr || handle->set_flags == nullptr || handle->slot_values == nullptr ||
      setting_id == 0 || setting_id > static_cast<uint64_t>(handle->slot_count))
    return false;
  if (handle->set_flags[setting_id - 1] == 0) return false;
  if (value != nullptr) *value = handle->slot_values[setting_id - 1];
  return true;
}

int ApiLoadExclusiveContext(ApiExclusiveHandle* handle, int query_device) {
  if (handle == nullptr) return -1;
  const platform::StampScope files_checked_once;
  // What a reload without the device query builds is kept: the first open's
  // query may have given the context what a reload would not.
  if (query_device == 0 && RestoreKept(handle)) return 0;
  return BuildContext(handle, query_device, query_device == 0);
}

int ApiResetExclusive(ApiExclusiveHandle* handle, int reload) {
  if (handle == nullptr) return -1;
  for (int32_t i = 0; i < handle->slot_count; ++i) {
    if (handle->set_flags != nullptr) handle->set_flags[i] = 0;
    if (handle->slot_values != nullptr) handle->slot_values[i] = 0;
  }
  StgFreeMem(handle->change_text);
  handle->change_text = nullptr;
  handle->change_length = 0;
  StgFreeMem(handle->base_text);
  handle->base_text = nullptr;
  handle->base_length = 0;
  return reload != 0 ? ApiLoadExclusiveContext(handle, 0) : 0;
}

ApiExclusiveHandle* ApiGetExclusive(LPCSTR printer_name) {
  if (printer_name == nullptr) return nullptr;
  WCHAR name[kPrinterNameChars] = {};
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, printer_name, -1, name, kPrinterNameChars) == 0)
    return nullptr;
  auto* handle = static_cast<ApiExclusiveHandle*>(StgAllocZero(sizeof(ApiExclusiveHandle)));
  if (handle == nullptr) return nullptr;
  if (!OpenPrinterW(name, &handle->printer, nullptr)) {
    handle->printer = nullptr;
    Destroy(handle);
    return nullptr;
  }
  if (ApiLoadExclusiveContext(handle, 1) != 0) {
    Destroy(handle);
    return nullptr;
  }
  handle->set_flags = static_cast<BYTE*>(StgAllocZero(kApiSlotCount));
  handle->slot_values =
      static_cast<int32_t*>(StgAllocZero(kApiSlotCount * sizeof(*handle->slot_values)));
  if (handle->set_flags == nullptr || handle->slot_values == nullptr) {
    Destroy(handle);
    return nullptr;
  }
  handle->slot_count = kApiSlotCount;
  try {
    std::lock_guard<std::mutex> lock(g_live_lock);
    LiveHandles().insert(handle);
  } catch (...) {  // no memory for the set's node
    Destroy(handle);
    return nullptr;
  }
  return handle;
}

void ApiFreeExclusive(ApiExclusiveHandle* handle) {
  {
    std::lock_guard<std::mutex> lock(g_live_lock);
    if (handle == nullptr || LiveHandles().erase(handle) == 0) return;
  }
  Destroy(handle);
}

bool ApiIsLiveExclusive(const ApiExclusiveHandle* handle) {
  return IsLive(handle) && handle->context != nullptr;
}

size_t ApiExclusiveBuildsForTest() { return g_builds.load(); }

size_t ApiLiveExclusiveCountForTest() {
  std::lock_guard<std::mutex> lock(g_live_lock);
  return LiveHandles().size();
}

int ApiAnswerBytes(const char* bytes, size_t length, int capacity, char* buffer, int* size) {
  if (length > static_cast<size_t>(INT_MAX)) return -1;
  const int needed = static_cast<int>(length);
  if (size != nullptr) *size = needed;
  if (needed == 0) return 0;
  if (buffer == nullptr || capacity < needed) return 1;
  std::memcpy(buffer, bytes, length);
  return 0;
}
