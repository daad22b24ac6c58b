/*
 * Reads the printer's stored settings into a context before a set, and skips the read when a kept
 * one proves it would change nothing. Before a read the context's inputs are copied, and a
 * recorder stamps the files touched while it runs. If the context still equals the copy
 * afterwards, inputs and stamps are kept on the handle's driver state. The next set compares both
 * and reads again on any difference. The same kept record, tied to the current stamp scope,
 * answers whether the stores already hold a given setting.
 */
#include "exclude/driver/api_store_read.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/env/printer_store.h"
#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/snapshots.h"
#include "platform/files/file_stamp.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"

namespace {

// The selection of EnvReadPrinterSettings a set reads: area 3, then area 1.
constexpr int kSetSelection = 1;

std::atomic<size_t> g_reads{0};

// Bytes of settings, wiped when they go.
struct WipedBytes {
  std::vector<BYTE> data;
  WipedBytes() = default;
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  WipedBytes(WipedBytes&& o) noexcept : data(std::move(o.data)) {}
  WipedBytes& operator=(WipedBytes&& o) noexcept {
    // The old buffer is wiped first, because the vector assignment gives it up without clearing
    // it.
    Wipe();
    data = std::move(o.data);
    return *this;
  }
  ~WipedBytes() { Wipe(); }
  // Clears the bytes but leaves the size as it is, so a caller that refills the vector must also
  // clear() it, as Take does.
  void Wipe() {
    if (!data.empty()) StgWipe(data.data(), data.size());
  }
  void Append(const void* from, size_t size) {
    const auto* bytes = static_cast<const BYTE*>(from);
    data.insert(data.end(), bytes, bytes + size);
  }
};

// What the read looks at or writes besides the files it records.
struct ReadInputs {
  WipedBytes blocks;  // the live block, then the defaults block
  WipedBytes handler_data;
  std::vector<uint64_t> row_states;
  std::u16string ini_path, ini_override;
  platform::Identity caller;  // the thread acts as
  uint32_t mode = 0;
  uint64_t facts = 0;
  const StgModuleOps* ops = nullptr;  // the module table: its build switches
  uint32_t pending = 0;
  BOOL modified = FALSE;
  BOOL defaults_filled = FALSE;
};

// Visits the handlers' data in table order and passes over rows with no data or size 0. Take and
// Same both depend on this order, because the blocks are kept as one run of bytes with no marks
// between them.
void ForEachHandlerData(const StgContext* ctx, auto&& use) {
  const StgWorkspace* ws = ctx->ws;
  for (size_t i = 0; ws->handler_rows != nullptr && i < ws->handler_count; ++i) {
    const StgGroupHandler& row = ws->handler_rows[i];
    if (row.data != nullptr && row.data_size != 0)
      use(row.data, static_cast<size_t>(row.data_size));
  }
}

// Stops at the terminator or after kStgPathChars characters, so a field without a terminator is
// still bounded, and leftover characters behind the terminator do not count as a difference.
std::u16string PathField(const WCHAR* field) {
  size_t n = 0;
  while (n < kStgPathChars && field[n] != 0) ++n;
  return std::u16string(field, n);
}

// Throws std::bad_alloc.
void Take(const StgContext* ctx, ReadInputs* in) {
  const StgWorkspace* ws = ctx->ws;
  // Room for everything first: a vector that grew would free a copy of
  // the settings without wiping it.
  size_t handler_bytes = 0;
  ForEachHandlerData(ctx, [&](const void*, size_t size) { handler_bytes += size; });
  in->blocks.Wipe();
  in->blocks.data.clear();
  in->blocks.data.reserve(2 * sizeof(StgSettingsBlock));
  in->blocks.Append(ctx->block, sizeof(StgSettingsBlock));
  in->blocks.Append(ws->defaults, sizeof(StgSettingsBlock));
  in->handler_data.Wipe();
  in->handler_data.data.clear();
  in->handler_data.data.reserve(handler_bytes);
  ForEachHandlerData(ctx,
                     [&](const void* data, size_t size) { in->handler_data.Append(data, size); });
  const auto& items = ctx->tables.items;
  in->row_states.resize(items.rows != nullptr ? items.count : 0);
  for (size_t i = 0; i < in->row_states.size(); ++i) in->row_states[i] = items.rows[i].state;
  in->ini_path = PathField(ws->private_ini_path);
  in->ini_override = PathField(ws->private_ini_override);
  in->mode = ws->mode;
  in->caller = platform::ThreadIdentity();
  in->facts = platform::MachineFactsGeneration();
  in->ops = &StgGetModuleOps();
  in->pending = StgGetPendingFlags(ctx);
  in->modified = ws->modified;
  in->defaults_filled = ws->defaults_filled;
}

// Cheapest first; nothing is copied.
bool Same(const StgContext* ctx, const ReadInputs& in) {
  const StgWorkspace* ws = ctx->ws;
  if (in.facts != platform::MachineFactsGeneration() || in.ops != &StgGetModuleOps() ||
      in.pending != StgGetPendingFlags(ctx) || in.modified != ws->modified ||
      in.defaults_filled != ws->defaults_filled || in.mode != ws->mode)
    return false;
  const auto& items = ctx->tables.items;
  const size_t rows = items.rows != nullptr ? items.count : 0;
  // Inputs that were never filled have no block bytes and fail here, before the comparisons below
  // read from them.
  if (in.blocks.data.size() != 2 * sizeof(StgSettingsBlock) || in.row_states.size() != rows)
    return false;
  if (std::memcmp(in.blocks.data.data(), ctx->block, sizeof(StgSettingsBlock)) != 0 ||
      std::memcmp(in.blocks.data.data() + sizeof(StgSettingsBlock), ws->defaults,
                  sizeof(StgSettingsBlock)) != 0)
    return false;
  for (size_t i = 0; i < rows; ++i)
    if (items.rows[i].state != in.row_states[i]) return false;
  size_t at = 0;
  bool same = true;
  ForEachHandlerData(ctx, [&](const void* data, size_t size) {
    // The bound is checked before the bytes are compared. With 12 bytes kept and two blocks of 8
    // now, the second block fails because 8 + 8 is more than 12. Kept data longer than the present
    // data is caught by the total at the end.
    same = same && at + size <= in.handler_data.data.size() &&
           std::memcmp(in.handler_data.data.data() + at, data, size) == 0;
    at += size;
  });
  return same && at == in.handler_data.data.size() &&
         in.ini_path == PathField(ws->private_ini_path) &&
         in.ini_override == PathField(ws->private_ini_override) &&
         in.caller == platform::ThreadIdentity();
}

}  // namespace

