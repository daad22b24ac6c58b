/*
 * Loads a job-control DLL at run time and moves user fields of a print job between the DLL's
 * numbered items and the driver's settings. The row table drives the bulk moves: an event and a
 * bit mask enter the dispatcher, which walks the rows in order and loads or stores the selected
 * ones. The session hangs off the context's work record and must go through library, then printer,
 * before an item can move; release undoes this in reverse. Reads by printer handle use a local
 * binding instead and share only the bind, probe and read helpers. Failures come back as result
 * codes, while the first refused store is also kept per thread for the caller that needs a yes or
 * no.
 */
#include "common/env/job_control.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/dsc/queries.h"
#include "common/env/directories.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/system/module.h"

namespace {

// Each bit stands for one row, so a mask picks rows directly: 0x0041 selects items 1 and 7. The
// last column counts wide characters with the terminator, so 9 means an 18-byte buffer and at most
// 8 characters of text. The language row has 0 because its value is never held as text.
constexpr EnvJobControlRow kRows[kEnvJobControlRowCount] = {
    {1, 0x0001, kStgIdUserCode, 9},
    {2, 0x0002, kStgIdOwnerName, 17},
    {3, 0x0004, kStgIdJOBPassword, 9},
    {4, 0x0008, kStgIdUserID, 9},
    {5, 0x0010, kStgIdDocumentName, 17},
    {6, 0x0020, kStgIdTelNo, 65},
    {7, 0x0040, kStgIdTelLine, 16},  // a number carried as decimal text
    {8, 0x0080, kStgIdStoredPassword, 9},
    {256, 0x0100, 0, 16},  // the product text, store only
    {257, 0x0200, kStgIdWdmDriverVersion, 16},
    {258, 0x0400, kStgIdLanguageID, 0},  // a number, store only
    {9, 0x0800, kStgIdAuthenticationUserName, 129},
    {10, 0x1000, kStgIdAuthenticationPassword, 193},
    {11, 0x2000, kStgIdAuthenticationNetworkKey, 33},
};

constexpr uint32_t kItemTelLine = 7;
constexpr uint32_t kItemProduct = 256;
constexpr uint32_t kItemDriverVersion = 257;
constexpr uint32_t kItemLanguage = 258;
constexpr WCHAR kProductText[] = u"TAVO";
// The list ends at 0, which is how the loop in Bind knows where to stop. Versions are tried from
// left to right and the first one granted wins.
constexpr uint16_t kVersions[] = {kEnvJobControlVersion, 0};
constexpr size_t kNameChars = 261;  // a 522-byte name buffer

// Loading refuses these items, and an erase leaves their settings untouched because the library is
// only told about them.
bool IsStoreOnly(uint32_t item) {
  return item == kItemProduct || item == kItemDriverVersion || item == kItemLanguage;
}

// The platform's last error, never 0 where an error is reported.
uint32_t LastErrorOr(uint32_t fallback) {
  const DWORD e = GetLastError();
  return e != 0 ? e : fallback;
}

// Whole-number value of a decimal text as _wtoi reads it, kept in 32 bits.
int64_t DecimalValue(LPCWSTR text) {
  // Leading blanks and one sign are skipped, then digits are taken up to the first other
  // character: " -12a" gives -12, and a text without digits gives 0.
  size_t i = 0;
  while (text[i] == u' ' || text[i] == u'\t') ++i;
  bool negative = false;
  if (text[i] == u'-' || text[i] == u'+') negative = text[i++] == u'-';
  int64_t value = 0;
  for (; text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Clamping inside the loop keeps the next multiplication by ten far from 64-bit overflow. The
    // limit is one above INT32_MAX so that "-2147483648" survives negation; the positive side is
    // cut to 2147483647 afterwards.
    if (value > 0x80000000LL) value = 0x80000000LL;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return value;
}

void ClearStateBytes(StgContext* ctx) {
  StgSetUserCodeGetFlag(ctx, 0);
  StgSetUserCodeDllFlag(ctx, 0);
}

// Reads a value of `size` bytes into buffer. A library that says it needs
// more is read into a temporary of that size and cut to the buffer. A text
// ends inside the buffer whatever the library wrote.
uint32_t ReadValue(const EnvJobControlApi* api, EnvJcJob job, uint32_t item, uint32_t type,
                   BYTE* buffer, uint32_t size, uint32_t needed) {
  // With size 18 and needed 40, the library fills a 40-byte temporary, 18 bytes are copied, and
  // character 8 becomes the terminator, leaving 8 characters. The copy and the termination happen
  // even when the read fails, so the buffer's content counts only if the result is 0.
  uint32_t result;
  uint32_t again = 0;
  if (needed > size) {
    std::vector<BYTE> temporary;
    try {
      temporary.assign(needed, 0);
    } catch (const std::bad_alloc&) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    result = api->get(job, item, type, temporary.data(), needed, &again);
    // Reading size bytes stays inside the temporary, because this branch runs only when needed is
    // larger than size.
    std::memcpy(buffer, temporary.data(), size);
  } else {
    result = api->get(job, item, type, buffer, size, &again);
  }
  if (type == kEnvJcValueText && size >= sizeof(WCHAR)) {
    auto* text = reinterpret_cast<WCHAR*>(buffer);
    // Integer division keeps the index inside the buffer for odd sizes too: 19 bytes hold 9 whole
    // characters, so the last one is index 8.
    text[size / sizeof(WCHAR) - 1] = 0;
  }
  return result;
}

// Asks for the size of an item's value: 0 with *needed set, or the error.
uint32_t ProbeSize(const EnvJobControlApi* api, EnvJcJob job, uint32_t item, uint32_t type,
                   uint32_t* needed) {
  *needed = 0;
  // A null buffer of size 0 makes this a question about size only. Both success and "buffer too
  // small" count as an answer; a value of 0 in needed then means the item is empty, which callers
  // test themselves.
  const uint32_t result = api->get(job, item, type, nullptr, 0, needed);
  if (result != kEnvJcOk && result != kEnvJcBufferTooSmall) return result;
  // An answer past the bound is not believed; nothing is allocated for it.
  if (*needed > kEnvJcMaxValueBytes) return ERROR_INVALID_DATA;
  return kEnvJcOk;
}

// These are the slots called without a further null check. The control, property and language
// slots may be null here, since their wrappers test them before each call.
bool HasSlots(const EnvJobControlApi* api) {
  return api != nullptr && api->open != nullptr && api->close != nullptr && api->get != nullptr &&
         api->set != nullptr && api->item_state != nullptr;
}

using Binding = EnvJobControlBinding;

// The interface goes back before the library is unloaded, because the dispose function lives
// inside that library. The pointers are cleared along the way, so a second call does nothing, and
// a half-filled binding can be passed in after a failed bind.
void Unbind(Binding* b) {
  if (b->get_interface != nullptr && b->dispose_interface != nullptr && b->api != nullptr)
    b->dispose_interface(b->api);
  b->api = nullptr;
  b->get_interface = nullptr;
  b->dispose_interface = nullptr;
  if (b->module != nullptr) FreeLibrary(b->module);
  b->module = nullptr;
}

// The first item a store pass could not hand to the library (kEnvJcOk:
// none), for EnvJobControlStoreFieldsTaken.
thread_local uint32_t t_first_refusal = kEnvJcOk;

// The binding is overwritten at the start without releasing what it held, so one still in use must
// be unbound first. On failure everything obtained here has been released again.
uint32_t Bind(LPCWSTR path, Binding* b) {
  *b = Binding{};
  // Clearing the last error first keeps a stale code from an earlier call from being reported as
  // the reason for this failure.
  SetLastError(0);
  b->module = LoadLibraryW(path);
  if (b->module == nullptr) return LastErrorOr(ERROR_MOD_NOT_FOUND);
  b->get_interface = reinterpret_cast<EnvJcGetInterfaceFn>(
      GetProcAddress(b->module, kEnvJobControlGetInterfaceName));
  b->dispose_interface = reinterpret_cast<EnvJcDisposeInterfaceFn>(
      GetProcAddress(b->module, kEnvJobControlDisposeInterfaceName));
  if (b->get_interface == nullptr || b->dispose_interface == nullptr) {
    // The error is read before Unbind, since unloading the library can change the thread's last
    // error.
    const uint32_t error = LastErrorOr(ERROR_PROC_NOT_FOUND);
    Unbind(b);
    return error;
  }
  // This start value is what the caller gets if the version list holds no version at all.
  uint32_t result = ERROR_INVALID_DATA;
  for (const uint16_t* v = kVersions; *v != 0; ++v) {
    b->version = *v;
    EnvJobControlApi* api = nullptr;
    result = b->get_interface(*v, &api);
    if (result == kEnvJcOk) {
      b->api = api;
      break;
    }
  }
  // An interface without the slots the driver calls is refused.
  if (result == kEnvJcOk && !HasSlots(b->api)) result = ERROR_INVALID_DATA;
  // A granted interface that lacks a needed slot is already in the binding at this point, so
  // Unbind hands it back as well.
  if (result != kEnvJcOk) Unbind(b);
  return result;
}

// Gives the interface only when both library and printer are open; otherwise it returns null and
// leaves the job output untouched. Item moves turn that null into kEnvJcNotOpen.
EnvJobControlApi* SessionApi(StgContext* ctx, EnvJcJob* job) {
  EnvJobControlSession* s = ctx != nullptr && ctx->ws != nullptr ? ctx->ws->job_control : nullptr;
  if (s == nullptr || s->api == nullptr || s->job == nullptr) return nullptr;
  *job = s->job;
  return s->api;
}

}  // namespace

uint32_t EnvJobControlBind(LPCWSTR path, EnvJobControlBinding* binding) {
  if (path == nullptr || binding == nullptr) return ERROR_INVALID_PARAMETER;
  return Bind(path, binding);
}

void EnvJobControlUnbind(EnvJobControlBinding* binding) {
  if (binding != nullptr) Unbind(binding);
}

const EnvJobControlRow* EnvJobControlRows() { return kRows; }

const EnvJobControlRow* EnvJobControlFindRow(uint32_t item) {
  for (const EnvJobControlRow& row : kRows)
    if (row.item == item) return &row;
  return nullptr;
}

bool EnvJobControlIsSecretItem(uint32_t item) {
  // These numbers repeat items of kRows by hand, so a new row with a secret value has to be added
  // here too.
  return item == 3 || item == 8 || item == 10 || item == 11;
}

EnvJobControlSession* EnvJobControlSessionOf(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return nullptr;
  // The empty braces zero all fields, and later code reads a null module, interface or job as "not
  // open yet".
  if (ctx->ws->job_control == nullptr)
    ctx->ws->job_control = new (std::nothrow) EnvJobControlSession{};
  return ctx->ws->job_control;
}

void EnvJobControlRelease(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->job_control == nullptr) return;
  // The order matters: closing the job calls into the library, so it must come before the unload,
  // and both need the record that is deleted last.
  EnvJobControlClosePrinter(ctx);
  EnvJobControlClose(ctx->ws->job_control, ctx);
  delete ctx->ws->job_control;
  ctx->ws->job_control = nullptr;
}

