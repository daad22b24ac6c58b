// Moves of a user's printer data into the per-user folder on a terminal
// server: the first fill from the common copy of the private INI, the copy
// of its list entries and bundle names, the one-time correction of lists
// that still point into the common folder ("TSIniCorrectDone") and the
// one-time move out of the older LocalAppDataLow folder
// ("LocalLowCorrectDone").
//
// Sections move whole (however long), and a file named by a list lands in
// the per-user folder under its base name. A default file of the old
// folder ("%sysdir%" references of the bundle) is copied only when its
// name is a plain base name.
//
// Thread safety: the list copy and the migration take the machine-wide
// mutex for their INI work; the upgrade check holds it around the two
// corrections.
#ifndef UI64_SETUP_INST_MIGRATE_H_
#define UI64_SETUP_INST_MIGRATE_H_

#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "ui64/setup/inst_services.h"

// Whether the mapped section of the file holds the key (an empty value
// counts).
bool InstIniHasKey(LPCWSTR file, LPCWSTR section, LPCWSTR key);
// Copies the section of `from` over the same section of `to` (a missing
// or empty source section copies nothing). FALSE when it cannot be read
// whole or written.
BOOL InstCopyIniSection(LPCWSTR from, LPCWSTR to, LPCWSTR section);
// The file name of a "%sysdir%" reference (the text behind its last "%",
// without leading "\"), when it is a plain base name (no folder, drive or
// ".."); empty otherwise.
std::u16string InstSysdirBaseName(std::u16string_view reference);

// 0 corrected, 3 incomplete (an entry without file, folder or "Name"; the
// default folders not written), 1 a copy cannot be located; 0 without
// info2.
int InstCorrectTsIni(HANDLE printer, const PRINTER_INFO_2W* info2);
// 1 done or nothing to do (a missing known folder moves nothing and still
// marks), 0 when the per-user copy cannot be located.
BOOL InstCorrectLocalLowData(HANDLE printer, const PRINTER_INFO_2W* info2);
// InstCopyListFilesToPrinterFolder and InstMigratePrinterIniEntries are
// declared in inst_services.h.

#endif  // UI64_SETUP_INST_MIGRATE_H_
