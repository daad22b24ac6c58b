// Whether a setting, an option or a dialog control is on offer under the
// printer's constraint rules, as the capability answers and the status
// handlers of the companion interface ask it; and the session tests.
//
// Eleven settings also have a control of their own in a dialog (the
// setting-control table, StgFindSettingControl): for them the description
// node bound to that control counts, while the dialog is on a sheet (flag
// 0x1 or 0x20) and its availability rule does not disable it.
//
// Every test answers 0 when a node, dialog or control is missing.
// Thread safety: the context's thread.
#ifndef EXCLUDE_DRIVER_API_AVAILABILITY_H_
#define EXCLUDE_DRIVER_API_AVAILABILITY_H_

#include <cstdint>

struct StgContext;
struct DscNode;

// Flags of the selectable and control tests.
inline constexpr uint32_t kApiTestDisabled = 1;
inline constexpr uint32_t kApiTestGrayed = 2;
// The key answer for a node that is not a list but takes any value.
inline constexpr uint32_t kApiAnyValueKey = 0xFFFF0000u;

// The node of the setting's own control (see above), else the setting's
// node; null when there is none.
const DscNode* ApiFindItemNode(uint32_t setting_id, StgContext* ctx);
// The node bound to the setting's own dialog control, or null when the
// setting has no such control or its dialog, control or node is missing.
// The control records are the generated page table's and hold no node
// slot: the binding is looked up again by every caller.
const DscNode* ApiBindItemControlNode(uint32_t setting_id, StgContext* ctx);
// 1 when the setting is described (a node of a kind other than 0x2000),
// ApiFindItemNode finds a node and the option (0: the whole setting) is not
// disabled (flag 1) and not grayed (flag 2).
int ApiIsItemSelectable(StgContext* ctx, uint32_t setting_id, uint32_t option, uint32_t flags);
// 1 when the setting has a node, some dialog (or the given one, which must
// exist) has a control carrying the node's key, and the setting as a whole
// is not disabled.
int ApiIsSettingOffered(StgContext* ctx, uint32_t setting_id);
int ApiIsSettingOfferedInDialog(StgContext* ctx, uint32_t setting_id, uint32_t dialog_id);
// 1 when the control has a nonzero key and, with flag 1, the key's rule
// exists and does not disable it; with flag 2, exists and does not gray it.
int ApiIsDialogControlEnabled(StgContext* ctx, uint32_t dialog_id, uint32_t control_id,
                              uint32_t flags);
// The option code of the setting's option whose stored value is `value`;
// 0 when none (or an option has no value name); for a node that is not a
// list with options, kApiAnyValueKey when its kind has bit 0x8000, else 0.
uint32_t ApiFindOptionKeyByValue(StgContext* ctx, uint32_t setting_id, uint32_t value);

// 1 when the context's terminal-server flag (setting 720) is set; the
// restricted test also needs the administrator flag (721) clear.
int ApiIsTerminalServerSession(const StgContext* ctx);
int ApiIsRestrictedSession(const StgContext* ctx);

#endif  // EXCLUDE_DRIVER_API_AVAILABILITY_H_
