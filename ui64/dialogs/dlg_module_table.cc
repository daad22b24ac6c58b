/*
 * Builds the table that puts the dialogs' page modules in front of the settings library's group
 * handlers, and answers which module owns which page. The rows start as a copy of the library's
 * and have single entries replaced, so a walk over them meets a page module first wherever one is
 * installed. A second, constant table maps page numbers to rows and tells full owners from modules
 * that answer for some controls of a page. The two small helpers at the end serve the modules
 * themselves: one writes the answer to an availability query, the other sends the refocus message
 * through the control-event walk.
 */
#include "ui64/dialogs/dlg_module_table.h"

#include <array>
#include <iterator>

#include "common/devmode/group_answers.h"
#include "common/stg/item_table.h"
#include "ui64/dialogs/dlg_cover_module.h"
#include "ui64/dialogs/dlg_font_subst.h"
#include "ui64/dialogs/dlg_free_size_module.h"
#include "ui64/dialogs/dlg_lock_module.h"
#include "ui64/dialogs/dlg_option_module.h"
#include "ui64/dialogs/dlg_preset_module.h"
#include "ui64/dialogs/dlg_print_type_module.h"
#include "ui64/dialogs/dlg_quality_module.h"
#include "ui64/dialogs/dlg_stamp_module.h"
#include "ui64/dialogs/dlg_summary.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

using Rows = std::array<StgGroupHandler, kStgGroupHandlerCount>;

// The library's rows with the page modules' entries in front: a module's
// control-event entry, and its command or notification entry where it
// answers codes of its own before the library's row.
Rows BuildRows() {
  Rows rows{};
  const StgGroupHandler* library = StgGetGroupAnswerRows();
  // This relies on the library's array holding at least kStgGroupHandlerCount rows in the same
  // order, since the index alone pairs a library row with the kStgGroup constants used below.
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i] = library[i];
    // The template carries no block: a block belongs to one context's copy of the rows, and a
    // pointer left here would be shared by every context that copies them.
    rows[i].data = nullptr;
    // Keeps the entry callable for a row that gets no page handler below.
    rows[i].control_event = StgAnswerNoControlEvent;
  }
  // Entries not assigned from here on stay the library's. The stamps row, for example, still runs
  // the library's command while its notifications go to DlgStampModuleNotify first.
  rows[kStgGroupPresets].control_event = DlgPresetModuleControl;
  rows[kStgGroupPresets].notify = DlgPresetModuleNotify;
  rows[kStgGroupStamps].control_event = DlgStampModuleControl;
  rows[kStgGroupStamps].notify = DlgStampModuleNotify;
  rows[kStgGroupColorMatching].command = DlgQualityModuleCommand;
  rows[kStgGroupColorMatching].control_event = DlgQualityModuleControl;
  rows[kStgGroupCustomSize].command = DlgFreeSizeModuleCommand;
  rows[kStgGroupCustomSize].control_event = DlgFreeSizeModuleControl;
  rows[kStgGroupCustomSize].notify = DlgFreeSizeModuleNotify;
  // The size travels with the row, so the block made for a context's copy has room for a
  // DlgCoverBlock. It has to follow that type if the type grows.
  rows[kStgGroupChapters].data_size = sizeof(DlgCoverBlock);
  rows[kStgGroupChapters].command = DlgCoverModuleCommand;
  rows[kStgGroupChapters].control_event = DlgCoverModuleControl;
  rows[kStgGroupChapters].notify = DlgCoverModuleNotify;
  rows[kStgGroupOptions].control_event = DlgOptionModuleControl;
  rows[kStgGroupTrueType].control_event = DlgFontSubstModuleControl;
  // This replaces the whole row, including what the loop stored in it, so the control entry must
  // be set after it and not before.
  rows[kStgGroupSummary] = StgMakeGroupRow(0);
  rows[kStgGroupSummary].control_event = DlgSummaryModuleControl;
  rows[kStgGroupLocks].command = DlgLockModuleCommand;
  rows[kStgGroupLocks].control_event = DlgLockModuleControl;
  rows[kStgGroupLocks].notify = DlgLockModuleNotify;
  rows[kStgGroupPrintType].command = DlgPrintTypeModuleCommand;
  rows[kStgGroupPrintType].control_event = DlgPrintTypeModuleControl;
  rows[kStgGroupPrintType].notify = DlgPrintTypeModuleNotify;
  return rows;
}

