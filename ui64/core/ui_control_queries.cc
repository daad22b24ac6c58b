/*
 * Answers questions for the dialog pages from two sources: the description nodes decide whether a
 * control is hidden, and the context's settings give the lock information and the filled
 * credentials.
 */
#include "ui64/core/ui_control_queries.h"

#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"

int UiQueryControlHidden(StgContext* ctx, const DscNode* node, uint32_t control_id) {
  if (node == nullptr) return 0;
  if (control_id == kUiAlwaysHiddenControl) return 1;
  if (DscIsOptionDisabled(node, 0, ctx) != 0) return 1;
  // Nodes live in the image and are read by copy.
  const uint16_t kind = DscLoad<DscNode>(node).kind & 0xff;
  // Only the low byte of the kind counts. The test above asked about the node as a whole (option
  // 0); this one asks about the single option whose number is the control id.
  if ((kind == 1 || kind == 2) && DscIsOptionDisabled(node, control_id, ctx) != 0) return 1;
  return 0;
}

namespace {

// The non-empty test of a text setting, read in place: a secret is never
// copied out of its member for it.
bool TextFilled(const StgContext* ctx, uint32_t id) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, id);
  if (row == nullptr || !StgIsTextCode(StgTypeCode(row->type))) return false;
  const BYTE* member = StgMemberAddress(ctx, row);
  const uint32_t size = StgTypeSize(row->type);
  if (member == nullptr || size == 0) return false;
  // Both bytes of the first character count: U+0100 is stored as 00 01, so the first byte alone
  // would make it look empty.
  if (StgIsWideTextCode(StgTypeCode(row->type))) return size >= 2 && (member[0] | member[1]) != 0;
  return member[0] != 0;
}

}  // namespace

uint64_t UiGetLockInfo(const StgContext* ctx) { return StgGetValue(ctx, kStgIdLockInfoLockInfo); }

// With wanted = 7, user name and network key filled, the password empty and secure mode off, the
// result is 1.
uint32_t UiGetAuthCredentialMask(StgContext* ctx, uint32_t wanted) {
  if (ctx == nullptr || StgGetValue(ctx, kStgIdPrnFuncAuthenticationMode) == 0) return 0;
  uint32_t mask = 0;
  if ((wanted & 1) != 0 && TextFilled(ctx, kStgIdAuthenticationUserName)) mask |= 1;
  if ((wanted & 2) != 0 && TextFilled(ctx, kStgIdAuthenticationPassword)) mask |= 2;
  if ((wanted & 4) != 0 && StgGetValue(ctx, kStgIdPrnFuncAuthenticationSecureMode) != 0 &&
      TextFilled(ctx, kStgIdAuthenticationNetworkKey))
    mask |= 4;
  return mask;
}
