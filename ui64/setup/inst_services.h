// The operations of printer setup that the other rooms of the module call,
// declared once for all of them: the calls the setup code answers as it
// does when it has nothing to do (inst_seams.cc, until their code is
// built), the printer and system tests (inst_printer_checks.cc) and the
// driver's help file (inst_help_file.cc). The rooms above setup include
// it; every call it declares is setup's own, over the core.
//
// The calls not built yet note themselves in the call record
// (ui64/core/ui_call_record.h), whose answers replace the fixed ones while
// a record is installed; the printer tests note their answers there too.
//
// Thread safety: the tests may be called from any thread; the help-file
// calls belong to the context's thread.
#ifndef UI64_SETUP_INST_SERVICES_H_
#define UI64_SETUP_INST_SERVICES_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgItemRow;
struct StgDialogDef;
struct StgControlDef;

// --- Calls answered as with nothing to do -------------------------------------

// The install stamps (kind, variant; inst_upgrade.h): 1 written or not a
// terminal server. A connection's list files copied into the per-user
// folder (1), its setup refreshed (1), its private INI entries migrated
// (0; 1 means no copy of the INI was found, which callers take as
// failure; inst_migrate.h). The printer-data clean-up of an event type
// (inst_cleanup.h): FALSE when it ran, TRUE without a printer record.
// The steps of the printer events whose code comes later:
// - the batch-install marker "BatchInstallDone" of an INI section
//   (inst_directives.cc);
// - the system bundle INI has a section of directives for the printer
//   (inst_directives.cc);
// - the job-control commands of a deleted connection (tdmUserCode emptied,
//   items 2, 3, 4, 5, 8, 9, 10 dropped) or printer (256, 257, 258): 0.
BOOL InstWriteInstallStamp(HANDLE printer, DWORD kind, DWORD variant, const PRINTER_INFO_2W* info2,
                           const DRIVER_INFO_3W* info3);
BOOL InstCopyListFilesToPrinterFolder(HANDLE printer);
BOOL InstRefreshConnectionSetup(HANDLE printer, DWORD kind, const PRINTER_INFO_2W* info2,
                                const DRIVER_INFO_3W* info3);
BOOL InstMigratePrinterIniEntries(HANDLE printer, const PRINTER_INFO_2W* info2,
                                  const DRIVER_INFO_3W* info3);
BOOL InstCleanupPrinterData(HANDLE printer, const PRINTER_INFO_2W* info2, BOOL marker, DWORD type);
BOOL InstWriteBatchInstallDone(LPCWSTR path, LPCWSTR section, int value);
BOOL InstBundleHasPrinterSection(HANDLE printer);
uint32_t InstJobControlSendDeleteCommands(StgContext* ctx, BOOL connection);

// 1: the printer's files are usable (kind bit 0: also a connection's
// driver upgrade); 0 when a repair failed (inst_upgrade.h).
BOOL InstCheckUpgrade(HANDLE printer, DWORD kind, const PRINTER_INFO_2W* info2,
                      const DRIVER_INFO_3W* info3);
// Install directives (inst_directives.cc): the folder directives of the
// model INI and of "TAVO.ini" (1);
BOOL InstApplyModelFolderDirectives(StgContext* ctx);
BOOL InstApplySystemFolderDirectives(StgContext* ctx);
// - "TAVO.ini" holds directives for the printer; applying them: 0 when
//   "TAVO.ini" is missing or the section named no "DefaultKst";
BOOL InstSystemBundleHasDirectives(LPCWSTR printer_name);
BOOL InstBundleHasDirectivesForContext(StgContext* ctx);
BOOL InstApplyBundleDirectives(StgContext* ctx);
// Default-setting bundles (inst_bundle.cc): the administrator's bundle of
// "TAVO.ini" (1 when applied; 0: the caller applies the model's), the
// model's bundle (1, or 0 when its lists could not be imported; mode 2, a
// connection, leaves printer data alone) and
// a bundle's printer-wide part and default lists (non-zero when both lists
// were imported).
BOOL InstApplyBundleDefaultKst(DWORD flags, StgContext* ctx, BOOL refresh);
BOOL InstApplyModelDefaultBundle(DWORD flags, int mode, StgContext* ctx);
BOOL InstImportBundleLists(LPCWSTR file, LPCWSTR section, DWORD flags, StgContext* ctx);
// The per-printer INI (inst_printer_ini.cc): the model's lists and keys
// carried over, the default keys in their modes, the list repair (1);
BOOL InstCarryOverPrinterIni(HANDLE printer, DWORD reserved, BOOL version_only, StgContext* ctx,
                             const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3);
