// Image-record encoding of an A4 600-dpi page (4960 x 7016 pixels) into an
// output context that flushes to a write function that discards: 24-bit
// as it is, 24-bit converted to grey for a monochrome device, and 1-bit
// with a palette (the rows shifted behind it). Bytes processed are the
// source's pixels; the counter `ratio` is the emitter's time over a plain
// memcpy of the same bytes in the same run (thread CPU time). Before
// timing, each benchmark reads its record back with the job reader and
// stops with an error when a pixel differs from the source.
//
// BM_DrvBitBlt_Rgb24 is the whole call as the engine makes it: DrvBitBlt
// (SRCCOPY, no clip) of a whole 24-bpp A4 600-dpi engine bitmap onto the
// device, its state records and the image, into the same discarding output.
//
// BM_GreyMultiplyReference converts the same picture to grey with three
// multiplications a pixel, the plain way, into a plain buffer;
// BM_GrEmitImage_Grey beside it is the emitter's conversion (one
// multiplication, two lookups) into its record.
//
// BM_DrvStretchBlt_Photo is a photo page as `tavo print` makes it: the
// picture stretched onto the demo printer's printable area (4763 x 6818),
// banded, in colour and on a monochrome device; the argument is the band
// in MiB (8: the band size before, 0: the module's default). Each reads its
// record back first and compares it with the same stretch held whole.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/format/job_stream_format.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/device/gr_device.h"
#include "gr64/draw/gr_bitmaps.h"
#include "gr64/stream/gr_output_blocks.h"
#include "gr64/stream/gr_record_chunks.h"
#include "gr64/stream/gr_records.h"
#include "platform/gdi/surface.h"
#include "tools/core/job_reader.h"

namespace {

constexpr uint32_t kWidth = 4960;
constexpr uint32_t kHeight = 7016;

double ThreadNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

double MemcpyNs(size_t bytes) {
  std::vector<BYTE> a(bytes, 1), b(bytes);
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    double t0 = ThreadNs();
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    best = std::min(best, ThreadNs() - t0);
  }
  return best;
}

BOOL Discard(HANDLE, LPVOID, DWORD count, LPDWORD written) {
  *written = count;
  return TRUE;
}
BOOL Keep(HANDLE output, LPVOID bytes, DWORD count, LPDWORD written) {
  auto* kept = static_cast<std::vector<uint8_t>*>(output);
  kept->insert(kept->end(), static_cast<BYTE*>(bytes), static_cast<BYTE*>(bytes) + count);
  *written = count;
  return TRUE;
}

// A smooth picture with some noise, as a scanned page has.
std::vector<BYTE> Picture(size_t bytes) {
  std::vector<BYTE> out(bytes);
  uint32_t noise = 1;
  for (size_t i = 0; i < bytes; ++i) {
    noise = noise * 1664525u + 1013904223u;
    out[i] = static_cast<BYTE>((i / 3 % kWidth) * 255 / kWidth + (noise >> 30));
  }
  return out;
}

struct Image {
  uint32_t format;
  const BYTE* palette;
  bool monochrome;
  std::vector<BYTE> bits;
  size_t row_bytes;
};

