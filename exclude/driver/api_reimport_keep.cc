#include "exclude/driver/api_reimport_keep.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/context_keep.h"
#include "exclude/driver/api_devmode.h"
#include "exclude/driver/api_levels.h"
#include "platform/base/last_error.h"
#include "platform/files/file_stamp.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"

struct ApiReimportKeep {
  StgContextKeep* before = nullptr;  // the state the last run began with
  StgContextDelta* delta = nullptr;  // and what it changed; null: nothing kept
  std::vector<std::pair<std::string, platform::FileStamp>> files;
  int64_t recorded_at = 0;
  StgContext fields{};  // the context's own fields but its printer handles
  int32_t level = 0;
  uint64_t facts = 0;
  platform::Identity caller;  // whose files and rights the run met
  const void* commands = nullptr;
  DWORD error_in = 0;
  DWORD error_out = 0;

  ApiReimportKeep() = default;
  ApiReimportKeep(const ApiReimportKeep&) = delete;
  ApiReimportKeep& operator=(const ApiReimportKeep&) = delete;
  ~ApiReimportKeep() {
    Drop();
    StgFreeContextKeep(before);
  }

  // Nothing kept to answer from. The state copy stays for the next run to
  // be taken into.
  void Drop() {
    StgFreeContextDelta(delta);
    delta = nullptr;
    files.clear();
  }

  // The context's state as the run begins, into the copy kept before.
  bool TakeBefore(const StgContext* ctx, const StgOuterBlocks& outer) {
    if (before == nullptr) {
      before = StgKeepContextState(ctx, outer);
      return before != nullptr;
    }
    if (StgRetakeContextState(before, ctx, outer) != FALSE) return true;
    StgFreeContextKeep(before);
    before = nullptr;
    return false;
  }
};

