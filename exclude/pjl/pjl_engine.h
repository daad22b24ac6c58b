// The command machinery of the exclusive handle: slots and how a command's
// value reaches them and the settings context, the current text the slots
// describe, the diff that finds what the constraint rules changed, the
// merge that rewrites the base text, and the base, update and change-text
// steps of the exports.
//
// Slots: ApiMarkSlot only records; ApiSetSlot also writes settings up to
// kApiLastSettingSlot into the context, and with propagation (only when the
// slot changes) runs the setting's description node actions and refreshes
// every set slot from the context. Slot 94 is the binding (duplex type),
// slot 724 the booklet state (0 off, 1 BOOKLETC, 2 BOOKLETF); the binding
// codes form three groups of TOP, RIGHT, LEFT with bases 1, 17 and 20.
// Thread safety: one call on a handle at a time.
#ifndef EXCLUDE_PJL_PJL_ENGINE_H_
#define EXCLUDE_PJL_PJL_ENGINE_H_

#include <cstdint>

#include "common/stg/api_command_table.h"
#include "exclude/pjl/pjl_exclusive.h"
#include "exclude/pjl/pjl_text.h"

// 0, or -1 for an ID outside 1-724 (nothing stored).
int ApiMarkSlot(ApiExclusiveHandle* handle, uint64_t setting_id, int32_t value);
// 0 for ID 0 or above 724 and for a set slot holding `value`; else 1.
int ApiSlotDiffers(const ApiExclusiveHandle* handle, uint64_t setting_id, int32_t value);
void ApiSetSlot(ApiExclusiveHandle* handle, uint64_t setting_id, int32_t value, int propagate);
void ApiRefreshSlots(ApiExclusiveHandle* handle);
// The code moved into the booklet group slot 724 holds (when it is set).
int32_t ApiBindingForBooklet(const ApiExclusiveHandle* handle, int32_t binding);

// Applies one command word to the slots (and the context). 0.
int ApiApplyCommand(ApiExclusiveHandle* handle, const ApiCommandDef* row, const char* name,
                    const char* word, int propagate);
// 1 when the row's slot and every linked setting's slot are set.
int ApiIsCommandEnabled(const ApiExclusiveHandle* handle, const ApiCommandDef* row);
// -1 when a slot of a required setting (8, 7, 46, 13) is not set, else 0.
int ApiCheckRequiredCommands(const ApiExclusiveHandle* handle);

// The current text, ended by a NUL that the length counts. -1 when memory
// runs out.
int ApiBuildCurrentText(ApiTextBuffer* buffer, const ApiExclusiveHandle* handle);
// The current lines whose value differs from the expected one (the update
// line's value for the command it names, else the base's); lines the base
// does not name are skipped. Nothing without a base.
int ApiDiffText(ApiTextBuffer* buffer, const char* base, const char* current, const char* update);
// The base lines in base order with the current values; a command line
// without a current value is kept (with the update's value, else the
// base's) only when an update line is given; other lines are dropped.
int ApiMergeBaseText(ApiTextBuffer* buffer, const ApiExclusiveHandle* handle, const char* base,
                     const char* current, const char* update);

// The bodies of the exports; a handle that is not live gives -1. The base: 1 with
// a change text, 0 without, -1 for a bad line or no memory, -2 for a null
// or empty text or a missing required command (the handle is then reset).
int ApiSetCommandBase(ApiExclusiveHandle* handle, const char* text, int* size);
int ApiUpdateCommand(ApiExclusiveHandle* handle, const char* line, int* size);
// 0 copied (or nothing), 1 the buffer is shorter than *size.
int ApiGetCommandBase(const ApiExclusiveHandle* handle, int capacity, char* buffer, int* size);
// As above; a copied change text is freed, so it is given once.
int ApiGetCommandChange(ApiExclusiveHandle* handle, int capacity, char* buffer, int* size);

#endif  // EXCLUDE_PJL_PJL_ENGINE_H_
