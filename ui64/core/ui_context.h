// The user-interface module's settings context: its creation and release
// over the library's constructor and caches, the module's own work area
// beside the shared work record, and the per-thread setup flag.
//
// A context of this module is a library context (common/stg/context.h)
// whose StgWorkspace::ui_objects holds a UiStateBlock. The module's
// operations table adds its steps to the library's creation and release
// (UiOnContextCreated, the first-run step of setup, inst_services.h;
// UiOnContextDestroyed).
//
// Thread safety: a context belongs to one thread at a time; the caches are
// the library's. The setup flag is per thread.
#ifndef UI64_CORE_UI_CONTEXT_H_
#define UI64_CORE_UI_CONTEXT_H_

#include <cstdint>

#include "common/stg/context.h"
#include "platform/base/win_types.h"
#include "platform/gdi/gdi_types.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/user_types.h"

// What the user-interface module keeps of a context that the shared work
// record does not hold (the record has the creation kind and flags, mode,
// mutex and administrator choices, driver name, language code, snapshots,
// baseline and defaults images, model flags and the two info copies).
// The per-user display entry while it is applied (inst_user_ini.h).
struct UiDisplayDefaults {
  BYTE user_code_use;
  BYTE user_code_fix;
  WCHAR user_code[9];
  uint16_t language;
  uint16_t paper;
  uint16_t unit;
  uint16_t locale;
};

// The device sheet's "NerimUI" plug-in (ui64/setup/inst_ui_plugin.h): the
// assignment and registration found, the loaded library, its two exports,
// its interface and the plug-in's own handle.
struct UiPluginBlock {
  DWORD assigned;
  DWORD path_found;
  HMODULE module;
  void* get_interface;
  void* dispose_interface;
  void* api;
  void* handle;
};

// What the last request of a merge came to, kept in the context's state
// block for who asks afterwards (`tavo ui merge`). All zero: no merge yet.
struct UiRequestOutcome {
  bool present;  // byte 1 was 1
  BYTE kind;
  BYTE bytes[32];  // the request area as it came
  // Bit n set: the field at byte n asked for a value the check refused
  // (dropped; its two bytes for the scale).
  uint32_t refused;
  int answer;  // UiImportCommonBlock's answer
};

// The common property sheet's callback (pfnComPropSheet) and its answer.
using UiComPropSheetFn = LONG_PTR (*)(HANDLE sheet, UINT function, LPARAM l1, LPARAM l2);
inline constexpr UINT kUiCpsSetResult = 9;  // CPSFUNC_SET_RESULT
inline constexpr LPARAM kUiCpsOk = 1;       // CPSUI_OK

