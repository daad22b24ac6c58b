// The printer-data calls of the spooler.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/spool/spooler_pack.h"
#include "platform/spool/spooler_records.h"
#include "platform/spool/spooler_store.h"

namespace platform::spool {
namespace {

// Windows refuses printer-data writes to a user without administer rights.
bool MayAdminister() { return platform::ThreadIdentity().admin; }

// Looks the value up in the shared store without copying the store, then answers as a size probe
// or a full read depending on size.
DWORD GetDataCore(HANDLE printer, LPCWSTR key, LPCWSTR value, LPDWORD type, LPBYTE data, DWORD size,
                  LPDWORD needed) {
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return e;
  if (key == nullptr || value == nullptr || needed == nullptr) return ERROR_INVALID_PARAMETER;
  // Without a buffer a stored value of some length gives ERROR_MORE_DATA with its size, while an
  // empty value still succeeds.
  if (data == nullptr) size = 0;
  // A text that does not fit is only noted here. It is judged after the printer is located, so a
  // printer that is gone gives ERROR_INVALID_HANDLE whatever the names are.
  auto key_text = BoundedText(key, kMaxNameChars);
  auto value_text = BoundedText(value, kMaxNameChars);
  SpoolReadLock lock(h->spool);
  std::optional<std::string> loc;
  ReadStatus status = ReadStatus::kOk;
  std::shared_ptr<const DataStore> store;
  // A pass is repeated while JustTaken() says so, and the folder is located again each time.
  // Nothing from a pass is used until the loop has ended and lock.ok() has been tested.
  do {
    loc = LocateFolder(h);
    if (loc && key_text && value_text) store = SharedData(*loc, &status);
  } while (lock.JustTaken());
  if (!lock.ok()) return lock.Why(ERROR_CANTREAD);
  if (!loc) return ERROR_INVALID_HANDLE;
  if (!key_text || !value_text) return ERROR_FILE_NOT_FOUND;  // could never be stored
  if (status != ReadStatus::kOk) return ERROR_INVALID_DATA;
  // d points into *store; the shared pointer held here keeps it valid until the copy below, even
  // if another thread replaces the kept entry.
  const DataLine* d = FindValue(*store, *key_text, *value_text);
  if (d == nullptr) return ERROR_FILE_NOT_FOUND;
  *needed = static_cast<DWORD>(d->bytes.size());
  if (type) *type = d->type;
  // Size and type are already set at this point. For a 10-byte value and size 4, *needed is 10,
  // *type is set, data is untouched and the result is ERROR_MORE_DATA.
  if (size < d->bytes.size()) return ERROR_MORE_DATA;
  // data may be null for an empty value, and memcpy must not be given a null pointer even for zero
  // bytes.
  if (!d->bytes.empty()) std::memcpy(data, d->bytes.data(), d->bytes.size());
  return ERROR_SUCCESS;
}

// Changes one value by loading the whole store, editing a copy and saving it all, under one lock.
DWORD SetDataCore(HANDLE printer, LPCWSTR key, LPCWSTR value, DWORD type, const BYTE* data,
                  DWORD size) {
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return e;
  // The order matters: TakeDataWriteFailure() is asked last, so a write already refused for
  // another reason does not reach it.
  if (WriteDenied() || !MayAdminister() || TakeDataWriteFailure()) return ERROR_ACCESS_DENIED;
  std::u16string key_text, value_text;
  if (!ValidDataName(key, &key_text) || !ValidDataName(value, &value_text))
    return ERROR_INVALID_PARAMETER;
  // Null data with size 0 is valid and stores an empty value. A size of exactly kMaxValueBytes is
  // still accepted.
  if ((data == nullptr && size != 0) || size > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
  // Held from the load to the save. The file is replaced as a whole, so a change made by another
  // process in between would otherwise be lost.
  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return lock.Why(ERROR_WRITE_FAULT);
  auto loc = Locate(h);
  if (!loc) return ERROR_INVALID_HANDLE;
  DataStore store;
  // Stops before anything is saved; writing back a store that was not fully read would destroy the
  // values missing from it.
  if (LoadData(loc->dir, &store) != ReadStatus::kOk) return ERROR_INVALID_DATA;
  // A value set to what it holds already changes nothing: nothing is written.
  if (const DataLine* d = FindValue(store, key_text, value_text);
      d != nullptr && d->type == type && d->bytes.size() == size &&
      (size == 0 || std::memcmp(d->bytes.data(), data, size) == 0))
    return ERROR_SUCCESS;
  PutValue(store, key_text, value_text, type,
           size ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
  DWORD error = ERROR_WRITE_FAULT;
  return SaveData(loc->dir, store, &error) ? ERROR_SUCCESS : error;
}

// Follows the same load, edit and save path as SetDataCore(), but does not ask
// TakeDataWriteFailure(), so deletions do not count towards the n-th write.
DWORD DeleteDataCore(HANDLE printer, LPCWSTR key, LPCWSTR value) {
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return e;
  if (WriteDenied() || !MayAdminister()) return ERROR_ACCESS_DENIED;
  if (key == nullptr || value == nullptr) return ERROR_INVALID_PARAMETER;
  auto key_text = BoundedText(key, kMaxNameChars);
  auto value_text = BoundedText(value, kMaxNameChars);
  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return lock.Why(ERROR_WRITE_FAULT);
  auto loc = Locate(h);
  if (!loc) return ERROR_INVALID_HANDLE;
  if (!key_text || !value_text) return ERROR_FILE_NOT_FOUND;
  DataStore store;
  if (LoadData(loc->dir, &store) != ReadStatus::kOk) return ERROR_INVALID_DATA;
  // Lines that did not parse can never match; they stay in the store and are saved with the rest.
  auto it = std::find_if(store.lines.begin(), store.lines.end(), [&](const DataLine& d) {
    return d.parsed && WStrIEqual(d.key, *key_text) && WStrIEqual(d.name, *value_text);
  });
  if (it == store.lines.end()) return ERROR_FILE_NOT_FOUND;
  // Later values move up one place, so a caller that deletes from "PrinterDriverData" while
  // enumerating it must ask for the same index again.
  store.lines.erase(it);
  DWORD error = ERROR_WRITE_FAULT;
  return SaveData(loc->dir, store, &error) ? ERROR_SUCCESS : error;
}

}  // namespace
}  // namespace platform::spool

// Builds the path from the printer's folder without testing that the file exists; a printer
// without data still gets a path.
std::string platform::PrinterDataFile(HANDLE printer) {
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (EnterHandle(printer, &h) != 0) return "";
  SpoolReadLock lock(h->spool);
  std::optional<std::string> dir;
  do {
    dir = LocateFolder(h);
  } while (lock.JustTaken());
  return lock.ok() && dir ? *dir + "/data.txt" : "";
}

// --- Printer data ------------------------------------------------------------

DWORD GetPrinterDataW(HANDLE printer, LPCWSTR value, LPDWORD type, LPBYTE data, DWORD size,
                      LPDWORD needed) {
  return platform::spool::GetDataCore(printer, u"PrinterDriverData", value, type, data, size,
                                      needed);
}

DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR key, LPCWSTR value, LPDWORD type, LPBYTE data,
                        DWORD size, LPDWORD needed) {
  return platform::spool::GetDataCore(printer, key, value, type, data, size, needed);
}

DWORD SetPrinterDataW(HANDLE printer, LPCWSTR value, DWORD type, const BYTE* data, DWORD size) {
  return platform::spool::SetDataCore(printer, u"PrinterDriverData", value, type, data, size);
}

DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR key, LPCWSTR value, DWORD type, const BYTE* data,
                        DWORD size) {
  return platform::spool::SetDataCore(printer, key, value, type, data, size);
}

