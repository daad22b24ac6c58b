// The eighteen state bytes of the devmode (settings 705-722) as the
// user-interface module reads and sets them: getters for the pages, the
// module's constant setters, the steps of the entry points, and the
// initialiser and default reset of work without a user interface.
//
// Every form works on the context's live settings block through the
// library's state-byte helpers (common/stg/devmode_state.h); a context
// without a block reads 0 and is left alone.
//
// Thread safety: each call belongs to the context's thread.
#ifndef UI64_SETUP_UI_STATE_FLAGS_H_
#define UI64_SETUP_UI_STATE_FLAGS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"

struct StgContext;

// fMode bits of the document calls and the device sheet's flag that the
// state bytes record.
inline constexpr uint32_t kUiModeNoPermission = 0x20;  // DM_NOPERMISSION
inline constexpr uint32_t kUiModeUserDefault = 0x40;   // DM_USER_DEFAULT
inline constexpr DWORD kUiSheetNoPermission = 0x1;     // DPS_NOPERMISSION

// One state byte: its setting, devmode offset and name.
struct UiStateByte {
  uint32_t id;
  size_t offset;
  const char* member;  // "tdmCallSrc"; "?" when the tables name none
};
inline constexpr size_t kUiStateByteCount = 18;
// The byte of index 0-17 in byte order.
UiStateByte UiGetStateByteInfo(size_t index);

// Getters.
BYTE DlgGetLoggingFlag(const StgContext* ctx);       // tdmJotwell
BYTE DlgGetBiDirectFlag(const StgContext* ctx);      // tdmBiDirect
BYTE DlgGetNoPermissionFlag(const StgContext* ctx);  // tdmNoPermission
BYTE DlgGetPresentUIMode(const StgContext* ctx);     // tdmPresentUIMode
BYTE DlgGetUserCodeGetFlag(const StgContext* ctx);   // tdmUserCodeGet

// Constant setters.
void UiSetCallSrcOff(StgContext* ctx);       // tdmCallSrc = 0
void UiSetPresentUIModeOn(StgContext* ctx);  // tdmPresentUIMode = 1
void UiSetUserCodeFixOn(StgContext* ctx);    // tdmUserCodeFIX = 1
void UiSetUserCodeGetOn(StgContext* ctx);    // tdmUserCodeGet = 1
void UiSetPropertyTypeOn(StgContext* ctx);   // tdmPropertyType = 1
void UiSetUserCodeDllOn(StgContext* ctx);    // tdmUserCodeDLL = 1

// Work without a user interface: every byte set for it, the two companion
// tools looked up (the library's initialiser under this module's table).
void UiInitSessionFlags(StgContext* ctx);
// Every setting back to the description's current value, administrator
// locks not spared, with the display language, fonts, character sets and
// driver ID, and the session flags (the library's default fill under this
// module's table).
void UiResetSettingsToDefaults(StgContext* ctx);

// The document paths' rule for tdmCallSrc (and tdmOSKind on Windows 2000
// before SP4, where both are forced): 1 with DM_USER_DEFAULT, else 0; back
// to 0 on Windows 2000 SP4 when the host is not the Explorer.
void UiApplyCallSrcRule(StgContext* ctx, uint32_t fmode);

// The entry points that set state bytes, and what a call tells them.
enum class UiFlagEntry : uint8_t {
  kNone,                // sets none (capabilities, job check, conversion, upgrade)
  kDeviceSheet,         // device property sheet, INIT
  kDocumentSheet,       // document property sheet, INIT
  kDocumentProperties,  // document properties without a user interface
};
struct UiFlagCall {
  uint32_t fmode;               // the document calls' fMode
  DWORD sheet_flags;            // the device sheet's flags (DPS_NOPERMISSION)
  const DRIVER_INFO_3W* info3;  // the terminal-server test's driver, or null
};
// Before the merge: the entry's bytes. Returns tdmUserCodeGet as it was,
// for the step after the merge.
BYTE UiSetEntryStateFlags(StgContext* ctx, UiFlagEntry entry, const UiFlagCall& call);
// After the merge: the document paths give tdmUserCodeGet and
// tdmUserCodeDLL the value tdmUserCodeGet had before it.
void UiFinishEntryStateFlags(StgContext* ctx, UiFlagEntry entry, BYTE user_code_get_before);

#endif  // UI64_SETUP_UI_STATE_FLAGS_H_
