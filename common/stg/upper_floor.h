// The calls the settings core makes into the floors above it.
//
// The core (common/stg) stands below the description (common/dsc), the
// stores (common/env) and the devmode life cycle (common/devmode), yet making
// a context needs all three, a paper change re-derives the paper settings,
// and the setting groups answer with code of the devmode floor. The top floor
// installs this one table at library attach (StgLibraryAttach); the core
// calls through it and through nothing else.
//
// A context cannot be made before the table is installed: creation fails with
// ERROR_NOT_SUPPORTED instead of building a context without description or
// defaults. Every member of an installed table is required.
//
// Thread safety: install before contexts are made (module attach or test
// set-up); reading is lock-free.
#ifndef COMMON_STG_UPPER_FLOOR_H_
#define COMMON_STG_UPPER_FLOOR_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"

struct StgContext;
struct StgGroupHandler;

struct StgUpperFloor {
  // Description: attaches the image of the context's kind. FALSE ends
  // creation (the last error says why).
  BOOL (*get_image)(StgContext* ctx);
  // Devmode life cycle: builds the live block with its defaults.
  BOOL (*create_default_settings)(StgContext* ctx);
  // Stores: fills the name cache from the printer's record (null record: a
  // printer without one); normalises the connection name of `printer` into
  // `out` (capacity characters, always terminated); stores the language code
  // of the printer's help file in the work record.
  void (*cache_printer_info)(StgContext* ctx, const PRINTER_INFO_2W* info2);
  void (*normalize_name)(HANDLE printer, LPCWSTR name, LPWSTR out, size_t capacity);
  void (*store_help_language)(StgContext* ctx);
  // Derived settings: applies a paper code as source (output 0) or output
  // (output 1) paper.
  void (*apply_paper)(StgContext* ctx, uint32_t paper_code, int output);
  // Stores: loads the stored printer-wide settings into a new printer
  // context (kind 0 or creation flag 0x400).
  BOOL (*load_printer_settings)(StgContext* ctx);
  // Group answers: the rows of the setting-group handler table
  // (kStgGroupHandlerCount of them), copied into each new context.
  const StgGroupHandler* group_handler_rows;
  // Stores: closes and frees the job-control session of a context that is
  // being destroyed (none bound: nothing).
  void (*release_job_control)(StgContext* ctx);
  // Stores: frees the live block's three font tables of a context that is
  // being freed (the tables stay with a context released in a mode that
  // keeps them).
  void (*free_font_buffers)(StgContext* ctx);
  // Devmode life cycle, for the settings files of the stores: runs the
  // version conversion steps from an older settings-file version `from` of
  // the same major to `to`; applies the locale country; takes the
  // context's own devmode in again with the import flags; refreshes the
  // public devmode fields from the settings.
  void (*convert_settings_version)(StgContext* ctx, uint32_t from, uint32_t to);
  void (*apply_locale_country)(StgContext* ctx);
  void (*reimport_own_devmode)(StgContext* ctx, uint32_t import_flags);
  void (*refresh_public_fields)(StgContext* ctx);
  // Stores: loads custom-size slot n (0-9) of the private INI into the
  // free-size settings and the slot's settings.
  void (*load_free_size_slot)(StgContext* ctx, uint32_t n);
};

// Installs `floor` (copied); null uninstalls. FALSE, with nothing installed,
// when a member is missing.
BOOL StgInstallUpperFloor(const StgUpperFloor* floor);
// The installed table, or null.
const StgUpperFloor* StgGetUpperFloor();

#endif  // COMMON_STG_UPPER_FLOOR_H_
