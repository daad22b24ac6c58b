/*
 * Handles three authentication records: the state alone (54), the user name with its password (59)
 * and the state with the network key (60). The state is not stored as one number: StateOf derives
 * it from two mode settings, and WriteModes splits it into them again. The set handlers test
 * capabilities, lengths and characters before their first write, then fill the settings and pass
 * the texts on as job-control items. ApiCheckAuthKey afterwards compares the modes with the
 * record. The get handlers give out the state and the record size, but not the name, password or
 * key.
 */
#include "exclude/status/api_status_auth.h"

#include <string>

#include "common/env/printer_store.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_stores.h"

namespace {

constexpr uint32_t kStateBytes = 32;
constexpr size_t kStateField = 4;
// The fields lie without gaps: the name fills bytes 8 to 264, the password starts at 265 and ends
// at 265 + 259 = 524, the size listed for code 59.
constexpr size_t kUserNameField = 8, kUserNameBytes = 257;
constexpr size_t kPasswordField = 265, kPasswordBytes = 259;
constexpr size_t kKeyField = 8, kKeyFieldBytes = 33;
// One less than the field, so a key field without a NUL reads as 33 characters and fails the
// length test.
constexpr size_t kLongestKey = 32;

// The secure state's password rule holds at this level only.
constexpr int32_t kSecurePasswordLevel = 12;
// Job-control fields of the user name, password and network key.
constexpr uint32_t kJcUserName = 2048, kJcPassword = 4096, kJcNetworkKey = 8192;
// Character kinds of StgIsAllowedTextChar: names and passwords.
constexpr int kNameChars = 1, kPasswordChars = 2;

// These numbers are the ones in the record's state field. ApiSetAuthKey relies on kSecure being
// the highest when it refuses unknown states.
enum State : uint32_t { kOff = 0, kOn = 1, kSecure = 2 };

// A capability answers when it gives neither -1 nor 0.
bool Answered(int32_t answer) { return answer != -1 && answer != 0; }

uint32_t StateOf(const StgContext* ctx) {
  // The secure setting counts only while the mode is on: mode 0 with secure 1 still reads as off.
  if (StgGetValue(ctx, kStgIdPrnFuncAuthenticationMode) == 0) return kOff;
  return StgGetValue(ctx, kStgIdPrnFuncAuthenticationSecureMode) != 0 ? kSecure : kOn;
}

// Every byte a single-byte character of the kind; false (last error 11)
// on the first that is not.
bool CharactersAllowed(StgContext* ctx, const std::string& text, int kind) {
  // Taken as unsigned, so bytes above 127 reach the test as positive numbers. An empty text
  // passes.
  for (unsigned char c : text) {
    if (StgIsAllowedTextChar(c, kind) == 0) {
      ApiSetContextLastError(ctx, kApiErrorBadCharacter);
      return false;
    }
  }
  return true;
}

// Printable ASCII only: a lead byte of a double-byte character is refused
// like any other byte above 126.
bool PrintableAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c < 32 || c > 126) return false;
  return true;
}

bool WriteToPrinterData(StgContext* ctx, uint32_t setting_id) {
  // A setting without a table row counts as a failed write.
  const StgItemRow* row = StgFindEntry(&ctx->tables, setting_id);
  return row != nullptr && EnvWriteSettingToPrinterData(ctx->printer, ctx, row) != FALSE;
}

// Both mode settings by the state, each then written to printer data. On a
// failed write both settings go back to what they were, and the first's
// printer data with them when the second write failed.
bool WriteModes(StgContext* ctx, uint32_t state) {
  // Kept because SetSnapshots covers only the devmode part, area 3 and the chapter array, so a
  // half-written pair has to be undone here.
  const uint64_t mode_before = StgGetValue(ctx, kStgIdPrnFuncAuthenticationMode);
  const uint64_t secure_before = StgGetValue(ctx, kStgIdPrnFuncAuthenticationSecureMode);
  // State 0 gives the pair 0 and 0, state 1 gives 1 and 0, state 2 gives 1 and 1.
  StgSetValue(ctx, kStgIdPrnFuncAuthenticationMode, state != kOff ? 1 : 0);
  StgSetValue(ctx, kStgIdPrnFuncAuthenticationSecureMode, state == kSecure ? 1 : 0);
  const bool first = WriteToPrinterData(ctx, kStgIdPrnFuncAuthenticationMode);
  // When the first write fails the second is not tried, so its printer data needs no repair.
  if (first && WriteToPrinterData(ctx, kStgIdPrnFuncAuthenticationSecureMode)) return true;
  StgSetValue(ctx, kStgIdPrnFuncAuthenticationMode, mode_before);
  StgSetValue(ctx, kStgIdPrnFuncAuthenticationSecureMode, secure_before);
  // Must follow the two lines that put the settings back, because the write is given no value and
  // takes it from the context.
  if (first) WriteToPrinterData(ctx, kStgIdPrnFuncAuthenticationMode);
  return false;
}

}  // namespace

// --- State (54) -------------------------------------------------------------------

