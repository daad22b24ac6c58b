#include "ui64/setup/inst_job_control.h"

#include <string>
#include <vector>

#include "common/env/job_control.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"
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

constexpr uint32_t kTelLineItem = 7;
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
    if ((row.bit & mask) == 0 || row.item < 1 || row.item > 11 || row.setting == 0) continue;
    fn(row);
  }
}

}  // namespace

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
      text.back() = 0;
      const size_t chars = std::char_traits<char16_t>::length(text.data()) + 1;
      status = SetPrinterDataW(printer, name, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                               static_cast<DWORD>(chars * sizeof(WCHAR)));
    }
    if (status != ERROR_SUCCESS) ok = FALSE;
  });
  return ok;
}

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
    if (InstReadServerUserCode(ctx) && StgGetValue(ctx, kStgIdLogCodeUse) != 0 &&
        log_code != nullptr && user_code != nullptr) {
      StgGetStringValue(ctx, log_code, code, kLogCodeChars);
      if (code[0] != 0) {
        StgSetStringValue(ctx, user_code, code);
        EnvJobControlStoreFields(ctx, kUserCodeBit);
      }
    }
  }
  return EnvJobControlStoreFields(ctx, kSentOnlyBits);
}
