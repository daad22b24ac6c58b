// Devmode files of the `tavo` command: read as outside input, written as
// the devmode a caller hands on.
#ifndef TOOLS_CORE_DEVMODE_FILE_H_
#define TOOLS_CORE_DEVMODE_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/stg/item_table.h"
#include "tools/core/cli.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

struct StgModuleOps;

namespace tavo_cli {

// A file's bytes, read up to a bound: a file larger than any devmode is
// refused. Nothing else is checked (devmode check judges what it finds).
std::optional<std::vector<uint8_t>> ReadDevmodeFile(const std::string& path, std::string* error);
// The same for a devmode that is to be taken in: the file must be its
// public and private sizes, no more and no less.
std::optional<std::vector<uint8_t>> ReadDevmode(const std::string& path, std::string* error);
// The bytes of the --devmode file (ReadDevmode) into `bytes` when the
// option is given; `bytes` is left empty without it. An error text, empty
// on success.
std::string ReadDevmodeOption(const Args& args, std::vector<uint8_t>* bytes);
// Opens the printer of --printer and takes in the devmode file of --devmode
// when one is given (read first, so a bad file opens nothing). An error
// text, empty on success.
// With --ui (and `ui_ops` given) the settings are built under that table,
// the user-interface module's.
std::string OpenWithDevmode(PrinterSession* session, const Args& args,
                            const StgModuleOps* ui_ops = nullptr);

// Brings the public fields of the session's devmode in line with its
// settings before it is handed on:
// - the constraint consequences of changed settings are applied and the
//   public fields refreshed from the settings they mirror (paper length and
//   width from the paper, the resolution from the quality, duplex and media
//   type from their private settings);
// - the public fields in `requested` (values the caller set on settings
//   1-34) are then put back and the devmode is merged into the settings as
//   an application's devmode with those fields marked, so that the private
//   settings follow them;
// - the device name is the printer's and the form name the spooler's form
//   of the paper (no form: empty, DM_FORMNAME clear).
// Taking the devmode in again gives the same settings. An error text, empty
// on success.
std::string FinishDevmode(PrinterSession& session, const std::vector<const StgItemRow*>& requested);

// Writes the session's devmode (public and private part) to `path`: to a
// temporary beside it that is renamed over it, so a failed write leaves no
// file and never half a one. An error text, empty on success.
std::string WriteDevmode(const PrinterSession& session, const std::string& path);

// A devmode file taken in whole: ReadDevmode, which holds the file to its
// dmSize + dmDriverExtra.
std::optional<std::vector<uint8_t>> ReadWholeDevmode(const std::string& path, std::string* error);
// The printer's settings with `devmode` (empty: its own) taken in as an
// application's devmode, as ComparableValues, to compare; `what` names the
// devmode in messages. An error text, empty on success.
std::string SettingsWithDevmode(const std::string& name, const std::vector<uint8_t>& devmode,
                                const char* what, SettingValues* values,
                                PrinterSession* session);
// The devmode a driver wrote for printer `name`: refused unless it holds
// its own size; with `before` (SettingsWithDevmode of the devmode handed
// in) each setting it changed printed as MEMBER OLD NEW. An error text,
// empty on success.
std::string ShowWrittenDevmode(const std::string& name, const std::vector<uint8_t>& written,
                               const SettingValues& before, bool raw = false);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_DEVMODE_FILE_H_
