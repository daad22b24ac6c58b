/*
 * Sets and reads the devmode's state bytes, with a table deciding which bytes an entry point
 * changes and where their values come from. An entry point calls UiSetEntryStateFlags before the
 * merge, keeps the byte it returns, and hands it to UiFinishEntryStateFlags afterwards. Both steps
 * look up the same row, so an entry without one changes nothing. The small getters and setters
 * pass straight to the library's state-byte helpers.
 */
#include "ui64/setup/ui_state_flags.h"

#include <cstring>

#include "common/devmode/private_devmode.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/sys_services.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "ui64/setup/inst_services.h"

namespace {

// What each entry does with the bytes. Bytes an entry does not name are
// kept as the context has them.
enum class NoPermissionFrom : uint8_t { kSheetFlags, kModeBit };
// kDriver asks with the driver information of the call, kPrinter with the printer handle alone.
enum class TerminalServerFrom : uint8_t { kKept, kDriver, kPrinter };
// What one entry does in both steps: UiFinishEntryStateFlags reads only the last column,
// UiSetEntryStateFlags the ones before it.
struct EntryFlagRow {
  UiFlagEntry entry;
  bool document_rule;  // tdmCallSrc by the document rule, else 1
  NoPermissionFrom no_permission;
  int property_type;            // 0 or 1; -1 kept
  bool server_from_connection;  // else kept
  TerminalServerFrom terminal_server;
  bool admin;
  bool user_code_after_merge;
};

// kNone has no row on purpose of the lookup: FindRow answers null and both steps leave the bytes
// alone. A new entry point needs a row here before its calls have an effect.
constexpr EntryFlagRow kEntryFlagRows[] = {
    {.entry = UiFlagEntry::kDeviceSheet,
     .document_rule = false,
     .no_permission = NoPermissionFrom::kSheetFlags,
     .property_type = 1,
     .server_from_connection = false,
     .terminal_server = TerminalServerFrom::kDriver,
     .admin = true,
     .user_code_after_merge = false},
    {.entry = UiFlagEntry::kDocumentSheet,
     .document_rule = true,
     .no_permission = NoPermissionFrom::kModeBit,
     .property_type = 0,
     .server_from_connection = false,
     .terminal_server = TerminalServerFrom::kPrinter,
     .admin = true,
     .user_code_after_merge = true},
    {.entry = UiFlagEntry::kDocumentProperties,
     .document_rule = true,
     .no_permission = NoPermissionFrom::kModeBit,
     .property_type = -1,
     .server_from_connection = true,
     .terminal_server = TerminalServerFrom::kKept,
     .admin = false,
     .user_code_after_merge = true},
};

const EntryFlagRow* FindRow(UiFlagEntry entry) {
  for (const EntryFlagRow& row : kEntryFlagRows)
    if (row.entry == entry) return &row;
  return nullptr;
}

BYTE Bit(bool on) { return on ? 1 : 0; }

// The identifier of a state byte names it: "TVX_tdmCallSrc".
const char* MemberOf(uint32_t id) {
  constexpr char kPrefix[] = "TVX_";
  for (const StgIdentName& ident : kStgIdents) {
    if (ident.setting_id != id || ident.name == nullptr) continue;
    // sizeof counts the terminator, so the prefix is 4 characters. The result points into the
    // table's own string and must not be freed; a name without the prefix is given whole.
    const size_t n = sizeof kPrefix - 1;
    return std::strncmp(ident.name, kPrefix, n) == 0 ? ident.name + n : ident.name;
  }
  return "?";
}

}  // namespace

UiStateByte UiGetStateByteInfo(size_t index) {
  // Only used once the index has passed the range test. Index 0 is setting 705 and 17 is 722; 18
  // answers the "?" entry.
  const uint32_t id = kStgFirstStateId + static_cast<uint32_t>(index);
  if (index >= kUiStateByteCount) return {0, 0, "?"};
  return {id, StgStateByteOffset(id), MemberOf(id)};
}
// Ties the index range to the setting range, so an accepted index cannot name a setting past the
// last state byte.
static_assert(kStgLastStateId - kStgFirstStateId + 1 == kUiStateByteCount);

BYTE DlgGetLoggingFlag(const StgContext* ctx) { return StgGetStateByte(ctx, kStgIdJotwell); }
BYTE DlgGetBiDirectFlag(const StgContext* ctx) { return StgGetStateByte(ctx, kStgIdBiDirect); }
BYTE DlgGetNoPermissionFlag(const StgContext* ctx) {
  return StgGetStateByte(ctx, kStgIdNoPermission);
}
BYTE DlgGetPresentUIMode(const StgContext* ctx) {
  return StgGetStateByte(ctx, kStgIdPresentUIMode);
}
BYTE DlgGetUserCodeGetFlag(const StgContext* ctx) {
  return StgGetStateByte(ctx, kStgIdUserCodeGet);
}