struct UiStateBlock {
  DWORD change_permission;  // device sheet: 1 unless opened with DPS_NOPERMISSION
  DWORD document_mode;      // fMode of the document header
  void* sheet_callback;     // the common property sheet's callback
  HANDLE sheet_handle;
  DWORD accepted;  // 1 when a page's last decision confirmed (PSN_APPLY)
  // The network-key text of the sheets: a secret, wiped when freed.
  WCHAR key_text[kStgScratchChars];
  const DEVMODEW* document_in;  // the document header's devmodes
  DEVMODEW* document_out;
  DWORD merge_flags;              // flags of the last merge
  UiRequestOutcome last_request;  // the common-block request of the last merge
  DWORD apply_done;               // set by the Apply step
  uint16_t sheet_kind;            // 1 document sheet, 2 device sheet
  // Drawing objects of the two previews, deleted with the context.
  void* preview_objects[2];
  // Settings kept after a bidirectional refresh (owned, wiped when freed).
  StgSettingsBlock* bidi_saved;
  // "TAVO.ini" of the System directory (InstGetSystemBundleIniPath).
  WCHAR bundle_ini_path[kStgPathChars];
  // "TAVOPrinterName" as setup last read it (InstReadPrinterNameValue).
  WCHAR setup_printer_name[kStgNameChars];
  // The DC a picture or slider paints into while set: the drawing helpers
  // draw there instead of fetching the window's DC.
  HDC paint_dc;
  // Label of the button face being drawn: 0 "...", 0xFFFF none, else a
  // string id of the resource library.
  uint16_t button_label_id;
  UiDisplayDefaults display_defaults;
  // The hand and pressed-hand cursors over clickable spots (loaded at
  // binding; null when not loaded) and the cursor the hand replaced, to
  // put back (null when none).
  HCURSOR hand_cursor;
  HCURSOR pressed_hand_cursor;
  HCURSOR saved_cursor;
  // The picture under composition (shell/ui_picture.h): layers go to the
  // composed DC while `compose` is 1; a base layer sets the stretch-out
  // size the picture is stretched from at its end.
  DWORD compose;
  HDC composed_dc;
  HGDIOBJ composed_previous;
  DWORD stretch_out;
  LONG stretch_width;
  LONG stretch_height;
  // The bitmap a preview leaves for picture id 0 (owned until drawn).
  HBITMAP preview_bitmap;
  // Brightness, contrast, saturation, red, green, blue: 50 is neutral.
  DWORD adjust[6];
  // The colour behind a layer's transparent parts without a theme.
  COLORREF background;
  // 1: the next placed layer is drawn as an adjusted layer.
  DWORD alternative_layer;
  // The page engine (shell/ui_page_engine.h). The first page initialised
  // commits the sheet; the flags guard the refresh and the apply.
  uint16_t first_page_id;
  uint16_t last_command_id;
  DWORD value_written;        // set whenever the item writer writes
  DWORD refresh_guard;        // 1 while a page refresh runs
  DWORD layout_pending;       // 1 until a page's deferred layout ran
  DWORD in_apply;             // 1 while PSN_APPLY is handled
  DWORD lock_values_pending;  // lock values edited, not yet applied
  BYTE first_run_refresh;     // the first-use preset refresh is showing
  WCHAR page_text[kStgScratchChars];
  // Copy of the settings block for the lock defaults (owned).
  StgSettingsBlock* lock_shadow;
  COLORREF face_colour;
  HBRUSH face_brush;   // owned
  HBRUSH white_brush;  // stock
  // Texts of messages and of the progress window (apart from key_text, a
  // secret a message must not overwrite).
  WCHAR text_buffer[kStgScratchChars];
  // The hover tip (shell/ui_hover_tip.h): its hidden pop-up, the control
  // and key it was prepared for, the pending one-second timer (0 none)
  // and the control's window.
  HWND tip_window;
  uint16_t tip_control_id;
  int32_t tip_key;
  UINT_PTR hover_timer;
  HWND hover_control;
  // The conflict-dialog guard (shell/ui_change.h): set while the
  // dependent dialog of `conflict_node` is open.
  DWORD conflict_guard;
  const void* conflict_node;
  // Install directives (ui64/setup/inst_directives.h): the user code came
  // from a directive, the identity directive bits, and logging in use.
  DWORD user_code_by_directive;
  BYTE identity_bits;
  DWORD logging_in_use;
  // 1 while the preset refresh shows its page to the user.
  BYTE refresh_dialog;
  // The settings-file dialogs (shell/ui_file_dialog.h): the name under
  // test, the file action (0, or the id of the New, Read or Delete
  // button) and the path chosen in the last dialog.
  WCHAR file_name[kStgScratchChars];
  DWORD file_action;
  WCHAR chosen_file[kStgScratchChars];
  UiPluginBlock plugin;
  // The custom-size slot page 1017 shows (0-9).
  int32_t free_size_shown;
  // The tray option the options page's tray list has selected (0 none).
  uint32_t option_tray;
  // The real driver version (wdmDriverVersion, ANSI) while a version
  // dialog shows the model's dummy version; empty otherwise.
  char driver_version_copy[9];
  // The offset of the chosen path's first file name (several names: the
  // folder, NUL, the names, each ending in NUL, then NUL).
  WORD chosen_name_offset;
  // The preset maintenance dialog's saved printer-wide values: owned,
  // terminated by a pair with setting 0; null when none are kept.
  struct UiSavedOptionCode* saved_wide_values;
  // The entry chosen in the preset maintenance list (its index).
  int32_t preset_selection;
};

