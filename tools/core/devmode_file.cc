#include "tools/core/devmode_file.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_convert.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/private_devmode.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/spool/spooler.h"
#include "tools/core/file_io.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// No devmode is this large; a larger file is not read.
constexpr size_t kMaxDevmodeFile = 64 * 1024;
// The refresh mode of a devmode that is handed on (as the import's own).
constexpr int kRefreshMode = 2;

// The dmFields bit of each public field a caller may set.
struct FieldBit {
  size_t offset;
  DWORD bit;
};
constexpr FieldBit kFieldBits[] = {
    {offsetof(DEVMODEW, dmOrientation), DM_ORIENTATION},
    {offsetof(DEVMODEW, dmPaperSize), DM_PAPERSIZE},
    {offsetof(DEVMODEW, dmPaperLength), DM_PAPERLENGTH},
    {offsetof(DEVMODEW, dmPaperWidth), DM_PAPERWIDTH},
    {offsetof(DEVMODEW, dmScale), DM_SCALE},
    {offsetof(DEVMODEW, dmCopies), DM_COPIES},
    {offsetof(DEVMODEW, dmDefaultSource), DM_DEFAULTSOURCE},
    {offsetof(DEVMODEW, dmPrintQuality), DM_PRINTQUALITY},
    {offsetof(DEVMODEW, dmColor), DM_COLOR},
    {offsetof(DEVMODEW, dmDuplex), DM_DUPLEX},
    {offsetof(DEVMODEW, dmYResolution), DM_YRESOLUTION},
    {offsetof(DEVMODEW, dmTTOption), DM_TTOPTION},
    {offsetof(DEVMODEW, dmCollate), DM_COLLATE},
    {offsetof(DEVMODEW, dmFormName), DM_FORMNAME},
    {offsetof(DEVMODEW, dmICMMethod), DM_ICMMETHOD},
    {offsetof(DEVMODEW, dmICMIntent), DM_ICMINTENT},
    {offsetof(DEVMODEW, dmMediaType), DM_MEDIATYPE},
    {offsetof(DEVMODEW, dmDitherType), DM_DITHERTYPE},
};

bool IsPublicField(const StgItemRow* row) {
  return StgTypeArea(row->type) == 1 && row->offset < kStgPublicDevmodeSize;
}

DWORD FieldBitOf(const StgItemRow* row) {
  for (const FieldBit& f : kFieldBits)
    if (f.offset == row->offset) return f.bit;
  return 0;
}

