// `tavo`: the stand-in for the driver's callers on this platform (the print
// spooler, applications, the graphics engine and companion tools).
//
// One table holds every subcommand: the dispatcher checks a command line
// against its row (options, required options, number of words, machine
// root) before the subcommand runs, and `tavo help` and `--help` print from
// the same rows.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/devmode/library_attach.h"
#include "platform/base/wstr.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"
#include "tools/core/did_you_mean.h"
#include "tools/core/file_io.h"
#include "tools/core/help_text.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

// This shared text describes --printer in the rows that work on one installed printer; some rows
// carry their own wording instead. The option's name means more than its help. SelectRoot demands
// a machine root as soon as --printer is present, whatever the row says about needing one, and
// Main passes its value to ReportDataFileDrops before the command runs.
constexpr char kPrinterMeaning[] = "the installed printer to work on (see tavo printer list)";
// The rows that use this text let a command start from a job's devmode laid over the printer's
// settings. Rows whose command writes a devmode afterwards often use the wording "start from this
// devmode" instead, so a change here does not reach them.
constexpr char kJobMeaning[] =
    "a devmode file merged first, as a printing application's devmode is";
// The parser gives --set exactly one following word as its value. In `--set a=1 b=2` the option
// holds `a=1`, while `b=2` arrives among the positional words and is counted against the row's
// word limits. Repeating --set keeps both as option values, because CheckAgainstRow exempts that
// name from its duplicate test.
constexpr char kSetMeaning[] =
    "apply a setting first, checked as settings set checks it; repeat it, or follow it with "
    "more member=value words";

// The fields of each entry are the long name, the one-letter alias, the name of the value as help
// shows it, whether the option is required, and the help text. A null value name makes the option
// a plain flag. The value name also drives checks: DIR here counts as a host folder, so
// CheckAgainstRow turns down a drive path.
constexpr OptionSpec kInitOptions[] = {
    {"package", nullptr, "DIR", false,
     "the driver package to install (default: the demo's, which the build makes in "
     "build/samples/driver)"},
};
// Here --package is required, where machine init has a default for it. CheckAgainstRow therefore
// reports `missing --package DIR` before the command runs, and UsageLine prints the option without
// brackets.
constexpr OptionSpec kDriverAddOptions[] = {
    {"package", nullptr, "DIR", true,
     "the driver package: a folder with driver.ini (the demo's is build/samples/driver)"},
};
// The new printer's name is the command's word, not a --printer option, because that printer does
// not exist yet. The dispatcher's step that reports on a printer's data file is tied to --printer
// and so does not run for this command. The root is still demanded, through the row's own flag.
constexpr OptionSpec kPrinterAddOptions[] = {
    {"driver", nullptr, "NAME", false, "the installed driver (default: TAVO Demo Driver)"},
    {"port", nullptr, "PORT", false, "the port (default: FILE:)"},
    {"share", nullptr, "SHARE", false, "share the printer under this name"},
    {"devmode", nullptr, "FILE", false,
     "the printer's default devmode (else the driver is asked for its default)"},
};
// This one-option list serves printer disconnect, remove, rename, docevent and event. kPrinterOnly
// further down holds the same single entry for the other commands that need just a printer, so an
// option added to one list does not appear in the other group.
constexpr OptionSpec kPrinterOnlyOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
};
// The alias "o" is resolved early: CheckAgainstRow renames it to "output" in the parsed options.
// The command and OutputToStandardOutput then look up one name, however the user typed it.
constexpr OptionSpec kDefaultDevmodeOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"output", "o", "OUT", true, "the devmode file to write"},
};
// --library has a null value name and is a flag. The parser leaves the word after it alone, so
// `caps --library bins` still sees `bins` as the WHAT word, and `--library=x` is refused because a
// flag takes no value.
constexpr OptionSpec kCapsOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"library", nullptr, nullptr, false, "ask the settings library's capability workers"},
};
// The old form can be asked for in two ways, by the flag --351 or by --mode convert351. The flag
// works although its name is a number, because LooksLikeOption looks at the second character: in
// `--351` that is a dash, whereas `-351` would be taken for a plain word and then count against
// the row's limit of no words.
constexpr OptionSpec kConvertOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "IN", true, "the devmode file to convert"},
    {"output", "o", "OUT", true, "the devmode file to write"},
    {"351", nullptr, nullptr, false, "convert to the old 3.51 form (CDM_CONVERT351)"},
    {"mode", nullptr, "MODE", false, "convert (CDM_CONVERT, the default) or convert351"},
};
// --script and --png are described as belonging to --prompt, but an entry can express only whether
// an option is required. CheckAgainstRow does not look at combinations, so any rule between these
// options is a matter for the command itself.
constexpr OptionSpec kDocpropsOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "IN", false, "a devmode file merged in (DM_IN_BUFFER)"},
    {"output", "o", "OUT", false, "the devmode file to write"},
    {"fmode", nullptr, "N", false,
     "the fMode word (default DM_OUT_BUFFER, with --devmode also DM_IN_BUFFER)"},
    {"prompt", nullptr, nullptr, false,
     "add DM_IN_PROMPT: the driver's document sheet opens under the script"},
    {"script", nullptr, "FILE", false, "with --prompt, the input script (default: press cancel)"},
    {"png", nullptr, "DIR", false,
     "with --prompt, DIR/page-ID.png of each page shown, as the script last left it"},
};
// The output is optional here because the driver's answer is the main result. Without -o the
// required-option test passes and OutputToStandardOutput has nothing to redirect, so the report
// lines stay on standard output.
constexpr OptionSpec kQueryJobOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "IN", false, "the job's devmode (default: the printer's stored one)"},
    {"output", "o", "OUT", false, "the job's devmode as the driver left it"},
};
// The row for driver upgrade takes no words, so the level has to be given as an option. The
// dispatcher passes the number on as text and checks only that it is not empty.
constexpr OptionSpec kDriverUpgradeOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"level", nullptr, "N", false, "the information level handed to the driver (default 1)"},
};
// WINDIR is a folder of the machine, not of the host. It is absent from IsHostPathName, so a drive
// path passes CheckAgainstRow, and WhatItNeeds has its own wording for it. Renaming the value to
// DIR would make the dispatcher refuse the very paths this option needs.
constexpr OptionSpec kRunOptions[] = {
    {"cwd", nullptr, "WINDIR", false,
     "the program's current folder, a drive path (default: the System directory)"},
    {"timeout", nullptr, "N", false,
     "milliseconds to wait for the program (default: the fact ProgramWaitMs)"},
};
// Listing is the default and removal has to be asked for. Since --purge is a flag and the row
// allows no words, a file name typed after it is rejected as an unexpected word instead of being
// ignored.
constexpr OptionSpec kLeftoversOptions[] = {
    {"purge", nullptr, nullptr, false, "remove each file it lists"},
};
// --user-copy switches the source of the private INI values only by its presence. As a flag it is
// stored with an empty value, so a test for it has to use Args::Has and not look at the text.
constexpr OptionSpec kSetupShowOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"user-copy", nullptr, nullptr, false,
     "read the calling user's private INI, not the common one"},
};
// --grant may be repeated, because CheckAgainstRow lists it among the options that gather values.
// Args::All gives the entries in the order typed, while Args::Get would give just the last. The
// other options here are refused when given twice.
constexpr OptionSpec kAclOptions[] = {
    {"owner", nullptr, "SID", false,
     "make SID (S-1-..., Everyone, SYSTEM, Administrators, Users) the owner"},
    {"grant", nullptr, "SID:MASK[:oi,ci,io,np]", false,
     "allow SID the access MASK, inherited as the flags say; repeat it for more"},
    {"reset", nullptr, nullptr, false,
     "drop the path's own owner and entries first (it inherits again)"},
    {"for", nullptr, "USER", false, "also print the access USER would have"},
};
// Without --id the whole table is meant, so the option stays optional. The row asks for no machine
// root, and with no --printer among its options SelectRoot lets the command run without one unless
// --root is typed.
constexpr OptionSpec kItemsOptions[] = {
    {"id", nullptr, "N", false, "only the row of setting ID N"},
};
// CACHE is counted among the host paths, so a drive path given to -o is a usage error. The
// command's own FILE word is checked the same way at the end of CheckAgainstRow, which keeps input
// and output on the same side.
constexpr OptionSpec kCompileOptions[] = {
    {"output", "o", "CACHE", false, "the cache file (default: FILE with the extension BCS)"},
    {"force", nullptr, nullptr, false, "write the cache file although statements were dropped"},
};
// The words of desc check are setting names to show and may also be member=value pairs that
// continue a --set. The row has no upper word limit, and the parser does not sort the two kinds
// apart; they reach the command together as positional words.
constexpr OptionSpec kCheckOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, kJobMeaning},
    {"set", nullptr, "member=value ...", false, kSetMeaning},
    {"ui", nullptr, nullptr, false,
     "build the settings under the user-interface module's table (its value and paper rules)"},
};
// finish sources, finish rules and finish positions share this list, so an option added here
// appears in the help and in the checks of all three. The 0-255 range of --model is not tested by
// the dispatcher, which sees the number only as text.
constexpr OptionSpec kFinishOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, kJobMeaning},
    {"model", nullptr, "N", false,
     "evaluate as model N (0-255): the model record and tdmMachineID take N"},
    {"set", nullptr, "member=value ...", false, kSetMeaning},
};
// --raw and --labels are separate flags and both may be given: CheckAgainstRow has no notion of
// options that exclude each other. Both are stored with an empty value, so the command tells them
// apart by name alone.
constexpr OptionSpec kOptionsOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, kJobMeaning},
    {"set", nullptr, "member=value ...", false, kSetMeaning},
    {"raw", nullptr, nullptr, false, "numbers instead of names: the lines of tavo desc check"},
    {"labels", nullptr, nullptr, false,
     "every option as NAME/LABEL (without it, only lines that stay within 80 columns)"},
};
// The printer is optional and the row itself asks for no root. Giving --printer changes that:
// SelectRoot treats its presence as a need for a machine root. `tavo values MEMBER` can run
// without a root, and the same line with --printer cannot.
constexpr OptionSpec kValuesOptions[] = {
    {"printer", nullptr, "NAME", false,
     "only the options the printer's description offers, with their labels"},
};
// Unlike the values command, this one needs a machine root even without --printer, because its row
// says so. The option therefore narrows the report to one printer and has no influence on whether
// a root is demanded.
constexpr OptionSpec kPathsOptions[] = {
    {"printer", nullptr, "NAME", false, "the paths of this printer"},
};
// The default mask 3fff has its fourteen low bits set. The mask is passed on as text, so neither
// its hexadecimal form nor its range has been checked when the command receives it.
constexpr OptionSpec kJobLoadOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "start from this devmode, merged as an application's"},
    {"mask", nullptr, "HEX", false, "the fields to load (default 3fff, all)"},
    {"output", "o", "OUT", false, "write the devmode with the loaded fields"},
};
// There is no --output here, since the result goes to the job-control library and not to a devmode
// file. The settings to apply come as plain member=value words, which the row accepts in any
// number, and not through --set.
constexpr OptionSpec kJobStoreOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "start from this devmode, merged as an application's"},
    {"mask", nullptr, "HEX", false, "the fields to store (default 3fff, all)"},
    {"erase", nullptr, nullptr, false, "empty the fields and store them in erase mode"},
};
// The change lines (MEMBER OLD NEW) name values as settings set takes them.
constexpr char kRawChanges[] = "change lines with stored numbers instead of option names";
// Nothing here takes a job's devmode, because the command updates printer-wide settings. Both
// --partial and --raw are flags, so they can stand anywhere on the line without swallowing a
// neighbouring word.
constexpr OptionSpec kBidiQueryOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"partial", nullptr, nullptr, false, "read the firmware versions only (nothing is recorded)"},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// Here -o is required, unlike in jobcontrol load: the changed job settings live in the devmode
// that is written. A missing -o is reported before the root is selected and before the library is
// attached.
constexpr OptionSpec kBidiTraysOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "start from this devmode, merged as an application's"},
    {"output", "o", "OUT", true, "write the devmode with the default trays"},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// The two kinds are named only in the help text. The dispatcher does not compare KIND with them,
// so rejecting an unknown word is not something a maintainer can expect from CheckAgainstRow.
constexpr OptionSpec kPluginListOptions[] = {
    {"kind", nullptr, "KIND", false, "only this kind: UIControl or NerimUI"},
};
// The commands that need nothing but a printer share this list, among them printer show, stamps
// list and the delete commands of several lists. Entry and slot numbers are plain words of those
// commands, counted by the row's limits.
constexpr OptionSpec kPrinterOnly[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
};
// The stamp's settings arrive as member=value words, of which the row demands at least one. The
// number is separate so that leaving it out can mean the next free place; an explicit 0 is not the
// same as leaving it out.
constexpr OptionSpec kStampsAddOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"number", nullptr, "N", false,
     "the stamp number to save as, 0-256 (default: the next one, StampCount)"},
};
// The file to save is the command's word PATH, a drive path of the machine, so there is no
// --output. An empty value is refused for any option that takes one, so `--comment ""` is a usage
// error and an empty comment is had by leaving the option out.
constexpr OptionSpec kPresetsSaveOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "save this devmode's settings, merged as an application's"},
    {"name", nullptr, "TEXT", true, "the preset's name in the list"},
    {"comment", nullptr, "TEXT", false, "the preset's comment in the list (default empty)"},
};
// This is the list of presets save without the comment, since an entry of the quality list holds
// only a name and a file. The name is required, and an empty one is turned away by
// CheckAgainstRow.
constexpr OptionSpec kQualitySaveOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "save this devmode's settings, merged as an application's"},
    {"name", nullptr, "TEXT", true, "the quality set's name in the list"},
};
// presets apply and quality apply share this list. The entry to apply is the command's word N, and
// the result goes only to the file named by -o, which is why that option is required.
constexpr OptionSpec kListApplyOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "start from this devmode, merged as an application's"},
    {"output", "o", "OUT", true, "the devmode file to write"},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// Sides are given in tenths of a millimetre, so `--width 1000` means 100 mm. The slot is the
// command's word. The dispatcher passes the numbers on as text; the test against the custom range
// belongs to the command.
constexpr OptionSpec kSizesAddOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"name", nullptr, "TEXT", true, "the size's name (at most 32 bytes)"},
    {"width", nullptr, "MM10", true, "the width in 0.1 mm"},
    {"length", nullptr, "MM10", true, "the length in 0.1 mm"},
    {"tray", nullptr, "T", false, "the tray code (default 4, the bypass tray)"},
    {"orientation", nullptr, "O", false, "the orientation code (default 0)"},
};
// The tray and orientation are required here, whereas sizes add has defaults for them. The range
// depends on exactly that pair, so asking without one of them is refused as a missing option.
constexpr OptionSpec kSizesRangeOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"tray", nullptr, "T", true, "the tray code"},
    {"orientation", nullptr, "O", true, "the orientation code (1 upright, 2 lying)"},
};
// This --set has its own wording because the plain words of settings command are command codes. A
// second setting has to repeat --set: a bare member=value word after the first would be collected
// with the codes.
constexpr OptionSpec kCommandOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "start from this devmode, merged as an application's"},
    {"set", nullptr, "member=value", false,
     "apply a setting first, checked as settings set checks it; repeat it for more"},
    {"output", "o", "OUT", false, "write the devmode after the commands to this file"},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// PATH stands for a file of the machine and is not in IsHostPathName, so a drive path passes the
// dispatcher. The name FILE would have the opposite effect, because values under that name are
// host paths and a drive path there is refused.
constexpr OptionSpec kCmmAddOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"name", nullptr, "TEXT", true, "the entry's name (at most 32 bytes)"},
    {"file", nullptr, "PATH", true, "the colour profile's Windows path (at most 520 bytes)"},
};
// The options are all optional apart from the printer, because each has a default of its own. The
// defaults are not filled in by the dispatcher: an option that was not given is simply absent, and
// the command can tell that from an explicit value.
constexpr OptionSpec kChaptersAddOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"kind", nullptr, "K", false,
     "the chapter kind 0-3, wdmChapterKind (default 0; 3 when LIST has a range)"},
    {"tray", nullptr, "T", false, "the tray code, wdmChapterTray (default: the working value)"},
    {"print", nullptr, "P", false, "the print mode, wdmChapterPrint (default: the working value)"},
};
// A value name such as `x|y|xy` or `RRGGBB|hatch:N|FILE.png` is plain help text. The dispatcher
// compares value names only as whole strings, so it neither splits these nor checks the choice.
// The FILE.png inside the pattern's name does not make that value a host path either.
constexpr OptionSpec kImageOptions[] = {
    {"output", "o", "OUT", true, "the image to write: PNG, or 24-bit PPM when it ends in .ppm"},
    {"bpp", nullptr, "N", false,
     "convert to 1, 4, 8, 16, 24 or 32 bits per pixel (black and white, 16 and 256 greys, 5-6-5, "
     "RGB) through the engine's copy"},
    {"size", nullptr, "WxH", false,
     "stretch to W x H pixels (the engine's stretch, colour on colour)"},
    {"mirror", nullptr, "x|y|xy", false, "mirror left to right (x), top to bottom (y) or both"},
    {"rop", nullptr, "HHHH", false,
     "blit the picture with this ROP4 (hex, both bytes the same) onto a white target of its size"},
    {"pattern", nullptr, "RRGGBB|hatch:N|FILE.png", false,
     "the brush of --rop: a colour, hatch style 0-5 (black on white) or a PNG pattern"},
};
// The value name "W H" is a signal as well as help text. PairOptions looks for exactly that string
// and makes the parser take two words: `--paper-mm 210 297` is stored as the single value `210
// 297`. Any other spelling of the name would make the option take one word.
constexpr OptionSpec kRenderOptions[] = {
    {"output", "o", "OUT", true, "the picture to write: PNG, or 24-bit PPM when it ends in .ppm"},
    {"dpi", nullptr, "N", false, "dots per inch of the page (default 300, at most 1200)"},
    {"page", nullptr, "N", false, "the page to render, from 1 (default 1)"},
    {"paper-mm", nullptr, "W H", false,
     "the paper's width and height in millimetres (default 210 297, at most 2000)"},
};
// The file is named by -o and not by a word, although the command does little else than write it.
// That lets `-o -` work here as it does for the other commands with an output option.
constexpr OptionSpec kNewOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"output", "o", "FILE", true, "the devmode file to write"},
};
// --graphics and --ui each choose a way to build the settings. CheckAgainstRow does not test them
// against each other, so both can be present when the command starts. The words after the command
// are setting names to show.
constexpr OptionSpec kShowOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "show this devmode's settings, merged as an application's"},
    {"graphics", nullptr, nullptr, false,
     "build the settings as the graphics module does (its context; its merge, flags 0x10008)"},
    {"ui", nullptr, nullptr, false,
     "build the settings under the user-interface module's table (its value and paper rules)"},
    {"raw", nullptr, nullptr, false, "every value as its stored number"},
};
// The settings to change are the command's words, at least one of them, which is why there is no
// --set in this list. -o is required, so a line that would check settings and then have nowhere to
// write them never reaches the command.
constexpr OptionSpec kSetOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "start from this devmode, merged as an application's"},
    {"output", "o", "OUT", true, "the devmode file to write"},
    {"ui", nullptr, nullptr, false,
     "build the settings under the user-interface module's table (its value and paper rules)"},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// Here the devmode is required, since merging it is the whole purpose; settings show and settings