int ApiGetAuthState(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (!ApiStatusCapabilityOffered(ctx, kApiCapAuthentication)) return -1;
  // A call without a record still learns the size.
  if (record != nullptr) ApiPutRecordU32(record, kStateField, StateOf(ctx));
  return static_cast<int>(kStateBytes);
}

// --- User name and password (59) -----------------------------------------------------

int ApiSetAuthUser(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  if (!ApiStatusCapabilityOffered(ctx, kApiCapAuthenticationMode)) return -1;
  const int32_t longest_name = ApiStatusAskCapability(ctx, kApiCapUserNameField);
  const int32_t longest_password = ApiStatusAskCapability(ctx, kApiCapPasswordField);
  // Besides being the gate, this keeps -1 away from the casts below, where it would turn into a
  // huge length limit.
  if (!Answered(longest_name) || !Answered(longest_password)) return -1;
  const std::string name = ApiRecordText(record, kUserNameField, kUserNameBytes);
  // The name is required, while an empty password passes except in the case tested below. A name
  // field without a NUL counts with its full 257 bytes.
  if (name.empty() || name.size() > static_cast<size_t>(longest_name)) return -1;
  if (!CharactersAllowed(ctx, name, kNameChars)) return -1;
  const std::string password = ApiRecordText(record, kPasswordField, kPasswordBytes);
  // At level 12 the secure state demands a password; at level 11 or 13 an empty one goes on to the
  // next test.
  if (ApiGetActiveLevel() == kSecurePasswordLevel && StateOf(ctx) == kSecure && password.empty())
    return -1;
  if (password.size() > static_cast<size_t>(longest_password)) return -1;
  if (!CharactersAllowed(ctx, password, kPasswordChars)) return -1;
  // Both texts have passed their tests by now, so a refused password does not leave a new name
  // behind.
  if (!ApiWriteTextSetting(ctx, kStgIdAuthenticationUserName, name) ||
      !ApiWriteTextSetting(ctx, kStgIdAuthenticationPassword, password))
    return -1;
  // The call receives just a field number, so both settings must hold their new text before it.
  ApiStoreJobControlItem(ctx, kJcUserName);
  ApiStoreJobControlItem(ctx, kJcPassword);
  return 1;
}

int ApiGetAuthUser(StgContext* ctx, uint32_t, void* record, uint32_t) {
  // The name and password fields of the caller's record are left untouched.
  if (record != nullptr) ApiPutRecordU32(record, kStateField, StateOf(ctx));
  return static_cast<int>(ApiDocumentedRecordSize(kApiStatusAuthenticationUser, 0));
}

// --- State and network key (60) ---------------------------------------------------------

int ApiSetAuthKey(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const int32_t offered = ApiStatusAskCapability(ctx, kApiCapAuthentication);
  if (!Answered(offered)) return -1;
  // Tested before the record is read or a mode written, and given its own error in place of the
  // general refusal.
  if (EnvIsUserAdmin() == FALSE) {
    ApiSetContextLastError(ctx, kApiErrorAdminRequired);
    return -1;
  }
  const uint32_t state = ApiRecordU32(record, kStateField);
  // The capability's answer is also a level: 1 allows off and on, and secure needs 2 or more.
  if (state > kSecure || (state == kSecure && offered < 2)) return -1;
  const std::string key = ApiRecordText(record, kKeyField, kKeyFieldBytes);
  // For off and on the key field is ignored: it is neither tested here nor written below.
  if (state == kSecure) {
    if (key.size() > kLongestKey) return -1;
    if (!PrintableAscii(key)) {
      ApiSetContextLastError(ctx, kApiErrorBadCharacter);
      return -1;
    }
  }
  if (!WriteModes(ctx, state)) return -1;
  // Off and on are finished once the modes are written; the stored key keeps its text.
  if (state != kSecure) return 1;
  if (!ApiWriteTextSetting(ctx, kStgIdAuthenticationNetworkKey, key)) return -1;
  ApiStoreJobControlItem(ctx, kJcNetworkKey);
  return 1;
}

int ApiCheckAuthKey(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  // Read back after the propagation, so a mode that a follow-up change altered fails the set.
  const uint64_t mode = StgGetValue(ctx, kStgIdPrnFuncAuthenticationMode);
  const uint64_t secure = StgGetValue(ctx, kStgIdPrnFuncAuthenticationSecureMode);
  switch (ApiRecordU32(record, kStateField)) {
    case kOff:
      // Stricter than StateOf, which reads mode 0 as off whatever the secure setting holds: here
      // both must be 0.
      return mode == 0 && secure == 0 ? 1 : -1;
    case kOn:
      return mode != 0 && secure == 0 ? 1 : -1;
    case kSecure:
      return mode != 0 && secure != 0 ? 1 : -1;
    default:
      return -1;
  }
}

int ApiGetAuthKey(StgContext* ctx, uint32_t, void* record, uint32_t) {
  // Gives the state alone; the key field stays as the caller had it.
  if (record != nullptr) ApiPutRecordU32(record, kStateField, StateOf(ctx));
  return static_cast<int>(ApiDocumentedRecordSize(kApiStatusAuthenticationKey, 0));
}
