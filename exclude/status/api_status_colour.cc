/*
 * Moves signed 16-bit colour values between caller records and the settings. A per-object code is
 * first looked up in kCodes, whose row names the main setting, an optional capability gate and a
 * colour-matching condition; a set then passes gate, condition and value test before its one
 * write. Set and check both go through ApiMapColourSetting, so they address the same target, while
 * a get reads the main setting and the three object copies directly. Colour balance has its own
 * handlers because it carries three values that must be accepted together.
 */
#include "exclude/status/api_status_colour.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/devmode/validation.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/caps/api_cap_stores.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_support.h"
#include "exclude/status/api_status.h"

namespace {

constexpr int kRecordBytes = 32;
constexpr size_t kValueField = 8;
constexpr size_t kCopyFields[] = {10, 12, 14};
constexpr int32_t kObjects = 3;

// What a set requires of kStgIdColorMatching: kAny ignores it, kOn needs it nonzero, and
// kOffWithProfile needs it zero and also bounds the value by the number of colour profiles.
enum class Matching { kAny, kOn, kOffWithProfile };
struct PerObjectCode {
  uint32_t code;
  uint32_t main;
  uint32_t capability;  // 0: none
  Matching matching;
};
constexpr PerObjectCode kCodes[] = {
    {kApiStatusColourMode, kStgIdColorMode, 0, Matching::kAny},
    {kApiStatusBrightness, kStgIdBrightness, 0, Matching::kAny},
    {kApiStatusContrast, kStgIdContrast, 0, Matching::kAny},
    {kApiStatusSaturation, kStgIdSaturation, 0, Matching::kAny},
    {kApiStatusColourRevision, kStgIdQualityFuncColorRevision, 0, Matching::kAny},
    {kApiStatusIcmIntent, kStgIdTdmICMIntent, kApiCapIcmIntents, Matching::kOn},
    {kApiStatusColourMatchingMode, kStgIdColorMatchingMode, kApiCapMatchingModes,
     Matching::kOffWithProfile},
};
// Colour mode 255: offered by capability 61 (from the flag word), not by the
// description, so the list decides instead of the node.
constexpr int16_t kExtraColourMode = 255;
constexpr int32_t kImageObject = 2;
// Colour-matching modes from 200 on name the profiles of the list.
constexpr int32_t kFirstProfileMode = 200;

constexpr uint32_t kBalance[] = {kStgIdColorBalanceR, kStgIdColorBalanceG, kStgIdColorBalanceB};
// Objects lie 6 bytes apart and channels 2 bytes apart, so the blue value of the line object is at
// 14 + 6 * 1 + 2 * 2 = 24.
constexpr size_t kBalanceCopies = 14;  // text copies from 14, line from 20, image from 26

const PerObjectCode* CodeOf(uint32_t code) {
  for (const PerObjectCode& c : kCodes)
    if (c.code == code) return &c;
  return nullptr;
}

int16_t I16(const void* record, size_t offset) {
  int16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
  return v;
}
void PutI16(void* record, size_t offset, int16_t v) {
  std::memcpy(static_cast<uint8_t*>(record) + offset, &v, sizeof v);
}

// The cast keeps the low 16 bits and so drops the sign extension that WriteMapped adds; a stored
// -5 compares equal to a record's -5.
int16_t StoredI16(const StgContext* ctx, uint32_t id) {
  return static_cast<int16_t>(StgGetValue(ctx, id));
}

// Widened through int64_t so that a negative value keeps its sign: -1 is tested as 64 one bits,
// not as 65535.
bool Allowed(StgContext* ctx, uint32_t id, int16_t value) {
  return StgIsValueAllowed(id, static_cast<uint64_t>(static_cast<int64_t>(value)), ctx) == 1;
}

bool GatePasses(StgContext* ctx, const PerObjectCode& c) {
  return c.capability == 0 || ApiStatusCapabilityOffered(ctx, c.capability);
}

// Colour mode 255: listed by capability 61 and not while the per-object
// mode names an object other than the image.
bool ExtraColourModeAccepted(StgContext* ctx) {
  std::vector<uint32_t> modes;
  if (!ApiStatusCapabilityList(ctx, kApiCapColourModes, &modes) ||
      std::find(modes.begin(), modes.end(), static_cast<uint32_t>(kExtraColourMode)) == modes.end())
    return false;
  // The object counts only while the adjust mode is 1: object 0 or 1 then refuses the value, and
  // in other modes a leftover object number has no effect.
  return !(StgGetValue(ctx, kStgIdAdjustMode) == 1 &&
           StgGetValue(ctx, kStgIdAdjustObject) != kImageObject);
}

bool ValueAccepted(StgContext* ctx, const PerObjectCode& c, int16_t value) {
  if (c.code == kApiStatusColourMode && value == kExtraColourMode)
    return ExtraColourModeAccepted(ctx);
  return Allowed(ctx, c.main, value);
}

bool MatchingAllows(StgContext* ctx, const PerObjectCode& c, int16_t value) {
  const bool matching = StgGetValue(ctx, kStgIdColorMatching) != 0;
  switch (c.matching) {
    case Matching::kOn:
      return matching;
    case Matching::kOffWithProfile:
      // With 3 profiles the limit is 203, so 200 to 202 pass and 203 is refused. Values below 200
      // pass as well and are left to ValueAccepted.
      return !matching && value < ApiGetColourProfileCount(ctx) + kFirstProfileMode;
    default:
      return true;
  }
}

void WriteMapped(StgContext* ctx, uint32_t main, int16_t value) {
  StgSetValue(ctx, ApiMapColourSetting(ctx, main),
              static_cast<uint64_t>(static_cast<int64_t>(value)));
}

}  // namespace