// set take the same option as an optional starting point. IN and OUT are both host paths, so a
// drive path in either is refused.
constexpr OptionSpec kMergeOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "IN", true, "the application's devmode"},
    {"output", "o", "OUT", true, "the merged devmode file to write"},
    {"graphics", nullptr, nullptr, false,
     "build the settings as the graphics module does (its context; its merge, flags 0x10008)"},
    {"ui", nullptr, nullptr, false,
     "build the settings under the user-interface module's table (its value and paper rules)"},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// The settings file is the command's word PATH, on the machine, while --devmode names a host file.
// The two kinds of path are told apart by their value names: FILE is in the host list and PATH is
// not.
constexpr OptionSpec kSaveOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "save this devmode's settings, merged as an application's"},
    {"preset", nullptr, nullptr, false, "only the settings a preset keeps"},
    {"quality", nullptr, nullptr, false, "only the settings a quality set keeps"},
};
// The flags --preset and --quality mirror those of settings save, so that a file can be read back
// with the same selection. Restoring adds a required -o, because the restored settings are handed
// over as a devmode.
constexpr OptionSpec kRestoreOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "start from this devmode, merged as an application's"},
    {"preset", nullptr, nullptr, false, "only the settings a preset keeps"},
    {"quality", nullptr, nullptr, false, "only the settings a quality set keeps"},
    {"output", "o", "OUT", true, "the devmode file to write"},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// The help text may hold line breaks of its own, as here. The entry words are listed for the
// reader only; the dispatcher passes the word through, and the default applies when the option is
// absent.
constexpr OptionSpec kUiFlagsOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"entry", nullptr, "ENTRY", false,
     "the entry whose bracket builds the context: docsheet (default), devsheet, docprops,\n"
     "formcheck, caps, convert-default, convert, upgrade"},
    {"devmode", nullptr, "FILE", false, "the caller's devmode, handed to the entry's merge"},
};
// --layer is one of the options that gather values, so repeated layers keep their drawing order in
// Args::All. Layers, --preview and --control are alternatives according to the help, yet none of
// them is required and CheckAgainstRow does not compare them. OUT.png has its own place in
// IsHostPathName, since names are matched whole.
constexpr OptionSpec kUiPictureOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"layer", nullptr, "SRC[:FLAGS]", false,
     "a layer, in drawing order; repeat it for more: SRC a picture id, a bitmap file's Windows\n"
     "path or a named bitmap of the image library, FLAGS the layer flags (1 over, 2 base,\n"
     "4 opaque, 0x10/0x20 centre/right, 0x40/0x80 middle/bottom); a layer after the first\n"
     "without FLAGS is drawn over the ones below (1)"},
    {"size", nullptr, "WxH", false, "the picture's size (default: the first layer's)"},
    {"background", nullptr, "RRGGBB", false,
     "the colour behind the transparent parts (default FFFFFF)"},
    {"output", "o", "OUT.png", true, "the picture to write"},
    {"preview", nullptr, "watermark|overlay|copyguard", false,
     "instead of layers: the preview for the printer's settings over its page frame, in the\n"
     "frame of control 2039 (watermark, overlay) or 2943 (copyguard) unless --control names\n"
     "another; the function is switched on first (a watermark as a text unless tdmWmKind is\n"
     "2; an overlay as tdmWmKind 3, its name wdmWmImageName or else its file wdmWmImage's\n"
     "name drawn as the watermark draws a text)"},
    {"control", nullptr, "ID", false,
     "instead of layers: the control's picture as its page paints it (with --preview: the\n"
     "control whose preview is drawn); the picture is 108x91 unless --size says otherwise"},
    {"page", nullptr, "P", false, "with --control: the page that holds it (default: the first)"},
    {"devmode", nullptr, "FILE", false, kJobMeaning},
    {"set", nullptr, "member=value ...", false, kSetMeaning},
};
// --entry and --flags exclude each other by the help text, but the dispatcher checks only each
// option on its own. A row has no way to state such a rule, so both values can be present when the
// command is called.
constexpr OptionSpec kUiMergeOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "IN", true, "the caller's devmode"},
    {"entry", nullptr, "ENTRY", false,
     "the caller whose word the merge takes: docsheet (default), devsheet, docprops,\n"
     "formcheck, caps, convert (through the entry's bracket), dialogs, file-load"},
    {"flags", nullptr, "0xF", false, "the merge's flags word itself (not with --entry)"},
    {"output", "o", "OUT", false, "the merged devmode"},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// --subst may be repeated, one face each time, because CheckAgainstRow leaves it out of the
// duplicate test. A face name with blanks has to be quoted in the shell, since the parser takes a
// single argument as the value.
constexpr OptionSpec kUiFontsOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "the caller's devmode, handed to the sheet's merge"},
    {"subst", nullptr, "FACE", false,
     "a TrueType face whose printer-font substitute to print; repeat it for more"},
};
// The page table can be printed without a machine root. With --printer SelectRoot demands one,
// since the last column then depends on an installed printer.
constexpr OptionSpec kUiPagesOptions[] = {
    {"printer", nullptr, "NAME", false, "the installed printer whose offer each line ends with"},
};
// The printer is optional, and the other options only make sense with it. That dependency is not
// visible in the entries and is not tested by CheckAgainstRow, which would accept --png alone.
constexpr OptionSpec kUiPageOptions[] = {
    {"printer", nullptr, "NAME", false,
     "the installed printer whose settings the controls show (adds the live columns)"},
    {"devmode", nullptr, "FILE", false, kJobMeaning},
    {"set", nullptr, "member=value ...", false, kSetMeaning},
    {"png", nullptr, "FILE", false,
     "with --printer: a picture of the page as the page engine shows it in those settings"},
};
// The row of ui help does not ask for a root, yet the command cannot run without one. --printer is
// required here, and its presence alone makes SelectRoot demand a root.
constexpr OptionSpec kUiHelpOptions[] = {
    {"printer", nullptr, "NAME", true, "the installed printer whose context the page uses"},
};
// The command has two forms: a resource file and an ID, or --printer and an ID. The row allows one
// or two words in either case, so choosing the form and counting its words is left to the command.
// --png stays one option whose FILE means a folder once --sheet is given.
constexpr OptionSpec kUiTemplateOptions[] = {
    {"printer", nullptr, "NAME", false,
     "take the template from the printer's resource library; ID is then the only argument\n"
     "and may be a page name (TVX_IDD_...)"},
    {"script", nullptr, "FILE", false, "the input script (default: key escape)"},
    {"trace", nullptr, nullptr, false, "also each message of the dialog windows and their input"},
    {"png", nullptr, "FILE", false,
     "write a PNG picture of the dialog (frame, caption, controls) as it stood when it ended; "
     "with --sheet FILE is a folder that gets page-ID.png as each page is first shown"},
    {"sheet", nullptr, nullptr, false,
     "run the dialogs ID,ID,... as the pages of a property sheet with plain page procedures"},
    {"start", nullptr, "N", false, "with --sheet, the page shown first (from 0)"},
};
// Changes are given as words and are applied in the order typed, which positional words preserve.
// -o is optional because the report of changes is useful on its own.
constexpr OptionSpec kUiChangeOptions[] = {
    {"printer", nullptr, "NAME", true, "the installed printer whose settings change"},
    {"devmode", nullptr, "FILE", false, kJobMeaning},
    {"script", nullptr, "FILE", false, "the input script answering the message boxes"},
    {"output", "o", "OUT", false, "the devmode file to write after the changes"},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// DIR and FILE are host paths and the page is the command's word. Without -o the settings changed
// by the dialog are only reported, so the option is not required.
constexpr OptionSpec kUiDialogOptions[] = {
    {"printer", nullptr, "NAME", true, "the installed printer whose page opens the dialog"},
    {"devmode", nullptr, "FILE", false, kJobMeaning},
    {"script", nullptr, "FILE", false,
     "the input script that ends the dialog (default: press cancel)"},
    {"png", nullptr, "DIR", false,
     "a folder that gets dialog-ID.png: the dialog as the script left it before the step that\n"
     "closed it"},
    {"output", "o", "OUT", false, "the devmode file to write after the dialog"},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// Both kinds of path meet in this list. --dir is a WINPATH, a folder of the machine, and passes as
// a drive path; --res, --script and --png name host files and are refused when they look like one.
// The file types contain bars, so the value has to be quoted in a shell.
constexpr OptionSpec kUiFileDialogOptions[] = {
    {"script", nullptr, "FILE", true, "the input script"},
    {"dir", nullptr, "WINPATH", false, "the folder the dialog starts in"},
    {"filter", nullptr, "NAME|PATTERN|...", false, "the file types: names and patterns"},
    {"multi", nullptr, nullptr, false, "several files may be picked (OFN_ALLOWMULTISELECT)"},
    {"res", nullptr, "RES", false,
     "a resource file (or a source ending in .txt) holding the dialog's template"},
    {"template", nullptr, "ID", false, "the template's dialog id in RES (OFN_ENABLETEMPLATE)"},
    {"trace", nullptr, nullptr, false, "also each message of the dialog windows and their input"},
    {"png", nullptr, "FILE", false,
     "write a PNG picture of the dialog as it stood at the last OK or Cancel"},
};
// --device is a flag that changes which sheet opens, and so cannot take a value. The script is
// optional here, while ui filedialog requires one, because this sheet has a default way to end.
constexpr OptionSpec kUiSheetOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"device", nullptr, nullptr, false,
     "the device (printer-wide) sheet instead of the document's"},
    {"devmode", nullptr, "IN", false, "the request devmode (pdmIn; default the printer's)"},
    {"script", nullptr, "FILE", false, "the input script (default: press cancel)"},
    {"png", nullptr, "DIR", false,
     "DIR/page-ID.png of each page shown and DIR/dialog-ID.png of each dialog a page opens, "
     "as the script last left them"},
    {"output", "o", "OUT", false, "after OK, the devmode the driver wrote (pdmOut)"},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// A job can be dumped without a machine root. Only --printer makes SelectRoot demand one;
// --settings by itself does not, even though its help speaks of a printer's tables, so the
// dispatcher lets that line through.
constexpr OptionSpec kDumpOptions[] = {
    {"summary", nullptr, nullptr, false, "counts only: bytes, blocks, pages, records by opcode"},
    {"page", nullptr, "N", false, "only the blocks and records of page N (from 1)"},
    {"raw", nullptr, nullptr, false,
     "take bytes that start no block as pass-through bytes (up to the next block)"},
    {"settings", nullptr, nullptr, false,
     "also the settings of each devmode block, as the driver takes them in"},
    {"printer", nullptr, "NAME", false,
     "read --settings with this printer's description and tables (default: the printer the "
     "block's dmDeviceName names)"},
};

// The level is the one the tool claims for itself when it initialises the module. It is kept as
// text until the command reads it, and an absent option stands for the default named in the help.
constexpr OptionSpec kApiLevelOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"level", nullptr, "N", false, "the tool's interface level handed to init (default 16)"},
};
// The capabilities to ask for are the command's words. --record is a flag that replaces them, but
// the row still allows any number of words, because word limits cannot depend on an option.
constexpr OptionSpec kApiCapsOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"level", nullptr, "N", false, "the tool's interface level handed to init (default 16)"},
    {"record", nullptr, nullptr, false,
     "build the all-capabilities record (0x80000001), print it and free it (0x80000002)"},
};
// --merge takes a file and is not a flag, so the word after it is always consumed. The default of
// --flags depends on whether --merge is present, which works because an option that was not typed
// stays absent instead of being filled in.
constexpr OptionSpec kApiDevmodeOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"level", nullptr, "N", false, "the tool's interface level handed to init (default 16)"},
    {"flags", nullptr, "F", false,
     "the request flags, decimal or 0x hex (default 4, or 8 with --merge): 1 printer, 2 "
     "defaults, 4 current, 8 merge; 0x10 bidi, 0x20 notification, 0x40 default presets"},
    {"merge", nullptr, "IN", false, "merge this devmode through TAVODrvGetDevmodeEx"},
    {"output", "o", "OUT", true, "write the 1236 bytes of the devmode handed out"},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// The operations are words and run in the order typed, so the options here hold what applies to
// the whole run. A FIELD=VALUE word needs no special treatment: it does not begin with a dash and
// is collected as a word.
constexpr OptionSpec kApiStatusOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"level", nullptr, "N", false, "the tool's interface level handed to init (default 16)"},
    {"devmode", nullptr, "IN", false,
     "first merge this devmode into the handle (TAVODrvGetDevmodeEx, flags 8)"},
    {"set-mode", nullptr, "M", false, "the mode every set is called with (default 1)"},
    {"output", "o", "OUT", false,
     "afterwards write the handle's devmode (TAVODrvGetDevmode, flags 4), 1236 bytes"},
};

// Only the job's devmode can be given; the device is described on standard output and no file is
// written. This is the list of print without its output file.
constexpr OptionSpec kDevinfoOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "the job's devmode the device is enabled with"},
};
// JOB is a host path both as the value of -o and as the word of the dump command, and the one
// entry in IsHostPathName covers both uses. With `-o -` the job stream takes standard output and
// the report lines move to standard error.
constexpr OptionSpec kPrintOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "the job's devmode the device is enabled with"},
    {"output", "o", "JOB", true, "write the job's spool file, the job stream, here"},
};
// The groups are the command's words, at most three by the row, which matches the three groups
// that exist. A fourth word is refused before the printer is opened.
constexpr OptionSpec kJobTextOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"devmode", nullptr, "FILE", false, "the job's devmode, merged as a device's enable step does"},
};
// A tool handle on the printer is all that pjl ini needs. The list is separate from
// kPjlRunOptions, so --raw is an unknown option for this command.
constexpr OptionSpec kPjlOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
};
// The operations of pjl are plain words and a lone `-` among them is kept as a word, because
// LooksLikeOption wants more than one character. That is how `base -` can stand for standard
// input.
constexpr OptionSpec kPjlRunOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"raw", nullptr, nullptr, false, kRawChanges},
};
// -o is required although the module may answer that its buffer was short: whether there is
// something to write is known only after the call, and the file name is checked before it.
constexpr OptionSpec kPjlDevmodeOptions[] = {
    {"printer", nullptr, "NAME", true, kPrinterMeaning},
    {"mode", nullptr, "N", false, "the request mode handed to the module (default 1)"},
    {"output", "o", "FILE", true, "the ANSI devmode to write"},
};

// Taking the list as a reference to an array lets the compiler deduce its length N. A plain
// pointer would not match this parameter, so the function cannot be handed a list whose length is
// already lost.
template <size_t N>
constexpr size_t Count(const OptionSpec (&)[N]) {
  // The length comes from the type and is known at compile time. Adding an entry to a list changes
  // the count in its row without any number to keep in step.
  return N;
}
// This writes two neighbouring fields of a row, the list and its length, so the two cannot come
// from different lists. Rows without options write null and 0 by hand. After them come the fewest
// words, the most words (-1 for no limit), whether a machine root is needed, and the function to
// call.
#define TAVO_OPTIONS(list) list, Count(list)

