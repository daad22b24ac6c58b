/*
 * Sets, checks and reads back the print method of a context together with the texts that go with
 * it, and offers the user ID as a small record of its own. A set wraps the record in a MethodSet,
 * lets MethodAccepted apply the chosen method's rule, and only then writes the method and, through
 * WriteFields, its texts. The rules and the writer share the masked flags and the probed overlay
 * path inside that MethodSet, so they must run in that order on the same object. A get goes the
 * other way: it loads the stored values into the context, clears the record's text ranges and
 * copies in what fits. Stored texts are read in place from the context, so a job-control field is
 * loaded before its text is looked at.
 */
#include "exclude/status/api_status_method.h"

#include <cstring>
#include <string_view>

#include "common/devmode/derived_settings.h"
#include "common/devmode/validation.h"
#include "common/dsc/desc_text.h"
#include "common/env/api_bridges.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_support.h"
#include "exclude/driver/api_tables.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_layout.h"
#include "exclude/status/api_status_stores.h"
#include "exclude/status/api_status_tables.h"
#include "exclude/status/api_text_checks.h"

namespace {

// The two limits are compared with the printer's capability answer: 4 restricts passwords to four
// digits, and 8 also rules out version-1 method records.
constexpr int32_t kShortPassword = 4;
constexpr int32_t kLongPassword = 8;
constexpr size_t kMinPassword = 4;
// Job-control items of the user and job fields.
constexpr uint32_t kJcOwner = 0x2;
constexpr uint32_t kJcJobPassword = 0x4;
constexpr uint32_t kJcUserId = 0x8;
constexpr uint32_t kJcDocument = 0x10;
constexpr uint32_t kJcStoredPassword = 0x80;
// Field sizes in bytes, terminator included.
constexpr size_t kUserIdBytes = 9;
constexpr size_t kPassword4Bytes = 5;
constexpr size_t kPassword8Bytes = 9;
constexpr size_t kNameBytes = 17;
constexpr size_t kMergeFileBytes = 65;
// Also the size of the buffer that receives the full path from the overlay probe, so path and
// terminator together fit in 260 bytes.
constexpr size_t kOverlayBytes = 260;
constexpr char kQuote = '"';

// The stored job is refused on a custom size when the description's rule
// for the method would show this message.
constexpr uint32_t kStoredJobMethod = 3;
constexpr uint32_t kStoredJobOnCustomSize = 10075;
constexpr uint64_t kOutPaperFollowsSource = 1024;

// The output size decides first. Only when it holds 1024 does the source paper size count, so a
// custom source with an ordinary output size answers false.
bool IsCustomPaper(const StgContext* ctx) {
  const auto out = static_cast<uint32_t>(StgGetValue(ctx, kStgIdOutPaperSize));
  if (StgIsCustomPaperCode(out, ctx) != 0) return true;
  return out == kOutPaperFollowsSource &&
         StgIsCustomPaperCode(static_cast<uint32_t>(StgGetValue(ctx, kStgIdPaperSize)), ctx) != 0;
}

// Methods that take a user ID.
bool TakesUserId(uint32_t m) { return m <= 3 || (m >= 8 && m <= 10); }

// A text field of the record; null when it does not end inside its field.
const char* Field(const void* record, size_t offset, size_t bytes) {
  const char* field = static_cast<const char*>(record) + offset;
  // The search stops at the field's end. Callers run strlen and strcmp-like tests on the result,
  // which would run into the next field if an unterminated text were let through.
  return std::memchr(field, 0, bytes) != nullptr ? field : nullptr;
}

// A stored text setting, read inside its member (no copy is made).
std::string_view StoredText(const StgContext* ctx, uint32_t id) {
  // An unknown setting or one without a member reads as an empty text, which the rules treat the
  // same as a setting that holds nothing.
  const StgItemRow* row = StgFindEntry(&ctx->tables, id);
  const BYTE* member = row != nullptr ? StgMemberAddress(ctx, row) : nullptr;
  if (member == nullptr) return {};
  const auto* text = reinterpret_cast<const char*>(member);
  // The length is capped by the member's type size, so a text that fills its member needs no
  // terminator. The view points into the context and shows whatever a later write or load puts
  // there, so use it before the next one.
  return {text, strnlen(text, StgTypeSize(row->type))};
}

bool WriteText(StgContext* ctx, uint32_t id, const char* text) {
  // The setter takes an integer value, so for a text setting the pointer itself is passed as that
  // value.
  return StgSetValue(ctx, id, reinterpret_cast<uintptr_t>(text)) != FALSE;
}

bool Digits(const char* text) { return DscIsAllDigits(text) == 1; }

// A password of 4 to 8 digits, at most 4 while the printer takes 4; an
// empty one when `empty_ok`.
bool LongPasswordOk(const char* text, int32_t max, bool empty_ok) {
  // With max 4, "1234" passes and "12345" fails on the last line. With max 8 both pass, while
  // "123" is too short in either case. Any max other than 4 leaves the upper limit at 8.
  const size_t n = std::strlen(text);
  if (n == 0) return empty_ok;
  if (n < kMinPassword || n > static_cast<size_t>(kLongPassword) || !Digits(text)) return false;
  return max != kShortPassword || n <= static_cast<size_t>(kShortPassword);
}

// The answer is always false, so a rule can record the last error and fail in one return
// expression.
bool Refuse(StgContext* ctx, int32_t error) {
  ApiSetContextLastError(ctx, error);
  return false;
}

// One set's view of the record: its method, masked flags and the texts of
// the given flags, each read only when given.
struct MethodSet {
  // Both pointers are borrowed from the caller and must outlive the set.
  StgContext* ctx;
  const void* record;
  uint32_t method;
  // Already cut down to the bits the record's version knows. Has is meaningful only after
  // ApiSetPrintMethod has filled this in; until then it is 0 and no text counts as given.
  uint32_t flags;
  int32_t max_password;
  // Filled by OverlayRule and read by WriteFields, so it stays empty unless the rule has accepted
  // a given path.
  char overlay[kOverlayBytes] = {};  // the probe's full path