uint32_t EnvJobControlOpen(EnvJobControlSession* record, StgContext* ctx) {
  if (record == nullptr || ctx == nullptr) return ERROR_INVALID_HANDLE;
  // A bound record stays as it is: asking again would leak its interface.
  if (record->module != nullptr && record->api != nullptr) return 0;
  // Without a module nothing in the record can still be valid, so leftovers such as an old job
  // pointer are wiped before binding.
  if (record->module == nullptr) *record = EnvJobControlSession{};
  WCHAR path[kEnvPathChars] = {};
  WStrCopy(path, kEnvPathChars, EnvGetDriverDirectoryFile(ctx, kEnvJobControlLibraryName));
  if (path[0] == 0) return ERROR_MOD_NOT_FOUND;
  // Reached only with a module but no interface. That module is unloaded first, because the fields
  // are about to be overwritten and its handle would be lost.
  if (record->module != nullptr) EnvJobControlClose(record, ctx);
  Binding b;
  const uint32_t result = Bind(path, &b);
  if (result != 0) {
    *record = EnvJobControlSession{};
    return result;
  }
  // Binding has no destructor, so copying its fields moves ownership into the record; Close later
  // hands them back the same way. The job stays null until the printer is opened.
  record->module = b.module;
  record->get_interface = b.get_interface;
  record->dispose_interface = b.dispose_interface;
  record->api = b.api;
  record->version = b.version;
  return 0;
}