// One row per subcommand; longer paths are matched first.
const Command kCommands[] = {
    {"machine init", "DIR", "create a machine root with the TAVO Demo printer installed",
     "call EXPORT ARGUMENT result R / skip EXPORT not exported: the driver's calls as the\n"
     "driver and the printer are installed (fact SpoolerCallsDriver=1, see tavo help driver add)\n"
     "root=DIR, driver=NAME, printer=NAME: what was installed\n"
     "A second init of the same root upgrades the driver (its files kept under Old\\N) and\n"
     "keeps the printer;\n"
     "a package without TAVOGR.DLL, TAVOUI.DLL and TAVODEMO.DSC is refused (exit 1).\n"
     "The DejaVu fonts are copied into C:\\Windows\\Fonts, where the engine finds them.",
     TAVO_OPTIONS(kInitOptions), 1, 1, false, CmdMachineInit},
    {"machine facts", "[NAME[=VALUE] ...]",
     "print the machine's facts, storing NAME=VALUE words first",
     "NAME=VALUE: one fact per line as this run sees it (every fact, or those named), defaults\n"
     "included. NAME=VALUE words are stored in machine.conf before anything is printed; a\n"
     "number fact takes only a whole number (exit 1). An unknown fact is a usage error.",
     nullptr, 0, 0, -1, true, CmdMachineFacts},
    {"machine run", "PROGRAM [ARG ...]", "start a program of the machine as setup does and wait",
     "exit N: the program ended with code N\n"
     "timeout: the wait ended first; the program is left running, said on standard error, and\n"
     "the exit status is 1\n"
     "PROGRAM and --cwd are drive paths of the machine; only host programs start (an executable\n"
     "ELF file or #! script): tavo: cannot start 'PROGRAM': error N (TEXT), exit 1. The program\n"
     "runs hidden, without a shell, with only TAVO_ROOT and PATH in its environment; ARG words\n"
     "starting with - follow --. Each start is journalled in processes.log.",
     TAVO_OPTIONS(kRunOptions), 1, -1, true, CmdMachineRun},
    {"machine log", "debug|processes", "print a journal of the machine",
     "debug: TIME PID TEXT lines of debug.log, one per debug-output call (setup's failed steps)\n"
     "processes: TIME, APPLICATION, FOLDER, SHOW, RESULT lines of processes.log, tab-separated;\n"
     "RESULT is exit N, timeout, running or error N\n"
     "A journal not written yet prints nothing.",
     nullptr, 0, 1, 1, true, CmdMachineLog},
    {"machine leftovers", "",
     "list (or remove) the files killed tavo runs left in the root (a kill -9 leaves more "
     "outside it)",
     "job ID BYTES FILE: a spooler job whose writer is gone, with its spool file: one still\n"
     "  spooling, one ended whose bytes never became the output, or what a killed removal\n"
     "  left (FILE is then the job's record or devmode); an interrupted print removes its job\n"
     "  itself, a kill -9 cannot\n"
     "removal BYTES FOLDER: the hidden .del-ID folder of a printer removal that could not\n"
     "  finish (killed, or a disk that refused the deletion), with the printer's files and\n"
     "  its jobs' moved into it; BYTES counts all of them\n"
     "temporary BYTES FILE: a hidden temporary of a replaced file that nobody writes, named\n"
     "  .NAME.tavo-tmp-XXXXXX beside NAME (a file other programs named is never one)\n"
     "With --purge each line starts with removed and the files are gone; a file that cannot\n"
     "be removed keeps its line without removed, the reason goes to standard error and the\n"
     "exit status is 1. A job its writer still holds (being written, or ended and not yet\n"
     "taken), a removal still running and a temporary being filled are never listed.\n"
     "SIGINT and SIGTERM make tavo remove its temporaries itself. A kill -9 can also leave\n"
     "two kinds outside the root, which this command does not see: .NAME.tavo-tmp-XXXXXX\n"
     "beside an output named outside the root, and .tavo-out.tavo-tmp-XXXXXX (a whole job or\n"
     "picture) in TMPDIR, else /tmp, from an output to standard output (-o -).",
     TAVO_OPTIONS(kLeftoversOptions), 0, 0, true, CmdMachineLeftovers},
    {"files attrib", "PATH [+h|-h|+s|-s|+r|-r|+a|-a ...]", "set and print a path's attributes",
     "PATH ATTRIBUTES: the normalised path and hidden,system,readonly,archive,reparse as they\n"
     "apply, or normal\n"
     "PATH is a drive path of the machine that exists. Hidden, system and archive are recorded\n"
     "in the side store file_records, read-only is the host's write bit. A side store line that\n"
     "cannot be read is named as FILE:LINE: REASON and nothing changes (exit 1).",
     nullptr, 0, 1, -1, true, CmdFilesAttrib},
    {"files acl", "PATH", "change and print the owner and access list recorded for a path",
     "owner SID: the owner (Administrators when none is recorded; a path a plain user or\n"
     "SYSTEM made is that account's)\n"
     "ace allow|deny SID 0xMASK FLAGS [inherited]: one access entry per line in order; FLAGS\n"
     "are oi,ci,np,io or -; inherited marks what comes from a folder above\n"
     "dacl null: a null access list, which grants everything\n"
     "access USER 0xMASK: with --for, the access USER would have (USER is an administrator when\n"
     "it is SYSTEM, or the machine's UserName with IsAdmin 1)\n"
     "Access lists are recorded and evaluated, not enforced. A bad SID, mask or flag, a path\n"
     "that is not a drive path of the machine, or a damaged side store: exit 1, nothing changed.",
     TAVO_OPTIONS(kAclOptions), 1, 1, true, CmdFilesAcl},
    {"setup show", "", "print what per-printer setup left for a printer, from the stores alone",
     "KEY VALUE lines; VALUE - when absent\n"
     "data-folder PATH: the printer's data folder\n"
     "data-folder-attributes LIST: its attributes (hidden, system, archive; normal when none)\n"
     "data-folder-owner SID: its owner\n"
     "data-folder-ace allow|deny SID 0xMASK FLAGS [inherited]: one access entry per line\n"
     "printer-data NAME VALUE: a value setup writes or reads (the printer and driver names,\n"
     "the driver-file, help and log file names, Permission, KVapability, the font-table counts,\n"
     "BatchInstallDone, BidiFlag, BidiExFlag, BidiFunc, _TAVODirectoryClient, SpoolDirectory,\n"
     "PresetRefresh, the Lock...Data values): texts as they are, numbers of up to 4 bytes in\n"
     "decimal, longer binaries in hex\n"
     "registry NAME VALUE: the HKLM values of the data folder (_TAVODirectory), the spool\n"
     "folder, the print log (LogFileDirectory, MaxLogFileSize) and SaveDeviceSetup\n"
     "private-ini-file PATH: the private INI read (the common copy, or with --user-copy the\n"
     "caller's)\n"
     "private-ini KEY VALUE: an install key of the printer's section, the per-user markers\n"
     "TSIniCorrectDone and LocalLowCorrectDone among them, and CSRIniCorrectDone of [COMMON]\n"
     "user-ini KEY VALUE: the printer's display entry of the preferences INI (TavoInstDone,\n"
     "DispLang, DefPaper, DefUnit, UserCode, UserCodeFIX, UserCodeString); user-ini\n"
     "MRUUserCode VALUE: the caller's last user code, from the caller's own copy\n"
     "bidi-ini BidiExFlag|BidiFlag VALUE: the printer's keys of the bidi INI\n"
     "package LIST FOLDER: a settings package list of the data folder and its bundle's folder\n"
     "model-db SECTION KEY VALUE: LoadDll, ResDll and Version of each of the printer's model\n"
     "keys in the model database hlvdb.ini of the System directory\n"
     "bundle-ini DefaultKstName|BatchInstallDone|DrvInstSet VALUE: what install directives\n"
     "left in the printer's section of TAVO.ini in the System directory (- absent)\n"
     "Nothing is changed. An unknown printer: one line, exit 1.",
     TAVO_OPTIONS(kSetupShowOptions), 0, 0, true, CmdSetupShow},
    {"printer list", "", "list the installed printers",
     "NAME: one installed printer per line\n"
     "A printer record that cannot be read is named on standard error as FILE:LINE: REASON,\n"
     "and the exit status is 1. A line of a registry hive or of machine.conf that cannot be\n"
     "read is named the same way (also by every command that opens a printer); the printers\n"
     "stay listed and the exit status is unchanged.",
     nullptr, 0, 0, 0, true, CmdPrinterList},
    {"printer show", "[member ...]", "print the printer-wide settings the store keeps",
     "MEMBER=VALUE: one setting per line, as a new context loads it, in table order (keyed\n"
     "printer-data settings, administrator lock bits, settings of the private INI); secrets as\n"
     "<secret>\n"
     "A member the store does not keep is a usage error.",
     TAVO_OPTIONS(kPrinterOnly), 0, -1, true, CmdPrinterShow},
    {"printer set", "member=value ...", "check printer-wide settings and store them",
     "MEMBER OLD NEW: one line per setting the write pass stored (text quoted)\n"
     "refused MEMBER=VALUE RESULT REASON: a value the printer does not allow; nothing is\n"
     "written then and the exit status is 1\n"
     "A member the store does not keep is a usage error; a user who may not write the\n"
     "printer data gets exit status 1.\n"
     "A store that refuses a write (a full or read-only disk) is one error line and exit\n"
     "status 1, the values written before put back; a place that cannot be put back is\n"
     "named in that line as keeping the values written before. The chapter list, which the\n"
     "store saves with the extension area's members, is written back as it was.",
     TAVO_OPTIONS(kPrinterOnly), 1, -1, true, CmdPrinterSet},
    {"printer data", "", "print the printer's stored data values",
     "NAME TYPE SIZE VALUE: one value per line, sorted by name; TYPE REG_BINARY, REG_DWORD or\n"
     "REG_SZ; a double word in decimal, a text as it is, binary data of up to 32 bytes in hex\n"
     "(bytes as stored), longer data as <N bytes>",
     TAVO_OPTIONS(kPrinterOnly), 0, 0, true, CmdPrinterData},
    {"printer fonts", "", "print the printer's font tables as printer data holds them",
     "device ID NAME, option ID NAME: the device fonts and option fonts (font cartridges)\n"
     "subst TRUETYPE DEVICE: a pair of the substitution table (a TrueType face and the device\n"
     "font that replaces it); default-subst TRUETYPE DEVICE: a pair of the default table\n"
     "Fields are tab-separated, in stored order, control characters as \\xNN; the first load of\n"
     "a printer seeds the tables from its description. A table whose count is stored but whose\n"
     "data cannot be read is named on standard error, and the exit status is 1.",
     TAVO_OPTIONS(kPrinterOnly), 0, 0, true, CmdPrinterFonts},
    {"driver add", "", "install or upgrade a driver from a package, as a setup program does",
     "Each call of the driver comes first, one line each, in order: call EXPORT ARGUMENT\n"
     "result R, or skip EXPORT not exported.\n"
     "installed NAME version V: a new driver; upgraded NAME version V printers N: a driver of\n"
     "that name was installed, its files are kept under Old\\N of the driver folder, and its N\n"
     "printers were upgraded. A package without driver.ini or a file it names: exit 1,\n"
     "nothing installed. Administrators only.",
     TAVO_OPTIONS(kDriverAddOptions), 0, 0, true, CmdDriverAdd},
    {"driver list", "", "list the installed drivers",
     "NAME VERSION CONFIGFILE PRINTERS: one driver per line, tab-separated (VERSION - when no\n"
     "package version is recorded)",
     nullptr, 0, 0, 0, true, CmdDriverList},
    {"printer add", "NAME", "install a printer through the spooler, which calls its driver",
     "Each call of the driver comes first, one line each, in order: call EXPORT ARGUMENT\n"
     "result R, or skip EXPORT not exported.\n"
     "added NAME. An INITIALIZE event the driver answered FALSE: the printer is kept, said on\n"
     "standard error, exit 1. A setup the driver left pending (printer data TAVOSetupPending:\n"
     "it could not write the printer's lists): setup-failed TEXT, one line per failed step of\n"
     "the debug log, said on standard error, exit 1; the printer's next use does the setup\n"
     "again. Administrators only.",
     TAVO_OPTIONS(kPrinterAddOptions), 1, 1, true, CmdPrinterAdd},
    {"printer connect", "\\\\SERVER\\PRINTER", "connect to a shared printer",
     "Each call of the driver comes first, one line each, in order: call EXPORT ARGUMENT\n"
     "result R, or skip EXPORT not exported.\n"
     "connected NAME. An ADD_CONNECTION event answered FALSE: the connection is kept, said on\n"
     "standard error, exit 1.",
     nullptr, 0, 1, 1, true, CmdPrinterConnect},
    {"printer disconnect", "", "remove a connection",
     "Each call of the driver comes first, one line each, in order: call EXPORT ARGUMENT\n"
     "result R, or skip EXPORT not exported.\n"
     "disconnected NAME",
     TAVO_OPTIONS(kPrinterOnlyOptions), 0, 0, true, CmdPrinterDisconnect},
    {"printer remove", "", "remove a printer",
     "Each call of the driver comes first, one line each, in order: call EXPORT ARGUMENT\n"
     "result R, or skip EXPORT not exported.\n"
     "removed NAME. Administrators only.",
     TAVO_OPTIONS(kPrinterOnlyOptions), 0, 0, true, CmdPrinterRemove},
    {"printer rename", "NEWNAME", "rename a printer (the driver is not called)",
     "renamed NAME NEWNAME. Administrators only.", TAVO_OPTIONS(kPrinterOnlyOptions), 1, 1, true,
     CmdPrinterRename},
    {"printer default-devmode", "", "ask the driver for the printer's default devmode",
     "Each call of the driver comes first, one line each, in order: call EXPORT ARGUMENT\n"
     "result R, or skip EXPORT not exported.\n"
     "size N: the bytes written to OUT",
     TAVO_OPTIONS(kDefaultDevmodeOptions), 0, 0, true, CmdPrinterDefaultDevmode},
    {"printer convert", "", "have the driver convert a devmode, as the spooler does",
     "Each call of the driver comes first, one line each, in order: call EXPORT ARGUMENT\n"
     "result R, or skip EXPORT not exported.\n"
     "size N: the bytes written to OUT",
     TAVO_OPTIONS(kConvertOptions), 0, 0, true, CmdPrinterConvert},
    {"printer docprops", "", "ask the driver's document properties without a dialog",
     "Each call of the driver comes first, one line each, in order: call EXPORT ARGUMENT\n"
     "result R, or skip EXPORT not exported.\n"
     "result R: the driver's answer (1 IDOK); then MEMBER OLD NEW: one line per setting the\n"
     "driver's devmode changed against IN (else the printer's current settings), in table\n"
     "order; with -o the devmode is written to OUT. A refusal: tavo: REASON (error N), exit\n"
     "1, OUT not written; a driver that wrote past the size it gave: exit 1.\n"
     "With --prompt the sheet's lines come first, as ui sheet prints them, bidi lines\n"
     "included; the MEMBER lines are then the sheet's changes after its opening. A sheet that\n"
     "keeps the printer's report (bidi information present, as the demo's is) writes it out\n"
     "and answers 1 even when it ends with Cancel, as it does without --script; without that\n"
     "report Cancel answers 2.",
     TAVO_OPTIONS(kDocpropsOptions), 0, 0, true, CmdPrinterDocprops},
    {"printer query-job", "", "ask the driver whether a job's devmode can print",
     "Each call of the driver comes first, one line each, in order: call EXPORT ARGUMENT\n"
     "result R, or skip EXPORT not exported.\n"
     "result R: the driver's answer; reason TEXT: the text it wrote, when it wrote one\n"
     "changed dmPaperSize OLD NEW, changed dmPaperWidth OLD NEW, changed dmPaperLength OLD NEW,\n"
     "changed dmFormName \"OLD\" \"NEW\", changed dmFields 0xOLD 0xNEW: what the driver wrote\n"
     "into the job's devmode (the form it found); with -o the devmode is written to OUT.\n"
     "A refused job is an answer (exit 0); a driver without DevQueryPrintEx: exit 1.",
     TAVO_OPTIONS(kQueryJobOptions), 0, 0, true, CmdPrinterQueryJob},
    {"printer docevent", "EVENT", "raise a document event in the printer's driver",
     "call DrvDocumentEvent EVENT result R: the driver's answer (1 success, 0 unsupported)\n"
     "escape 122 bytes N: the option-text table the driver sent through the device context\n"
     "row CODE STRING \"TEXT\": one line per row of that table, the end row included\n"
     "EVENT is createdcpre, createdcpost, startdoc, startpage, startdocpost, enddoc or a\n"
     "number (only its low 16 bits count to the driver). An unknown word is a usage error; a\n"
     "driver without DrvDocumentEvent: exit 1.",
     TAVO_OPTIONS(kPrinterOnlyOptions), 1, 1, true, CmdPrinterDocevent},
    {"printer event", "initialize|delete|add-connection|delete-connection",
     "send the printer's driver a printer event as the spooler does",
     "call DrvPrinterEvent EVENT result R: the driver's answer, called as the spooler calls it\n"
     "(the client's identity, which the driver may revert for its setup)\n"
     "An event answered FALSE is said on standard error with the driver's error, exit 1; an\n"
     "unknown event word is a usage error; a driver without DrvPrinterEvent: exit 1.",
     TAVO_OPTIONS(kPrinterOnlyOptions), 1, 1, true, CmdPrinterEvent},
    {"driver upgrade", "", "tell the printer's driver it was upgraded, as the spooler does",
     "call DrvUpgradePrinter 'NAME' result R: the driver's answer\n"
     "The driver takes level 1 only; another level, or an answer FALSE, is said on standard\n"
     "error with the driver's error, exit 1.",
     TAVO_OPTIONS(kDriverUpgradeOptions), 0, 0, true, CmdDriverUpgrade},
    {"stamps list", "", "list the printer's stamps (watermarks) of the display language",
     "count N: the number of stamps in the list (StampCount)\n"
     "N KIND TEXT: one tab-separated line per stamp 0 to N-1, its tdmWmKind and wdmWmChar\n"
     "(control characters as \\xNN); a stamp without a section shows the defaults\n"
     "A private INI that cannot be read gives exit status 1.",
     TAVO_OPTIONS(kPrinterOnly), 0, 0, true, CmdStampsList},
    {"stamps add", "member=value ...", "set stamp settings and save them as a stamp",
     "stamp N: the number the stamp was saved as\n"
     "count M: the stamp count afterwards (stamp 256 is stored but never counted)\n"
     "refused MEMBER=VALUE RESULT REASON: a value the printer does not allow (outside the\n"
     "range tavo values prints for it, as the stamp dialogs hold it, or one its member cannot\n"
     "hold whole: no number is cut), or a stamp whose tdmWmKind is not 1 (text), 2 (image) or\n"
     "3 (overlay); nothing is written then and the exit status is 1\n"
     "A member that is not a stamp setting is a usage error.",
     TAVO_OPTIONS(kStampsAddOptions), 1, -1, true, CmdStampsAdd},
    {"stamps remove", "N", "remove stamp N, moving the later stamps one place down",
     "count M: the stamp count afterwards\n"
     "A stamp number not below the count gives exit status 1.",
     TAVO_OPTIONS(kPrinterOnly), 1, 1, true, CmdStampsRemove},
    {"presets list", "", "list the printer's presets",
     "count N: the number of entries in the preset list (Count, at most 16)\n"
     "N NAME COMMENT FILE: one tab-separated line per entry 0 to N-1 (control characters as\n"
     "\\xNN)",
     TAVO_OPTIONS(kPrinterOnly), 0, 0, true, CmdPresetsList},
    {"presets install", "", "refresh the preset list against the bundle's default presets",
     "count N and one line per entry, as presets list prints them, after the refresh: entries\n"
     "whose files no longer hold are dropped, default presets whose conditions hold on the\n"
     "printer and that the list lacks are added (never the bundle's first)",
     TAVO_OPTIONS(kPrinterOnly), 0, 0, true, CmdPresetsInstall},
    {"presets save", "PATH", "save the settings as a preset file and add it to the list",
     "N NAME COMMENT FILE: the new entry (FILE canonical)\n"
     "PATH must be a drive path inside the driver, data or per-user folder and not one of the\n"
     "files the driver package installed; a refused path or a full list (16 entries) is one\n"
     "error line and exit status 1, with nothing written.",
     TAVO_OPTIONS(kPresetsSaveOptions), 1, 1, true, CmdPresetsSave},
    {"presets apply", "N", "apply preset N and write the devmode",
     "MEMBER OLD NEW: one line per setting that changed, in table order (text quoted, secrets\n"
     "as <secret>)\n"
     "A preset file that gives no settings (missing, damaged, refused), or an entry naming a\n"
     "file outside the driver's folders, is one error line and exit status 1; OUT is not\n"
     "written.",
     TAVO_OPTIONS(kListApplyOptions), 1, 1, true, CmdPresetsApply},
    {"presets delete", "N", "remove entry N from the preset list (the file stays)",
     "count N and one line per entry, as presets list prints them\n"
     "N not below the count gives exit status 1.",
     TAVO_OPTIONS(kPrinterOnly), 1, 1, true, CmdPresetsDelete},
    {"presets locks", "", "carry the administrator's locks into the preset and quality files",
     "FILE KEY OLD NEW: one tab-separated line per key written or deleted (- for an absent\n"
     "value); a locked setting keeps the file's own value under MEMBERLock and takes the\n"
     "locked value, an unlocked one gets the file's value back and loses MEMBERLock. Only\n"
     "files inside the driver, data or per-user folder are touched.\n"
     "A file that refuses its keys is one error line and exit status 1, the files written\n"
     "before put back; one that cannot be put back is named in that line as keeping the\n"
     "lock keys written before.",
     TAVO_OPTIONS(kPrinterOnly), 0, 0, true, CmdPresetsLocks},
    {"quality list", "", "list the printer's quality sets",
     "count N: the number of quality sets (QualityCount, at most 8)\n"
     "N NAME FILE: one tab-separated line per set 0 to N-1 (control characters as \\xNN)",
     TAVO_OPTIONS(kPrinterOnly), 0, 0, true, CmdQualityList},
    {"quality save", "PATH", "save the quality settings as a quality set and add it to the list",
     "N NAME FILE: the new set (FILE canonical)\n"
     "PATH must be a drive path inside the driver, data or per-user folder and not one of the\n"
     "files the driver package installed; a refused path or a full list (8 sets) is one error\n"
     "line and exit status 1, with nothing written.",
     TAVO_OPTIONS(kQualitySaveOptions), 1, 1, true, CmdQualitySave},
    {"quality apply", "N", "apply quality set N and write the devmode",
     "MEMBER OLD NEW: one line per setting that changed, in table order (text quoted, secrets\n"
     "as <secret>); the set's name lands in wdmUserSetName\n"
     "A quality file that gives no settings, or an entry naming a file outside the driver's\n"
     "folders, is one error line and exit status 1; OUT is not written.",
     TAVO_OPTIONS(kListApplyOptions), 1, 1, true, CmdQualityApply},
    {"quality delete", "N", "remove set N from the quality list (the file stays)",
     "count N and one line per set, as quality list prints them\n"
     "N not below the count gives exit status 1.",
     TAVO_OPTIONS(kPrinterOnly), 1, 1, true, CmdQualityDelete},
    {"items", "", "print the setting item table",
     "a header line, then one tab-separated row per setting: id, key (description key), code\n"
     "(type code), size, area, offset, store (0 none, 1 printer data, 2 INI), section, inikey,\n"
     "kind (special command kind, 0 none), flags (category word, hex), member, values "
     "(stored:option pairs,\n"
     "sections separated by |)",
     TAVO_OPTIONS(kItemsOptions), 0, 0, false, CmdItems},
    {"tables", "", "print the row count of each settings table",
     "TABLE N: items, keyed-items (the items the description can name: a description key),\n"
     "identifiers, value-names, resource-names, dialogs, controls, messages",
     nullptr, 0, 0, 0, false, CmdTables},
    {"desc parse", "FILE", "parse a driver data file and report what it holds",
     "members N, options N, command-groups N, fonts N, rules N, programs N: one count per line\n"
     "standard error: FILE:LINE: dropped: REASON for each statement that was not taken, with\n"
     "(did you mean NAME?) when an unknown name is close to a known one\n"
     "Exit status 1 when any statement was dropped or nothing could be compiled.",
     nullptr, 0, 1, 1, false, CmdDescParse},
    {"desc compile", "FILE", "compile a driver data file and write its cache file",
     "nodes N, options N, rules N, programs N, bytes N: one count per line\n"
     "standard error: the diagnostics of tavo desc parse\n"
     "Exit status 1 when any statement was dropped (no cache file is written then unless\n"
     "--force) or nothing could be compiled.",
     TAVO_OPTIONS(kCompileOptions), 1, 1, false, CmdDescCompile},
    {"desc check", "[member ...]",
     "apply settings and print each option's state and the alerts raised, as numbers",
     "MEMBER CODE VALUE STATE: one line per option of a list setting (CODE the option code,\n"
     "VALUE the stored value, STATE enabled, disabled or grayed); one line, the current value,\n"
     "for other settings (CODE 0 and VALUE quoted for a text)\n"
     "alert MEMBER KEY MESSAGE: the first alert each shown setting's rule raises\n"
     "refused MEMBER=VALUE RESULT REASON: a --set value the printer does not allow (then exit\n"
     "status 1); RESULT 0 refused, 2 not described, 3 no usable description node\n"
     "Without members every setting the description describes is shown, in table order.",
     TAVO_OPTIONS(kCheckOptions), 0, -1, true, CmdDescCheck},
    {"finish sources", "", "print the tray facts the finishing rules start from",
     "paper P: the effective output paper code\n"
     "sheet portrait|landscape: the direction the sheet runs\n"
     "feed-flags F: of the main source for P (1 feed 0, 2 feed 1, 3 both, 0 not held)\n"
     "source S PAPER FEED locked|unlocked: one line per source, in the order\n"
     "1 2 3 4 11 256 261 262 263 286; source S none for a source without a tray\n"
     "refused MEMBER=VALUE RESULT REASON: as in tavo desc check (then exit status 1)",
     TAVO_OPTIONS(kFinishOptions), 0, -1, true, CmdFinishSources},
    {"finish rules", "[ID ...]", "print the finishing virtual settings 723-914",
     "ID ROLE VALUE: one line per computed ID in ID order, or per ID named (723-914);\n"
     "ROLE names the rule (FitsFeed0, PaperListedModel, Source7HasPaper, StapleAllowed,\n"
     "PunchAllowed, PositionIs1, ...), - with value 0 for an ID that is not computed\n"
     "refused MEMBER=VALUE RESULT REASON: as in tavo desc check (then exit status 1)\n"
     "An ID outside 723-914 or a model outside 0-255 is exit status 1.",
     TAVO_OPTIONS(kFinishOptions), 0, -1, true, CmdFinishRules},
    {"finish positions", "", "print the staple and punch codes each finisher family allows",
     "staple CODE ID ...: for each staple code ! \" A B C D 1 2, the StapleAllowed IDs that\n"
     "answer 1 with tdmStapleType holding the code, in ID order (- when none)\n"
     "punch CODE ID ...: likewise for each punch code 1 2 3 17 18 19 33 34 35 49 50 51 66\n"
     "with tdmPunchType and the PunchAllowed IDs\n"
     "position-class C: the edge of the chosen position for the settings as given (1 or 2,\n"
     "3 for none, 0 when no finisher takes the paper or the code is unknown)\n"
     "refused MEMBER=VALUE RESULT REASON: as in tavo desc check (then exit status 1)\n"
     "A model outside 0-255 is exit status 1.",
     TAVO_OPTIONS(kFinishOptions), 0, -1, true, CmdFinishPositions},
    {"options", "[member ...]", "list the printer's settings and their options by name",
     "MEMBER/LABEL: OPTION ...: one line per described setting, in the description's order;\n"
     "OPTION is an option name, as NAME/LABEL with --labels or where the line stays within 80\n"
     "columns (a LABEL with a blank quoted), marked * when current, ! when disabled, ~ when\n"
     "grayed; a number shows its range as [MIN-MAX], a text is quoted; labels from the\n"
     "resource strings, a custom size's from the name the user gave it (sizes add)\n"
     "refused MEMBER=VALUE RESULT REASON: as in tavo desc check (then exit status 1)\n"
     "With --raw the lines are those of tavo desc check.",
     TAVO_OPTIONS(kOptionsOptions), 0, -1, true, CmdOptions},
    {"values", "MEMBER", "list the values a setting accepts",
     "NAME NUMBER [LABEL]: one accepted value per line: its option name, its stored number and,\n"
     "with --printer, its label (any of the three is accepted as member=value)\n"
     "range MIN MAX: a number setting (without --printer: number); text N: a text setting\n"
     "whose field holds N bytes, the terminator included",
     TAVO_OPTIONS(kValuesOptions), 1, 1, false, CmdValues},
    {"paths", "", "print the folders and INI files the settings library resolves",
     "NAME=PATH: one Windows path per line (system_directory, driver_directory, private_ini ...)",
     TAVO_OPTIONS(kPathsOptions), 0, 0, true, CmdPaths},
    {"jobcontrol load", "", "load the job's user fields from the printer's job-control library",
     "MEMBER=VALUE: one line per field of the mask after the load (secrets as <secret>)\n"
     "result N: the library's or the platform's result, 0 success (else exit status 1)",
     TAVO_OPTIONS(kJobLoadOptions), 0, 0, true, CmdJobControlLoad},
    {"jobcontrol store", "[member=value ...]",
     "apply settings and store the job's user fields in the printer's job-control library",
     "refused MEMBER=VALUE RESULT REASON: a value the printer does not allow (exit status 1)\n"
     "item N: one line per item sent, in the order sent\n"
     "result N: the library's or the platform's result, 0 success (else exit status 1)",
     TAVO_OPTIONS(kJobStoreOptions), 0, -1, true, CmdJobControlStore},
    {"jobcontrol read", "ITEM", "read one item of the printer's job-control library",
     "item N VALUE: the item's text (a number for item 258); <secret> for items 3, 8, 10, 11\n"
     "Exit status 1 when the item is refused or empty.",
     TAVO_OPTIONS(kPrinterOnly), 1, 1, true, CmdJobControlRead},
    {"bidi query", "", "ask the printer for its configuration through the bidi library",
     "reported model TEXT, reported tray CODE paper SIZE media MEDIA attributes 0xHEX (one per\n"
     "tray), reported option CODE, reported memory BYTES, reported system-version TEXT,\n"
     "reported emulation-version TEXT: what the device answers, when it answers\n"
     "MEMBER OLD NEW: one line per printer-wide setting the update changed (trays, papers,\n"
     "orientations, media, locks, options, memory, versions, default trays, custom media),\n"
     "values by option name where they have one (--raw: numbers), text quoted\n"
     "bidi-functions 0xHH: the bidi function bits (0x01 cover, 0x02 mark, 0x04/0x08/0x10\n"
     "chapter separators 1-3, 0x40 reverse cover)\n"
     "result 1|0: the update's result\n"
     "recorded printer-data|bidi-ini|none: where the result was kept\n"
     "status N: the companion status of a failed library call, the probe's open included\n"
     "(0, 200, 201, 202)\n"
     "Exit status 1, with the reason, when the printer was not configured.",
     TAVO_OPTIONS(kBidiQueryOptions), 0, 0, true, CmdBidiQuery},
    {"bidi show", "", "show where the printer's bidirectional result is kept",
     "printer-data BidiFlag V, printer-data BidiFunc 0xHH: the printer-data values (- absent)\n"
     "bidi-ini BidiFlag 0|1, bidi-ini BidiFunc N: the printer's bidi INI section (- absent)\n"
     "bidi-active 0|1: whether a recorded result makes the printer bidi-active\n"
     "server-sync-state N: 0 none, 1 a live server connection, 2 server sync without one",
     TAVO_OPTIONS(kPrinterOnly), 0, 0, true, CmdBidiShow},
    {"bidi trays", "", "copy the device's default trays into a job's settings",
     "MEMBER OLD NEW: one line per job setting that changed (cover, back cover, insertion,\n"
     "reverse cover and chapter trays), values by option name where they have one (--raw:\n"
     "numbers); the devmode goes to OUT\n"
     "Nothing changes while a batch installation is pending.",
     TAVO_OPTIONS(kBidiTraysOptions), 0, 0, true, CmdBidiTrays},
    {"plugins list", "", "list the registered plug-ins",
     "KIND ID NAME INSTALLPATH FORCERAW PERPRINTER: one tab-separated line per plug-in, registry\n"
     "entries first; - for an absent text",
     TAVO_OPTIONS(kPluginListOptions), 0, 0, true, CmdPluginsList},
    {"plugins check", "", "run the plug-in checks on a context of the printer",
     "nerimui-assigned 0|1, nerimui-path PATH|-, copy-guard 0|1, watermark 0|1: one line each",
     TAVO_OPTIONS(kPrinterOnly), 0, 0, true, CmdPluginsCheck},
    {"plugins assign", "ID", "assign the plug-in ID to the printer (its printer data)",
     "what plugins check prints afterwards; an ID assigned already stays once",
     TAVO_OPTIONS(kPrinterOnly), 1, 1, true, CmdPluginsAssign},
    {"plugins unassign", "ID", "remove the plug-in ID from the printer's assignment",
     "what plugins check prints afterwards; the later entries move up", TAVO_OPTIONS(kPrinterOnly),
     1, 1, true, CmdPluginsUnassign},
    {"sizes list", "", "list the printer's ten user custom paper sizes",
     "N CODE WIDTH LENGTH TRAY ORIENTATION NAME: one tab-separated line per slot 0-9, width\n"
     "and length in 0.1 mm, NAME the user's name or else the default name",
     TAVO_OPTIONS(kPrinterOnly), 0, 0, true, CmdSizesList},
    {"sizes add", "SLOT", "save a user custom paper size in slot 0-9",
     "N CODE WIDTH LENGTH TRAY ORIENTATION NAME: the saved slot, as sizes list prints it\n"
     "Exit status 1, nothing written, when a side is outside the custom range the dialogs\n"
     "hold it to: its tray and orientation's (sizes range), else the model's; the error\n"
     "names the range as sizes range prints it (tavo: width 100000 is outside the printer's\n"
     "custom range: unit in100, width 276 1169).",
     TAVO_OPTIONS(kSizesAddOptions), 1, 1, true, CmdSizesAdd},
    {"sizes remove", "SLOT", "empty user custom paper size slot 0-9",
     "N CODE WIDTH LENGTH TRAY ORIENTATION NAME: the emptied slot, as sizes list prints it",
     TAVO_OPTIONS(kPrinterOnly), 1, 1, true, CmdSizesRemove},
    {"sizes range", "", "print the custom paper size range of a tray and orientation",
     "unit mm10 or unit in100: the printer's display unit (0.1 mm or 0.01 inch)\n"
     "length MIN MAX, width MIN MAX: the range in that unit, as the custom-size dialogs\n"
     "limit it\n"
     "A tray and orientation without a range is one error line and exit status 1.",
     TAVO_OPTIONS(kSizesRangeOptions), 0, 0, true, CmdSizesRange},
    {"cmm list", "", "list the printer's colour-matching profiles of the display language",
     "count N max M default D: the entries in the list (CmmCount), how many it may hold\n"
     "(CmmMax, at most 16) and how many leading entries are built in (CmmDefault)\n"
     "N NAME PATH: one tab-separated line per entry 0 to N-1 (control characters as \\xNN)",
     TAVO_OPTIONS(kPrinterOnly), 0, 0, true, CmdCmmList},
    {"cmm add", "", "add a colour-matching profile at the end of the list",
     "N NAME PATH: the new entry, as cmm list prints it\n"
     "A full list, a name or path its setting cannot hold, or a PATH that names no file of the\n"
     "machine (tavo: no file 'PATH' on the machine), gives exit status 1 and writes nothing;\n"
     "PATH is a drive path of the machine (C:\\...), a host path a usage error.",
     TAVO_OPTIONS(kCmmAddOptions), 0, 0, true, CmdCmmAdd},
    {"cmm delete", "N", "remove colour-matching profile N, moving the later ones down",
     "count M: the entry count afterwards\n"
     "An entry number not below the count gives exit status 1.",
     TAVO_OPTIONS(kPrinterOnly), 1, 1, true, CmdCmmDelete},
    {"chapters list", "", "list the pages on which the printer's jobs start chapters",
     "count N max M tray-max T: the entries (wdmChapterNum), the most the list may hold\n"
     "(wdmChapterMax) and the most trays its kind-0 chapters may use (wdmChapterTrayMax)\n"
     "N PAGE KIND TRAY PRINT RANGE: one tab-separated line per entry 0 to N-1; RANGE the\n"
     "page-range text of a kind-3 entry, - when empty",
     TAVO_OPTIONS(kPrinterOnly), 0, 0, true, CmdChaptersList},
    {"chapters add", "LIST", "merge a page list such as 1,3-5 into the chapters and save them",
     "LIST: pages and ranges (1-30000) separated by commas, as the chapter dialog takes them;\n"
     "kind 3 keeps a range as one entry, other kinds add its pages\n"
     "accepted: the list took the pages; the list follows as chapters list prints it\n"
     "refused ID TEXT: the message the dialog shows, its ID and its text (a bad character, a\n"
     "malformed item, a full list, an overlap, the cover rule, too many trays or a print-mode\n"
     "conflict); nothing is saved and the exit status is 1\n"
     "refused wdmChapterTray=N RESULT REASON: a --tray the dialog's tray list does not offer\n"
     "(exit status 1, nothing saved)",
     TAVO_OPTIONS(kChaptersAddOptions), 1, 1, true, CmdChaptersAdd},
    {"chapters delete", "N", "remove chapter entry N and save the list",
     "the list afterwards, as chapters list prints it\n"
     "An entry number not below the count gives exit status 1.",
     TAVO_OPTIONS(kPrinterOnly), 1, 1, true, CmdChaptersDelete},
    {"chapters clear", "", "empty the chapter list and save it",
     "the list afterwards, as chapters list prints it", TAVO_OPTIONS(kPrinterOnly), 0, 0, true,
     CmdChaptersClear},
    {"caps", "WHAT", "print a device capability, one answer per line",
     "Asks the printer's TAVOUI.DLL as an application does (DrvDeviceCapabilities).\n"
     "WHAT is one of: bins, papers (one code per line); binnames, papernames, mediaready,\n"
     "personality (one name per line, in the printer's display language); papersizes (WIDTH\n"
     "LENGTH per paper, 0.1 mm); minextent, maxextent (WIDTH LENGTH, 0.1 mm); resolutions (X Y\n"
     "per resolution, dpi); nup (one pages-per-sheet value per line); fields, duplex, size,\n"
     "extra, version, driver, filedependencies, truetype, orientation, copies, collate,\n"
     "printrate, printrateunit, staple, printrateppm, colordevice (one number); or a\n"
     "capability number (its list, else its answer; -1: not answered).\n"
     "A list the driver cannot answer, or one written past its buffer, gives exit status 1.\n"
     "--library asks the settings library's workers instead (the first group of names, copies\n"
     "and duplex).",
     TAVO_OPTIONS(kCapsOptions), 1, 1, true, CmdCaps},
    {"devmode new", "", "write the printer's default devmode to a file",
     "nothing on success; the file holds the public and private parts (1236 bytes)",
     TAVO_OPTIONS(kNewOptions), 0, 0, true, CmdDevmodeNew},
    {"devmode check", "FILE", "print how far a devmode is trusted",
     "level N: 0 refused, 1 public part only, 2 older version, 3 current\n"
     "reason: TEXT: why, below level 3\n"
     "Exit status 1 below level 3.",
     nullptr, 0, 1, 1, false, CmdDevmodeCheck},
    {"devmode dump", "FILE", "print a devmode's public fields and private header",
     "NAME=VALUE: one field per line, as far as the file holds them; the common block's\n"
     "  request and capability areas (tdmKcomMember, tdmKcomCaps) as 32 hexadecimal bytes\n"
     "  each, - while its mark (tdmKcomMark) is empty",
     nullptr, 0, 1, 1, false, CmdDevmodeDump},
    {"dump", "JOB", "print and check what a job stream holds: blocks, PJL lines, drawing records",
     "block OFFSET TAG LENGTH: one block (TAG 0xF0-0xF7, or raw for pass-through bytes), then\n"
     "  its content indented: text LINE (bytes outside 0x20-0x7E as <XX>), pjl NAME = VALUE\n"
     "  (a name holding PASSWORD, PASSWD, PIN or KEY shows <secret>), devmode length N and\n"
     "  devmode NAME=VALUE (the devmode's public fields and private header, never its bytes)\n"
     "  with --settings, setting MEMBER=VALUE: each devmode setting the driver takes from the\n"
     "  block, in table order, as settings show gives it (a value by its option name, secrets\n"
     "  as <secret>), after level N and reason: TEXT for a block\n"
     "  below level 3 (taken in part, as tavo devmode check rates it); a block the driver takes\n"
     "  nothing from is refused as tavo: JOB: cannot take in ...: level N: reason (exit status "
     "1);\n"
     "  a job without a devmode block ends with tavo: JOB: no devmode block ... (exit status 1)\n"
     "page N: after a page's last block, then its records:\n"
     "record OFFSET 0xOP NAME field=value ...: OFFSET is the job offset of its first byte;\n"
     "  a brush colour's fields as RRGGBB\n"
     "--summary: bytes N, blocks N, pages N, then page N records R 0xOP=COUNT ... per page\n"
     "A job the reader cannot take: what was read is printed, then on standard error\n"
     "tavo: JOB: offset N: reason, and exit status 1.",
     TAVO_OPTIONS(kDumpOptions), 1, 1, false, CmdDump},
    {"settings show", "[member ...]", "print the printer's settings (or a devmode's)",
     "MEMBER=VALUE: one setting per line (every named setting without members); a value by\n"
     "its option name (TDMPAPERSIZE_A4, taken back by settings set) where it has one, else\n"
     "in decimal (--raw: always); text as it is with control characters as \\xNN, secrets as\n"
     "<secret>",
     TAVO_OPTIONS(kShowOptions), 0, -1, true, CmdSettingsShow},
    {"settings set", "member=value ...",
     "check and apply settings, and write the devmode with its public fields brought in line",
     "MEMBER OLD NEW: one line per setting that changed, in table order, values by option\n"
     "name where they have one (--raw: numbers), text quoted with control characters as\n"
     "\\xNN, secrets as <secret>; a value may bring related settings along\n"
     "refused MEMBER=VALUE RESULT REASON: a value the printer does not allow (RESULT 0\n"
     "refused, 2 not described, 3 no usable description node); nothing is written then and\n"
     "the exit status is 1. A stamp's setting is refused (RESULT 0) with the command that\n"
     "sets it (tavo stamps add); a refusal of a setting the driver cannot check names the\n"
     "command that keeps it where it has one (tavo printer set)\n"
     "A value is an option name, an option's label or a number (see tavo values MEMBER); a\n"
     "text setting takes its text.",
     TAVO_OPTIONS(kSetOptions), 1, -1, true, CmdSettingsSet},
    {"settings command", "CODE ...",
     "offer command codes to the setting groups, as the user interface does",
     "refused MEMBER=VALUE RESULT REASON: a --set value the printer does not allow, left out\n"
     "(exit status 1 after the commands ran)\n"
     "command CODE answered, command CODE unanswered: whether a setting group acted on it\n"
     "MEMBER OLD NEW: one line per setting the commands changed, in table order (text\n"
     "quoted, secrets as <secret>)\n"
     "Each code runs inside its own change; -o writes the devmode afterwards.",
     TAVO_OPTIONS(kCommandOptions), 1, -1, true, CmdSettingsCommand},
    {"settings merge", "", "merge a devmode as a printing application's is and write the result",
     "MEMBER OLD NEW: one line per setting the merge changed, in table order (text quoted,\n"
     "secrets as <secret>)",
     TAVO_OPTIONS(kMergeOptions), 0, 0, true, CmdSettingsMerge},
    {"settings save", "PATH", "save the settings into a settings file on the machine",
     "saved PATH SECTION N: the file (a drive path such as C:\\_tavo\\office.ksd), the section\n"
     "written (the driver's name for a plain save, else the printer's) and the number of\n"
     "settings in it; passwords and keys are never written. The files the driver package\n"
     "installed are refused as PATH (exit status 1).",
     TAVO_OPTIONS(kSaveOptions), 1, 1, true, CmdSettingsSave},
    {"settings restore", "PATH", "restore a settings file and write the devmode",
     "MEMBER OLD NEW: one line per setting the file changed, in table order (text quoted,\n"
     "secrets as <secret>)\n"
     "result N: the transfer result, 0 transferred\n"
     "A missing, damaged or refused file (another model or language, a value an\n"
     "administrator locked) is one error line and exit status 1; OUT is not written.",
     TAVO_OPTIONS(kRestoreOptions), 1, 1, true, CmdSettingsRestore},
    {"settings inspect", "PATH", "print what a settings file holds, as the driver reads it",
     "section NAME: one line per section\n"
     "header KEY VALUE: the header keys of a settings section\n"
     "MEMBER=VALUE: one setting key per line, in file order (secrets as <secret>)\n"
     "unknown KEY: a key that names no setting\n"
     "bad MEMBER=VALUE REASON: a value the driver would not take (it counts as missing)\n"
     "PATH is a drive path on the machine or a file of this host; a damaged file is one\n"
     "error line and exit status 1.",
     nullptr, 0, 1, 1, false, CmdSettingsInspect},
    {"image", "IN.png",
     "read a PNG into an engine bitmap, convert, stretch, mirror or blit it, and write it again",
     "in W H BPP: the image read, its width, height and bits per pixel\n"
     "out W H BPP: the image written (24 bits per pixel for PPM)\n"
     "A ROP4 whose two bytes differ needs a mask, which tavo image does not take: exit 1.",
     TAVO_OPTIONS(kImageOptions), 1, 1, false, CmdImage},
    {"render", "FILE", "play a page of a page description with the engine alone onto a white page",
     "pages M: the pages the description holds\n"
     "size W H: the picture written, in pixels\n"
     "The page is drawn in bands of at most 64 MiB and written a row at a time, so a page\n"
     "of up to 2000 mm a side renders at up to 1200 dpi in that much memory besides the\n"
     "description and its images; a page too wide for one row in a band is refused\n"
     "naming the bound. A bad description fails with FILE:LINE: reason and writes\n"
     "nothing; so does an empty description, or an OUT that is not .png or .ppm (or -\n"
     "for PNG on standard output).\n"
     "Text takes its fonts from the Fonts folder of the machine root (--root or\n"
     "TAVO_ROOT); a family it lacks: FILE:LINE: no font \"FAMILY\".",
     TAVO_OPTIONS(kRenderOptions), 1, 1, false, CmdRender},
    {"api level", "", "load the printer's TAVOEXC.DLL as a companion tool and ask its level",
     "requested N: the level the printer's model INI asks for (TAVOAPIVer, 3 without it)\n"
     "tool-level N: the tool's level handed to init; the lower of the two is in force\n"
     "status-bitmap N: the bytes capability 0 fills (32 below level 6, else 64)\n"
     "status RANGES: the status codes whose bits capability 0 sets, as 1-36,38-43,...\n"
     "last-error N: the handle's last error (-1 below level 9)\n"
     "A missing module, export or printer, or a module that writes past a buffer handed to\n"
     "it, is one error line and exit status 1.",
     TAVO_OPTIONS(kApiLevelOptions), 0, 0, true, CmdApiLevel},
    {"api caps", "[ID ...]",
     "load the printer's TAVOEXC.DLL as a companion tool and ask capabilities",
     "requested N, tool-level N: as for tavo api level\n"
     "ID NAME ANSWER: one per capability asked (ID decimal, 0x30000 in hex; ANSWER a value,\n"
     "  a list's entry count, 0 for none, -1 for no answer)\n"
     "ID NAME[i] ENTRY: a list's entries, asked again with an exact buffer: values in\n"
     "  decimal, names as text, pair lists as WIDTH LENGTH (0.1 mm); a pair's halves are\n"
     "  entries [0] and [1]\n"
     "ID NAME filled N: the answer with the buffer, when it differs from the first\n"
     "IDs are decimal, 0x hex or names (see docs/platform.md); without any, every ID 1-127,\n"
     "257-282 and 0x30000 in order. An unknown ID is a usage error; a missing module,\n"
     "export or printer, or a module that writes past a buffer, is exit status 1.\n"
     "With --record (no IDs), instead:\n"
     "record 1144: the record's size\n"
     "bitmap N HEX: the size of the status bitmap's copy and its bytes\n"
     "OFFSET ID NAME VALUE: a value field; OFFSET ID NAME A B: a pair field's halves\n"
     "OFFSET ID NAME COUNT: a list field's count, then OFFSET ID NAME[i] ENTRY per entry at\n"
     "  the pointer's offset; fields in offset order\n"
     "freed 1: the record handed back; a module that builds no record is exit status 1.",
     TAVO_OPTIONS(kApiCapsOptions), 0, -1, true, CmdApiCaps},
    {"api devmode", "",
     "load the printer's TAVOEXC.DLL as a companion tool and get a devmode from it",
     "result R: what TAVODrvGetDevmode (or TAVODrvGetDevmodeEx with --merge) answered: 1236,\n"
     "or -1 when the module refused the request\n"
     "last-error N: the handle's last error (-1 below level 9)\n"
     "bidi MEMBER OLD NEW (standard error): flags 0x10 with 1 or 2 run the bidirectional\n"
     "refresh (as bidi query); one line per printer-wide setting it changed, none when it\n"
     "changed nothing; values by option name (--raw: numbers).\n"
     "OUT is written only on success. A result of -1 prints both lines, then one error line,\n"
     "and exits 1; so does a missing module, export or printer, an unreadable IN, or a module\n"
     "that writes past a buffer handed to it.",
     TAVO_OPTIONS(kApiDevmodeOptions), 0, 0, true, CmdApiDevmode},
    {"api status", "OP...",
     "load the printer's TAVOEXC.DLL as a companion tool and get and set status records",
     "OP is get CODE[.V] [FIELD=VALUE ...], set CODE[.V] [FIELD=VALUE ...], save-quality or\n"
     "restore-quality, run in order on one handle (V: the record version, 0 the driver's).\n"
     "A set needs FIELD=VALUE unless its record has no field of its own (36, 37, 44,\n"
     "258-261). A get zero-fills the record and writes the given input fields; a set starts\n"
     "from what the get of the same code fills (zeros when it fails; with V 0, a get that\n"
     "answers 0 fills only the version-1 fields, so the driver's version is asked again).\n"
     "VALUE: decimal, 0x hex, an option name of the field's member, or text. Fields: see\n"
     "tavo api fields.\n"
     "get CODE[.V] result R: what TAVODrvGetStatus answered (the record size, or -1)\n"
     "get CODE[.V] last-error E: the handle's last error after it (-1 below level 9)\n"
     "get CODE[.V] FIELD VALUE: each field of the version the get wrote (text quoted;\n"
     "  secrets as <secret>)\n"
     "set CODE[.V] result R: what TAVODrvSetStatus answered (0, the driver's version, or -1)\n"
     "set CODE[.V] last-error E: as for get\n"
     "set CODE[.V] changed C ...: the codes the change bitmap marks, ascending (none: nothing\n"
     "  after changed)\n"
     "save-quality result R, restore-quality result R: the quality-data exports' answers\n"
     "Every line starts with the operation's first two words as typed. An operation that\n"
     "answers -1 (or 0 for the quality data) prints its lines and the run goes on; the exit\n"
     "status is then 1. A missing module, export or printer, a value the field cannot take,\n"
     "or a module that writes past a buffer is one error line and exit status 1.",
     TAVO_OPTIONS(kApiStatusOptions), 1, -1, true, CmdApiStatus},
    {"api fields", "CODE[.V]", "the layout of a status record as tools lay it out",
     "OFFSET SIZE TYPE NAME: one line per field of the record, TYPE u32 or text\n"
     "A code or version the tool has no layout for is exit status 1.",
     nullptr, 0, 1, 1, false, CmdApiFields},
    {"devinfo", "",
     "enable a device on the printer's graphics driver as the engine does and show what it reports",
     "driver-version 0xN: the version the driver answers DrvEnableDriver with\n"
     "functions N...: the engine function indices of the driver's table, in its order\n"
     "NAME VALUE: one line per GDIINFO member, by its name (flags in hex; ptlPhysOffset and\n"
     "szlPhysSize as two numbers; ciDevice as x y Y per colour, then the gammas and dyes)\n"
     "flGraphicsCaps 0xN, then for lfDefaultFont, lfAnsiVarFont and lfAnsiFixFont: .height,\n"
     ".width, .weight, .pitch-and-family, .charset and .face (- when empty); cFonts,\n"
     "iDitherFormat, cxDither, cyDither\n"
     "palette indexed N with palette-entry I 0xRRGGBB lines, or palette bgr\n"
     "surface device|bitmap BPP WIDTH HEIGHT 0xHOOKS: the surface the driver enabled\n"
     "A step the driver fails is one error line naming it (DrvEnablePDEV failed ...) and exit\n"
     "status 1; the device and the driver are disabled in order either way.",
     TAVO_OPTIONS(kDevinfoOptions), 0, 0, true, CmdDevinfo},
    {"print", "INPUT...",
     "print page descriptions on the printer's graphics driver as an application does",
     "job N: the spooler's job id\n"
     "document NAME: the document's name (the first input's document statement, else its\n"
     "file name)\n"
     "reset page N: the device was reset (a devmode statement) before page N\n"
     "pages N: the pages the driver sent; each INPUT starts a new page\n"
     "bytes N: the bytes of the job stream written to JOB\n"
     "escape N result R [OUTPUT]: one line per escape statement, in order: the driver's\n"
     "result and its output (the text of escapes 20, 140 and 141; the decimal numbers of\n"
     "17, 42, 119, 120 and 126; nothing when the result is 0)\n"
     "A failing driver call is one error line (DrvStartDoc failed; FILE:LINE: DrvFillPath\n"
     "failed for a drawing call; FILE: page N: DrvSendPage failed) and exit status 1; the\n"
     "spooler's job is ended and removed, and JOB is not written. A printed job's spool\n"
     "file becomes JOB (renamed, or copied from another file system) and leaves the\n"
     "spooler. A PNG input's header is checked before the job, its rows are decoded a\n"
     "few megabytes ahead of the page: a file that fails then fails the job (FILE:1:\n"
     "reason). A stroke the driver declines is drawn as the engine draws it (a wide\n"
     "line's outline to DrvFillPath, else the engine draws it); only when that fails too:\n"
     "FILE:LINE: DrvStrokePath declined the line, and WHY.\n"
     "Refused before any job: a JOB that is one of the inputs, an empty description, a file\n"
     "named .png that is not a PNG.\n"
     "On a device that draws in bands (tdmImagePrint) each page is played into every band\n"
     "between DrvStartBanding and DrvNextBand.",
     TAVO_OPTIONS(kPrintOptions), 1, -1, true, CmdPrint},
    {"jobtext", "[GROUP ...]",
     "the job text of the printer's command groups as the graphics driver writes it",
     "GROUP LENGTH: a group (JobStart, PageStart, PageEnd; all three by default) and the bytes\n"
     "its block carries; then its text, bytes outside 0x20-0x7E as <XX> and a line break after\n"
     "each LF (and after the text's end); a password or key shows as <secret>\n"
     "The context is built as the graphics driver builds it, the devmode merged as at a\n"
     "device's enable step. A group whose expansion fails is one line `tavo: GROUP: expansion\n"
     "failed` and exit status 1 (the other groups are still shown); an unknown GROUP is a usage\n"
     "error.",
     TAVO_OPTIONS(kJobTextOptions), 0, 3, true, CmdJobText},
    {"pjl ini", "", "the printer's private INI path as TAVOEXC.DLL gives it to a tool",
     "ini PATH: the path, in the ANSI code page\n"
     "A missing module, export or printer, or an error answer, is one error line and exit\n"
     "status 1.",
     TAVO_OPTIONS(kPjlOptions), 0, 0, true, CmdPjlIni},
    {"pjl devmode", "", "the printer's devmode in ANSI form as TAVOEXC.DLL gives it to a tool",
     "result R: the module's answer (0 written, 1 the buffer was short)\n"
     "size S: the bytes of the ANSI devmode; on result 0 they are written to FILE\n"
     "An answer of -1 (any mode but 1, a printer the module cannot use) is one error line\n"
     "and exit status 1.",
     TAVO_OPTIONS(kPjlDevmodeOptions), 0, 0, true, CmdPjlDevmode},
    {"pjl", "OP NAME...",
     "open an exclusive handle of TAVOEXC.DLL's PJL-command interface and run the operations",
     "Operations, in order, on the one handle: `option NAME`, `value NAME`, `base FILE`\n"
     "(`-` standard input), `base-set NAME=VALUE...`, `update NAME=VALUE`, `update-file FILE`,\n"
     "`change`, `text`, `values NAME`, `selectable NAME`, `stamps text|image`.\n"
     "option NAME WORD: one line per word the printer option NAME offers\n"
     "value NAME TEXT: the text of the printer value NAME; - when it has none\n"
     "base result R, base change-size N: the base text's answer (1 the constraint rules\n"
     "changed commands, 0 none, -1 a bad line, -2 no text or a required command missing) and\n"
     "the change text's size with its NUL (base-set builds `@PJL SET NAME = VALUE` lines)\n"
     "update result R, update change-size N: the same for one update line\n"
     "change LINE: each line of the change text, which is then cleared\n"
     "text LINE: each line of the stored base text\n"
     "values NAME WORD, selectable NAME WORD: each word the command can take (a number\n"
     "command: minimum, maximum, step); selectable: only those that change no other command\n"
     "stamp LINE, stamp-end: each line of a stored text or image stamp, then stamp-end\n"
     "Lines print without their CR LF. A NAME the PJL command table does not know for its\n"
     "operation (a printer option, a printer value, a command) is one error line and exit\n"
     "status 1, before the module is loaded.\n"
     "bidi MEMBER OLD NEW (standard error): opening the handle runs the bidirectional refresh\n"
     "(as bidi query) when no result is recorded for the printer; one line per printer-wide\n"
     "setting it changed, none when it changed nothing; values by option name (--raw:\n"
     "numbers).\n"
     "A missing module, export or printer, an error answer, or a negative result is one error\n"
     "line and exit status 1.",
     TAVO_OPTIONS(kPjlRunOptions), 1, -1, true, CmdPjl},
    {"ui", "", "list the window-system and user-interface module commands (tavo ui SUBCOMMAND)",
     "tavo ui: NAME, NAME, ...: the subcommands' names\n"
     "USAGE SUMMARY: per subcommand, its words and options and what it does\n"
     "tavo help ui SUBCOMMAND explains one: last, where each subcommand's help is",
     nullptr, 0, 0, 0, false, CmdUiGroup},
    {"ui flags", "",
     "the context an entry point of TAVOUI.DLL builds for a printer, and its state bytes",
     "context kind K flags 0xF mode 0xM: the context as the entry's bracket built it (creation\n"
     "  kind, creation flags, mode word)\n"
     "language KEY CODE: the display language the context holds (tdmLanguageID and its code)\n"
     "state OFFSET MEMBER VALUE: each of the eighteen state bytes, in devmode byte order, after\n"
     "  the entry's state-byte steps (the device and document sheets, document properties;\n"
     "  the other entries set none)\n"
     "The run is the module's own code under its operations table: the printer tests, the\n"
     "upgrade check, the context by the entry's wrapper, flags and mode word, the state-byte\n"
     "steps around the devmode merge (as tavo ui merge runs it), the release. The\n"
     "document entries are called with DM_OUT_BUFFER (and DM_IN_BUFFER with --devmode), the\n"
     "capability entry for DC_FIELDS. Machine facts (OsMajor, OsMinor, OsServicePackMajor,\n"
     "ProgramPath) reach the Windows 2000 rules. An unknown entry is a usage error; a devmode\n"
     "file that cannot be taken (`cannot take in FILE: level 0: REASON`), an unknown printer\n"
     "or a context that cannot be built is one error line and exit status 1.",
     TAVO_OPTIONS(kUiFlagsOptions), 0, 0, true, CmdUiFlags},
    {"ui picture", "", "compose picture layers of a printer's modules and bitmap files into a PNG",
     "picture W H layers N: the picture written and its number of layers\n"
     "layer SRC module resource|image|file|none: per layer, where its bitmap came from (none:\n"
     "  not found or refused; such a layer is not drawn)\n"
     "The layers are drawn as a picture control's paint draws them: a picture id's position-\n"
     "table flags and offset apply, 8-bit layers are transparent where their colour is\n"
     "3300CC (RGB CC0033) and 4-bit ones where they have their bottom-left pixel's colour, a\n"
     "base layer (flag 2) sets the size the picture is stretched from at the end. A picture\n"
     "id no module has is tavo: no picture ID, exit status 1.\n"
     "With --preview: picture W H, then text X Y W H ANGLE (the turned text box of its first\n"
     "placement) or image X Y W H tiles N; a watermark image the reader refuses is\n"
     "tavo: FILE: REASON after the picture is written, exit status 1. With --control:\n"
     "picture W H. Refused --set values print as tavo options --ui prints them, exit status 1.",
     TAVO_OPTIONS(kUiPictureOptions), 0, 0, true, CmdUiPicture},
    {"ui bitmap", "WINPATH", "read a bitmap file (a Windows path) as the module reads one",
     "bitmap W H BPP: the file's width, height and bits a pixel\n"
     "A file that is refused (a header other than 40 bytes, a bad bit count or compression,\n"
     "sizes past the file's end, a short colour table) is tavo: WINPATH: REASON, exit status 1.",
     nullptr, 0, 1, 1, true, CmdUiBitmap},
    {"ui merge", "",
     "merge a devmode into a printer's settings as TAVOUI.DLL's entry points merge it",
     "flags 0xF: the merge's flags word as it ended (0x40000000 added when the common block\n"
     "  held a request)\n"
     "request none, or request KIND BYTES [failed]: the common block's request (kind byte 0,\n"
     "  then bytes 2-13 in hexadecimal; a field whose value the printer refused is ?, and\n"
     "  was dropped); failed: the request could not be served (the device configuration\n"
     "  cannot be fetched yet), the devmode merged as it came\n"
     "MEMBER OLD NEW: each setting the merge changed, as settings merge prints them (secrets\n"
     "  <secret>)\n"
     "The run is the module's own code under its operations table, in the entry's bracket:\n"
     "the context and state bytes as tavo ui flags builds them, then the merge of IN with the\n"
     "entry's word (the document entries add DM_IN_BUFFER | DM_OUT_BUFFER; dialogs, file-load\n"
     "and --flags run in the document sheet's bracket without its state-byte steps). With\n"
     "DM_COPY in the word OUT carries the printer's capabilities in the common block and an\n"
     "empty request area, so a request is answered once. IN is outside input: a devmode whose\n"
     "sizes do not hold together gives the public fields inside its dmSize and its length\n"
     "only; one whose dmFields lies outside them is `cannot take in FILE: level 0: REASON`\n"
     "and exit status 1, OUT not written. An unknown entry, a bad word or both options is a\n"
     "usage error.",
     TAVO_OPTIONS(kUiMergeOptions), 0, 0, true, CmdUiMerge},
    {"ui tables", "", "print the user-interface module's own tables",
     "table NAME ROWS: a table and its number of rows (without its end row), in the order\n"
     "  common, nup, notes, input-trays, output-trays; its rows follow, tab-separated:\n"
     "common: SETTING CODE_A CODE_B (the common block's trays; -1: no such code)\n"
     "nup: CODE PAGES (the N-up kinds and their pages per sheet)\n"
     "notes: NOTE FIRST=VALUE SECOND=VALUE FIRST_LIST SECOND_LIST FLAG FLAG (a note of the\n"
     "  settings summary and its conditions; lists SETTING:VALUE,...; - for none)\n"
     "input-trays, output-trays: LEFT TOP RIGHT BOTTOM MUST_BE_ONE OPTION SECOND=VALUE (a\n"
     "  region of the printer picture and the tray option a click in it selects)",
     nullptr, 0, 0, 0, false, CmdUiTables},
    {"ui fonts", "",
     "a printer's fonts and TrueType substitutes as the module's font page reads them",
     "count N: the printer fonts, device fonts and option (cartridge) fonts together\n"
     "font INDEX \"NAME\": each printer font, device fonts first\n"
     "subst \"FACE\" \"NAME\": per --subst, the printer font that replaces the face: the first "
     "pair\n"
     "  of the substitution table naming it exactly (letter case counts), else printer font 0,\n"
     "  \"\" for a printer without fonts\n"
     "The context is the document sheet's, built by the module's code under its operations\n"
     "table. A devmode file that cannot be taken, an unknown printer or a context that cannot\n"
     "be built is one error line and exit status 1.",
     TAVO_OPTIONS(kUiFontsOptions), 0, 0, true, CmdUiFonts},
    {"ui pages", "", "the page table: every page, sub-dialog and file dialog of TAVOUI.DLL",
     "page ID NAME KIND KEY HELP CONTROLS: per page in table order (the order the sheets add\n"
     "  them): template id, identifier, kind flags (hex: 0x1 document sheet, 0x2 printer sheet,\n"
     "  0x4 sub-dialog, 0x8 advanced, 0x10 commits, 0x20 nested sheet, 0x100-0x2000 and 0x8000\n"
     "  file dialogs), availability key, help topic (- when none), number of controls; with\n"
     "  --printer then offered or not-offered: whether the printer offers the page (a sheet\n"
     "  shows it, tavo ui dialog opens it; tavo ui dialog ID says why not)",
     TAVO_OPTIONS(kUiPagesOptions), 0, 0, false, CmdUiPages},
    {"ui page", "ID [member=value ...]",
     "one page of the page table and its control records (ID a template id or TVX_IDD_... name)",
     "page ID NAME KIND KEY HELP CONTROLS: as tavo ui pages prints it\n"
     "control ID NAME TYPE HELP TIP INFO LINKED POST ITEM EXTRA ATTR: per control in binding\n"
     "  order: control id, identifier, control-type code (hex), help topic, tip and\n"
     "  disabled-note string ids, linked control id, post-change action, the bound setting's\n"
     "  member, extra data (tag=N), attribute bits (hex); - for none\n"
     "With --printer each control line goes on: item MEMBER state STATE value \"TEXT\" attr 0xA:\n"
     "  the setting the control is bound to in the printer's context (by its key, as a sheet\n"
     "  binds its pages, shared keys rewired; - unbound), STATE shown|hidden,enabled|grey|\n"
     "  disabled[,locked] as the description and the page modules decide it, the value as\n"
     "  the settings summary shows it (<secret> for secrets, - unbound), the attribute word.\n"
     "  The settings are built as tavo options --ui builds them; --set refusals come first as\n"
     "  refused lines (exit status 1). --png FILE pictures the page as the page engine shows\n"
     "  it in those settings (as a sheet or tavo ui dialog does: lists filled, labels and\n"
     "  states set by the page's own procedures), opened on its own and then cancelled.\n"
     "An unknown page is tavo: no page ID, exit status 1; --devmode, --set or --png without\n"
     "--printer is a usage error.",
     TAVO_OPTIONS(kUiPageOptions), 1, -1, false, CmdUiPage},
    {"ui help", "PAGE CONTROL", "what F1 on a control of a page asks of the help system",
     "help \"FILE\" wm_help ID: the help file and the control's help topic, as the page's\n"
     "  F1 asks it; help none for a control that gets no help (hidden)\n"
     "PAGE and CONTROL by number or by their identifier-table name. An unknown page is\n"
     "tavo: no page P, a control not on the page tavo: page P has no control C, exit status 1.",
     TAVO_OPTIONS(kUiHelpOptions), 2, 2, false, CmdUiHelp},
    {"ui template", "RES ID | --printer NAME ID",
     "run dialog ID of a resource file or source, or of a printer's library, under a script",
     "dialog ID NAME \"CAPTION\": when the dialog is first idle, then per control in z-order\n"
     "control ID CLASS NAME STATE VALUE: CLASS button|checkbox|radio|groupbox|static|picture|\n"
     "  edit|combobox|listbox|scrollbar|trackbar|tab|tree|window, STATE\n"
     "  shown|hidden,enabled|disabled[,focus], VALUE \"TEXT\" (a password edit <secret>), for\n"
     "  check boxes and radio buttons checked|unchecked|indeterminate \"TEXT\", for combos\n"
     "  and tab controls sel=N of=M \"TEXT\" (a combo with none selected: sel=-1 of=M cue\n"
     "  \"TEXT\" when its field shows a grey cue), for lists sel=N of=M top=T rows=R\n"
     "  [scroll] \"TEXT\" (rows R in view from item T, scroll with a scroll bar); an\n"
     "  owner-drawn list's or combo's entry as its owner draws it; for scroll bars and\n"
     "  trackbars pos=P range=A..B, for trees items=N; shown only where the control draws\n"
     "  (not laid out with no size or outside its dialog); NAME from the page tables (\"-\"\n"
     "  when none); a script's show prints these lines again\n"
     "msgbox \"CAPTION\" ICON,BUTTONS \"TEXT\" -> ANSWER, help \"FILE\" COMMAND ID, beep,\n"
     "  opened ID NAME, closed ID NAME RESULT: events as they happen\n"
     "msg ID NAME wparam=0x.. lparam=0x.. (WM_COMMAND: msg ID WM_COMMAND id=N code=NAME;\n"
     "  WM_HSCROLL, WM_VSCROLL: msg ID WM_VSCROLL code=SB_LINEDOWN pos=0; WM_NOTIFY: msg ID\n"
     "  WM_NOTIFY id=N code=TCN_SELCHANGE): with --trace, each message of the dialog windows\n"
     "  and the queued input of their controls\n"
     "result ok|cancel|N: last, how the dialog ended\n"
     "With --sheet, ID is ID,ID,... and the dialogs are the pages of a property sheet (plain\n"
     "  page procedures: a control's change enables Apply): sheet - \"CAPTION\" (the first\n"
     "  page's caption) before the first page, page ID NAME \"CAPTION\" and its control lines\n"
     "  as each page is first shown; show prints the sheet line and the current page; steps\n"
     "  act on the current page, page P picks a tab, press ok|cancel|apply|help the sheet's\n"
     "  buttons; last result 1 (OK), 0 (Cancel); --png DIR writes DIR/page-ID.png\n"
     "A damaged resource or script is tavo: FILE:LINE: reason and nothing runs; a missing\n"
     "template or a step the dialog cannot take is one line naming the script line; both exit\n"
     "status 1. The dialog runs with a plain procedure: OK and Cancel end it.\n"
     "A script's png FILE and --png write pictures through the drawing layer (DejaVu from the\n"
     "root's Fonts folder); a root without fonts is tavo: no fonts in the machine root; run tavo\n"
     "machine init, exit status 1. Painting messages are not traced.\n"
     "With --printer the template is the page's from the printer's resource library (the\n"
     "display language's, as TAVORUS.DLL), loaded as data. The page's label and two-part\n"
     "buttons (not OK, Cancel or Help) are owner-drawn with the module's button faces, which\n"
     "show ... while the page engine gives no label, and its first tray label is painted as\n"
     "the paper-source page paints it; no other driver code runs. A library without the\n"
     "template is tavo: TAVORUS.DLL has no dialog ID, exit status 1. A sheet's page (a child\n"
     "template) runs alone as a pop-up with its caption.",
     TAVO_OPTIONS(kUiTemplateOptions), 1, 2, false, CmdUiTemplate},
    {"ui filedialog", "open|save",
     "run an old-style open or save dialog on the machine root under a script",
     "dialog ID NAME \"CAPTION\" and the control lines when the dialog is first idle (ID 1536,\n"
     "  or 1537 with --multi, for the built-in template): the name box 1152, the file list\n"
     "  1120, the folder list 1121 (the folder chain from the drive root, then sub-folders),\n"
     "  the type combo 1136 and the drive combo 1137; events and msg lines as ui template\n"
     "The script's file \"NAME\" [type N] puts NAME into the name box (after picking type N,\n"
     "  from 1) and presses OK: a wildcard filters, a folder is opened, a name is taken; a\n"
     "  refused name (.. steps, device names, drives the root lacks) or a missing file is a\n"
     "  message box the script answers, and the dialog stays for the next file step\n"
     "file PATH offset N extension N: the path picked, nFileOffset and nFileExtension\n"
     "files FOLDER NAME ...: several names picked with --multi\n"
     "result cancel: the dialog was cancelled\n"
     "error 0xNNNN: it ended with that CommDlgExtendedError (a path of 260 characters or more\n"
     "  is 0x3002), exit status 1\n"
     "An open dialog wants existing files, a save dialog asks before replacing one. --dir\n"
     "naming no folder of the root is tavo: no folder WINPATH, exit status 1.",
     TAVO_OPTIONS(kUiFileDialogOptions), 1, 1, true, CmdUiFileDialog},
    {"ui change", "member=value ...",
     "change settings as the driver's pages change them without a control: rule check first",
     "msgbox \"CAPTION\" ICON,BUTTONS \"TEXT\" -> ANSWER: a rule's message as it is shown, with\n"
     "  the script's answer (answer ok|cancel|yes|no ...); the answer's actions then repair\n"
     "  the settings and may open a sub-dialog (opened ID NAME, closed ID NAME RESULT)\n"
     "answer ANSWER: the rule's actions changed N settings|nothing: what the answer did\n"
     "MEMBER OLD NEW: each setting the change moved, in setting-table order\n"
     "refused MEMBER=VALUE: the rule's answer left the setting at another value\n"
     "The settings are the printer's (with --devmode merged) in a document sheet's context,\n"
     "changed in the order given; -o writes the devmode after the last change. A message box\n"
     "without a scripted answer is tavo: FILE:LINE: message box \"CAPTION\" \"TEXT\" has no\n"
     "answer, exit status 1, and nothing is written; so is a value its setting cannot hold\n"
     "whole (no number is cut to fit).",
     TAVO_OPTIONS(kUiChangeOptions), 1, -1, true, CmdUiChange},
    {"ui dialog", "PAGE",
     "open a page's sub-dialog or nested sheet as a document sheet's page opens it",
     "opened ID NAME: when the dialog (or the nested sheet) is first idle, then its control\n"
     "  lines (of the sheet's current page) as tavo ui template prints them\n"
     "msgbox ..., opened ..., closed ...: events as they happen\n"
     "closed ID NAME ok|cancel: how it ended; OK keeps what it changed, Cancel rolls it back\n"
     "MEMBER OLD NEW: each setting that changed over the dialog\n"
     "subst TRUETYPE DEVICE: the whole font substitution table, when the dialog changed it\n"
     "PAGE is a page id or TVX_IDD_... name: a sub-dialog or a nested sheet's page opens as\n"
     "mode 4 (a nested page as the sheet of the nested pages), a device-sheet page as the\n"
     "nested sheet of those pages (mode 16). The page engine's procedures drive the dialog.\n"
     "An unknown page is tavo: no page ID, a page opened otherwise is tavo: page ID is not\n"
     "opened as a sub-dialog, a page the printer does not offer is tavo: dialog ID NAME is not\n"
     "offered by PRINTER: REASON (the rule of its identifier in the description leaves it out,\n"
     "or the description describes none of the settings behind its controls and no dialog\n"
     "procedure of the module drives it; tavo ui pages --printer marks each page), a script\n"
     "step the dialog cannot take one line naming the script line; each exit status 1. --png\n"
     "DIR writes DIR/dialog-ID.png, pictured as it opened and again before each step it takes\n"
     "itself: the dialog as the script left it before the step that closed it.\n"
     "Without --script the dialog opens and ends with Cancel (a dialog without a Cancel button\n"
     "with Escape, as its close box ends it).\n"
     "A settings-file page (4001-4003, 4007-4009, 4015) opens its file dialog: `file` steps\n"
     "answer it, `press 5001|5002|5003` press New, Read, Delete; after closed come file PATH\n"
     "and what the action did: saved PATH, loaded PATH or deleted PATH.",
     TAVO_OPTIONS(kUiDialogOptions), 1, 1, true, CmdUiDialog},
    {"ui sheet", "", "open the driver's document or device property sheet under a script",
     "sheet KIND \"CAPTION\": once, KIND document or device, CAPTION \"NAME Properties\"\n"
     "tab INDEX ID NAME \"TITLE\": then per page the sheet offers, in tab order (a page whose\n"
     "  availability node the description disables has none; script page steps take these)\n"
     "bidi MEMBER OLD NEW: after the tab lines, per printer-wide setting the sheet's opening\n"
     "  stored from the printer's report (either sheet's bidirectional refresh asks the\n"
     "  printer and stores the answer whether the sheet ends with OK or Cancel: what the\n"
     "  printer reports replaces what was stored); values by option name (--raw: numbers)\n"
     "page ID NAME \"CAPTION\" and its control lines (as ui template): each page the first time\n"
     "  it is current; with --png DIR also DIR/page-ID.png, the whole sheet with the page\n"
     "  selected as the script last left it (pictured again before each page or press step),\n"
     "  and DIR/dialog-ID.png of each dialog a page opens, as it stood before its last press\n"
     "msgbox, help, opened, closed, beep: events as they happen (as ui template); a nested\n"
     "  sheet a page opens is opened ID NAME and closed ID NAME RESULT by the page it opens\n"
     "  on, and a show step prints it as sheet nested \"CAPTION\" (the sheet itself as sheet\n"
     "  KIND)\n"
     "MEMBER OLD NEW: after OK, the user's changes: per setting the written devmode changed\n"
     "  against pdmIn (IN, else the printer's devmode) taken over the stores as the opening\n"
     "  left them; with --device per printer-wide setting the sheet changed after its opening\n"
     "  (the bidi lines gave the printer's)\n"
     "result ok|cancel: how the sheet ended; OK writes OUT (document sheet, -o), Cancel nothing\n"
     "Without --script the sheet opens on its first page and ends with Cancel. A script that\n"
     "leaves the sheet open: tavo: SCRIPT:LINE: the sheet was still open, exit 1; a driver\n"
     "writing past pdmOut: exit 1, OUT not written.",
     TAVO_OPTIONS(kUiSheetOptions), 0, 0, true, CmdUiSheet},
};

