// `tavo caps --printer NAME WHAT`: asks the printer's TAVOUI.DLL what an
// application asks through DeviceCapabilitiesW (DrvDeviceCapabilities,
// count first, then the list into a buffer followed by guard bytes) and
// prints the answer, one entry per line:
//   bins, papers           one code per line
//   binnames, papernames,  one name per line
//   mediaready, personality
//   papersizes             "WIDTH LENGTH" per paper, 0.1 mm
//   minextent, maxextent   "WIDTH LENGTH", 0.1 mm
//   resolutions            "X Y" per resolution, dpi
//   nup                    one pages-per-sheet value per line
//   any other name         the answer, one number
// WHAT may also be a capability number (0-65535): a number with a list
// answer prints its list, any other its answer (-1: not answered).
// --library asks the settings library's capability workers directly, as
// before the module answered (the first group of names and copies, duplex).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/dsc/capabilities.h"
#include "common/dsc/image_cache.h"
#include "common/dsc/paper_geometry.h"
#include "common/env/directories.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "platform/base/wstr.h"
#include "platform/win32.h"
#include "tools/core/commands.h"
#include "tools/core/exc_module.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

// Answers a single capability question by one of two routes. By default CmdCaps resolves the name
// or number through kCapabilities, and AskModule calls the module's export once for the answer
// and, for list shapes, again to fill a guarded buffer that PrintEntries decodes. With the library
// option, Answer calls the Dsc functions on a session's context and takes only the names in
// IsKnown. On both routes a list whose count differs between the two calls is refused, because its
// buffer was sized from the first. NoList words the failure for library lists that come back
// empty.
int NoList(const std::string& what) { return Fail("the printer's description offers no " + what); }

// Name slots as text, each cut at its terminator or the slot's end.
void PrintNames(const std::vector<WCHAR>& slots, int count, size_t width) {
  // The slots must hold count * width characters. With a width of 24, the third name starts at
  // character 48, however short the names before it are.
  for (int i = 0; i < count; ++i) {
    const WCHAR* slot = slots.data() + static_cast<size_t>(i) * width;
    size_t n = 0;
    while (n < width && slot[n] != 0) ++n;
    std::printf("%s\n", Utf16ToUtf8(std::u16string(slot, n)).c_str());
  }
}

int PrintCodes(StgContext* ctx, bool bins) {
  const int count =
      bins ? DscListSourceCodes(ctx, nullptr) : DscListPaperCodes(ctx, nullptr, kStgIdPaperSize);
  // Zero and negative counts are treated alike, and no buffer call is made for them.
  if (count <= 0) return NoList(bins ? "paper sources" : "paper sizes");
  std::vector<WORD> codes(static_cast<size_t>(count));
  const int filled = bins ? DscListSourceCodes(ctx, codes.data())
                          : DscListPaperCodes(ctx, codes.data(), kStgIdPaperSize);
  // A smaller second count would leave zeros at the end that look like codes, so nothing is
  // printed on a mismatch.
  if (filled != count) return Fail("the answer changed between the count and the list");
  for (WORD code : codes) std::printf("%u\n", code);
  return kExitOk;
}

int PrintNameList(StgContext* ctx, bool bins) {
  const size_t width = bins ? kDscSourceNameChars : kDscPaperNameChars;
  // Both passes go through this one lambda, so the count and the names are asked for with the same
  // width and setting.
  auto list = [&](WCHAR* out) {
    return bins ? DscListSourceNames(ctx, out, width)
                : DscListPaperNames(ctx, out, width, kStgIdPaperSize);
  };
  const int count = list(nullptr);
  if (count <= 0) return NoList(bins ? "paper sources" : "paper sizes");
  std::vector<WCHAR> slots(static_cast<size_t>(count) * width, 0);
  if (list(slots.data()) != count) return Fail("the answer changed between the count and the list");
  PrintNames(slots, count, width);
  return kExitOk;
}

int PrintPaperSizes(StgContext* ctx) {
  const int count = DscListPaperExtents(ctx, nullptr);
  if (count <= 0) return NoList("paper sizes");
  std::vector<DscExtent32> sizes(static_cast<size_t>(count));
  if (DscListPaperExtents(ctx, sizes.data()) != count)
    return Fail("the answer changed between the count and the list");
  for (const DscExtent32& s : sizes) std::printf("%d %d\n", s.width, s.length);
  return kExitOk;
}

int PrintResolutions(StgContext* ctx) {
  // Never fails: without a described list the model's default comes back.
  const int count = DscListResolutions(ctx, nullptr, 0);
  // Room for at least one pair is kept even when the count is not positive, so the second call
  // gets a real buffer. Three resolutions need 6 numbers, the last pair at indexes 4 and 5.
  std::vector<int32_t> pairs(2 * static_cast<size_t>(count > 0 ? count : 1));
  if (DscListResolutions(ctx, pairs.data(), 0) != count)
    return Fail("the answer changed between the count and the list");
  for (int i = 0; i < count; ++i) std::printf("%d %d\n", pairs[2 * i], pairs[2 * i + 1]);
  return kExitOk;
}

