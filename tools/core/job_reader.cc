// The job reader: blocks and their order, text lines and PJL, pages and
// their record streams (job_records.cc walks the records).
#include "tools/core/job_reader.h"

#include <cstdio>

#include "common/format/job_stream_format.h"
#include "tools/core/job_records.h"

namespace job_reader {

// Reads a job in one forward pass: Reader::Run calls Step block by block, Step checks that the
// block fits in the bytes left, Place checks it against the current Where state, and Keep files it
// under its page. Record payloads gather in one RecordStream per page and are walked into records
// only when the page-end block comes, so a record may run across block borders. The first fault
// sets job_.stop, which ends the loop and leaves what was read before in the result. The lookups
// and the pixel and bitmap decoders work afterwards on those records and lean on the checks the
// walk made.
std::optional<int64_t> Record::Field(const std::string& field) const {
  for (const auto& [name, value] : fields)
    if (name == field) return value;
  return std::nullopt;
}

// Searches by the page's number, not its index. The pointer leads into `pages` and holds only
// while that vector is left unchanged.
const Page* Job::FindPage(int number) const {
  for (const Page& p : pages)
    if (p.number == number) return &p;
  return nullptr;
}

// An unknown page gives an empty list, just as a page without such records does. The pointers lead
// into the page's own records, so the Job must outlive them.
std::vector<const Record*> Job::Find(int page, uint8_t opcode) const {
  std::vector<const Record*> out;
  if (const Page* p = FindPage(page))
    for (const Record& r : p->records)
      if (r.opcode == opcode) out.push_back(&r);
  return out;
}

size_t Job::Count(int page, uint8_t opcode) const { return Find(page, opcode).size(); }

// The names are string literals, so Record::name can keep the pointer without owning anything.
// `byte2`, the record's byte at offset 2, matters for kGrOpGlyph alone.
const char* RecordName(uint8_t opcode, uint8_t byte2) {
  switch (opcode) {
    case kGrOpRect:
      return "rect";
    case kGrOpPathCurves:
      return "path";
    case kGrOpPathLines:
      return "path-lines";
    case kGrOpSpanList:
      return "spans";
    case kGrOpImage:
      return "image";
    case kGrOpBrushColor:
      return "colour";
    case kGrOpRop:
      return "rop";
    case kGrOpBackMode:
      return "back-mode";
    case kGrOpLineWidthDash:
      return "line-width";
    case kGrOpDashOffset:
      return "dash-offset";
    case kGrOpLineCap:
      return "line-cap";
    case kGrOpLineJoin:
      return "line-join";
    case kGrOpClipReset:
      return "clip-reset";
    case kGrOpPattern:
      return "pattern";
    case kGrOpFont:
      return "font";
    case kGrOpGlyph:
      return byte2 == kGrGlyphOutline ? "glyph-outline" : "glyph";
    case kGrOpTextRun:
      return "text-run";
    case kGrOpGlyphBitmapCached:
      return "glyph-bitmap";
    case kGrOpGlyphDownload:
      return "glyph-download";
    case kGrOpGlyphRun:
      return "glyph-run";
    case kGrOpDeviceFont:
      return "device-font";
    case kGrOpGlyphBitmapUncached:
      return "glyph-bitmap-uncached";
    case kGrOpStartPage:
      return "start-page";
    case kGrOpEndPage:
      return "end-page";
    default:
      return "?";
  }
}

namespace {

std::string Hex(uint8_t b) {
  char hex[8];
  std::snprintf(hex, sizeof(hex), "0x%02X", b);
  return hex;
}

// Cuts blanks only, not tabs; a text of nothing but blanks gives an empty string.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

TextLine ParseLine(std::string bytes) {
  TextLine line;
  line.bytes = std::move(bytes);
  static constexpr char kPjl[] = "@PJL";
  // The keyword must stand alone: "@PJL" by itself is taken, "@PJLX" stays a plain line.
  if (line.bytes.compare(0, 4, kPjl) != 0 || (line.bytes.size() > 4 && line.bytes[4] != ' '))
    return line;
  line.is_pjl = true;
  const std::string rest = Trim(line.bytes.substr(4));
  const size_t blank = rest.find(' ');
  // Without a blank, `blank` is npos and the whole rest becomes the command.
  line.command = rest.substr(0, blank);
  const size_t eq = rest.find('=');
  // An equals sign before the first blank belongs to the command word: "A=B C" gives the command
  // "A=B" and no name. "SET COPIES = 2" gives SET, COPIES and 2.
  if (blank == std::string::npos || eq == std::string::npos || eq < blank) return line;
  line.name = Trim(rest.substr(blank + 1, eq - blank - 1));
  line.value = Trim(rest.substr(eq + 1));
  return line;
}

std::vector<TextLine> SplitLines(const uint8_t* p, size_t n) {
  std::vector<TextLine> lines;
  size_t start = 0;
  // Runs to i == n so that a last line without a newline is taken too.
  for (size_t i = 0; i <= n; ++i) {
    if (i < n && p[i] != '\n') continue;
    size_t end = i;
    // A CR goes only when an LF follows it; at the end of the text it stays in the line.
    if (i < n && end > start && p[end - 1] == '\r') --end;
    // A newline at the very end opens no further line: "A\n" gives one line, "\n\n" two empty
    // ones, and an empty payload none.
    if (i < n || end > start)
      lines.push_back(
          ParseLine(std::string(reinterpret_cast<const char*>(p + start), end - start)));
    start = i + 1;
  }
  return lines;
}

// Must list the same tags as the cases in Place, whose default sets no stop reason.
bool IsTag(uint8_t b) {
  return b == kGrBlockPageData || b == kGrBlockPageEnd || b == kGrBlockJobStart ||
         b == kGrBlockPageStart || b == kGrBlockRecords || b == kGrBlockDevmode;
}

// Little-endian, put together byte by byte, so `p` needs no alignment.
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Where the reader is in the job's order of blocks.
enum class Where {
  kStart,      // nothing read: a job starts with its job-start text
  kHead,       // job head: job-start texts, the devmode block
  kPageStart,  // after a page-start block: its 0xF0 block follows
  kInPage,     // record blocks up to the page-end block
  kBetween,    // after a page
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size, const ReadOptions& options)
      : data_(data), size_(size), options_(options) {
    job_.size = size;
  }

