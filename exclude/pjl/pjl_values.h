// The values a PJL command can take: the words of a list command or the
// limits of a number command, all of them or only those that can be chosen
// alone. "Alone" is an isolated trial: the value is set with its links, the
// constraint rules run, and the base text's other commands must come out
// unchanged; the slots, their flags and the settings' devmode part are put
// back afterwards.
// Thread safety: one call on a handle at a time.
#ifndef EXCLUDE_PJL_PJL_VALUES_H_
#define EXCLUDE_PJL_PJL_VALUES_H_

#include <cstdint>

#include "common/stg/api_command_table.h"
#include "exclude/pjl/pjl_exclusive.h"
#include "exclude/pjl/pjl_text.h"

// 1 when the entry can be chosen without changing another command of the
// base text; 0 without a base text, for an entry not offered, or otherwise.
int ApiTestCommandValue(ApiExclusiveHandle* handle, const ApiCommandDef* row,
                        const ApiCommandValue* entry);
// The value the row's setting keeps after it is set to `limit` and the
// constraint rules run (the settings are put back).
int64_t ApiEffectiveNumericLimit(StgContext* ctx, const ApiCommandDef* row, int64_t limit);
// Each qualifying word with its NUL, then one more NUL when any was written.
int ApiListListValues(ApiExclusiveHandle* handle, const ApiCommandDef* row, int only_selectable,
                      ApiTextBuffer* buffer);
// Minimum, maximum and step of the row's description node, as above.
int ApiListNumericLimits(ApiExclusiveHandle* handle, const ApiCommandDef* row, int only_selectable,
                         ApiTextBuffer* buffer);
// The export's body: 0 copied (or nothing, size 0), 1 the buffer is
// shorter than *size, -1 a handle that is not live or no memory.
int ApiGetCommandValue(ApiExclusiveHandle* handle, const char* name, int only_selectable,
                       int capacity, char* buffer, int* size);

#endif  // EXCLUDE_PJL_PJL_VALUES_H_