BOOL InstWritePrinterIniDefaults(StgContext* ctx, int mode, LPCWSTR file);
BOOL InstRepairListEntries(StgContext* ctx);
// - the printer data "ClientName" is a non-empty text; a print server
//   serves the printer: its sync library answers server type 17
//   (inst_server_sync.h; never while sync is off);
BOOL InstHasClientNameByPrinter(HANDLE printer);
BOOL InstIsServedPrinter(HANDLE printer, LPCWSTR printer_name);
// - the server configuration sync (ui64/setup/ui_fonts.cc): kind 0 the plain
//   and kind 7 the extended sync, each only while the module's feature bit of
//   that number is set; their answer (0 failed, 1 nothing to do, 2
//   synchronised), 0 for any other kind or a cleared bit. The server's save
//   information cleared: 1 when the library cleared it for type 17 or 18
//   (inst_server_sync.h).
int UiSyncServerConfig(int kind, uint32_t unused, StgContext* ctx);
BOOL InstClearServerSaveInformation(StgContext* ctx);
// The printer-data clean-ups at the end of an entry point (types 4 under
// the mutex and 5, inst_cleanup.h): FALSE when they ran.
BOOL InstCleanupOnDelete(HANDLE printer, const PRINTER_INFO_2W* info2);
BOOL InstCleanupJobCodeValues(HANDLE printer, const PRINTER_INFO_2W* info2);
// The first-run job-control key "DrvInstSet" of a section: present and
// not 0; written only into an existing file (inst_directives.cc).
BOOL InstReadDrvInstSet(LPCWSTR path, LPCWSTR section);
BOOL InstWriteDrvInstSet(LPCWSTR path, LPCWSTR section, int value);
// The System directory followed by "\TAVO.ini", kept in the context's
// state block; null when the context has no block.
LPCWSTR InstGetSystemBundleIniPath(StgContext* ctx);
// Items 1-11 of the job-control `mask` cleared in the settings (the fax
// line 0, the others an empty text); nothing is sent (inst_job_control.cc).
void InstJobControlClearItems(StgContext* ctx, uint32_t mask);
// 0: the setting was not saved under its alternate value name.
BOOL InstSaveItemUnderAltKey(HANDLE printer, StgContext* ctx, const StgItemRow* entry);
// Bidirectional configuration (inst_bidi.cc): the printer data
// "BidiExFlag" (4 bytes, binary) written; the device configuration fetched
// without a wait window (1 fetched or nothing to do, 0 failed).
BOOL InstWriteBidiExFlagData(HANDLE printer, DWORD value);
BOOL InstFetchBidiConfigQuiet(StgContext* ctx);

// The configuration sync with the print server (plain or extended
// connection, inst_server_sync.h): 1 done or nothing to do, 0 failed.
int InstSyncServerConfig(StgContext* ctx);
int InstSyncServerConfigEx(StgContext* ctx);
// The refresh at a document sheet's or a merge's opening (1 when the
// downloaded lists were applied) and the server printer's devmode pulled
// for the driver-default conversion (1 when `devmode`, the module's
// devmode size, was filled; the server type into *server_type). Their
// callers run them only while this feature bit is set.
inline constexpr int kInstFeatureServerSyncEx = 7;
BOOL InstSyncServerConfigOnOpen(StgContext* ctx, const PRINTER_INFO_2W* info2,
                                const DRIVER_INFO_3W* info3);