// The spooler's forms, level 1; empty when there are none.
std::vector<uint64_t> EnumForms(HANDLE printer, DWORD* count) {
  DWORD needed = 0;
  *count = 0;
  EnumFormsW(printer, 1, nullptr, 0, &needed, count);
  if (needed == 0) return {};
  // Aligned for the records the block holds.
  std::vector<uint64_t> block((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  if (!EnumFormsW(printer, 1, reinterpret_cast<LPBYTE>(block.data()), needed, &needed, count)) {
    *count = 0;
    return {};
  }
  return block;
}

// The form name of a paper code: built-in form n has paper code n + 1, the
// rule the spooler and the driver's form match keep. A custom size names no
// form.
void NameForm(HANDLE printer, DEVMODEW* dm) {
  DWORD count = 0;
  const std::vector<uint64_t> block = EnumForms(printer, &count);
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(block.data());
  const int code = dm->dmPaperSize;
  if ((dm->dmFields & DM_PAPERSIZE) != 0 && code >= 1 && static_cast<DWORD>(code) <= count &&
      forms[code - 1].pName != nullptr) {
    std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
    WStrCopy(dm->dmFormName, CCHFORMNAME, forms[code - 1].pName);
    dm->dmFields |= DM_FORMNAME;
  } else {
    std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
    dm->dmFields &= ~DM_FORMNAME;
  }
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadDevmodeFile(const std::string& path, std::string* error) {
  std::optional<std::string> read = ReadInputFile(path, kMaxDevmodeFile, error);
  if (!read) {
    if (error->find("too large") != std::string::npos)
      *error = "'" + path + "' is too large for a devmode";
    return std::nullopt;
  }
  return std::vector<uint8_t>(read->begin(), read->end());
}

std::optional<std::vector<uint8_t>> ReadDevmode(const std::string& path, std::string* error) {
  std::optional<std::vector<uint8_t>> read = ReadDevmodeFile(path, error);
  if (!read) return std::nullopt;
  const std::vector<uint8_t>& bytes = *read;
  if (bytes.size() < kStgMinPublicDevmodeSize) {
    *error = "cannot take in '" + path + "': level 0: too short for a devmode";
    return std::nullopt;
  }
  DEVMODEW head;
  std::memcpy(&head, bytes.data(), kStgMinPublicDevmodeSize);
  if (head.dmSize < kStgMinPublicDevmodeSize ||
      size_t{head.dmSize} + head.dmDriverExtra > bytes.size()) {
    *error = "cannot take in '" + path + "': level 0: not a devmode: dmSize " +
             std::to_string(head.dmSize) + " and dmDriverExtra " +
             std::to_string(head.dmDriverExtra) + " do not fit its " +
             std::to_string(bytes.size()) + " bytes";
    return std::nullopt;
  }
  // Bytes past its own size are no part of the devmode: a file that has
  // them is not the devmode it claims to be (cut from something else, or
  // two files run together), and taking its head alone would hide that.
  if (const size_t own = size_t{head.dmSize} + head.dmDriverExtra; own != bytes.size()) {
    *error = "cannot take in '" + path + "': its " + std::to_string(bytes.size()) +
             " bytes are not its dmSize " + std::to_string(head.dmSize) + " + dmDriverExtra " +
             std::to_string(head.dmDriverExtra);
    return std::nullopt;
  }
  return read;
}

std::string ReadDevmodeOption(const Args& args, std::vector<uint8_t>* bytes) {
  bytes->clear();
  const std::optional<std::string> devmode = args.Get("devmode");
  if (!devmode) return "";
  std::string error;
  auto read = ReadDevmode(*devmode, &error);
  if (!read) return error;
  *bytes = std::move(*read);
  return "";
}

std::string OpenWithDevmode(PrinterSession* session, const Args& args, const StgModuleOps* ui_ops) {
  std::vector<uint8_t> incoming;
  if (std::string error = ReadDevmodeOption(args, &incoming); !error.empty()) return error;
  const std::optional<std::string> devmode = args.Get("devmode");
  const bool graphics = args.Has("graphics");
  const std::string printer = *args.Get("printer");
  const bool ui = ui_ops != nullptr && args.Has("ui");
  if (std::string error = graphics ? session->OpenGraphics(printer)
                          : ui     ? session->OpenModule(printer, ui_ops)
                                   : session->Open(printer);
      !error.empty())
    return error;
  if (devmode) {
    if (std::string error = session->Merge(incoming, *devmode); !error.empty()) return error;
    // The merge keeps the context's form name; the devmode's paper names
    // it, so a change line never reports a form the input did not hold.
    if (StgContext* ctx = session->ctx(); ctx != nullptr && ctx->block != nullptr)
      NameForm(session->handle(), reinterpret_cast<DEVMODEW*>(ctx->block->bytes));
    return "";
  }
  if (graphics) return session->MergeNone();
  return "";
}

std::string FinishDevmode(PrinterSession& session,
                          const std::vector<const StgItemRow*>& requested) {
  StgContext* ctx = session.ctx();
  auto* live = reinterpret_cast<DEVMODEW*>(ctx->block->bytes);
  // The caller's own public values lead over the private settings they
  // mirror: kept across the refresh, then merged.
  std::vector<std::pair<const StgItemRow*, std::vector<BYTE>>> kept;
  DWORD marked = 0;
  for (const StgItemRow* row : requested) {
    if (!IsPublicField(row)) continue;
    const BYTE* at = StgMemberAddress(ctx, row);
    if (at == nullptr) continue;
    kept.emplace_back(row, std::vector<BYTE>(at, at + StgTypeSize(row->type)));
    marked |= FieldBitOf(row);
  }
  StgReapplyConstraints(ctx);
  StgRefreshPublicFields(live, ctx, kRefreshMode);
  for (const auto& [row, bytes] : kept)
    std::memcpy(StgMemberAddress(ctx, row), bytes.data(), bytes.size());
  // Marked on both sides, as a field the application set: the merge's
  // second stage brings a private setting in line only for fields both
  // hold.
  live->dmFields |= marked;
  std::vector<BYTE> own(ctx->block->bytes, ctx->block->bytes + kStgDevmodeSize);
  if (StgImportDevmode(ctx, reinterpret_cast<const DEVMODEW*>(own.data()), own.size(),
                       kStgImportMerge | kStgImportRefresh) == 0)
    return "cannot bring the devmode in line: not enough memory";
  // The devmode a caller gets names its printer, as the spooler's copy does.
  std::memset(live->dmDeviceName, 0, sizeof(live->dmDeviceName));
  WStrCopy(live->dmDeviceName, CCHDEVICENAME, Utf8ToUtf16(session.name()));
  NameForm(session.handle(), live);
  return "";
}

std::string WriteDevmode(const PrinterSession& session, const std::string& path) {
  const std::string_view bytes(reinterpret_cast<const char*>(session.ctx()->block->bytes),
                               kStgDevmodeSize);
  return WriteOutputFile(path, bytes);
}

// A devmode file taken in whole: its length must be its dmSize +
// dmDriverExtra.
std::optional<std::vector<uint8_t>> ReadWholeDevmode(const std::string& path, std::string* error) {
  return ReadDevmode(path, error);
}

// The settings of the printer with `devmode` (none: its own) taken in as
// an application's, to compare; an error text, empty on success.
std::string SettingsWithDevmode(const std::string& name, const std::vector<uint8_t>& devmode,
                                const char* what, SettingValues* values,
                                PrinterSession* session) {
  if (std::string e = session->Open(name); !e.empty()) return e;
  const std::vector<uint8_t> own =
      devmode.empty() && session->ctx()->block != nullptr
          ? std::vector<uint8_t>(session->ctx()->block->bytes,
                                 session->ctx()->block->bytes + kStgDevmodeSize)
          : devmode;
  if (std::string e = session->MergeFrom(own, what); !e.empty()) return e;
  *values = ComparableValues(session->ctx());
  return "";
}

std::string ShowWrittenDevmode(const std::string& name, const std::vector<uint8_t>& written,
                               const SettingValues& before, bool raw) {
  DEVMODEW head;
  if (written.size() < offsetof(DEVMODEW, dmFields) + sizeof(DWORD))
    return "the driver's devmode for '" + name + "' does not hold its own size";
  std::memcpy(&head, written.data(), offsetof(DEVMODEW, dmFields) + sizeof(DWORD));
  if (size_t{head.dmSize} + head.dmDriverExtra != written.size())
    return "the driver's devmode for '" + name + "' does not hold its own size";
  if (before.empty()) return {};
  PrinterSession session;
  SettingValues after;
  if (std::string error =
          SettingsWithDevmode(name, written, "the driver's devmode", &after, &session);
      !error.empty())
    return error;
  PrintChangedValues(session.ctx(), before, after, raw);
  return {};
}

}  // namespace tavo_cli
