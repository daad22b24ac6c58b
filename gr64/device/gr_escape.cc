#include "gr64/device/gr_escape.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/env/ini_paths.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_fonts.h"
#include "gr64/stream/gr_option_resources.h"
#include "gr64/stream/gr_record_chunks.h"
#include "platform/base/last_error.h"

namespace {

constexpr char kTechnology[] = "TAVO";
constexpr char kLibraryVersion[] = "VINTRA.LIB MASTER 1.66.07";
static_assert(sizeof(kTechnology) == 5 && sizeof(kLibraryVersion) == 26);

// What the escapes 17 and 19 answer when they cannot take their input.
constexpr ULONG kGrEscapeFailed = 0xFFFFFFFF;

// The escapes that store an 8-bit text input in a setting; 117 stores the
// text's decimal value.
struct TextEscape {
  ULONG escape;
  uint32_t setting;
  bool decimal;
};
constexpr TextEscape kTextEscapes[] = {
    {111, kStgIdUserCode, false},
    {112, kStgIdOwnerName, false},
    {113, kStgIdJOBPassword, false},
    {114, kStgIdUserID, false},
    {115, kStgIdDocumentName, false},
    {116, kStgIdTelNo, false},
    {117, kStgIdTelLine, true},
    {118, kStgIdStoredPassword, false},
    {123, kStgIdAuthenticationUserName, false},
    {124, kStgIdAuthenticationNetworkKey, false},
    {125, kStgIdAuthenticationPassword, false},
};

// The escapes that hand back a setting as a 16-bit output.
struct WordEscape {
  ULONG escape;
  uint32_t setting;
};
constexpr WordEscape kWordEscapes[] = {
    {119, kStgIdDefaultSource},
    {120, kStgIdPrnMethod},
    {126, kStgIdAPIUseFlag},
};

// The caller's buffers as the engine hands them.
struct Buffers {
  ULONG in_size;
  const BYTE* in;
  ULONG out_size;
  BYTE* out;

  bool HasInput() const { return in != nullptr && in_size > 0; }
  bool HasOutput() const { return out != nullptr && out_size > 0; }
  bool OutputHolds(size_t bytes) const { return out != nullptr && out_size >= bytes; }
  // The input as an 8-bit text terminated inside it; false without one.
  bool Text(const char** text) const {
    if (!HasInput() || std::memchr(in, 0, in_size) == nullptr) return false;
    *text = reinterpret_cast<const char*>(in);
    return true;
  }
};

template <typename T>
T ReadInput(const Buffers& b) {
  T value;
  std::memcpy(&value, b.in, sizeof(T));
  return value;
}

const TextEscape* FindTextEscape(ULONG escape) {
  for (const TextEscape& row : kTextEscapes)
    if (row.escape == escape) return &row;
  return nullptr;
}

const WordEscape* FindWordEscape(ULONG escape) {
  for (const WordEscape& row : kWordEscapes)
    if (row.escape == escape) return &row;
  return nullptr;
}

ULONG QuerySupport(const GrPdev* pdev, const Buffers& b) {
  if (b.in == nullptr || b.in_size < sizeof(uint16_t)) return 0;
  const ULONG asked = ReadInput<uint16_t>(b);
  if (asked == kGrEscSetCopyCount) return kGrMaxEscapeCopies;
  return GrQueryEscapeSupport(pdev, asked);
}

ULONG SetCopyCount(GrPdev* pdev, const Buffers& b) {
  if (!b.HasInput()) return kGrEscapeFailed;
  if (b.in_size < sizeof(uint32_t)) return 0;
  if (b.HasOutput() && !b.OutputHolds(sizeof(uint32_t))) return 0;
  const uint32_t count = ReadInput<uint32_t>(b);
  const auto copies = static_cast<int16_t>(count < kGrMaxEscapeCopies ? count : kGrMaxEscapeCopies);
  pdev->copies = copies > 0 ? copies : 1;
  StgSetValue(pdev->ctx, kStgIdCopies, static_cast<uint64_t>(pdev->copies));
  if (b.HasOutput()) {
    const uint32_t answer = static_cast<uint32_t>(pdev->copies);
    std::memcpy(b.out, &answer, sizeof(answer));
  }
  return 1;
}

ULONG PassThrough(GrPdev* pdev, const Buffers& b) {
  if (b.in == nullptr || b.in_size < sizeof(uint16_t)) return 0;
  const uint16_t length = ReadInput<uint16_t>(b);
  if (sizeof(uint16_t) + length > b.in_size) return 0;
  if (!GrWritePassThrough(&pdev->out, b.in + sizeof(uint16_t), length)) return kGrEscapeFailed;
  return length;
}

ULONG FixedText(const Buffers& b, const char* text, size_t bytes) {
  if (!b.OutputHolds(bytes)) return 0;
  std::memcpy(b.out, text, bytes);
  return 1;
}

ULONG DeviceUnits(const GrPdev* pdev, const Buffers& b) {
  if (!b.OutputHolds(4 * sizeof(int32_t))) return 0;
  const bool page_open = (pdev->flags & kGrFlagPageOpen) != 0;
  const int32_t units[4] = {pdev->printable_width, pdev->printable_length,
                            page_open ? pdev->offset_x : 0, page_open ? pdev->offset_y : 0};
  std::memcpy(b.out, units, sizeof(units));
  return 1;
}

ULONG SetText(GrPdev* pdev, const TextEscape& row, const Buffers& b) {
  const char* text = nullptr;
  if (!b.Text(&text)) return 0;
  if (row.decimal) {
    const long value = std::strtol(text, nullptr, 10);
    StgSetValue(pdev->ctx, row.setting, static_cast<uint64_t>(value));
  } else {
    StgSetValue(pdev->ctx, row.setting, reinterpret_cast<uintptr_t>(text));
  }
  return 1;
}

ULONG GetWord(const GrPdev* pdev, const WordEscape& row, const Buffers& b) {
  if (!b.HasOutput()) return 1;
  if (!b.OutputHolds(sizeof(uint16_t))) return 0;
  const auto word = static_cast<uint16_t>(StgGetValue(pdev->ctx, row.setting));
  std::memcpy(b.out, &word, sizeof(word));
  return 1;
}

// The path must be terminated inside the input; EnvSetPrivateIniPath takes
// only an absolute drive path that fits the context's path field, so no
// application can point the private INI at a path relative to wherever the
// process stands.
ULONG SetPrivateIni(GrPdev* pdev, const Buffers& b) {
  if (!b.HasInput()) return 0;
  const size_t units = b.in_size / sizeof(WCHAR);
  std::u16string path;
  for (size_t i = 0;; ++i) {
    if (i == units) return 0;
    WCHAR c;
    std::memcpy(&c, b.in + i * sizeof(WCHAR), sizeof(c));
    if (c == 0) break;
    path += c;
  }
  if (path.empty()) return 0;
  return EnvSetPrivateIniPath(pdev->ctx, path.c_str()) ? 1 : 0;
}

ULONG SetOptionTexts(const Buffers& b) {
  if (!b.HasInput()) return 1;
  return GrSetOptionTexts(b.in, b.in_size) ? 1 : 0;
}

ULONG OutputLibraryName(const GrPdev* pdev, const Buffers& b) {
  if (!b.HasOutput()) return 0;
  const WCHAR* name = pdev->output_library_name;
  const size_t units = GrWideLength(name);
  // Each unit takes at most two bytes, and the terminator one more.
  std::string bytes(2 * units + 1, '\0');
  const size_t n = name != nullptr ? GrToMultiByte(bytes.data(), 2 * units, name, 2 * units) : 0;
  if (!b.OutputHolds(n + 1)) return 0;
  std::memcpy(b.out, bytes.data(), n);
  b.out[n] = 0;
  return 1;
}

}  // namespace

