// `tavo devmode new|check|dump`: the printer's default devmode written to a
// file, and what the library makes of a devmode file.
//   new --printer NAME -o FILE   the 1236 bytes of the default devmode,
//                                brought in line as every devmode the tool
//                                writes (devmode_file.h)
//   check FILE                   "level N" (0 refused ... 3 current) and,
//                                below 3, "reason: ..." (exit status 1)
//   dump FILE                    name=value lines of the public fields and
//                                the private header, as far as the file
//                                holds them
// A devmode file is outside input: it is read up to a bound and nothing is
// read beyond its length.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "platform/base/wstr.h"
#include "platform/win32.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/printer_session.h"
#include "ui64/entry/ui_dll_entry.h"

namespace tavo_cli {
namespace {

uint32_t U(const std::vector<uint8_t>& b, size_t off, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= uint32_t{b[off + i]} << (8 * i);
  return v;
}

// An 8-bit text field cut at its terminator; bytes outside printable ASCII
// are shown as \xNN.
std::string AnsiField(const std::vector<uint8_t>& b, size_t off, size_t size) {
  std::string out;
  for (size_t i = 0; i < size && b[off + i] != 0; ++i) {
    const uint8_t c = b[off + i];
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string WideField(const std::vector<uint8_t>& b, size_t off, size_t chars) {
  std::u16string text;
  for (size_t i = 0; i < chars; ++i) {
    const auto c = static_cast<char16_t>(U(b, off + 2 * i, 2));
    if (c == 0) break;
    text += c;
  }
  return Utf16ToUtf8(text);
}

struct Field {
  const char* name;
  size_t offset;
  size_t width;  // 1, 2 or 4 bytes
  bool is_signed;
};

// DEVMODEW fields after the two texts (offsets of this platform's layout).
constexpr Field kPublicFields[] = {
    {"dmSpecVersion", 64, 2, false},   {"dmDriverVersion", 66, 2, false},
    {"dmSize", 68, 2, false},          {"dmDriverExtra", 70, 2, false},
    {"dmFields", 72, 4, false},        {"dmOrientation", 76, 2, true},
    {"dmPaperSize", 78, 2, true},      {"dmPaperLength", 80, 2, true},
    {"dmPaperWidth", 82, 2, true},     {"dmScale", 84, 2, true},
    {"dmCopies", 86, 2, true},         {"dmDefaultSource", 88, 2, true},
    {"dmPrintQuality", 90, 2, true},   {"dmColor", 92, 2, true},
    {"dmDuplex", 94, 2, true},         {"dmYResolution", 96, 2, true},
    {"dmTTOption", 98, 2, true},       {"dmCollate", 100, 2, true},
    {"dmLogPixels", 166, 2, false},    {"dmBitsPerPel", 168, 4, false},
    {"dmPelsWidth", 172, 4, false},    {"dmPelsHeight", 176, 4, false},
    {"dmDisplayFlags", 180, 4, false}, {"dmDisplayFrequency", 184, 4, false},
    {"dmICMMethod", 188, 4, false},    {"dmICMIntent", 192, 4, false},
    {"dmMediaType", 196, 4, false},    {"dmDitherType", 200, 4, false},
    {"dmReserved1", 204, 4, false},    {"dmReserved2", 208, 4, false},
    {"dmPanningWidth", 212, 4, false}, {"dmPanningHeight", 216, 4, false},
};
static_assert(offsetof(DEVMODEW, dmFormName) == 102 && offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188 && sizeof(DEVMODEW) == kStgPublicDevmodeSize);

constexpr Field kHeaderFields[] = {
    {"tdmFolvane", kStgDmFolvaneOffset, 4, false},
    {"tdmKcomVersion", kStgDmKcomVersionOffset, 1, false},
    {"ModelID", kStgDmModelIdOffset, 4, false},
    {"PrivateSize", kStgDmPrivateSizeOffset, 4, false},
    {"DriverVersion", kStgDmDriverVersionOffset, 4, false},
    {"Area1Offset", kStgDmArea1OffsetOffset, 2, false},
    {"Area2Offset", kStgDmArea2OffsetOffset, 2, false},
    {"Area3Offset", kStgDmArea3OffsetOffset, 2, false},
    {"tdmMachineID", kStgDmMachineIdOffset, 1, false},
    {"tdmDriverType", kStgDmDriverTypeOffset, 1, false},
};

void PrintField(const std::vector<uint8_t>& b, const Field& f, const char* indent) {
  if (f.offset + f.width > b.size()) return;
  const uint32_t raw = U(b, f.offset, f.width);
  if (f.is_signed && f.width == 2) {
    std::printf("%s%s=%d\n", indent, f.name, static_cast<int16_t>(raw));
  } else {
    std::printf("%s%s=%u\n", indent, f.name, raw);
  }
}

// One of the common block's two areas as hexadecimal bytes; - while the
// block is not in use (its mark is empty).
void PrintCommonArea(const std::vector<uint8_t>& b, const char* name, size_t offset,
                     const char* indent) {
  if (offset + kStgDmKcomBlockSize > b.size()) return;
  if (b[kStgDmKcomMarkOffset] == 0) {
    std::printf("%s%s=-\n", indent, name);
    return;
  }
  std::string hex;
  for (size_t i = 0; i < kStgDmKcomBlockSize; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof(byte), "%02X", b[offset + i]);
    hex += byte;
  }
  std::printf("%s%s=%s\n", indent, name, hex.c_str());
}

}  // namespace

void PrintDevmodeFields(const std::vector<uint8_t>& b, const char* indent) {
  if (b.size() < 64) return;
  std::printf("%sdmDeviceName=%s\n", indent, WideField(b, 0, CCHDEVICENAME).c_str());
  for (const Field& f : kPublicFields)
    if (f.offset < 102) PrintField(b, f, indent);
  if (b.size() >= 166)
    std::printf("%sdmFormName=%s\n", indent, WideField(b, 102, CCHFORMNAME).c_str());
  for (const Field& f : kPublicFields)
    if (f.offset >= 166) PrintField(b, f, indent);

  if (b.size() < kStgDmSignatureOffset + 4) return;
  std::printf("%sSignature=%s\n", indent, AnsiField(b, kStgDmSignatureOffset, 4).c_str());
  if (b.size() >= kStgDmKcomMarkOffset + kStgDmKcomMarkSize) {
    std::printf("%stdmIniFileName=%s\n", indent,
                AnsiField(b, kStgDmIniFileNameOffset, kStgDmHeaderTextSize).c_str());
    std::printf("%stdmiCDCVerStr=%s\n", indent,
                AnsiField(b, kStgDmCdcVersionOffset, kStgDmHeaderTextSize).c_str());
    std::printf("%stdmiKPJLVerStr=%s\n", indent,
                AnsiField(b, kStgDmPjlVersionOffset, kStgDmHeaderTextSize).c_str());
    std::printf("%stdmKcomMark=%s\n", indent,
                AnsiField(b, kStgDmKcomMarkOffset, kStgDmKcomMarkSize).c_str());
  }
  for (const Field& f : kHeaderFields) PrintField(b, f, indent);
  PrintCommonArea(b, "tdmKcomMember", kStgDmKcomMemberOffset, indent);
  PrintCommonArea(b, "tdmKcomCaps", kStgDmKcomCapsOffset, indent);
}

int CmdDevmodeNew(const Args& args) {
  PrinterSession session;
  // The printer's default devmode is the one the user-interface module
  // hands out, its common block marked in use; the library alone leaves the
  // mark empty.
  if (std::string error = session.OpenModule(*args.Get("printer"), &UiModuleOps()); !error.empty())
    return Fail(error);
  if (std::string error = FinishDevmode(session, {}); !error.empty()) return Fail(error);
  if (std::string error = WriteDevmode(session, *args.Get("output")); !error.empty())
    return Fail(error);
  return kExitOk;
}

int CmdDevmodeCheck(const Args& args) {
  std::string error;
  auto bytes = ReadDevmodeFile(args.positional[0], &error);
  if (!bytes) return Fail(error);
  const StgDevmodeVerdict v = StgCheckDevmode(bytes->data(), bytes->size());
  std::printf("level %d\n", v.level);
  if (v.reason != nullptr) std::printf("reason: %s\n", v.reason);
  // Only a current devmode is taken whole: anything less is a finding.
  return v.level == kStgDevmodeCurrent ? kExitOk : kExitFailure;
}

int CmdDevmodeDump(const Args& args) {
  std::string error;
  auto bytes = ReadDevmodeFile(args.positional[0], &error);
  if (!bytes) return Fail(error);
  if (bytes->size() < 64) return Fail("the file is too short for a devmode");
  PrintDevmodeFields(*bytes, "");
  return kExitOk;
}

}  // namespace tavo_cli