BOOL InstSyncPullServerDevmode(StgContext* ctx, DEVMODEW* devmode, uint8_t* server_type);
// Settings files (inst_settings_file.cc): restores a settings file into the
// context with the engine's flags, its answer and transfer result (0 done,
// 1 header refused, 2 unreadable, 3 locked); a refusal message waits until
// the machine-wide mutex is given back. The three slots of the operations
// table: the message, the job-control exchange after a full restore and the
// module's merge.
BOOL InstLoadSettingsFile(HANDLE printer, LPCWSTR path, uint32_t flags, StgContext* ctx);
void InstSettingsFileMessage(StgContext* ctx, uint32_t string_id);
// Shows the messages kept back while this thread held the mutex (the slot
// the mutex's last release calls); nothing while a load is still running.
void InstShowHeldMessages();
void InstSettingsFileJobControl(StgContext* ctx);
void InstSettingsFileMerge(StgContext* ctx, uint32_t flags);
// Reloads the font tables (device and option fonts, the substitution
// table) from printer data: the library's reader and its answer.
BOOL InstReadFontTablesFromPrinterData(HANDLE printer, StgContext* ctx);
// Applies the preset of `key` ("PresetList<n>") (inst_lists.cc): from the
// preset cache when it holds the key; else its file (an empty or refused
// value: entry 0's) through the module's loader. A file the loader refuses
// empties the key, entry 0's file is loaded instead and message 10023 is
// shown once, after the preset was applied. Then name and comment, the
// stamp selection, the cache capture and the broadcast of event 11, whose
// answer is returned.
int InstApplyPresetByKey(StgContext* ctx, LPCWSTR key);

// The module's step in the library's creation (its operations table,
// inst_directives.cc): a new kind-0 context runs the pending first-run
// job-control step ("DrvInstSet").
void UiOnContextCreated(StgContext* ctx);

// --- Commit and devmode conversion ----------------------------------------------

// The job-control library (inst_job_control.cc): loaded and the printer
// opened (nothing when already open); closed and freed; each item of
// `mask` read into its setting / sent from its setting; during a devmode
// conversion the probe and the product, driver version and language items
// sent. Each the event's code (0 on success).
uint32_t InstJobControlOpen(StgContext* ctx);
uint32_t InstJobControlClose(StgContext* ctx);
uint32_t InstJobControlLoadItems(StgContext* ctx, uint32_t mask);
uint32_t InstJobControlStoreItems(StgContext* ctx, uint32_t mask);
uint32_t InstJobControlSyncOnConvert(StgContext* ctx);
// Printer data (inst_printer_data.cc): "TAVOPrinterName" from info2's
// pPrinterName (info2 null: the printer's level 2 is fetched); the
// printer-wide settings (store class 2) and the font tables written, 1
// when both were.
BOOL InstWritePrinterNameValue(HANDLE printer, const PRINTER_INFO_2W* info2);
BOOL InstSavePrinterWideSettings(HANDLE printer, StgContext* ctx);
// The data folder of the context's printer secured (inst_folders.cc).
void InstSecureDataDirectory(StgContext* ctx);
// Per-printer setup in `mode` (inst_setup.h): 1 on success, 0 when its
// context cannot be built; modes 0 and 5 fill a non-null `devmode`.
BOOL InstSetupPrinter(HANDLE printer, DEVMODEW* devmode, uint16_t mode,
                      const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3);
// "BatchInstallDone" reads as 4 non-zero bytes.
BOOL InstIsBatchInstallDone(HANDLE printer);

// The devmode handed out (inst_setup.cc).
// The collate rule on `dm`: with sort values DM_COLLATE and dmCollate from
// tdmFuncSelectSort, unless the caller's devmode asked for collate
// (`in_asks_collate`, UiDevmodeAsksCollate) and tdmCallSrc is not 1 (or the
// system is Windows 2000 before SP4), when `dm` keeps what it has; without
// sort values DM_COLLATE and dmCollate cleared. dmCollate is touched only
// inside dm's public part.
bool UiDevmodeAsksCollate(const DEVMODEW* in);
void UiApplyCollateRule(StgContext* ctx, bool in_asks_collate, DEVMODEW* dm);
// The context's devmode as a default handed to the spooler: its public
// members and dmFields brought in line with the settings, dmDeviceName the
// printer's name (cut to the field), then kStgDevmodeSize bytes into `out`.
void UiWriteDefaultDevmodeOut(StgContext* ctx, DEVMODEW* out);
// The per-item job-control step for the items of `mask`: nothing to do.
void InstJobControlSyncItems(StgContext* ctx, uint32_t mask);
// Install directives for the printer in the driver's setup INI.
BOOL InstDriverBundleHasDirectives(LPCWSTR printer_name, HANDLE printer);
// The conversion's setup step: the list files are rewritten in the
// current format (1; inst_printer_ini.cc).
BOOL InstResaveListFiles(HANDLE printer, StgContext* ctx);
// Follows a rename of the printer: 1 when the stored name differed and the
// new name got its defaults (inst_printer_ini.cc).
BOOL InstFollowPrinterRename(StgContext* ctx);

