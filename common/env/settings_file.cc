// The transfer engine: section choice, the entry filters, the header and
// lock checks, the printer-wide section and setting ranges.
#include "common/env/settings_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/dsc/queries.h"
#include "common/env/directories.h"
#include "common/env/ini_edit.h"
#include "common/env/ini_paths.h"
#include "common/env/ini_text.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/env/settings_file_engine.h"
#include "common/env/settings_file_text.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/static_tables.h"
#include "common/stg/sys_locks.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "common/stg/upper_floor.h"
#include "platform/base/wstr.h"
#include "platform/store/ini.h"

namespace env_settings_file {

PrinterNameSlot::PrinterNameSlot(StgContext* ctx) : ctx_(ctx) {
  // Filled from the spooler first, so the name kept is the real one.
  WStrCopy(saved_, kStgNameChars, EnvGetPrinterName(ctx));
}

PrinterNameSlot::~PrinterNameSlot() { Restore(); }

void PrinterNameSlot::Set(LPCWSTR name) {
  if (ctx_ != nullptr && ctx_->ws != nullptr)
    WStrCopy(ctx_->ws->printer_name, kStgNameChars, name != nullptr ? name : u"");
}

void PrinterNameSlot::Restore() { Set(saved_); }

MutexScope::MutexScope(const StgContext* ctx) : ctx_(ctx) { EnvLockGlobalMutex(ctx_); }
MutexScope::~MutexScope() { EnvUnlockGlobalMutex(ctx_); }

void ChooseSection(StgContext* ctx, uint32_t flags, LPWSTR out, size_t capacity) {
  const bool read = (flags & kEnvFileRead) != 0;
  const bool write = (flags & kEnvFileWrite) != 0;
  LPCWSTR name = EnvGetPrinterSectionName(ctx);
  if ((flags & kEnvFileCopy) != 0 && read) {
    name = EnvGetLanguageSectionName(ctx);
  } else if ((flags & kEnvFileCopy) != 0 && write) {
    name = EnvGetPrinterSectionName(ctx);
  } else if ((flags & kEnvFileText) != 0 && read) {
    name = EnvGetLanguageSectionName(ctx);
  } else if ((flags & kEnvFileRsdSection) != 0) {
    name = kEnvRsdSection;
  }
  WStrCopy(out, capacity, name);
  EnvMapSectionName(out);
}

}  // namespace env_settings_file

using env_settings_file::ChooseSection;
using env_settings_file::kCustomMediaFeatureBit;
using env_settings_file::kPrinterWideFirst;
using env_settings_file::kPrinterWideLast;

