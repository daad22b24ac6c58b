// The description image cache: a process compiles each driver data file at
// most once, and a compilation done by any process is reused through the
// ".BCS" cache file written next to the data file.
//
// DscGetImage tries, in order: the in-process list, the cache file (used
// only when it is not older than the data file, is consistent, passes the
// validating fix-up, and its FileVersion, the data file's and the model's
// agree without case), then compilation (which writes a new cache file when
// the model's FileVersion matches the image's).
//
// The in-process list is keyed on the full data-file path, compared without
// case; every path enters it. Images stay until DscPurgeImageCache.
//
// Thread safety: the list is always guarded by a process lock. The cache
// file is guarded between processes by the global mutex, taken for contexts
// that use it (and when ctx is null).
#ifndef COMMON_DSC_IMAGE_CACHE_H_
#define COMMON_DSC_IMAGE_CACHE_H_

#include <cstddef>

#include "common/dsc/image.h"
#include "platform/base/win_types.h"

struct StgContext;

// Cache-file names are built in buffers of this many units; a name longer
// than kDscCacheNameMaxChars characters is refused.
inline constexpr size_t kDscCacheNameChars = 264;
inline constexpr size_t kDscCacheNameMaxChars = 260;

// The image of the context's printer (its driver data file), or null (last
// error set). The image belongs to the cache.
DscImage* DscGetImage(StgContext* ctx);
// The same for a given data-file path; ctx may be null (no model FileVersion
// to compare: the cache file is accepted and written when the data file's
// and the cache file's FileVersion agree).
DscImage* DscGetImageForFile(const StgContext* ctx, LPCWSTR data_file);

// Context creation's step that attaches the image (StgContextHooks::get_image):
// FALSE when there is none.
BOOL DscContextGetImage(StgContext* ctx);

// The cached image of a data-file path (full path, without case), or null.
DscImage* DscCacheFind(LPCWSTR path);
// Adds an image under `path` (the cache owns it from then on); FALSE for a
// null image or path.
BOOL DscCacheAdd(DscImage* image, LPCWSTR path);
// Frees every cached image (module detach). Images handed out before are
// invalid afterwards.
void DscPurgeImageCache();

// The cache-file name of a data file: the path with the extension of its
// final component replaced by "BCS" (".BCS" appended when that component has
// no dot; a dot in a folder name is never used). FALSE (ERROR_INVALID_NAME or
// ERROR_FILENAME_EXCED_RANGE) when the path has no file name or the result
// is longer than kDscCacheNameMaxChars; `out` holds `cch` units.
BOOL DscGetBinaryCacheName(LPWSTR out, size_t cch, LPCWSTR path);

// The cache file of `path` in offset form, as a new GlobalAlloc'ed block of
// `*size` bytes; null when it or the data file is missing, it is older than
// the data file, not larger than the header, larger than an image can be, or
// its size field disagrees with the file's size. The contents are not
// checked further (DscFixupImage does).
BYTE* DscLoadBinaryCache(LPCWSTR path, size_t* size);
// Deletes the cache file of `path` (nothing when the name is refused).
void DscDeleteBinaryCache(LPCWSTR path);

#endif  // COMMON_DSC_IMAGE_CACHE_H_
