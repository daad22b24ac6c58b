// Subcommands of `tavo`, one function each, grouped by file. The dispatcher
// (tavo_main.cc) has checked each command line against the command's table
// row before the function runs.
#ifndef TOOLS_CORE_COMMANDS_H_
#define TOOLS_CORE_COMMANDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/core/cli.h"

namespace tavo_cli {

// cmd_api.cc
int CmdApiLevel(const Args& args);
int CmdApiCaps(const Args& args);
int CmdApiDevmode(const Args& args);
int CmdApiStatus(const Args& args);
int CmdApiFields(const Args& args);
// cmd_devinfo.cc
int CmdDevinfo(const Args& args);
// cmd_print.cc
int CmdPrint(const Args& args);
// cmd_jobtext.cc
int CmdJobText(const Args& args);

// cmd_pjl.cc
int CmdPjl(const Args& args);
int CmdPjlIni(const Args& args);
int CmdPjlDevmode(const Args& args);

// cmd_machine.cc
int CmdMachineInit(const Args& args);
int CmdPrinterList(const Args& args);
// cmd_printer_admin.cc
int CmdDriverAdd(const Args& args);
int CmdDriverList(const Args& args);
int CmdPrinterAdd(const Args& args);
int CmdPrinterConnect(const Args& args);
int CmdPrinterDisconnect(const Args& args);
int CmdPrinterRemove(const Args& args);
int CmdPrinterRename(const Args& args);
int CmdPrinterDefaultDevmode(const Args& args);
int CmdPrinterConvert(const Args& args);
int CmdPrinterDocprops(const Args& args);
int CmdPrinterQueryJob(const Args& args);
// cmd_printer_events.cc
int CmdPrinterDocevent(const Args& args);
int CmdPrinterEvent(const Args& args);
int CmdDriverUpgrade(const Args& args);
// cmd_machine_facts.cc
int CmdMachineFacts(const Args& args);
// cmd_machine_run.cc
int CmdMachineRun(const Args& args);
int CmdMachineLog(const Args& args);
int CmdMachineLeftovers(const Args& args);
// cmd_files.cc
int CmdFilesAttrib(const Args& args);
int CmdFilesAcl(const Args& args);
// The words of an attribute word ("hidden,archive", "normal") and of an
// access entry's flags ("oi,ci", "-", " inherited" behind), as both
// commands print them.
std::string FileAttributeNames(uint32_t bits);
std::string AceFlagWords(uint8_t flags);
// cmd_setup.cc
int CmdSetupShow(const Args& args);

// cmd_tables.cc
int CmdItems(const Args& args);
int CmdTables(const Args& args);

// cmd_desc.cc
int CmdDescParse(const Args& args);

// cmd_desc_compile.cc
int CmdDescCompile(const Args& args);

// cmd_desc_check.cc
int CmdDescCheck(const Args& args);

// cmd_finish.cc
int CmdFinishSources(const Args& args);
int CmdFinishRules(const Args& args);
int CmdFinishPositions(const Args& args);

// cmd_options.cc
int CmdOptions(const Args& args);
int CmdValues(const Args& args);

// cmd_paths.cc
int CmdPaths(const Args& args);

// cmd_jobcontrol.cc
int CmdJobControlLoad(const Args& args);
int CmdJobControlStore(const Args& args);
int CmdJobControlRead(const Args& args);

// cmd_bidi.cc
int CmdBidiQuery(const Args& args);
int CmdBidiShow(const Args& args);
int CmdBidiTrays(const Args& args);

// cmd_plugins.cc
int CmdPluginsList(const Args& args);
int CmdPluginsCheck(const Args& args);
int CmdPluginsAssign(const Args& args);
int CmdPluginsUnassign(const Args& args);

// cmd_caps.cc
int CmdCaps(const Args& args);

// cmd_sizes.cc
int CmdSizesList(const Args& args);
int CmdSizesAdd(const Args& args);
int CmdSizesRemove(const Args& args);

// cmd_sizes_range.cc
int CmdSizesRange(const Args& args);
// cmd_cmm.cc
int CmdCmmList(const Args& args);
int CmdCmmAdd(const Args& args);
int CmdCmmDelete(const Args& args);

// cmd_chapters.cc
int CmdChaptersList(const Args& args);
int CmdChaptersAdd(const Args& args);
int CmdChaptersDelete(const Args& args);
int CmdChaptersClear(const Args& args);

// cmd_devmode.cc
int CmdDevmodeNew(const Args& args);
int CmdDevmodeCheck(const Args& args);
int CmdDevmodeDump(const Args& args);
// The public fields and the private header as NAME=VALUE lines, each after
// `indent`, as far as the bytes hold them (nothing below 64 bytes).
void PrintDevmodeFields(const std::vector<uint8_t>& bytes, const char* indent);

// cmd_dump.cc
int CmdDump(const Args& args);

// cmd_settings.cc
int CmdSettingsShow(const Args& args);
int CmdSettingsSet(const Args& args);

// cmd_settings_command.cc
int CmdSettingsCommand(const Args& args);

// cmd_merge.cc
int CmdSettingsMerge(const Args& args);
int CmdSettingsSave(const Args& args);
int CmdSettingsRestore(const Args& args);
int CmdSettingsInspect(const Args& args);

// cmd_image.cc
int CmdImage(const Args& args);

// cmd_render.cc
int CmdRender(const Args& args);
// cmd_printer_store.cc
int CmdPrinterShow(const Args& args);
int CmdPrinterSet(const Args& args);
int CmdPrinterData(const Args& args);
// cmd_printer_fonts.cc
int CmdPrinterFonts(const Args& args);

// cmd_presets.cc
int CmdPresetsList(const Args& args);
int CmdPresetsInstall(const Args& args);
int CmdPresetsSave(const Args& args);
int CmdPresetsApply(const Args& args);
int CmdPresetsDelete(const Args& args);
// cmd_presets_locks.cc
int CmdPresetsLocks(const Args& args);
int CmdQualityList(const Args& args);
int CmdQualitySave(const Args& args);
int CmdQualityApply(const Args& args);
int CmdQualityDelete(const Args& args);

// cmd_ui.cc
int CmdUiGroup(const Args& args);
int CmdUiFlags(const Args& args);
int CmdUiPicture(const Args& args);
int CmdUiBitmap(const Args& args);
int CmdUiMerge(const Args& args);
int CmdUiTemplate(const Args& args);
int CmdUiHelp(const Args& args);
int CmdUiFileDialog(const Args& args);
int CmdUiTables(const Args& args);
int CmdUiFonts(const Args& args);
int CmdUiPages(const Args& args);
int CmdUiPage(const Args& args);
int CmdUiChange(const Args& args);
int CmdUiDialog(const Args& args);
int CmdUiSheet(const Args& args);
// tavo_main.cc: a group's commands, as tavo help GROUP lists them.
void PrintGroupListing(const std::string& group);

// cmd_stamps.cc
int CmdStampsList(const Args& args);
int CmdStampsAdd(const Args& args);
int CmdStampsRemove(const Args& args);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_COMMANDS_H_
