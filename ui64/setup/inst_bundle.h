// Default-setting bundles: the administrator's bundle named by "DefaultKst"
// in the printer's section of "TAVO.ini" and the model's own ".ksb" named by
// the model INI. A bundle holds printer-wide settings, custom sizes, stamps
// and the lists of default preset and quality files; applying one loads
// them into the context and the private INI and records the markers.
//
// Outside input: a bundle named by an administrator is taken only inside
// the driver, data or per-user folders; a name longer than a path is
// refused, never cut; a failed list import puts the settings back as they
// were.
//
// Thread safety: the context's thread, under setup's locks.
#ifndef UI64_SETUP_INST_BUNDLE_H_
#define UI64_SETUP_INST_BUNDLE_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

// The job-control items a bundle's settings are sent with.
inline constexpr uint32_t kInstBundleJobControlMask = 14494;
// The mode of a model bundle applied to a connection: printer data is not
// touched.
inline constexpr int kInstBundleModeConnection = 2;
// InstImportBundleLists' flag of a first installation.
inline constexpr DWORD kInstBundleFirstInstall = 0x100;

// Both lists of the bundle imported (printer-wide settings first); non-zero
// when the preset and the quality import succeeded.
// (InstImportBundleLists, declared in inst_services.h.)

// The bundle's language-section settings and printer-wide part into the
// context; the preset-mode flag follows setting 36. 1.
BOOL InstLoadBundleSettings(LPCWSTR file, LPCWSTR section, StgContext* ctx);
// The bundle's custom sizes ("FreeSizeCount", at most 10) and stamps saved
// into the private INI. 1.
BOOL InstLoadBundleFreeSizes(LPCWSTR file, LPCWSTR section, StgContext* ctx);
BOOL InstLoadBundleStamps(LPCWSTR file, LPCWSTR section, StgContext* ctx);

// "DefaultKst" of the printer's "TAVO.ini" section (of the context's
// printer, or of `info2`'s) and of the model INI's language section (of the
// context's driver, or of `info3`'s) into `buffer` (260 characters); 1 when
// read non-empty from an absolute INI path. A value longer than a path is
// refused.
BOOL InstGetBundleDefaultKst(LPWSTR buffer, StgContext* ctx);
BOOL InstGetBundleDefaultKstFor(LPWSTR buffer, StgContext* ctx, const PRINTER_INFO_2W* info2);
BOOL InstGetModelDefaultKstEx(LPWSTR buffer, StgContext* ctx, const DRIVER_INFO_3W* info3);

// A settings file: an extension of 1-3 characters and the file exists. A
// bundle: the extension "ksb" (any case) and the file exists.
BOOL InstIsSettingsFileName(LPCWSTR path);
BOOL InstIsBundleFile(LPCWSTR path);

// "BatchInstallDone" = value into the INI section and, when asked, into
// printer data (4 bytes).
BOOL InstWriteBatchInstallDoneEx(LPCWSTR ini, LPCWSTR section, int value, BOOL printer_data,
                                 StgContext* ctx);
BOOL InstReadBatchInstallDoneData(HANDLE printer);
BOOL InstWriteBatchInstallDoneData(HANDLE printer, DWORD value);

// Saves the device settings (10004-10434 and 1453-1543, never the user-code
// items 10001-10003) with a settings-file header into the model's bundle.
// 1; 0 when the context has no block or the model names no bundle.
BOOL InstStoreDefaultItemsToBundle(StgContext* ctx);

#endif  // UI64_SETUP_INST_BUNDLE_H_