namespace {

// Entries a transfer visits without flag 0x100: the first 1249 rows.
constexpr uint32_t kFirstEntries = 1249;
constexpr uint32_t kStateEntriesFirst = kStgIdIniFileName;  // 697, the private header on
constexpr uint32_t kStateEntriesLast = 914;
constexpr uint32_t kStampFirst = kStgIdWmLinePitch;                 // 1022
constexpr uint32_t kStampLast = kStgIdWmSecretPattern;              // 1032
constexpr uint32_t kCustomSizeFirst = kStgIdFreeSizeName;           // 915
constexpr uint32_t kSourceCustomSizeFirst = kStgIdSrcFreeSizeName;  // 920
constexpr uint32_t kCustomSizeCount = 5;
constexpr uint32_t kAuthFirst = kStgIdAuthenticationPassword;      // 1113
constexpr uint32_t kAuthLast = kStgIdChkAuthenticationNetworkKey;  // 1116
constexpr uint32_t kLockSummaryFirst = kStgIdLock000Info;          // 1201
constexpr uint32_t kLockSummaryLast = kLockSummaryFirst + 15;      // 1216
constexpr uint32_t kPrinterWideGroup = 5;
constexpr uint32_t kFontTableFirst = kStgIdFontTableNum;          // 10004
constexpr uint32_t kFontTableLast = kStgIdOptionFont;             // 10009
constexpr uint32_t kLockBitsFirst = kStgIdLock000InfoBitDefault;  // 10418
constexpr uint32_t kCustomMediaFirst = kStgIdCustomMediaDataNum;  // 1495
constexpr uint32_t kCustomMediaLast = kStgIdMedia16NameCharSet;   // 1543
constexpr uint64_t kPresetMarks = 0xc;
constexpr uint64_t kQualityMarks = 0x30;
constexpr uint64_t kStampMarks = 0xc0;
constexpr uint32_t kHeaderMissing = 0xffff;
constexpr uint32_t kConversionFloor = 300;
constexpr uint32_t kHeaderRefusedString = 10023;
constexpr uint32_t kLockRefusedString = 12041;
// The lock check reads a value of up to 260 characters.
constexpr size_t kLockValueChars = 261;
// A number's text is at most a sign and ten digits; longer counts as cut.
constexpr size_t kNumberChars = 24;
// Room for one key line beyond the value: key (260 characters, three bytes
// each), "=", "\r\n" and the terminator.
constexpr size_t kLineOverhead = 260 * 3 + 4;

bool In(uint32_t id, uint32_t first, uint32_t last) { return id >= first && id <= last; }
uint32_t IdOf(const StgItemRow* row) { return static_cast<uint32_t>(row->id); }
bool IsDrivePath(LPCWSTR path) { return path != nullptr && path[0] != 0 && path[1] == u':'; }
bool IsSecret(const StgItemRow* row) { return (row->state & kStgCategorySecret) != 0; }

// The settings secret in every direction, also where the row is not marked.
bool IsSecretId(uint32_t id) {
  return id == kStgIdJOBPassword || id == kStgIdStoredPassword || id == kStgIdSavePrintPassword ||
         id == kStgIdPrintAndSavePassword || In(id, kAuthFirst, kAuthLast);
}

// The row's type word and key, and its section, changed for one call.
class EntryOverride {
 public:
  EntryOverride(const StgItemRow* row, LPCWSTR section, LPCWSTR key)
      : row_(const_cast<StgItemRow*>(row)), section_(row->ini_section), key_(row->ini_key) {
    row_->ini_section = section;
    row_->ini_key = key;
  }
  ~EntryOverride() {
    row_->ini_section = section_;
    row_->ini_key = key_;
  }
  EntryOverride(const EntryOverride&) = delete;
  EntryOverride& operator=(const EntryOverride&) = delete;

 private:
  StgItemRow* row_;
  const WCHAR* section_;
  const WCHAR* key_;
};

// A section's text, grown as lines are added, so it is never cut.
class SectionText {
 public:
  SectionText() : bytes_(4096, 0) {}
  // Room for one more line of a member of `size` bytes.
  EnvIniSectionText* Reserve(size_t size) {
    const size_t need = offset_ + size * 3 + kNumberChars + kLineOverhead;
    if (bytes_.size() < need) bytes_.resize(need * 2, 0);
    view_ = {bytes_.data(), bytes_.size(), &offset_};
    return &view_;
  }
  std::string Take() const { return std::string(bytes_.data(), offset_); }

 private:
  std::vector<char> bytes_;
  DWORD offset_ = 0;
  EnvIniSectionText view_{};
};

// The "key=value" lines of an 8-bit section text as the edits of its keys.
std::vector<EnvIniKeyEdit> KeyEdits(const std::string& text) {
  std::vector<EnvIniKeyEdit> edits;
  std::vector<WCHAR> wide(text.size() + 1, 0);
  EnvAnsiToWide(wide.data(), text.c_str(), static_cast<int>(wide.size()));
  const std::u16string_view all(wide.data());
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find(u'\n', at);
    if (end == std::u16string_view::npos) end = all.size();
    std::u16string_view line = all.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    const size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) continue;
    edits.push_back(
        {std::u16string(line.substr(0, equals)), std::u16string(line.substr(equals + 1))});
  }
  return edits;
}

// Where an entry's value comes from on reading: the section's text in
// memory with its cursor, else the file itself.
struct ReadSource {
  LPCWSTR file;
  LPCWSTR section;
  const char* body;
  DWORD* cursor;
};

// Reads the raw value of `key` into `out` without moving the cursor; false
// when the key is missing.
bool PeekValue(const ReadSource& src, LPCWSTR key, std::vector<WCHAR>* out) {
  // A control character cannot be a value the engine takes, so it marks
  // "missing".
  static constexpr WCHAR kMissing[] = u"\x01";
  if (src.body != nullptr) {
    DWORD cursor = *src.cursor;
    EnvReadIniTextValue(key, kMissing, out->data(), out->size(), src.body, &cursor);
  } else {
    EnvIniReadString(src.section, key, kMissing, out->data(), static_cast<DWORD>(out->size()),
                     src.file);
  }
  return !WStrIEqual(out->data(), kMissing);
}