// Names are tested one by one, and whatever is left is answered as duplex. A name added to IsKnown
// without a branch here would therefore print the duplex answer.
int Answer(StgContext* ctx, const std::string& what) {
  if (what == "bins") return PrintCodes(ctx, true);
  if (what == "papers") return PrintCodes(ctx, false);
  if (what == "binnames") return PrintNameList(ctx, true);
  if (what == "papernames") return PrintNameList(ctx, false);
  if (what == "papersizes") return PrintPaperSizes(ctx);
  if (what == "resolutions") return PrintResolutions(ctx);
  if (what == "minextent" || what == "maxextent") {
    DscExtent16 e = {};
    DscGetCustomExtent(ctx, &e, what == "minextent" ? kDscMinExtent : kDscMaxExtent);
    std::printf("%d %d\n", e.width, e.length);
    return kExitOk;
  }
  if (what == "copies") {
    std::printf("%d\n", DscGetMaxCopies(ctx));
    return kExitOk;
  }
  std::printf("%d\n", DscHasDuplexUnit(ctx));  // "duplex", checked by the caller
  return kExitOk;
}

bool IsKnown(const std::string& what) {
  for (const char* w : {"bins", "binnames", "papers", "papernames", "papersizes", "minextent",
                        "maxextent", "copies", "duplex", "resolutions"})
    if (what == w) return true;
  return false;
}

// The module's answers.
enum class Shape : uint8_t { kNumber, kCodes, kExtents, kPacked, kNames, kPairs, kDwords };
// The name is null for a number that the table does not list. Such an entry keeps the kNumber
// shape, so the failure message for lists, which builds a string from the name, is not reached
// with a null pointer.
struct Capability {
  const char* name = nullptr;
  WORD number = 0;
  Shape shape = Shape::kNumber;
  size_t chars = 0;  // kNames: characters an entry
};
// Numbers and name widths are those of the Windows DeviceCapabilities indexes: DC_BINNAMES is 12
// with 24 characters a name, DC_PAPERNAMES is 16 with 64. A wrong width would make the buffer too
// small and cut the names in the wrong places.
constexpr Capability kCapabilities[] = {
    {.name = "fields", .number = 1},
    {.name = "papers", .number = 2, .shape = Shape::kCodes},
    {.name = "papersizes", .number = 3, .shape = Shape::kExtents},
    {.name = "minextent", .number = 4, .shape = Shape::kPacked},
    {.name = "maxextent", .number = 5, .shape = Shape::kPacked},
    {.name = "bins", .number = 6, .shape = Shape::kCodes},
    {.name = "duplex", .number = 7},
    {.name = "size", .number = 8},
    {.name = "extra", .number = 9},
    {.name = "version", .number = 10},
    {.name = "driver", .number = 11},
    {.name = "binnames", .number = 12, .shape = Shape::kNames, .chars = 24},
    {.name = "resolutions", .number = 13, .shape = Shape::kPairs},
    {.name = "filedependencies", .number = 14},
    {.name = "truetype", .number = 15},
    {.name = "papernames", .number = 16, .shape = Shape::kNames, .chars = 64},
    {.name = "orientation", .number = 17},
    {.name = "copies", .number = 18},
    {.name = "collate", .number = 22},
    {.name = "personality", .number = 25, .shape = Shape::kNames, .chars = 32},
    {.name = "printrate", .number = 26},
    {.name = "printrateunit", .number = 27},
    {.name = "mediaready", .number = 29, .shape = Shape::kNames, .chars = 64},
    {.name = "staple", .number = 30},
    {.name = "printrateppm", .number = 31},
    {.name = "colordevice", .number = 32},
    {.name = "nup", .number = 33, .shape = Shape::kDwords},
};