// Pages by module row; whole_page false: some controls of the page only.
constexpr DlgPageOwner kPageOwners[] = {
    {1001, kStgGroupPresets, true, "TVX_IDD_PRESET"},
    {1007, kStgGroupPresets, true, "TVX_IDD_MAINTENANCE"},
    {1032, kStgGroupPresets, true, "TVX_IDD_DIALOG_SAVE_PRESET"},
    {1002, kStgGroupPresets, false, "TVX_IDD_BASIC"},
    {1003, kStgGroupPresets, false, "TVX_IDD_EDIT"},
    {1004, kStgGroupPresets, false, "TVX_IDD_FINISH"},
    {1005, kStgGroupPresets, false, "TVX_IDD_OTHERS"},
    {1042, kStgGroupPresets, false, "TVX_IDD_CVRMARK"},
    {4016, kStgGroupPresets, false, "TVX_IDD_MASTERPRINT"},
    {4030, kStgGroupPresets, false, "TVX_IDD_MASTERPRINT2"},
    {1003, kStgGroupStamps, false, "TVX_IDD_EDIT"},
    {1022, kStgGroupStamps, true, "TVX_IDD_DIALOG_STAMP_CHAR"},
    {1023, kStgGroupStamps, true, "TVX_IDD_DIALOG_STAMP_IMAGE"},
    {1037, kStgGroupStamps, true, "TVX_IDD_DIALOG_OVERLAY"},
    {1024, kStgGroupStamps, true, "TVX_IDD_DIALOG_MARGIN"},
    {4017, kStgGroupStamps, true, "TVX_IDD_DIALOG_ILLEGALCOPY_PROTECT"},
    {1006, kStgGroupColorMatching, true, "TVX_IDD_PRINTQUALITY"},
    {1021, kStgGroupColorMatching, true, "TVX_IDD_DIALOG_USER_PQC"},
    {1033, kStgGroupColorMatching, true, "TVX_IDD_DIALOG_SAVE_USER"},
    {1038, kStgGroupColorMatching, false, "TVX_IDD_DIALOG_USER_BALANCE"},
    {4010, kStgGroupColorMatching, true, "TVX_IDD_DIALOG_USER_ICMMODE"},
    {4011, kStgGroupColorMatching, true, "TVX_IDD_CMMADDPROFILE"},
    {4012, kStgGroupColorMatching, true, "TVX_IDD_CMMMODPROFILE"},
    {4024, kStgGroupColorMatching, true, "TVX_IDD_DIALOG_DENSITY"},
    {1013, kStgGroupCustomSize, true, "TVX_IDD_DIALOG_UNIT"},
    {1017, kStgGroupCustomSize, true, "TVX_IDD_DIALOG_FREESIZE"},
    {1041, kStgGroupCustomSize, true, "TVX_IDD_DIALOG_FREESIZE_INPUT"},
    {1030, kStgGroupChapters, true, "TVX_IDD_DIALOG_COVER"},
    {1031, kStgGroupChapters, true, "TVX_IDD_DIALOG_MARK"},
    {1042, kStgGroupChapters, true, "TVX_IDD_CVRMARK"},
    {1043, kStgGroupChapters, true, "TVX_IDD_DIALOG_BACKCOVER"},
    {1044, kStgGroupChapters, true, "TVX_IDD_DIALOG_CHAPTER"},
    {4014, kStgGroupChapters, true, "TVX_IDD_DIALOG_REVERSECOVER"},
    {1011, kStgGroupOptions, true, "TVX_IDD_DIALOG_OPTION"},
    {1009, kStgGroupTrueType, true, "TVX_IDD_TTF"},
    {4004, kStgGroupTrueType, true, "TVX_IDD_DIALOG_USER_TTF"},
    {1020, kStgGroupSummary, true, "TVX_IDD_DIALOG_STATUS"},
    {4031, kStgGroupLocks, true, "TVX_IDD_DIALOG_LIMITATION"},
    {4032, kStgGroupLocks, true, "TVX_IDD_DIALOG_LIMITATION_STATUS"},
    {1019, kStgGroupPrintType, true, "TVX_IDD_DIALOG_PRINTTYPE"},
    {1065, kStgGroupPrintType, true, "TVX_IDD_DIALOG_HIDDEN_FUNC"},
    {4019, kStgGroupPrintType, true, "TVX_IDD_ADVANCED"},
    {4020, kStgGroupPrintType, true, "TVX_IDD_DIALOG_ATPASSWORD_INPUT"},
    {4021, kStgGroupPrintType, true, "TVX_IDD_DIALOG_NETWORK_KEY_INPUT"},
    {4022, kStgGroupPrintType, true, "TVX_IDD_DIALOG_AUTHENTICATION"},
    {4027, kStgGroupPrintType, true, "TVX_IDD_DIALOG_VERSION2"},
    {4029, kStgGroupPrintType, true, "TVX_IDD_DIALOG_DISKLIMIT"},
    {4005, kStgGroupPrintType, true, "TVX_IDD_DIALOG_PASSWORD_INPUT"},
    {1025, kStgGroupPrintType, true, "TVX_IDD_DIALOG_VERSION"},
    {1027, kStgGroupPrintType, true, "TVX_IDD_DIALOG_USERCODE_INPUT"},
    {1028, kStgGroupPrintType, true, "TVX_IDD_DIALOG_USERCODE_CONFIRMATION"},
    {1010, kStgGroupPrintType, true, "TVX_IDD_DIALOG_INIT"},
    {1015, kStgGroupPrintType, true, "TVX_IDD_DIALOG_PRINTPOST"},
    {1004, kStgGroupPrintType, false, "TVX_IDD_FINISH"},
};

}  // namespace