// One entry read: the value is checked before the store's reader takes it.
bool ReadEntry(StgContext* ctx, const StgItemRow* row, LPCWSTR key, const ReadSource& src) {
  const uint32_t code = StgTypeCode(row->type);
  const size_t size = StgIsTextCode(code) ? StgTypeSize(row->type) + 1 : kNumberChars;
  std::vector<WCHAR> value(size + 1, 0);
  if (!PeekValue(src, key, &value)) return false;
  // A number cut by the buffer is no number this member takes.
  if (!StgIsTextCode(code) && WStrLen(value.data()) + 1 >= value.size()) return false;
  if (EnvCheckSettingValue(row, value.data()) != nullptr) return false;
  EnvIniSectionText section{const_cast<char*>(src.body), 0, src.cursor};
  if (!EnvReadSettingFromIni(ctx, row, src.file, src.body != nullptr ? &section : nullptr))
    return false;
  StgNoteRowState(row);
  const_cast<StgItemRow*>(row)->state = (row->state & ~kStgChangeStateMask) | 1;
  ctx->ws->modified = TRUE;
  return true;
}

// The key of an entry: its member name, for flag 0x200 the member name of
// the custom-size entry it stands for.
LPCWSTR KeyOf(const StgContext* ctx, const StgItemRow* row, uint32_t flags) {
  uint32_t id = IdOf(row);
  if ((flags & kEnvFileSourceCustomSize) != 0) id = id - kSourceCustomSizeFirst + kCustomSizeFirst;
  return StgGetMemberName(&ctx->tables, id);
}

// The selection flags (the second filter).
bool SelectedByFlags(const StgItemRow* row, uint32_t flags) {
  const uint32_t id = IdOf(row);
  const bool read = (flags & kEnvFileRead) != 0;
  if ((flags & kEnvFilePreset) != 0 &&
      (read || (flags & (kEnvFileDriverSection | kEnvFileCopy)) != 0) &&
      (row->state & kPresetMarks) == 0)
    return false;
  if ((flags & kEnvFileQuality) != 0 && (row->state & kQualityMarks) == 0) return false;
  if ((flags & kEnvFileStamp) != 0 && (row->state & kStampMarks) == 0) return false;
  if ((flags & kEnvFileCustomSize) != 0 &&
      !In(id, kCustomSizeFirst, kCustomSizeFirst + kCustomSizeCount - 1))
    return false;
  if ((flags & kEnvFileSourceCustomSize) != 0 &&
      !In(id, kSourceCustomSizeFirst, kSourceCustomSizeFirst + kCustomSizeCount - 1))
    return false;
  if ((flags & kEnvFileText) != 0 && In(id, 1, 5)) return false;
  if ((flags & kEnvFileStamp) == 0 && (flags & kEnvFileWrite) != 0 &&
      In(id, kStampFirst, kStampLast))
    return false;
  return true;
}

// The plain read's list (exact word 1).
bool OutOfPlainRead(uint32_t id) {
  return In(id, 1, 5) || id == kStgIdJOBPassword || id == kStgIdStoredPassword ||
         id == kStgIdSupportFunc2SelectJobComplete || id == kStgIdSupportFunc2SelectJobErr ||
         In(id, kStgIdPausePrintFileName, kStgIdSavePrintPassword) ||
         id == kStgIdPrintAndSavePassword || id == kStgIdPrintAndSaveFileName ||
         In(id, kStateEntriesFirst, kStateEntriesLast) || In(id, 1250, kCustomMediaLast) ||
         In(id, kPrinterWideFirst, kPrinterWideLast);
}

// The plain write's list (exact word 2): passwords, file names, disk space.
bool OutOfPlainWrite(uint32_t id) {
  return id == kStgIdJOBPassword || id == kStgIdStoredPassword ||
         In(id, kStgIdPausePrintFileName, kStgIdSavePrintPassword) ||
         In(id, kStgIdDiskSpace, kStgIdPrintAndSaveFileName);
}

