// The stores a status set reads before it changes anything: the
// printer-wide settings of areas 3 and 1 (the private INI and the printer
// data and registry behind them), so that a set sees a store changed
// elsewhere.
//
// A handle reads them again only when that could give other settings. A
// read that changed nothing (the settings were already what the stores
// hold) is kept with the stamps of every file it looked at, the machine
// facts' generation, the installed module table and the thread's user. The
// next set skips the read while all of these are as kept and the context's
// settings are byte for byte as that read left them: the read is a function
// of exactly those, and gave them back unchanged. What is compared is
// everything the read looks at or writes in the context: the live and
// defaults blocks, every row's state word, the modified flag, the pending
// updates, the group handlers' data, the private INI path the context last
// used and the path a caller set for it, and the context's mode.
//
// The kept copies hold secrets of the settings: they are wiped when they go.
// Thread safety: as the handle (one thread at a time).
#ifndef EXCLUDE_DRIVER_API_STORE_READ_H_
#define EXCLUDE_DRIVER_API_STORE_READ_H_

#include <cstddef>

struct StgContext;
struct StgItemRow;
struct ApiSetStoreRead;

// Reads areas 3 and 1 into the context (EnvReadPrinterSettings, selection
// 1) unless the handle's kept read shows the read would change nothing. A
// context without the companion interface's handle state, or a thread
// already recording the files it reads, always reads.
void ApiReadSetStores(StgContext* ctx);
// Whether the private INI already holds what the context holds for `row`,
// so that writing it there would change nothing the next read gives: the
// row is one the read takes from the INI, this set found or made the kept
// read valid (ApiReadSetStores), no store was written in this process since
// (the thread's stamp scope stands) and the context's settings are still
// byte for byte as that read gave them.
bool ApiStoresHoldSetting(const StgContext* ctx, const StgItemRow* row);
// Null is ignored.
void ApiFreeSetStoreRead(ApiSetStoreRead* kept);

// The reads ApiReadSetStores made (not skipped) in this process.
size_t ApiSetStoreReadsForTest();

#endif  // EXCLUDE_DRIVER_API_STORE_READ_H_