// An open job is only forgotten here, not closed. ClosePrinter therefore has to run first, as it
// does in Release.
uint32_t EnvJobControlClose(EnvJobControlSession* record, StgContext*) {
  if (record == nullptr) return 0;
  Binding b;
  b.module = record->module;
  b.get_interface = record->get_interface;
  b.dispose_interface = record->dispose_interface;
  b.api = record->api;
  Unbind(&b);
  record->module = nullptr;
  record->get_interface = nullptr;
  record->dispose_interface = nullptr;
  record->api = nullptr;
  record->job = nullptr;
  return 0;
}

uint32_t EnvJobControlOpenPrinter(StgContext* ctx) {
  EnvJobControlSession* s = ctx != nullptr && ctx->ws != nullptr ? ctx->ws->job_control : nullptr;
  if (s == nullptr || s->api == nullptr) return ERROR_INVALID_HANDLE;
  // An open job is kept, so repeated open events do not take a second handle.
  if (s->job != nullptr) return 0;
  WCHAR name[kNameChars] = {};
  WStrCopy(name, kNameChars, EnvGetConnectionName(ctx));
  EnvJcJob job = nullptr;
  const uint32_t result = s->api->open(name, &job);
  if (result != 0) return result;
  // Success without a handle is turned into an error, because a null job means "no printer open"
  // everywhere else.
  if (job == nullptr) return ERROR_INVALID_DATA;
  s->job = job;
  return 0;
}

