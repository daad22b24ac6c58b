// The module's loads and writes of settings files over the library's one
// engine (common/env/settings_file.h), with the module's policy filled into
// the operations table: the refusal messages, the job-control exchange
// after a full restore and the module's own devmode merge.
//
// A refusal message (10023: the header does not fit the printer; 12041: an
// administrator lock refuses a value) is never shown while the machine-wide
// mutex is held: it waits in a per-thread queue and is shown, with the same
// text, once the outermost load has returned and the thread's last hold of
// the mutex is given back.
//
// Thread safety: a context belongs to one thread; the queue is per thread.
#ifndef UI64_SETUP_INST_SETTINGS_FILE_H_
#define UI64_SETUP_INST_SETTINGS_FILE_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

// The engine's transfer of one section (flag 1 reads, flag 2 writes).
BOOL InstTransferSettingsSection(HANDLE printer, LPCWSTR path, uint32_t flags, StgContext* ctx);
// Writes the settings text: the header and the preset group into
// [TAVORsdSection] of "KV00C172.txt" in the data directory (`path` is not
// used). Flags 0, 2, 0x8000 and 0x8002 write under the driver's name.
BOOL InstWriteSettingsText(HANDLE printer, LPCWSTR path, uint32_t flags, StgContext* ctx);

namespace inst_test {
// Test-only: replaces the message box (null: the real one).
using MessageSink = int (*)(LPCWSTR text, LPCWSTR caption, UINT type);
void SetMessageSink(MessageSink sink);
}  // namespace inst_test

#endif  // UI64_SETUP_INST_SETTINGS_FILE_H_
