// The job's user and job fields from the maker's job-control library, read
// once at each document start into the device's settings: user code, owner
// name, job password, user ID, document name, stored-job password and the
// authentication user name, password and network key.
//
// Each read loads "ZIVOD64.DLL" from the printer's driver directory, takes
// interface 517 (and the transform interface 642 when granted), opens the
// printer on it, reads the items of the mask and closes; every interface
// obtained is disposed of and the library unloaded on every path. No state
// survives the call.
//
// The library's answers are outside input: sizes are bounded, texts end
// inside their buffers and are cut to the settings' sizes. Passwords and the
// network key pass through buffers that are zeroed after use, and nothing
// here logs or prints them.
//
// Thread safety: per call; concurrent devices each load their own binding.
#ifndef GR64_STREAM_GR_JOB_CONTROL_H_
#define GR64_STREAM_GR_JOB_CONTROL_H_

#include <cstddef>
#include <cstdint>

#include "common/env/job_control_api.h"
#include "platform/base/win_types.h"

struct StgContext;

// The items the document start reads: 1-5, 8 and 9-11 (not the telephone
// fields 6 and 7).
inline constexpr uint32_t kGrJobControlMask = 0x389F;
// The password text handed back by the transform, without its terminator.
inline constexpr size_t kGrAuthPasswordMaxBytes = 256;
// Transform modes: 2 with the user name and network key as parameter 256
// (secure mode), 4 without, then 1 over the first output.
inline constexpr uint32_t kGrTransformSecure = 2;
inline constexpr uint32_t kGrTransformPlain = 4;
inline constexpr uint32_t kGrTransformFinal = 1;
inline constexpr uint32_t kGrTransformUserParameter = 256;

// Reads the items of kGrJobControlMask into the context. Always 1: a printer
// without the library prints with the settings it has.
int GrReadJobControlData(StgContext* ctx, HANDLE printer, DWORD job_id);

// 1 when the library was bound, a user name known (the job's, unless it is
// "UNKNOWN", else the calling user's), the printer opened and the masked
// items read; 0 otherwise, with the settings as they were. Each item that
// has a value is stored into its setting (item 7 as the number its text
// starts with; item 10 as the transformed password, empty when the
// transform fails); an item without a value leaves its setting alone.
int GrReadJobControlItems(StgContext* ctx, HANDLE printer, DWORD job_id, uint32_t mask);

// Reads one item's UTF-16 text of at most `buffer_size` bytes (a longer
// value is cut, its last character position becoming the terminator) and
// converts it into `text`, which holds buffer_size / 2 bytes (always
// terminated). `needed` receives the size the library asked for. 1 when a
// value was read; 0 when the item is refused or empty, or a call fails
// (`text` is then empty).
int GrReadJobControlItem(const EnvJobControlApi* api, EnvJcJob job, uint16_t item,
                         uint16_t sub_item, uint32_t buffer_size, char* text, uint32_t* needed);

// The authentication password: item 10 through a transform of mode 2
// (secure mode, with items 9 and 11 as parameter 256) or 4, then, when that
// gives bytes, through a transform of mode 1. `text` holds
// kGrAuthPasswordMaxBytes + 1 bytes and receives the result, cut to
// kGrAuthPasswordMaxBytes and terminated (empty on failure). 0 on success,
// else the failing call's answer, or -1 (no transform interface, an item
// without a value).
int32_t GrTransformAuthPassword(HANDLE printer, char* text,
                                const EnvJobControlGraphicsApi* transform,
                                const EnvJobControlApi* api, EnvJcJob job);

// 1 when printer data "AuthenticationSecureMode" can be read as 4 bytes and
// has bit 0 set, else 0.
int GrIsAuthSecureMode(HANDLE printer);

#endif  // GR64_STREAM_GR_JOB_CONTROL_H_