  bool Has(uint32_t flag) const { return (flags & flag) != 0; }
  const char* Text(size_t offset, size_t bytes) const { return Field(record, offset, bytes); }
};

// The user ID rule: a given user ID is non-empty and alphanumeric (else,
// for methods 8 to 10, last error 11); without one, the stored user ID
// (after the job-control load) is non-empty.
bool UserIdRule(const MethodSet& s) {
  if (s.Has(kApiMethodUserId)) {
    const char* id = s.Text(kApiMethodUserIdField, kUserIdBytes);
    // The empty test comes before the character test because an empty ID must fail without a last
    // error, also for methods 8 to 10.
    if (id == nullptr || id[0] == '\0') return false;
    if (ApiIsAlnumText(id)) return true;
    return s.method >= 8 ? Refuse(s.ctx, kApiErrorBadCharacter) : false;
  }
  // The load has to come first: StoredText reads the context's member, which may otherwise not yet
  // hold the stored ID.
  ApiJcLoadFields(s.ctx, kJcUserId);
  return !StoredText(s.ctx, kStgIdUserID).empty();
}

// A given user ID that is empty or alphanumeric (methods 0 and 3).
bool OptionalUserId(const MethodSet& s) {
  if (!s.Has(kApiMethodUserId)) return true;
  const char* id = s.Text(kApiMethodUserIdField, kUserIdBytes);
  return id != nullptr && ApiIsAlnumText(id);
}

// A given text without a double quote; `error` when it has one.
bool NoQuote(const MethodSet& s, uint32_t flag, size_t offset, int32_t error) {
  if (!s.Has(flag)) return true;
  const char* text = s.Text(offset, kNameBytes);
  if (text == nullptr) return false;
  // An error of 0 makes a quote fail without touching the last error, which is how the stored-job
  // rule calls this. An unterminated text fails without a last error in either case.
  if (ApiAnsiHasChar(text, kQuote) == 0) return true;
  return error != 0 ? Refuse(s.ctx, error) : false;
}

bool JobPasswordRule(const MethodSet& s) {
  // The four-digit flag wins when both password flags are given, and the eight-digit field is then
  // not looked at. WriteFields tests the flags in the same order, so the text that was checked is
  // the one written; keep the two in step.
  if (s.Has(kApiMethodJobPassword)) {
    const char* pw = s.Text(kApiMethodJobPasswordField, kPassword4Bytes);
    return pw != nullptr && std::strlen(pw) == kMinPassword && Digits(pw);
  }
  if (s.Has(kApiMethodJobPassword8)) {
    const char* pw = s.Text(kApiMethodJobPassword8Field, kPassword8Bytes);
    return pw != nullptr && LongPasswordOk(pw, s.max_password, false);
  }
  ApiJcLoadFields(s.ctx, kJcJobPassword);
  // Without a given password the stored one only needs four characters or more; its characters are
  // not tested for digits.
  return StoredText(s.ctx, kStgIdJOBPassword).size() >= kMinPassword;
}

bool StoredJobRule(const MethodSet& s) {
  if (!OptionalUserId(s)) return false;
  // Unlike a job password, this one may be empty: "" and "1234" pass, "123" and "12a4" fail. With
  // neither flag given the rule passes without looking at the stored password.
  if (s.Has(kApiMethodStoredPassword)) {
    const char* pw = s.Text(kApiMethodStoredPasswordField, kPassword4Bytes);
    if (pw == nullptr || (pw[0] != '\0' && (std::strlen(pw) != kMinPassword || !Digits(pw))))
      return false;
  } else if (s.Has(kApiMethodStoredPassword8)) {
    const char* pw = s.Text(kApiMethodStoredPassword8Field, kPassword8Bytes);
    if (pw == nullptr || !LongPasswordOk(pw, s.max_password, true)) return false;
  }
  return NoQuote(s, kApiMethodOwner, kApiMethodOwnerField, 0) &&
         NoQuote(s, kApiMethodDocument, kApiMethodDocumentField, 0);
}

bool OverlayRule(MethodSet& s) {
  // A watermark setting other than 0 rules the overlay method out before any path is considered.
  if (StgGetValue(s.ctx, kStgIdFuncSelectWaterMark) != 0) return false;
  if (!s.Has(kApiMethodOverlay)) return !StoredText(s.ctx, kStgIdOvlPath).empty();
  const char* path = s.Text(kApiMethodOverlayField, kOverlayBytes);
  // The probe is the last test because it fills s.overlay, and only paths that already passed the
  // cheaper tests should reach it. A stored path, by contrast, is accepted on the line above for
  // being non-empty, without a probe.
  return path != nullptr && path[0] != '\0' && ApiIsOptionFilePath(path) &&
         ApiProbeWritablePath(path, s.overlay, sizeof s.overlay) == 1;
}

// Methods 9 and 10: the document name, the long stored password and the
// shared-printer-data choice of their own flags.
struct HeldJobFlags {
  uint32_t document, stored;
};
// Every method other than 9 gets the flags of method 10, so call this for 9 and 10 only. The two
// methods differ in their flags, while the rule and the writer use the same record offsets for
// both.
HeldJobFlags HeldFlagsOf(uint32_t method) {
  return method == 9 ? HeldJobFlags{kApiMethodDocument9, kApiMethodStored9}
                     : HeldJobFlags{kApiMethodDocument10, kApiMethodStored10};
}

// Whether the shared-printer-data choice is taken: given, selectable and
// allowed. A choice that is given while the setting is not selectable is
// passed over.
bool SharedDataTaken(const MethodSet& s, bool* refused) {
  *refused = false;
  // There are three outcomes: true means write the value, false with *refused false means pass
  // over it, and false with *refused true means the value itself is not allowed and the whole set
  // must fail.
  if (!s.Has(kApiMethodSharedData)) return false;
  if (ApiIsItemSelectable(s.ctx, kStgIdSharedPrnData, 0, kApiTestDisabled | kApiTestGrayed) != 1)
    return false;
  const uint32_t value = ApiRecordU32(s.record, kApiMethodSharedDataField);
  *refused = StgIsValueAllowed(kStgIdSharedPrnData, value, s.ctx) != 1;
  return !*refused;
}

bool HeldJobRule(const MethodSet& s) {
  if (!UserIdRule(s)) return false;
  const HeldJobFlags f = HeldFlagsOf(s.method);
  if (!NoQuote(s, f.document, kApiMethodDocumentField, kApiErrorBadCharacter)) return false;
  // LongPasswordOk is not used here because the reasons for failing must be told apart: "123"
  // fails on its length with no last error, while "12a4" has a good length and fails with the
  // bad-character error.
  if (s.Has(f.stored)) {
    const char* pw = s.Text(kApiMethodStoredPassword8Field, kPassword8Bytes);
    if (pw == nullptr) return false;
    const size_t n = std::strlen(pw);
    if (n != 0 && (n < kMinPassword || n > static_cast<size_t>(kLongPassword))) return false;
    if (!Digits(pw)) return Refuse(s.ctx, kApiErrorBadCharacter);
  }
  bool refused = false;
  // Only the refusal matters at this point, so the return value is dropped; WriteFields asks again
  // when it decides whether to write.
  SharedDataTaken(s, &refused);
  return !refused;
}

// The method's own rule.
bool MethodAccepted(MethodSet& s) {
  // Methods without a case, such as 4 and 6, are refused here even if the settings allow the
  // value. A new method needs a case here, in WriteFields and in ApiMethodReapplied.
  switch (s.method) {
    case 0:
      return OptionalUserId(s);
    case 1:
      return UserIdRule(s) && JobPasswordRule(s);
    case 2:
      return UserIdRule(s);
    case 3:
      return StoredJobRule(s);
    case 5: {
      // Without the flag the stored file name is kept and not examined.
      if (!s.Has(kApiMethodMergeFile)) return true;
      const char* name = s.Text(kApiMethodMergeFileField, kMergeFileBytes);
      return name != nullptr && ApiIsValidFileName(name);
    }
    case 7:
      return OverlayRule(s);
    case 8:
      return UserIdRule(s) &&
             NoQuote(s, kApiMethodDocument8, kApiMethodDocumentField, kApiErrorBadCharacter);
    case 9:
    case 10:
      return HeldJobRule(s);
    default:
      return false;
  }
}

// A text field into its setting, then its job-control item (0: none).
void WriteField(const MethodSet& s, size_t offset, size_t bytes, uint32_t id, uint32_t jc) {
  // Text cannot be null here, because MethodAccepted has already rejected a given field with no
  // terminator. That holds only while each flag written below is also checked by the method's
  // rule. The setting is written before its job-control item is stored.
  WriteText(s.ctx, id, s.Text(offset, bytes));
  if (jc != 0) ApiStoreJobControlItem(s.ctx, jc);
}

void WriteFields(MethodSet& s) {
  // The user ID is common to several methods, so it is written ahead of the switch. For methods 5
  // and 7 a given user ID flag is ignored.
  if (TakesUserId(s.method) && s.Has(kApiMethodUserId))
    WriteField(s, kApiMethodUserIdField, kUserIdBytes, kStgIdUserID, kJcUserId);
  switch (s.method) {
    case 1:
      if (s.Has(kApiMethodJobPassword)) {
        WriteField(s, kApiMethodJobPasswordField, kPassword4Bytes, kStgIdJOBPassword,
                   kJcJobPassword);
      } else if (s.Has(kApiMethodJobPassword8)) {
        WriteField(s, kApiMethodJobPassword8Field, kPassword8Bytes, kStgIdJOBPassword,
                   kJcJobPassword);
      }
      break;
    case 3:
      if (s.Has(kApiMethodStoredPassword)) {
        WriteField(s, kApiMethodStoredPasswordField, kPassword4Bytes, kStgIdStoredPassword,
                   kJcStoredPassword);
      } else if (s.Has(kApiMethodStoredPassword8)) {
        WriteField(s, kApiMethodStoredPassword8Field, kPassword8Bytes, kStgIdStoredPassword,
                   kJcStoredPassword);
      }
      if (s.Has(kApiMethodOwner))
        WriteField(s, kApiMethodOwnerField, kNameBytes, kStgIdOwnerName, kJcOwner);
      if (s.Has(kApiMethodDocument))
        WriteField(s, kApiMethodDocumentField, kNameBytes, kStgIdDocumentName, kJcDocument);
      break;
    case 5:
      if (s.Has(kApiMethodMergeFile))
        WriteField(s, kApiMethodMergeFileField, kMergeFileBytes, kStgIdMergeFileName, 0);
      break;
    case 7:
      if (s.Has(kApiMethodOverlay)) {
        // The full path from the probe is stored, not the text in the record.
        WriteText(s.ctx, kStgIdOvlPath, s.overlay);
        ApiStoreSetting(s.ctx, kStgIdOvlPath);
      }
      break;
    case 8:
      if (s.Has(kApiMethodDocument8))
        WriteField(s, kApiMethodDocumentField, kNameBytes, kStgIdDocumentName, kJcDocument);
      break;
    case 9:
    case 10: {
      const HeldJobFlags f = HeldFlagsOf(s.method);
      if (s.Has(f.document))
        WriteField(s, kApiMethodDocumentField, kNameBytes, kStgIdDocumentName, kJcDocument);
      if (s.Has(f.stored))
        WriteField(s, kApiMethodStoredPassword8Field, kPassword8Bytes, kStgIdStoredPassword,
                   kJcStoredPassword);
      bool refused = false;
      // Asked afresh, with the new method and the texts above already written. A false answer
      // leaves the shared-data setting as it was.
      if (SharedDataTaken(s, &refused)) {
        StgSetValue(s.ctx, kStgIdSharedPrnData, ApiRecordU32(s.record, kApiMethodSharedDataField));
        ApiStoreSetting(s.ctx, kStgIdSharedPrnData);
      }
      break;
    }
    default:
      break;
  }
}

// A stored text into the record when it has 1 to `max` characters.
void PutText(StgContext* ctx, void* record, size_t offset, uint32_t id, size_t max) {
  const std::string_view text = StoredText(ctx, id);
  // A text that is too long is left out, not cut: with a max of 4, a stored "123456" leaves the
  // field empty, so the caller never sees part of a password.
  if (text.empty() || text.size() > max) return;
  // No terminator is copied. The zeros that ApiGetPrintMethod puts in beforehand end the text,
  // which is why clearing must come first.
  std::memcpy(static_cast<char*>(record) + offset, text.data(), text.size());
}

// The byte ranges a get clears per version: the texts, and the get-only
// fields of version 3 (the reserved bytes stay untouched).
struct Span {
  size_t offset, bytes;
};
// Each length is written as end minus start, so the ranges stop just before bytes 392, 408 and
// 477. They add up: version 2 clears the first two and version 3 all three.
constexpr Span kTextsV1 = {kApiMethodUserIdField, 392 - kApiMethodUserIdField};
constexpr Span kTextsV2 = {kApiMethodJobPassword8Field, 408 - kApiMethodJobPassword8Field};
constexpr Span kTextsV3 = {kApiMethodDocument8Field, 477 - kApiMethodDocument8Field};

void Clear(void* record, Span span) {
  std::memset(static_cast<char*>(record) + span.offset, 0, span.bytes);
}

}  // namespace