  Job Run() {
    // Step returns a position past the one it was given, or size_ once the reading has stopped, so
    // the loop comes to an end.
    size_t pos = 0;
    while (pos < size_ && !job_.stop) pos = Step(pos);
    if (job_.stop) return std::move(job_);
    // The bytes ran out without a fault, so the state tells whether the job is whole. kHead is
    // accepted: a job of a head without pages reads as ok. Both page states are entered only after
    // a page was added, so back() exists.
    if (where_ == Where::kStart) {
      Halt(0, "no job-start block");
    } else if (where_ == Where::kPageStart || where_ == Where::kInPage) {
      Halt(size_, "the job ends inside page " + std::to_string(job_.pages.back().number));
    }
    return std::move(job_);
  }

 private:
  // Returns size_ so that Step can hand it on as the next position and end the loop.
  size_t Halt(uint64_t offset, std::string reason) {
    job_.stop = job_reader::Stop{offset, std::move(reason)};
    return size_;
  }

  // Whether a block the reader can take starts at pos.
  bool Takeable(size_t pos) const {
    // The tests run in this order because the length can be read only when the whole header is
    // there. The length is compared with the bytes left, not added to pos, so a huge one cannot
    // wrap.
    return size_ - pos >= kGrBlockHeaderSize && IsTag(data_[pos]) &&
           U32(data_ + pos + kGrBlockLengthOffset) <= size_ - pos - kGrBlockHeaderSize;
  }

