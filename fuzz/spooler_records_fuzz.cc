// libFuzzer target: the spooler's record files as it reads them - a
// printer's "printer.ini" and "devmode.bin", its printer data "data.txt",
// a driver's record, "forms.txt" and a job's record - in a spool folder of
// their own. The damage report agrees with the reader (a record is refused
// exactly when a reason is given), and what a reader took, written by its
// writer and read again, is the same.
//
// The first byte chooses the file the rest becomes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/scratch.h"
#include "platform/base/wstr.h"
#include "platform/files/state_file.h"
#include "platform/spool/spooler_records.h"
#include "platform/spool/spooler_store.h"

namespace spool = platform::spool;

namespace {

using fuzz_scratch::Fail;

// Made on the first call and kept for the whole run, so inputs share one folder: each overwrites
// its predecessor's files, and whatever it doesn't overwrite or remove is still there for the
// next.
const std::string& Spool() {
  static const std::string dir = [] {
    std::string pattern = fuzz_scratch::MakeFolder("spooler");
    for (const char* sub : {"/printers/p", "/drivers", "/jobs"})
      if (!platform::MakeStateDirs(pattern + sub)) Fail("no folder", pattern + sub);
    return pattern;
  }();
  return dir;
}

// A failed write stops the run, since the reader would otherwise be judged on bytes left by an
// earlier input.
void Write(const std::string& path, std::string_view bytes) {
  if (!platform::WriteStateFile(path, bytes)) Fail("cannot write", path);
}

// `text` becomes devmode.bin when `devmode` is set, else printer.ini; the folder is read as a
// whole either way, so the other file counts too.
void Printer(const std::string& dir, std::string_view text, bool devmode) {
  Write(dir + (devmode ? "/devmode.bin" : "/printer.ini"), text);
  const std::optional<spool::PrinterRecord> read = spool::ReadPrinterFolder(dir);
  const std::optional<spool::PrinterRecordDamage> damage = spool::DiagnosePrinter(dir);
  // Equal means both or neither: a record taken despite a reported damage, or one refused without
  // a reason.
  if (read.has_value() == damage.has_value())
    Fail("the damage report and the reader disagree", damage ? damage->reason : "no reason");
  if (!read) return;
  // The comparison is between two serialized forms, not with the input, so a reader may drop or
  // normalize what it was given as long as the result is stable.
  const std::string written = spool::SerializePrinter(*read);
  Write(dir + "/printer.ini", written);
  const std::optional<spool::PrinterRecord> again = spool::ReadPrinterFolder(dir);
  // Only printer.ini was rewritten, so the devmode is compared separately.
  if (!again || spool::SerializePrinter(*again) != written || again->devmode != read->devmode)
    Fail("a printer record reads otherwise written back", written);
}

// One comparable text for a whole store: a parsed line with key K, name N, type 4 and bytes "ab"
// gives "+K\tN\t4\tab", an unparsed one "-" and its raw text. Lines that did not parse must
// therefore survive saving as well.
std::string DataText(const spool::DataStore& store) {
  std::string out;
  for (const spool::DataLine& d : store.lines) {
    out += d.parsed
               ? "+" + Utf16ToUtf8(d.key) + "\t" + Utf16ToUtf8(d.name) + "\t" +
                     std::to_string(d.type) + "\t" + std::string(d.bytes.begin(), d.bytes.end())
               : "-" + d.raw;
    out += '\n';
  }
  return out;
}

void Data(const std::string& dir, std::string_view text) {
  Write(dir + "/data.txt", text);
  spool::DataStore store;
  if (spool::ReadDataFile(dir, &store) != spool::ReadStatus::kOk) return;
  if (!spool::SaveData(dir, store)) Fail("cannot save the data", dir);
  spool::DataStore again;
  if (spool::ReadDataFile(dir, &again) != spool::ReadStatus::kOk ||
      DataText(again) != DataText(store))
    Fail("printer data reads otherwise written back", DataText(store));
}

void Driver(const std::string& spool_dir, std::string_view text) {
  const std::u16string name = u"Fuzz Driver";
  // The reader gets only the name, so the file must lie under the key derived from it.
  const std::string path = spool_dir + "/drivers/" + spool::FolderKey(name) + ".ini";
  Write(path, text);
  const std::optional<spool::DriverRecord> read = spool::ReadDriverFile(spool_dir, name);
  if (!read) return;
  const std::string written = spool::SerializeDriver(*read);
  Write(path, written);
  const std::optional<spool::DriverRecord> again = spool::ReadDriverFile(spool_dir, name);
  if (!again || spool::SerializeDriver(*again) != written)
    Fail("a driver record reads otherwise written back", written);
}

void Job(const std::string& spool_dir, std::string_view text) {
  // The 7 in the file name is the id passed to LoadJob below.
  const std::string path = spool_dir + "/jobs/7.job";
  Write(path, text);
  const std::optional<spool::JobRecord> read = spool::LoadJob(spool_dir, 7);
  // Runs before the early return, so a refused record is also in the folder when the ids are
  // gathered; the result is not needed.
  spool::JobIds(spool_dir);
  if (!read) return;
  const std::string written = spool::SerializeJob(*read);
  Write(path, written);
  const std::optional<spool::JobRecord> again = spool::LoadJob(spool_dir, 7);
  if (!again || spool::SerializeJob(*again) != written)
    Fail("a job record reads otherwise written back", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string& spool_dir = Spool();
  const std::string printer = spool_dir + "/printers/p";
  // Byte 8, for example, gives 8 % 6 = 2, the printer data; 5 falls to the default, the job.
  switch (data[0] % 6) {
    case 0:
      Printer(printer, text, false);
      break;
    case 1:
      // A fixed printer.ini replaces whatever an earlier input left, so the outcome depends on the
      // devmode bytes.
      Write(printer + "/printer.ini", "Id=1\nName=Fuzz\n");
      Printer(printer, text, true);
      // Without this, a later printer.ini input would be read together with this devmode.
      std::remove((printer + "/devmode.bin").c_str());
      break;
    case 2:
      Data(printer, text);
      break;
    case 3:
      Driver(spool_dir, text);
      break;
    case 4: {
      // Forms are only read, not written back; the check is that each one listed has a name.
      Write(spool_dir + "/forms.txt", text);
      std::string user;
      for (const spool::Form& f : spool::AllForms(spool_dir, &user))
        if (f.name.empty()) Fail("a form without a name", user);
      break;
    }
    default:
      Job(spool_dir, text);
      break;
  }
  return 0;
}
