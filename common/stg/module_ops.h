// The per-module table of operations and policy flags.
//
// The three modules carry one settings library, but some shared operations
// behave differently in the user-interface, graphics and settings module.
// Each module installs its table when it attaches; the library asks the
// installed table instead of being compiled three ways. Tests may install
// any module's table.
#ifndef COMMON_STG_MODULE_OPS_H_
#define COMMON_STG_MODULE_OPS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

enum class StgModuleKind : uint8_t {
  kUserInterface = 1,  // tavoui
  kGraphics = 2,       // tavogr
  kSettings = 3,       // tavoexc
};

struct StgContext;
struct StgGroupHandler;
struct StgSettingsBlock;

// Build-feature bitmap size in bytes (bits 0..63).
inline constexpr size_t kStgFeatureBytes = 8;

struct StgModuleOps {
  StgModuleKind kind;
  const char* name;                        // "tavoui", "tavogr", "tavoexc"
  uint8_t feature_bits[kStgFeatureBytes];  // the module's build switches
  // Context steps of this module. The user-interface module applies a
  // pending first-run settings bundle to a new kind-0 context (before the
  // baseline) and frees its window objects at release. Null: no step.
  void (*on_context_created)(StgContext* ctx);
  void (*on_context_destroyed)(StgContext* ctx);
  // Stores the two-letter language code of a new context of kind 0, 1 or
  // 3 (of every kind with `every_kind_language_code`) in its work record
  // (StgWorkspace::language). The user-interface module takes a kind-1
  // context's code from its driver's help file. Null: the code of the
  // printer's "HelpFileName".
  void (*store_language_code)(StgContext* ctx);
  // Whether a context of every creation kind, not only 0, 1 and 3, looks
  // its driver name up in the model list and stores its language code
  // (the user-interface module; the name is still resolved for 0, 1, 3).
  BOOL every_kind_language_code;
  // Whether only a mode word of exactly 0x10000 is renamed 0x20000000
  // (the user-interface module, whose setup flag 0x40000 then keeps the
  // word as it is); else any word holding the bit.
  BOOL rename_exact_rendering_mode;
  // Whether a custom size taken from the cached slot under
  // tdmFuncSelectFreeShortOver is exchanged for landscape (the paper
  // extent); the user-interface module shows it as entered.
  BOOL swap_cached_extent_for_landscape;
  // Whether the extent of a paper code (not the current paper) follows its
  // custom-size slot's own orientation, exchanged for a landscape slot (the
  // graphics module); the others give the slot's sides as stored.
  BOOL swap_extent_by_slot_orientation;
  // Whether the source-paper step leaves a custom size exchanged for
  // landscape in the devmode it writes (the user-interface module shows
  // the sheet as it lies).
  BOOL keep_landscape_swap_in_devmode;
  // Whether a cached custom size takes the user's name for its name and
  // default name too, with no string resource (the graphics module).
  BOOL free_size_user_name_everywhere;
  // The user-interface module's post-change step, run instead of storing a
  // rule action on wdmBuiltInFunc (1018) when this is the user-interface
  // module's table. Null: the action is dropped there.
  void (*post_change)(StgContext* ctx, int32_t kind);
  // Whether writing the current font substitution table removes the
  // numbered values the previous one left behind (the user-interface module
  // tidies printer data; the others leave higher numbers in place).
  BOOL delete_old_font_tables;
  // Settings files. The user-interface and graphics modules end a full
  // restore with their own devmode merge (with the restore's flags) in
  // place of the library's adjust-mode re-import; null: the re-import.
  // The user-interface module exchanges the job-control items after the
  // locale step of a full restore, and tells the user when a file's header
  // (string 10023) or an administrator lock (string 12041) refuses it.
  // Null: nothing.
  void (*settings_file_merge)(StgContext* ctx, uint32_t flags);
  void (*settings_file_job_control)(StgContext* ctx);
  void (*settings_file_message)(StgContext* ctx, uint32_t string_id);
  // Runs on the thread that gave back its last hold of the machine-wide
  // mutex (the user-interface module shows the messages it kept back while
  // the mutex was held). Null: nothing.
  void (*global_mutex_released)();
  // Whether a full restore stores the quality set the user macro chooses
  // with its name (the user-interface module) or without it.
  BOOL name_restored_quality_set;
  // The wait window around a bidirectional query (string 7001): shows it
  // and gives the window, then closes what it gave. The user-interface
  // module's window is not built yet: its table records the calls
  // (stg_test::WaitWindowCalls). Null: no window (the other modules).
  HWND (*show_wait_window)(StgContext* ctx, void* state_record);
  void (*close_wait_window)(void* state_record, HWND window);
  // Group rows. Whether the print-type row answers the bidirectional
  // events 17 (device query) and 21 (tray reading); whether the custom-size
  // row acts on event 47 (the custom-size dialog's slots and paper change).
  // The graphics module does neither.
  BOOL answer_bidi_group_events;
  // Whether a failed call of the bidirectional query or of its device
  // readers stays out of the companion status (the user-interface module's
  // builds of them keep it out).
  BOOL keep_bidi_query_errors_out;
  BOOL apply_custom_size_dialog;
  // Context construction. The graphics module's contexts read the
  // template's page table instead of a copy; it builds its own default
  // settings block (`kind` as the context's) and loads the printer-wide
  // settings its own way. Null: the library's steps.
  BOOL share_template_page_table;
  StgSettingsBlock* (*create_default_settings)(StgContext* ctx, uint32_t kind);
  BOOL (*load_printer_settings)(StgContext* ctx);
  // Paper and merge steps a module builds its own way, called in place of
  // the library's (the graphics module keeps a custom size in the page's
  // orientation). The source and output paper steps take no rotate flag
  // (null devmode: the live one); the public merge is the first merge
  // stage; the user-quality step is the one the merge's second stage runs.
  // Null: the library's step.
  DWORD(*apply_source_paper)
  (uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode);
  BOOL(*apply_output_paper)
  (uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode);
  void (*merge_devmode_public)(DEVMODEW* live, const DEVMODEW* incoming, StgContext* ctx);
  void (*apply_user_quality_at_merge)(StgContext* ctx);
  // The event function of group row 4 (chapters); null: the library's.
  int (*chapter_list_event)(StgContext* ctx, uint32_t event, void* arg, void* data);
  // The devmode import's request step: runs between the incoming devmode's
  // classification and the copy of its private part into the live block,
  // on the import's copy (a whole devmode), and may rewrite that copy and
  // add 0x40000000 to the work record's import flags. Its answer is
  // reported, not acted on: a request that cannot be served leaves the
  // copy as it stands. Null: no step (only the user-interface module marks
  // its devmodes for requests).
  int (*import_request_block)(StgContext* ctx, DEVMODEW* image);
  // The width and length (0.1 mm) of a custom paper code, called in place
  // of the library's query (the user-interface module exchanges the
  // current paper's sides for landscape however they were found). Null:
  // the library's.
  int (*paper_extent)(StgContext* ctx, SIZEL* out, uint32_t code, int current);
  // The module's own setting-group rows (kStgGroupHandlerCount of them),
  // copied into each new context in place of the library's
  // (group_handlers.h); the user-interface module's carry its page
  // modules. Null: the library's rows.
  const StgGroupHandler* group_rows;
  // List condition 1294 (colour-matching row): whether the profile
  // dialog's path names a profile the module can use. The user-interface
  // module checks the file's header; null: every path counts.
  int (*color_profile_check)(LPCWSTR path);
};

