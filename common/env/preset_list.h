// The preset and quality-set lists of a printer: keys in the printer's
// section of the private INI that name settings files.
//
//   "Count"                      number of preset entries (0-16)
//   "PresetList<n>"              path of preset n's settings file
//   "PresetList<n>Name"/"Comment" its name and comment
//   "QualityCount"               number of quality sets (0-8)
//   "QualityList<n>"             path of quality set n's settings file
//   "QualityList<n>Name"         its name
//
// Outside input. The counts are bounded (kEnvPresetLimit, kEnvQualityLimit)
// before they drive a loop or an index, and a negative count is an empty
// list. A file path read from a list key ("PresetList<n>", "QualityList<n>",
// "DefaultKst", the bundle's "Deficonfiles<n>") is canonicalised ("." and
// ".." resolved, "/" read as "\") and accepted only when it lies inside the
// driver directory (the bundle), the data directory or the per-user folder;
// any other path counts as missing (EnvCheckListFilePath).
//
// Every write goes through the INI primitives (ini_paths.h), which replace
// the file whole; every change of the preset list frees the preset slot
// cache, which may hold settings of the old entries.
//
// Thread safety: a context belongs to one thread; writers in several
// processes hold the machine-wide mutex around their writes.
#ifndef COMMON_ENV_PRESET_LIST_H_
#define COMMON_ENV_PRESET_LIST_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// The preset pages offer 16 entries, the user macro setting eight quality
// sets (tdmUserPrintMacro 32-39).
inline constexpr uint32_t kEnvPresetLimit = 16;
inline constexpr uint32_t kEnvQualityLimit = 8;
// A list key ("PresetList15Comment") fits with room to spare.
inline constexpr size_t kEnvListKeyChars = 32;
// Names and comments of the list: 512 characters and the terminator.
inline constexpr size_t kEnvListTextChars = 513;

inline constexpr WCHAR kEnvPresetCountKey[] = u"Count";
inline constexpr WCHAR kEnvQualityCountKey[] = u"QualityCount";

// Kinds of EnvFormatPresetKey.
inline constexpr int kEnvPresetKeyPath = 0;
inline constexpr int kEnvPresetKeyName = 1;
inline constexpr int kEnvPresetKeyComment = 2;

// --- Keys --------------------------------------------------------------------

// "PresetList<n>", with "Name" appended for kind 1 and "Comment" for kind 2,
// into buffer (capacity characters). FALSE, buffer empty, when it does not
// fit or n is negative.
BOOL EnvFormatPresetKey(LPWSTR buffer, size_t capacity, int n, int kind);
// "QualityList<n>"; FALSE, buffer empty, when it does not fit or n < 0.
BOOL EnvFormatQualityKey(LPWSTR buffer, size_t capacity, int n);
// The number n of a key "PresetList<n>" (no suffix) with n 0-15, else -1;
// the same for "QualityList<n>" with n 0-7.
int EnvParsePresetKey(LPCWSTR key);
int EnvParseQualityKey(LPCWSTR key);

// The section of every list key: the printer name.
LPCWSTR EnvGetListSectionName(StgContext* ctx);

// "Count" bounded to 0-16, "QualityCount" bounded to 0-8.
uint32_t EnvGetPresetCount(StgContext* ctx);
uint32_t EnvGetQualityCount(StgContext* ctx);

// --- Paths named by the lists ------------------------------------------------

// The canonical form of `path` into out (capacity characters) when it is a
// drive path ("X:\...") that lies inside the driver directory, the data
// directory or the per-user folder of the context's printer. FALSE, out
// empty, for any other path (also an empty one). out may be path.
BOOL EnvCheckListFilePath(StgContext* ctx, LPCWSTR path, LPWSTR out, size_t capacity);
// The value of `key` of the list section, checked as above. FALSE, out
// empty, when the key is missing or empty or the path is refused.
BOOL EnvReadListFilePath(StgContext* ctx, LPCWSTR key, LPWSTR out, size_t capacity);

// --- Writers -----------------------------------------------------------------

// Appends an entry to the preset list: with n = "Count", writes the path,
// name and comment under the keys of entry n, then "Count" = n + 1, and
// frees the preset slot cache. FALSE, with nothing written, when the list
// already holds 16 entries, its count cannot be read (memory) or the path
// is refused (EnvCheckListFilePath); a failed write gives FALSE and stops,
// the count unchanged. A null name or comment writes "".
BOOL StgAddPresetListEntry(StgContext* ctx, LPCWSTR path, LPCWSTR name, LPCWSTR comment);
// "Count" = "0", and frees the slot cache.
BOOL StgClearPresetList(StgContext* ctx);

// The quality list in the same shape: with n = "QualityCount", the path and
// name of set n, then "QualityCount" = n + 1. FALSE, nothing written, when
// the list holds eight sets, its count cannot be read or the path is
// refused.
BOOL EnvAddQualityListEntry(StgContext* ctx, LPCWSTR path, LPCWSTR name);
// "QualityCount" = "0".
BOOL EnvClearQualityList(StgContext* ctx);

// One entry of a list rewrite (the comment is not kept for quality sets).
struct EnvListEntryText {
  LPCWSTR path;
  LPCWSTR name;
  LPCWSTR comment;
};
// Writes the preset list whole: every preset key and "Count" of the section
// are replaced in one write of the file by the `count` entries given, in
// their order (at most 16; entries whose path is refused are left out), and
// the slot cache is freed. A reader in any process sees the old list or the
// new one. FALSE, the file untouched, when the write fails.
BOOL EnvWritePresetList(StgContext* ctx, const EnvListEntryText* entries, size_t count);
// The same for the quality list ("QualityList<n>", "QualityCount"; at most 8).
BOOL EnvWriteQualityList(StgContext* ctx, const EnvListEntryText* entries, size_t count);

// Every list writer holds the machine-wide mutex around its read of the
// count and its writes; a caller that reads the list, changes it and writes
// it back holds it around all of that (EnvGlobalMutexHold, sys_locks.h).

// A decimal value under `key` of `section` in `file`.
BOOL EnvWriteIniInt(LPCWSTR file, LPCWSTR section, int value, LPCWSTR key);

#endif  // COMMON_ENV_PRESET_LIST_H_