// One handle's kept read, reached through set_store_read in its driver state. The other members
// count only while valid is true.
struct ApiSetStoreRead {
  std::vector<std::pair<std::string, platform::FileStamp>> files;
  int64_t recorded_at = 0;
  ReadInputs inputs;
  bool valid = false;
  // The scope (platform::ScopeGeneration) of the set that last found or
  // made the read valid: while it stands, no write went to the stores.
  uint64_t held_scope = 0;
};

void ApiReadSetStores(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr) return;
  ApiDriverState* state = ctx->ws->api_driver_state;
  // With no state to keep a record on, no defaults block to compare, or a recorder already active
  // on the thread, the read runs plainly and nothing is kept.
  if (state == nullptr || ctx->ws->defaults == nullptr || platform::StampRecording()) {
    g_reads.fetch_add(1);
    EnvReadPrinterSettings(ctx->printer, kSetSelection, ctx);
    return;
  }
  ApiSetStoreRead* kept = state->set_store_read;
  // The context is compared first, so the file stamps are checked only when memory already
  // matches.
  if (kept != nullptr && kept->valid && Same(ctx, kept->inputs) &&
      platform::StampsHold(kept->files, kept->recorded_at)) {
    // A skipped read still renews the scope, which lets ApiStoresHoldSetting answer for this set
    // too.
    kept->held_scope = platform::ScopeGeneration();
    return;
  }
  if (kept == nullptr) kept = state->set_store_read = new (std::nothrow) ApiSetStoreRead();
  // Marked invalid before Take overwrites the inputs, so that a return further down cannot leave
  // an old record standing over new inputs.
  if (kept != nullptr) kept->valid = false;
  bool taken = false;
  if (kept != nullptr) {
    try {
      Take(ctx, &kept->inputs);
      taken = true;
    } catch (const std::bad_alloc&) {
    }
  }
  // The read goes ahead even when the inputs could not be copied; lack of memory costs only the
  // keeping.
  g_reads.fetch_add(1);
  std::vector<std::pair<std::string, platform::FileStamp>> files;
  {
    // The recorder lives just around the read, and its list has to be taken before the block ends.
    platform::StampRecorder recorder;
    EnvReadPrinterSettings(ctx->printer, kSetSelection, ctx);
    try {
      if (taken) files = recorder.Take();
    } catch (const std::bad_alloc&) {
      taken = false;
    }
  }
  // Kept only when the read gave the settings back unchanged: then the
  // same inputs give the same settings again.
  if (!taken || !Same(ctx, kept->inputs)) return;
  // Here kept is not null, since taken becomes true only after Take has filled its inputs.
  kept->files = std::move(files);
  kept->recorded_at = platform::StampNow();
  kept->valid = true;
  kept->held_scope = platform::ScopeGeneration();
}

bool ApiStoresHoldSetting(const StgContext* ctx, const StgItemRow* row) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->api_driver_state == nullptr) return false;
  const ApiSetStoreRead* kept = ctx->ws->api_driver_state->set_store_read;
  // Scope 0 is refused outright, so it cannot match a held_scope that is itself 0.
  const uint64_t scope = platform::ScopeGeneration();
  return kept != nullptr && kept->valid && scope != 0 && kept->held_scope == scope &&
         EnvSelectionReadsFromIni(ctx, row) && Same(ctx, kept->inputs);
}

// The destructors of the two WipedBytes members clear the settings before their memory is
// released.
void ApiFreeSetStoreRead(ApiSetStoreRead* kept) { delete kept; }

size_t ApiSetStoreReadsForTest() { return g_reads.load(); }