// Version 1 keeps bits 0 to 6, version 2 adds bits 7 and 8, and the widest mask reaches bit 14. A
// flag outside the mask is dropped without failing the set, so the text it stands for is neither
// checked nor written.
uint32_t ApiMethodFlagMask(uint32_t version) {
  if (version == 1) return 0x7F;
  if (version == 2) return 0x1FF;
  return 0x7FFF;
}

// These are fixed per version and do not tell which texts were found; a caller has to look at the
// fields for that. The version-2 and version-3 values are the set masks with bits 1 and 2 taken
// out.
uint32_t ApiMethodReportedFlags(uint32_t version) {
  if (version == 1) return 0x7F;
  if (version == 2) return 0x1F9;
  return 0x7FF9;
}

int32_t ApiMaxPasswordLength(StgContext* ctx) {
  const int32_t answer = ApiStatusAskCapability(ctx, kApiCapJobPasswordField);
  // Both -1 and 0 fall back to the four-digit limit; any other answer is handed on unchanged.
  return answer == -1 || answer == 0 ? kShortPassword : answer;
}

// Lists the settings, apart from the method itself, that the record's flags address, following the
// same cases as WriteFields; a field added there belongs here too. It goes by method and flags
// alone and repeats none of the rules, so a shared-data choice is listed even when the set would
// pass over it.
std::vector<uint32_t> ApiMethodReapplied(const void* record) {
  const uint32_t method = ApiRecordU32(record, kApiMethodField);
  const uint32_t version = ApiStatusVersionOf(kApiStatusPrintMethod, ApiRecordU32(record, 0));
  const uint32_t flags = ApiRecordU32(record, kApiMethodFlagsField) & ApiMethodFlagMask(version);
  std::vector<uint32_t> ids;
  auto add = [&](uint32_t mask, uint32_t id) {
    if ((flags & mask) != 0) ids.push_back(id);
  };
  if (TakesUserId(method)) add(kApiMethodUserId, kStgIdUserID);
  switch (method) {
    case 1:
      // Both password lengths end in the same setting, so one combined mask lists the ID once even
      // when both flags are set.
      add(kApiMethodJobPassword | kApiMethodJobPassword8, kStgIdJOBPassword);
      break;
    case 3:
      add(kApiMethodStoredPassword | kApiMethodStoredPassword8, kStgIdStoredPassword);
      add(kApiMethodOwner, kStgIdOwnerName);
      add(kApiMethodDocument, kStgIdDocumentName);
      break;
    case 5:
      add(kApiMethodMergeFile, kStgIdMergeFileName);
      break;
    case 7:
      add(kApiMethodOverlay, kStgIdOvlPath);
      break;
    case 8:
      add(kApiMethodDocument8, kStgIdDocumentName);
      break;
    case 9:
    case 10: {
      const HeldJobFlags f = HeldFlagsOf(method);
      add(f.document, kStgIdDocumentName);
      add(f.stored, kStgIdStoredPassword);
      add(kApiMethodSharedData, kStgIdSharedPrnData);
      break;
    }
    default:
      break;
  }
  return ids;
}

