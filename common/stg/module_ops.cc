/*
 * Holds three constant tables of hooks and policy flags, and the shared pointer that says which
 * one is in force. Attach stores the module handle and installs a table; StgGetModuleOps then
 * gives that table, or the settings module's when none is installed, and the feature-bit test
 * reads its bitmap through the same getter. Forced bits are kept in separate arrays consulted
 * before the table, so the constant tables are never written. The stg_test functions change those
 * arrays and read back what the wait-window functions recorded.
 */
#include "common/stg/module_ops.h"

#include <atomic>

namespace {

// Bit 11 only: every other build switch is off in the shipped modules.
constexpr uint8_t kShippedFeatures[kStgFeatureBytes] = {0x00, 0x08, 0, 0, 0, 0, 0, 0};

// Holds the caller's pointer, not a copy, so an installed table must outlive its use. Null means
// that none is installed.
std::atomic<const StgModuleOps*> g_ops{nullptr};
HMODULE g_module = nullptr;
// Laid out like feature_bits. A bit is set in at most one of the two arrays; clear in both, it
// leaves the answer to the installed table.
uint8_t g_force_on[kStgFeatureBytes] = {};
uint8_t g_force_off[kStgFeatureBytes] = {};
// Every module carries its switch word as 0; only tests set bits.
constexpr uint32_t kModuleSwitchWord = 0;
uint32_t g_switch_on = 0;

// The user-interface and graphics modules' own merge at the end of a full
// settings-file restore belongs to those modules, not built yet: it does
// nothing, and the adjust-mode re-import is still left alone there.
void ModuleMergeNotBuilt(StgContext*, uint32_t) {}

// The user-interface module's wait window is not built yet; its calls are
// recorded so the bracket around a query can be seen.
constexpr uint32_t kWaitWindowString = 7001;
std::atomic<int> g_wait_shown{0};
std::atomic<int> g_wait_closed{0};
std::atomic<uint32_t> g_wait_string{0};
// The handle is the string number 7001 cast to HWND: non-null, so a caller sees that it got
// something to close, but no real window. It must not reach a window function.
HWND WaitWindowNotBuilt(StgContext*, void*) {
  g_wait_shown.fetch_add(1);
  g_wait_string.store(kWaitWindowString);
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(kWaitWindowString));
}
void CloseWaitWindowNotBuilt(void*, HWND) { g_wait_closed.fetch_add(1); }

}  // namespace

// Designated initializers must follow the order in which StgModuleOps declares its fields, so a
// new field goes at the same place in all three tables; one left out becomes null or FALSE.
const StgModuleOps kStgUiModuleOps = {
    .kind = StgModuleKind::kUserInterface,
    .name = "tavoui",
    .feature_bits = {kShippedFeatures[0], kShippedFeatures[1], 0, 0, 0, 0, 0, 0},
    .on_context_created = nullptr,
    .on_context_destroyed = nullptr,
    .store_language_code = nullptr,
    .every_kind_language_code = TRUE,
    .rename_exact_rendering_mode = TRUE,
    .swap_cached_extent_for_landscape = FALSE,
    .swap_extent_by_slot_orientation = FALSE,
    .keep_landscape_swap_in_devmode = TRUE,
    .free_size_user_name_everywhere = FALSE,
    .post_change = nullptr,
    .delete_old_font_tables = TRUE,
    .settings_file_merge = ModuleMergeNotBuilt,
    .settings_file_job_control = nullptr,
    .settings_file_message = nullptr,
    .global_mutex_released = nullptr,
    .name_restored_quality_set = TRUE,
    .show_wait_window = WaitWindowNotBuilt,
    .close_wait_window = CloseWaitWindowNotBuilt,
    .answer_bidi_group_events = TRUE,
    .keep_bidi_query_errors_out = TRUE,
    .apply_custom_size_dialog = TRUE,
    .share_template_page_table = FALSE,
    .create_default_settings = nullptr,
    .load_printer_settings = nullptr,
    .apply_source_paper = nullptr,
    .apply_output_paper = nullptr,
    .merge_devmode_public = nullptr,
    .apply_user_quality_at_merge = nullptr,
    .chapter_list_event = nullptr,
    .import_request_block = nullptr,
    .paper_extent = nullptr,
    .group_rows = nullptr,
    .color_profile_check = nullptr,
};
const StgModuleOps kStgGraphicsModuleOps = {
    .kind = StgModuleKind::kGraphics,
    .name = "tavogr",
    .feature_bits = {kShippedFeatures[0], kShippedFeatures[1], 0, 0, 0, 0, 0, 0},
    .on_context_created = nullptr,
    .on_context_destroyed = nullptr,
    .store_language_code = nullptr,
    .every_kind_language_code = FALSE,
    .rename_exact_rendering_mode = FALSE,
    .swap_cached_extent_for_landscape = TRUE,
    .swap_extent_by_slot_orientation = TRUE,
    .keep_landscape_swap_in_devmode = FALSE,
    .free_size_user_name_everywhere = TRUE,
    .post_change = nullptr,
    .delete_old_font_tables = FALSE,
    .settings_file_merge = ModuleMergeNotBuilt,
    .settings_file_job_control = nullptr,
    .settings_file_message = nullptr,
    .global_mutex_released = nullptr,
    .name_restored_quality_set = FALSE,
    .show_wait_window = nullptr,
    .close_wait_window = nullptr,
    .answer_bidi_group_events = FALSE,
    .keep_bidi_query_errors_out = FALSE,
    .apply_custom_size_dialog = FALSE,
    // The module's own steps come with its code (gr64); this table keeps
    // only its flags, for tests of the library alone.
    .share_template_page_table = TRUE,
    .create_default_settings = nullptr,
    .load_printer_settings = nullptr,
    .apply_source_paper = nullptr,
    .apply_output_paper = nullptr,
    .merge_devmode_public = nullptr,
    .apply_user_quality_at_merge = nullptr,
    .chapter_list_event = nullptr,
    .import_request_block = nullptr,
    .paper_extent = nullptr,
    .group_rows = nullptr,
    .color_profile_check = nullptr,
};
// Also the fallback of StgGetModuleOps, so its flags apply before any attach. Its null
// settings_file_merge keeps the library's own adjust-mode re-import after a full restore.
const StgModuleOps kStgSettingsModuleOps = {
    .kind = StgModuleKind::kSettings,
    .name = "tavoexc",
    .feature_bits = {kShippedFeatures[0], kShippedFeatures[1], 0, 0, 0, 0, 0, 0},
    .on_context_created = nullptr,
    .on_context_destroyed = nullptr,
    .store_language_code = nullptr,
    .every_kind_language_code = FALSE,
    .rename_exact_rendering_mode = FALSE,
    .swap_cached_extent_for_landscape = TRUE,
    .swap_extent_by_slot_orientation = FALSE,
    .keep_landscape_swap_in_devmode = FALSE,
    .free_size_user_name_everywhere = FALSE,
    .post_change = nullptr,
    .delete_old_font_tables = FALSE,
    .settings_file_merge = nullptr,
    .settings_file_job_control = nullptr,
    .settings_file_message = nullptr,
    .global_mutex_released = nullptr,
    .name_restored_quality_set = FALSE,
    .show_wait_window = nullptr,
    .close_wait_window = nullptr,
    .answer_bidi_group_events = TRUE,
    .keep_bidi_query_errors_out = FALSE,
    .apply_custom_size_dialog = TRUE,
    .share_template_page_table = FALSE,
    .create_default_settings = nullptr,
    .load_printer_settings = nullptr,
    .apply_source_paper = nullptr,
    .apply_output_paper = nullptr,
    .merge_devmode_public = nullptr,
    .apply_user_quality_at_merge = nullptr,
    .chapter_list_event = nullptr,
    .import_request_block = nullptr,
    .paper_extent = nullptr,
    .group_rows = nullptr,
    .color_profile_check = nullptr,
};

