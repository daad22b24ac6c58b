#include "common/env/store_undo.h"

#include <algorithm>
#include <string_view>

#include "common/env/ini_edit.h"
#include "common/env/ini_paths.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/temporary_file.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"

namespace {

thread_local EnvStoreUndo* t_open = nullptr;

// A default no INI value holds: the key was absent.
constexpr WCHAR kAbsent[] = u"\x01\x02<absent>\x02\x01";
// The files a record keeps are profiles (a private INI, a settings file):
// one past the bound every profile reader keeps is refused as damaged, so
// neither a key of it nor the whole of it is read into memory.
constexpr DWORD kMaxFileBytes = static_cast<DWORD>(kEnvMaxIniFileBytes);

bool SameIni(const EnvStoreUndo::Entry& e, LPCWSTR file, LPCWSTR section, LPCWSTR key) {
  return e.kind == EnvStoreUndo::Entry::Kind::kIni && WStrIEqual(e.file, file) &&
         WStrIEqual(e.section, section) && WStrIEqual(e.name, key);
}

// The INI value of section/key, or false when the key is absent. A value
// is shorter than its file, so the buffer never grows past the bound.
bool ReadIni(LPCWSTR section, LPCWSTR key, LPCWSTR file, std::u16string* text) {
  constexpr DWORD kMostChars = kMaxFileBytes + 2;
  for (DWORD capacity = 1024;; capacity = std::min(capacity * 4, kMostChars)) {
    std::u16string buffer(capacity, u'\0');
    const DWORD got =
        GetPrivateProfileStringW(section, key, kAbsent, buffer.data(), capacity, file);
    if (got + 1 < capacity || capacity == kMostChars) {
      buffer.resize(got);
      if (buffer == kAbsent) return false;
      *text = std::move(buffer);
      return true;
    }
  }
}

// The whole file into *bytes; false with the last error when it cannot be
// read (ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when it is absent).
bool ReadWhole(LPCWSTR path, std::vector<BYTE>* bytes) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(h, &high);
  bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kMaxFileBytes;
  if (!ok) SetLastError(ERROR_INVALID_DATA);
  if (ok) {
    bytes->assign(size, 0);
    DWORD read = 0;
    ok = size == 0 || (ReadFile(h, bytes->data(), size, &read, nullptr) && read == size);
  }
  const DWORD error = GetLastError();
  CloseHandle(h);
  SetLastError(error);
  return ok;
}

// A printer-data value's type and bytes; the spooler's status.
DWORD ReadPrinterData(HANDLE printer, LPCWSTR name, DWORD* type, std::vector<BYTE>* bytes) {
  DWORD needed = 0;
  DWORD status = GetPrinterDataW(printer, name, type, nullptr, 0, &needed);
  bytes->clear();
  if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && needed != 0)) {
    bytes->assign(needed, 0);
    status = GetPrinterDataW(printer, name, type, bytes->data(), needed, &needed);
  }
  if (status == ERROR_SUCCESS) bytes->resize(needed);
  return status;
}

// The place holds what was noted (its writes were refused, or wrote the
// same): nothing to put back.
bool AsItWas(const EnvStoreUndo::Entry& e) {
  using Kind = EnvStoreUndo::Entry::Kind;
  if (!e.known) return false;
  const DWORD error = GetLastError();
  bool same = false;
  switch (e.kind) {
    case Kind::kIni: {
      std::u16string text;
      const bool present = ReadIni(e.section.c_str(), e.name.c_str(), e.file.c_str(), &text);
      same = present == e.existed && (!present || text == e.text);
      break;
    }
    case Kind::kPrinterData: {
      DWORD type = 0;
      std::vector<BYTE> bytes;
      const DWORD status = ReadPrinterData(e.printer, e.name.c_str(), &type, &bytes);
      same = e.existed ? status == ERROR_SUCCESS && type == e.type && bytes == e.bytes
                       : status == ERROR_FILE_NOT_FOUND;
      break;
    }
    case Kind::kFile: {
      std::vector<BYTE> bytes;
      const bool present = ReadWhole(e.file.c_str(), &bytes);
      same = e.existed ? present && bytes == e.bytes
                       : !present && GetLastError() == ERROR_FILE_NOT_FOUND;
      break;
    }
  }
  SetLastError(error);
  return same;
}