std::optional<Capability> FindCapability(const std::string& what) {
  for (const Capability& c : kCapabilities)
    if (what == c.name) return c;
  // At most five digits get through, so stoul can neither throw nor overflow. 99999 still passes
  // here and is refused by the range test below.
  if (what.empty() || what.size() > 5 || what.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const unsigned long n = std::stoul(what);
  if (n > 0xffff) return std::nullopt;
  // A listed number takes on the shape of its name, so 6 prints the same list as bins.
  for (const Capability& c : kCapabilities)
    if (c.number == n) return c;
  // With no known shape, only the returned number can be printed, even if it is really a count.
  return Capability{.name = nullptr, .number = static_cast<WORD>(n)};
}

// A binnames entry takes 24 * 2 = 48 bytes. The shapes that give 0 are printed by AskModule before
// it would allocate anything.
size_t EntryBytes(const Capability& c) {
  switch (c.shape) {
    case Shape::kCodes:
      return sizeof(WORD);
    case Shape::kExtents:
    case Shape::kPairs:
      return 2 * sizeof(int32_t);
    case Shape::kNames:
      return c.chars * sizeof(WCHAR);
    case Shape::kDwords:
      return sizeof(DWORD);
    default:
      return 0;
  }
}

using DeviceCapabilitiesFn = DWORD (*)(HANDLE, LPWSTR, WORD, LPVOID, DEVMODEW*);

// The entries are copied out of the byte buffer instead of being read through a cast pointer. The
// last branch takes every remaining shape for names, so only list shapes may be passed in.
void PrintEntries(const Capability& c, const uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* at = bytes + static_cast<size_t>(i) * EntryBytes(c);
    if (c.shape == Shape::kCodes) {
      WORD code = 0;
      std::memcpy(&code, at, sizeof(code));
      std::printf("%u\n", code);
    } else if (c.shape == Shape::kExtents || c.shape == Shape::kPairs) {
      int32_t pair[2] = {};
      std::memcpy(pair, at, sizeof(pair));
      std::printf("%d %d\n", pair[0], pair[1]);
    } else if (c.shape == Shape::kDwords) {
      DWORD value = 0;
      std::memcpy(&value, at, sizeof(value));
      std::printf("%u\n", value);
    } else {
      std::vector<WCHAR> slot(c.chars);
      std::memcpy(slot.data(), at, c.chars * sizeof(WCHAR));
      PrintNames(slot, 1, c.chars);
    }
  }
}

int AskModule(const std::string& printer, const Capability& c) {
  ExcModule module;
  if (std::string error = module.Load(printer, u"TAVOUI.DLL"); !error.empty()) return Fail(error);
  DeviceCapabilitiesFn caps = nullptr;
  module.Find("DrvDeviceCapabilities", &caps);
  if (caps == nullptr) return Fail(module.MissingExport());
  // The export takes a non-const device name, so it is given this local copy.
  std::u16string device = Utf8ToUtf16(printer);
  HANDLE h = nullptr;
  if (!OpenPrinterW(device.c_str(), &h, nullptr))
    return Fail(CannotOpenPrinter(printer, GetLastError()));
  // Cleared so that an error read after a negative count is not one left over from an earlier
  // call.
  SetLastError(ERROR_SUCCESS);
  // The export returns an unsigned DWORD. Reading it as signed turns 0xFFFFFFFF into -1, which the
  // tests below rely on.
  const auto count = static_cast<LONG>(caps(h, device.data(), c.number, nullptr, nullptr));
  int code = kExitOk;
  if (c.shape == Shape::kNumber) {
    std::printf("%ld\n", static_cast<long>(count));
  } else if (c.shape == Shape::kPacked) {
    // The low half is the width and the high half the length, so 0x0BB807D0 prints as 2000 3000.
    const auto packed = static_cast<DWORD>(count);
    std::printf("%u %u\n", packed & 0xffffu, packed >> 16);
  } else if (count < 0) {
    // Reached only for list shapes, since a plain number of -1 has already been printed as the
    // answer. The error is saved at once, before the lookups below can change it.
    const DWORD e = GetLastError();
    // A missing file is named: the error alone does not say which.
    const std::string file = MissingDataFile(h, e);
    const std::string none = file.empty() ? DataFileDescribesNone(h, e) : "";
    // The explanation that a data file describes none replaces the error text. Otherwise the error
    // text follows, with the missing file's name in front if there is one.
    code = Fail("the driver gave no " + std::string(c.name) + " for '" + printer + "': " +
                (!none.empty() ? none
                               : (file.empty() ? "" : file + ": ") + ErrorText(e) + " (error " +
                                     std::to_string(e) + ")"));
  } else if (count > 0) {
    GuardedBuffer out(static_cast<size_t>(count) * EntryBytes(c));
    const auto filled = static_cast<LONG>(caps(h, device.data(), c.number, out.data(), nullptr));
    // The guards are tested first, so an overrun is reported even if the count changed as well,
    // and no entry is printed in either case.
    if (!out.GuardsIntact()) {
      code = Fail("the driver wrote past the buffer it was given");
    } else if (filled != count) {
      code = Fail("the answer changed between the count and the list");
    } else {
      PrintEntries(c, out.data(), count);
    }
  }
  // Failures after the printer was opened set code instead of returning, so that each of them
  // reaches this close.
  ClosePrinter(h);
  return code;
}

}  // namespace

int CmdCaps(const Args& args) {
  // At least one positional argument must be present, as it is read here without a test.
  const std::string& what = args.positional[0];
  if (!args.Has("library")) {
    const std::optional<Capability> c = FindCapability(what);
    if (!c) return UsageError("caps", "unknown capability '" + what + "'");
    return AskModule(*args.Get("printer"), *c);
  }
  // This route knows fewer names and no numbers, so fields or 7 is refused here although the
  // module route accepts both.
  if (!IsKnown(what)) return UsageError("caps", "unknown capability '" + what + "'");
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  // The description is checked before Answer puts any question to the library.
  if (session.ctx()->image == nullptr) return Fail("the printer has no description");
  return Answer(session.ctx(), what);
}

}  // namespace tavo_cli
