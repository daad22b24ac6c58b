/*
 * Answers lookups in the module's static tables by walking them to their end row or handing out
 * their first row. The table getters ignore their model or unused argument, so each caller gets
 * the same table.
 */
#include "ui64/core/ui_module_tables.h"

#include "common/stg/typed_access.h"

namespace {

constexpr uint32_t kStatusPage = 1020;   // TVX_IDD_DIALOG_STATUS
constexpr uint32_t kVersionPage = 1025;  // TVX_IDD_DIALOG_VERSION

}  // namespace

const UiCommonRow* DlgFindActiveCommonRow(const StgContext* ctx) {
  const UiCommonRow* row = kUiCommonTable;
  // Row 35 is the end row, so callers test for setting_id -1 and never receive null.
  if (ctx == nullptr) return row + kUiCommonRowCount;
  for (; row->setting_id != -1; ++row)
    if (StgGetValue(ctx, static_cast<uint32_t>(row->setting_id)) != 0) break;
  return row;
}

int DlgIsCommonTableSetting(int32_t value, WCHAR column) {
  // The loop stops before the end row, whose codes are therefore never compared.
  for (const UiCommonRow* row = kUiCommonTable; row->setting_id != -1; ++row) {
    const int32_t code = column == u' ' ? row->code_b : row->code_a;
    if (code == value) return 1;
  }
  return 0;
}

const UiNupRow* DlgGetNupTable(size_t* count) {
  if (count != nullptr) *count = kUiNupRowCount;
  return kUiNupTable;
}

const UiNoteRow* UiGetStaticTable(uint32_t /*model_code*/) { return kUiNoteTable; }

const UiTrayHitRegion* DlgGetInputTrayHitRegions(uint32_t /*unused*/) {
  return kUiInputTrayRegions;
}

const UiTrayHitRegion* DlgGetOutputTrayHitRegions(uint32_t /*unused*/) {
  return kUiOutputTrayRegions;
}

int DlgIsNotStatusPage(uint32_t page_id) {
  return page_id == kStatusPage || page_id == kVersionPage ? 0 : 1;
}