int ApiSetPrintMethod(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  // The version is tested as the caller gave it, before ApiStatusVersionOf maps it to the version
  // whose fields are read.
  if (!ApiStatusVersionUsable(kApiStatusPrintMethod, ApiRecordU32(record, 0))) return -1;
  const uint32_t version = ApiStatusVersionOf(kApiStatusPrintMethod, ApiRecordU32(record, 0));
  // The flags start at 0 and are filled in below, once the method has passed its own tests. The
  // capability is asked once and kept for the rules.
  MethodSet s{ctx, record, ApiRecordU32(record, kApiMethodField), 0, ApiMaxPasswordLength(ctx)};
  if (version == 1 && s.max_password == kLongPassword) return -1;
  if (StgIsValueAllowed(kStgIdPrnMethod, s.method, ctx) != 1) return -1;
  // The message rule is consulted only for method 3 on custom paper; the other methods skip both
  // questions.
  if (s.method == kStoredJobMethod && IsCustomPaper(ctx) &&
      ApiWouldShowMessage(ctx, kStgIdPrnMethod, kStoredJobOnCustomSize, kStoredJobMethod, 1) == 1)
    return -1;
  s.flags = ApiRecordU32(record, kApiMethodFlagsField) & ApiMethodFlagMask(version);
  // Last test before the first setting is written: a refusal up to here leaves the method and its
  // texts unwritten. It also fills s.overlay, so it cannot be moved behind the writes.
  if (!MethodAccepted(s)) return -1;
  StgSetValue(ctx, kStgIdPrnMethod, s.method);
  ApiStoreSetting(ctx, kStgIdPrnMethod);
  WriteFields(s);
  return 1;
}