#undef TAVO_OPTIONS

// Options that take two values ("W H"), whatever the command; they reach
// the command as one value with the two joined by a space.
const std::set<std::string>& PairOptions() {
  // The set is built on the first call and kept for the life of the process. It is derived from
  // the table, so a new option with the value name "W H" is picked up without touching the parser.
  // Only the long name is entered; a one-letter alias on such an option would not be recognised as
  // a pair here.
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    for (const Command& c : kCommands)
      for (size_t i = 0; i < c.option_count; ++i)
        if (c.options[i].arg != nullptr && std::string(c.options[i].arg) == "W H")
          out.insert(c.options[i].name);
    // The initialiser runs once even if two threads ask first at the same moment, as the language
    // guarantees for local statics. The table itself is constant, so the set cannot fall out of
    // date.
    return out;
  }();
  return names;
}

// Options that take a value, whatever the command: needed to tell a value
// from a word before the command is known.
const std::set<std::string>& ValueOptions() {
  // The parser has to decide whether a word belongs to the option before it, and at that time the
  // command may not be known yet. The answer is therefore taken from all rows together, which
  // requires that an option name takes a value in every row that has it or in none.
  static const std::set<std::string> names = [] {
    // These three are accepted by every command and appear in no row, so they are seeded by hand.
    // IsGlobalOption names the same three; an option added there that takes a value has to be
    // added here too, or its value would be read as a plain word.
    std::set<std::string> out = {"root", "user", "admin"};
    for (const Command& c : kCommands)
      for (size_t i = 0; i < c.option_count; ++i)
        if (c.options[i].arg != nullptr) {
          // A name is entered even when the command on the line does not have it. In `tavo printer
          // list --page 3` the 3 is taken as the value of --page, and CheckAgainstRow then reports
          // the unknown option instead of a stray word.
          out.insert(c.options[i].name);
          // Without the aliases `-o OUT` would leave OUT among the words. Pair options land in
          // this set as well, because their value name is not null, which is why Main asks
          // PairOptions first.
          if (c.options[i].alias != nullptr) out.insert(c.options[i].alias);
        }
    return out;
  }();
  return names;
}