// --- Property sheets --------------------------------------------------------------

// The device sheet's plug-in page (inst_ui_plugin.h): 1 when the plug-in's
// page was added through the sheet callback of the context's state block,
// else 0 (and the plug-in released). The release destroys the plug-in's
// handle, disposes its interface and frees its library; nothing when no
// plug-in is loaded (a second call included).
BOOL InstAddUiPluginPage(StgContext* ctx);
void InstReleaseUiPlugin(StgContext* ctx);

// Bidirectional configuration (inst_bidi.cc). At sheet open: 1 without
// bidi; else the stored state when it is valid (bidi available, the
// function bits from printer data), or the pages' refresh (group event 17).
int InstRefreshBidiInfo(StgContext* ctx, void* page_data);
// 1 when extended bidi is on; also 1 when it reads off and this caller
// cannot rewrite "BidiFlag" (it may not touch printer data).
BOOL InstIsBidiExEnabled(StgContext* ctx);
// Copies the device default trays into the job's trays (the chapter tray
// also into the private INI), unless extended bidi is on or a
// batch-install file is named. A default tray of 0 (none named) copies
// nothing.
void InstApplyBidiResults(StgContext* ctx);
// Group event 17 with the page data: the answer.
int InstAskUiBidiRefresh(StgContext* ctx, void* page_data);
// The extended-bidi flag after a sheet: not built yet, 0.
BOOL InstGetBidiExFlag(StgContext* ctx);
// The per-user display entry (inst_user_ini.cc): loads the waiting entry
// or takes the locale's defaults (written as the entry's display keys),
// follows the sheet's display language and the model's paper rule, and
// applies them to the settings.
void InstApplyUserIniDefaults(LPCWSTR printer_name, StgContext* ctx);
// 1 when "SaveDeviceSetup" reads (into 520 zeroed bytes) with its first
// 16-bit unit 1: a REG_DWORD 1 is on, the text "1" is not
// (inst_environment.cc).
BOOL InstIsSaveDeviceSetupOn(StgContext* ctx);
// The device settings stored into the model's bundle (inst_bundle.h,
// InstStoreDefaultItemsToBundle): 1; 0 without a block or a bundle.
BOOL InstApplyBundleDefaultItems(StgContext* ctx);
// "Permission" as REG_DWORD of the caller's size (inst_printer_data.cc).
BOOL InstWritePermissionValue(HANDLE printer, const void* data, DWORD size);
// One setting written to printer data under its value name: not built
// yet, written (1).
BOOL InstWriteSettingToPrinterData(HANDLE printer, StgContext* ctx, const StgItemRow* entry);
// Operation 4 (a command on `item`) on the open job-control printer; 0
// when nothing is open (nothing called) (inst_job_control.cc).
uint32_t InstJobControlCommand(StgContext* ctx, uint32_t item);

// --- Driver file deployment (inst_deploy.cc, inst_model_db.cc) ----------------

// Starts the model INI's "Expand File" programs (System directory, then
// driver directory current), each waited for within the fact
// ProgramWaitMs; refused names are logged, never started.
void InstRunExpandFiles(StgContext* ctx);
// Prepares and installs the model's files: the bundle's list sections, the
// model INI's install files, the default preset and quality files (flags
// or-ed with 0x2). 1; 0 without a context.
BOOL InstInstallBundleFiles(StgContext* ctx, DWORD flags);
// Writes the model database "hlvdb.ini" from the model and install INIs.
// FALSE when the driver has no model key.
BOOL InstWriteModelDatabase(StgContext* ctx);
// Rewrites it when an entry differs from its sources (case ignored).
BOOL InstRefreshModelDatabase(StgContext* ctx);

// --- Capabilities ---------------------------------------------------------------

// The number of allowed resolutions; with `pairs`, also each as its
// {horizontal dpi, vertical dpi} (two int32 per resolution, room for the
// number a call without `pairs` answers). Counted and listed by one walk.
int InstListResolutionPairs(StgContext* ctx, int32_t* pairs);

// 1 when the printer's name is not the one setup stored (the test is
// built with the printer-data values, inst_printer_data.h).
BOOL InstWasPrinterRenamed(HANDLE printer, const PRINTER_INFO_2W* info2);

// --- Printer and system tests -------------------------------------------------

