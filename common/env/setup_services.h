// What the bidirectional configuration uses of the printer set-up code: the
// wait window around a query, the records the server-sync code hands over,
// and the walk over the sync descriptors.
//
// The wait window belongs to the user-interface module and goes through the
// per-module operations table; the settings and graphics modules show none.
//
// Names handed to the server-sync provider are 8-bit texts in 260-byte
// buffers: a name that needs more than 259 bytes is refused, and a buffer
// that is filled is always terminated.
//
// Thread safety: no state of its own; the records belong to the caller.
#ifndef COMMON_ENV_SETUP_SERVICES_H_
#define COMMON_ENV_SETUP_SERVICES_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/context.h"
#include "platform/base/win_types.h"

// --- Wait window -------------------------------------------------------------

// Shows the wait window of the context's module and gives it (null: none).
HWND InstShowWaitWindow(StgContext* ctx, void* state_record);
// Closes what InstShowWaitWindow gave (null: nothing).
void InstCloseWaitWindow(void* state_record, HWND window);

// --- Server-sync records -----------------------------------------------------

// What the server-sync code hands to a refresh: the printer's section name
// as the print server knows it.
struct InstServerSyncRecord {
  WCHAR section_name[kStgNameChars];
};

// Bytes of the provider's name buffers, terminator included.
inline constexpr size_t kInstSyncNameBytes = 260;

// The server-sync session: the provider's size and read functions (0 on
// success), the texts and connection they take, and the two name buffers
// the caller fills before each call.
struct InstServerSyncApi {
  uint32_t (*size)(void* connection, const char* server_kind, const char* printer, const char* key,
                   const char* value_name, uint32_t* size_out);
  uint32_t (*read)(void* connection, const char* server_kind, const char* printer, const char* key,
                   const char* value_name, uint32_t size, void* buffer);
  const char* server_kind;
  const char* printer;  // the printer's name on the server
  void* connection;
  char key[kInstSyncNameBytes];
  char value_name[kInstSyncNameBytes];
};

// Converts `text` to 8-bit into `buffer` (kInstSyncNameBytes bytes). FALSE,
// with the buffer emptied, when the text needs more than 259 bytes.
BOOL InstSetSyncName(char (&buffer)[kInstSyncNameBytes], LPCWSTR text);

// --- Sync descriptors --------------------------------------------------------

inline constexpr size_t kInstSyncTemplates = 3;

// A file the server-sync code keeps in step with the server: its name, the
// path templates ("%ws" stands for the name, "%%" for "%"), and the
// operation run for each path. A zero result of the operation ends a walk.
struct InstSyncDescriptor {
  LPCWSTR file_name;
  LPCWSTR path_templates[kInstSyncTemplates];
  int (*callback)(LPCWSTR path, InstServerSyncRecord* record, StgContext* ctx);
};

// Formats `path_template` with `file_name` into `out` (`capacity`
// characters) and replaces a leading "%SYSTEMDRIVE%" (any case) by the
// drive of the Windows directory. FALSE, `out` empty, when the result does
// not fit or the template holds another directive.
BOOL InstFormatSyncPath(LPCWSTR path_template, LPCWSTR file_name, LPWSTR out, size_t capacity);

// The same without the drive replacement: a path as the server names it.
BOOL InstFormatSyncTemplate(LPCWSTR path_template, LPCWSTR file_name, LPWSTR out, size_t capacity);

// Runs each descriptor's callback for each of its formatted paths, in
// order; a path that cannot be formatted is skipped. FALSE when a callback
// ended the walk, TRUE when it went through.
BOOL InstWalkSyncDescriptors(const InstSyncDescriptor* const* descriptors, size_t count,
                             InstServerSyncRecord* record, StgContext* ctx);

#endif  // COMMON_ENV_SETUP_SERVICES_H_