// The nine filters, in order.
bool EntryTransferred(StgContext* ctx, const StgItemRow* row, uint32_t flags) {
  const uint32_t id = IdOf(row);
  if ((id > kFirstEntries && (flags & kEnvFileAllEntries) == 0) ||
      In(id, kStateEntriesFirst, kStateEntriesLast))
    return false;
  if (!SelectedByFlags(row, flags)) return false;
  EnvFileEntryEvent event{row, 0};
  StgBroadcastGroupEvent(ctx, kStgEventFileTransfer, &event);
  if (event.answer == 1) return false;
  if ((flags & kEnvFileArea3) != 0 && StgTypeArea(row->type) != 3) return false;
  if ((flags & kEnvFileAllEntries) != 0 && !EnvIsPrinterWideSetting(row)) return false;
  if (flags == kEnvFileRead && OutOfPlainRead(id)) return false;
  if ((flags & kEnvFileRsdSection) != 0 && (row->state & kPresetMarks) == 0) return false;
  if (In(id, kAuthFirst, kAuthLast) || In(id, kLockSummaryFirst, kLockSummaryLast)) return false;
  // Secrets never travel through a file, whatever the flag word.
  if (IsSecret(row) || IsSecretId(id)) return false;
  if ((flags & kEnvFileText) != 0 &&
      (id == kStgIdFunc2SelectJobComplete || id == kStgIdFunc2SelectJobErr ||
       id == kStgIdSupportFunc2SelectJobComplete || id == kStgIdSupportFunc2SelectJobErr))
    return false;
  if (flags == kEnvFileWrite && OutOfPlainWrite(id)) return false;
  return true;
}

void ShowMessage(StgContext* ctx, uint32_t string_id) {
  if (StgGetModuleOps().settings_file_message != nullptr)
    StgGetModuleOps().settings_file_message(ctx, string_id);
}

// A header key as an integer (kHeaderMissing when absent).
uint32_t ReadHeaderKey(LPCWSTR key, LPCWSTR file, LPCWSTR section, const char* body,
                       DWORD* cursor) {
  if (body != nullptr)
    return static_cast<uint32_t>(EnvReadIniTextInt(key, kHeaderMissing, body, cursor));
  return static_cast<uint32_t>(EnvIniReadInt(section, key, kHeaderMissing, file));
}

void AppendHeaderLine(std::string* text, const char* key, uint64_t value) {
  *text += key;
  *text += '=';
  *text += std::to_string(static_cast<uint32_t>(value));
  *text += "\r\n";
}

// The version upgrade of a readable header.
void UpgradeVersion(StgContext* ctx, uint32_t version) {
  const auto driver = static_cast<uint32_t>(ctx->model != nullptr ? ctx->model->version : 0);
  const StgUpperFloor* floor = StgGetUpperFloor();
  if (version >= kConversionFloor && driver >= kConversionFloor && floor != nullptr)
    floor->convert_settings_version(ctx, version, driver);
}

// --- Lock check -------------------------------------------------------------

enum class LockTest { kEqual, kNupKindsAll, kResolutionMode };

struct LockedSetting {
  uint32_t id;
  int (*locked)(const StgContext* ctx);
};

// Tested in this order; 91 and 152 have their own rules below.
constexpr LockedSetting kLockedSettings[] = {
    {kStgIdDefaultSource, StgIsTrayLocked},
    {kStgIdTdmMediaType, StgIsMediaLocked},
    {kStgIdFuncSelectNup, StgIsNupKindLocked},
    {kStgIdNUPPOSTKind, StgIsNupKindLocked},
    {kStgIdPrnMethod, StgIsPrintTypeLocked},
    {kStgIdFuncSelectDuplex, StgIsDuplexLocked},
    {kStgIdColor, StgIsColorLocked},
    {kStgIdDstResolutionBoth, StgIsResolutionLocked},
    {kStgIdDstResolutionW, StgIsResolutionLocked},
    {kStgIdDstResolutionH, StgIsResolutionLocked},
};

// The file's value of a setting as a member value; false when missing or
// not a number the member takes.
bool FileNumber(StgContext* ctx, uint32_t id, const ReadSource& src, uint32_t* out) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, id);
  LPCWSTR key = StgGetMemberName(&ctx->tables, id);
  if (row == nullptr || key == nullptr) return false;
  std::vector<WCHAR> value(kLockValueChars, 0);
  if (!PeekValue(src, key, &value) || value[0] == 0) return false;
  if (EnvCheckSettingValue(row, value.data()) != nullptr) return false;
  char narrow[kNumberChars] = {};
  for (size_t i = 0; i + 1 < sizeof narrow && value[i] != 0; ++i)
    narrow[i] = static_cast<char>(value[i]);
  *out = static_cast<uint32_t>(std::strtoll(narrow, nullptr, 10));
  return true;
}