// The pixel the record must hold at (x, y) for this source.
uint32_t Expected(const Image& im, uint32_t x, uint32_t y) {
  const BYTE* row = im.bits.data() + im.row_bytes * y;
  if (im.format == 0) return (row[x / 8] >> (7 - x % 8)) & 1;
  const BYTE* p = row + 3 * x;
  if (im.monochrome) return (p[0] * 117u + p[1] * 601u + p[2] * 306u) >> 10;
  return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

BYTE* Emit(GrPdev* pdev, const Image& im) {
  return GrEmitImage(&pdev->out, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, im.format,
                     im.bits.data(), im.palette, FALSE);
}

// One page holding the image, read back; false when a pixel differs.
bool ReadsBack(GrPdev* pdev, const Image& im) {
  std::vector<uint8_t> kept;
  GrOutputContext* out = &pdev->out;
  out->output = &kept;
  out->write = Keep;
  GrResetRecordChunks(out);
  bool ok = GrWriteJobStartBlock(out, nullptr) && GrWritePageStartBlock(out, nullptr) &&
            GrEmitStartPage(out, kWidth, kHeight, 600, 600) && Emit(pdev, im) &&
            GrEmitEndPage(out) && GrFlushRecords(out) && GrWritePageEndBlock(out, nullptr);
  out->write = Discard;
  if (!ok) return false;
  const job_reader::Job job = job_reader::ReadJob(kept);
  kept = {};
  const auto images = job.Find(1, kGrOpImage);
  if (!job.ok() || images.size() != 1) return false;
  const job_reader::Pixels px = job_reader::ImagePixels(*images[0]);
  if (px.width != kWidth || px.height != kHeight) return false;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      if (px.at(x, y) != Expected(im, x, y)) return false;
  return true;
}

void Run(benchmark::State& state, Image im) {
  static int library;
  GrPdev* pdev = GrNewPdev(nullptr, reinterpret_cast<HMODULE>(&library));
  if (pdev == nullptr) return state.SkipWithError("no device state");
  pdev->color_machine = 1;
  pdev->color = im.monochrome ? 1 : 2;
  pdev->out.library = reinterpret_cast<HMODULE>(&library);
  pdev->out.write = Discard;
  if (!ReadsBack(pdev, im)) {
    GrFreePdev(pdev);
    return state.SkipWithError("the record does not read back as the source");
  }
  const size_t source = im.bits.size();
  const double memcpy_ns = MemcpyNs(source);
  double total_ns = 0;
  for (auto _ : state) {
    GrResetRecordChunks(&pdev->out);
    const double t0 = ThreadNs();
    benchmark::DoNotOptimize(Emit(pdev, im));
    GrFlushRecords(&pdev->out);
    total_ns += ThreadNs() - t0;
  }
  GrFreePdev(pdev);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source));
  state.counters["ratio"] = total_ns / static_cast<double>(state.iterations()) / memcpy_ns;
}

void BM_GrEmitImage_Rgb24(benchmark::State& state) {
  const size_t row = GrImageRowBytes(kWidth, 24);
  Run(state, {4, nullptr, false, Picture(row * kHeight), row});
}
BENCHMARK(BM_GrEmitImage_Rgb24)->Unit(benchmark::kMillisecond);

void BM_GrEmitImage_Grey(benchmark::State& state) {
  const size_t row = GrImageRowBytes(kWidth, 24);
  Run(state, {4, nullptr, true, Picture(row * kHeight), row});
}
BENCHMARK(BM_GrEmitImage_Grey)->Unit(benchmark::kMillisecond);

void BM_GreyMultiplyReference(benchmark::State& state) {
  const size_t row = GrImageRowBytes(kWidth, 24);
  const size_t grey_row = GrImageRowBytes(kWidth, 8);
  const std::vector<BYTE> picture = Picture(row * kHeight);
  std::vector<BYTE> grey(grey_row * kHeight);
  const double memcpy_ns = MemcpyNs(picture.size());
  double total_ns = 0;
  for (auto _ : state) {
    const double t0 = ThreadNs();
    for (uint32_t y = 0; y < kHeight; ++y) {
      const BYTE* from = picture.data() + row * y;
      BYTE* to = grey.data() + grey_row * y;
      for (uint32_t x = 0; x < kWidth; ++x, from += 3)
        to[x] = static_cast<BYTE>((from[0] * 117u + from[1] * 601u + from[2] * 306u) >> 10);
    }
    benchmark::DoNotOptimize(grey.data());
    total_ns += ThreadNs() - t0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.size()));
  state.counters["ratio"] = total_ns / static_cast<double>(state.iterations()) / memcpy_ns;
}
BENCHMARK(BM_GreyMultiplyReference)->Unit(benchmark::kMillisecond);