bool PutBack(const EnvStoreUndo::Entry& e) {
  using Kind = EnvStoreUndo::Entry::Kind;
  // What could not be read is left alone rather than guessed at.
  if (!e.known) return false;
  switch (e.kind) {
    case Kind::kIni: {
      const BOOL ok = WritePrivateProfileStringW(
          e.section.c_str(), e.name.c_str(), e.existed ? e.text.c_str() : nullptr, e.file.c_str());
      WritePrivateProfileStringW(nullptr, nullptr, nullptr, e.file.c_str());
      return ok != FALSE;
    }
    case Kind::kPrinterData: {
      const DWORD status = e.existed
                               ? SetPrinterDataW(e.printer, e.name.c_str(), e.type, e.bytes.data(),
                                                 static_cast<DWORD>(e.bytes.size()))
                               : DeletePrinterDataW(e.printer, e.name.c_str());
      if (status == ERROR_SUCCESS || (!e.existed && status == ERROR_FILE_NOT_FOUND)) return true;
      SetLastError(status);
      return false;
    }
    case Kind::kFile:
      if (e.existed)
        return platform::ReplaceFileBytes(e.file.c_str(), e.bytes.data(),
                                          static_cast<DWORD>(e.bytes.size())) != FALSE;
      return DeleteFileW(e.file.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  return false;
}

// How a printer-data value is named among the places; a file is named by
// its path.
constexpr std::u16string_view kPrinterDataPlace = u"printer data ";

// The place as a caller names it to the user.
std::u16string Place(const EnvStoreUndo::Entry& e) {
  if (e.kind == EnvStoreUndo::Entry::Kind::kPrinterData)
    return std::u16string(kPrinterDataPlace) + e.name;
  return e.file;
}

// A write to the temporary of a file kept whole.
bool ToTemporary(const std::vector<std::u16string>& temporaries, LPCWSTR file) {
  return std::any_of(temporaries.begin(), temporaries.end(),
                     [file](const std::u16string& t) { return WStrIEqual(t, file); });
}

std::u16string Describe(const EnvStoreUndo::Entry& e) {
  using Kind = EnvStoreUndo::Entry::Kind;
  switch (e.kind) {
    case Kind::kIni:
      return u"[" + e.section + u"] " + e.name + u" (put back)";
    case Kind::kPrinterData:
      return u"printer data " + e.name + u" (put back)";
    case Kind::kFile:
      return e.file + u" (put back)";
  }
  return u"";
}

}  // namespace

EnvStoreUndo::EnvStoreUndo() {
  if (t_open != nullptr) return;
  t_open = this;
  active_ = true;
}

EnvStoreUndo::~EnvStoreUndo() {
  if (t_open == this) t_open = nullptr;
}

void EnvStoreUndo::StopNoting() {
  if (t_open == this) t_open = nullptr;
}

std::u16string_view EnvStoreUndo::PrinterDataName(std::u16string_view place) {
  if (!place.starts_with(kPrinterDataPlace)) return {};
  return place.substr(kPrinterDataPlace.size());
}

bool EnvStoreUndo::Undo() {
  StopNoting();
  active_ = false;
  const DWORD error = GetLastError();
  bool all = true;
  not_put_back_.clear();
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (AsItWas(*it) || PutBack(*it)) continue;
    all = false;
    const std::u16string what = Describe(*it);
    EnvLogUnwritten(what.c_str(),
                    it->kind == Entry::Kind::kPrinterData ? u"printer data" : it->file.c_str());
    const std::u16string place = Place(*it);
    if (std::find(not_put_back_.begin(), not_put_back_.end(), place) == not_put_back_.end())
      not_put_back_.push_back(place);
  }
  entries_.clear();
  temporaries_.clear();
  SetLastError(error);
  return all;
}

void EnvStoreUndoNoteIni(LPCWSTR section, LPCWSTR key, LPCWSTR file) {
  EnvStoreUndo* u = t_open;
  if (u == nullptr || file == nullptr || ToTemporary(u->temporaries_, file)) return;
  if (section == nullptr || key == nullptr) {
    // A whole section goes: the file is kept whole.
    EnvStoreUndoNoteFile(file);
    return;
  }
  for (const EnvStoreUndo::Entry& e : u->entries_)
    if (SameIni(e, file, section, key)) return;
  const DWORD error = GetLastError();
  EnvStoreUndo::Entry e;
  e.kind = EnvStoreUndo::Entry::Kind::kIni;
  e.file = file;
  e.section = section;
  e.name = key;
  if (EnvIniRefusedAsDamaged(file)) {
    e.known = false;
    u->failed_ = true;
  } else {
    e.existed = ReadIni(section, key, file, &e.text);
  }
  u->entries_.push_back(std::move(e));
  SetLastError(error);
}

void EnvStoreUndoNotePrinterData(HANDLE printer, LPCWSTR value_name) {
  EnvStoreUndo* u = t_open;
  if (u == nullptr || value_name == nullptr) return;
  for (const EnvStoreUndo::Entry& e : u->entries_)
    if (e.kind == EnvStoreUndo::Entry::Kind::kPrinterData && e.printer == printer &&
        WStrIEqual(e.name, value_name))
      return;
  const DWORD error = GetLastError();
  EnvStoreUndo::Entry e;
  e.kind = EnvStoreUndo::Entry::Kind::kPrinterData;
  e.name = value_name;
  e.printer = printer;
  const DWORD status = ReadPrinterData(printer, value_name, &e.type, &e.bytes);
  if (status == ERROR_SUCCESS) {
    e.existed = true;
  } else if (status != ERROR_FILE_NOT_FOUND) {
    // What is there cannot be read, so it could not be put back: the
    // group fails.
    e.known = false;
    u->failed_ = true;
  }
  u->entries_.push_back(std::move(e));
  SetLastError(error);
}

void EnvStoreUndoNoteFile(LPCWSTR path) {
  EnvStoreUndo* u = t_open;
  if (u == nullptr || path == nullptr || ToTemporary(u->temporaries_, path)) return;
  for (const EnvStoreUndo::Entry& e : u->entries_)
    if (e.kind == EnvStoreUndo::Entry::Kind::kFile && WStrIEqual(e.file, path)) return;
  const DWORD error = GetLastError();
  EnvStoreUndo::Entry e;
  e.kind = EnvStoreUndo::Entry::Kind::kFile;
  e.file = path;
  if (EnvIniRefusedAsDamaged(path)) {
    e.known = false;
    u->failed_ = true;
  } else if (ReadWhole(path, &e.bytes)) {
    e.existed = true;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
    e.known = false;
    u->failed_ = true;
  }
  u->entries_.push_back(std::move(e));
  SetLastError(error);
}

void EnvStoreUndoNoteReplacedFile(LPCWSTR path, LPCWSTR temporary) {
  EnvStoreUndo* u = t_open;
  if (u == nullptr || path == nullptr) return;
  EnvStoreUndoNoteFile(path);
  if (temporary != nullptr) u->temporaries_.push_back(temporary);
}

void EnvStoreUndoNoteResult(BOOL written) {
  if (t_open != nullptr && !written) t_open->failed_ = true;
}
