// Settings as the `tavo` subcommands name, show and change them: members by
// name, values as text, the options a printer's description offers with
// their names and labels, and member=value words checked and applied the
// way the driver's validation allows.
//
// A value in a member=value word is, in this order: an option name of the
// description vocabulary (TDMPAPERSIZE_A3), the label of one of the options
// the printer's description offers (A3, in the display language, without
// case), or a decimal number (the stored value); a text setting takes its
// text as it is.
#ifndef TOOLS_CORE_SETTING_VALUES_H_
#define TOOLS_CORE_SETTING_VALUES_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/env/font_tables.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"

struct DscNode;

namespace tavo_cli {

// --- Members --------------------------------------------------------------------

// The row of a member name (exact), or null; a context's or the template's
// tables (StgGetStaticContext).
const StgItemRow* FindMember(const StgTableSet* tables, const std::string& member);
const StgItemRow* FindMember(const StgContext* ctx, const std::string& member);
// "unknown setting 'X'", with a suggestion when a member name is close.
std::string UnknownSetting(const StgTableSet* tables, const std::string& member);
// The member name of a row, or its ID when it has none.
std::string MemberName(const StgContext* ctx, const StgItemRow* row);
// Whether the row holds text (ANSI or wide).
bool IsTextSetting(const StgItemRow* row);
// Passwords and keys: never shown.
bool IsSecret(const StgItemRow* row);
// Settings with a member name that hold a stored value (the pointer
// settings hold the context's own tables).
bool HoldsStoredValue(const StgContext* ctx, const StgItemRow* row);
// Kept by the printer's store (tavo printer show|set): keyed printer-data
// settings, lock-block members and the settings of the private INI.
bool KeptByStore(const StgItemRow* row);
// Why a setting is no member of a job's devmode and which command sets it
// ("MEMBER belongs to the printer's stamps: tavo stamps add sets it"); empty
// for a devmode member.
std::string OutsideTheDevmode(const StgContext* ctx, const StgItemRow* row);
// The member's label from the printer's resource strings, or empty.
std::string MemberLabel(StgContext* ctx, const StgItemRow* row);
// Resource strings of member labels: this number plus the member's
// description key.
inline constexpr uint32_t kMemberLabelStringBase = 60000;

// --- Values as text -------------------------------------------------------------

// A decimal number that fits 32 bits (signed or unsigned).
bool ParseNumber(const std::string& text, int64_t* out);

// A text as one field of a line: control characters as \xNN; quoted, also
// '"' and a backslash before an 'x', between double quotes (blanks stay).
std::string OneLine(const std::string& text, bool quoted = false);

// A message of the printer's resource library as one line, empty when the
// library has no such string.
std::string MessageText(StgContext* ctx, uint32_t id);

enum class TextStyle {
  kPlain,   // as it is; control characters as \xNN
  kQuoted,  // in double quotes, with '"' as \x22 too
};
// The stored value as text: numbers in decimal (signed members sign
// extended), text in the given style, secrets as "<secret>".
std::string ValueText(const StgContext* ctx, const StgItemRow* row, TextStyle style);

// The stored value by its name in the vocabulary (TDMPAPERSIZE_A4), which
// member=value takes back; ValueText for text, secrets and a value without
// a name.
std::string ValueNameText(const StgContext* ctx, const StgItemRow* row, TextStyle style);

// --- The description's options ----------------------------------------------------

// The masked kind of a node, 0 for none.
uint16_t NodeKind(const DscNode* node);
// List kinds: single or multiple choice (papers, trays, fonts included).
bool IsListKind(uint16_t kind);

struct OptionInfo {
  uint32_t code;      // option code (the description's value code)
  uint64_t value;     // the stored value it stands for
  std::string name;   // vocabulary name, or empty
  std::string label;  // display text, or empty
};
// The options a list or Boolean node offers, in the description's order
// (Boolean: false, then true); empty for other kinds. A user custom size's
// label is the name the user gave it, once the context's sizes are loaded
// (EnvLoadAllFreeSizes).
std::vector<OptionInfo> NodeOptions(StgContext* ctx, const StgItemRow* row, const DscNode* node);
// The range of a numeric node.
bool NodeRange(const DscNode* node, int32_t* minimum, int32_t* maximum);

// --- Changing settings ------------------------------------------------------------

struct Assignment {
  std::string shown;  // member=value as given; a secret's value masked
  const StgItemRow* row = nullptr;
  uint32_t id = 0;
  bool is_text = false;
  uint64_t value = 0;   // the stored value (numbers and options)
  std::u16string text;  // text settings
};

// Resolves a member=value word against the context. Empty on success; else
// the error, with *usage set when the word itself has the wrong shape.
std::string Resolve(StgContext* ctx, const std::string& word, Assignment* out, bool* usage);

struct Outcome {
  int result = 0;      // the validation result (1 accepted)
  std::string reason;  // why a value was refused
};
// Checks one value inside its own change and keeps it when it is allowed
// (then also checked once more on the repair path, which may bring related
// settings in line); a refused value is rolled back. Empty on success,
// refused or not; an error text when the value cannot be stored at all.
std::string Apply(StgContext* ctx, const Assignment& a, Outcome* outcome);
// Apply for settings that mostly have no description node (printer-wide
// and stamp settings): a value the description does not validate (no key,
// no node) is stored as it stands when it is inside the range a numeric
// node of the description gives it (as `tavo values` prints it) and its
// member holds it whole; `outcome` then reads accepted. Otherwise it is
// refused with the range, or because it does not fit, and nothing of it is
// stored.
std::string ApplyUndescribed(StgContext* ctx, const Assignment& a, Outcome* outcome);
// Whether the member holds the value whole (a number is never cut, nor a
// text shortened); the settings are left as they were.
bool FitsItsMember(StgContext* ctx, const Assignment& a);
// "refused MEMBER=VALUE RESULT REASON"
std::string RefusalLine(const Assignment& a, const Outcome& outcome);

// A stored setting's value as it is compared and as a change line shows it.
struct SettingValue {
  std::string raw;    // decimal or quoted text; a secret by its bytes
  std::string named;  // by its option name where it has one (ValueNameText)
};
using SettingValues = std::vector<SettingValue>;
// Every stored setting's value in table order, to compare before and after a
// change (a secret by its bytes: compared, never printed).
SettingValues ComparableValues(const StgContext* ctx);
// "MEMBER OLD NEW" for each setting whose value differs between two
// ComparableValues of `ctx`, in table order: values by name, or by number
// with `raw` (texts quoted, secrets as <secret>).
void PrintChangedValues(const StgContext* ctx, const SettingValues& before,
                        const SettingValues& after, bool raw = false);
// The one form of a change line, "PREFIXMEMBER OLD NEW" on `out`, when the
// two values differ (compared by `raw`): by name, or by number with `raw`;
// a secret as <secret>. Returns whether a line was printed.
bool PrintChangeLine(std::FILE* out, const char* prefix, const StgContext* ctx,
                     const StgItemRow* row, const SettingValue& before, const SettingValue& after,
                     bool raw);

// A stored font name (at most 32 characters) as one field: control
// characters (a tab among them) as \xNN.
std::string FontNameField(const WCHAR* name);
// A pair of a font substitution table as "KIND\tTRUETYPE\tDEVICE", each
// name one field (control characters as \xNN).
std::string SubstitutionLine(const char* kind, const EnvFontSubstPair& pair);
// The context's substitution table (tdmFontTable) in that form, in order.
std::vector<std::string> SubstitutionLines(const StgContext* ctx, const char* kind);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_SETTING_VALUES_H_