// 1 on Windows Vista or later when the printer's "DsSpooler" value
// "printerName" cannot be read into 260 bytes (any error, a longer value
// included); 0 otherwise and for a null handle.
BOOL InstLacksDsPrinterName(HANDLE printer);
// 1 on Windows Vista or later when the record's printer name begins with
// "\\CSR|" (the first six characters, without regard to case); 0 without a
// record.
BOOL InstIsCsrPrinter(HANDLE printer, const PRINTER_INFO_2W* info2);
// Windows 5.0 with service pack 4, and with a service pack below 4.
BOOL InstIsWin2000Sp4();
BOOL InstIsWin2000BeforeSp4();
// 1 when the host process's file is "explorer.exe" of the Windows
// directory (without regard to case).
BOOL InstIsHostExplorer();

// --- The driver's help file ---------------------------------------------------

// 1 and the file-name part (after the last backslash) of the help file of
// the context's driver (its DRIVER_INFO_3 copy, else the printer's driver)
// in `buffer` (`chars` characters); 0, buffer empty, when the driver has no
// help file, its path has no backslash or the name does not fit. The
// driver name is not used: the context names the driver.
int InstGetHelpFileBaseName(LPCWSTR driver_name, LPWSTR buffer, size_t chars, StgContext* ctx);
// 1 and the printer data "HelpFileName" (always terminated inside
// `size_bytes`); 0, buffer empty, when it is missing or not a text.
int InstReadHelpFileNameData(LPWSTR buffer, DWORD size_bytes, HANDLE printer);
// Stores the context's language code in its work record and returns it:
// for creation kind 1 the code of the driver's help file name, for every
// other kind the code of the printer's "HelpFileName"; "us" when none is
// found.
LPCWSTR InstGetHelpLanguageCode(StgContext* ctx);
// The help file the pages open, in the context's driver-directory field:
// the driver directory and the printer data "HelpFileName" when set (a
// name the directory helper refuses gives ""), else the language resource
// library's path with "hlp" for its last three characters. "" without a
// context or when neither is to be had.
LPCWSTR InstGetHelpFilePath(StgContext* ctx);

// --- What the device-capabilities entry reads --------------------------------

// ID 10418 reads "tdmLock000InfoBit", ID 10426 "tdmLock001InfoBit" (the
// first byte of the stored group); other IDs and a null buffer give 0.
BOOL InstReadLockInfoBits(HANDLE printer, BYTE* value, uint32_t setting_id);
// 1 when the list setting offers at least one value.
BOOL InstHasOfferedValues(StgContext* ctx, uint32_t setting_id);
// The printer's driver name, else the model's default driver name.
void InstGetPrinterDriverName(HANDLE printer, LPWSTR name, size_t chars);
// The model INI by printer handle into path (`chars`); empty when none.
void InstGetSetupIniPath(HANDLE printer, LPWSTR path, size_t chars);

// --- Image module ---------------------------------------------------------------

// The driver directory + the description's resource library name with the
// characters 8, 6 and 5 from the end made "C", "X", "X"; null when the
// name is shorter than 8 characters (no character outside it is touched).
LPCWSTR InstGetImageDllPath(StgContext* ctx);

// --- What the page engine calls -------------------------------------------------