void StgInstallModuleOps(const StgModuleOps* ops) { g_ops.store(ops); }

const StgModuleOps& StgGetModuleOps() {
  // One load serves both the null test and the dereference; with two, an install of null on
  // another thread could come between them.
  const StgModuleOps* ops = g_ops.load();
  return ops != nullptr ? *ops : kStgSettingsModuleOps;
}

BOOL StgModuleAttach(HMODULE module, const StgModuleOps* ops) {
  g_module = module;
  StgInstallModuleOps(ops);
  return TRUE;
}

// Only the handle is dropped: the installed table stays in force until the next install.
void StgModuleDetach() { g_module = nullptr; }

HMODULE StgGetModuleHandle() { return g_module; }

BOOL StgTestFeatureBit(int bit) {
  if (bit < 0 || bit >= static_cast<int>(kStgFeatureBytes * 8)) return FALSE;
  const size_t byte = static_cast<size_t>(bit) / 8;
  // Bits count from the lowest of each byte: bit 11 gives byte 11 / 8 = 1 and mask 1 << 3 = 0x08,
  // the one bit set in kShippedFeatures.
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  // Forced bits must be tested before the table, or a bit the table sets could not be forced off.
  if (g_force_on[byte] & mask) return TRUE;
  if (g_force_off[byte] & mask) return FALSE;
  return (StgGetModuleOps().feature_bits[byte] & mask) != 0 ? TRUE : FALSE;
}

BOOL StgTestSwitchBit(int bit) {
  // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, so the range test
  // must come before the mask.
  if (bit < 0 || bit >= 32) return FALSE;
  const uint32_t mask = 1u << bit;
  return ((kModuleSwitchWord | g_switch_on) & mask) != 0 ? TRUE : FALSE;
}

namespace stg_test {

void OverrideFeatureBit(int bit, bool on) {
  if (bit < 0 || bit >= static_cast<int>(kStgFeatureBytes * 8)) return;
  const size_t byte = static_cast<size_t>(bit) / 8;
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  // Both arrays change together, which keeps a bit out of one while it is in the other. Forcing
  // bit 11 off clears 0x08 in g_force_on[1] and sets it in g_force_off[1], so the test gives FALSE
  // though the table has the bit.
  g_force_on[byte] = static_cast<uint8_t>(on ? g_force_on[byte] | mask : g_force_on[byte] & ~mask);
  g_force_off[byte] =
      static_cast<uint8_t>(on ? g_force_off[byte] & ~mask : g_force_off[byte] | mask);
}

// Returns every bit to the table's answer; the installed table and the wait-window counts stay as
// they are.
void ClearFeatureOverrides() {
  for (size_t i = 0; i < kStgFeatureBytes; ++i) g_force_on[i] = g_force_off[i] = 0;
  g_switch_on = 0;
}

void OverrideSwitchBit(int bit, bool on) {
  if (bit < 0 || bit >= 32) return;
  const uint32_t mask = 1u << bit;
  // Off only withdraws an earlier forced bit, since the test ORs this word with the constant one.
  g_switch_on = on ? g_switch_on | mask : g_switch_on & ~mask;
}

WaitWindowCalls GetWaitWindowCalls() {
  // Three separate loads, so a show running on another thread may be counted while its string is
  // not yet stored.
  return {g_wait_shown.load(), g_wait_closed.load(), g_wait_string.load()};
}

void ResetWaitWindowCalls() {
  g_wait_shown.store(0);
  g_wait_closed.store(0);
  g_wait_string.store(0);
}

}  // namespace stg_test
