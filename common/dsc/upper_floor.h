// The calls the description floor makes into the floors above it.
//
// A rule action sets a text setting from a resource string, the capability
// and paper workers name papers from the resource library and measure the
// user's custom sizes, a paper search asks the value check whether a
// setting may take a paper, and a finishing rule asks the resolution limit: each belongs to a
// higher floor (the stores or the devmode life cycle). The top floor installs this one table at
// library attach; without it these steps answer as documented per member.
//
// Thread safety: install before contexts are made; reading is lock-free.
#ifndef COMMON_DSC_UPPER_FLOOR_H_
#define COMMON_DSC_UPPER_FLOOR_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

struct DscUpperFloor {
  // Stores: sets setting `id` from string resource `value` (text settings)
  // or as an option code (others). Not installed: a text setting is refused
  // (FALSE, nothing written), any other takes the option code.
  BOOL (*set_setting_from_string_id)(StgContext* ctx, uint32_t id, uint64_t value);
  // Stores: loads string `id` (completed with live values when `complete`)
  // into `buffer`. Not installed: an empty text.
  void (*load_string)(StgContext* ctx, uint32_t id, LPWSTR buffer, size_t capacity, BOOL complete);
  // Stores: the record slot (0-11) of a custom paper code, and the record of
  // the custom paper (256) or print size (448) from the devmode. Not
  // installed: 384-393 -> 0-9, 256 -> 10, 448 -> 11, others 0; nothing
  // cached.
  int (*free_size_code_to_slot)(uint32_t code, StgContext* ctx);
  void (*cache_fixed_free_size)(StgContext* ctx, uint32_t code, int slot);
  // Stores: fills the context's record cache of the user's custom sizes
  // once. Not installed: nothing loaded.
  void (*load_all_free_sizes)(StgContext* ctx);
  // Devmode life cycle: whether the setting may take the value: 0 refused,
  // 1 accepted, 2 no item entry or description key, 3 no usable node. Not
  // installed: 2 and 3 as said, else 1.
  int (*is_value_allowed)(uint32_t setting_id, uint64_t value, StgContext* ctx);
  // Devmode life cycle: the resolution-versus-paper check (which 1: the
  // destination resolution), 0 when the resolution may stay, else the one
  // to fall back to. Not installed: 0 (no limit is known).
  uint16_t (*check_resolution_limit)(StgContext* ctx, int which);
  // Devmode life cycle: the colour-matching list conditions 1292-1294 (the
  // list lives in the private INI). Not installed: 0.
  int32_t (*cmm_list_condition)(StgContext* ctx, uint32_t id);
};

// Installs `floor` (copied; null members keep the answer documented above);
// null uninstalls.
void DscInstallUpperFloor(const DscUpperFloor* floor);
// The table in force: every member set, the documented answers where none
// was installed.
const DscUpperFloor& DscGetUpperFloor();

#endif  // COMMON_DSC_UPPER_FLOOR_H_
