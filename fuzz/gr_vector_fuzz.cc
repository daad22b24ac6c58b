// Fuzz target: the graphics module's readers of what an application hands
// the engine: a pattern bitmap of any format, size, orientation and bits
// realized as a brush, and a path of any moves, lines, Béziers and closes
// (cut into batches of any size) written as path records, a clip path and
// a glyph outline. Whatever the input, nothing is read or written out of
// bounds, a glyph outline stays inside its buffer, and every path record
// written reads back whole through the job reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/draw/gr_brush.h"
#include "gr64/stream/gr_output_blocks.h"
#include "gr64/stream/gr_path_encode.h"
#include "gr64/stream/gr_record_chunks.h"
#include "gr64/stream/gr_records.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/path.h"
#include "platform/gdi/surface.h"
#include "tools/core/job_reader.h"

namespace {

std::vector<uint8_t> g_stream;

BOOL Keep(HANDLE, LPVOID data, DWORD count, LPDWORD written) {
  const auto* p = static_cast<const uint8_t*>(data);
  g_stream.insert(g_stream.end(), p, p + count);
  *written = count;
  return TRUE;
}

void RealizePattern(GrPdev* pdev) {
  static const ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
  const uint32_t shape = fuzz_input::Take32();
  const ULONG format = kFormats[shape % 6];
  const LONG w = static_cast<LONG>(shape >> 3 & 0x3F) + 1;
  const LONG h = static_cast<LONG>(shape >> 9 & 0x3F) + 1;
  const FLONG fl = (shape >> 15 & 1) ? BMF_TOPDOWN : 0;
  // Rows wider than the packed row now and then.
  const LONG extra = static_cast<LONG>(shape >> 16 & 0x7);
  const LONG packed =
      static_cast<LONG>((uint64_t(w) * platform::gdi::FormatBitsPerPixel(format) + 7) / 8);
  std::vector<uint8_t> bits(static_cast<size_t>(packed + extra) * h);
  fuzz_input::Fill(bits.data(), static_cast<uint32_t>(bits.size()));
  HBITMAP bitmap = EngCreateBitmap(SIZEL{w, h}, packed + extra, format, fl, bits.data());
  if (bitmap == nullptr) return;
  auto surface = reinterpret_cast<HSURF>(bitmap);
  SURFOBJ* pattern = EngLockSurface(surface);
  SURFOBJ target{};
  target.dhpdev = reinterpret_cast<DHPDEV>(pdev);
  platform::gdi::BrushSpec spec;
  BRUSHOBJ* bo = platform::gdi::CreateBrush(spec);
  const ULONG hatch = (shape >> 20 & 0xF) == 0 ? (shape >> 24) % 8 : HS_DDI_MAX;
  DrvRealizeBrush(bo, &target, pattern, nullptr, nullptr, hatch);
  platform::gdi::DeleteBrush(bo);
  EngUnlockSurface(pattern);
  EngDeleteSurface(surface);
}

PATHOBJ* BuildPath() {
  PATHOBJ* path = platform::gdi::CreatePath();
  const uint32_t ops = fuzz_input::Take32() % 300;
  for (uint32_t i = 0; i < ops; ++i) {
    const uint32_t op = fuzz_input::Take32();
    const POINTFIX p{static_cast<FIX>(fuzz_input::Take32()), static_cast<FIX>(op >> 8)};
    switch (op % 4) {
      case 0:
        platform::gdi::PathMoveTo(path, p);
        break;
      case 1:
        platform::gdi::PathLineTo(path, p);
        break;
      case 2:
        platform::gdi::PathBezierTo(path, p, {p.y, p.x}, {p.x, p.x});
        break;
      default:
        platform::gdi::PathCloseFigure(path);
        break;
    }
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input::Start(data, size);
  GrPdev* pdev = GrNewPdev(nullptr, nullptr);
  if (pdev == nullptr) return 0;
  g_stream.clear();
  pdev->out.library = reinterpret_cast<HMODULE>(&g_stream);
  pdev->out.write = Keep;
  GrResetRecordChunks(&pdev->out);
  if (!GrWriteJobStartBlock(&pdev->out, nullptr) || !GrWritePageStartBlock(&pdev->out, nullptr) ||
      GrEmitStartPage(&pdev->out, 100, 100, 600, 600) == nullptr)
    std::abort();

  RealizePattern(pdev);

  platform::gdi::test::SetPathBatchPoints(fuzz_input::Take32() % 12);
  PATHOBJ* path = BuildPath();
  const uint8_t mode = static_cast<uint8_t>(fuzz_input::Take32() % 6);
  GrEnumPathRecords(pdev, path, mode);
  uint32_t capacity = 0;
  BYTE* buffer = GrAllocGlyphPathBuffer(pdev, path->cCurves, &capacity);
  if (buffer != nullptr) {
    int closed = 0;
    const uint32_t n = GrEncodeGlyphPath(pdev, path, &closed, buffer, capacity, 3, -3);
    if (n > capacity || n % 4 != 0) std::abort();
    GrPoolFree(pdev->pool, buffer);
  }
  EngDeletePath(path);
  platform::gdi::test::SetPathBatchPoints(0);

  if (GrEmitEndPage(&pdev->out) == nullptr || !GrFlushRecords(&pdev->out) ||
      !GrWritePageEndBlock(&pdev->out, nullptr))
    std::abort();
  if (!job_reader::ReadJob(g_stream).ok()) std::abort();
  GrFreeRecordChunks(&pdev->out);
  GrFreePdev(pdev);
  return 0;
}
