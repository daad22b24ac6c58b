// Pieces of the settings-file engine shared by its two files (the transfer
// in settings_file.cc, restore, save, copy and the default section in
// settings_file_restore.cc) and by the stores of the private INI's own
// sections (stamps.cc, free_sizes.cc). Not for other callers.
#ifndef COMMON_ENV_SETTINGS_FILE_ENGINE_H_
#define COMMON_ENV_SETTINGS_FILE_ENGINE_H_

#include <cstdint>
#include <string>

#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "platform/base/win_types.h"

namespace env_settings_file {

// The printer-wide settings, and the feature bit of the custom-media mode.
inline constexpr uint32_t kPrinterWideFirst = kStgIdServerLogCode;         // 10001
inline constexpr uint32_t kPrinterWideLast = kStgIdLockDstResolutionBoth;  // 10434
inline constexpr uint32_t kCustomMediaFeatureBit = 12;

// Puts the context's printer-name slot back when it goes out of scope,
// whatever replaced it meanwhile.
class PrinterNameSlot {
 public:
  explicit PrinterNameSlot(StgContext* ctx);
  ~PrinterNameSlot();
  PrinterNameSlot(const PrinterNameSlot&) = delete;
  PrinterNameSlot& operator=(const PrinterNameSlot&) = delete;
  // The slot holds `name` (cut to the slot) until the next call.
  void Set(LPCWSTR name);
  // The slot holds the real printer name again.
  void Restore();
  LPCWSTR real_name() const { return saved_; }

 private:
  StgContext* ctx_;
  WCHAR saved_[kStgNameChars] = {};
};

// Holds the machine-wide mutex (when the context uses it) for a scope.
class MutexScope {
 public:
  explicit MutexScope(const StgContext* ctx);
  ~MutexScope();
  MutexScope(const MutexScope&) = delete;
  MutexScope& operator=(const MutexScope&) = delete;

 private:
  const StgContext* ctx_;
};

// The mapped section a transfer with `flags` uses, into `out`.
void ChooseSection(StgContext* ctx, uint32_t flags, LPWSTR out, size_t capacity);

}  // namespace env_settings_file

// The header of a settings section: appends "KstVersion" (and unless
// version_only "KstMachine", "KstLanguage", "KstOSKind") as key lines to
// `section_text`.
BOOL EnvWriteFileHeader(std::string* section_text, StgContext* ctx, BOOL version_only);
// Checks (reading) or writes (writing: into `write_text`) the header of
// `section` for a transfer with `flags`. The keys are read from `body` (the
// section's text in memory, from *cursor) when given, else from the file.
// `same_major`: the version may differ in its minor part; else it must be
// the driver's. An older version of the same major runs the conversion
// steps. TRUE when the header is accepted.
BOOL EnvCheckFileHeader(LPCWSTR file, LPCWSTR section, uint32_t flags, StgContext* ctx,
                        const char* body, std::string* write_text, DWORD* cursor, BOOL same_major);

#endif  // COMMON_ENV_SETTINGS_FILE_ENGINE_H_