uint32_t FindLockedValue(StgContext* ctx, const ReadSource& src) {
  for (const LockedSetting& s : kLockedSettings) {
    if (s.id == kStgIdNUPPOSTKind && StgIsNupKindAllLocked(ctx)) {
      uint32_t kind = 0;
      if (!FileNumber(ctx, s.id, src, &kind) || kind < 1 || kind > 4) return s.id;
      continue;
    }
    if (s.locked(ctx) == 0) continue;
    if (s.id == kStgIdDstResolutionBoth) {
      const int mode = EnvGetResolutionLockMode(ctx);
      if (mode == 0) continue;
      if (mode < 0) return s.id;
    }
    uint32_t value = 0;
    if (!FileNumber(ctx, s.id, src, &value) ||
        value != static_cast<uint32_t>(StgGetValue(ctx, s.id)))
      return s.id;
  }
  return 0;
}

// --- Reading and writing the entries ---------------------------------------------

// Visits the entries of a transfer; the reading result stays 1 unless a
// value could not be read or written.
BOOL VisitEntries(StgContext* ctx, uint32_t flags, LPCWSTR file, LPCWSTR section,
                  const ReadSource& src, SectionText* out) {
  BOOL result = TRUE;
  const size_t count = (flags & kEnvFileAllEntries) != 0
                           ? ctx->tables.items.count
                           : std::min<size_t>(kFirstEntries, ctx->tables.items.count);
  const bool read = (flags & kEnvFileWrite) == 0;
  for (size_t i = 0; i < count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if (!EntryTransferred(ctx, row, flags)) continue;
    LPCWSTR key = KeyOf(ctx, row, flags);
    if (key == nullptr || key[0] == 0) continue;
    EntryOverride over(row, section, key);
    if (read) {
      if (!ReadEntry(ctx, row, key, src)) result = FALSE;
    } else if (!EnvWriteSettingToIni(ctx->printer, ctx, row, file,
                                     out->Reserve(StgTypeSize(row->type)))) {
      result = FALSE;
    }
  }
  return result;
}

// Writes the section anew with the text built, in one write of the file:
// the administrator's comment lines in it stay.
BOOL WriteSectionText(LPCWSTR file, LPCWSTR section, const std::string& text) {
  return EnvIniEditSection(section, KeyEdits(text), true, file);
}

}  // namespace

// --- Header -------------------------------------------------------------------------

BOOL EnvSameMajorVersion(uint32_t a, uint32_t b) {
  return static_cast<uint16_t>(a) / 100 == static_cast<uint16_t>(b) / 100;
}

bool EnvIsSecretSetting(const StgItemRow* row) {
  return row != nullptr && (IsSecret(row) || IsSecretId(IdOf(row)));
}

BOOL EnvWriteFileHeader(std::string* text, StgContext* ctx, BOOL version_only) {
  if (text == nullptr || ctx == nullptr || ctx->model == nullptr) return FALSE;
  AppendHeaderLine(text, "KstVersion", ctx->model->version);
  if (version_only) return TRUE;
  AppendHeaderLine(text, "KstMachine", ctx->model->machine_id);
  AppendHeaderLine(text, "KstLanguage", StgGetValue(ctx, kStgIdLanguageID));
  AppendHeaderLine(text, "KstOSKind", StgGetValue(ctx, kStgIdOSKind));
  return TRUE;
}

BOOL EnvCheckFileHeader(LPCWSTR file, LPCWSTR section, uint32_t flags, StgContext* ctx,
                        const char* body, std::string* write_text, DWORD* cursor, BOOL same_major) {
  if (ctx == nullptr || ctx->model == nullptr) return FALSE;
  const bool write = (flags & kEnvFileWrite) != 0;
  const bool small = (flags & (kEnvFileStamp | kEnvFileCustomSize)) != 0;
  DWORD local_cursor = 0;
  DWORD* at = cursor != nullptr ? cursor : &local_cursor;
  if ((flags & (kEnvFileSourceCustomSize | kEnvFileText)) != 0 && !small) return TRUE;
  if (write || (flags & kEnvFileCopy) != 0) {
    if (write && write_text != nullptr) EnvWriteFileHeader(write_text, ctx, small);
    return TRUE;
  }
  const uint32_t version = ReadHeaderKey(kEnvVersionKey, file, section, body, at);
  if (small) {
    if (version != kHeaderMissing) UpgradeVersion(ctx, version);
    return TRUE;
  }
  const uint32_t machine = ReadHeaderKey(kEnvMachineKey, file, section, body, at);
  const uint32_t language = ReadHeaderKey(kEnvLanguageKey, file, section, body, at);
  const auto driver = static_cast<uint32_t>(ctx->model->version);
  if (version == kHeaderMissing || machine == kHeaderMissing || language == kHeaderMissing)
    return FALSE;
  if (machine != static_cast<uint32_t>(ctx->model->machine_id)) return FALSE;
  if (language != static_cast<uint32_t>(StgGetValue(ctx, kStgIdLanguageID))) return FALSE;
  if (same_major ? !EnvSameMajorVersion(version, driver) : version != driver) return FALSE;
  UpgradeVersion(ctx, version);
  return TRUE;
}

