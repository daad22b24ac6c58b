// Store writes of a status set, held back until the set commits.
//
// A set changes the live settings first and checks them afterwards; when
// the check fails, the settings are rolled back. What a set would write to
// the stores (the private INI, the job-control library, printer data) is
// therefore queued while a set is open on the context and written only at
// commit, from the committed values; a rollback drops the queue, so the
// stores keep what they held before the set. Outside a set each write
// happens at once.
//
// Thread safety: the queue belongs to the thread running the set (a handle
// and its context belong to one thread at a time).
#ifndef EXCLUDE_STATUS_API_STATUS_STORES_H_
#define EXCLUDE_STATUS_API_STATUS_STORES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct StgContext;
struct StgItemRow;

// Opens a set's queue on the context (an open queue of another context is
// left alone; one set runs per thread at a time). Commit writes the queued
// writes in order, each once, under the machine-wide mutex, and answers
// true. A write that fails (a setting to the private INI or printer data,
// the user code, the chapter list, a quality set's file, a job-control item
// the library did not take) stops the commit: `roll_back` puts the settings
// back as they were before the set, every INI key, printer-data value and
// file the writes reached is put back as it was (one that was absent is
// removed again: EnvStoreUndo), the job-control items written are stored
// again from the restored settings, and the answer is false with the last
// error of the failed write. Drop forgets the writes. Both close the queue.
void ApiOpenStoreQueue(StgContext* ctx);
bool ApiCommitStoreQueue(StgContext* ctx, const std::function<void()>& roll_back);
void ApiDropStoreQueue(StgContext* ctx);
// The number of writes queued on the context (0 without a queue).
size_t ApiQueuedStoreWrites(const StgContext* ctx);

// The setting to its store (EnvWriteSetting with the private INI path).
void ApiStoreSetting(StgContext* ctx, uint32_t setting_id);
// One job-action setting under the shared key "tdmAction" as an unsigned
// 16-bit word of the entry's area and size. The write goes through a copy
// of the entry: the shared row is never rewritten, so nothing has to be put
// back and other users of the row never see the shared key.
void ApiWriteActionSetting(StgContext* ctx, const StgItemRow* entry);
// Job-control item `bit` from the settings to the job-control library.
void ApiStoreJobControlItem(StgContext* ctx, uint32_t bit);
// The printer-wide settings of areas 3 and 1 (EnvWriteSettingsAll).
void ApiStoreSettingsAll(StgContext* ctx);
// The printer-wide store of area 3 with the settings the group handlers
// keep (the chapter list among them).
void ApiStorePrinterWide(StgContext* ctx);
// The current quality settings saved as quality set n ("QualityList<n>").
void ApiStoreQualitySet(StgContext* ctx, uint32_t n);
// tdmUserCode as UTF-16 text into the printer-data value "JCUserCode"
// (REG_SZ).
void ApiStoreUserCodeData(StgContext* ctx);

// The live values of the settings whose own store writes are queued on the
// context, kept across a step that reloads settings from the stores before
// the commit (the devmode re-import reads the private INI): Restore puts
// the set's values back, so the stores are written at the commit with the
// values the set chose and the check sees them.
class ApiQueuedSettingValues {
 public:
  explicit ApiQueuedSettingValues(StgContext* ctx);
  // The kept texts may be secrets (the job password): wiped when they go.
  ~ApiQueuedSettingValues();
  ApiQueuedSettingValues(const ApiQueuedSettingValues&) = delete;
  ApiQueuedSettingValues& operator=(const ApiQueuedSettingValues&) = delete;
  void Restore();

 private:
  struct Saved {
    const StgItemRow* row;
    uint64_t value;
    std::vector<uint8_t> text;  // the member's bytes for a text setting
  };
  StgContext* ctx_;
  std::vector<Saved> saved_;
};

#endif  // EXCLUDE_STATUS_API_STATUS_STORES_H_
