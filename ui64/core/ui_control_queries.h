// The description's answer whether a control is hidden: the page pre-hook
// of this room asks it, and the page engine of the shell with it.
//
// Thread safety: a context belongs to one thread at a time.
#ifndef UI64_CORE_UI_CONTROL_QUERIES_H_
#define UI64_CORE_UI_CONTROL_QUERIES_H_

#include <cstdint>

struct StgContext;
struct DscNode;

// The control that is hidden whenever it is bound to a node.
inline constexpr uint32_t kUiAlwaysHiddenControl = 2478;

// 1 when the description hides a control bound to `node`: never for a null
// node, always for control 2478; else the node-wide disabled answer, and
// for a list node the answer for the option equal to the control id (radio
// buttons).
int UiQueryControlHidden(StgContext* ctx, const DscNode* node, uint32_t control_id);

// tdmLockInfoLockInfo (10386).
uint64_t UiGetLockInfo(const StgContext* ctx);
// Which of the `wanted` credentials are filled while authentication (10354)
// is on: 1 user name (1112), 2 password (1113), 4 network key (1114, only in
// secure mode, 10355). 0 while authentication is off.
uint32_t UiGetAuthCredentialMask(StgContext* ctx, uint32_t wanted);

#endif  // UI64_CORE_UI_CONTROL_QUERIES_H_
