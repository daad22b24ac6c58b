/*
 * Turns the spooler's files into records and back: the readers parse a file into a struct or
 * return nullopt, and the serializers build text under the same field names. Printers, printer
 * data and jobs refer to each other by a numeric id, while a folder key says where a printer lies
 * at the moment. Open handles carry both, so they find their printer again after a rename.
 * Removal, installation and the end of a job depend on the order of their renames and writes, and
 * the shared state is the files themselves, so callers hold the spooler lock throughout.
 */
#include "platform/spool/spooler_records.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/files/file_host.h"
#include "platform/files/interrupt_cleanup.h"
#include "platform/files/machine.h"
#include "platform/files/state_file.h"

namespace platform::spool {
namespace {

// Reads one line of data.txt as key, name, type and hex bytes, split at three tabs. Returns
// nullopt for anything malformed, and ReadDataFile then keeps the line as raw text, so a refusal
// here loses nothing.
std::optional<DataLine> ParseDataLine(std::string_view line) {
  std::string_view parts[4];
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    // The fourth part takes the whole rest of the line, so an empty value is valid: a line that
    // ends right after its third tab gives zero bytes.
    size_t tab = i < 3 ? line.find('\t', pos) : line.size();
    if (tab == std::string_view::npos) return std::nullopt;
    parts[i] = line.substr(pos, tab - pos);
    pos = tab + 1;
  }
  // A tab left in the last part means a fifth column, which this format does not have.
  if (parts[3].find('\t') != std::string_view::npos) return std::nullopt;
  DataLine d;
  d.parsed = true;
  auto key = Unescape(parts[0]);
  auto name = Unescape(parts[1]);
  auto type = ParseUnsigned(parts[2], UINT32_MAX);
  if (!key || !name || !type || key->empty() || name->empty()) return std::nullopt;
  // Two digits make one byte, so an odd count cannot be decoded. The size limit is checked on the
  // text, before any byte is stored.
  if (parts[3].size() % 2 != 0 || parts[3].size() / 2 > kMaxValueBytes) return std::nullopt;
  d.key = *key;
  d.name = *name;
  d.type = static_cast<DWORD>(*type);
  for (size_t i = 0; i < parts[3].size(); i += 2) {
    int hi = HexValue(parts[3][i]);
    int lo = HexValue(parts[3][i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The high digit comes first: "1F" gives 1 * 16 + 15 = 31. SaveData writes the bytes back in
    // hex after the type.
    d.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return d;
}

struct BuiltinForm {
  const char16_t* name;
  // 215900 stands for 215.9 mm, the 8.5 inches of Letter's width.
  LONG cx, cy;  // thousandths of a millimetre
};

// In paper-code order: entry i is the paper of code i + 1, as the devmode's
// dmPaperSize counts them.
constexpr BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},       {u"Letter Small", 215900, 279400},
    {u"Tabloid", 279400, 431800},      {u"Ledger", 431800, 279400},
    {u"Legal", 215900, 355600},        {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700},    {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},           {u"A4 Small", 210000, 297000},
    {u"A5", 148000, 210000},           {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},     {u"Folio", 215900, 330200},
    {u"Quarto", 215000, 275000},       {u"10x14", 254000, 355600},
    {u"11x17", 279400, 431800},        {u"Note", 215900, 279400},
    {u"Envelope #9", 98425, 225425},   {u"Envelope #10", 104775, 241300},
    {u"Envelope #11", 114300, 263525}, {u"Envelope #12", 120650, 279400},
    {u"Envelope #14", 127000, 292100}, {u"C size sheet", 431800, 558800},
    {u"D size sheet", 558800, 863600}, {u"E size sheet", 863600, 1117600},
    {u"Envelope DL", 110000, 220000},
};

// The position in the table is the paper code, so an entry added or dropped in the middle would
// shift the codes behind it. This catches a changed count, not a changed order.
static_assert(std::size(kBuiltinForms) == 27);

// Reads one line of forms.txt: the name, the width and height, then the left, top, right and
// bottom of the printable area. It checks the syntax and number ranges only; whether the sizes
// make sense is left to FormSizeValid.
std::optional<Form> ParseFormLine(std::string_view line) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (true) {
    size_t tab = line.find('\t', pos);
    // Empty parts are kept, so a trailing tab counts as one more column and makes the line fail
    // the test for seven.
    parts.push_back(
        line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos));
    if (tab == std::string_view::npos) break;
    pos = tab + 1;
  }
  if (parts.size() != 7) return std::nullopt;
  Form f;
  auto name = Unescape(parts[0]);
  if (!name || name->empty() || name->size() > kMaxFormNameChars) return std::nullopt;
  f.name = *name;
  LONG v[6];
  for (int i = 0; i < 6; ++i) {
    auto n = ParseSigned(parts[i + 1], INT32_MIN, INT32_MAX);
    if (!n) return std::nullopt;
    v[i] = static_cast<LONG>(*n);
  }
  f.cx = v[0];
  f.cy = v[1];
  // RECTL takes its members as left, top, right, bottom, which is also the column order in the
  // file.
  f.area = RECTL{v[2], v[3], v[4], v[5]};
  return f;
}

}  // namespace

