// The devmode re-import of a status set, skipped when it would do what it
// did last time.
//
// A set re-imports the context's own devmode after its change: a merge, a
// repair of every setting, the description's node actions and a re-read of
// the printer's stores. A set that changes nothing meets the same state each
// time, and the re-import leaves it as it was. So the re-import of such a
// set (its live settings still those it began with) keeps what it read and
// what it changed: the context's state with the interface's own records on
// the handle; every file it read, by stamp (the private INI, printer data
// under an administrator's lock, the companion tools' registry keys, the
// description, whatever it opened); and the level, the machine's facts, the
// caller and the thread's last error. When all of them are as they were,
// its changes are written back instead of running it again; anything else
// runs it in full. A run that failed, wrote a store or changed a file it
// read is not kept (a status set's held-back writes are queued outside the
// re-import's reach).
//
// The kept copies carry the settings' secrets: they are wiped when freed,
// with the handle's state, and a new run is taken over the old copy.
//
// Thread safety: as the context (one thread at a time).
#ifndef EXCLUDE_DRIVER_API_REIMPORT_KEEP_H_
#define EXCLUDE_DRIVER_API_REIMPORT_KEEP_H_

#include <cstddef>

struct StgContext;

// ApiReimportDevmode(ctx, nullptr), or its kept result; the same answer.
int ApiReimportForSet(StgContext* ctx);
// Frees what the handle's state keeps (null context or state is ignored).
void ApiFreeReimportKeep(StgContext* ctx);

namespace api_test {
// Off: every re-import runs in full and nothing is kept (on by default).
void KeepReimports(bool on);
// Re-imports answered from what was kept, since the process started.
size_t KeptReimportsUsed();
}  // namespace api_test

#endif  // EXCLUDE_DRIVER_API_REIMPORT_KEEP_H_