  size_t Step(size_t pos) {
    if (!Takeable(pos)) {
      // Raw bytes are refused before the job head and between a page-start block and its 0xF0
      // block. Inside a page they are filed with it but do not enter its record stream.
      if (options_.raw && where_ != Where::kStart && where_ != Where::kPageStart) return Raw(pos);
      if (!IsTag(data_[pos]))
        return Halt(pos, "not a block: byte " + Hex(data_[pos]) +
                             (options_.raw ? "" : " (pass-through bytes are read with --raw)"));
      if (size_ - pos < kGrBlockHeaderSize) return Halt(pos, "block header cut short");
      // The tag and header passed the two tests above, so the length is the one cause left, and
      // the stop points at its field.
      return Halt(pos + kGrBlockLengthOffset,
                  "block length " + std::to_string(U32(data_ + pos + kGrBlockLengthOffset)) +
                      " past the end of the job");
    }
    Block b;
    b.offset = pos;
    b.tag = data_[pos];
    b.length = U32(data_ + pos + kGrBlockLengthOffset);
    b.payload_offset = pos + kGrBlockHeaderSize;
    // A refused block is not kept; Place has set the stop by then.
    if (!Place(&b)) return size_;
    const uint8_t* payload = data_ + b.payload_offset;
    if (b.tag == kGrBlockJobStart || b.tag == kGrBlockPageStart || b.tag == kGrBlockPageEnd)
      b.lines = SplitLines(payload, b.length);
    // The payload's place in the job goes along so that a fault found later in the joined stream
    // can be traced back to its byte.
    if (b.tag == kGrBlockRecords) stream_.Append(payload, b.length, b.payload_offset);
    const size_t next = b.payload_offset + b.length;
    Keep(std::move(b));
    // `b` has been moved from, so the tag is read from the stored block. Keep comes first so that
    // the page-end block stays in the result even when the walk finds a fault.
    if (job_.blocks.back().tag == kGrBlockPageEnd) EndPage(pos);
    return next;
  }

  // Pass-through bytes up to the next block the reader can take.
  size_t Raw(size_t pos) {
    // pos itself is known not to start a block, so at least one byte is taken. A raw byte ends the
    // run if it looks like a tag and a fitting length follows.
    size_t end = pos + 1;
    while (end < size_ && !Takeable(end)) ++end;
    Block b;
    b.offset = pos;
    b.payload_offset = pos;
    b.length = static_cast<uint32_t>(end - pos);
    // Before any page, the bytes stand for the first page of a
    // pass-through job.
    if (job_.pages.empty()) {
      Page page;
      page.number = 1;
      page.pass_through = true;
      job_.pages.push_back(std::move(page));
      // kBetween lets a page-start block follow directly, which then becomes page 2, and lets the
      // job end here without counting as cut off inside a page.
      where_ = Where::kBetween;
      pass_through_open_ = true;
    }
    Keep(std::move(b));
    return end;
  }

  // Runs after Place, so where_ is already the state behind the block: a page-start block is filed
  // under the page it has just opened.
  void Keep(Block b) {
    const bool raw_page = b.tag == 0 && pass_through_open_;
    // The first tagged block closes the pass-through page; raw bytes after it carry page 0 unless
    // they lie inside a page.
    if (b.tag != 0) pass_through_open_ = false;
    const bool in_page = raw_page || where_ == Where::kPageStart || where_ == Where::kInPage ||
                         b.tag == kGrBlockPageEnd;
    b.page = in_page ? job_.pages.back().number : 0;
    job_.blocks.push_back(std::move(b));
    if (in_page) job_.pages.back().blocks.push_back(job_.blocks.size() - 1);
  }

  // Checks the block against the order of a job and moves on.
  bool Place(Block* b) {
    auto wrong = [&](const char* expected) {
      Halt(b->offset, "block " + Hex(b->tag) + " where " + expected + " was expected");
      return false;
    };
    switch (b->tag) {
      case kGrBlockJobStart:
        if (where_ == Where::kPageStart || where_ == Where::kInPage)
          return wrong(where_ == Where::kPageStart ? "0xF0" : "0xF5 or 0xF1");
        // A job-start block after a page opens a new head, which may bring its own devmode block;
        // a further one in the same head does not reset the flag.
        if (where_ != Where::kHead) devmode_seen_ = false;
        where_ = Where::kHead;
        return true;
      case kGrBlockDevmode:
        if (where_ != Where::kHead) return wrong("a block of the job head or page");
        if (devmode_seen_) {
          Halt(b->offset, "a second devmode block in one job head");
          return false;
        }
        devmode_seen_ = true;
        return true;
      case kGrBlockPageStart:
        if (where_ != Where::kHead && where_ != Where::kBetween)
          return wrong(where_ == Where::kStart       ? "0xF3"
                       : where_ == Where::kPageStart ? "0xF0"
                                                     : "0xF5 or 0xF1");
        job_.pages.emplace_back();
        job_.pages.back().number = static_cast<int>(job_.pages.size());
        // Records do not run from one page into the next, so each page begins with an empty
        // stream.
        stream_ = RecordStream();
        where_ = Where::kPageStart;
        return true;
      case kGrBlockPageData:
        if (where_ != Where::kPageStart) return wrong("0xF4 before 0xF0, or another block");
        if (b->length != 0) {
          Halt(b->offset + kGrBlockLengthOffset,
               "0xF0 block of length " + std::to_string(b->length) + ", not 0");
          return false;
        }
        where_ = Where::kInPage;
        return true;
      case kGrBlockRecords:
      case kGrBlockPageEnd:
        if (where_ != Where::kInPage)
          return wrong(where_ == Where::kPageStart ? "0xF0" : "0xF3 or 0xF4");
        // The state stays kInPage for a page-end block too; EndPage moves it on once the block is
        // kept.
        return true;
      default:
        return false;
    }
  }