DWORD DeletePrinterDataW(HANDLE printer, LPCWSTR value) {
  return platform::spool::DeleteDataCore(printer, u"PrinterDriverData", value);
}

DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR key, LPCWSTR value) {
  return platform::spool::DeleteDataCore(printer, key, value);
}

// Each call loads the store afresh and counts index over the matching values, so an index stays
// good only while no earlier value is deleted.
DWORD EnumPrinterDataW(HANDLE printer, DWORD index, LPWSTR value, DWORD value_cb,
                       LPDWORD value_needed, LPDWORD type, LPBYTE data, DWORD data_cb,
                       LPDWORD data_needed) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return e;
  if (value_needed == nullptr || data_needed == nullptr) return ERROR_INVALID_PARAMETER;
  // A null buffer counts as size 0, so two null buffers select the size report below whatever
  // sizes were passed.
  if (value == nullptr) value_cb = 0;
  if (data == nullptr) data_cb = 0;
  SpoolLock lock(h->spool, false);
  if (!lock.ok()) return lock.Why(ERROR_CANTREAD);
  auto loc = Locate(h);
  if (!loc) return ERROR_INVALID_HANDLE;
  DataStore store;
  if (LoadData(loc->dir, &store) != ReadStatus::kOk) return ERROR_INVALID_DATA;
  std::vector<const DataLine*> values;
  // Lines of other keys and unparsed lines take no index: with A, then a "DsSpooler" value, then
  // C, index 0 is A and index 1 is C.
  for (const DataLine& d : store.lines)
    if (d.parsed && WStrIEqual(d.key, kDriverDataKey)) values.push_back(&d);
  // index is not looked at here and *type is not set.
  if (value_cb == 0 && data_cb == 0) {
    if (values.empty()) return ERROR_NO_MORE_ITEMS;
    size_t name_max = 0, data_max = 0;
    // The two maxima may come from different values: "Ab" with 100 bytes and "Trays" with 4 bytes
    // report 12 and 100, enough for either one.
    for (const DataLine* d : values) {
      name_max = std::max(name_max, (d->name.size() + 1) * sizeof(WCHAR));
      data_max = std::max(data_max, d->bytes.size());
    }
    *value_needed = static_cast<DWORD>(name_max);
    *data_needed = static_cast<DWORD>(data_max);
    return ERROR_SUCCESS;
  }
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const DataLine& d = *values[index];
  size_t name_bytes = (d.name.size() + 1) * sizeof(WCHAR);
  *value_needed = static_cast<DWORD>(name_bytes);
  *data_needed = static_cast<DWORD>(d.bytes.size());
  if (type) *type = d.type;
  // If either buffer is too small neither is filled, but both needed sizes and the type are
  // already set, so one retry can be sized from them.
  if (value_cb < name_bytes || data_cb < d.bytes.size()) return ERROR_MORE_DATA;
  // name_bytes includes the terminator, which c_str() supplies.
  std::memcpy(value, d.name.c_str(), name_bytes);
  if (!d.bytes.empty()) std::memcpy(data, d.bytes.data(), d.bytes.size());
  return ERROR_SUCCESS;
}
