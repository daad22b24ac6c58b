// `tavo dump JOB`: what a job stream holds, block by block and record by
// record, as the job reader (job_reader.h) reads and checks it.
//   block OFFSET TAG LENGTH       one line per block (TAG 0xF3 ..., or raw
//                                 for pass-through bytes), then its content
//                                 indented by two blanks: text, pjl, devmode
//   page N                        after a page's last block, then
//   record OFFSET 0xOP NAME f=v   one line per record
//   setting MEMBER=VALUE          with --settings, after a devmode block: the
//                                 settings the driver takes from it, after
//                                 "level N" and "reason: ..." for a block
//                                 below level 3 (as devmode check gives them)
// A job is outside input: it is read up to a bound; what the reader could
// not take ends the output with "tavo: JOB: offset N: reason" (exit 1).
// A devmode block is taken in as a printing application's devmode is, with
// the description and tables of a printer of the machine root (--printer,
// else the one its dmDeviceName names); one the driver takes nothing from is
// refused with its level and reason; a job without a devmode block is an
// error with --settings, and a --printer the machine lacks is refused
// before the job is read.
// Nothing secret is printed: the devmode block's bytes never, a secret
// setting as <secret>, a PJL value whose name holds PASSWORD, PASSWD, PIN or
// KEY as <secret>.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "common/format/job_stream_format.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/base/wstr.h"
#include "tools/core/commands.h"
#include "tools/core/file_io.h"
#include "tools/core/job_reader.h"
#include "tools/core/number_words.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

using job_reader::Block;
using job_reader::Job;
using job_reader::Page;
using job_reader::Record;

// Far above any job the driver writes for one document; a bound keeps a
// stray huge file from taking the machine's memory.
constexpr size_t kMaxJobBytes = size_t{1} << 30;

// Through the tool's one reader of inputs: a pipe, device or folder is
// refused at once instead of hanging the dump or being read as a job.
std::optional<std::vector<uint8_t>> ReadJobFile(const std::string& path, std::string* error) {
  std::optional<std::string> read = ReadInputFile(path, kMaxJobBytes, error);
  if (!read) return std::nullopt;
  return std::vector<uint8_t>(read->begin(), read->end());
}

// Bytes outside 0x20-0x7E as <XX>; with `one_word`, blanks too.
std::string Shown(const std::string& bytes, bool one_word = false) {
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<uint8_t>(ch);
    if (c >= 0x20 && c <= 0x7E && !(one_word && c == ' ')) {
      out += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

bool IsSecretName(const std::string& name) {
  std::string upper;
  for (const char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  for (const char* word : {"PASSWORD", "PASSWD", "PIN", "KEY"})
    if (upper.find(word) != std::string::npos) return true;
  return false;
}

std::string Tag(uint8_t tag) {
  if (tag == 0) return "raw";
  char hex[8];
  std::snprintf(hex, sizeof(hex), "0x%02X", tag);
  return hex;
}

void PrintBlock(const Job& job, const std::vector<uint8_t>& bytes, const Block& b) {
  std::printf("block %llu %s %u\n", static_cast<unsigned long long>(b.offset), Tag(b.tag).c_str(),
              b.length);
  for (const job_reader::TextLine& line : b.lines) {
    if (!line.is_pjl) {
      std::printf("  text %s\n", Shown(line.bytes).c_str());
    } else if (line.name.empty()) {
      std::printf("  pjl %s\n", Shown(line.bytes.substr(5)).c_str());
    } else {
      const std::string value = IsSecretName(line.name) ? "<secret>" : Shown(line.value);
      const std::string command = line.command == "SET" ? "" : Shown(line.command) + " ";
      std::printf("  pjl %s%s = %s\n", command.c_str(), Shown(line.name).c_str(), value.c_str());
    }
  }
  if (b.tag == kGrBlockDevmode) {
    // The devmode's own fields only: its bytes may hold secrets.
    std::printf("  devmode length %u\n", b.length);
    const std::vector<uint8_t> devmode(bytes.begin() + b.payload_offset,
                                       bytes.begin() + b.payload_offset + b.length);
    PrintDevmodeFields(devmode, "  devmode ");
  }
  (void)job;
}

std::string Joined(const std::vector<int64_t>& values, size_t from, size_t count) {
  std::string out;
  for (size_t i = from; i < from + count && i < values.size(); ++i)
    out += (out.empty() ? "" : ",") + std::to_string(values[i]);
  return out.empty() ? "-" : out;
}

// A colour of a brush-colour record as RRGGBB: its three bytes are red,
// green and blue in that order.
std::string Rgb(int64_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", static_cast<unsigned>(value & 0xFF),
                static_cast<unsigned>((value >> 8) & 0xFF),
                static_cast<unsigned>((value >> 16) & 0xFF));
  return text;
}

void PrintRecord(const Record& r) {
  std::string line = "record " + std::to_string(r.offset) + " " + Tag(r.opcode) + " " + r.name;
  for (const auto& [name, value] : r.fields) {
    const bool colour =
        r.opcode == kGrOpBrushColor && (name == "fg" || name == "bg" || name == "third");
    line += " " + name + "=" + (colour ? Rgb(value) : std::to_string(value));
  }
  if (r.opcode == kGrOpFont || r.opcode == kGrOpDeviceFont) line += " face=" + Shown(r.face, true);
  if (r.opcode == kGrOpTextRun) {
    const size_t count = static_cast<size_t>(*r.Field("count"));
    const size_t advances = *r.Field("per-char") ? count : 1;
    line += " advances=" + Joined(r.values, 0, advances);
    line += " codes=" + Joined(r.values, advances, count);
  }
  std::printf("%s\n", line.c_str());
}

// The dmDeviceName of a devmode (32 UTF-16 characters at its start), cut at
// its terminator; empty when the devmode is shorter.
std::u16string DeviceName(const std::vector<uint8_t>& devmode) {
  constexpr size_t kDeviceNameChars = 32;
  std::u16string name;
  if (devmode.size() < 2 * kDeviceNameChars) return name;
  for (size_t i = 0; i < kDeviceNameChars; ++i) {
    const char16_t c = static_cast<char16_t>(devmode[2 * i] | devmode[2 * i + 1] << 8);
    if (c == 0) break;
    name += c;
  }
  return name;
}

// --settings: the devmode settings (area 1) the driver takes from a devmode
// block. An error text, empty on success.
std::string PrintBlockSettings(const Args& args, const std::string& path,
                               const std::vector<uint8_t>& bytes, const Block& b) {
  const std::vector<uint8_t> devmode(bytes.begin() + b.payload_offset,
                                     bytes.begin() + b.payload_offset + b.length);
  // The block's own device name only ever selects a printer the machine has.
  const std::optional<std::string> given = args.Get("printer");
  const std::string printer = given ? *given : FindInstalledPrinter(DeviceName(devmode));
  if (printer.empty()) return path + ": no printer to read the settings with; give --printer NAME";
  PrinterSession session;
  if (std::string error = session.Open(printer); !error.empty()) return error;
  const std::string what = "the devmode block at offset " + std::to_string(b.offset);
  if (std::string error = session.MergeFrom(devmode, what); !error.empty())
    return path + ": " + error;
  // A block taken only in part says how far, as devmode check does: below
  // level 3 its private part was converted or not taken at all.
  if (const StgDevmodeVerdict v = StgCheckDevmode(devmode.data(), devmode.size());
      v.level < kStgDevmodeCurrent) {
    std::printf("  level %d\n", v.level);
    if (v.reason != nullptr) std::printf("  reason: %s\n", v.reason);
  }
  const StgContext* ctx = session.ctx();
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if (StgTypeArea(row->type) != 1 || !HoldsStoredValue(ctx, row)) continue;
    std::printf("  setting %s=%s\n", MemberName(ctx, row).c_str(),
                ValueNameText(ctx, row, TextStyle::kPlain).c_str());
  }
  return "";
}

void PrintSummaryPage(const Page& p) {
  std::map<uint8_t, size_t> counts;
  for (const Record& r : p.records) ++counts[r.opcode];
  std::string line =
      "page " + std::to_string(p.number) + " records " + std::to_string(p.records.size());
  for (const auto& [op, n] : counts) line += " " + Tag(op) + "=" + std::to_string(n);
  std::printf("%s\n", line.c_str());
}

}  // namespace