// This gives the form shown to the user in usage lines and in messages about a missing option. The
// alias wins where there is one, so --output appears as `-o`. Errors about an option that was
// typed use the typed spelling instead.
std::string Spelling(const OptionSpec& o) {
  // One dash goes with the alias and two with the long name. The parser itself is more lenient,
  // since it strips one or two dashes and then compares only the name.
  return o.alias != nullptr ? std::string("-") + o.alias : std::string("--") + o.name;
}

// "a file name" for "-o ''" and the like.
// The values that name a file or folder of this system (a host path), by
// the name the help gives them (an option's value, or a command's words);
// a file of the machine is a WINPATH or WINDIR (or PATH where either is
// taken).
bool IsHostPathName(std::string_view arg) {
  // Names are compared whole, so `INPUT...` and `OUT.png` need entries of their own beside IN and
  // OUT. A new value name for a host file has to be added here, otherwise drive paths would slip
  // through for that option. The views point at string literals, which live as long as the
  // program.
  static const std::set<std::string_view> kHostPathNames = {
      "FILE", "IN", "OUT", "OUT.png", "DIR", "JOB", "CACHE", "RES", "IN.png", "INPUT..."};
  return kHostPathNames.count(arg) != 0;
}

// The one rule for every host path a command takes: a drive path there is
// a usage error (`C:\\out.png` would otherwise become a file of that odd
// name in the working folder). `named` is the option as spelled, or the
// name of the command's words.
int RefuseDrivePath(const Command& c, const std::string& named, std::string_view arg,
                    const std::string& value) {
  // kExitOk means "nothing to refuse" here, not that the command is finished. Callers compare the
  // result with it and go on, and pass any other value straight back as the exit status.
  if (!IsDrivePath(value)) return kExitOk;
  // For `-o C:\out.png` the message reads `-o 'C:\out.png' is a drive path of the machine, not a
  // host path (a file of this system)`, followed by the usage line. Only the value name DIR
  // selects the word folder.
  return UsageError(c, named + " '" + value + "' is a drive path of the machine, not a host path (" +
                           (arg == "DIR" ? "a folder" : "a file") + " of this system)");
}

