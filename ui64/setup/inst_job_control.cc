/*
 * Passes job-control work to the dispatcher or straight to the library's function table. The thin
 * entries raise one event each; the mirror pair copies the settings behind the job items to and
 * from printer data, walking the shared row table. The direct calls need a session opened before,
 * which they find through the context's work record, and give 0 without one. The probes open and
 * close for themselves, and the document-start probe uses a binding of its own instead of the
 * context.
 */
#include "ui64/setup/inst_job_control.h"

#include <span>
#include <string>
#include <vector>

#include "common/env/job_control.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/setup/inst_user_code.h"

uint32_t InstJobControlRefreshFlags(StgContext* ctx) {
  return EnvJobControlEvent(ctx, kEnvJcEventClearState, 0);
}

uint32_t InstJobControlOpen(StgContext* ctx) { return EnvJobControlEvent(ctx, kEnvJcEventOpen, 0); }

uint32_t InstJobControlClose(StgContext* ctx) {
  return EnvJobControlEvent(ctx, kEnvJcEventClose, 0);
}

uint32_t InstJobControlLoadItems(StgContext* ctx, uint32_t mask) {
  return EnvJobControlEvent(ctx, kEnvJcEventLoad, mask);
}

uint32_t InstJobControlStoreItems(StgContext* ctx, uint32_t mask) {
  return EnvJobControlEvent(ctx, kEnvJcEventStore, mask);
}

uint32_t InstJobControlClearAndStore(StgContext* ctx, uint32_t mask) {
  return EnvJobControlEvent(ctx, kEnvJcEventErase, mask);
}

namespace {

// The one mirrored item handled as a number; the others in range are handled as text.
constexpr uint32_t kTelLineItem = 7;
constexpr uint32_t kAuthUserItem = 9;
constexpr uint32_t kUserCodeBit = 0x1;
constexpr uint32_t kSentOnlyBits = 0x700;  // product, driver version, language
constexpr size_t kLogCodeChars = 16;

// The rows of items 1-11 in `mask`; the store-only items have no setting
// of their own to mirror or clear.
template <typename Fn>
void ForEachItem(uint32_t mask, Fn fn) {
  const EnvJobControlRow* rows = EnvJobControlRows();
  for (size_t i = 0; i < kEnvJobControlRowCount; ++i) {
    const EnvJobControlRow& row = rows[i];
    // The callbacks look up their entry by row.setting, so a row with setting 0 is dropped here. A
    // return inside a callback skips that row alone; the walk goes on.
    if ((row.bit & mask) == 0 || row.item < 1 || row.item > 11 || row.setting == 0) continue;
    fn(row);
  }
}

}  // namespace

// TRUE says only that the context was usable, not that a value was found.
BOOL InstJobControlLoadMirror(HANDLE printer, StgContext* ctx, uint32_t mask) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  ForEachItem(mask, [&](const EnvJobControlRow& row) {
    if (EnvJobControlIsSecretItem(row.item)) return;
    const StgItemRow* entry = StgFindEntry(&ctx->tables, row.setting);
    LPCWSTR name = StgGetMemberName(&ctx->tables, row.setting);
    if (entry == nullptr || name == nullptr) return;
    DWORD type = 0;
    DWORD needed = 0;
    if (row.item == kTelLineItem) {
      DWORD value = 0;
      if (GetPrinterDataW(printer, name, &type, reinterpret_cast<BYTE*>(&value), sizeof(value),
                          &needed) == ERROR_SUCCESS &&
          type == REG_DWORD && needed == sizeof(value))
        StgSetValue(ctx, row.setting, value);
      return;
    }
    // One character more than the field is read, so that an overlong value shows. With chars 16
    // the buffer takes 34 bytes: a 34-byte value is read but refused, as 34 is over 32, while a
    // 32-byte one is kept with its 16th character turned into the terminator.
    std::vector<WCHAR> text(row.chars + 1, 0);
    const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(WCHAR));
    if (GetPrinterDataW(printer, name, &type, reinterpret_cast<BYTE*>(text.data()), bytes,
                        &needed) != ERROR_SUCCESS ||
        type != REG_SZ || needed > row.chars * sizeof(WCHAR))
      return;
    text[row.chars - 1] = 0;  // terminated inside the field
    StgSetStringValue(ctx, entry, text.data());
  });
  return TRUE;
}

