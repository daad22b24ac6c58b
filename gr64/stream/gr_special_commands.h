// The driver's own job text: settings whose text is not their description
// node's option command alone (date and time, driver and printer names,
// file paths, scaled margins, chapter lines), and the device-font and
// font-substitution lines.
//
// Every producer appends through the same GrTextWriter as the command
// templates, so measuring and filling run the same code. Values taken from
// settings, names, paths, printer data and the resource library are made
// safe (control bytes dropped, '"' replaced inside quotes); texts of the
// description are written as they are.
//
// The special command kind of a setting is the item table's value kind:
//   1 date and time         2 margin            3 driver and printer name
//   5 private INI path      6 log file name     7 driver file name
//   8 filtered text         9 shift margin X    10 shift margin Y
//   11 chapter lines        12 driver directory 13 option resource text
//   101, 102 colour-data file names
//
// The producers answer 1 (handled), also when they wrote nothing. Runs on
// the drawing thread of one device; the option-resource table has its own
// lock.
#ifndef GR64_STREAM_GR_SPECIAL_COMMANDS_H_
#define GR64_STREAM_GR_SPECIAL_COMMANDS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/dsc/desc_records.h"
#include "gr64/stream/gr_text_writer.h"
#include "platform/base/win_types.h"

struct StgContext;
struct StgItemRow;

// Non-zero when the entry's special kind handled the node; 0 when the
// node's value formatter is to run (no context or entry, or a kind that
// nothing produces).
int GrRunSpecialCommand(StgContext* ctx, const StgItemRow* row, uint64_t value, const DscNode* node,
                        GrTextWriter& out);

// The producers; `node` is the option command's description node.
// The date line (`line`), or the quoted time between the node's prefix and
// suffix, from the engine's local time.
int GrEmitDateTime(StgContext* ctx, bool line, const DscNode* node, GrTextWriter& out);
// The driver-name line (`line`), or the quoted printer name as the node's
// value; an empty name gives nothing.
int GrEmitDriverName(StgContext* ctx, bool line, const DscNode* node, GrTextWriter& out);
// A length in 1200-dpi dots as dots of the destination resolution, by the
// node's ratio; negated when asked. No ratio or a divisor of 0: nothing.
int GrEmitScaledLength(StgContext* ctx, uint64_t value, bool negate, const DscNode* node,
                       GrTextWriter& out);
int GrEmitPrivateIniPath(StgContext* ctx, const DscNode* node, GrTextWriter& out);
// Printer data "LogFileName" as it is, and with "DLL" for its last three
// characters.
int GrEmitLogFileName(StgContext* ctx, const DscNode* node, GrTextWriter& out);
int GrEmitDriverFileName(StgContext* ctx, const DscNode* node, GrTextWriter& out);
// The 8-bit text `value` without '-', '(' and ')', reading no more source
// characters than the size of the node's setting.
int GrEmitFilteredText(StgContext* ctx, uint64_t value, const DscNode* node, GrTextWriter& out);
int GrEmitDriverDirectory(StgContext* ctx, const DscNode* node, GrTextWriter& out);
// The text of option `value` of the node: a row of the option-resource
// table reloads its resource string, any other option gives its own text.
int GrEmitOptionResourceText(StgContext* ctx, uint64_t value, const DscNode* node,
                             GrTextWriter& out);
// The chapter lines (the node's boolean texts, then the chapter trays and
// pages of the context's chapter list when `value` is non-zero).
int GrEmitChapterCommands(StgContext* ctx, uint64_t value, const DscNode* node, GrTextWriter& out);

// "@PJL SET DEVFONTID" from the device-font table (10006, 10007); 0.
int GrEmitDeviceFontIds(StgContext* ctx, GrTextWriter& out);
// "@PJL SET SUBFONTTABLE" from the substitution table (10004, 10005) when
// option `value` of the node carries substitution pairs; 0.
int GrEmitFontSubstitutions(StgContext* ctx, uint64_t value, const DscNode* node,
                            GrTextWriter& out);

// "@PJL SET " name " = " value " \r\n"; nothing when either is missing. The
// value is written as given (callers pass words and numbers).
int GrAppendPjlSet(const char* name, const char* value, GrTextWriter& out);
// The name followed by n in decimal.
std::string GrFormatIndexedName(const char* name, int n);
// 1 when the setting's stored value is one of the `count` values, else 0.
int GrIsSettingInList(const StgContext* ctx, uint32_t setting_id, size_t count,
                      const uint64_t* values);
// The description text of a setting's stored value: the first option whose
// code maps to it (list nodes), or the boolean text; null for other nodes.
const char* GrGetOptionText(const StgContext* ctx, uint32_t setting_id, uint64_t stored);
// The low byte of the kind of the setting's description node; 0 without one.
uint8_t GrGetNodeKindByte(uint32_t setting_id, const StgContext* ctx);
// Printer data "LogFileName" into `buffer` (`bytes` bytes): 1 when read, 0
// otherwise (a larger value is refused; the buffer is then untouched).
int GrReadLogFileName(WCHAR* buffer, DWORD bytes, StgContext* ctx);

#endif  // GR64_STREAM_GR_SPECIAL_COMMANDS_H_
