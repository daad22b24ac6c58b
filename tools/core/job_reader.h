// The job-stream reader: reads what the graphics module wrote (blocks, PJL
// lines, drawing records with named fields), checks it, and says where it
// stops. Used by `tavo dump` and by the rendering tests.
//
// A job is outside input. The reader never reads outside the bytes it is
// given and allocates only in proportion to them; the first byte it cannot
// take ends the reading with that byte's offset in the job and a reason, and
// everything read before stays in the result. Not thread-safe per Job; any
// number of jobs may be read at once.
#ifndef TOOLS_CORE_JOB_READER_H_
#define TOOLS_CORE_JOB_READER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace job_reader {

// A line of a text block, without its line end (CR LF or LF).
struct TextLine {
  std::string bytes;
  // "@PJL <COMMAND> NAME = VALUE": the parts, blanks trimmed; `is_pjl` with
  // an empty name for other PJL lines.
  bool is_pjl = false;
  std::string command;  // SET, COMMENT, ...
  std::string name;
  std::string value;
};

struct Block {
  uint64_t offset = 0;  // of its header (or of the first raw byte)
  uint8_t tag = 0;      // 0 for pass-through bytes
  uint32_t length = 0;  // payload bytes (raw: the run's bytes)
  uint64_t payload_offset = 0;
  std::vector<TextLine> lines;  // text blocks only
  int page = 0;                 // 1-based page it belongs to, 0 for a job head
};

// One path segment: type 0 line (one point) or 1 curve (three points).
struct Segment {
  uint32_t type = 0;
  std::vector<std::pair<int32_t, int32_t>> points;
};
struct Subpath {
  int32_t x = 0, y = 0;  // start point
  std::vector<Segment> segments;
};

struct Record {
  uint64_t offset = 0;  // file offset of its first byte
  uint8_t opcode = 0;
  uint32_t length = 0;
  const char* name = "";
  // Named fields in layout order; rectangles as left/top/right/bottom.
  std::vector<std::pair<std::string, int64_t>> fields;
  std::string face;              // font records: the face name's bytes
  std::vector<Subpath> path;     // paths and glyph outlines
  std::vector<int64_t> values;   // advances then codes (text run), span entries, run entries
  std::vector<uint8_t> palette;  // images: the palette bytes as written
  std::vector<uint8_t> bytes;    // the whole record

  // The field's value; std::nullopt when the record has no such field.
  std::optional<int64_t> Field(const std::string& field) const;
};

struct Page {
  int number = 0;              // 1-based
  bool pass_through = false;   // the first page of a pass-through job: raw bytes, no records
  std::vector<size_t> blocks;  // indexes into Job::blocks
  std::vector<Record> records;
};

struct Stop {
  uint64_t offset = 0;
  std::string reason;
};

struct Job {
  uint64_t size = 0;
  std::vector<Block> blocks;
  std::vector<Page> pages;
  std::optional<Stop> stop;  // set when the reader could not take the whole job

  bool ok() const { return !stop.has_value(); }
  // The page of that number, or null.
  const Page* FindPage(int number) const;
  // The records of a page with that opcode, in stream order.
  std::vector<const Record*> Find(int page, uint8_t opcode) const;
  size_t Count(int page, uint8_t opcode) const;
};

struct ReadOptions {
  // Take bytes that do not start a block as pass-through bytes, up to the
  // next block the reader can take; otherwise they stop the reading.
  bool raw = false;
};

Job ReadJob(const uint8_t* data, size_t size, const ReadOptions& options = {});
inline Job ReadJob(const std::vector<uint8_t>& bytes, const ReadOptions& options = {}) {
  return ReadJob(bytes.data(), bytes.size(), options);
}

// The record name of an opcode ("rect", "text-run", ...), "?" for none.
const char* RecordName(uint8_t opcode, uint8_t byte2 = 0);

// Decoded pixels of an image record, row by row from the first: palette
// indexes (1, 4, 8 bits), grey levels, or 0xRRGGBB for 24-bit pixels.
struct Pixels {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits = 0;
  std::vector<uint32_t> values;
  uint32_t at(uint32_t x, uint32_t y) const { return values[size_t{y} * width + x]; }
};
// Empty (no values) for a record that is not an image.
Pixels ImagePixels(const Record& record);

// The one-bit bitmap of a glyph bitmap or download record: rows of
// (width + 7) / 8 bytes, top row first, the run-length code decoded. Empty
// for a reference or a record without a bitmap. A coded bitmap takes the
// memory its record's width and height claim, whatever the code's length.
std::vector<uint8_t> GlyphBitmap(const Record& record);

// Decodes the glyph run-length code into exactly `size` bytes (the zeros the
// code leaves out filled in). On failure, std::nullopt and *bad_at the index
// of the first code byte that cannot be taken.
std::optional<std::vector<uint8_t>> DecodeRunLength(const uint8_t* code, size_t length, size_t size,
                                                    size_t* bad_at);
// The same check without decoding: no memory is taken for the bitmap.
bool CheckRunLength(const uint8_t* code, size_t length, size_t size, size_t* bad_at);

}  // namespace job_reader

#endif  // TOOLS_CORE_JOB_READER_H_
