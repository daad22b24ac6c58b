// The step after a change of a setting: the one a control names in its
// record, and the one a rule action on wdmBuiltInFunc (1018) asks for
// (the module's operations table runs it).
//
// Thread safety: a context belongs to one thread at a time.
#ifndef UI64_CORE_UI_POST_CHANGE_H_
#define UI64_CORE_UI_POST_CHANGE_H_

#include <cstdint>

struct StgContext;

// The derived-update flag of kind 2.
inline constexpr uint32_t kUiDerivedUpdateFlag = 0x10000000;

// By the low 16 bits of `kind`: 1, 3 and 4 apply a paper change of that
// kind; 2 marks the derived settings stale; any other value (0 included)
// is a command offered to the page modules in table order. A null context
// does nothing.
void UiRunPostChangeAction(StgContext* ctx, int32_t kind);

#endif  // UI64_CORE_UI_POST_CHANGE_H_
