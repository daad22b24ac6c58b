#include "common/dsc/image_cache.h"

#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/dsc/desc_parser.h"
#include "common/stg/context.h"
#include "common/stg/sys_locks.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"

namespace {

// The process's images, keyed on the full data-file path (compared without
// case: two printers whose data files only share a file name, or differ only
// in their extension, get their own images).
struct ImageList {
  std::mutex lock;
  std::vector<std::pair<std::u16string, DscImage*>> entries;
};

// Never destroyed, and kept in the module's own storage: a library detach
// run by another static's destructor at process exit (a program that links
// the library) must still find it, and a module that is unloaded leaves no
// heap behind once its detach has purged the list.
ImageList& List() {
  alignas(ImageList) static unsigned char storage[sizeof(ImageList)];
  static ImageList* list = new (storage) ImageList;
  return *list;
}

DscImage* FindLocked(LPCWSTR path) {
  for (const auto& [key, image] : List().entries)
    if (WStrIEqual(key, path)) return image;
  return nullptr;
}

// False when the list cannot grow (the image then stays the caller's).
bool AddLocked(DscImage* image, LPCWSTR path) {
  try {
    List().entries.emplace_back(std::u16string(path), image);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The FileVersion held in an offset-form header, terminated.
void HeaderFileVersion(const BYTE* image, WCHAR (&out)[kDscFileVersionChars + 2]) {
  std::memcpy(out, image, sizeof(out) - sizeof(WCHAR));
  out[kDscFileVersionChars + 1] = 0;
}

// Steps 2-5 of getting an image; the caller holds the locks.
DscImage* GetLocked(const StgContext* ctx, LPCWSTR path) {
  if (DscImage* hit = FindLocked(path)) return hit;
  BOOL allow_write = TRUE;
  DscImage* image = nullptr;
  size_t size = 0;
  if (BYTE* block = DscLoadBinaryCache(path, &size)) {
    WCHAR text_version[kDscFileVersionChars + 2] = {};
    DscReadFileVersion(path, text_version);
    if (ctx != nullptr && !DscModelFileVersionMatches(ctx, text_version)) allow_write = FALSE;
    WCHAR cache_version[kDscFileVersionChars + 2];
    HeaderFileVersion(block, cache_version);
    SetLastError(0);
    if (allow_write && WStrICmp(cache_version, text_version) == 0)
      image = DscFixupImage(block, size);
    if (image == nullptr) {
      // Another FileVersion, or a file that fails the checks: it goes, and
      // the compile below writes a new one when it may. A check that ran out
      // of memory says nothing against the file.
      const bool no_memory = GetLastError() == ERROR_NOT_ENOUGH_MEMORY;
      GlobalFree(block);
      if (!no_memory) DscDeleteBinaryCache(path);
    }
  }
  if (image == nullptr) image = DscCompileImage(ctx, path, allow_write);
  if (image != nullptr && !AddLocked(image, path)) {
    DscFreeImage(image);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return image;
}

}  // namespace

BOOL DscGetBinaryCacheName(LPWSTR out, size_t cch, LPCWSTR path) {
  if (out == nullptr || cch == 0 || path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  out[0] = 0;
  std::u16string name(path, WStrNLen(path, kDscCacheNameChars + 1));
  // Only the final component's dot starts the extension.
  size_t file = name.find_last_of(u"\\/:");
  file = file == std::u16string::npos ? 0 : file + 1;
  if (file >= name.size()) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  size_t dot = name.find_last_of(u'.');
  if (dot == std::u16string::npos || dot < file) {
    name += u'.';
  } else {
    name.resize(dot + 1);
  }
  name += u"BCS";
  // A data file that already carries the cache's extension would be its own
  // cache: overwritten by the image and later deleted as a stale one.
  std::u16string data(path, WStrNLen(path, kDscCacheNameChars + 1));
  while (!data.empty() && (data.back() == u'.' || data.back() == u' ')) data.pop_back();
  if (WStrIEqual(data, name)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (name.size() > kDscCacheNameMaxChars || name.size() + 1 > cch) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

BYTE* DscLoadBinaryCache(LPCWSTR path, size_t* size) {
  if (size != nullptr) *size = 0;
  WCHAR name[kDscCacheNameChars];
  if (path == nullptr || !DscGetBinaryCacheName(name, kDscCacheNameChars, path)) return nullptr;
  HANDLE text = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (text == INVALID_HANDLE_VALUE) return nullptr;
  FILETIME text_time{};
  bool times = GetFileTime(text, nullptr, nullptr, &text_time);
  CloseHandle(text);
  HANDLE cache = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (cache == INVALID_HANDLE_VALUE) return nullptr;
  // The same handle gives the time, the size and the bytes, so they all
  // belong to one file even if another process replaces it meanwhile.
  FILETIME cache_time{};
  times = times && GetFileTime(cache, nullptr, nullptr, &cache_time);
  BYTE* block = nullptr;
  DWORD high = 0;
  DWORD bytes = GetFileSize(cache, &high);
  // Equal times count as fresh.
  if (times && CompareFileTime(&cache_time, &text_time) >= 0 && bytes != INVALID_FILE_SIZE &&
      high == 0 && bytes > kDscHeaderSize && bytes <= kDscMaxImageSize) {
    block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, bytes));
    DWORD read = 0;
    if (block != nullptr && (!ReadFile(cache, block, bytes, &read, nullptr) || read != bytes ||
                             DscLoad<uint32_t>(block + kDscHdrTotalSize) != bytes)) {
      GlobalFree(block);
      block = nullptr;
    }
  }
  CloseHandle(cache);
  if (block == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (size != nullptr) *size = bytes;
  return block;
}

void DscDeleteBinaryCache(LPCWSTR path) {
  WCHAR name[kDscCacheNameChars];
  if (DscGetBinaryCacheName(name, kDscCacheNameChars, path)) DeleteFileW(name);
}

DscImage* DscCacheFind(LPCWSTR path) {
  if (path == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(List().lock);
  return FindLocked(path);
}

BOOL DscCacheAdd(DscImage* image, LPCWSTR path) {
  if (image == nullptr || path == nullptr) return FALSE;
  std::lock_guard<std::mutex> hold(List().lock);
  if (!AddLocked(image, path)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

void DscPurgeImageCache() {
  std::lock_guard<std::mutex> hold(List().lock);
  for (auto& entry : List().entries) DscFreeImage(entry.second);
  // Releases the list's own buffer too (see List()).
  std::vector<std::pair<std::u16string, DscImage*>>().swap(List().entries);
}

DscImage* DscGetImageForFile(const StgContext* ctx, LPCWSTR data_file) {
  if (data_file == nullptr || data_file[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The global mutex serialises the cache file between processes; the list
  // lock guards the list (and the compile) between threads also for
  // contexts that do without the mutex. Always taken in this order.
  // The image is kept for the process, but what a context built from it
  // is only as good as the file: a recorder of the build's files learns it.
  if (platform::StampRecording()) {
    if (std::optional<std::string> host = platform::MapPath(data_file)) platform::NoteRead(*host);
  }
  EnvLockGlobalMutex(ctx);
  DscImage* image;
  {
    std::lock_guard<std::mutex> hold(List().lock);
    image = GetLocked(ctx, data_file);
  }
  DWORD error = GetLastError();
  EnvUnlockGlobalMutex(ctx);
  SetLastError(error);
  return image;
}

DscImage* DscGetImage(StgContext* ctx) {
  if (ctx == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WCHAR* path = DscGetDataFileName(ctx->printer);
  if (path == nullptr) return nullptr;
  DscImage* image = DscGetImageForFile(ctx, path);
  DWORD error = GetLastError();
  GlobalFree(path);
  SetLastError(error);
  return image;
}

BOOL DscContextGetImage(StgContext* ctx) {
  DscImage* image = DscGetImage(ctx);
  if (image == nullptr) return FALSE;
  ctx->image = image;
  return TRUE;
}
