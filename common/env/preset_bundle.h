// The default presets of the installation bundle.
//
// The private INI's "DefaultKst" (printer section) names the bundle's
// default-setting file ("kst"). Its language section holds
// "NumDeficonfiles" and "Deficonfiles1".."Deficonfiles<N>": references to
// the default preset files ("ksd"), expanded with the path macros in
// driver-directory mode. Each ksd holds "setname" and "setcomment" in its
// language section, the settings, and the sections "condition" and
// "disable" (preset_conditions.h). The user works on a copy of each, the
// per-user restore file ("ksr", EnvBuildUserKsrPath).
//
// Outside input: "DefaultKst" and every expanded reference must lie inside
// the driver's folders (EnvCheckListFilePath); a refused one counts as
// missing. Reading and copying the preset files go through the
// settings-file engine.
//
// Thread safety: a context belongs to one thread.
#ifndef COMMON_ENV_PRESET_BUNDLE_H_
#define COMMON_ENV_PRESET_BUNDLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/preset_list.h"
#include "platform/base/win_types.h"

struct StgContext;

// Flags of EnvImportPresetList.
inline constexpr uint32_t kEnvImportAdd = 0x1;             // add to the preset list
inline constexpr uint32_t kEnvImportInstall = 0x2;         // install the files
inline constexpr uint32_t kEnvImportRefreshCopy = 0x10;    // copy the ksd into the ksr
inline constexpr uint32_t kEnvImportDeleteCopy = 0x20;     // delete the ksr
inline constexpr uint32_t kEnvImportTested = 0x40;         // only files passing the tests
inline constexpr uint32_t kEnvImportMissingOnly = 0x80;    // only presets not in the list
inline constexpr uint32_t kEnvImportFirstInstall = 0x100;  // no known list; marks done
inline constexpr uint32_t kEnvImportKeepCopy = 0x1000;     // with 2: keep an existing ksr
// The refresh's import: the missing defaults that pass the tests, added.
inline constexpr uint32_t kEnvImportRefreshFlags =
    kEnvImportAdd | kEnvImportTested | kEnvImportMissingOnly;

inline constexpr WCHAR kEnvDefaultKstKey[] = u"DefaultKst";
inline constexpr WCHAR kEnvBatchInstKstKey[] = u"BatchInstKst";
inline constexpr WCHAR kEnvDefaultCountKey[] = u"NumDeficonfiles";
inline constexpr WCHAR kEnvDefaultFileKey[] = u"Deficonfiles";  // followed by 1..N
inline constexpr WCHAR kEnvInstallDoneKey[] = u"DrvInstPresetDone";
// The import reads at most this many references.
inline constexpr uint32_t kEnvDefaultFileLimit = 65534;

// One entry of the preset list as the refresh keeps it.
struct EnvKnownPreset {
  WCHAR path[kEnvPathChars];
  WCHAR ksd[kEnvPathChars];  // the path with extension "ksd"
  WCHAR name[kEnvListTextChars];
  WCHAR comment[kEnvListTextChars];
  bool drop;
};

// "DefaultKst" into buffer (260 characters) when the private INI path is a
// drive path and the value names a file inside the driver's folders. TRUE
// when the buffer is not empty.
BOOL EnvGetDefaultPresetFile(LPWSTR buffer, StgContext* ctx);
// One key of a section of an INI file into buffer (260 characters). TRUE
// when every argument is given and a value was read.
BOOL EnvReadFileKey(LPCWSTR file, LPCWSTR section, LPCWSTR key, LPWSTR buffer);
// "BatchInstKst" is not empty in the printer's section of the private INI
// of the common data directory.
BOOL EnvHasBatchInstallFile(StgContext* ctx);