// Splits "\\srv\prn" into "srv" and "prn": the search starts behind the two leading backslashes
// and finds the separator at index 5. An empty server, an empty printer or a further backslash
// gives nullopt.
std::optional<ConnectionParts> SplitConnectionName(std::u16string_view n) {
  if (n.size() < 2 || n[0] != u'\\' || n[1] != u'\\') return std::nullopt;
  size_t sep = n.find(u'\\', 2);
  if (sep == std::u16string_view::npos || sep == 2 || sep + 1 >= n.size()) return std::nullopt;
  if (n.find(u'\\', sep + 1) != std::u16string_view::npos) return std::nullopt;
  return ConnectionParts{std::u16string(n.substr(2, sep - 2)), std::u16string(n.substr(sep + 1))};
}

// Decides by form alone whether a name is local, a connection or unusable; it does not look
// whether such a printer exists. ReadPrinterFolder applies it to stored names too, so tightening a
// rule here makes printers already on disk unreadable.
NameKind ClassifyPrinterName(std::u16string_view n) {
  if (n.empty() || n.size() > kMaxPrinterNameChars || !IsStorableText(n)) return NameKind::kInvalid;
  for (char16_t c : n)
    if (c < 0x20 || c == 0x7F || c == u',') return NameKind::kInvalid;
  // Two leading backslashes commit the name to being a connection: "\\srv" without a printer part
  // is invalid, not a local name.
  if (n.size() >= 2 && n[0] == u'\\' && n[1] == u'\\')
    return SplitConnectionName(n) ? NameKind::kConnection : NameKind::kInvalid;
  // A backslash anywhere else is refused, which keeps local names and connections from being
  // confused.
  if (n.find(u'\\') != std::u16string_view::npos) return NameKind::kInvalid;
  return NameKind::kLocal;
}

// Builds the text of printer.ini. The devmode is left out because it is binary and has its own
// file, devmode.bin. Each field name here must match the one ReadPrinterFolder asks for, and the
// id is written in hexadecimal, the base in which it is read.
std::string SerializePrinter(const PrinterRecord& r) {
  std::string out = "# printer\n";
  out += "Id=" + Hex64(r.id) + "\n";
  PutText(&out, "Name", r.name);
  PutText(&out, "Share", r.share);
  PutText(&out, "Port", r.port);
  PutText(&out, "Driver", r.driver);
  PutText(&out, "Comment", r.comment);
  PutText(&out, "Location", r.location);
  PutText(&out, "SepFile", r.sep_file);
  PutText(&out, "PrintProcessor", r.print_processor);
  PutText(&out, "Datatype", r.datatype);
  PutText(&out, "Parameters", r.parameters);
  PutNumber(&out, "Attributes", r.attributes);
  PutNumber(&out, "Priority", r.priority);
  PutNumber(&out, "DefaultPriority", r.default_priority);
  PutNumber(&out, "StartTime", r.start_time);
  PutNumber(&out, "UntilTime", r.until_time);
  PutNumber(&out, "Status", r.status);
  return out;
}

// Only a readable file, a non-zero id and a valid name are required here; the other fields fall
// back to defaults when absent. DiagnosePrinter repeats these tests in the same order to explain a
// refusal, so the two must be changed together.
std::optional<PrinterRecord> ReadPrinterFolder(const std::string& dir) {
  std::string text;
  if (ReadHostFile(dir + "/printer.ini", kMaxRecordFileBytes, &text) != ReadStatus::kOk)
    return std::nullopt;
  Fields f = ParseFields(text);
  PrinterRecord r;
  // The count test comes first because operator[] on the map would insert an empty "Id" when there
  // is none.
  auto id = f.count("Id") ? ParseUnsigned(f["Id"], UINT64_MAX, 16) : std::nullopt;
  if (!id || *id == 0) return std::nullopt;
  r.id = *id;
  r.name = FieldText(f, "Name");
  if (ClassifyPrinterName(r.name) == NameKind::kInvalid) return std::nullopt;
  r.share = FieldText(f, "Share");
  r.port = FieldText(f, "Port");
  r.driver = FieldText(f, "Driver");
  r.comment = FieldText(f, "Comment");
  r.location = FieldText(f, "Location");
  r.sep_file = FieldText(f, "SepFile");
  r.print_processor = FieldText(f, "PrintProcessor");
  r.datatype = FieldText(f, "Datatype");
  r.parameters = FieldText(f, "Parameters");
  r.attributes = FieldNumber(f, "Attributes");
  // A record without a priority gets 1, the same default as in PrinterRecord, while the other
  // numbers are read without a default of their own here.
  r.priority = FieldNumber(f, "Priority", 1);
  r.default_priority = FieldNumber(f, "DefaultPriority");
  r.start_time = FieldNumber(f, "StartTime");
  r.until_time = FieldNumber(f, "UntilTime");
  r.status = FieldNumber(f, "Status");
  r.devmode = LoadDevmodeFile(dir + "/devmode.bin");
  return r;
}