uint32_t EnvJobControlClosePrinter(StgContext* ctx) {
  EnvJobControlSession* s = ctx != nullptr && ctx->ws != nullptr ? ctx->ws->job_control : nullptr;
  if (s == nullptr || s->api == nullptr || s->job == nullptr) return 0;
  const uint32_t result = s->api->close(s->job);
  // The handle is dropped even if the library reports an error, so it can never be closed twice.
  s->job = nullptr;
  return result;
}

uint32_t EnvJobControlLoadItem(StgContext* ctx, uint32_t item) {
  EnvJcJob job = nullptr;
  EnvJobControlApi* api = SessionApi(ctx, &job);
  if (api == nullptr) return kEnvJcNotOpen;
  const EnvJobControlRow* row = EnvJobControlFindRow(item);
  // The same code answers an unknown item and a store-only one. Turning away store-only items here
  // also keeps the language row, with its 0 characters, from reaching the buffer code below.
  if (row == nullptr || IsStoreOnly(item)) return kEnvJcBufferTooSmall;

  uint32_t state = 0;
  if (const uint32_t r = api->item_state(job, item, &state); r != 0) return r;
  // An unavailable item, like an empty one below, counts as success and leaves the setting as it
  // was.
  if ((state & kEnvJcItemAvailable) == 0) return 0;
  uint32_t needed = 0;
  if (const uint32_t r = ProbeSize(api, job, item, kEnvJcValueText, &needed); r != 0) return r;
  if (needed == 0) return 0;

  std::vector<WCHAR> buffer(row->chars, 0);
  const uint32_t bytes = row->chars * sizeof(WCHAR);
  const uint32_t result = ReadValue(api, job, item, kEnvJcValueText,
                                    reinterpret_cast<BYTE*>(buffer.data()), bytes, needed);
  // A failed read leaves whatever the library wrote; the setting keeps its value.
  if (result != 0 || buffer[0] == 0) return result;
  if (item == kItemTelLine) {
    // This setting is a number, so the text is converted: "12" is stored as 12, and "-1" is
    // sign-extended to 64 bits, which the store direction undoes.
    StgSetValue(ctx, kStgIdTelLine, static_cast<uint64_t>(DecimalValue(buffer.data())));
  } else if (const StgItemRow* setting = StgFindEntry(&ctx->tables, row->setting)) {
    StgSetStringValue(ctx, setting, buffer.data());
  }
  return result;
}