// The rows are built on the first call, and the language guarantees that this happens once even
// when threads race. Later calls return the same address, which stays valid until the program
// ends.
const StgGroupHandler* DlgGetModuleTable() {
  static const Rows rows = BuildRows();
  return rows.data();
}

// A caller that passes null for count gets the rows without their number; the array has no end
// marker, so walking it needs the count.
const DlgPageOwner* DlgGetPageOwners(size_t* count) {
  if (count != nullptr) *count = std::size(kPageOwners);
  return kPageOwners;
}

// Partial owners are skipped, so a page listed more than once still has one answer. Page 1042 is a
// partial page of the presets and a whole page of the chapters row, and gives kStgGroupChapters;
// page 1003 has two partial owners and gives -1.
int DlgFindPageModule(uint32_t page_id) {
  for (const DlgPageOwner& owner : kPageOwners)
    if (owner.whole_page && owner.page == page_id) return owner.row;
  return -1;
}

// Answering 1 ends the broadcast, so a module should call this just for controls it owns;
// otherwise it takes the decision away from the modules after it.
int DlgAnswerAvailability(StgControlAvailabilityEvent* event, int greyed) {
  if (event == nullptr || event->control == nullptr) return 0;
  StgControlDef* control = event->control;
  // The old availability bits are cleared before the new ones go in, so a control greyed earlier
  // becomes available again when greyed is 0. The other state bits survive.
  control->state = static_cast<uint16_t>((control->state & ~kStgControlAvailabilityMask) |
                                         (greyed != 0 ? kStgControlGreyed : 0));
  event->answered = 1;
  return 1;
}

// The key travels as wparam and lparam is 0. A result of 0 means that no module took the message,
// so the focus was not handled by any of them.
int DlgSendRefocus(StgContext* ctx, StgDialogDef* page, StgControlDef* control, uint32_t key) {
  return UiModuleControlEvent(ctx, page, control, kDlgMessageRefocus, key, 0);
}