// Reads the file afresh and applies the tests of ReadPrinterFolder one at a time, stopping at the
// first that fails. The text is walked once here for line numbers and once by ParseFields for the
// values.
std::optional<PrinterRecordDamage> DiagnosePrinter(const std::string& dir) {
  PrinterRecordDamage d;
  d.file = dir + "/printer.ini";
  std::string text;
  switch (ReadHostFile(d.file, kMaxRecordFileBytes, &text)) {
    case ReadStatus::kOk:
      break;
    case ReadStatus::kMissing:
      d.reason = "the printer's record is missing";
      return d;
    case ReadStatus::kError:
      d.reason = "the printer's record cannot be read or is too large";
      return d;
  }
  // The same reading as ParseFields (the last of a repeated name counts),
  // keeping the line of each field.
  std::map<std::string, std::pair<int, std::string>> at;
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    // The first equals sign ends the field name; later ones belong to the value.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    at[std::string(line.substr(0, eq))] = {number, std::string(line.substr(eq + 1))};
  }
  const Fields f = ParseFields(text);
  d.name = FieldText(f, "Name");
  // An unusable name is cleared, so the report never carries one, and the empty string serves
  // below as the mark of a bad Name line.
  if (ClassifyPrinterName(d.name) == NameKind::kInvalid) d.name.clear();
  const auto id_at = at.find("Id");
  if (id_at == at.end()) {
    d.line = number + 1;
    d.reason = "no Id line";
    return d;
  }
  const auto id = ParseUnsigned(id_at->second.second, UINT64_MAX, 16);
  if (!id || *id == 0) {
    d.line = id_at->second.first;
    d.reason = "Id is not a non-zero hexadecimal number";
    return d;
  }
  const auto name_at = at.find("Name");
  if (name_at == at.end()) {
    d.line = number + 1;
    d.reason = "no Name line";
    return d;
  }
  if (d.name.empty()) {
    d.line = name_at->second.first;
    d.reason = "Name is not a printer name";
    return d;
  }
  return std::nullopt;
}

// The printer installed under name, if any (its record must carry the name).
std::optional<PrinterRecord> FindPrinter(const std::string& spool, std::u16string_view name,
                                         std::string* key_out) {
  // The folder key is worked out from the name, so one folder is looked at and no listing is
  // needed. The name in the record is then compared as well, because the key alone does not prove
  // whose folder it is.
  std::string key = FolderKey(name);
  auto rec = LoadPrinter(PrinterDir(spool, key));
  if (!rec || !WStrIEqual(rec->name, name)) return std::nullopt;
  // The key is handed out only on success; otherwise *key_out keeps what it held.
  if (key_out) *key_out = key;
  return rec;
}

// Folders whose record does not load are left out without an error; DiagnosePrinter can say why.
// The result is ordered by printer name, not by folder key.
std::vector<KeyedPrinter> AllPrinters(const std::string& spool) {
  std::vector<KeyedPrinter> out;
  for (const std::string& key : ListFolder(PrintersDir(spool))) {
    if (auto rec = LoadPrinter(PrinterDir(spool, key))) out.push_back({key, std::move(*rec)});
  }
  std::sort(out.begin(), out.end(), [](const KeyedPrinter& a, const KeyedPrinter& b) {
    return WStrICmp(a.rec.name.c_str(), b.rec.name.c_str()) < 0;
  });
  return out;
}

// A missing file is an empty store; a file that cannot be read is an error.
ReadStatus ReadDataFile(const std::string& dir, DataStore* store) {
  // Emptied first, so a failed read leaves no lines from an earlier use of the store.
  store->lines.clear();
  std::string text;
  ReadStatus st = ReadHostFile(dir + "/data.txt", kMaxDataFileBytes, &text);
  if (st == ReadStatus::kMissing) return ReadStatus::kOk;
  if (st != ReadStatus::kOk) return st;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    // Blank lines and comments are dropped here and do not survive the next SaveData, unlike lines
    // that fail to parse.
    if (line.empty() || line[0] == '#') continue;
    if (auto d = ParseDataLine(line)) {
      store->lines.push_back(std::move(*d));
    } else {
      // With parsed left false, FindValue passes over this line and SaveData writes it back
      // unchanged, in its old place.
      DataLine raw;
      raw.raw = std::string(line);
      store->lines.push_back(std::move(raw));
    }
  }
  return ReadStatus::kOk;
}

// Writes the lines in the order of the store. The heading begins with '#', so ReadDataFile skips
// it and it does not pile up from one save to the next.
bool SaveData(const std::string& dir, const DataStore& store, DWORD* error) {
  std::string out = "# key\tname\ttype\tbytes\n";
  for (const DataLine& d : store.lines) {
    if (!d.parsed) {
      out += d.raw;
    } else {
      // Key and name are escaped because a tab or line end inside them would break the line apart;
      // ParseDataLine undoes it with Unescape.
      out += Escape(d.key) + "\t" + Escape(d.name) + "\t" + std::to_string(d.type) + "\t";
      for (uint8_t b : d.bytes) AppendHexByte(&out, b);
    }
    out += '\n';
  }
  return WriteStateFile(dir + "/data.txt", out, error);
}

