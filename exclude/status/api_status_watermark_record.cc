/*
 * Moves a watermark definition from a caller's record into stored stamp 256 and back again. A set
 * fills a Request and the Texts, puts the record through three groups of checks, and only then
 * writes the settings and stores the stamp. A get loads the stamp, builds the same kind of Request
 * from the loaded settings and fills the record from them. Both borrow the context's own settings
 * between StgBeginChange and StgEndChange, so the stamp must be stored or read out before the
 * change ends. The Request decides which fields count, so the checks, the writer and the reader
 * have to keep matching conditions.
 */
#include "exclude/status/api_status_watermark_record.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_lists.h"
#include "exclude/driver/api_support.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_layout.h"
#include "exclude/status/api_status_watermark.h"

namespace {

// Field offsets of the record.
constexpr size_t kKind = 4, kPosition = 8, kOpaque = 12, kPage = 16, kFontStyle = 20, kEffect = 24,
                 kColour = 28, kDensity = 32, kSize = 36, kAngle = 40;
// The text fields follow each other without a gap: 44 + 33 = 77, 77 + 32 = 109, and 109 + 263 =
// 372, which is the whole size of version 1.
constexpr size_t kText = 44, kTextBytes = 33;
constexpr size_t kFontName = 77, kFontNameBytes = 32;
constexpr size_t kPath = 109, kPathBytes = 263;
// These start where a version 1 record ends, so they may be touched only once the version is known
// to be 2 or more.
constexpr size_t kLinePitch = 372, kTextPattern = 376, kTilePattern = 380, kTileColour = 384,
                 kTileDensity = 388, kTileMask = 392, kTileRotation = 396, kSecretPattern = 400;
// These start at the end of version 2 (412) and run to 416 + 4 = 420, so they need a version 3
// record.
constexpr size_t kTwoPlane = 412, kPrintOrder = 416;

constexpr uint32_t kTextKind = 1, kImageKind = 2, kOptionFileKind = 3, kPatternKind = 128;
// Kind 128 needs this level and record version.
constexpr int kPatternLevel = 3;
constexpr uint32_t kPatternVersion = 2;
// Capability 77 lists 1 when text, 2 when images print on two planes; 78
// offers the print order.
constexpr uint32_t kTwoPlaneText = 1, kTwoPlaneImage = 2;
constexpr uint32_t kMaxPercent = 100;
constexpr uint32_t kMinPoint = 6, kMinScale = 30, kMaxSize = 999;
// This limit and kMaxLinePitch are exclusive (359 and 999 are the highest values that pass), while
// kMaxPercent and kMaxSize are inclusive.
constexpr uint32_t kFullCircle = 360;
constexpr uint32_t kMaxLinePitch = 1000;
// Pattern colours a text pattern may use.
constexpr uint32_t kPatternColours[] = {0, 4, 5};
// Positions a turned text may take.
constexpr uint32_t kTurnedPositions[] = {0, 64};
// Counted in bytes without the terminator: a path of 32 passes for kind 128 and one of 33 is
// refused, although the field itself has room for more.
constexpr size_t kPatternPathChars = 32;
// The setting holds 2 for a rotated tile, while the record uses bit 0. A record value of 3 is
// stored as 2 and reads back as 1; a record value of 2 has bit 0 clear and is stored as 0.
constexpr uint32_t kStoredTileRotation = 2;

// The record's texts, each read within its field.
struct Texts {
  std::string text, font, path;
};

// A text field up to its terminator; false when the field holds none.
bool ReadText(const void* record, size_t offset, size_t bytes, std::string* out) {
  const char* field = static_cast<const char*>(record) + offset;
  // The search stops at the end of the field, so a text without a terminator never runs into the
  // next field. The 32-byte font field therefore takes at most 31 bytes of name.
  const void* end = std::memchr(field, 0, bytes);
  if (end == nullptr) return false;
  out->assign(field, static_cast<const char*>(end));
  return true;
}

// What the record asks for, read once.
struct Request {
  // Version and kind must be set before ReadOffers, which decides by them. The two pattern flags
  // come later, as they depend on whether there is a text.
  uint32_t version;
  uint32_t kind;
  bool text_like;  // kind 1 or a text pattern
  bool pattern;    // kind 128 with a text
  bool two_plane;  // two-plane printing offered for this kind (version 3)
  bool order;      // the print order offered (version 3)
};

uint32_t Field(const void* record, size_t offset) { return ApiRecordU32(record, offset); }
// A setting with a list of known values takes those; one without takes
// whatever its member holds.
bool Known(uint32_t id, uint32_t value) {
  // The list decides alone when there is one; the type's range below is not looked at in that
  // case.
  if (StgFindKnownValues(id) != nullptr) return StgIsValidSettingValue(id, value) == 1;
  const StgItemRow* row = StgFindEntry(StgGetStaticContext(), id);
  if (row == nullptr) return false;
  // The signed types judge the field as a signed number: 0xFFFFFFFF is -1 and fits type 1, while
  // 255 does not. For the unsigned type 4 it is the other way round.
  const auto v = static_cast<int32_t>(value);
  switch (StgTypeCode(row->type)) {
    case 1:
      return v >= INT8_MIN && v <= INT8_MAX;
    case 2:
      return v >= INT16_MIN && v <= INT16_MAX;
    case 3:
    case 6:
      return true;
    case 4:
      return value <= UINT8_MAX;
    case 5:
      return value <= UINT16_MAX;
    default:
      // Type codes from 16 up take 0 or 1; a code that is neither here nor listed above refuses
      // every value.
      return StgTypeCode(row->type) >= 16 && value <= 1;
  }
}
bool ZeroOrOne(uint32_t value) { return value <= 1; }
bool In(const uint32_t* first, const uint32_t* last, uint32_t value) {
  return std::find(first, last, value) != last;
}

// The version-3 offers for a kind: false when capability 77's list could
// not be had.
bool ReadOffers(StgContext* ctx, Request* r) {
  // Both offers are cleared first, so that each early return leaves them off, also the one for a
  // list that could not be had.
  r->two_plane = false;
  r->order = false;
  // Older versions have no fields for the offers and other kinds do not use them, so the printer
  // is not asked and this counts as success.
  if (r->version < 3 || (r->kind != kTextKind && r->kind != kImageKind)) return true;
  std::vector<uint32_t> offered;
  if (!ApiStatusCapabilityList(ctx, kApiCapJobNotices, &offered)) return false;
  const uint32_t wanted = r->kind == kTextKind ? kTwoPlaneText : kTwoPlaneImage;
  r->two_plane = std::find(offered.begin(), offered.end(), wanted) != offered.end();
  const int32_t order = ApiStatusAskCapability(ctx, kApiCapWatermarkOrder);
  // Both -1 and 0 mean that the print order is not offered; any other answer turns it on.
  r->order = order != -1 && order != 0;
  return true;
}

// The checks of the text, text-pattern and image fields. The colour field
// of a two-plane text is forced to 0 first (in the caller's record).
bool LooksAndSizeValid(void* record, const Request& r) {
  const uint32_t kind = r.kind;
  // Position is checked only for the kinds that store it. A kind-128 record without a text passes
  // whatever this field holds, and WriteWatermark leaves the field out under the same condition.
  if ((kind == kTextKind || kind == kImageKind || r.pattern) &&
      !Known(kStgIdWmPosi, Field(record, kPosition)))
    return false;
  if ((kind == kTextKind || kind == kImageKind || kind == kOptionFileKind || r.pattern) &&
      !ZeroOrOne(Field(record, kOpaque)))
    return false;
  if (!ZeroOrOne(Field(record, kPage))) return false;
  if (r.text_like) {
    if (!Known(kStgIdWmFontStyle, Field(record, kFontStyle)) ||
        !Known(kStgIdWmEffect, Field(record, kEffect)))
      return false;
    if (kind == kTextKind && r.two_plane) {
      // WriteWatermark reads the colour from the record again, so this has to happen before the
      // settings are written. The caller's own value is not checked in this case.
      ApiPutRecordU32(record, kColour, 0);
    } else if (kind == kTextKind && !Known(kStgIdWmColor, Field(record, kColour))) {
      return false;
    }
    // A text pattern is held to the short list of 0, 4 and 5 instead of the known values of the
    // colour setting.
    if (r.pattern &&
        !In(std::begin(kPatternColours), std::end(kPatternColours), Field(record, kColour)))
      return false;
    if (Field(record, kDensity) > kMaxPercent) return false;
  }
  // One field with two meanings: a font point for text, a scale for an image. A size of 20 is
  // therefore valid for text and refused for an image. Other kinds ignore it.
  const uint32_t size = Field(record, kSize);
  if (r.text_like && (size < kMinPoint || size > kMaxSize)) return false;
  if (kind == kImageKind && (size < kMinScale || size > kMaxSize)) return false;
  return true;
}

bool PatternFieldsValid(const void* record, const Request& r) {
  // These fields lie past byte 372. Reading them is within the record because the set refuses kind
  // 128 below version 2 before it gets here. The tile rotation is not checked, as only its lowest
  // bit is used.
  if (r.pattern && (Field(record, kLinePitch) >= kMaxLinePitch ||
                    !Known(kStgIdWmTextPattern, Field(record, kTextPattern)) ||
                    !Known(kStgIdWmTilePattern, Field(record, kTilePattern)) ||
                    !Known(kStgIdWmTileColor, Field(record, kTileColour)) ||
                    !Known(kStgIdWmTileMask, Field(record, kTileMask)) ||
                    Field(record, kTileDensity) > kMaxPercent))
    return false;
  // Asked of every kind-128 record, with or without a text, since the secret pattern is stored for
  // both.
  if (r.kind == kPatternKind && !Known(kStgIdWmSecretPattern, Field(record, kSecretPattern)))
    return false;
  if (r.version >= 3 && (r.kind == kTextKind || r.kind == kImageKind)) {
    if (r.two_plane && !ZeroOrOne(Field(record, kTwoPlane))) return false;
    if (r.order && !ZeroOrOne(Field(record, kPrintOrder))) return false;
  }
  return true;
}

// The texts, the font and the file: last error 8 or 10 where they say so.
bool TextsAndFilesValid(StgContext* ctx, const void* record, const Request& r, const Texts& t) {
  if (r.text_like) {
    if (Field(record, kAngle) >= kFullCircle) return false;
    // Only kind 1 needs this test: a text pattern has a text by definition, because r.pattern is
    // set only when the text is not empty.
    if (r.kind == kTextKind && t.text.empty()) return false;
    if (t.font.empty() || ApiIsTrueTypeFaceInstalled(ctx, t.font.c_str()) != 1) {
      ApiSetContextLastError(ctx, kApiErrorFontNotInstalled);
      return false;
    }
  }
  if ((r.kind == kImageKind || r.kind == kOptionFileKind) &&
      (t.path.empty() || ApiIsUsableFile(ctx, r.kind, t.path.c_str()) != 1)) {
    ApiSetContextLastError(ctx, kApiErrorSettingsFile);
    return false;
  }
  // The path of a kind-128 record is checked for length only. It may be empty and is not looked up
  // as a file.
  if (r.kind == kPatternKind && t.path.size() > kPatternPathChars) return false;
  // Text at an angle may only stand at position 0 or 64: angle 45 with position 64 passes, angle
  // 45 with position 1 fails, and angle 0 leaves the position free.
  if (r.text_like && Field(record, kAngle) != 0 &&
      !In(std::begin(kTurnedPositions), std::end(kTurnedPositions), Field(record, kPosition)))
    return false;
  return true;
}

void Write(StgContext* ctx, uint32_t id, uint64_t value) { StgSetValue(ctx, id, value); }
void WriteText(StgContext* ctx, uint32_t id, const std::string& text) {
  // Text settings are passed as the address of the characters, so the string must still exist when
  // the setting is used. In the set, the Texts outlive the whole change.
  Write(ctx, id, reinterpret_cast<uint64_t>(text.c_str()));
}
// A colour and, when the colour table holds its low byte, its components.
void WriteColour(StgContext* ctx, uint32_t value, uint32_t id, uint32_t red, uint32_t green,
                 uint32_t blue) {
  Write(ctx, id, value);
  // Only the low byte is looked up, so 0x104 finds the entry of index 4, though the full value is
  // what was written above. Without a match the three components keep their former values.
  for (const ApiWatermarkColour& c : kApiWatermarkColours) {
    if (c.index != (value & 0xFF)) continue;
    Write(ctx, red, c.red);
    Write(ctx, green, c.green);
    Write(ctx, blue, c.blue);
  }
}

// The settings of the watermark, as they apply to its kind.
void WriteWatermark(StgContext* ctx, const void* record, const Request& r, const Texts& t) {
  const uint32_t kind = r.kind;
  // Text and image are emptied first because not every kind writes both. Otherwise an image stamp,
  // for example, would be stored with the text the context held before.
  Write(ctx, kStgIdWmChar, 0);
  Write(ctx, kStgIdWmImage, 0);
  Write(ctx, kStgIdWmKind, kind);
  if (r.text_like) Write(ctx, kStgIdWmUnit, 0);
  if (kind == kTextKind || kind == kImageKind || r.pattern)
    Write(ctx, kStgIdWmPosi, Field(record, kPosition));
  if (kind == kTextKind || kind == kImageKind || kind == kOptionFileKind || r.pattern)
    Write(ctx, kStgIdWmOpaque, Field(record, kOpaque));
  Write(ctx, kStgIdWmPage, Field(record, kPage));
  // The record has no field for a page range, so both ends are fixed at 1.
  Write(ctx, kStgIdWmStartPage, 1);
  Write(ctx, kStgIdWmEndPage, 1);
  if (r.text_like) {
    Write(ctx, kStgIdWmFontStyle, Field(record, kFontStyle));
    Write(ctx, kStgIdWmEffect, Field(record, kEffect));
    WriteColour(ctx, Field(record, kColour), kStgIdWmColor, kStgIdWmColorR, kStgIdWmColorG,
                kStgIdWmColorB);
    Write(ctx, kStgIdWmDensity, Field(record, kDensity));
    Write(ctx, kStgIdWmFontPoint, Field(record, kSize));
    Write(ctx, kStgIdWmAngle, Field(record, kAngle));
    WriteText(ctx, kStgIdWmChar, t.text);
    WriteText(ctx, kStgIdWmFontName, t.font);
  } else if (kind == kImageKind) {
    Write(ctx, kStgIdWmFontScale, Field(record, kSize));
  }
  if (kind == kImageKind || kind == kOptionFileKind || kind == kPatternKind)
    WriteText(ctx, kStgIdWmImage, t.path);
  if (r.pattern) {
    Write(ctx, kStgIdWmLinePitch, Field(record, kLinePitch));
    Write(ctx, kStgIdWmTextPattern, Field(record, kTextPattern));
    Write(ctx, kStgIdWmTilePattern, Field(record, kTilePattern));
    WriteColour(ctx, Field(record, kTileColour), kStgIdWmTileColor, kStgIdWmTileColorR,
                kStgIdWmTileColorG, kStgIdWmTileColorB);
    Write(ctx, kStgIdWmTileDensity, Field(record, kTileDensity));
    Write(ctx, kStgIdWmTileMask, Field(record, kTileMask));
    Write(ctx, kStgIdWmTileRotate,
          (Field(record, kTileRotation) & 1) != 0 ? kStoredTileRotation : 0);
  }
  // Outside the r.pattern block on purpose of the condition: a kind-128 record without a text
  // still stores its empty text and its secret pattern.
  if (kind == kPatternKind) {
    WriteText(ctx, kStgIdWmChar, t.text);
    Write(ctx, kStgIdWmSecretPattern, Field(record, kSecretPattern));
  }
  if (r.version >= 3 && r.two_plane)
    Write(ctx, kStgIdWMPrinterStamp2PlanePrint, Field(record, kTwoPlane));
  if (r.version >= 3 && r.order) Write(ctx, kStgIdWMFuncSelectOrder, Field(record, kPrintOrder));
}

uint32_t Stored(const StgContext* ctx, uint32_t id) {
  // Keeps the low 32 bits, so a negative setting comes out as a large number: -1 becomes
  // 0xFFFFFFFF. Text settings hold addresses and must go through PutText instead.
  return static_cast<uint32_t>(StgGetValue(ctx, id));
}
// A text setting into a record field, cut to the field and terminated.
void PutText(const StgContext* ctx, void* record, size_t offset, size_t bytes, uint32_t id) {
  const auto* text = reinterpret_cast<const char*>(StgGetValue(ctx, id));
  char* field = static_cast<char*>(record) + offset;
  std::memset(field, 0, bytes);
  // At most bytes - 1 characters are copied into the zeroed field, so the last byte stays 0: the
  // 33-byte text field takes 32 bytes and cuts the rest. A null setting leaves the field empty.
  if (text != nullptr) std::memcpy(field, text, strnlen(text, bytes - 1));
}

// The fields of the stamp now loaded, as they apply to its kind; every
// other field of the record's size zero or empty.
void FillRecord(StgContext* ctx, void* record, const Request& r, uint32_t size) {
  // Clearing begins after the version, which stays as the caller left it, and ends at the size for
  // the requested version.
  std::memset(static_cast<uint8_t*>(record) + kKind, 0, size - kKind);
  const uint32_t kind = r.kind;
  ApiPutRecordU32(record, kKind, kind);
  if (kind == kTextKind || kind == kImageKind || r.pattern)
    ApiPutRecordU32(record, kPosition, Stored(ctx, kStgIdWmPosi));
  if (kind == kTextKind || kind == kImageKind || kind == kOptionFileKind || r.pattern)
    ApiPutRecordU32(record, kOpaque, Stored(ctx, kStgIdWmOpaque));
  ApiPutRecordU32(record, kPage, Stored(ctx, kStgIdWmPage));
  if (r.text_like) {
    ApiPutRecordU32(record, kFontStyle, Stored(ctx, kStgIdWmFontStyle));
    ApiPutRecordU32(record, kEffect, Stored(ctx, kStgIdWmEffect));
    ApiPutRecordU32(record, kColour, Stored(ctx, kStgIdWmColor));
    ApiPutRecordU32(record, kDensity, Stored(ctx, kStgIdWmDensity));
    ApiPutRecordU32(record, kSize, Stored(ctx, kStgIdWmFontPoint));
    ApiPutRecordU32(record, kAngle, Stored(ctx, kStgIdWmAngle));
    PutText(ctx, record, kFontName, kFontNameBytes, kStgIdWmFontName);
  } else if (kind == kImageKind) {
    ApiPutRecordU32(record, kSize, Stored(ctx, kStgIdWmFontScale));
  }
  if (r.text_like || kind == kPatternKind) PutText(ctx, record, kText, kTextBytes, kStgIdWmChar);
  if (kind == kImageKind || kind == kOptionFileKind || kind == kPatternKind)
    PutText(ctx, record, kPath, kPathBytes, kStgIdWmImage);
  // A version 1 record ends at byte 372, so going on would write past the caller's buffer. The
  // return for version 2 further down guards byte 412 in the same way.
  if (r.version < 2) return;
  if (r.pattern) {
    ApiPutRecordU32(record, kLinePitch, Stored(ctx, kStgIdWmLinePitch));
    ApiPutRecordU32(record, kTextPattern, Stored(ctx, kStgIdWmTextPattern));
    ApiPutRecordU32(record, kTilePattern, Stored(ctx, kStgIdWmTilePattern));
    ApiPutRecordU32(record, kTileColour, Stored(ctx, kStgIdWmTileColor));
    ApiPutRecordU32(record, kTileDensity, Stored(ctx, kStgIdWmTileDensity));
    ApiPutRecordU32(record, kTileMask, Stored(ctx, kStgIdWmTileMask));
    ApiPutRecordU32(record, kTileRotation,
                    Stored(ctx, kStgIdWmTileRotate) == kStoredTileRotation ? 1 : 0);
  }
  if (kind == kPatternKind)
    ApiPutRecordU32(record, kSecretPattern, Stored(ctx, kStgIdWmSecretPattern));
  if (r.version < 3) return;
  if (r.two_plane) ApiPutRecordU32(record, kTwoPlane, Stored(ctx, kStgIdWMPrinterStamp2PlanePrint));
  if (r.order) ApiPutRecordU32(record, kPrintOrder, Stored(ctx, kStgIdWMFuncSelectOrder));
}

}  // namespace

