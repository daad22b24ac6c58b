#include "ui64/core/ui_merge.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/devmode/devmode_convert.h"
#include "common/stg/context.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"

namespace {

constexpr UiMergeCaller kCallers[] = {
    {"devsheet", kUiMergeWordDeviceSheet, false},
    {"docsheet", kUiMergeWordDocumentSheet, true},
    {"docprops", kUiMergeWordDocumentProperties, true},
    {"formcheck", kUiMergeWordJobCheck, false},
    {"caps", kUiMergeWordCapabilities, false},
    {"convert", kUiMergeWordConvert, false},
    {"dialogs", kUiMergeWordFeatureDialog, false},
    {"file-load", kUiMergeWordFileLoad, false},
};

constexpr size_t kSizeFieldsEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

// The public sizes whose layout is known; only behind one of them can a
// private part be found.
bool IsKnownPublicSize(size_t size) { return size == 188 || size == 212 || size == 220; }

// The dmFields bits of the public fields and where each field ends.
struct FieldEnd {
  DWORD bit;
  size_t end;
};
constexpr FieldEnd kFieldEnds[] = {
    {DM_ORIENTATION, 78}, {DM_PAPERSIZE, 80},   {DM_PAPERLENGTH, 82},   {DM_PAPERWIDTH, 84},
    {DM_SCALE, 86},       {DM_COPIES, 88},      {DM_DEFAULTSOURCE, 90}, {DM_PRINTQUALITY, 92},
    {DM_COLOR, 94},       {DM_DUPLEX, 96},      {DM_YRESOLUTION, 98},   {DM_TTOPTION, 100},
    {DM_COLLATE, 102},    {DM_FORMNAME, 166},   {DM_ICMMETHOD, 192},    {DM_ICMINTENT, 196},
    {DM_MEDIATYPE, 200},  {DM_DITHERTYPE, 204},
};

// The public fields of a devmode whose sizes do not hold together in its
// buffer, or that claims a private part behind a public size of no known
// layout: a public-only copy with only the fields that lie inside both
// dmSize and the buffer marked. 0 when not even dmFields lies inside them.
size_t TakeableLength(const DEVMODEW* dm, size_t size) {
  if (dm == nullptr || size < kSizeFieldsEnd) return 0;
  WORD public_size = 0;
  std::memcpy(&public_size, reinterpret_cast<const BYTE*>(dm) + offsetof(DEVMODEW, dmSize),
              sizeof(public_size));
  const size_t length = std::min({size_t{public_size}, size, sizeof(DEVMODEW)});
  return length < kStgMinPublicDevmodeSize ? 0 : length;
}

size_t PublicOnlyCopy(const DEVMODEW* dm, size_t size, DEVMODEW* copy) {
  const size_t length = TakeableLength(dm, size);
  if (length == 0) return 0;
  std::memset(copy, 0, sizeof(DEVMODEW));
  std::memcpy(copy, dm, length);
  DWORD kept = 0;
  for (const FieldEnd& f : kFieldEnds)
    if (f.end <= length) kept |= f.bit;
  copy->dmFields &= kept;
  copy->dmSize = static_cast<WORD>(length);
  copy->dmDriverExtra = 0;
  return length;
}

bool HoldsTogether(const DEVMODEW* dm, size_t size) {
  if (!StgIsDevmodeReadable(dm, size)) return false;
  return dm->dmDriverExtra == 0 || IsKnownPublicSize(dm->dmSize);
}

size_t DeclaredSize(const DEVMODEW* dm) {
  return dm == nullptr ? 0 : size_t{dm->dmSize} + dm->dmDriverExtra;
}

}  // namespace

bool UiCanTakeDevmode(const DEVMODEW* devmode, size_t size) {
  return TakeableLength(devmode, size) != 0;
}

const UiMergeCaller* UiGetMergeCallers(size_t* count) {
  if (count != nullptr) *count = std::size(kCallers);
  return kCallers;
}

const UiMergeCaller* UiFindMergeCaller(const char* name) {
  if (name == nullptr) return nullptr;
  for (const UiMergeCaller& c : kCallers)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

DWORD UiMergeDevmode(StgContext* ctx, const DEVMODEW* devmode, uint32_t flags) {
  return UiMergeDevmode(ctx, devmode, DeclaredSize(devmode), flags);
}

DWORD UiMergeDevmode(StgContext* ctx, const DEVMODEW* devmode, size_t size, uint32_t flags,
                     StgImportTaken* taken) {
  UiNoteCall("UiMergeDevmode flags=0x%08x devmode=%s", flags, devmode != nullptr ? "in" : "none");
  if (taken != nullptr) *taken = kStgTakenNothing;
  if ((flags & (kUiMergeInBuffer | kUiMergeDocument)) == 0) return 1;
  // What this merge's request step finds; nothing until it runs.
  if (UiStateBlock* state = UiGetStateBlock(ctx)) state->last_request = {};
  DEVMODEW public_only;
  const DEVMODEW* incoming = devmode;
  if (devmode != nullptr && !HoldsTogether(devmode, size)) {
    size = PublicOnlyCopy(devmode, size, &public_only);
    incoming = size != 0 ? &public_only : nullptr;
  }
  const int answer = StgImportDevmode(ctx, incoming, size, flags, taken);
  if (UiStateBlock* state = UiGetStateBlock(ctx); state != nullptr && ctx->ws != nullptr)
    state->merge_flags = ctx->ws->import_flags;
  return answer != 0 ? 1 : 0;
}