void BM_GrEmitImage_OneBitPalette(benchmark::State& state) {
  static const BYTE kPalette[6] = {0, 0, 0, 0xFF, 0xFF, 0xFF};
  const size_t row = GrImageRowBytes(kWidth, 1);
  Run(state, {0, kPalette, false, Picture(row * kHeight), row});
}
BENCHMARK(BM_GrEmitImage_OneBitPalette)->Unit(benchmark::kMillisecond);

// The device of the bit-block benchmark: a state with its clip cache, a
// device surface that names it, and a 24-bpp bitmap of the picture.
struct BlitDevice {
  GrPdev* pdev = nullptr;
  SURFOBJ target{};
  SURFOBJ* source = nullptr;
  HSURF source_handle = nullptr;
  std::vector<BYTE> picture;

  bool Make() {
    static int library;
    pdev = GrNewPdev(nullptr, reinterpret_cast<HMODULE>(&library));
    if (pdev == nullptr) return false;
    pdev->color_machine = 1;
    pdev->color = 2;
    pdev->out.library = reinterpret_cast<HMODULE>(&library);
    pdev->out.write = Discard;
    pdev->clip_cache = GrCreateClipCache(pdev);
    target.dhpdev = reinterpret_cast<DHPDEV>(pdev);
    target.iType = STYPE_DEVICE;
    const size_t row = GrImageRowBytes(kWidth, 24);
    picture = Picture(row * kHeight);
    source_handle = reinterpret_cast<HSURF>(EngCreateBitmap(
        SIZEL{kWidth, kHeight}, static_cast<LONG>(row), BMF_24BPP, BMF_TOPDOWN, picture.data()));
    source = source_handle != nullptr ? EngLockSurface(source_handle) : nullptr;
    return pdev->clip_cache != nullptr && source != nullptr;
  }
  ~BlitDevice() {
    if (source != nullptr) EngUnlockSurface(source);
    if (source_handle != nullptr) EngDeleteSurface(source_handle);
    if (pdev != nullptr) {
      if (pdev->clip_cache != nullptr) GrFreeClipCache(pdev, pdev->clip_cache);
      GrFreePdev(pdev);
    }
  }
  // As on a fresh page: the state records go out again.
  bool Blit() {
    GrResetClipCache(pdev->clip_cache);
    pdev->caches = GrDrawStateCaches{};
    RECTL rect{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
    POINTL at{0, 0};
    return DrvBitBlt(&target, source, nullptr, nullptr, nullptr, &rect, &at, nullptr, nullptr,
                     nullptr, 0xCCCC) != FALSE;
  }
};

void BM_DrvBitBlt_Rgb24(benchmark::State& state) {
  BlitDevice device;
  if (!device.Make()) return state.SkipWithError("no device");
  // Read back once: the call's one image holds the picture.
  std::vector<uint8_t> kept;
  GrOutputContext* out = &device.pdev->out;
  out->output = &kept;
  out->write = Keep;
  GrResetRecordChunks(out);
  bool ok = GrWriteJobStartBlock(out, nullptr) && GrWritePageStartBlock(out, nullptr) &&
            GrEmitStartPage(out, kWidth, kHeight, 600, 600) && device.Blit() &&
            GrEmitEndPage(out) && GrFlushRecords(out) && GrWritePageEndBlock(out, nullptr);
  out->write = Discard;
  const job_reader::Job job = job_reader::ReadJob(kept);
  kept = {};
  const auto images = job.Find(1, kGrOpImage);
  const Image im{4, nullptr, false, device.picture, GrImageRowBytes(kWidth, 24)};
  if (ok && job.ok() && images.size() == 1) {
    const job_reader::Pixels px = job_reader::ImagePixels(*images[0]);
    ok = px.width == kWidth && px.height == kHeight;
    for (uint32_t y = 0; ok && y < kHeight; ++y)
      for (uint32_t x = 0; ok && x < kWidth; ++x) ok = px.at(x, y) == Expected(im, x, y);
  } else {
    ok = false;
  }
  if (!ok) return state.SkipWithError("the call's image does not read back as the source");
  const size_t source = device.picture.size();
  const double memcpy_ns = MemcpyNs(source);
  double total_ns = 0;
  for (auto _ : state) {
    GrResetRecordChunks(out);
    const double t0 = ThreadNs();
    benchmark::DoNotOptimize(device.Blit());
    GrFlushRecords(out);
    total_ns += ThreadNs() - t0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source));
  state.counters["ratio"] = total_ns / static_cast<double>(state.iterations()) / memcpy_ns;
}
BENCHMARK(BM_DrvBitBlt_Rgb24)->Unit(benchmark::kMillisecond);