// The option must take a value: a string cannot be built from a null value name. CheckAgainstRow
// calls this only after testing for that, when the value was given but empty, as in `--printer=`.
std::string WhatItNeeds(const OptionSpec& o) {
  const std::string arg = o.arg;
  if (arg == "NAME") return "a printer name";
  if (arg == "N") return "a number";
  if (arg == "DIR") return "a folder name";
  if (arg == "WINDIR") return "a folder's drive path (C:\\...)";
  // Looking for the equals sign covers both `member=value` and the form followed by dots with one
  // test. Names that match none of the cases fall through to the wording for a file.
  if (arg.find('=') != std::string::npos) return "member=value";
  return "a file name";
}

// A path's length in words decides which row wins in Match. Counting blanks gives the right number
// only because paths in the table separate words by exactly one blank: `machine init` has one
// blank and counts 2, `dump` has none and counts 1.
size_t WordCount(const char* path) {
  size_t n = 1;
  // The comparison yields 0 or 1 and is added directly. The count starts at 1 because a path
  // without blanks is still one word.
  for (const char* p = path; *p; ++p) n += *p == ' ';
  return n;
}

// Groups are not declared anywhere; they follow from the paths. `desc parse` belongs to `desc`,
// while a one-word path such as `dump` gives an empty string. The row `ui` is such a one-word path
// too, and the group of the same name comes from the `ui ...` rows.
std::string GroupOf(const char* path) {
  const std::string p = path;
  const size_t space = p.find(' ');
  return space == std::string::npos ? "" : p.substr(0, space);
}