// A failed write clears the result, but the remaining rows are still written. A row without an
// entry or member name is skipped and does not count as a failure.
BOOL InstJobControlSaveMirror(HANDLE printer, StgContext* ctx, uint32_t mask) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  BOOL ok = TRUE;
  ForEachItem(mask, [&](const EnvJobControlRow& row) {
    if (EnvJobControlIsSecretItem(row.item)) return;
    const StgItemRow* entry = StgFindEntry(&ctx->tables, row.setting);
    LPCWSTR name = StgGetMemberName(&ctx->tables, row.setting);
    if (entry == nullptr || name == nullptr) return;
    DWORD status = ERROR_SUCCESS;
    if (row.item == kTelLineItem) {
      const auto value = static_cast<DWORD>(StgGetValue(ctx, row.setting));
      status = SetPrinterDataW(printer, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                               sizeof(value));
    } else {
      std::vector<WCHAR> text(row.chars, 0);
      StgGetStringValue(ctx, entry, text.data(), text.size());
      // The length taken next needs a terminator inside the buffer, and chars must be at least 1.
      // The size written counts the terminator: "1234" goes out as 5 characters, 10 bytes.
      text.back() = 0;
      const size_t chars = std::char_traits<char16_t>::length(text.data()) + 1;
      status = SetPrinterDataW(printer, name, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                               static_cast<DWORD>(chars * sizeof(WCHAR)));
    }
    if (status != ERROR_SUCCESS) ok = FALSE;
  });
  return ok;
}

// Unlike the mirror pair, this does not pass over the secret items: their texts are emptied too
// when the mask names them. Only the context changes; nothing is sent.
void InstJobControlClearItems(StgContext* ctx, uint32_t mask) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  ForEachItem(mask, [&](const EnvJobControlRow& row) {
    if (row.item == kTelLineItem) {
      StgSetValue(ctx, row.setting, 0);
      return;
    }
    if (const StgItemRow* entry = StgFindEntry(&ctx->tables, row.setting))
      StgSetStringValue(ctx, entry, u"");
  });
}

BOOL InstJobControlProbePrinter(StgContext* ctx) {
  EnvJobControlSession* session = EnvJobControlSessionOf(ctx);
  if (session == nullptr) return FALSE;
  BOOL result = FALSE;
  if (EnvJobControlOpen(session, ctx) == 0) {
    // A job that is already open answers the probe, so no second open is tried and there is no
    // printer handle to close.
    if (session->job != nullptr) {
      result = TRUE;
    } else if (EnvJobControlOpenPrinter(ctx) == 0) {
      EnvJobControlClosePrinter(ctx);
      result = TRUE;
    }
  }
  EnvJobControlRelease(ctx);
  return result;
}

uint32_t InstJobControlSyncOnConvert(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return ERROR_INVALID_PARAMETER;
  if (!InstJobControlProbePrinter(ctx)) {
    EnvJobControlEvent(ctx, kEnvJcEventClearState, 0);
    const StgItemRow* log_code = StgFindEntry(&ctx->tables, kStgIdLogCode);
    const StgItemRow* user_code = StgFindEntry(&ctx->tables, kStgIdUserCode);
    WCHAR code[kLogCodeChars] = {};
    // The server read comes first, so the use flag and the code text are looked at as they stand
    // after it.
    if (InstReadServerUserCode(ctx) && StgGetValue(ctx, kStgIdLogCodeUse) != 0 &&
        log_code != nullptr && user_code != nullptr) {
      StgGetStringValue(ctx, log_code, code, kLogCodeChars);
      if (code[0] != 0) {
        StgSetStringValue(ctx, user_code, code);
        EnvJobControlStoreFields(ctx, kUserCodeBit);
      }
    }
  }
  // The result covers this last store alone; the code of the user-code store above is dropped.
  return EnvJobControlStoreFields(ctx, kSentOnlyBits);
}

namespace {

// The open session, null when no printer is open.
EnvJobControlSession* OpenSession(StgContext* ctx) {
  EnvJobControlSession* s = ctx != nullptr && ctx->ws != nullptr ? ctx->ws->job_control : nullptr;
  return s != nullptr && s->api != nullptr && s->job != nullptr ? s : nullptr;
}

// Guards the calls that need the larger interface: version 517 passes, 516 gives null.
EnvJobControlSession* ExtendedSession(StgContext* ctx) {
  EnvJobControlSession* s = OpenSession(ctx);
  return s != nullptr && s->version > 516 ? s : nullptr;
}

}  // namespace

