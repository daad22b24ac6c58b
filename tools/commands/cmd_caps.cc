// `tavo caps --printer NAME WHAT`: builds a settings context for the
// printer and prints what a device-capability worker answers, one answer
// per line, as the worker returns it:
//   bins, papers           one code per line
//   binnames, papernames   one name per line
//   papersizes             "WIDTH LENGTH" per paper, 0.1 mm
//   minextent, maxextent   "WIDTH LENGTH", 0.1 mm
//   copies, duplex         one number
//   resolutions            "X Y" per resolution, dpi
// A list the printer's description does not offer is an error.
#include <cstdint>
#include <cstdio>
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
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

int NoList(const std::string& what) { return Fail("the printer's description offers no " + what); }

// Name slots as text, each cut at its terminator or the slot's end.
void PrintNames(const std::vector<WCHAR>& slots, int count, size_t width) {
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
  if (count <= 0) return NoList(bins ? "paper sources" : "paper sizes");
  std::vector<WORD> codes(static_cast<size_t>(count));
  const int filled = bins ? DscListSourceCodes(ctx, codes.data())
                          : DscListPaperCodes(ctx, codes.data(), kStgIdPaperSize);
  if (filled != count) return Fail("the answer changed between the count and the list");
  for (WORD code : codes) std::printf("%u\n", code);
  return kExitOk;
}

int PrintNameList(StgContext* ctx, bool bins) {
  const size_t width = bins ? kDscSourceNameChars : kDscPaperNameChars;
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
  std::vector<int32_t> pairs(2 * static_cast<size_t>(count > 0 ? count : 1));
  if (DscListResolutions(ctx, pairs.data(), 0) != count)
    return Fail("the answer changed between the count and the list");
  for (int i = 0; i < count; ++i) std::printf("%d %d\n", pairs[2 * i], pairs[2 * i + 1]);
  return kExitOk;
}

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

}  // namespace

int CmdCaps(const Args& args) {
  const std::string& what = args.positional[0];
  if (!IsKnown(what)) return UsageError("caps", "unknown capability '" + what + "'");
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  if (session.ctx()->image == nullptr) return Fail("the printer has no description");
  return Answer(session.ctx(), what);
}

}  // namespace tavo_cli