// The tables of the three modules. Only feature bit 11 is set in each.
extern const StgModuleOps kStgUiModuleOps;
extern const StgModuleOps kStgGraphicsModuleOps;
extern const StgModuleOps kStgSettingsModuleOps;

// Installs the table for this copy of the library (module attach). A null
// table restores the default, the settings module's table.
void StgInstallModuleOps(const StgModuleOps* ops);
const StgModuleOps& StgGetModuleOps();

// Module attach and detach: remember the module handle, install the table.
// Later parts of the library hook their own attach and detach steps here.
BOOL StgModuleAttach(HMODULE module, const StgModuleOps* ops);
void StgModuleDetach();
HMODULE StgGetModuleHandle();

// Tests whether build feature `bit` is set in the installed module's
// bitmap; bits outside the bitmap are clear.
BOOL StgTestFeatureBit(int bit);
// Tests bit `bit` (0-31) of the module's switch word, which every module
// carries as 0 and never writes: set only while a test forces it.
BOOL StgTestSwitchBit(int bit);

namespace stg_test {
// Test-only: forces a feature bit on or off over the installed table.
void OverrideFeatureBit(int bit, bool on);
// Also clears the forced switch bits.
void ClearFeatureOverrides();
// Test-only: forces a bit of the switch word on or off.
void OverrideSwitchBit(int bit, bool on);
// The wait-window calls the user-interface module's table recorded: shows,
// closes, and the string of the last window shown.
struct WaitWindowCalls {
  int shown;
  int closed;
  uint32_t string_id;
};
WaitWindowCalls GetWaitWindowCalls();
void ResetWaitWindowCalls();
}  // namespace stg_test

#endif  // COMMON_STG_MODULE_OPS_H_