// Returns the first match, or null. The pointer leads into the store's vector, so adding a value
// through PutValue can leave it dangling; use it before the store grows.
DataLine* FindValue(DataStore& store, std::u16string_view key, std::u16string_view name) {
  for (DataLine& d : store.lines)
    // The name first: most lines share the key.
    if (d.parsed && WStrIEqual(d.name, name) && WStrIEqual(d.key, key)) return &d;
  return nullptr;
}

const DataLine* FindValue(const DataStore& store, std::u16string_view key,
                          std::u16string_view name) {
  // The cast lets both overloads share one search. The search changes nothing, and the result is
  // const again, so a const store stays untouched.
  return FindValue(const_cast<DataStore&>(store), key, name);
}

// An existing value keeps its place and the spelling of its key and name; only the type and bytes
// are replaced. The change is in memory until SaveData writes the store.
void PutValue(DataStore& store, std::u16string_view key, std::u16string_view name, DWORD type,
              std::vector<uint8_t> bytes) {
  if (DataLine* d = FindValue(store, key, name)) {
    d->type = type;
    d->bytes = std::move(bytes);
    return;
  }
  DataLine d;
  d.parsed = true;
  d.key = std::u16string(key);
  d.name = std::u16string(name);
  d.type = type;
  d.bytes = std::move(bytes);
  store.lines.push_back(std::move(d));
}

std::string SerializeDriver(const DriverRecord& d) {
  std::string out = "# printer driver\n";
  PutText(&out, "Name", d.name);
  PutNumber(&out, "Version", d.version);
  PutText(&out, "Environment", d.environment);
  PutText(&out, "DriverPath", d.driver_path);
  PutText(&out, "DataFile", d.data_file);
  PutText(&out, "ConfigFile", d.config_file);
  PutText(&out, "HelpFile", d.help_file);
  std::u16string deps;
  // The dependent files are joined into one field, {"a.dll", "b.dll"} becoming "a.dll|b.dll". The
  // bar cannot occur in a Windows file name, so ReadDriverFile can split there again.
  for (size_t i = 0; i < d.dependent.size(); ++i) deps += (i ? u"|" : u"") + d.dependent[i];
  PutText(&out, "DependentFiles", deps);
  PutText(&out, "MonitorName", d.monitor);
  PutText(&out, "DefaultDataType", d.default_datatype);
  return out;
}

// The file is found by the name asked for, and the name inside it must agree, or the record is
// treated as not there.
std::optional<DriverRecord> ReadDriverFile(const std::string& spool, std::u16string_view name) {
  std::string text;
  if (ReadHostFile(DriverFile(spool, name), kMaxRecordFileBytes, &text) != ReadStatus::kOk)
    return std::nullopt;
  Fields f = ParseFields(text);
  DriverRecord d;
  d.name = FieldText(f, "Name");
  if (d.name.empty() || !WStrIEqual(d.name, name)) return std::nullopt;
  d.version = FieldNumber(f, "Version", kDriverVersion);
  d.environment = FieldText(f, "Environment");
  d.driver_path = FieldText(f, "DriverPath");
  d.data_file = FieldText(f, "DataFile");
  d.config_file = FieldText(f, "ConfigFile");
  d.help_file = FieldText(f, "HelpFile");
  d.monitor = FieldText(f, "MonitorName");
  d.default_datatype = FieldText(f, "DefaultDataType");
  std::u16string deps = FieldText(f, "DependentFiles");
  size_t pos = 0;
  while (pos < deps.size()) {
    size_t bar = deps.find(u'|', pos);
    if (bar == std::u16string::npos) bar = deps.size();
    // Empty pieces are dropped, so "a||b" gives two files and an empty field gives none.
    if (bar > pos) d.dependent.push_back(deps.substr(pos, bar - pos));
    pos = bar + 1;
  }
  return d;
}

std::optional<std::u16string> DriverFolder() {
  return NormalizeWinPath(MachineFact("DriverDirectory") + u"\\3");
}

// The full path of a driver file in the driver folder; any folder part
// given is dropped. nullopt for a name a file cannot have.
std::optional<std::u16string> DriverFilePath(const std::u16string& folder,
                                             std::u16string_view given) {
  // Both kinds of slash end a folder part: "C:\x/foo.dll" leaves "foo.dll". A path that ends in a
  // slash leaves nothing and is refused below.
  size_t cut = given.find_last_of(u"\\/");
  std::u16string_view base = cut == std::u16string_view::npos ? given : given.substr(cut + 1);
  if (base.empty() || base == u"." || base == u"..") return std::nullopt;
  std::u16string full = folder + u"\\" + std::u16string(base);
  auto norm = NormalizeWinPath(full);
  // Normalising must not change the name (no trailing dots, no bad characters).
  if (!norm || *norm != full) return std::nullopt;
  return full;
}