uint32_t EnvJobControlStoreItem(StgContext* ctx, uint32_t item, uint32_t mode) {
  EnvJcJob job = nullptr;
  EnvJobControlApi* api = SessionApi(ctx, &job);
  if (api == nullptr) return kEnvJcNotOpen;
  const EnvJobControlRow* row = EnvJobControlFindRow(item);
  if (row == nullptr) return kEnvJcBufferTooSmall;

  // Handled before any buffer is made, since the row has no characters and the value goes out as a
  // 32-bit number.
  if (item == kItemLanguage) {
    uint16_t sublanguage = 0;
    const uint32_t primary =
        StgFindLanguageRow(static_cast<uint32_t>(StgGetValue(ctx, kStgIdLanguageID)), &sublanguage);
    // Builds a Windows language identifier with the sublanguage above the low ten bits: primary 9
    // and sublanguage 1 give 1 * 1024 + 9 = 1033. Without a matching language row, 0 is sent.
    const uint32_t number = primary != 0 ? uint32_t{sublanguage} * 1024 + primary : 0;
    return api->set(job, item, kEnvJcValueNumber, &number, sizeof(number));
  }

  const StgItemRow* setting =
      row->setting != 0 ? StgFindEntry(&ctx->tables, row->setting) : nullptr;
  const bool plain_text = !IsStoreOnly(item) && item != kItemTelLine;
  // Erasing changes the setting first, and the code below then reads it back, so the library
  // receives the cleared or reset value through the normal store path. The telephone line is a
  // number and gets its current node value instead of an empty text.
  if (mode == kEnvJcEventErase) {
    if (plain_text && setting != nullptr) {
      StgSetStringValue(ctx, setting, u"");
    } else if (item == kItemTelLine) {
      StgSetValue(
          ctx, kStgIdTelLine,
          static_cast<uint64_t>(static_cast<int64_t>(DscGetNodeCurrentValue(kStgIdTelLine, ctx))));
    }
  }

  std::vector<WCHAR> buffer(row->chars, 0);
  if (plain_text) {
    if (setting != nullptr) StgGetStringValue(ctx, setting, buffer.data(), buffer.size());
  } else if (item == kItemTelLine) {
    // Narrowing to 32 bits restores the sign, so a stored 0xFFFFFFFF is written as "-1". The
    // longest result, "-2147483648", takes 12 characters with its terminator and fits the row's
    // 16.
    const auto value = static_cast<int64_t>(static_cast<int32_t>(StgGetValue(ctx, kStgIdTelLine)));
    WFormat(buffer.data(), buffer.size(), u"%lld", static_cast<long long>(value));
  } else if (item == kItemProduct) {
    WStrCopy(buffer.data(), buffer.size(), kProductText);
  } else if (item == kItemDriverVersion) {
    if (setting != nullptr) StgGetStringValue(ctx, setting, buffer.data(), buffer.size());
    EnvJcVersionText version{buffer.data(), static_cast<uint32_t>(buffer.size())};
    // Groups receive a pointer to this very buffer, so what they write is what is sent; the event
    // must come after the setting is read and before the set call.
    StgBroadcastGroupEvent(ctx, kEnvJcEventDriverVersion, &version);
    buffer.back() = 0;  // whatever a group wrote, the text ends inside
  }
  // The size passed is that of the whole buffer, not of the text: item 1 goes out as 18 bytes
  // however short the user code is.
  return api->set(job, item, kEnvJcValueText, buffer.data(),
                  static_cast<uint32_t>(buffer.size() * sizeof(WCHAR)));
}

