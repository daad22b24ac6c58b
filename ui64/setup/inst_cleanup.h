// Per-printer clean-up: the entries a deleted printer, or a printer whose
// name begins "\\CSR|", leaves behind in INI files and in the job-code
// registry keys.
//
// INI files lose the sections headed "[\\CSR|...": a header counts only at
// the start of a line (after blanks), so a value that holds "[\\CSR|" is
// data; a section runs up to the next header. Double-byte lead bytes
// (0x81-0x9F, 0xE0-0xFC) take the byte after them along untested. A file
// holding a zero byte (UTF-16, or binary) is left as it is. A file is only
// rewritten when something was cut, through a temporary in its folder and
// a rename, so a failed write leaves it whole.
//
// The job-code keys are "SOFTWARE\HALVO\JOBCODE\<item>" under HKCU and
// HKLM, one value per printer named after it. A key that is missing ends
// only its own walk.
//
// Thread safety: the callers hold the machine-wide mutex where the clean-up
// types ask for it (InstCleanupOnDelete takes it itself).
#ifndef UI64_SETUP_INST_CLEANUP_H_
#define UI64_SETUP_INST_CLEANUP_H_

#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "ui64/setup/inst_services.h"

// Variants of a printer's private INI.
inline constexpr int kInstIniCommon = 0;
inline constexpr int kInstIniPerUser = 1;
// The marker of a completed cut: [COMMON] "CSRIniCorrectDone".
inline constexpr WCHAR kInstCommonSection[] = u"COMMON";
inline constexpr WCHAR kInstCsrDoneKey[] = u"CSRIniCorrectDone";
// Clean-up types of InstCleanupPrinterData.
inline constexpr DWORD kInstCleanupInitialize = 0;
inline constexpr DWORD kInstCleanupConnection = 1;
inline constexpr DWORD kInstCleanupUpgrade = 2;
inline constexpr DWORD kInstCleanupConvert = 3;
inline constexpr DWORD kInstCleanupDelete = 4;
inline constexpr DWORD kInstCleanupJobCodes = 5;

// The job-code keys, in the order they are walked.
inline constexpr WCHAR kInstJobCodeKeyPrefix[] = u"SOFTWARE\\HALVO\\JOBCODE\\";
inline constexpr const WCHAR* kInstUserJobCodeItems[] = {
    u"JCBillingCode", u"JCDocBoxPassword", u"JCInfo1",  u"JCJobID",
    u"JCOwnerID",     u"JCPrintPassword",  u"JCUserID", u"JCUserName"};
inline constexpr const WCHAR* kInstMachineJobCodeItems[] = {u"JCDriverLanguage", u"JCDriverPDL",
                                                            u"JCDriverVersion"};

// The printer's level-2 record and, when asked, its driver record: the
// caller's, else fetched here and freed with the holder.
class InstPrinterRecords {
 public:
  InstPrinterRecords(HANDLE printer, const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3,
                     bool with_driver);
  ~InstPrinterRecords();
  InstPrinterRecords(const InstPrinterRecords&) = delete;
  InstPrinterRecords& operator=(const InstPrinterRecords&) = delete;
  const PRINTER_INFO_2W* info2() const { return info2_; }
  const DRIVER_INFO_3W* info3() const { return info3_; }

 private:
  const PRINTER_INFO_2W* info2_;
  const DRIVER_INFO_3W* info3_;
  PRINTER_INFO_2W* owned2_ = nullptr;
  DRIVER_INFO_3W* owned3_ = nullptr;
};

// The printer's section name (connection names normalised) from info2,
// else from the printer's own record; FALSE, empty, when there is none.
BOOL InstGetSectionFor(HANDLE printer, const PRINTER_INFO_2W* info2, LPWSTR name, size_t chars);

// The printer's private INI of the variant (common data folder or
// per-user folder, then "\" and the model's private INI name) into `path`
// (kEnvPathChars), and when `folder` is given its folder with a final "\".
// FALSE, both empty, when the folder cannot be had or does not fit.
BOOL InstGetPrinterPrivateIniPath(HANDLE printer, const PRINTER_INFO_2W* info2, int variant,
                                  LPWSTR path, LPWSTR folder);

// The kept bytes of an 8-bit INI text without its "\\CSR|" sections into
// `kept`; true when a section was cut (`kept` is the input otherwise). A
// text holding a zero byte is kept whole.
bool InstCutCsrSections(std::string_view text, std::string* kept);
// The same on a file: 1 when it was read and, where something was cut,
// replaced; 0 when it cannot be opened, read or replaced (left as it was).
BOOL InstDropCsrSectionsFromFile(LPCWSTR path);
// The private INI of the variant, then its restore files ("<first four
// characters of its name>*.ksr" beside it); when all were handled, the
// marker is written (marker set) or deleted. 0, or 1 when the path cannot
// be built.
BOOL InstDropCsrSectionsFromPrinterFiles(HANDLE printer, const PRINTER_INFO_2W* info2, int variant,
                                         BOOL marker);
// which 0: the preferences INI of the common data folder; 1: "TAVO.ini" of
// the System directory. 0, or 1 when the folder cannot be had.
BOOL InstDropCsrSectionsFromSharedIni(HANDLE printer, const PRINTER_INFO_2W* info2, int which);
// 2 when the private INI of the variant exists and has no marker; 0
// without info2, without the file or with the marker; 1 when the path
// cannot be built.
int InstCheckCsrIniCorrection(HANDLE printer, const PRINTER_INFO_2W* info2, int variant);

// The "\\CSR|" values of each job-code key of the hive (HKCU, HKLM).
void InstDeleteUserCsrJobCodeValues();
void InstDeleteMachineCsrJobCodeValues();
// The value named `printer_name` in each job-code key of the hive.
void InstDeleteUserJobCodeValues(LPCWSTR printer_name);
void InstDeleteMachineJobCodeValues(LPCWSTR printer_name);

#endif  // UI64_SETUP_INST_CLEANUP_H_