// 0 means either that the library returned 0 or that nothing was open to send the command to.
uint32_t InstJobControlCommand(StgContext* ctx, uint32_t item) {
  EnvJobControlSession* s = OpenSession(ctx);
  if (s == nullptr || s->api->command == nullptr) return 0;
  return s->api->command(s->job, item);
}

uint32_t InstJobControlSetLanguage(StgContext* ctx) {
  const EnvJobControlSession* s = OpenSession(ctx);
  if (s == nullptr) return 0;
  uint16_t sublanguage = 0;
  const auto primary = static_cast<uint16_t>(
      StgFindLanguageRow(static_cast<uint32_t>(StgGetValue(ctx, kStgIdLanguageID)), &sublanguage));
  return EnvJobControlSetLanguage(s, primary, sublanguage);
}

uint32_t InstJobControlControl(StgContext* ctx, uint32_t a, uint32_t b) {
  const EnvJobControlSession* s = ExtendedSession(ctx);
  return s != nullptr ? EnvJobControlControl(s->api, s->job, a, b) : 0;
}

uint32_t InstJobControlGetInfo(StgContext* ctx, uint32_t id, uint32_t* value) {
  if (value != nullptr) *value = 0;
  const EnvJobControlSession* s = ExtendedSession(ctx);
  return s != nullptr ? EnvJobControlGetProperty(s->api, s->job, id, value) : 0;
}

BOOL InstJobControlHasCardAuth(StgContext* ctx) {
  if (ctx == nullptr) return FALSE;
  // Open's code is not kept; the session lookup below decides whether the capability can be asked.
  InstJobControlOpen(ctx);
  BOOL result = FALSE;
  if (const EnvJobControlSession* s = ExtendedSession(ctx)) {
    result = (EnvJobControlQueryCapability(s->api, s->job) & kEnvJcCapCardAuthentication) != 0;
  }
  InstJobControlClose(ctx);
  return result;
}

BOOL InstJobControlDocumentStart(HANDLE printer) {
  EnvJobControlBinding binding;
  EnvJcJob job = EnvJobControlOpenForPrinter(printer, &binding);
  if (job == nullptr) return FALSE;
  BOOL ran = FALSE;
  if ((EnvJobControlQueryCapability(binding.api, job) & kEnvJcCapCardAuthentication) != 0) {
    EnvJobControlControl(binding.api, job, 3, 0);
    // Only the size is asked: the library prompts for the card here.
    uint32_t needed = 0;
    if (binding.api->get != nullptr)
      binding.api->get(job, kAuthUserItem, kEnvJcValueText, nullptr, 0, &needed);
    EnvJobControlControl(binding.api, job, 0, 3);
    ran = TRUE;
  }
  // The job closes through the table held by the binding, so the unbind has to come last.
  binding.api->close(job);
  EnvJobControlUnbind(&binding);
  return ran;
}

uint32_t InstJobControlSendDeleteCommands(StgContext* ctx, BOOL connection) {
  static constexpr uint32_t kConnectionItems[] = {2, 3, 4, 5, 8, 9, 10};
  static constexpr uint32_t kPrinterItems[] = {256, 257, 258};
  UiNoteCall("InstJobControlSendDeleteCommands connection=%d", connection);
  if (ctx == nullptr || ctx->block == nullptr) return ERROR_INVALID_PARAMETER;
  if (connection) {
    if (const StgItemRow* code = StgFindEntry(&ctx->tables, kStgIdUserCode))
      StgSetStringValue(ctx, code, u"");
  }
  uint32_t result = InstJobControlOpen(ctx);
  if (result == 0) {
    for (const uint32_t item : connection ? std::span<const uint32_t>(kConnectionItems)
                                          : std::span<const uint32_t>(kPrinterItems)) {
      // Only a nonzero code replaces the result, so codes 0, 5, 0 give 5, and the loop still sends
      // the rest. A failed open skips the loop and its own code is returned.
      if (const uint32_t code = InstJobControlCommand(ctx, item)) result = code;
    }
  }
  InstJobControlClose(ctx);
  return result;
}