// The reference "<key_prefix><n>" of `section` of a default-setting file,
// expanded and checked (EnvCheckListFilePath), into out (kEnvPathChars).
// FALSE, out empty, when missing, not expanding or refused.
BOOL EnvReadDefaultFileReference(LPCWSTR default_file, LPCWSTR section, LPCWSTR key_prefix,
                                 uint32_t n, LPWSTR out, StgContext* ctx);
// Installs one default file (import flag 0x2): `file` refreshed from the
// driver directory (once more with 0x100 when that fails); a missing copy
// is fetched from the driver directory (0x100) or made from `file` unless
// it already holds a header; an existing copy is refreshed unless 0x1000.
// Copies are made with the copy flags (0 presets, 16 quality sets). The
// result of the last step, at least 1 when the copy had to be made. A file
// the driver directory lacks is installed from the folder of `bundle` (the
// default-setting file naming it; null: none), where an exported settings
// package keeps it.
int EnvInstallDefaultFile(LPCWSTR file, LPCWSTR copy, uint32_t flags, uint32_t copy_flags,
                          StgContext* ctx, LPCWSTR bundle = nullptr);

// Refreshes the preset list against the bundle; the import's result, 0
// when there is no bundle or a reference of it does not expand. The plan
// and the apply below, under one hold of the machine-wide mutex. *failed
// (optional) tells a refresh that was due but could not be done (the
// apply answered 0: the list or an entry could not be written) from one
// that was not due.
int EnvInstallDefaultPresets(StgContext* ctx, bool* failed = nullptr);

// The refresh in two halves, so that a caller may ask the user between
// them (never with the mutex held). The plan reads the list and the
// bundle and marks the entries that go: a restore copy ("ksr") whose
// default file is in the bundle but whose conditions or stamp rule fail
// here, a file with an extension that no longer loads, an entry outside the
// driver's folders. FALSE, nothing planned, without a bundle, without
// "NumDeficonfiles" or when a reference of it does not expand.
struct EnvPresetRefreshPlan {
  std::vector<EnvKnownPreset> entries;  // the list in its order
  std::u16string bundle;
  std::u16string language;
  bool drops = false;  // an entry is marked
};
BOOL EnvPlanPresetRefresh(StgContext* ctx, EnvPresetRefreshPlan* plan);
// Writes the kept entries in their order in one write and imports the
// bundle's missing defaults (kEnvImportRefreshFlags): the import's result,
// 0 with the list unchanged when the write fails.
int EnvApplyPresetRefresh(StgContext* ctx, const EnvPresetRefreshPlan& plan);
// Imports the default presets the default-setting file lists in `section`
// (flags above; known entries as the refresh keeps them, may be null).
// 1 when the file lists none; 0 when the private INI is no drive path, or
// when a first installation cannot write its "DrvInstPresetDone" mark.
int EnvImportPresetList(LPCWSTR default_file, LPCWSTR section, uint32_t flags, StgContext* ctx,
                        size_t known_count, const EnvKnownPreset* known);

// The file restores with the preset selection and the preset control's
// rule raises no alert afterwards (a file the header check or a lock
// refuses counts as usable). The context is left as it was.
BOOL EnvIsPresetFileUsable(LPCWSTR file, StgContext* ctx);
// The first known entry whose file name agrees with `file`'s in the first
// eight characters of the name before the extension, ignoring case.
BOOL EnvFindPresetByBaseName(LPCWSTR file, size_t count, const EnvKnownPreset* entries,
                             size_t* index);
// "setname" and "setcomment" of `section` (kEnvListTextChars each).
BOOL EnvReadPresetTitle(LPCWSTR file, LPCWSTR section, LPWSTR name, LPWSTR comment);
// Appends an entry (StgAddPresetListEntry); with flag 0x40 only when the
// file passes the three tests. An empty name becomes "NoName".
BOOL EnvAddDefaultPresetEntry(LPCWSTR file, LPCWSTR name, LPCWSTR comment, uint32_t flags,
                              StgContext* ctx);

#endif  // COMMON_ENV_PRESET_BUNDLE_H_