// A null or empty environment means the caller's own, which is this one.
bool IsOurEnvironment(LPCWSTR env) {
  return env == nullptr || *env == 0 || WStrIEqual(std::u16string_view(env), kEnvironment);
}

// The paper must have a size, and the printable area must be non-empty and lie within it. The area
// may reach the edge: 215900 by 279400 with the area 0, 0, 215900, 279400 passes.
bool FormSizeValid(const Form& f) {
  return f.cx > 0 && f.cy > 0 && f.area.left >= 0 && f.area.top >= 0 &&
         f.area.left < f.area.right && f.area.top < f.area.bottom && f.area.right <= f.cx &&
         f.area.bottom <= f.cy;
}

// The built-in forms come first, in paper-code order, and forms.txt adds to them. Names are not
// compared, so a user form with a built-in name appears as a second entry behind it. When
// forms.txt cannot be read, the built-in ones alone are returned.
std::vector<Form> AllForms(const std::string& spool, std::string* user_file) {
  std::vector<Form> out;
  for (const BuiltinForm& b : kBuiltinForms) {
    Form f;
    f.name = b.name;
    f.flags = FORM_BUILTIN;
    f.cx = b.cx;
    f.cy = b.cy;
    // A built-in form is printable over its whole sheet.
    f.area = RECTL{0, 0, b.cx, b.cy};
    out.push_back(f);
  }
  std::string text;
  if (ReadHostFile(spool + "/forms.txt", kMaxRecordFileBytes, &text) == ReadStatus::kOk) {
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + pos, end - pos);
      pos = end + 1;
      if (line.empty() || line[0] == '#') continue;
      // A damaged line is passed over (and kept in the file).
      if (auto f = ParseFormLine(line); f && FormSizeValid(*f)) out.push_back(std::move(*f));
    }
  }
  // Moved out last, because the parsing above works on views into this text.
  if (user_file) *user_file = std::move(text);
  return out;
}

// Builds the text of a .job file. The job's own id is written with PutNumber but the printer's id
// in hexadecimal, and LoadJob reads them back accordingly.
std::string SerializeJob(const JobRecord& j) {
  std::string out = "# job\n";
  PutNumber(&out, "Id", j.id);
  out += "PrinterId=" + Hex64(j.printer_id) + "\n";
  PutText(&out, "Document", j.document);
  PutText(&out, "User", j.user);
  PutText(&out, "Machine", j.machine);
  PutText(&out, "Datatype", j.datatype);
  PutNumber(&out, "Status", j.status);
  PutNumber(&out, "Pages", j.pages);
  PutNumber(&out, "Priority", j.priority);
  PutNumber(&out, "SubmittedMs", static_cast<uint64_t>(j.submitted_ms));
  return out;
}

std::optional<JobRecord> LoadJob(const std::string& spool, DWORD id) {
  std::string text;
  if (ReadHostFile(JobFile(spool, id, ".job"), kMaxRecordFileBytes, &text) != ReadStatus::kOk)
    return std::nullopt;
  Fields f = ParseFields(text);
  JobRecord j;
  j.id = FieldNumber(f, "Id");
  auto pid = f.count("PrinterId") ? ParseUnsigned(f["PrinterId"], UINT64_MAX, 16) : std::nullopt;
  // The id in the record must be the one in the file name, so a file copied or renamed to another
  // number is not taken for that job.
  if (j.id != id || !pid) return std::nullopt;
  j.printer_id = *pid;
  j.document = FieldText(f, "Document");
  j.user = FieldText(f, "User");
  j.machine = FieldText(f, "Machine");
  j.datatype = FieldText(f, "Datatype");
  j.status = FieldNumber(f, "Status");
  j.pages = FieldNumber(f, "Pages");
  j.priority = FieldNumber(f, "Priority", 1);
  // The upper limit is that of a signed 64-bit number, so the cast below cannot overflow. A
  // missing or unreadable time becomes 0.
  auto ms = f.count("SubmittedMs") ? ParseUnsigned(f["SubmittedMs"], INT64_MAX) : std::nullopt;
  j.submitted_ms = static_cast<int64_t>(ms.value_or(0));
  return j;
}

// Ids of the jobs on disk, ascending.
std::vector<DWORD> JobIds(const std::string& spool) {
  std::vector<DWORD> out;
  for (const std::string& name : ListFolder(JobsDir(spool))) {
    // The folder also holds next_id and the .devmode and .spl files; "12.job" gives 12, and a bare
    // ".job" is too short to carry a number.
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".job") != 0) continue;
    if (auto id = ParseUnsigned(std::string_view(name).substr(0, name.size() - 4), UINT32_MAX);
        id && *id != 0)
      out.push_back(static_cast<DWORD>(*id));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Reads the record of every job on disk to find those of one printer. Jobs come in ascending id
// order, and those that cannot be loaded are left out.
std::vector<JobRecord> JobsOfPrinter(const std::string& spool, uint64_t printer_id) {
  std::vector<JobRecord> out;
  for (DWORD id : JobIds(spool))
    if (auto j = LoadJob(spool, id); j && j->printer_id == printer_id) out.push_back(*j);
  return out;
}