// The preset name and comment are 8-bit texts of at most 37 and 513 bytes,
// the terminator included.
inline constexpr size_t kInstPresetNameBytes = 37;
inline constexpr size_t kInstPresetCommentBytes = 513;
// The members of settings 925 and 926 in the live block (null without one);
// `bytes`, when given, receives how many bytes of the member the text may
// take: the member's size, at most the limit above. Nothing outside it is
// the text's.
BYTE* InstGetPresetNameBuffer(StgContext* ctx, size_t* bytes = nullptr);
BYTE* InstGetPresetCommentBuffer(StgContext* ctx, size_t* bytes = nullptr);
// For n 0-15 "PresetList<n>Name" and "...Comment" of the printer's section
// of the private INI into those two members, as terminated ANSI texts cut
// to the bytes the members give them (characters outside the ANSI code
// page are lost); any other n empties both.
void InstLoadPresetTexts(StgContext* ctx, int64_t n);
// Applies preset n (0-15); any other n empties settings 925 and 926 and
// loads nothing.
int InstApplyPresetByIndex(StgContext* ctx, int n);
// FALSE when "Readonly" of the printer's section of the file reads 1.
BOOL InstIsPresetFileWritable(StgContext* ctx, LPCWSTR file);
// For n 0-15 the test on the file of "PresetList<n>"; FALSE otherwise.
BOOL InstIsPresetWritable(StgContext* ctx, int n);
// The first "\user%04d.kst" (0-9999) of the common data folder (the
// per-user folder on a terminal server without mode bit 0x40000) whose
// file has no "KstMachine" in its printer section, into path
// (kInstUserFileChars). FALSE, path empty, when all 10,000 are taken or no
// folder is had.
BOOL InstMakeUserSettingsFileName(StgContext* ctx, LPWSTR path);
// Gives "PresetList<n>" a fresh user file name when its value is empty, or
// ends in "R"/"r" and has at least three characters.
void InstEnsurePresetFileName(StgContext* ctx, int n);
// Stores each of the 10 cached slots as its section, inside a change that
// is rolled back.
void InstSaveFreeSizeList(StgContext* ctx);
// A user file name: the folder, "\user", four digits, ".kst".
inline constexpr size_t kInstUserFileChars = 1025;
// For each lock in force (tray, media, print type, colour, N-up kind with
// its two values, duplex) its value(s) as 4-byte REG_BINARY; the first
// failed write stops with 0.
BOOL InstWriteLockDataValues(HANDLE printer, StgContext* ctx);
// Saves the current settings into preset n (inst_lists.cc).
int InstSavePresetSlot(StgContext* ctx, int n);
// Setting 927 becomes the name of quality set n (inst_lists.cc).
void InstLoadQualityName(StgContext* ctx, int n);


// --- What the settings-file dialogs call ----------------------------------------

// 1 unless "Readonly" of the printer's section of the settings file reads 1.
BOOL InstIsSettingsFileWritable(StgContext* ctx, LPCWSTR path);
// The store road of a saved settings file but the file itself: the backup
// bundle, the settings into it and the package export; a failed road
// removes the backup folder, and only a folder of the package shape inside
// the data directory (inst_package.h). TRUE when the package was written.
BOOL InstSettingsPackage(LPCWSTR saved_file, StgContext* ctx);
// Deletes the package of a deleted settings file (inst_package.h).
BOOL InstDeleteSettingsPackage(LPCWSTR saved_file, StgContext* ctx);
// Writes the selected settings as text beside the settings file
// (inst_settings_file.h).
BOOL InstWriteSettingsText(HANDLE printer, LPCWSTR path, uint32_t flags, StgContext* ctx);
// The Windows directory (inst_folders.h) and the driver's machine-wide
// registry value (inst_environment.h).
BOOL InstGetWindowsDir(LPWSTR path, UINT chars);
BOOL InstWriteDriverRegValue(LPCWSTR name, const void* data, DWORD size);

// --- Settings packages (inst_package.cc) ------------------------------------------

// Steps a six-character bundle code ("0"-"9", "A"-"Z") in place: "Z"
// carries to "0" (ZZZZZZ becomes 000000), "9" becomes "A".
void InstNextBundleCode(LPWSTR code);
// The package shape: `bundle` is "K??????1.ksb" in a folder
// "<data dir>\tavo\<14 digits><name>" of the context's data directory, or
// in the work folder a package is written in before it takes that name
// ("~" in place of the first digit).
BOOL InstIsPackageBundlePath(LPCWSTR bundle, StgContext* ctx);

// The ten custom-size slots from the driver's defaults (inst_lists.cc).
void InstLoadFreeSizeDefaults(StgContext* ctx);

// --- What the print-type row calls (inst_bidi.cc, inst_job_control.cc) ----------

// The device configuration fetched with the wait window over `owner`; 1
// done or nothing to do, 0 failed.
BOOL InstFetchBidiWithProgress(StgContext* ctx, HWND owner);
// The warning that the device could not be asked (string 7002).
void InstShowSyncMessage(StgContext* ctx, HWND owner);
// The UI language handed to the open job-control printer; 0 when nothing
// is open.
uint32_t InstJobControlSetLanguage(StgContext* ctx);

// --- Stamps (inst_lists.cc) ------------------------------------------------------

// Deletes stamp n by moving the later ones down; the settings are rolled
// back and "StampCount" becomes one less. An n outside the list or an
// empty list changes nothing (0). Otherwise the cache call's answer.
int InstDeleteStampEntry(StgContext* ctx, int n);

#endif  // UI64_SETUP_INST_SERVICES_H_
