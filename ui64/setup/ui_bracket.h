// The printer bracket: what every entry point of the module that is given
// a printer runs around its work, driven by one table of the entries
// (upgrade-check rule, context wrapper, creation flags, mode word, merge
// flags, release mode, state-byte step).
//
// Thread safety: runs on the caller's thread; shares only the context
// caches (the library's).
#ifndef UI64_SETUP_UI_BRACKET_H_
#define UI64_SETUP_UI_BRACKET_H_

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/base/win_types.h"
#include "ui64/setup/ui_state_flags.h"

struct StgContext;

// Device-capability indices of DrvDeviceCapabilities: the two answered
// without merging the devmode, and one that needs the context.
inline constexpr uint32_t kUiDcFields = 1;             // DC_FIELDS
inline constexpr uint32_t kUiDcTrueType = 15;          // DC_TRUETYPE
inline constexpr uint32_t kUiDcDatatypeProduced = 21;  // DC_DATATYPE_PRODUCED

enum class UiEntryPoint : uint8_t {
  kDeviceSheet,
  kDocumentSheet,
  kDocumentProperties,
  kDevQueryPrint,
  kCapabilities,
  kConvertDefault,
  kConvert,
  kUpgrade,
  kDeletePrinter,  // the printer events DELETE and DELETE_CONNECTION
};

// What the entry does when the upgrade check answers 0.
enum class UiUpgradeRule : uint8_t {
  kFailEntry,           // answers -1
  kPassWithoutContext,  // answers 1 (the job may print), no context built
  kNoContext,           // answers 0, no context built
  kNotRun,              // the entry does not run the check
};
// How the context is built.
enum class UiWrapper : uint8_t {
  kSettings,        // UiCreateSettingsContext
  kForDocument,     // UiCreateContextForDocument, fMode as the cache key
  kWithDriverInfo,  // UiCreateContextWithDriverInfo
  kLibrary,         // the library's StgCreateContext
};
// Whether and with what devmode the context is merged.
enum class UiMergeWhen : uint8_t {
  kNever,
  kWithoutDevmode,       // the context's own devmode only
  kIncoming,             // the caller's devmode
  kInBufferWithDevmode,  // only with DM_IN_BUFFER in fMode and a devmode given
  kUnlessPlainAnswer,    // the caller's devmode, except for DC_TRUETYPE and
                         // DC_DATATYPE_PRODUCED
};

struct UiEntryRow {
  UiEntryPoint entry;
  const char* name;    // the entry's word in `tavo ui flags --entry`
  bool printer_steps;  // the printer tests before and clean-up after
  bool asks_rename;    // a renamed printer skips the upgrade check
  DWORD check_kind;    // InstCheckUpgrade's kind
  UiUpgradeRule upgrade;
  bool needs_info2;  // without PRINTER_INFO_2 the entry answers -1
  UiWrapper wrapper;
  uint32_t creation_flags;
  uint32_t mode;
  uint32_t merge_flags;  // the caller's fMode is added when merge_adds_fmode
  bool merge_adds_fmode;
  UiMergeWhen merge_when;
  uint32_t release_mode;
  bool free_without_description;  // release mode 5 when no description
  UiFlagEntry flags;
};

// The rows, one per entry; null for an unknown name.
const UiEntryRow* UiGetEntryRows(size_t* count);
const UiEntryRow* UiFindEntryRow(UiEntryPoint entry);
const UiEntryRow* UiFindEntryRowByName(const char* name);

struct UiBracketCall {
  HANDLE printer;
  uint32_t fmode;           // the document calls' fMode
  DWORD sheet_flags;        // the device sheet's flags
  const DEVMODEW* devmode;  // the caller's devmode, or null
  uint32_t capability;      // the capability asked (DrvDeviceCapabilities)
  // The bytes readable at `devmode`; 0: its dmSize + dmDriverExtra.
  size_t devmode_size = 0;
  // When given, receives the merge's answer (left alone without a merge).
  DWORD* merge_answer = nullptr;
};

// The printer steps around an entry's work: with `printer_steps`, the
// directory-service name and CSR tests before and their clean-up when the
// scope ends; in any case private PRINTER_INFO_2 and DRIVER_INFO_3 copies
// (either may be missing), freed when the scope ends.
class UiPrinterStepsScope {
 public:
  UiPrinterStepsScope(HANDLE printer, bool printer_steps);
  ~UiPrinterStepsScope();
  UiPrinterStepsScope(const UiPrinterStepsScope&) = delete;
  UiPrinterStepsScope& operator=(const UiPrinterStepsScope&) = delete;

  const PRINTER_INFO_2W* info2() const { return info2_; }
  const DRIVER_INFO_3W* info3() const { return info3_; }

 private:
  HANDLE printer_;
  bool printer_steps_;
  bool lacks_ds_name_ = false;
  bool csr_ = false;
  PRINTER_INFO_2W* info2_ = nullptr;
  DRIVER_INFO_3W* info3_ = nullptr;
};

// The upgrade check by the row's rule: true when the row does not run it,
// when the row asks and the printer was renamed, or when it passes. The
// sheets run it themselves, their context outliving one call.
bool UiUpgradeCheckPasses(const UiEntryRow& row, HANDLE printer, const PRINTER_INFO_2W* info2,
                          const DRIVER_INFO_3W* info3);

// An answer of an entry that could not build its context.
inline constexpr LONG kUiBracketFailed = -1;

// Runs the bracket for `row`: the printer tests, the two info copies, the
// upgrade check by the row's rule, the context, the state-byte step and
// the merge, then `work` (its answer is the entry's; -1 without it when the
// merge failed), the release and the clean-up. Answers as the row's rule says when the check fails,
// and -1 when the PRINTER_INFO_2 the entry needs or the context cannot be had. `after_create`, when
// given, sees the context as built, before the state-byte step; `before_merge` just before the
// merge.
LONG UiRunPrinterBracket(const UiEntryRow& row, const UiBracketCall& call,
                         const std::function<LONG(StgContext*)>& work,
                         const std::function<void(StgContext*)>& before_merge = nullptr,
                         const std::function<void(StgContext*)>& after_create = nullptr);

#endif  // UI64_SETUP_UI_BRACKET_H_