int ApiSetPerObjectColour(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const PerObjectCode* c = CodeOf(code);
  if (c == nullptr || !GatePasses(ctx, *c)) return -1;
  const int16_t value = I16(record, kValueField);
  if (!MatchingAllows(ctx, *c, value) || !ValueAccepted(ctx, *c, value)) return -1;
  WriteMapped(ctx, c->main, value);
  return 1;
}

// Compares with the setting a set would write now, so the adjust mode and object must not change
// between the set and its check.
int ApiCheckPerObjectColour(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const PerObjectCode* c = CodeOf(code);
  if (c == nullptr) return -1;
  return StoredI16(ctx, ApiMapColourSetting(ctx, c->main)) == I16(record, kValueField) ? 1 : -1;
}

int ApiGetPerObjectColour(StgContext* ctx, uint32_t code, void* record, uint32_t) {
  const PerObjectCode* c = CodeOf(code);
  // The gate comes before the null test, so a mere size query also fails when the capability is
  // not offered.
  if (c == nullptr || !GatePasses(ctx, *c)) return -1;
  if (record == nullptr) return kRecordBytes;
  PutI16(record, kValueField, StoredI16(ctx, c->main));
  for (int32_t object = 0; object < kObjects; ++object)
    PutI16(record, kCopyFields[object],
           StoredI16(ctx, ApiMapPerObjectSetting(ctx, c->main, object)));
  return kRecordBytes;
}

int ApiSetColourBalance(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  int16_t values[std::size(kBalance)];
  // All three channels are read and tested before the second loop writes, so a bad blue value
  // cannot leave red and green changed.
  for (size_t i = 0; i < std::size(kBalance); ++i) {
    values[i] = I16(record, kValueField + 2 * i);
    if (!Allowed(ctx, kBalance[i], values[i])) return -1;
  }
  for (size_t i = 0; i < std::size(kBalance); ++i) WriteMapped(ctx, kBalance[i], values[i]);
  return 1;
}

int ApiCheckColourBalance(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  for (size_t i = 0; i < std::size(kBalance); ++i)
    if (StoredI16(ctx, ApiMapColourSetting(ctx, kBalance[i])) != I16(record, kValueField + 2 * i))
      return -1;
  return 1;
}

int ApiGetColourBalance(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record == nullptr) return kRecordBytes;
  for (size_t i = 0; i < std::size(kBalance); ++i) {
    PutI16(record, kValueField + 2 * i, StoredI16(ctx, kBalance[i]));
    for (int32_t object = 0; object < kObjects; ++object)
      PutI16(record, kBalanceCopies + 6 * static_cast<size_t>(object) + 2 * i,
             StoredI16(ctx, ApiMapPerObjectSetting(ctx, kBalance[i], object)));
  }
  return kRecordBytes;
}
