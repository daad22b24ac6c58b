/*
 * Tells whether a control is hidden by testing one fixed id, then the node as a whole, and then,
 * for nodes of kind 1 or 2, the control itself.
 */
#include "ui64/entry/ui_control_queries.h"

#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"

int UiQueryControlHidden(StgContext* ctx, const DscNode* node, uint32_t control_id) {
  // Comes first, so without a node even kUiAlwaysHiddenControl answers 0.
  if (node == nullptr) return 0;
  if (control_id == kUiAlwaysHiddenControl) return 1;
  if (DscIsOptionDisabled(node, 0, ctx) != 0) return 1;
  // Nodes live in the image and are read by copy.
  const uint16_t kind = DscLoad<DscNode>(node).kind & 0xff;
  if ((kind == 1 || kind == 2) && DscIsOptionDisabled(node, control_id, ctx) != 0) return 1;
  return 0;
}