// Counts for all printers in one pass over the jobs, cheaper than calling JobsOfPrinter for each.
// A printer without jobs has no entry, so look it up with find or expect 0.
std::map<uint64_t, DWORD> JobCounts(const std::string& spool) {
  std::map<uint64_t, DWORD> out;
  for (DWORD id : JobIds(spool))
    if (auto j = LoadJob(spool, id)) ++out[j->printer_id];
  return out;
}

int RemoveJobFiles(const std::string& spool, DWORD id) {
  int error = 0;
  // A file that is not there is no error, and a failure does not stop the loop: the remaining
  // files are still tried, and the first errno is kept.
  for (const char* ext : {".job", ".devmode", ".spl"})
    if (unlink(JobFile(spool, id, ext).c_str()) != 0 && errno != ENOENT && error == 0) error = errno;
  KeepJobFilesOnInterrupt(spool, id);
  return error;
}

void RemoveJobFilesOnInterrupt(const std::string& spool, DWORD id) {
  // All three names are listed whether or not the files exist yet, so this can be called before
  // the first of them is created.
  for (const char* ext : {".job", ".devmode", ".spl"})
    RegisterInterruptCleanup(JobFile(spool, id, ext));
}

void KeepJobFilesOnInterrupt(const std::string& spool, DWORD id) {
  for (const char* ext : {".job", ".devmode", ".spl"})
    UnregisterInterruptCleanup(JobFile(spool, id, ext));
}

// The next free job id (caller holds the lock exclusively).
std::optional<DWORD> TakeJobId(const std::string& spool, DWORD* error) {
  // The trailing slash makes the jobs folder itself count as a parent to be created.
  if (!EnsureParentDirs(JobsDir(spool) + "/")) {
    *error = GetLastError();
    return std::nullopt;
  }
  std::string text;
  // The result is not checked: an empty or unreadable counter ends up as 0 and is rebuilt below.
  ReadHostFile(JobsDir(spool) + "/next_id", 32, &text);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  uint64_t id = ParseUnsigned(text, UINT32_MAX).value_or(0);
  if (id == 0) {
    // Lost or damaged counter: continue behind the highest job on disk.
    std::vector<DWORD> ids = JobIds(spool);
    // Widened before adding, so that the highest 32-bit id gives 4294967296 instead of wrapping to
    // 0; the loop then starts again at 1.
    id = ids.empty() ? 1 : uint64_t{ids.back()} + 1;
  }
  for (int tries = 0; tries < 1000; ++tries, ++id) {
    // Id 0 is skipped on wrapping round, because a handle's job_id of 0 means no open document.
    if (id == 0 || id > UINT32_MAX) id = 1;
    if (!PathExists(JobFile(spool, static_cast<DWORD>(id), ".job"))) break;
  }
  uint64_t next = id >= UINT32_MAX ? 1 : id + 1;
  // The counter is stored before the id is handed out; if that fails, no id is given, so none is
  // used without the counter having moved past it.
  if (!WriteStateFile(JobsDir(spool) + "/next_id", std::to_string(next) + "\n", error))
    return std::nullopt;
  return static_cast<DWORD>(id);
}

// Converts milliseconds since 1970 to UTC, not local time: 1500 gives 00:00:01 and 500 ms on 1
// January 1970. A time that gmtime_r cannot express gives an all-zero result.
SYSTEMTIME ToSystemTime(int64_t unix_ms) {
  SYSTEMTIME st{};
  time_t secs = static_cast<time_t>(unix_ms / 1000);
  struct tm tm {};
  if (gmtime_r(&secs, &tm) == nullptr) return st;
  // struct tm counts years from 1900 and months from 0, SYSTEMTIME from year 0 and month 1; the
  // weekday starts at Sunday as 0 in both.
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  st.wMilliseconds = static_cast<WORD>(unix_ms % 1000);
  return st;
}

// Closing the descriptors also gives up their locks, so from here on the handle no longer marks
// its ended jobs as having a living writer.
PrinterHandle::~PrinterHandle() {
  CloseSpoolFile(this);
  for (const auto& [id, fd] : ended_jobs) close(fd);
}

void CloseSpoolFile(PrinterHandle* h) {
  if (h->spool_fd >= 0) close(h->spool_fd);
  // The -1 makes a second call harmless; closing the old number again could hit a file opened
  // since.
  h->spool_fd = -1;
  h->spool_unflushed = 0;
}

void ReleaseEndedJob(PrinterHandle* h, DWORD id) {
  const auto it = h->ended_jobs.find(id);
  if (it == h->ended_jobs.end()) return;
  close(it->second);
  // Erased along with the close, or the destructor would close the same number a second time. An
  // id the handle does not hold is ignored above.
  h->ended_jobs.erase(it);
}