namespace {

std::atomic<bool> g_keep_on{true};
std::atomic<size_t> g_used{0};

ApiDriverState* StateOf(const StgContext* ctx) {
  return ctx != nullptr && ctx->ws != nullptr ? ctx->ws->api_driver_state : nullptr;
}

// The context's own fields: its tables, model, description image and
// libraries. The printer handles are left out: each call opens the printer
// again, and a context serves one printer.
StgContext FieldsOf(const StgContext* ctx) {
  StgContext fields;
  std::memcpy(&fields, ctx, sizeof fields);  // padding too: the fields are compared as bytes
  fields.printer = nullptr;
  fields.printer2 = nullptr;
  return fields;
}

bool SameFields(const StgContext& a, const StgContext& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename T>
StgOuterBlock Outer(T* block, size_t count = 1) {
  return {block, block != nullptr ? sizeof(T) * count : 0};
}

// The interface's own records on the context, which the re-import's
// capability questions and group handlers may read or write.
StgOuterBlocks OuterBlocks(const StgContext* ctx) {
  ApiDriverState* state = StateOf(ctx);
  return {Outer(state), Outer(state->availability, state->availability_count),
          Outer(state->quality_copy), Outer(ctx->ws->api_record)};
}

// Everything the kept run read is as it was then.
bool Holds(const ApiReimportKeep& keep, const StgContext* ctx, const StgOuterBlocks& outer,
           DWORD error_in) {
  return keep.delta != nullptr && SameFields(keep.fields, FieldsOf(ctx)) &&
         keep.level == ApiGetActiveLevel() && keep.facts == platform::MachineFactsGeneration() &&
         keep.commands == ApiGetCommandTable(ctx) && keep.error_in == error_in &&
         keep.caller == platform::ThreadIdentity() &&
         StgContextStateIs(ctx, keep.before, outer) != FALSE &&
         platform::StampsHold(keep.files, keep.recorded_at);
}

// The live settings are those the set began with (its baseline). Only such
// a set's re-import is kept: after a change the next set starts from other
// settings, so what this one read would not be met again, and keeping it
// would only cost the change.
bool SettingsAsTheSetBegan(const StgContext* ctx) {
  const StgSettingsBlock* base = ctx->ws->baseline;
  if (base == nullptr) return false;
  const BYTE* live = ctx->block->bytes;
  return std::memcmp(live, base->bytes, kStgPointerSlotOffset) == 0 &&
         std::memcmp(live + kStgPointerSlotsEnd, base->bytes + kStgPointerSlotsEnd,
                     sizeof(StgSettingsBlock) - kStgPointerSlotsEnd) == 0;
}

// The re-import in full, kept when it can be answered again.
int RunAndKeep(StgContext* ctx, ApiReimportKeep* keep, const StgOuterBlocks& outer,
               DWORD error_in) {
  keep->Drop();
  keep->fields = FieldsOf(ctx);
  keep->level = ApiGetActiveLevel();
  keep->facts = platform::MachineFactsGeneration();
  keep->commands = ApiGetCommandTable(ctx);
  keep->caller = platform::ThreadIdentity();
  const bool taken = keep->TakeBefore(ctx, outer);
  const uint64_t writes = platform::StoreWrites();
  SetLastError(error_in);
  int result = 0;
  bool recorded = false;
  {
    platform::StampRecorder recorder;
    result = ApiReimportDevmode(ctx, nullptr);
    try {
      keep->files = recorder.Take();
      recorded = true;
    } catch (const std::bad_alloc&) {
    }
  }
  const DWORD error_out = GetLastError();
  keep->recorded_at = platform::StampNow();
  // A run that loaded a library or changed anything else of the context's
  // own fields left what a delta of its state cannot carry; one that wrote
  // a store, or a file it read, would not be repeated by writing it back.
  if (result == 1 && recorded && taken && writes == platform::StoreWrites() &&
      keep->facts == platform::MachineFactsGeneration() &&
      SameFields(keep->fields, FieldsOf(ctx)) &&
      platform::StampsHold(keep->files, keep->recorded_at)) {
    // The records as they are now: one let go of during the run is no
    // longer the block it was, and nothing is kept.
    try {
      keep->delta = StgDiffContextState(ctx, keep->before, OuterBlocks(ctx));
    } catch (const std::bad_alloc&) {
    }
  }
  if (keep->delta == nullptr) keep->Drop();
  keep->error_in = error_in;
  keep->error_out = error_out;
  SetLastError(error_out);
  return result;
}

}  // namespace

int ApiReimportForSet(StgContext* ctx) {
  ApiDriverState* state = StateOf(ctx);
  // Recorders do not nest: inside another's recording the run is not kept.
  if (!g_keep_on.load() || state == nullptr || ctx->block == nullptr || platform::StampRecording())
    return ApiReimportDevmode(ctx, nullptr);
  // Made once: the state's bytes, which the keep compares, then stay.
  if (state->reimport_keep == nullptr) state->reimport_keep = new (std::nothrow) ApiReimportKeep();
  ApiReimportKeep* keep = state->reimport_keep;
  if (keep == nullptr) return ApiReimportDevmode(ctx, nullptr);
  const DWORD error_in = GetLastError();
  StgOuterBlocks outer;
  try {
    outer = OuterBlocks(ctx);
  } catch (const std::bad_alloc&) {
    SetLastError(error_in);
    return ApiReimportDevmode(ctx, nullptr);
  }
  if (Holds(*keep, ctx, outer, error_in) && StgApplyContextDelta(ctx, keep->delta, outer)) {
    g_used.fetch_add(1);
    SetLastError(keep->error_out);
    return 1;
  }
  if (SettingsAsTheSetBegan(ctx)) return RunAndKeep(ctx, keep, outer, error_in);
  SetLastError(error_in);
  return ApiReimportDevmode(ctx, nullptr);
}

void ApiFreeReimportKeep(StgContext* ctx) {
  ApiDriverState* state = StateOf(ctx);
  if (state == nullptr) return;
  delete state->reimport_keep;
  state->reimport_keep = nullptr;
}

namespace api_test {
void KeepReimports(bool on) { g_keep_on = on; }
size_t KeptReimportsUsed() { return g_used.load(); }
}  // namespace api_test