// --- Transfer --------------------------------------------------------------------------

// Stamp transfers mark the stamp settings for the context's life; the
// user-interface module moves only the rows marked in the table.
void EnvMarkStampEntries(StgContext* ctx) {
  if (ctx == nullptr || StgGetModuleOps().kind == StgModuleKind::kUserInterface) return;
  for (uint32_t id = kStampFirst; id <= kStampLast; ++id) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, id);
    if (row == nullptr) continue;
    StgNoteRowState(row);
    const_cast<StgItemRow*>(row)->state |= kStgCategoryStamp;
  }
}

bool EnvIsStampEntry(const StgItemRow* row) {
  return row != nullptr && (row->state & kStampMarks) != 0;
}

BOOL EnvTransferSettingsFile(HANDLE /*printer*/, LPCWSTR file, uint32_t flags, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr) return FALSE;
  StgSetTransferResult(ctx, kEnvTransferDone);
  if (!IsDrivePath(file)) return FALSE;
  WCHAR section[kEnvSectionChars];
  ChooseSection(ctx, flags, section, kEnvSectionChars);
  const bool write = (flags & kEnvFileWrite) != 0;

  std::string text;
  const char* body = nullptr;
  DWORD cursor = 0;
  bool section_missing = false;
  if (!write) {
    // Checked whole before anything is used; nothing is created.
    if (EnvLoadSettingsFile(file, &text, nullptr) != EnvSettingsFileLoad::kLoaded) {
      StgSetTransferResult(ctx, kEnvTransferUnreadable);
      return FALSE;
    }
    body = EnvFindIniTextSection(section, text.c_str());
    // Without the section in the text the keys come from the file itself,
    // which parses it once per key: only worth it when the file's own
    // reader sees the section (a header written with blanks, say).
    WCHAR probe[4];
    if (body == nullptr && GetPrivateProfileSectionW(section, probe, 4, file) == 0)
      section_missing = true;
  }
  SectionText out;
  std::string header;
  if (!EnvCheckFileHeader(file, section, flags, ctx, body, &header, &cursor, TRUE)) {
    StgSetTransferResult(ctx, kEnvTransferHeaderRefused);
    if ((flags & (kEnvFileWhole | kEnvFileQuality)) == 0) ShowMessage(ctx, kHeaderRefusedString);
    return TRUE;
  }
  const ReadSource src{file, section, body, &cursor};
  if (flags == kEnvFileRead && StgAnyAdminLock(ctx) && FindLockedValue(ctx, src) != 0) {
    StgSetTransferResult(ctx, kEnvTransferLocked);
    ShowMessage(ctx, kLockRefusedString);
    return FALSE;
  }
  if ((flags & kEnvFileStamp) != 0) EnvMarkStampEntries(ctx);

  // A section that is not there holds none of the keys.
  BOOL result = section_missing ? FALSE : VisitEntries(ctx, flags, file, section, src, &out);
  if (!write && flags == kEnvFileRead) StgSetValue(ctx, kStgIdPresetNo, 255);
  if (write) {
    // A plain save also keeps the printer-wide settings as text in the
    // data folder; that file failing (a full or read-only data folder) is
    // logged, and the answer is the settings file's own.
    if (flags == kEnvFileWrite && !EnvSavePrinterWideToFile(file, kEnvFileText, ctx))
      EnvLogUnwritten(u"the printer-wide settings text", kEnvPrinterSettingsText);
    result = WriteSectionText(file, section, header + out.Take());
  }
  EnvFileTransferEvent event{flags, file};
  StgBroadcastGroupEvent(ctx, kStgEventFileTransferData, &event);
  return result;
}