// Common entry of every call on a printer handle: injected failures, the
// printer-gone switch, then the handle itself.
DWORD EnterHandle(HANDLE h, PrinterHandle** out) {
  // The two early returns leave *out unset, so a caller may use it only after ERROR_SUCCESS.
  if (auto e = TakeInjectedFailure()) return *e;
  if (PrinterGone()) return ERROR_INVALID_HANDLE;
  *out = LookupHandleAs<PrinterHandle>(h);
  return *out ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// The handle's printer, following a rename made through another handle;
// nullopt when it has been deleted. The caller holds the lock.
namespace {

// The handle's printer folder and its record as kept.
std::optional<std::string> FindFolder(PrinterHandle* h, std::shared_ptr<const PrinterRecord>* rec) {
  std::string dir = PrinterDir(h->spool, h->key);
  // The usual case: the printer is still under the key remembered in the handle. The id is
  // compared because, after a rename or removal, another printer may have taken that key.
  if (auto kept = SharedPrinter(dir); kept && kept->id == h->id) {
    *rec = std::move(kept);
    return dir;
  }
  HoldSpoolForRead();
  // Otherwise every printer folder is searched for the id, which a rename does not change.
  for (const std::string& key : ListFolder(PrintersDir(h->spool))) {
    std::string other = PrinterDir(h->spool, key);
    if (auto kept = SharedPrinter(other); kept && kept->id == h->id) {
      // Remembered in the handle, so the next call finds the printer at once without the search.
      h->key = key;
      *rec = std::move(kept);
      return other;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Located> Locate(PrinterHandle* h) {
  std::shared_ptr<const PrinterRecord> rec;
  std::optional<std::string> dir = FindFolder(h, &rec);
  if (!dir) return std::nullopt;
  // The record is copied, so the caller may change it without touching the one kept in memory for
  // others.
  return Located{std::move(*dir), *rec};
}

std::optional<std::string> LocateFolder(PrinterHandle* h) {
  std::shared_ptr<const PrinterRecord> rec;
  return FindFolder(h, &rec);
}

// No check is made that key and id belong together; both must come from the same printer. The
// fields not set here keep their defaults, among them an empty devmode, which stands for the
// printer's own.
HANDLE NewHandle(const std::string& spool, const std::string& key, uint64_t id, DWORD access) {
  auto* h = new PrinterHandle();
  h->spool = spool;
  h->key = key;
  h->id = id;
  h->access = access;
  return RegisterHandle(h);
}

// Writes a new printer's folder under a staging name and renames it into
// place, so a printer is installed whole or not at all.
bool InstallPrinterFolder(const std::string& spool, const std::string& key,
                          const PrinterRecord& rec, const DataStore& data) {
  std::string staging = PrintersDir(spool) + "/.new-" + Hex64(rec.id);
  // Clears what an earlier attempt with the same id may have left, so old files cannot end up in
  // the new printer.
  RemoveTree(staging);
  // Each step runs only if the one before it succeeded, and the rename comes last, when the folder
  // is complete. A rename onto a folder that has files in it fails, so an installed printer is not
  // overwritten.
  bool ok = MakeStateDirs(staging) &&
            WriteStateFile(staging + "/printer.ini", SerializePrinter(rec)) &&
            (rec.devmode.empty() || SaveDevmodeFile(staging + "/devmode.bin", rec.devmode)) &&
            SaveData(staging, data) && rename(staging.c_str(), PrinterDir(spool, key).c_str()) == 0;
  if (!ok) {
    RemoveTree(staging);
    return false;
  }
  // The rename changed the entries of the parent folder, so that is the one to sync.
  SyncStateDir(PrintersDir(spool));
  return true;
}

namespace {

// Renames `from` to `to` for a printer's removal: ERROR_SUCCESS, or the
// error (ERROR_FILE_NOT_FOUND when there is no `from`; a read-only file
// system is the folder's write protection).
DWORD MoveForRemoval(const std::string& from, const std::string& to) {
  if (TakeRemovalRenameFailure()) return ERROR_ACCESS_DENIED;
  if (rename(from.c_str(), to.c_str()) == 0) return ERROR_SUCCESS;
  return errno == EROFS ? ERROR_WRITE_PROTECT : ErrorFromErrno(errno);
}

}  // namespace

DWORD RemovePrinter(const std::string& spool, const std::string& key, uint64_t id) {
  // The printer and its jobs are moved into a folder no listing sees, each
  // by a rename, and only then removed: a rename that fails puts back those
  // made before it, so the printer stays whole with every job.
  const std::string folder = PrinterDir(spool, key);
  const std::string doomed = PrintersDir(spool) + "/.del-" + Hex64(NewId());
  if (DWORD e = MoveForRemoval(folder, doomed)) return e;
  // The jobs are found by the printer's id in the jobs folder, so moving the printer's own folder
  // first does not hide them.
  const std::vector<JobRecord> jobs = JobsOfPrinter(spool, id);
  std::vector<std::pair<std::string, std::string>> moved;  // from, to
  DWORD error = ERROR_SUCCESS;
  for (size_t i = 0; i < jobs.size() && error == ERROR_SUCCESS; ++i) {
    // The record first: a job without it is no job.
    for (const char* ext : {".job", ".devmode", ".spl"}) {
      const std::string from = JobFile(spool, jobs[i].id, ext);
      const std::string to = doomed + "/job-" + std::to_string(jobs[i].id) + ext;
      // ERROR_FILE_NOT_FOUND is passed over, since a job need not have all three files; any other
      // error ends both loops.
      const DWORD e = MoveForRemoval(from, to);
      if (e == ERROR_SUCCESS) {
        moved.emplace_back(from, to);
      } else if (e != ERROR_FILE_NOT_FOUND) {
        error = e;
        break;
      }
    }
  }
  if (error != ERROR_SUCCESS) {
    // Undone in reverse, so a job's .job file returns after its .spl and .devmode, and the job is
    // listed again only once these are back in place. The folder goes last, because the paths of
    // the moved files lead through its temporary name.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
      (void)rename(it->second.c_str(), it->first.c_str());
    (void)rename(doomed.c_str(), folder.c_str());
    return error;
  }
  // Past the point of undoing: the files have left their old names, so those names come off the
  // interrupt list.
  for (const JobRecord& j : jobs) KeepJobFilesOnInterrupt(spool, j.id);
  RunRemovalMovedHook();
  // Removed once nothing refers to it; what stays of it (a file the host
  // would not let go, or all of it after a kill) is hidden and no
  // printer's, and LeftRemovals finds it.
  RemoveTree(doomed);
  return ERROR_SUCCESS;
}

// Takes the texts of a PRINTER_INFO_2W into a record; null texts are left
// as they are. False when one is too long or cannot be stored.
bool TakePrinterTexts(const PRINTER_INFO_2W& in, PrinterRecord* rec) {
  struct Field {
    LPCWSTR src;
    std::u16string* dst;
    size_t max;
  };
  const Field fields[] = {
      {in.pShareName, &rec->share, kMaxPrinterNameChars},
      {in.pPortName, &rec->port, kMaxNameChars},
      {in.pComment, &rec->comment, kMaxTextChars},
      {in.pLocation, &rec->location, kMaxTextChars},
      {in.pSepFile, &rec->sep_file, MAX_PATH},
      {in.pPrintProcessor, &rec->print_processor, kMaxNameChars},
      {in.pDatatype, &rec->datatype, kMaxNameChars},
      {in.pParameters, &rec->parameters, kMaxTextChars},
  };
  for (const Field& f : fields) {
    if (f.src == nullptr) continue;
    auto text = BoundedText(f.src, f.max);
    if (!text) return false;
    *f.dst = std::move(*text);
  }
  return true;
}

DataStore InitialData(std::u16string_view server, std::u16string_view printer) {
  DataStore ds;
  PutValue(ds, kDsSpoolerKey, u"shortServerName", REG_SZ, TextBytes(server));
  PutValue(ds, kDsSpoolerKey, u"printerName", REG_SZ, TextBytes(printer));
  return ds;
}

// Checks a key or value name handed in for a change.
bool ValidDataName(LPCWSTR s, std::u16string* out) {
  auto text = BoundedText(s, kMaxNameChars);
  if (s == nullptr || !text || text->empty()) return false;
  *out = std::move(*text);
  return true;
}

// Ends the handle's open document: the job record loses its spooling
// state and keeps its page count. The caller holds the lock.
DWORD FinishJob(PrinterHandle* h) {
  DWORD id = h->job_id;
  // Cleared before anything can fail, so the handle has no open document afterwards whatever this
  // returns.
  h->job_id = 0;
  h->in_page = false;
  auto job = LoadJob(h->spool, id);
  if (!job) {
    CloseSpoolFile(h);
    return ERROR_INVALID_HANDLE;  // removed with its printer
  }
  // The descriptor is taken out of the handle, since it moves to ended_jobs; left there,
  // CloseSpoolFile would close it and drop the lock.
  int fd = h->spool_fd;
  h->spool_fd = -1;
  h->spool_unflushed = 0;
  if (fd < 0) {
    // With no file open in the handle, it is opened here to hold the lock. There is no O_CREAT, so
    // a missing spool file is not created; the job then ends without a lock.
    fd = open(JobFile(h->spool, id, ".spl").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) (void)flock(fd, LOCK_EX | LOCK_NB);
  }
  if (fd >= 0) {
    // The data is synced before the record loses its spooling state below, so the record does not
    // call a job finished ahead of its bytes.
    SyncFileData(fd);
    // Held until the job's bytes are taken: until then a clean-up must not
    // take the job for one whose writer was killed.
    if (!h->ended_jobs.emplace(id, fd).second) close(fd);
  }
  // Clears this one bit and leaves the other status flags as they were on disk.
  job->status &= ~JOB_STATUS_SPOOLING;
  job->pages = h->pages;
  // A whole job is the spooler's to keep, interrupted or not.
  KeepJobFilesOnInterrupt(h->spool, id);
  // The value returned if the write fails without reporting an error of its own.
  DWORD error = ERROR_WRITE_FAULT;
  return WriteStateFile(JobFile(h->spool, id, ".job"), SerializeJob(*job), &error) ? ERROR_SUCCESS
                                                                                   : error;
}

}  // namespace platform::spool