// One saved value: the setting and its option code.
struct UiSavedOptionCode {
  uint32_t setting;
  uint64_t code;
};

inline constexpr DWORD kUiAdjustNeutral = 50;

inline constexpr uint16_t kUiSheetDocument = 1;
inline constexpr uint16_t kUiSheetDevice = 2;

// The context's state block; null for a context without one.
UiStateBlock* UiGetStateBlock(const StgContext* ctx);
// The state block, made when missing; null when memory is short.
UiStateBlock* UiEnsureStateBlock(StgContext* ctx);

// Builds (or takes from the cache) a context: `third` is unused (0 at every
// call site); `flags` are the creation flags (context.h); `cache_key` is
// the document fMode of UiCreateContextForDocument, else 0. The info
// records, when given, are deep-copied. Null (last error set) when the
// context cannot be built, a missing description included; nothing built
// stays behind.
StgContext* UiCreateContext(HANDLE printer, HANDLE printer2, uint32_t third, uint32_t flags,
                            uint32_t mode, uint32_t cache_key, const PRINTER_INFO_2W* info2,
                            const DRIVER_INFO_3W* info3);
StgContext* UiCreateContextDefault(HANDLE printer, HANDLE printer2, uint32_t third, uint32_t mode,
                                   const PRINTER_INFO_2W* info2);
StgContext* UiCreateSettingsContext(HANDLE printer, HANDLE printer2, uint32_t third, uint32_t mode,
                                    const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3);
StgContext* UiCreateContextWithDriverInfo(HANDLE printer, HANDLE printer2, uint32_t third,
                                          uint32_t flags, uint32_t mode,
                                          const PRINTER_INFO_2W* info2,
                                          const DRIVER_INFO_3W* info3);
StgContext* UiCreateContextForDocument(HANDLE printer, HANDLE printer2, uint32_t third,
                                       uint32_t mode, uint32_t cache_key,
                                       const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3);

// Release: mode 0 parks the context in the general cache, 4 in the
// capability cache, 5 frees it at once (an older context the cache hands
// back is freed). A null context is ignored.
void UiDestroyContext(StgContext* ctx, uint32_t mode);
void UiDestroyContextMode(StgContext* ctx, uint32_t mode);

// The INI section name of the printer of the context's PRINTER_INFO_2 copy
// (the first argument is unused), and of a given PRINTER_INFO_2.
LPCWSTR UiGetPrinterSectionName(const void* unused, StgContext* ctx);
LPCWSTR UiGetSectionNameFor(StgContext* ctx, const PRINTER_INFO_2W* info2);

// Per-printer setup in progress on this thread: while a guard lives, the
// contexts this thread creates get mode 0x40000. Guards nest; each puts the
// flag back as it found it.
class UiSetupInProgressScope {
 public:
  UiSetupInProgressScope();
  ~UiSetupInProgressScope();
  UiSetupInProgressScope(const UiSetupInProgressScope&) = delete;
  UiSetupInProgressScope& operator=(const UiSetupInProgressScope&) = delete;

 private:
  BOOL was_raised_;
};
BOOL UiSetupInProgress();

// The module's step in the library's release (its operations table): a
// freed context loses its preview objects and state block.
void UiOnContextDestroyed(StgContext* ctx);

// The job-control item masks of the first-run step.
inline constexpr uint32_t kUiDrvInstSetMask = 14494;
inline constexpr uint32_t kUiUserCodeMask = 1;

#endif  // UI64_CORE_UI_CONTEXT_H_
