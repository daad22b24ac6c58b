// The machine's model database "hlvdb.ini" in the System directory: one
// section per model the driver serves, with the model's loadable library
// ("LoadDll"), resource library ("ResDll") and version ("Version"). The
// maker's other components read it; the driver only writes it at setup
// and refreshes it when its sources changed.
//
// Sources: the model INI's "Models1", "Models2", ... sections (the list
// form, ended by the first section without a value for the driver name)
// or its "Models" section (the single form); "LoadDll32" and "Version32"
// of the model's section in the install INI (the driver directory and the
// model record's install INI name); "ResDll" of the model's section in the
// model INI (list form) or the model record's resource library (single
// form). Leading blanks of a model key are skipped; a key longer than 32
// characters is refused (it would name another section), never cut.
//
// Missing files and keys read as empty texts; an empty value is never
// written, so the database keeps what it had.
//
// Thread safety: a context belongs to one thread; setup runs this under
// the machine-wide mutex.
#ifndef UI64_SETUP_INST_MODEL_DB_H_
#define UI64_SETUP_INST_MODEL_DB_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

inline constexpr WCHAR kInstModelDatabaseName[] = u"hlvdb.ini";
// A model key: 32 characters and the terminator.
inline constexpr size_t kInstModelKeyChars = 33;
// The three keys of a database section.
inline constexpr WCHAR kInstDbLoadDll[] = u"LoadDll";
inline constexpr WCHAR kInstDbResDll[] = u"ResDll";
inline constexpr WCHAR kInstDbVersion[] = u"Version";

// The install INI: the driver directory and the model record's install INI
// name into path (chars). FALSE, path empty, when either is missing or it
// does not fit.
BOOL InstGetInstallIniPath(StgContext* ctx, LPWSTR path, size_t chars);
// "hlvdb.ini" of the System directory; FALSE, path empty, when none.
BOOL InstGetModelDatabasePath(LPWSTR path, size_t chars);

// The model keys of the context's driver: the list form's keys in order
// (list_form true), else the single form's one key, else none.
std::vector<std::u16string> InstGetModelKeys(StgContext* ctx, bool* list_form);

// Writes every model's entry (list form; else the single form's). FALSE
// when there is no model key; TRUE otherwise (write failures are logged).
BOOL InstWriteModelDatabase(StgContext* ctx);
// Compares the database with its sources (without regard to case) and
// rewrites it when an entry differs. FALSE when there is no model key;
// otherwise TRUE, or the rewrite's answer.
BOOL InstRefreshModelDatabase(StgContext* ctx);
// "LoadDll32" and "Version32" of the single form's model in the install
// INI. FALSE (both empty) without a model key.
BOOL InstReadInstallIniModelValues(LPWSTR load_dll, size_t load_chars, LPWSTR version,
                                   size_t version_chars, StgContext* ctx);
// "LoadDll", "ResDll" and "Version" of the single form's model in the
// database `db_path`. FALSE (all empty) without a model key.
BOOL InstReadModelDatabaseEntry(LPWSTR load_dll, size_t load_chars, LPWSTR res_dll,
                                size_t res_chars, LPWSTR version, size_t version_chars,
                                LPCWSTR db_path, StgContext* ctx);
// The first character of `text` that is not a blank (space or tab).
LPCWSTR InstSkipLeadingBlanks(LPCWSTR text);

#endif  // UI64_SETUP_INST_MODEL_DB_H_