// --- Locks -----------------------------------------------------------------------------

uint32_t EnvFindLockedValueInFile(StgContext* ctx, LPCWSTR file, LPCWSTR section,
                                  uint32_t /*flags*/) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  std::string text;
  if (EnvLoadSettingsFile(file, &text, nullptr) != EnvSettingsFileLoad::kLoaded)
    return kEnvLockCheckUnreadable;
  DWORD cursor = 0;
  const ReadSource src{file, section, EnvFindIniTextSection(section, text.c_str()), &cursor};
  return FindLockedValue(ctx, src);
}

BOOL EnvCheckLockedValuesInFile(StgContext* ctx, LPCWSTR file, LPCWSTR section, uint32_t flags) {
  if (EnvFindLockedValueInFile(ctx, file, section, flags) == 0) return TRUE;
  ShowMessage(ctx, kLockRefusedString);
  return FALSE;
}

// --- Printer-wide section and ranges ---------------------------------------------------

BOOL EnvTransferPrinterWideSection(LPCWSTR file, uint32_t flags, StgContext* ctx, uint32_t first,
                                   uint32_t last) {
  if (ctx == nullptr || ctx->block == nullptr || !IsDrivePath(file)) return FALSE;
  if (flags != kEnvFileRead && flags != kEnvFileWrite) return TRUE;
  WCHAR section[kEnvSectionChars];
  ChooseSection(ctx, flags, section, kEnvSectionChars);
  std::vector<uint32_t> ids = {kStgIdPrnFuncAuthenticationMode,
                               kStgIdPrnFuncAuthenticationSecureMode};
  if ((flags & kEnvFileText) != 0 || flags == kEnvFileWrite) {
    ids.push_back(kStgIdLockInfoLockInfo);
    for (uint32_t id = kLockBitsFirst; id <= kPrinterWideLast; ++id) ids.push_back(id);
  }
  if (flags == kEnvFileRead) {
    // Only when the bidirectional flag can be read and written back: the
    // modes are then written straight to printer data.
    DWORD bidi = 0;
    DWORD type = 0;
    DWORD read = 0;
    if (!EnvGetPrinterData(ctx->printer, &bidi, sizeof bidi, u"BidiFlag", &type, &read) ||
        !EnvSetPrinterDataTyped(ctx->printer, &bidi, read, type, u"BidiFlag"))
      return TRUE;
    std::string text;
    if (EnvLoadSettingsFile(file, &text, nullptr) != EnvSettingsFileLoad::kLoaded) return FALSE;
    DWORD cursor = 0;
    const ReadSource src{file, section, EnvFindIniTextSection(section, text.c_str()), &cursor};
    for (uint32_t id : ids) {
      if (!In(id, first, last) || id > kStgIdPrnFuncAuthenticationSecureMode) continue;
      const StgItemRow* row = StgFindEntry(&ctx->tables, id);
      LPCWSTR key = StgGetMemberName(&ctx->tables, id);
      if (row == nullptr || key == nullptr) continue;
      EntryOverride over(row, section, key);
      if (!ReadEntry(ctx, row, key, src)) break;
      EnvWriteSettingToPrinterData(ctx->printer, ctx, row);
    }
    return TRUE;
  }
  // Writing: 10386 tells whether any administrator lock is on.
  const uint64_t lock_info = StgGetValue(ctx, kStgIdLockInfoLockInfo);
  StgSetValue(ctx, kStgIdLockInfoLockInfo, StgAnyAdminLock(ctx) ? 1 : 0);
  SectionText out;
  for (uint32_t id : ids) {
    if (!In(id, first, last)) continue;
    const StgItemRow* row = StgFindEntry(&ctx->tables, id);
    LPCWSTR key = StgGetMemberName(&ctx->tables, id);
    if (row == nullptr || key == nullptr || IsSecret(row)) continue;
    EntryOverride over(row, section, key);
    EnvWriteSettingToIni(ctx->printer, ctx, row, file, out.Reserve(StgTypeSize(row->type)));
  }
  StgSetValue(ctx, kStgIdLockInfoLockInfo, lock_info);
  return EnvIniEditSection(section, KeyEdits(out.Take()), false, file);
}