ULONG GrQueryEscapeSupport(const GrPdev* pdev, ULONG escape) {
  switch (escape) {
    case kGrEscQuerySupport:
    case kGrEscSetCopyCount:
    case kGrEscTechnology:
    case kGrEscDeviceUnits:
    case kGrEscLibraryVersion:
    case kGrEscOutputLibraryName:
      return 1;
    case kGrEscPassThrough:
      return pdev != nullptr && (pdev->pass_through & 1) != 0 ? 1 : 0;
    default:
      return escape >= 111 && escape <= 126 ? 1 : 0;
  }
}

BOOL GrWritePassThrough(GrOutputContext* out, const BYTE* bytes, size_t length) {
  if (!GrFlushRecords(out)) return FALSE;
  return GrWriteOutput(out, bytes, length);
}

ULONG DrvEscape(SURFOBJ* so, ULONG escape, ULONG in_size, PVOID in, ULONG out_size, PVOID out) {
  GrPdev* pdev = GrPdevOfSurface(so);
  if (!GrIsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (GrQueryEscapeSupport(pdev, escape) != 1) return 0;
  const Buffers b{in_size, static_cast<const BYTE*>(in), out_size, static_cast<BYTE*>(out)};
  if (const TextEscape* row = FindTextEscape(escape)) return SetText(pdev, *row, b);
  if (const WordEscape* row = FindWordEscape(escape)) return GetWord(pdev, *row, b);
  switch (escape) {
    case kGrEscQuerySupport:
      return QuerySupport(pdev, b);
    case kGrEscSetCopyCount:
      return SetCopyCount(pdev, b);
    case kGrEscPassThrough:
      return PassThrough(pdev, b);
    case kGrEscTechnology:
      return FixedText(b, kTechnology, sizeof(kTechnology));
    case kGrEscDeviceUnits:
      return DeviceUnits(pdev, b);
    case kGrEscSetPrivateIni:
      return SetPrivateIni(pdev, b);
    case kGrEscSetOptionTexts:
      return SetOptionTexts(b);
    case kGrEscLibraryVersion:
      return FixedText(b, kLibraryVersion, sizeof(kLibraryVersion));
    case kGrEscOutputLibraryName:
      return OutputLibraryName(pdev, b);
    default:
      return 0;
  }
}
