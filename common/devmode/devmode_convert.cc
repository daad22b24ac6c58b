#include "common/devmode/devmode_convert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/devmode/private_devmode.h"
#include "common/stg/context.h"
#include "platform/base/last_error.h"

namespace {

// DEVMODEW header fields (offsets of this platform's layout).
constexpr size_t kSpecVersionOffset = offsetof(DEVMODEW, dmSpecVersion);
constexpr size_t kDriverVersionOffset = offsetof(DEVMODEW, dmDriverVersion);
constexpr size_t kSizeOffset = offsetof(DEVMODEW, dmSize);
constexpr size_t kDriverExtraOffset = offsetof(DEVMODEW, dmDriverExtra);
constexpr size_t kSizeFieldsEnd = kDriverExtraOffset + sizeof(WORD);
constexpr size_t kDeviceNameOffset = offsetof(DEVMODEW, dmDeviceName);
constexpr size_t kFormNameOffset = offsetof(DEVMODEW, dmFormName);
static_assert(kSizeFieldsEnd == 72);
static_assert(kStgMinPublicDevmodeSize == offsetof(DEVMODEW, dmFields) + sizeof(DWORD));

// The area offsets sit at the same place in every private part of this
// driver, counted from the private part's start.
constexpr size_t kArea1InPrivate = kStgDmArea1OffsetOffset - kStgPublicDevmodeSize;
constexpr size_t kArea2InPrivate = kStgDmArea2OffsetOffset - kStgPublicDevmodeSize;
constexpr size_t kArea3InPrivate = kStgDmArea3OffsetOffset - kStgPublicDevmodeSize;

uint16_t LoadU16(const BYTE* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
void StoreU16(BYTE* p, uint16_t v) { std::memcpy(p, &v, sizeof(v)); }

const BYTE* Bytes(const DEVMODEW* dm) { return reinterpret_cast<const BYTE*>(dm); }
BYTE* Bytes(DEVMODEW* dm) { return reinterpret_cast<BYTE*>(dm); }

WORD SpecVersionOf(const BYTE* dm) {
  switch (LoadU16(dm + kSizeOffset)) {
    case 188:
      return kStgSpecVersion188;
    case 212:
      return kStgSpecVersion212;
    case 220:
      return kStgSpecVersion220;
    default:
      return LoadU16(dm + kSpecVersionOffset);
  }
}

// The two parts of a devmode, checked against its real buffer.
struct Layout {
  size_t public_size;
  size_t private_size;
};

bool ReadLayout(const BYTE* dm, size_t size, Layout* out) {
  if (size < kStgMinPublicDevmodeSize) return false;
  out->public_size = LoadU16(dm + kSizeOffset);
  out->private_size = LoadU16(dm + kDriverExtraOffset);
  return out->public_size >= kStgMinPublicDevmodeSize &&
         out->public_size + out->private_size <= size;
}

// Ends a UTF-16 text field inside its `chars` characters when the public
// part holds the whole field.
void BoundWideText(BYTE* dm, size_t public_size, size_t offset, size_t chars) {
  if (offset + 2 * chars > public_size) return;
  for (size_t i = 0; i < chars; ++i)
    if (LoadU16(dm + offset + 2 * i) == 0) return;
  StoreU16(dm + offset + 2 * (chars - 1), 0);
}

// The public copy shared by both entry points. The target keeps its size
// fields, its dmDriverVersion and the dmSpecVersion its own size gives (for
// a size without one of its own, the dmSpecVersion it had).
size_t CopyPublic(const BYTE* src, const Layout& s, BYTE* dst, const Layout& d) {
  const WORD spec_version = SpecVersionOf(dst);
  const WORD driver_version = LoadU16(dst + kDriverVersionOffset);
  const size_t length = std::min(s.public_size, d.public_size);
  std::memmove(dst, src, length);
  StoreU16(dst + kSpecVersionOffset, spec_version);
  StoreU16(dst + kDriverVersionOffset, driver_version);
  StoreU16(dst + kSizeOffset, static_cast<uint16_t>(d.public_size));
  StoreU16(dst + kDriverExtraOffset, static_cast<uint16_t>(d.private_size));
  BoundWideText(dst, d.public_size, kDeviceNameOffset, CCHDEVICENAME);
  BoundWideText(dst, d.public_size, kFormNameOffset, CCHFORMNAME);
  return length;
}

// The private copy; a whole private part of this driver's size gets its
// area offsets rewritten, wherever the target's private part starts.
size_t CopyPrivate(const BYTE* src, const Layout& s, BYTE* dst, const Layout& d) {
  const size_t length = std::min(s.private_size, d.private_size);
  BYTE* target_private = dst + d.public_size;
  std::memmove(target_private, src + s.public_size, length);
  if (length == kStgPrivateDevmodeSize) {
    StoreU16(target_private + kArea1InPrivate, static_cast<uint16_t>(kStgArea1Base));
    StoreU16(target_private + kArea2InPrivate, static_cast<uint16_t>(kStgArea2Base));
    StoreU16(target_private + kArea3InPrivate, static_cast<uint16_t>(kStgArea3Base));
  }
  return length;
}

int Refuse(DWORD error) {
  SetLastError(error);
  return -1;
}

// Null and layout checks of both devmodes; 0 when both are usable, else the
// error to report.
DWORD CheckPair(const DEVMODEW* source, size_t source_size, const DEVMODEW* target,
                size_t target_size, Layout* s, Layout* d) {
  if (source == nullptr || target == nullptr) return ERROR_INVALID_PARAMETER;
  if (!ReadLayout(Bytes(source), source_size, s) || !ReadLayout(Bytes(target), target_size, d))
    return ERROR_INVALID_DATA;
  return 0;
}

}  // namespace

bool StgIsDevmodeReadable(const DEVMODEW* dm, size_t size) {
  Layout layout{};
  return dm != nullptr && ReadLayout(Bytes(dm), size, &layout);
}

WORD StgDevmodeSpecVersion(const DEVMODEW* dm) {
  return dm == nullptr ? 0 : SpecVersionOf(Bytes(dm));
}

WORD StgDevmodeSpecVersion(const void* dm, size_t size) {
  if (dm == nullptr || size < kSizeFieldsEnd) return 0;
  return SpecVersionOf(static_cast<const BYTE*>(dm));
}

int StgConvertDevmode(const DEVMODEW* source, size_t source_size, DEVMODEW* target,
                      size_t target_size) {
  Layout s{};
  Layout d{};
  if (DWORD error = CheckPair(source, source_size, target, target_size, &s, &d))
    return Refuse(error);
  const WORD source_version = SpecVersionOf(Bytes(source));
  if (source_version == 0 || SpecVersionOf(Bytes(target)) == 0) return Refuse(ERROR_INVALID_DATA);
  if (s.public_size != kStgPublicDevmodeSize && source_version != kStgSpecVersion188)
    return Refuse(ERROR_NOT_SUPPORTED);
  const size_t public_length = CopyPublic(Bytes(source), s, Bytes(target), d);
  const size_t private_length = CopyPrivate(Bytes(source), s, Bytes(target), d);
  return static_cast<int>(public_length + private_length);
}

int StgCopyDevmode(const DEVMODEW* source, size_t source_size, DEVMODEW* target,
                   size_t target_size) {
  Layout s{};
  Layout d{};
  if (DWORD error = CheckPair(source, source_size, target, target_size, &s, &d))
    return Refuse(error);
  if (SpecVersionOf(Bytes(source)) == kStgSpecVersion188)
    return StgConvertDevmode(source, source_size, target, target_size);
  // Both read before the public copy rewrites the target's header.
  const WORD source_driver_version = LoadU16(Bytes(source) + kDriverVersionOffset);
  const WORD target_driver_version = LoadU16(Bytes(target) + kDriverVersionOffset);
  const size_t public_length = CopyPublic(Bytes(source), s, Bytes(target), d);
  // Another driver's or another version's private part is not ours to take.
  if (s.private_size != kStgPrivateDevmodeSize || source_driver_version != target_driver_version)
    return -1;
  const size_t private_length = CopyPrivate(Bytes(source), s, Bytes(target), d);
  return static_cast<int>(public_length + private_length);
}