int ApiSetWatermarkRecord(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  Request r = {};
  // The version is settled before any other field is read, as it determines how long the record
  // is.
  if (!ApiStatusVersionUsable(code, Field(record, 0))) return -1;
  r.version = ApiStatusVersionOf(code, Field(record, 0));
  r.kind = Field(record, kKind);
  if (!ReadOffers(ctx, &r)) {
    ApiSetContextLastError(ctx, kApiErrorInternal);
    return -1;
  }
  if (!Known(kStgIdWmKind, r.kind)) return -1;
  if (r.kind == kPatternKind && (ApiGetActiveLevel() < kPatternLevel ||
                                 r.version < kPatternVersion || ApiFuncFlag1(ctx) != 1))
    return -1;
  // Texts are outside input: each must end inside its field.
  Texts t;
  // The path has a second limit besides its field: it must also be shorter than kStgPathChars.
  if (!ReadText(record, kText, kTextBytes, &t.text) ||
      !ReadText(record, kFontName, kFontNameBytes, &t.font) ||
      !ReadText(record, kPath, kPathBytes, &t.path) || t.path.size() >= kStgPathChars)
    return -1;
  r.pattern = r.kind == kPatternKind && !t.text.empty();
  r.text_like = r.kind == kTextKind || r.pattern;
  // The order matters for the last error: a bad plain field is refused before a missing font or
  // file can set one.
  if (!LooksAndSizeValid(record, r) || !TextsAndFilesValid(ctx, record, r, t) ||
      !PatternFieldsValid(record, r))
    return -1;
  // Written inside a change that is rolled back: only stamp 256 keeps it.
  if (StgBeginChange(ctx) == -1) {
    ApiSetContextLastError(ctx, kApiErrorInternal);
    return -1;
  }
  WriteWatermark(ctx, record, r, t);
  // The stamp is taken from the context's settings, so it must be stored before the change ends
  // and they are rolled back. The result is kept so that the change is ended on failure too.
  const bool stored = EnvStoreStamp(ctx, kEnvUncountedStamp);
  StgEndChange(ctx, 1);
  return stored ? 1 : -1;
}