int CmdDump(const Args& args) {
  const std::string& path = args.positional[0];
  int page_wanted = 0;
  if (const auto page = args.Get("page")) {
    int64_t n = 0;
    if (int rc = ReadNumberWord("dump", "--page", *page, 1, INT32_MAX, &n); rc != kExitOk)
      return rc;
    page_wanted = static_cast<int>(n);
  }
  const bool settings = args.Has("settings");
  if (settings && (args.Has("summary") || page_wanted != 0))
    return UsageError("dump", "--settings lists the devmode blocks; not with --summary or --page");
  if (!settings && args.Has("printer"))
    return UsageError("dump", "--printer is for reading --settings");
  // A printer given is checked before the job is read, devmode block or
  // not.
  if (const auto printer = args.Get("printer");
      printer && FindInstalledPrinter(Utf8ToUtf16(*printer)).empty())
    return Fail(NoPrinterNamed(*printer));
  std::string error;
  const auto bytes = ReadJobFile(path, &error);
  if (!bytes) return Fail(error);
  const Job job = job_reader::ReadJob(*bytes, {.raw = args.Has("raw")});

  if (args.Has("summary")) {
    if (page_wanted == 0) {
      std::printf("bytes %llu\nblocks %zu\npages %zu\n", static_cast<unsigned long long>(job.size),
                  job.blocks.size(), job.pages.size());
    }
    for (const Page& p : job.pages)
      if (page_wanted == 0 || p.number == page_wanted) PrintSummaryPage(p);
  } else {
    size_t devmode_blocks = 0;
    for (size_t i = 0; i < job.blocks.size(); ++i) {
      const Block& b = job.blocks[i];
      if (page_wanted != 0 && b.page != page_wanted) continue;
      PrintBlock(job, *bytes, b);
      if (settings && b.tag == kGrBlockDevmode) {
        ++devmode_blocks;
        // Standard output first, so the error line follows what was read.
        std::fflush(stdout);
        if (std::string error = PrintBlockSettings(args, path, *bytes, b); !error.empty())
          return Fail(error);
      }
      const Page* p = b.page != 0 ? job.FindPage(b.page) : nullptr;
      if (p == nullptr || p->blocks.empty() || p->blocks.back() != i) continue;
      // A page still open when the reading stopped has no end to print at.
      const bool ended = job.blocks[i].tag == kGrBlockPageEnd || p->pass_through;
      if (!ended) continue;
      std::printf("page %d\n", p->number);
      for (const Record& r : p->records) PrintRecord(r);
    }
    // Asked for settings, a job without a devmode block has none to show.
    if (settings && devmode_blocks == 0 && !job.stop)
      return Fail(path + ": no devmode block: the job carries no settings to show");
  }
  if (job.stop)
    return Fail(path + ": offset " + std::to_string(job.stop->offset) + ": " + job.stop->reason);
  if (page_wanted != 0 && job.FindPage(page_wanted) == nullptr)
    return Fail(path + ": no page " + std::to_string(page_wanted));
  return kExitOk;
}

}  // namespace tavo_cli