// The photo page's stretch: the picture onto the printable area.
constexpr LONG kAreaWidth = 4763;
constexpr LONG kAreaHeight = 6818;

// The one image record of a stretch onto the area, read back (empty when
// the call failed or wrote something else).
std::vector<uint8_t> StretchRecord(BlitDevice& device) {
  std::vector<uint8_t> kept;
  GrOutputContext* out = &device.pdev->out;
  out->output = &kept;
  out->write = Keep;
  GrResetRecordChunks(out);
  device.pdev->caches = GrDrawStateCaches{};
  RECTL dest{0, 0, kAreaWidth, kAreaHeight};
  RECTL from{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
  const bool ok = GrWriteJobStartBlock(out, nullptr) && GrWritePageStartBlock(out, nullptr) &&
                  GrEmitStartPage(out, kAreaWidth, kAreaHeight, 600, 600) &&
                  DrvStretchBlt(&device.target, device.source, nullptr, nullptr, nullptr, nullptr,
                                nullptr, &dest, &from, nullptr, COLORONCOLOR) &&
                  GrEmitEndPage(out) && GrFlushRecords(out) && GrWritePageEndBlock(out, nullptr);
  out->write = Discard;
  if (!ok) return {};
  const job_reader::Job job = job_reader::ReadJob(kept);
  const auto images = job.Find(1, kGrOpImage);
  if (!job.ok() || images.size() != 1) return {};
  return images[0]->bytes;
}

void RunStretch(benchmark::State& state, bool monochrome) {
  BlitDevice device;
  if (!device.Make()) return state.SkipWithError("no device");
  device.pdev->color = monochrome ? 1 : 2;
  // The same stretch held whole (a band larger than the target) is what
  // every band size must give.
  GrTestSetStretchBandBytes(size_t{1} << 30);
  const std::vector<uint8_t> whole = StretchRecord(device);
  const size_t band_mib = static_cast<size_t>(state.range(0));
  GrTestSetStretchBandBytes(band_mib << 20);
  const bool same = !whole.empty() && StretchRecord(device) == whole;
  if (!same) {
    GrTestSetStretchBandBytes(0);
    return state.SkipWithError("the banded record differs from the whole stretch's");
  }
  GrOutputContext* out = &device.pdev->out;
  RECTL dest{0, 0, kAreaWidth, kAreaHeight};
  RECTL from{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
  double total_ns = 0;
  for (auto _ : state) {
    GrResetRecordChunks(out);
    device.pdev->caches = GrDrawStateCaches{};
    const double t0 = ThreadNs();
    benchmark::DoNotOptimize(DrvStretchBlt(&device.target, device.source, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, &dest, &from, nullptr, COLORONCOLOR));
    GrFlushRecords(out);
    total_ns += ThreadNs() - t0;
  }
  GrTestSetStretchBandBytes(0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * device.picture.size()));
  state.counters["cpu_ms"] = total_ns / static_cast<double>(state.iterations()) / 1e6;
}

void BM_DrvStretchBlt_Photo(benchmark::State& state) { RunStretch(state, false); }
BENCHMARK(BM_DrvStretchBlt_Photo)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_DrvStretchBlt_PhotoGrey(benchmark::State& state) { RunStretch(state, true); }
BENCHMARK(BM_DrvStretchBlt_PhotoGrey)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