int ApiCheckPrintMethod(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  // Only the method is compared. The record's flags and texts have no influence on the answer.
  return StgGetValue(ctx, kStgIdPrnMethod) == ApiRecordU32(record, kApiMethodField) ? 1 : -1;
}

int ApiGetPrintMethod(StgContext* ctx, uint32_t, void* record, uint32_t requested) {
  const uint32_t version = ApiStatusVersionOf(kApiStatusPrintMethod, requested);
  // This comes before the null-record return, so even a caller asking just for the size gets -1
  // and a last error when the version cannot be used.
  if (!ApiStatusVersionUsable(kApiStatusPrintMethod, requested) ||
      (version == 1 && ApiMaxPasswordLength(ctx) == kLongPassword)) {
    ApiSetContextLastError(ctx, kApiErrorVersion);
    return -1;
  }
  const auto size = static_cast<int>(ApiRecordVersionOf(kApiStatusPrintMethod, version).size);
  if (record == nullptr) return size;
  LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  // The method and the shared-data choice are read again from the ini file, so the record reports
  // the stored values and the context takes them over.
  for (uint32_t id : {kStgIdPrnMethod, kStgIdSharedPrnData})
    if (const StgItemRow* row = StgFindEntry(&ctx->tables, id))
      EnvReadSettingFromIni(ctx, row, ini, nullptr);
  ApiPutRecordU32(record, kApiMethodField,
                  static_cast<uint32_t>(StgGetValue(ctx, kStgIdPrnMethod)));
  ApiPutRecordU32(record, kApiMethodFlagsField, ApiMethodReportedFlags(version));
  Clear(record, kTextsV1);
  if (version >= 2) Clear(record, kTextsV2);
  if (version >= 3) Clear(record, kTextsV3);

  // Each job-control item is loaded just before its text is copied, since PutText sees only what
  // the context holds at that moment.
  ApiJcLoadFields(ctx, kJcUserId);
  PutText(ctx, record, kApiMethodUserIdField, kStgIdUserID, kUserIdBytes - 1);
  ApiJcLoadFields(ctx, kJcJobPassword);
  ApiJcLoadFields(ctx, kJcStoredPassword);
  // Version 1 reports passwords in the four-digit fields and leaves a longer one out; the other
  // branch uses the eight-digit fields for passwords of any length up to 8.
  if (version == 1) {
    PutText(ctx, record, kApiMethodJobPasswordField, kStgIdJOBPassword, kPassword4Bytes - 1);
    PutText(ctx, record, kApiMethodStoredPasswordField, kStgIdStoredPassword, kPassword4Bytes - 1);
  } else {
    PutText(ctx, record, kApiMethodJobPassword8Field, kStgIdJOBPassword, kPassword8Bytes - 1);
    PutText(ctx, record, kApiMethodStoredPassword8Field, kStgIdStoredPassword, kPassword8Bytes - 1);
  }
  ApiJcLoadFields(ctx, kJcOwner);
  PutText(ctx, record, kApiMethodOwnerField, kStgIdOwnerName, kNameBytes - 1);
  ApiJcLoadFields(ctx, kJcDocument);
  PutText(ctx, record, kApiMethodDocumentField, kStgIdDocumentName, kNameBytes - 1);
  // The merge file name and the overlay path have no job-control item, so they are copied from the
  // context without a load.
  PutText(ctx, record, kApiMethodMergeFileField, kStgIdMergeFileName, kMergeFileBytes - 1);
  PutText(ctx, record, kApiMethodOverlayField, kStgIdOvlPath, kOverlayBytes - 1);
  if (version >= 3) {
    // The one stored document name is repeated in the fields of methods 8, 9 and 10, and the one
    // stored password in those of 9 and 10. Both were loaded above.
    for (size_t at :
         {kApiMethodDocument8Field, kApiMethodDocument9Field, kApiMethodDocument10Field})
      PutText(ctx, record, at, kStgIdDocumentName, kNameBytes - 1);
    for (size_t at : {kApiMethodStored9Field, kApiMethodStored10Field})
      PutText(ctx, record, at, kStgIdStoredPassword, kPassword8Bytes - 1);
    ApiPutRecordU32(record, kApiMethodSharedDataField,
                    static_cast<uint32_t>(StgGetValue(ctx, kStgIdSharedPrnData)));
  }
  return size;
}