// The subcommands of a group ("desc" gives "parse, compile, check").
std::string Subcommands(const std::string& group) {
  // The list is collected from the table each time it is needed, in row order, so help and error
  // messages name a new subcommand as soon as its row exists.
  std::string out;
  for (const Command& c : kCommands) {
    if (GroupOf(c.path) != group) continue;
    if (!out.empty()) out += ", ";
    // One character more than the group's name is skipped, which is the blank after it. For the
    // group `cmm` the rows give `list, add, delete`.
    out += std::string(c.path).substr(group.size() + 1);
  }
  return out;
}

// The name comes without its dashes. Both the long name and the alias match, whichever number of
// dashes was typed, so `--o` finds the same entry as `-o`. The result points into the constant
// table and stays valid for the whole run; null means the row has no such option.
const OptionSpec* FindOption(const Command& c, const std::string& name) {
  for (size_t i = 0; i < c.option_count; ++i) {
    const OptionSpec& o = c.options[i];
    // The alias test is guarded because most entries have a null alias, and comparing a string
    // with a null pointer is undefined.
    if (name == o.name || (o.alias != nullptr && name == o.alias)) return &o;
  }
  return nullptr;
}

// The output has three parts: the wrapped list of subcommand names, one usage block per row of the
// group, and a pointer to the detailed help. It is reached from Help for a bare group name and,
// through PrintGroupListing, from outside this file.
void PrintGroupHelp(const std::string& group) {
  std::fputs(WrapHelpLine("tavo " + group + ": ", Subcommands(group), "  ").c_str(), stdout);
  std::fputs("\n", stdout);
  // Rows are printed in table order, the same order in which Subcommands lists the names above
  // them, so the two parts can be read side by side.
  for (const Command& c : kCommands)
    if (GroupOf(c.path) == group) std::fputs(CommandLine(c).c_str(), stdout);
  std::printf("\ntavo help %s SUBCOMMAND explains one.\n", group.c_str());
}

// A word is a group as soon as one row's path starts with it and a blank. Words such as `dump`
// that are complete commands without subcommands do not count, since their rows give an empty
// group.
bool IsGroup(const std::string& word) {
  for (const Command& c : kCommands)
    if (GroupOf(c.path) == word) return true;
  return false;
}

// The command the words start with (the longest path), or null.
const Command* Match(const std::vector<std::string>& words, size_t* used) {
  // The search looks at all rows and keeps the longest path that fits, so the answer does not
  // depend on where a row stands in the table. `ui merge` matches both `ui` and `ui merge`; the
  // second wins with 2 words used. `ui foo` matches only `ui`, and `foo` is then left over for the
  // word check.
  const Command* best = nullptr;
  *used = 0;
  for (const Command& c : kCommands) {
    const size_t n = WordCount(c.path);
    // The first test keeps the loop below from reading past the words, and with no words at all it
    // skips every row before words[0] is touched. The second test skips paths no longer than the
    // best match so far, so a shorter one cannot replace it.
    if (n > words.size() || n <= *used) continue;
    std::string joined = words[0];
    // The words are joined by single blanks, the way paths are written in the table. Matching is
    // exact, with letter case counting; near misses are dealt with in NoCommand.
    for (size_t k = 1; k < n; ++k) joined += " " + words[k];
    if (joined == c.path) {
      best = &c;
      *used = n;
    }
  }
  // Null goes together with a used count of 0. Callers rely on that count to separate the
  // command's name from its own words.
  return best;
}

// The usage error for words that name no command: a group without (or with
// an unknown) subcommand names the group's subcommands.
int NoCommand(const std::vector<std::string>& words) {
  // There must be at least one word. Main has dealt with an empty line before it calls this, and
  // Help returns the general overview for one.
  const std::string& first = words[0];
  std::string message;
  if (IsGroup(first) && words.size() == 1) {
    // A bare group such as `tavo desc` gets the list of what may follow. The name `ui` does not
    // come this way when it stands alone, because it has a row of its own and is matched as a
    // command.
    message = "tavo " + first + " needs a subcommand: " + Subcommands(first);
  } else if (IsGroup(first)) {
    // The strings are kept in their own vector because the suggestion function takes views. The
    // vector has to be complete before the views are made, and has to outlive them: growing it
    // later could move the strings and leave the views dangling.
    std::vector<std::string> subs;
    for (const Command& c : kCommands)
      if (GroupOf(c.path) == first) subs.push_back(std::string(c.path).substr(first.size() + 1));
    // These views refer to the strings collected above and are used right away in the message,
    // while those strings still exist.
    const std::vector<std::string_view> views(subs.begin(), subs.end());
    // The second word exists here: the branch above took the case of exactly one word, and the
    // list is not empty. The full list of subcommands follows in brackets, so the message helps
    // even when no name is close.
    message = "'" + words[1] + "' is not a subcommand of tavo " + first +
              DidYouMean(words[1], views) + " (" + Subcommands(first) + ")";
  } else {
    // Commands and groups by their first word.
    std::set<std::string> firsts;
    // Taking the first word of each path puts plain commands and groups into one list of
    // candidates. The set drops repeats, so the many `printer ...` rows contribute `printer` once.
    for (const Command& c : kCommands) {
      const std::string path = c.path;
      // For a path without a blank, find gives npos and substr returns the whole path, so one-word
      // commands need no case of their own.
      firsts.insert(path.substr(0, path.find(' ')));
    }
    // Elements of a set do not move, so the views stay valid for as long as the set does.
    const std::vector<std::string_view> views(firsts.begin(), firsts.end());
    message = "unknown command '" + first + "'" + DidYouMean(first, views) + " (see tavo help)";
  }
  // UsageError is not used because there is no row whose usage line could be printed. The exit
  // status is still the one for wrong usage, so scripts can tell a mistyped command from one that
  // ran and failed.
  std::fprintf(stderr, "tavo: %s\n", message.c_str());
  return kExitUsage;
}

// tavo help [COMMAND ...]
int Help(const std::vector<std::string>& words) {
  // `tavo help help` asks how help itself works: the overview says it.
  if (words.empty() || (words.size() == 1 && words[0] == "help")) {
    // The overview is a normal answer here and goes to standard output with a success status,
    // unlike the error texts, which go to standard error.
    std::fputs(GeneralHelp(kCommands).c_str(), stdout);
    return kExitOk;
  }
  size_t used = 0;
  // The words are matched in the same way as on a command line, so help finds exactly the row that
  // would run.
  const Command* c = Match(words, &used);
  // All words have to belong to the command's name. With `help printer list`, 2 of 2 words are
  // used and the row's help is printed; a further word would make the counts differ.
  if (c != nullptr && used == words.size()) {
    std::fputs(CommandHelp(*c, kCommands).c_str(), stdout);
    return kExitOk;
  }
  // A group name alone matches no row and gets the group's listing. `tavo help ui` is answered one
  // step earlier, because `ui` is also a command.
  if (c == nullptr && words.size() == 1 && IsGroup(words[0])) {
    PrintGroupHelp(words[0]);
    return kExitOk;
  }
  return NoCommand(words);
}

