// The module's entries to the job-control library: one per dispatcher
// event (common/env/job_control.h), each giving the event's code (0 on
// success, the library's or the platform's error otherwise).
//
// Thread safety: per context, one thread at a time.
#ifndef UI64_SETUP_INST_JOB_CONTROL_H_
#define UI64_SETUP_INST_JOB_CONTROL_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

// Items of a full settings-file restore: the user code is read from the
// library, the user and job fields are sent to it.
inline constexpr uint32_t kInstJcRestoreLoadMask = 0x1;
inline constexpr uint32_t kInstJcRestoreStoreMask = 0x389e;

// Clears the two job-control state bytes of the context; nothing is called.
uint32_t InstJobControlRefreshFlags(StgContext* ctx);
// InstJobControlOpen, InstJobControlClose, InstJobControlLoadItems and
// InstJobControlStoreItems are declared in inst_services.h (the commit of
// the entry points calls them).
// Each item of `mask` reset (texts emptied, the fax line to the printer's
// own value) and sent.
uint32_t InstJobControlClearAndStore(StgContext* ctx, uint32_t mask);

// 1 when the library loads and the printer can be opened (a printer
// opened for the probe is closed again); the library is freed afterwards.
BOOL InstJobControlProbePrinter(StgContext* ctx);
// The probe; when it fails, the state bytes are cleared and a logged user
// code (server printer data or the preferences INI) in use becomes the
// job's user code and is sent. In every case the product, driver version
// and language items are sent; their code.
// (InstJobControlSyncOnConvert, declared in inst_services.h.)

// The printer-data mirror of items 1-11 of `mask`, each under its
// setting's member name (a text, the fax line a number). The passwords and
// the network key are never written or read, whatever the mask; the store-
// only items are skipped. A value of another type or size counts as
// missing and leaves its setting alone; a text is terminated inside its
// field. Load: 1. Save: 1 when every value was written.
BOOL InstJobControlLoadMirror(HANDLE printer, StgContext* ctx, uint32_t mask);
BOOL InstJobControlSaveMirror(HANDLE printer, StgContext* ctx, uint32_t mask);

#endif  // UI64_SETUP_INST_JOB_CONTROL_H_
