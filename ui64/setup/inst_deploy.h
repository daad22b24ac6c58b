// Driver file deployment at setup: the programs the model INI lists under
// "Expand File" are started and waited for, the files of its language
// section's "Installfiles<n>" are installed from the driver directory, and
// the model's default-setting bundle ("DefaultKst") gets its default
// preset and quality files installed and their sections prepared.
//
// Outside input: every list comes from the driver package. A count of
// 65535 or more, or below 0, is "none". A program name with a ".."
// component, a drive or a leading "\" is refused (logged), never started;
// a started program is waited for at most the fact ProgramWaitMs, and a
// time-out is logged. Sections of the bundle's section file are copied
// whole, however long. A missing or damaged file, or an entry that cannot
// be expanded or copied, makes its step do nothing for that entry (one
// debug line).
//
// Thread safety: a context belongs to one thread; the wait blocks the
// calling thread.
#ifndef UI64_SETUP_INST_DEPLOY_H_
#define UI64_SETUP_INST_DEPLOY_H_

#include <cstddef>
#include <cstdint>

#include "common/env/preset_bundle.h"
#include "platform/base/win_types.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

// Flags of InstImportQualityList: the preset import's (preset_bundle.h).
inline constexpr uint32_t kInstQualityAdd = kEnvImportAdd;
inline constexpr uint32_t kInstQualityInstall = kEnvImportInstall;
inline constexpr uint32_t kInstQualityRefreshCopy = kEnvImportRefreshCopy;
inline constexpr uint32_t kInstQualityDeleteCopy = kEnvImportDeleteCopy;
inline constexpr uint32_t kInstQualityFirstInstall = kEnvImportFirstInstall;
inline constexpr uint32_t kInstQualityKeepCopy = kEnvImportKeepCopy;

inline constexpr WCHAR kInstExpandSection[] = u"Expand File";
inline constexpr WCHAR kInstQualityDoneKey[] = u"DrvInstQualityDone";

// A program name of "Expand File" that stays inside the driver directory:
// not empty, no drive, no leading "\" or "/", no ".." component.
bool InstIsSafeProgramName(LPCWSTR name);

// InstRunExpandFiles and InstInstallBundleFiles are declared in
// inst_services.h (setup calls them).

// The files of "NumInstallfiles" / "Installfiles<n>" in `section` of the
// model INI, each expanded (Windows or System directory) and installed from
// the driver directory file of the same base name when missing or
// different. 1 (also when there is nothing to install); 0 without a path.
BOOL InstCopyInstallFiles(LPCWSTR model_ini, LPCWSTR section, StgContext* ctx);
// Copies the sections of the bundle's section files ("Deficonfiles0",
// "Defqualityfiles0") into the default files they belong to. 1; 0
// without a context.
BOOL InstCopyDefaultListSections(StgContext* ctx);
// Imports the default quality files of `file`'s `section` with the flags
// above. 1 when there is nothing to import, else the last install result
// (1 without the install flag); 0 when the private INI is not a drive path.
BOOL InstImportQualityList(LPCWSTR file, LPCWSTR section, uint32_t flags, StgContext* ctx);
// The model's bundle: "DefaultKst" of the language section of the model
// INI into buffer (260 characters), read whole (inst_bundle.cc). FALSE,
// buffer empty, when the model INI is not a drive path or the key is empty
// or longer than a path.
BOOL InstGetModelDefaultKst(LPWSTR buffer, StgContext* ctx);

#endif  // UI64_SETUP_INST_DEPLOY_H_