// Helpers named by number take the setting's number: 706 is tdmCallSrc, 718 tdmPropertyType and,
// further down, 711 tdmNoPermission.
void UiSetCallSrcOff(StgContext* ctx) { StgSetStateFlag706(ctx, 0); }
void UiSetPresentUIModeOn(StgContext* ctx) { StgSetUiModeChangeFlag(ctx, 1); }
void UiSetUserCodeFixOn(StgContext* ctx) { StgSetUserCodeLogFlag(ctx, 1); }
void UiSetUserCodeGetOn(StgContext* ctx) { StgSetUserCodeGetFlag(ctx, 1); }
void UiSetPropertyTypeOn(StgContext* ctx) { StgSetStateFlag718(ctx, 1); }
void UiSetUserCodeDllOn(StgContext* ctx) { StgSetUserCodeDllFlag(ctx, 1); }

void UiInitSessionFlags(StgContext* ctx) { StgInitStateBytes(ctx); }

void UiResetSettingsToDefaults(StgContext* ctx) { StgFillBuiltinDefaults(ctx); }

void UiApplyCallSrcRule(StgContext* ctx, uint32_t fmode) {
  // `fmode` plays no part on these systems, hence the early return.
  if (InstIsWin2000BeforeSp4()) {
    StgSetStateFlag706(ctx, 1);
    StgSetCallerMode(ctx, 2);
    return;
  }
  bool printer_wide = (fmode & kUiModeUserDefault) != 0;
  // Only a set bit can be taken back, so the system and the host are not asked about when
  // DM_USER_DEFAULT is absent.
  if (printer_wide && InstIsWin2000Sp4() && !InstIsHostExplorer()) printer_wide = false;
  StgSetStateFlag706(ctx, Bit(printer_wide));
}

BYTE UiSetEntryStateFlags(StgContext* ctx, UiFlagEntry entry, const UiFlagCall& call) {
  // Read before anything is written, so that the early return and the normal one both give the
  // earlier value.
  const BYTE user_code_get = StgGetStateByte(ctx, kStgIdUserCodeGet);
  const EntryFlagRow* row = FindRow(entry);
  if (row == nullptr || ctx == nullptr || ctx->block == nullptr) return user_code_get;
  StgSetCallerMode(ctx, EnvIsNt5OrLater() ? 2 : 1);
  if (row->document_rule) {
    UiApplyCallSrcRule(ctx, call.fmode);
  } else {
    StgSetStateFlag706(ctx, 1);
  }
  // The device sheet carries the permission bit in its sheet flags (0x1), the document calls in
  // fMode (0x20); the field that does not apply is ignored.
  const bool no_permission = row->no_permission == NoPermissionFrom::kSheetFlags
                                 ? (call.sheet_flags & kUiSheetNoPermission) != 0
                                 : (call.fmode & kUiModeNoPermission) != 0;
  StgSetStateFlag711(ctx, Bit(no_permission));
  // Tested before the cast, because the row's -1 would otherwise be stored as 255.
  if (row->property_type >= 0) StgSetStateFlag718(ctx, static_cast<BYTE>(row->property_type));
  if (row->server_from_connection) StgSetRemotePrinterFlag(ctx, Bit(EnvIsServerConnection(ctx)));
  if (row->terminal_server == TerminalServerFrom::kDriver)
    StgSetTerminalServerFlag(ctx, Bit(EnvIsTerminalServerForDriver(ctx->printer, call.info3)));
  if (row->terminal_server == TerminalServerFrom::kPrinter)
    StgSetTerminalServerFlag(ctx, Bit(EnvIsTerminalServer(ctx->printer)));
  if (row->admin) StgSetAdminFlag(ctx, Bit(EnvIsAdminChecked(ctx)));
  // The companion tools are looked up for any entry that has a row, with no column to switch it
  // off.
  StgSetFolvaneInstalledFlag(ctx, Bit(EnvIsCompanionToolInstalled(kEnvCompanionJobBinding, ctx)));
  StgSetVistrelInstalledFlag(ctx, Bit(EnvIsCompanionToolInstalled(kEnvCompanionPreview, ctx)));
  return user_code_get;
}

void UiFinishEntryStateFlags(StgContext* ctx, UiFlagEntry entry, BYTE user_code_get_before) {
  const EntryFlagRow* row = FindRow(entry);
  // The device sheet stops here, so its user code bytes stay as the merge left them.
  if (row == nullptr || !row->user_code_after_merge) return;
  // Both bytes take the one saved value. Passing anything but the result of UiSetEntryStateFlags
  // would lose the state from before the merge.
  StgSetUserCodeGetFlag(ctx, user_code_get_before);
  StgSetUserCodeDllFlag(ctx, user_code_get_before);
}