int ApiGetWatermarkRecord(StgContext* ctx, uint32_t code, void* record, uint32_t version) {
  if (!ApiStatusGetVersionUsable(ctx, code, version)) return -1;
  Request r = {};
  r.version = ApiStatusVersionOf(code, version);
  const auto size = static_cast<int>(ApiDocumentedRecordSize(code, r.version));
  // Answered before the stamp is looked for, so a caller can learn the size even when no stamp 256
  // is stored.
  if (record == nullptr) return size;
  if (!ApiHasStoredStamp(ctx, kEnvUncountedStamp)) {
    ApiSetContextLastError(ctx, kApiErrorNoDriverStamp);
    return -1;
  }
  if (StgBeginChange(ctx) == -1) {
    ApiSetContextLastError(ctx, kApiErrorInternal);
    return -1;
  }
  // Emptied before loading, so that the context's own text and image cannot show up in the record
  // if the stamp brings none.
  Write(ctx, kStgIdWmChar, 0);
  Write(ctx, kStgIdWmImage, 0);
  EnvLoadStamp(ctx, kEnvUncountedStamp);
  // tdmWmKind is a signed byte: kind 128 reads back as -128.
  r.kind = Stored(ctx, kStgIdWmKind) & 0xFF;
  if (r.kind == kPatternKind && r.version < kPatternVersion) {
    ApiSetContextLastError(ctx, kApiErrorVersion);
    // Every way out after a successful StgBeginChange has to end the change, or the loaded stamp
    // would stay in the handle's settings.
    StgEndChange(ctx, 1);
    return -1;
  }
  // The text decides whether kind 128 counts as a text pattern, the same rule as in the set, so
  // the fields that were stored are the ones read back.
  const auto* text = reinterpret_cast<const char*>(StgGetValue(ctx, kStgIdWmChar));
  r.pattern = r.kind == kPatternKind && text != nullptr && text[0] != 0;
  r.text_like = r.kind == kTextKind || r.pattern;
  // Without capability 77's list the two-plane and order fields stay 0.
  ReadOffers(ctx, &r);
  // The record is written only here, after the last check, so a get that fails leaves it
  // untouched. It must come before StgEndChange, which takes the loaded values away.
  FillRecord(ctx, record, r, static_cast<uint32_t>(size));
  StgEndChange(ctx, 1);
  return size;
}