BOOL EnvTransferSettingRange(LPCWSTR file, uint32_t flags, StgContext* ctx, LPCWSTR section,
                             uint32_t first, uint32_t last) {
  if (ctx == nullptr || ctx->block == nullptr || !IsDrivePath(file) || section == nullptr)
    return FALSE;
  WCHAR mapped[kEnvSectionChars];
  WStrCopy(mapped, kEnvSectionChars, section);
  EnvMapSectionName(mapped);
  const bool write = (flags & kEnvFileWrite) != 0;
  std::string text;
  DWORD cursor = 0;
  ReadSource src{file, mapped, nullptr, &cursor};
  if (!write) {
    if (EnvLoadSettingsFile(file, &text, nullptr) != EnvSettingsFileLoad::kLoaded) return FALSE;
    src.body = EnvFindIniTextSection(mapped, text.c_str());
  }
  const uint64_t lock_info = StgGetValue(ctx, kStgIdLockInfoLockInfo);
  if (write) StgSetValue(ctx, kStgIdLockInfoLockInfo, StgAnyAdminLock(ctx) ? 1 : 0);
  SectionText out;
  BOOL result = TRUE;
  for (uint32_t id = first; id <= last; ++id) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, id);
    LPCWSTR key = StgGetMemberName(&ctx->tables, id);
    if (row == nullptr || key == nullptr || key[0] == 0 || IsSecret(row) || IsSecretId(id))
      continue;
    if ((flags & kEnvFileText) != 0 && In(id, kPrinterWideFirst, kFontTableFirst - 1)) continue;
    // The font tables belong to the context: the file holds 0 for them and
    // never gives them a value.
    if (In(id, kFontTableFirst, kFontTableLast)) {
      if (write) {
        EnvIniSectionText* line = out.Reserve(0);
        EnvAppendIniTextLine(line->cursor, key, u"0", line->text, line->capacity);
      }
      continue;
    }
    EntryOverride over(row, mapped, key);
    if (write) {
      if (!EnvWriteSettingToIni(ctx->printer, ctx, row, file, out.Reserve(StgTypeSize(row->type))))
        result = FALSE;
    } else {
      ReadEntry(ctx, row, key, src);
    }
  }
  if (!write) return result;
  StgSetValue(ctx, kStgIdLockInfoLockInfo, lock_info);
  return EnvIniEditSection(mapped, KeyEdits(out.Take()), false, file) && result;
}

BOOL EnvTransferPrinterWide(LPCWSTR file, uint32_t flags, StgContext* ctx) {
  if (ctx == nullptr) return FALSE;
  const bool read = (flags & kEnvFileWrite) == 0;
  LPCWSTR section =
      read && (flags & kEnvFileText) != 0 ? EnvGetLanguageSectionName(ctx) : kEnvPrnSection;
  const BOOL wide =
      EnvTransferSettingRange(file, flags, ctx, section, kPrinterWideFirst, kPrinterWideLast);
  const BOOL trays = EnvTransferSettingRange(file, flags, ctx, section, kStgIdPrintPostTray1Name,
                                             kCustomMediaLast);
  return wide && trays;
}

BOOL EnvSavePrinterWideToFile(LPCWSTR file, uint32_t flags, StgContext* ctx) {
  if (ctx == nullptr) return FALSE;
  WCHAR path[kStgPathChars] = {};
  LPCWSTR target = file;
  if ((flags & kEnvFileText) != 0) {
    if (EnvGetDataFilePath(path, kStgPathChars, kEnvPrinterSettingsText, ctx)[0] == 0) return FALSE;
    target = path;
  }
  return EnvTransferPrinterWide(target, flags | kEnvFileWrite, ctx);
}

// --- Entries -------------------------------------------------------------------------------

BOOL EnvIsPrinterWideSetting(const StgItemRow* entry) {
  if (entry == nullptr) return FALSE;
  const uint32_t id = IdOf(entry);
  return In(id, kPrinterWideFirst, kPrinterWideLast) && !StgIsIdInGroup(kPrinterWideGroup, id);
}

BOOL EnvIsCustomMediaSetting(const StgContext* ctx, const StgItemRow* entry) {
  if (ctx == nullptr || entry == nullptr) return FALSE;
  return In(IdOf(entry), kCustomMediaFirst, kCustomMediaLast) &&
         StgTestFeatureBit(kCustomMediaFeatureBit) && StgTestWorkspaceFlags(ctx, 1) != 0;
}