// tavo help --markdown | --man: every command's help as one reference.
int Reference(const std::vector<std::string>& words, const Args& args) {
  // Main calls this only when --markdown or --man is present, so the absence of the first means
  // the second.
  const bool markdown = args.Has("markdown");
  // The word `help` itself is still in the list, so more than one word means something extra was
  // typed. Requiring exactly one option turns away `--markdown --man` together as well as either
  // of them combined with --root or another option.
  if (words.size() > 1 || args.options.size() != 1) {
    std::fprintf(stderr, "tavo: tavo help --markdown and tavo help --man take nothing more\n");
    return kExitUsage;
  }
  // Both forms are made from the same rows that the dispatcher checks against, so the reference
  // cannot list a command that the tool does not know.
  const std::string text = markdown ? MarkdownReference(kCommands) : ManPage(kCommands);
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

// Options every command takes: the machine root and the caller.
bool IsGlobalOption(const std::string& name) {
  // These names skip the lookup in the row, so a command cannot give them a meaning of its own: an
  // entry with one of these names would never be consulted. They are still subject to the test for
  // options given twice.
  return name == "root" || name == "user" || name == "admin";
}

// Checks the options and words against the command's row; renames aliases.
int CheckAgainstRow(const Command& c, Args* args) {
  // The first pass goes over what was typed and looks each name up in the row. It holds references
  // because it also rewrites aliases in place; the number of options does not change, so the loop
  // stays valid.
  for (auto& [name, value] : args->options) {
    // The spelling is worked out before the alias is replaced, so messages show a one-letter name
    // with one dash and a longer name with two. After the rename at the end of the loop that
    // information is gone.
    const std::string spelled = (name.size() == 1 ? "-" : "--") + name;
    if (name == "root") {
      // The root is a folder of the host, and it has no entry in any row, so its check has to be
      // made here by hand before global options are skipped.
      if (int rc = RefuseDrivePath(c, spelled, "DIR", value); rc != kExitOk) return rc;
    }
    // Global options leave the loop here, so the tests for empty values below do not apply to
    // them. An empty --root is noticed in SelectRoot and an empty --user in SelectCaller.
    if (IsGlobalOption(name)) continue;
    const OptionSpec* o = FindOption(c, name);
    if (o == nullptr) {
      // Only long names are offered as suggestions, since a near miss of a single letter would say
      // little. The views point into the constant table and need no storage of their own.
      std::vector<std::string_view> names;
      for (size_t i = 0; i < c.option_count; ++i) names.push_back(c.options[i].name);
      const std::string near = ClosestName(name, names);
      // With no close name the helper's answer is empty and the hint is left out. The usage line
      // that UsageError adds still shows what the command takes.
      return UsageError(
          c, "unknown option " + spelled + (near.empty() ? "" : " (did you mean --" + near + "?)"));
    }
    // The parser never gives a flag the next word, so a flag has a value only when it was written
    // with an equals sign, as in `--raw=1`.
    if (o->arg == nullptr && !value.empty())
      return UsageError(c, "option " + spelled + " takes no value");
    // An empty value arises from `--printer=` or from a quoted empty argument, often an unset
    // shell variable. Refusing it here means a command can rely on a value option that is present
    // being non-empty.
    if (o->arg != nullptr && value.empty())
      return UsageError(c, spelled + " needs " + WhatItNeeds(*o));
    // The value name decides, so the same rule holds for every command with such an option. A
    // single `-` is not a drive path and passes, which keeps `-o -` usable.
    if (o->arg != nullptr && IsHostPathName(o->arg)) {
      if (int rc = RefuseDrivePath(c, spelled, o->arg, value); rc != kExitOk) return rc;
    }
    // From here on the option is known by its long name. The duplicate test and the required test
    // below, OutputToStandardOutput and the commands themselves all depend on this having
    // happened.
    name = o->name;
  }
  // Only --set, --grant, --subst and --layer gather their values; any other option given twice
  // would have its first value dropped without a word.
  std::set<std::string> seen;
  // This has to be a second pass after the renaming. In `-o a.dev --output b.dev` the names differ
  // as typed and become equal only once both read `output`; then the second insert fails and the
  // line is refused. The global options go through this test too.
  for (const auto& [name, value] : args->options) {
    if (name == "set" || name == "grant" || name == "subst" || name == "layer" ||
        seen.insert(name).second)
      continue;
    // The long name is shown here whichever form was typed, because aliases have been replaced by
    // now.
    const std::string spelled = (name.size() == 1 ? "-" : "--") + name;
    return UsageError(c, "option " + spelled + " given twice");
  }
  // Required options are looked for in row order and the first missing one is reported. For a
  // missing output the message is `missing -o OUT`, in the spelling that the usage line uses.
  for (size_t i = 0; i < c.option_count; ++i) {
    const OptionSpec& o = c.options[i];
    if (o.required && !args->Has(o.name))
      return UsageError(
          c, "missing " + Spelling(o) + (o.arg != nullptr ? std::string(" ") + o.arg : ""));
  }
  // The count is turned into a signed number because the row uses -1 for "no limit". Without that,
  // the comparison with the limits would mix signed and unsigned values.
  const int n = static_cast<int>(args->positional.size());
  // The row's text for its words doubles as the message. Rows that take no words have a minimum of
  // 0, so an empty text is not printed here.
  if (n < c.min_words) return UsageError(c, "missing " + std::string(c.words));
  // The word at index max_words is the first one too many. For a row that allows 1 word and a line
  // that gave 3, index 1 is named, which is where the mistake starts.
  if (c.max_words >= 0 && n > c.max_words)
    return UsageError(
        c, "unexpected word '" + args->positional[static_cast<size_t>(c.max_words)] + "'");
  // Words named as one kind of host path ("FILE", "INPUT...") are all of it.
  const std::string words = c.words;
  // The check applies only when the row's text is a single name. `FILE` and `INPUT...` qualify,
  // and then every word is tested. For `PROGRAM [ARG ...]` the first word differs from the whole
  // text and nothing is tested, as mixed words cannot share one rule.
  const std::string first = words.substr(0, words.find(' '));
  if (first == words && IsHostPathName(words)) {
    for (const std::string& word : args->positional)
      if (int rc = RefuseDrivePath(c, first, first, word); rc != kExitOk) return rc;
  }
  return kExitOk;
}

// The caller of this run, from --user and --admin; the machine's facts stay
// as they are.
int SelectCaller(const Command& c, const Args& args) {
  // The two values are optional separately, so --user can be given without --admin and the other
  // way round. An unset value is passed on as unset, not as a default.
  std::optional<std::u16string> user;
  std::optional<bool> admin;
  if (auto u = args.Get("user")) {
    // The size limit counts bytes of the UTF-8 text, not characters, so a name with many non-ASCII
    // letters reaches it sooner. Slashes, line breaks and tabs are refused, so a domain prefix
    // such as `DOM\name` is not accepted.
    if (u->empty() || u->size() > 256 || u->find_first_of("\\/\r\n\t") != std::string::npos)
      return UsageError(c, "--user needs a user name");
    // The command line is UTF-8 while the platform layer takes names as UTF-16. The checks above
    // run on the bytes first, which works because the refused characters are all plain ASCII.
    user = Utf8ToUtf16(*u);
  }
  if (auto a = args.Get("admin")) {
    // Only the two literal texts are taken. Words such as `yes` or `true` are an error, and so is
    // an empty value, which the general test for empty values does not cover for global options.
    if (*a != "0" && *a != "1") return UsageError(c, "--admin takes 0 or 1");
    admin = *a == "1";
  }
  // With neither option given, this function leaves the platform's caller settings alone. That
  // counts when Main is called more than once in a process: the override is process-wide and
  // nothing in this file takes it back.
  if (user || admin) platform::SetCallerOverride(user, admin);
  return kExitOk;
}

// A symbolic link to a folder counts as a folder, because stat follows links. Any failure gives
// false, including a parent folder that may not be searched, so the caller cannot tell a missing
// path from one it may not see.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A machine root is a folder that tavo machine init set up: it holds the
// spooler's folder. Nothing else makes one, so a mistyped root is an error
// and never a new, empty machine.
int SelectRoot(const Command& c, Args* args) {
  // The need comes from the row or from the line. Commands such as `values` run without a root
  // until --printer is given, since an installed printer exists only inside a root.
  const bool needs = c.needs_root || args->Has("printer");
  // This is told apart from a wrong folder, so that a user who has set nothing up is shown how to
  // make a root instead of being told about an empty path.
  if (needs && args->root.empty())
    return Fail(
        "no machine root: give --root DIR or set TAVO_ROOT (tavo machine init DIR "
        "creates one)");
  // The test for an empty root has to come first: without it the path would become `/spooler` at
  // the top of the host's file system. For a root `/tmp/m` the folder looked for is
  // `/tmp/m/spooler`.
  const bool usable = !args->root.empty() && IsDirectory(args->root + "/spooler");
  // A --root given on the line is asked for even where the command could do
  // without one: a mistyped one would otherwise show as a later puzzle (no
  // fonts, no profiles).
  if ((needs || args->Has("root")) && !usable)
    return Fail("no machine root at '" + args->root + "' (tavo machine init DIR creates one)");
  // Every command on a root takes its locks and journals there: a root that
  // cannot be written is named as such, not by the first read it stops.
  if (needs && access(args->root.c_str(), W_OK) != 0) {
    // errno is saved at once, because building the message allocates memory and calls library
    // functions that may change it.
    const int why = errno;
    // Only these two causes are reported here. After any other failure of the access test the
    // command goes on, and a real problem shows up at the first file operation that meets it.
    if (why == EROFS || why == EACCES)
      return Fail(
          "the machine root at '" + args->root + "' " +
          (why == EROFS ? "is on a read-only file system" : "cannot be written by this user") +
          ": tavo writes its locks and journals there");
  }
  if (usable) {
    // The platform layer learns the root here, before the library is attached and before the
    // command opens anything. A usable root is set even for a command that does not need one, so
    // that it is found if the command can use it.
    platform::SetMachineRoot(args->root);
  } else {
    // The platform layer would take TAVO_ROOT itself, and create it.
    unsetenv("TAVO_ROOT");
  }
  // Reaching this point with an unusable root is possible only for a command that does not need
  // one and got no --root. The variable is then removed from the environment of the whole process,
  // so a later run of Main in the same process does not see it either.
  return kExitOk;
}

// `-o -`: the output goes to standard output, and the command's report
// lines to standard error so that they stay out of it. Binary bytes are
// not sent to a terminal. A reader that goes away (`| head`) must not kill
// the command outright: its temporary would stay behind and nothing would
// say why, so the write is left to fail with EPIPE instead. An error text,
// empty when set up (or not asked).
std::string OutputToStandardOutput(const Args& args) {
  // This looks up the long name, so it has to run after CheckAgainstRow has renamed `-o`. An empty
  // string returned means success, whether or not anything was redirected.
  const std::optional<std::string> out = args.Get("output");
  if (!out || *out != "-") return "";
  // The terminal test comes before any change to the descriptors, so on this error standard output
  // is left as it was.
  if (isatty(STDOUT_FILENO))
    return "-o - writes the file to standard output, which is a terminal: redirect it, or name "
           "a file";
  // Text still buffered for the old standard output has to leave now. After the descriptor is
  // redirected, a later flush would send it to standard error.
  std::fflush(stdout);
  // The copy keeps the real output reachable while descriptor 1 is pointed at standard error. In
  // `tavo print ... -o - > job.prn` the copy leads to job.prn, and everything the command prints
  // with printf appears on standard error.
  const int fd = dup(STDOUT_FILENO);
  if (fd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
    return "cannot set up standard output for -o -";
  // The signal stays ignored for the rest of the process, not just for one write. Code that writes
  // the output has to look at the result of its writes, since a closed pipe no longer ends the
  // program by itself.
  signal(SIGPIPE, SIG_IGN);
  // The file layer takes over the saved descriptor from here. It is not closed or put back in this
  // file, so descriptor 1 keeps pointing at standard error after the command returns.
  SetStandardOutput(fd);
  return "";
}

bool LooksLikeOption(const std::string& a) {
  // A lone `-` is a word and so is a negative number such as `-1`, while `--` passes as an option
  // and is handled separately in Main. The cast is needed because isdigit is undefined for
  // negative values, which a plain char can hold for non-ASCII bytes.
  return a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1]));
}

// "-h", "-s", "-r" and "-a" after "files attrib PATH" clear an attribute.
bool IsAttributeWord(const std::vector<std::string>& words, const std::string& a) {
  // At least three words must have been collected, that is `files`, `attrib` and the path. So
  // `files attrib -h` still asks for help, while `files attrib C:\a.txt -h` clears the hidden
  // attribute. The forms with a plus sign do not look like options and need no exception.
  return words.size() >= 3 && words[0] == "files" && words[1] == "attrib" && a.size() == 2 &&
         a[0] == '-' && std::string("hsra").find(a[1]) != std::string::npos;
}

}  // namespace

// PrintGroupHelp has internal linkage, so this thin wrapper is how code in other files prints the
// same listing. It adds nothing of its own, and the two cannot drift apart.
void PrintGroupListing(const std::string& group) { PrintGroupHelp(group); }

// Names are given without dashes. A flag counts as present although its value is empty. Before
// CheckAgainstRow has run, an option typed by its alias is still stored under the alias and is not
// found by its long name.
bool Args::Has(const std::string& name) const {
  for (const auto& [n, v] : options)
    if (n == name) return true;
  return false;
}

std::optional<std::string> Args::Get(const std::string& name) const {
  // The last occurrence wins. For options that may be repeated this drops the earlier ones, so All
  // is the call to use for them. An absent option gives no value at all, which differs from a flag
  // that is present with an empty text.
  std::optional<std::string> found;
  for (const auto& [n, v] : options)
    if (n == name) found = v;
  return found;
}

std::vector<std::string> Args::All(const std::string& name) const {
  // The values come back in the order typed, which matters where later entries build on earlier
  // ones. An option that was not given yields an empty list, so callers can loop over the result
  // without a test.
  std::vector<std::string> out;
  for (const auto& [n, v] : options)
    if (n == name) out.push_back(v);
  return out;
}

// The message is printed as one line and the failure status is returned, so a caller can write
// `return Fail(...)`. It is for a line that was understood but could not be carried out;
// UsageError is for a line that was wrong in itself.
int Fail(const std::string& message) {
  std::fprintf(stderr, "tavo: %s\n", message.c_str());
  return kExitFailure;
}

// The line is put together from the row, so it always agrees with what CheckAgainstRow accepts. It
// appears in each usage error, and its order depends on whether the command has a required option.
std::string UsageLine(const Command& c) {
  std::string options;
  bool required = false;
  for (size_t i = 0; i < c.option_count; ++i) {
    const OptionSpec& o = c.options[i];
    std::string part = Spelling(o);
    if (o.arg != nullptr) part += std::string(" ") + o.arg;
    // Brackets mark the optional entries, and entries keep their order in the list. `printer add`
    // thus shows `[--driver NAME]` first and `[--devmode FILE]` last.
    options += o.required ? " " + part : " [" + part + "]";
    // One required option is enough to change the order below, so the flag is carried through the
    // loop and never goes back to false.
    required = required || o.required;
  }
  // The words come first unless a required option says what they are about.
  const std::string words = c.words[0] != 0 ? std::string(" ") + c.words : "";
  // `values` has no required option and gives `tavo values MEMBER [--printer NAME]`. `printer
  // rename` has one and gives `tavo printer rename --printer NAME NEWNAME`. Each part brings its
  // own leading blank, so empty parts leave no double blanks.
  return std::string("tavo ") + c.path + (required ? options + words : words + options);
}

// The message and the usage line go out together on standard error. The returned status lets the
// checks above end with a single return statement.
int UsageError(const Command& c, const std::string& message) {
  std::fprintf(stderr, "tavo: %s (usage: %s)\n", message.c_str(), UsageLine(c).c_str());
  return kExitUsage;
}

// This form is for callers that know a command's path but do not hold its row. The path has to be
// written exactly as in the table, with single blanks between the words.
int UsageError(const char* path, const std::string& message) {
  for (const Command& c : kCommands)
    if (std::string(c.path) == path) return UsageError(c, message);
  // A path that matches no row still gets its message out, but without a usage line and with the
  // status for a failure instead of the one for wrong usage.
  return Fail(message);
}

// The line is first split into words and options without knowing the command. Then the command is
// matched, help requests are answered, and the row, the root, the caller and the output are
// checked in that order. Only when all of them pass is the library attached and the command
// called, so a wrong line ends before any command code runs.
int Main(int argc, char** argv) {
  Args args;
  std::vector<std::string> words;
  bool help = false;
  // Once this is set, everything that follows is a word, whatever it begins with. It is never
  // reset, since a second `--` is then a word like any other.
  bool only_words = false;
  // Options may stand anywhere on the line, before, between or after the words, because they are
  // taken out here and the command is matched on the words alone. Index 0, the program's own name,
  // is skipped.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The three tests catch words before any option handling. IsAttributeWord has to stand here,
    // ahead of the test for `-h`, or clearing the hidden attribute would print help instead.
    if (only_words || !LooksLikeOption(a) || IsAttributeWord(words, a)) {
      words.push_back(a);
      continue;
    }
    if (a == "--") {
      // This is how arguments for another program get through: in `machine run PROGRAM -- -v` the
      // `-v` becomes a word of the command instead of an unknown option of tavo. The marker itself
      // is dropped.
      only_words = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      // Help is only noted and the loop goes on, because the words that say which command is meant
      // may still follow, as in `tavo --help printer list`.
      help = true;
      continue;
    }
    if (a == "--version" || a == "-V") {
      // The version is printed at once and the rest of the line is not looked at, so neither a
      // command nor a root is needed.
      std::printf("%s\n", kVersion);
      return kExitOk;
    }
    // One or two dashes are removed without checking that the number suits the name, so `-printer`
    // and `--printer` are stored alike. The second character exists, because LooksLikeOption
    // requires at least two.
    std::string name = a.substr(a[1] == '-' ? 2 : 1);
    std::string value;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      // The first equals sign splits the argument and later ones belong to the value: `--set=a=b`
      // gives the name `set` and the value `a=b`. The name is shortened afterwards, since the
      // value is cut out of the same string.
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else if (PairOptions().count(name) != 0) {
      // Both values have to exist. For `tavo render f --paper-mm 210` argc is 5 and i is 3, so 3 +
      // 2 reaches 5 and the line is refused before argv is read past its last argument.
      if (i + 2 >= argc) {
        std::fprintf(stderr, "tavo: option %s needs two values (see tavo help)\n", a.c_str());
        return kExitUsage;
      }
      // The two words are joined by a blank, so the command sees the same text as from
      // `--paper-mm="210 297"`. The index then moves past both, or they would be collected as
      // words.
      value = std::string(argv[i + 1]) + " " + argv[i + 2];
      i += 2;
    } else if (ValueOptions().count(name) != 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tavo: option %s needs a value (see tavo help)\n", a.c_str());
        return kExitUsage;
      }
      // The next argument is taken whatever it looks like, even when it begins with a dash. That
      // is what allows `-o -`. It also means that an option whose value was forgotten takes the
      // following option as its value.
      value = argv[++i];
    }
    // Unknown names are stored too, with an empty value. They cannot be judged yet, because the
    // command may come later on the line; CheckAgainstRow reports them once the row is known.
    args.options.emplace_back(name, value);
  }
  // This has to come before the general help, which looks only at words and would print the
  // overview without noticing the options.
  if (!words.empty() && words[0] == "help" && (args.Has("markdown") || args.Has("man")))
    return Reference(words, args);
  // The word `help` is dropped, so Help sees just the command that is asked about, and an empty
  // list stands for the overview.
  if (!words.empty() && words[0] == "help")
    return Help(std::vector<std::string>(words.begin() + 1, words.end()));
  // From here on the first word can be read freely: the functions below count on having at least
  // one.
  if (words.empty()) {
    // Bare `tavo` is a first look: the commands, as tavo help lists them.
    if (help || args.options.empty()) {
      std::fputs(GeneralHelp(kCommands).c_str(), stdout);
      return kExitOk;
    }
    // Options without a command, such as a lone --printer, are an error and not a first look,
    // because the user evidently wanted something done.
    std::fprintf(stderr, "tavo: missing command (see tavo help)\n");
    return kExitUsage;
  }
  size_t used = 0;
  const Command* command = Match(words, &used);
  // Help is answered before the row is checked and before a root is selected, so `tavo printer set
  // --help` works without the required printer and without any machine.
  if (help) {
    if (command != nullptr) {
      std::fputs(CommandHelp(*command, kCommands).c_str(), stdout);
      return kExitOk;
    }
    // No row matched, so Help decides between the listing of a group, as for `tavo printer
    // --help`, and the error for an unknown command.
    return Help(words);
  }
  if (command == nullptr) return NoCommand(words);
  // Only the words after the command's name are passed on. For `printer rename NEW` two words are
  // used and the command sees NEW as its first word, which is also how the row's word limits
  // count.
  args.positional.assign(words.begin() + static_cast<long>(used), words.end());
  // --root takes precedence over the TAVO_ROOT variable, which is read only when the option is
  // absent. With neither, the root stays empty and SelectRoot decides whether that matters for
  // this command.
  if (auto root = args.Get("root")) {
    args.root = *root;
  } else if (const char* env = std::getenv("TAVO_ROOT")) {
    args.root = env;
  }
  // The row check comes first because it replaces the aliases that later steps rely on, and
  // because a mistyped option should be reported even when no root is set up.
  if (int rc = CheckAgainstRow(*command, &args); rc != kExitOk) return rc;
  if (int rc = SelectRoot(*command, &args); rc != kExitOk) return rc;
  if (int rc = SelectCaller(*command, args); rc != kExitOk) return rc;
  // This is the last step before the command, since it redirects the process's own output. Errors
  // found earlier are reported with standard output still in place.
  if (std::string error = OutputToStandardOutput(args); !error.empty()) return Fail(error);
  // The tool calls the library as a module does, between its attach and
  // detach steps.
  StgLibraryAttach(nullptr, &kStgSettingsModuleOps);
  // This pairs with the report after the command. Main can run several times in one process, as
  // the tests do, so the record of refused files has to start afresh for each run.
  ForgetRefusedFiles();
  // Every command on a printer reads its data file: one that is cut short
  // is named the same way, whichever command reads it.
  if (auto printer = args.Get("printer")) ReportDataFileDrops(*printer);
  // The status is kept and not returned at once, because two steps have to follow whether the
  // command succeeded or not. An early return added between the attach and the detach would leave
  // the library attached for the next run.
  const int rc = command->fn(args);
  StgLibraryDetach();
  // The report comes after the detach, so files refused during that step can be named as well. It
  // does not change the exit status, which remains the command's own.
  ReportRefusedFiles();
  return rc;
}

}  // namespace tavo_cli
