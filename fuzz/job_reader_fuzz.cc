// libFuzzer target: a job stream from outside read by the job reader, with
// and without pass-through bytes. Every input must be read or stopped at an
// offset inside it, without reading outside it; what was read must be whole
// enough to decode again (image pixels, glyph bitmaps).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/format/job_stream_format.h"
#include "tools/core/job_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const bool raw : {false, true}) {
    const job_reader::Job job = job_reader::ReadJob(data, size, {.raw = raw});
    if (job.stop && job.stop->offset > size) std::abort();
    for (const job_reader::Page& page : job.pages) {
      for (const job_reader::Record& r : page.records) {
        // A record's bytes are its length; its first byte lies in the job.
        if (r.bytes.size() != r.length || r.offset >= size) std::abort();
        if (r.opcode == kGrOpImage) {
          const job_reader::Pixels px = job_reader::ImagePixels(r);
          if (px.values.size() != size_t{px.width} * px.height) std::abort();
        }
        // The decoded bitmap is as large as the record claims: only sizes a
        // glyph can have are decoded here.
        const auto width = r.Field("width"), height = r.Field("height");
        if (width && height && (*width + 7) / 8 * *height <= (int64_t{1} << 20)) {
          const std::vector<uint8_t> bits = job_reader::GlyphBitmap(r);
          if (!bits.empty() && *r.Field("format") == kGrGlyphRunLength &&
              bits.size() != static_cast<size_t>((*width + 7) / 8 * *height))
            std::abort();
        }
      }
    }
  }
  return 0;
}