  // On a fault the records walked before it stay in the page. Halt's result can be dropped,
  // because Run's loop looks at job_.stop itself.
  void EndPage(size_t page_end_offset) {
    where_ = Where::kBetween;
    job_reader::Stop s;
    if (!WalkRecords(stream_, page_end_offset, &job_.pages.back().records, &s))
      Halt(s.offset, "page " + std::to_string(job_.pages.back().number) + ": " + s.reason);
  }

  const uint8_t* data_;
  size_t size_;
  ReadOptions options_;
  Job job_;
  Where where_ = Where::kStart;
  bool devmode_seen_ = false;
  bool pass_through_open_ = false;  // raw bytes still belong to page 1
  RecordStream stream_;
};

}  // namespace

Job ReadJob(const uint8_t* data, size_t size, const ReadOptions& options) {
  return Reader(data, size, options).Run();
}

Pixels ImagePixels(const Record& record) {
  Pixels px;
  if (record.opcode != kGrOpImage) return px;
  // The fields are read without a test because DecodeImage puts them in each image record and has
  // matched the record's length to them. A Record built by hand must keep to the same.
  const uint32_t bits = static_cast<uint32_t>(*record.Field("bits"));
  const uint32_t width = static_cast<uint32_t>(*record.Field("width"));
  const uint32_t rows = static_cast<uint32_t>(*record.Field("rows"));
  const size_t start = kGrImageHeaderSize + record.palette.size();
  const uint64_t row_bytes = GrImageRowBytes(width, bits);
  px.width = width;
  px.height = rows;
  px.bits = bits;
  px.values.reserve(size_t{width} * rows);
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* row = record.bytes.data() + start + y * row_bytes;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t v = 0;
      switch (bits) {
        case 1:
          // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it by 5.
          v = (row[x / 8] >> (7 - x % 8)) & 1;
          break;
        case 4:
          // Two pixels a byte, the even x in the high half.
          v = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
          break;
        case 8:
          v = row[x];
          break;
        default:  // blue, green, red
          // Stored bytes 10 20 30 (hex) give 0x302010.
          v = uint32_t{row[3 * x + 2]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x];
          break;
      }
      px.values.push_back(v);
    }
  }
  return px;
}

std::vector<uint8_t> GlyphBitmap(const Record& record) {
  size_t data_at = 0;
  if (record.opcode == kGrOpGlyphDownload) {
    data_at = kGrDownloadHeaderSize;
  } else if (record.opcode == kGrOpGlyphBitmapCached || record.opcode == kGrOpGlyphBitmapUncached) {
    data_at = kGrBitmapHeaderSize;
  } else {
    return {};
  }
  const uint64_t length = *record.Field("data");
  if (length == 0) return {};
  // Rows are whole bytes: width 10 and height 3 make 2 * 3 = 6 bytes.
  const uint64_t size = (*record.Field("width") + 7) / 8 * *record.Field("height");
  const uint8_t* data = record.bytes.data() + data_at;
  // Raw data was checked to be exactly `size` bytes long, so copying `length` bytes gives the
  // whole bitmap.
  if (*record.Field("format") == kGrGlyphRaw) return std::vector<uint8_t>(data, data + length);
  size_t bad = 0;
  return DecodeRunLength(data, length, size, &bad).value_or(std::vector<uint8_t>());
}

}  // namespace job_reader
