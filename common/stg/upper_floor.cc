/*
 * Holds one module-wide copy of a callback table, which code such as StgApplyPaperChange fetches
 * through StgGetUpperFloor and must test for null.
 */
#include "common/stg/upper_floor.h"

#include <atomic>

namespace {

StgUpperFloor g_floor{};
std::atomic<bool> g_installed{false};

}  // namespace

BOOL StgInstallUpperFloor(const StgUpperFloor* floor) {
  // Lowered first, so a null or incomplete table leaves nothing installed, even if an earlier one
  // was.
  g_installed.store(false);
  if (floor == nullptr) return TRUE;
  if (floor->get_image == nullptr || floor->create_default_settings == nullptr ||
      floor->cache_printer_info == nullptr || floor->normalize_name == nullptr ||
      floor->store_help_language == nullptr || floor->apply_paper == nullptr ||
      floor->load_printer_settings == nullptr || floor->group_handler_rows == nullptr ||
      floor->release_job_control == nullptr || floor->free_font_buffers == nullptr ||
      floor->convert_settings_version == nullptr || floor->apply_locale_country == nullptr ||
      floor->reimport_own_devmode == nullptr || floor->refresh_public_fields == nullptr ||
      floor->load_free_size_slot == nullptr)
    return FALSE;
  g_floor = *floor;
  // Raised only after the copy is finished, so the getter does not hand out a half-filled table
  // during a first installation.
  g_installed.store(true);
  return TRUE;
}

const StgUpperFloor* StgGetUpperFloor() { return g_installed.load() ? &g_floor : nullptr; }