int ApiSetUserId(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const char* id = Field(record, kApiMethodUserIdField, kUserIdBytes);
  if (id == nullptr) return -1;
  // An empty ID skips the character test because it is a valid request to clear the setting.
  if (id[0] != '\0' && !ApiIsAlnumText(id)) return -1;
  const uint64_t method = StgGetValue(ctx, kStgIdPrnMethod);
  // Methods 1 and 2 cannot work without a user ID, so clearing it is refused while one of them is
  // the current method.
  if (id[0] == '\0' && (method == 1 || method == 2)) return -1;
  WriteText(ctx, kStgIdUserID, id);
  ApiStoreJobControlItem(ctx, kJcUserId);
  return 1;
}

int ApiGetUserId(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record == nullptr) return static_cast<int>(kApiUserIdRecordBytes);
  // The flags start at 0 and the user ID bit is set only once an ID has been copied, so a caller
  // can tell an absent ID from a present one.
  ApiPutRecordU32(record, kApiMethodFlagsField, 0);
  std::memset(static_cast<char*>(record) + kApiMethodUserIdField, 0, kUserIdBytes);
  ApiJcLoadFields(ctx, kJcUserId);
  const std::string_view id = StoredText(ctx, kStgIdUserID);
  // Accepts 1 to 8 characters, which leaves the ninth byte as the zero written above. A longer
  // stored ID is reported as none.
  if (!id.empty() && id.size() < kUserIdBytes) {
    std::memcpy(static_cast<char*>(record) + kApiMethodUserIdField, id.data(), id.size());
    ApiPutRecordU32(record, kApiMethodFlagsField, kApiMethodUserId);
  }
  return static_cast<int>(kApiUserIdRecordBytes);
}