uint32_t EnvJobControlEvent(StgContext* ctx, uint32_t event, uint32_t mask) {
  switch (event) {
    // Load, store and erase expect an open session. Results of single items are dropped and 0 is
    // returned, so one refused item does not stop the rest.
    case kEnvJcEventLoad:
      for (const EnvJobControlRow& row : kRows)
        if ((row.bit & mask) != 0) EnvJobControlLoadItem(ctx, row.item);
      return 0;
    case kEnvJcEventStore:
    case kEnvJcEventErase:
      for (const EnvJobControlRow& row : kRows)
        if ((row.bit & mask) != 0) EnvJobControlStoreItem(ctx, row.item, event);
      return 0;
    case kEnvJcEventOpen: {
      EnvJobControlSession* s = EnvJobControlSessionOf(ctx);
      if (s == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
      uint32_t result = EnvJobControlOpen(s, ctx);
      // If the printer cannot be opened, the library stays bound in the session until a close
      // event or a later attempt.
      if (result == 0) result = EnvJobControlOpenPrinter(ctx);
      return result;
    }
    case kEnvJcEventOpenLoadAll: {
      EnvJobControlSession* s = EnvJobControlSessionOf(ctx);
      if (s == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
      if (const uint32_t r = EnvJobControlOpen(s, ctx); r != 0) return r;
      if (const uint32_t r = EnvJobControlOpenPrinter(ctx); r != 0) return r;
      // The mask is ignored in this event: all rows are tried, and the store-only ones are turned
      // away by the load itself.
      for (const EnvJobControlRow& row : kRows) EnvJobControlLoadItem(ctx, row.item);
      ClearStateBytes(ctx);
      return 0;
    }
    case kEnvJcEventClose:
    case kEnvJcEventClose2:
      EnvJobControlRelease(ctx);
      return 0;
    case kEnvJcEventClearState:
      ClearStateBytes(ctx);
      return 0;
    case kEnvJcEventLoadFields:
    // These two events are self-contained: they open what is needed, move the masked rows and
    // release the session. A session that was already open before the event is closed as well.
    case kEnvJcEventStoreFields: {
      EnvJobControlSession* s = EnvJobControlSessionOf(ctx);
      if (s == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
      if (const uint32_t r = EnvJobControlOpen(s, ctx); r != 0) {
        EnvJobControlRelease(ctx);
        return r;
      }
      const uint32_t result = EnvJobControlOpenPrinter(ctx);
      if (result == 0) {
        for (const EnvJobControlRow& row : kRows) {
          if ((row.bit & mask) == 0) continue;
          if (event == kEnvJcEventLoadFields) {
            EnvJobControlLoadItem(ctx, row.item);
          } else if (const uint32_t stored = EnvJobControlStoreItem(ctx, row.item, event);
                     stored != kEnvJcOk && t_first_refusal == kEnvJcOk) {
            t_first_refusal = stored;
          }
        }
      }
      EnvJobControlRelease(ctx);
      // The flags are cleared after a load attempt even if the printer could not be opened; only
      // an earlier failure to get the session or library skips this.
      if (event == kEnvJcEventLoadFields) ClearStateBytes(ctx);
      return result;
    }
    default:
      return 0;
  }
}

uint32_t EnvJobControlLoadFields(StgContext* ctx, uint32_t mask) {
  return EnvJobControlEvent(ctx, kEnvJcEventLoadFields, mask);
}

uint32_t EnvJobControlStoreFields(StgContext* ctx, uint32_t mask) {
  return EnvJobControlEvent(ctx, kEnvJcEventStoreFields, mask);
}

// The store's return value tells only whether library and printer opened. Refusals of single items
// arrive through the thread-local, which is reset before the call and again after it is read.
bool EnvJobControlStoreFieldsTaken(StgContext* ctx, uint32_t mask) {
  if (ctx == nullptr) return false;
  // No library in the driver directory: nothing is there to take them.
  LPCWSTR file = EnvGetDriverDirectoryFile(ctx, kEnvJobControlLibraryName);
  const std::u16string path = file != nullptr ? file : u"";
  // Only a missing file or folder counts as "no library". Another error, such as denied access,
  // falls through to the store attempt, which then reports the real outcome.
  if (path.empty() ||
      (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
       (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)))
    return true;
  t_first_refusal = kEnvJcOk;
  const uint32_t opened = EnvJobControlStoreFields(ctx, mask);
  const uint32_t refused = t_first_refusal;
  t_first_refusal = kEnvJcOk;
  if (opened != 0 || refused != kEnvJcOk) {
    // An open failure is passed on with its own code, while a refused item becomes a general write
    // fault, because the library's results need not be platform error codes.
    SetLastError(opened != 0 ? opened : ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

// Sizes are in bytes: 18 holds 9 wide characters, 34 holds 17 and 130 holds 65. The default of 2
// has room for one character, which for text is the terminator, so longer items such as 9 to 11
// need the form with an explicit size.
uint32_t EnvJobControlAssumedSize(uint32_t item) {
  switch (item) {
    case 1:
    case 3:
    case 4:
    case 7:
    case 8:
      return 18;
    case 2:
    case 5:
      return 34;
    case 6:
      return 130;
    default:
      return 2;
  }
}

// The buffer's real size cannot be checked here, so the caller must provide at least the assumed
// number of bytes.
bool EnvJobControlReadItem(HANDLE printer, uint32_t item, uint32_t type, void* buffer) {
  return EnvJobControlReadItem(printer, item, type, buffer, EnvJobControlAssumedSize(item));
}

EnvJcJob EnvJobControlOpenForPrinter(HANDLE printer, EnvJobControlBinding* binding) {
  if (binding == nullptr) return nullptr;
  auto* info = static_cast<PRINTER_INFO_2W*>(EnvAllocPrinterInfo(printer, 2));
  if (info == nullptr) return nullptr;
  WCHAR name[kNameChars] = {};
  EnvGetConnectionNameOrPrinter(printer, name, kNameChars, info);
  // The printer record can be freed now because the name has been written into the local array.
  StgFreeMem(info);
  WCHAR path[kEnvPathChars] = {};
  EnvGetDriverDirectoryByPrinter(printer, path);
  // The library name is appended as it is, with no separator added here. An empty directory, an
  // empty name or a path that does not fit ends the call before anything is loaded.
  if (path[0] == 0 || name[0] == 0 || !WStrCat(path, kEnvPathChars, kEnvJobControlLibraryName))
    return nullptr;
  if (Bind(path, binding) != 0) return nullptr;
  EnvJcJob job = nullptr;
  // The slot needs no null check, since Bind refuses an interface without it.
  if (binding->api->open(name, &job) == 0 && job != nullptr) return job;
  Unbind(binding);
  return nullptr;
}

bool EnvJobControlReadItem(HANDLE printer, uint32_t item, uint32_t type, void* buffer,
                           uint32_t size) {
  if (buffer == nullptr || size == 0) return false;
  // A text needs room for at least its terminator; with 1 byte ReadValue could not end it.
  if (type == kEnvJcValueText && size < sizeof(WCHAR)) return false;
  Binding b;
  EnvJcJob job = EnvJobControlOpenForPrinter(printer, &b);
  if (job == nullptr) return false;
  bool ok = false;
  uint32_t needed = 0;
  // Refused, failed, empty or oversized answers all give up.
  if (ProbeSize(b.api, job, item, type, &needed) == 0 && needed != 0) {
    ok = ReadValue(b.api, job, item, type, static_cast<BYTE*>(buffer), size, needed) == 0;
  }
  // Runs whether or not the read worked, and the job is closed while the library is still loaded.
  // When false is returned, the caller's buffer may already have been written to.
  b.api->close(job);
  Unbind(&b);
  return ok;
}

uint32_t EnvJobControlControl(const EnvJobControlApi* api, EnvJcJob job, uint32_t a, uint32_t b) {
  if (api == nullptr || api->control == nullptr) return ERROR_INVALID_FUNCTION;
  return api->control(job, a, b);
}

uint32_t EnvJobControlGetProperty(const EnvJobControlApi* api, EnvJcJob job, uint32_t id,
                                  uint32_t* value) {
  if (value == nullptr) return ERROR_INVALID_PARAMETER;
  *value = 0;
  if (api == nullptr || api->property == nullptr) return ERROR_INVALID_FUNCTION;
  uint32_t answer = 0;
  uint32_t needed = 0;
  // Asks for one value of type 4, a 32-bit number. It lands in a local first, so the caller sees 0
  // and not a partial answer when the call fails.
  const uint32_t result = api->property(job, id, 1, 4, &answer, sizeof(answer), &needed);
  if (result == 0) *value = answer;
  return result;
}

uint32_t EnvJobControlSetLanguage(const EnvJobControlSession* session, uint16_t primary,
                                  uint16_t sublanguage) {
  if (session == nullptr || session->api == nullptr || session->job == nullptr)
    return kEnvJcNotOpen;
  // The version is tested before the slot is touched, because a table of a lower version does not
  // contain that entry.
  if (!EnvJcHasExtendedSlots(session->version) || session->api->set_language == nullptr)
    return ERROR_INVALID_FUNCTION;
  const EnvJcLanguageRecord record{sizeof(EnvJcLanguageRecord), primary, sublanguage};
  return session->api->set_language(session->job, 1, &record);
}

// The read is framed by two control calls, (2, 0) before and (0, 2) after; the second runs even
// when the read fails. Their results are ignored, and a failed read returns 0, which looks the
// same as a capability word with no bits set.
uint32_t EnvJobControlQueryCapability(const EnvJobControlApi* api, EnvJcJob job) {
  EnvJobControlControl(api, job, 2, 0);
  uint32_t value = 0;
  if (EnvJobControlGetProperty(api, job, kEnvJcInfoCapability, &value) != 0) value = 0;
  EnvJobControlControl(api, job, 0, 2);
  return value;
}

void* EnvAllocPrinterInfo(HANDLE printer, DWORD level) { return EnvGetPrinterInfo(printer, level); }
