/*
 * Turns stored settings into text and member=value words back into stored settings, with one
 * StgContext holding the values and the tables that describe them. A word passes through Resolve
 * into an Assignment, which Apply or ApplyUndescribed validates, writes and reads back; the
 * Outcome then says whether the value was accepted or why not. For change reports,
 * ComparableValues is taken before and after the change and both results go to PrintChangedValues,
 * which pairs them by row position, so they must come from the same tables. Secrets are masked
 * wherever a value or word is made into text, and the bytes kept to compare them are not printed.
 */
#include "tools/core/setting_values.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "common/devmode/validation.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/env/free_sizes.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "tools/core/did_you_mean.h"

namespace tavo_cli {
namespace {

// Labels and messages are short; a longer resource string is cut.
constexpr size_t kTextChars = 512;
// The settings area of a job's devmode.
constexpr uint32_t kDevmodeArea = 1;

// A resource string as one line of text: the library is driver data, and a
// line break in it would split the tool's line-oriented output.
std::string LoadText(StgContext* ctx, uint32_t id, BOOL complete) {
  // String IDs are 16-bit here: zero means no string, and a larger number, such as a label base
  // plus a large key, gives empty text instead of a lookup.
  if (id == 0 || id > 0xffff) return "";
  WCHAR text[kTextChars] = {};
  EnvLoadString(ctx, id, text, kTextChars, complete);
  // Zeros are left alone, so the terminator survives; a tab or line break becomes one blank.
  for (WCHAR& c : text)
    if (c != 0 && (c < 0x20 || c == 0x7f)) c = u' ';
  return Utf16ToUtf8(text);
}

// The name the user gave the custom size a paper size value stands for
// (sizes add), as one line; empty for another setting or value, or a slot
// without a name. The two paper sizes take the user's slots.
std::string UserSizeName(StgContext* ctx, uint32_t id, uint64_t value) {
  if (id != kStgIdPaperSize && id != kStgIdOutPaperSize) return "";
  const auto code = static_cast<uint32_t>(value);
  // The comparison with the uncut value keeps a number above 32 bits from passing as the size code
  // in its low half.
  if (code != value || !EnvIsUserFreeSizeCode(code) || ctx->ws == nullptr) return "";
  const int slot = EnvFreeSizeCodeToSlot(code, ctx);
  // The sign is tested before the cast, since a negative slot would turn into a huge index.
  if (slot < 0 || static_cast<size_t>(slot) >= kStgFreeSizeSlots) return "";
  // 8-bit text of a fixed field: up to its terminator or the field's end.
  const auto& field = ctx->ws->free_sizes[slot].user_name;
  // One byte longer than the field and zero-filled, so a name that fills the whole field still
  // ends.
  char name[sizeof(field) + 1] = {};
  std::memcpy(name, field, sizeof(field));
  WCHAR wide[sizeof(name)] = {};
  if (name[0] == 0 || EnvAnsiToWide(wide, name, static_cast<int>(std::size(wide))) == nullptr)
    return "";
  for (WCHAR& c : wide)
    if (c != 0 && (c < 0x20 || c == 0x7f)) c = u' ';
  return Utf16ToUtf8(wide);
}

// Folds case byte by byte, so a multi-byte UTF-8 letter is not folded as a letter. The casts are
// needed because std::tolower is undefined for negative char values.
bool SameWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The text of the first alert the node's rule raises, in the printer's
// words; empty when none fires.
std::string AlertText(StgContext* ctx, const DscNode* node) {
  const uint16_t key = DscFirstNodeAlert(node, ctx);
  if (key == 0) return "";
  const StgMessageDef* message = StgFindMessageByKey(&ctx->tables, key);
  if (message == nullptr) return "";
  // A message whose resource string is missing or empty falls back to its name in the tables, so
  // the user still gets something to look up.
  std::string text = LoadText(ctx, message->string_id, FALSE);
  if (text.empty() && message->name != nullptr) text = message->name;
  return text;
}

std::string OutsideTheRange(int32_t low, int32_t high, const std::string& member) {
  return "outside the range " + std::to_string(low) + " to " + std::to_string(high) + " of " +
         member;
}

// Why the description refuses a value.
std::string RefusalReason(StgContext* ctx, const Assignment& a, int result) {
  // The tests run from the general to the particular: no key or node, the whole node disabled,
  // option not offered, option disabled, number out of range. The first that applies gives the
  // reason, so reordering them changes what the user is told.
  const std::string member = MemberName(ctx, a.row);
  const DscNode* node = DscFindNode(a.id, ctx);
  if (result == kStgValueNoKey || result == kStgValueNoNode) {
    // A setting outside the devmode gets the more useful answer, the command that sets it, before
    // the description is blamed.
    if (std::string outside = OutsideTheDevmode(ctx, a.row); !outside.empty()) return outside;
    if (node == nullptr) return "the printer's description does not describe " + member;
    // A node the validation cannot judge by: the setting has no key to
    // find it by, or the node is one not shown.
    return "the driver checks no value of " + member +
           " against the printer's description, so this command takes none";
  }
  if (node == nullptr) return "the printer's description does not allow it";
  const uint16_t kind = NodeKind(node);
  bool disabled = DscIsOptionDisabled(node, 0, ctx) != 0;
  if (!disabled && IsListKind(kind)) {
    // Cut to 16 bits because NodeOptions cuts the description's codes the same way; otherwise
    // equal options could compare as different.
    const uint32_t code = static_cast<uint16_t>(StgMapToOptionCode(ctx, a.row, a.value));
    bool offered = false;
    for (const OptionInfo& o : NodeOptions(ctx, a.row, node)) offered = offered || o.code == code;
    if (!offered)
      return "the printer offers no such option for " + member +
             " (see tavo values --printer NAME " + member + ")";
    // The first call asked about the node as a whole with code 0; this one asks about the single
    // option, now known to be offered.
    disabled = DscIsOptionDisabled(node, code, ctx) != 0;
  }
  if (disabled) {
    std::string alert = AlertText(ctx, node);
    return alert.empty() ? "a rule of the printer's description disables it" : alert;
  }
  int32_t low = 0, high = 0;
  if (kind == kDscKindNumeric && NodeRange(node, &low, &high))
    return OutsideTheRange(low, high, member);
  return "the printer's description does not allow it";
}

// Writes the value; false when the member cannot hold it (it reads back
// otherwise than written).
bool Write(StgContext* ctx, const Assignment& a) {
  // The member is already changed when this returns false, so a caller that must not keep a cut
  // value needs an open change to roll back, as Apply and FitsItsMember have.
  if (a.is_text) {
    if (StgSetStringValue(ctx, a.row, a.text.c_str()) == nullptr) return false;
    // Too long a text, or one the member's code page cannot hold, is cut or
    // changed by the write.
    std::u16string back(StgTypeSize(a.row->type) + 1, u'\0');
    // The type's size is in bytes, so that many wide characters plus a terminator is room enough
    // for an ANSI or a wide member.
    if (StgGetStringValue(ctx, a.row, back.data(), back.size()) == nullptr) return false;
    return a.text == back.c_str();
  }
  if (!StgWriteMember(ctx, a.row, a.value)) return false;
  // Only the low 32 bits count. For an unsigned one-byte member, 300 would read back as 44 and
  // fail; for a signed member, -1 reads back sign-extended as 4294967295, which is how Resolve
  // stores it, and passes.
  return static_cast<uint32_t>(StgReadMember(ctx, a.row)) == static_cast<uint32_t>(a.value);
}

}  // namespace

std::string MessageText(StgContext* ctx, uint32_t id) { return LoadText(ctx, id, FALSE); }

bool KeptByStore(const StgItemRow* row) {
  const auto id = static_cast<uint32_t>(row->id);
  // In area 2 with store 1, the members of the lock block count by their ID range even without an
  // INI key; others need a key that is not empty.
  if (StgTypeArea(row->type) == 2 && row->store == 1)
    return (id >= kStgIdLockInfoLockInfo && id <= kStgIdLock001InfoBit7) ||
           (row->ini_key != nullptr && row->ini_key[0] != 0);
  if (row->store != 2) return false;
  // The action bits travel as one word of the private INI.
  if (id >= kStgIdActionSecurity && id <= kStgIdActionSecurity + 15) return true;
  return row->ini_key != nullptr && row->ini_key[0] != 0;
}

std::string OutsideTheDevmode(const StgContext* ctx, const StgItemRow* row) {
  // A null row also gives the empty answer, the same as a devmode member.
  if (row == nullptr || StgTypeArea(row->type) == kDevmodeArea) return "";
  const std::string member = MemberName(ctx, row);
  // Tested before KeptByStore, so a stamp entry that the store test would also match is still sent
  // to the stamps command.
  if (EnvIsStampEntry(row))
    return member +
           " belongs to the printer's stamps, not to a job's devmode: tavo stamps add "
           "sets it";
  if (KeptByStore(row))
    return member + " is kept by the printer, not in a job's devmode: tavo printer set sets it";
  return member + " is a working setting of the driver, kept in no job's devmode";
}

std::string OneLine(const std::string& text, bool quoted) {
  std::string out = quoted ? "\"" : "";
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so UTF-8 bytes from 0x80 up are not taken for control characters and pass through
    // unchanged.
    const auto c = static_cast<unsigned char>(text[i]);
    // Blanks and a path's backslashes read as they are; a backslash is
    // escaped only where it would start an escape of its own.
    const bool starts_escape = c == '\\' && i + 1 < text.size() && text[i + 1] == 'x';
    if (c < 0x20 || c == 0x7f || (quoted && (c == '"' || starts_escape))) {
      // Room for the four characters of an escape and the terminator; an unsigned char gives
      // exactly two hex digits.
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return quoted ? out + "\"" : out;
}

// --- Members --------------------------------------------------------------------

const StgItemRow* FindMember(const StgTableSet* tables, const std::string& member) {
  // Converted once, then compared exactly, case included, with each row's name; the first match in
  // table order wins and rows without a name are passed over.
  const std::u16string wide = Utf8ToUtf16(member);
  for (size_t i = 0; i < tables->items.count; ++i) {
    const StgItemRow* row = &tables->items.rows[i];
    const WCHAR* name = StgGetMemberName(tables, static_cast<uint32_t>(row->id));
    if (name != nullptr && wide == name) return row;
  }
  return nullptr;
}

const StgItemRow* FindMember(const StgContext* ctx, const std::string& member) {
  return FindMember(&ctx->tables, member);
}

std::string UnknownSetting(const StgTableSet* tables, const std::string& member) {
  std::vector<std::string> names;
  names.reserve(tables->items.count);
  for (size_t i = 0; i < tables->items.count; ++i) {
    const WCHAR* name = StgGetMemberName(tables, static_cast<uint32_t>(tables->items.rows[i].id));
    if (name != nullptr) names.push_back(Utf16ToUtf8(name));
  }
  // The views point into the strings of `names`, so that vector must be complete and stay
  // unchanged from here on.
  const std::vector<std::string_view> views(names.begin(), names.end());
  return "unknown setting '" + member + "'" + DidYouMean(member, views);
}

std::string MemberName(const StgContext* ctx, const StgItemRow* row) {
  const WCHAR* name = StgGetMemberName(&ctx->tables, static_cast<uint32_t>(row->id));
  return name != nullptr ? Utf16ToUtf8(name) : std::to_string(row->id);
}

bool IsTextSetting(const StgItemRow* row) { return StgIsTextCode(StgTypeCode(row->type)); }

bool IsSecret(const StgItemRow* row) { return (row->state & kStgCategorySecret) != 0; }

// The gate for reading a row as a value: Resolve, ComparableValues and PrintChangedValues all use
// it, so the rows that can be set are the rows that are compared.
bool HoldsStoredValue(const StgContext* ctx, const StgItemRow* row) {
  return StgGetMemberName(&ctx->tables, static_cast<uint32_t>(row->id)) != nullptr &&
         !StgIsPointerSetting(static_cast<uint32_t>(row->id));
}

std::string MemberLabel(StgContext* ctx, const StgItemRow* row) {
  uint32_t key = row->key;
  // A setting without a key of its own is named by its control's identifier.
  for (size_t i = 0; key == 0 && i < kStgIdentCount; ++i)
    if (kStgIdents[i].setting_id == row->id) key = kStgIdents[i].key;
  if (key == 0) return "";
  // Key 12 loads string 60012. A key above 5535 passes the 16-bit limit in LoadText and gives an
  // empty label.
  return LoadText(ctx, static_cast<uint32_t>(kMemberLabelStringBase + key), FALSE);
}

// --- Values as text -------------------------------------------------------------

bool ParseNumber(const std::string& text, int64_t* out) {
  // Eleven characters hold the longest number in range, -2147483648, so longer input is refused
  // before it is parsed, even if it is only padded with zeros.
  if (text.empty() || text.size() > 11) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The end must be the end of the whole string, which refuses trailing characters such as in 12a
  // and also an embedded zero byte. Leading blanks and a plus sign pass, as strtoll takes them.
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  // The range joins signed and unsigned 32-bit numbers, so both -1 and 4294967295 are accepted;
  // Resolve gives them the same stored value.
  if (v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) return false;
  *out = v;
  return true;
}

std::string ValueText(const StgContext* ctx, const StgItemRow* row, TextStyle style) {
  // Must stay first: a secret may itself be a text setting and would otherwise be printed.
  if (IsSecret(row)) return "<secret>";
  if (IsTextSetting(row)) {
    std::u16string buffer(StgTypeSize(row->type) + 1, u'\0');
    if (StgGetStringValue(ctx, row, buffer.data(), buffer.size()) == nullptr) buffer.clear();
    // Drops the zeros that pad the buffer, which would otherwise come out as \x00 escapes.
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    return OneLine(Utf16ToUtf8(buffer), style == TextStyle::kQuoted);
  }
  const auto value = static_cast<uint32_t>(StgReadMember(ctx, row));
  const uint32_t code = StgTypeCode(row->type);
  // Codes 1-3 are signed members (read sign-extended); the others unsigned.
  if (code >= 1 && code <= 3) return std::to_string(static_cast<int32_t>(value));
  return std::to_string(value);
}

std::string ValueNameText(const StgContext* ctx, const StgItemRow* row, TextStyle style) {
  if (IsSecret(row) || IsTextSetting(row)) return ValueText(ctx, row, style);
  const auto value = static_cast<uint32_t>(StgReadMember(ctx, row));
  // A listed setting names its options by option code; a value its list
  // does not offer has no name.
  const bool listed = row->side != nullptr && row->side->values != nullptr;
  // Asked before the mapping, so that a value outside the list is shown as its number and not
  // under the name of whatever code the mapping returns.
  if (listed && StgHasOptionForValue(ctx, row, value) == 0) return ValueText(ctx, row, style);
  const auto key = listed ? static_cast<uint32_t>(StgMapToOptionCode(ctx, row, value)) : value;
  const StgSymbol* symbol = StgFindSymbolByValue(static_cast<uint32_t>(row->id), key);
  // The symbol must belong to this very setting, because Resolve refuses a name that belongs to
  // another one; such a value is shown as a number instead.
  if (symbol == nullptr || symbol->name == nullptr ||
      symbol->setting_id != static_cast<uint32_t>(row->id))
    return ValueText(ctx, row, style);
  return symbol->name;
}

// --- The description's options ----------------------------------------------------

uint16_t NodeKind(const DscNode* node) {
  return node == nullptr ? 0 : DscLoad<DscNode>(node).kind & kDscKindMask;
}

// Only the low byte decides, so kinds that differ in the higher bits still count as lists.
bool IsListKind(uint16_t kind) {
  return (kind & 0xff) == kDscKindPickOne || (kind & 0xff) == kDscKindPickMany;
}

std::vector<OptionInfo> NodeOptions(StgContext* ctx, const StgItemRow* row, const DscNode* node) {
  std::vector<OptionInfo> out;
  const uint16_t kind = NodeKind(node);
  const auto id = static_cast<uint32_t>(row->id);
  auto describe = [&](uint32_t code, uint64_t value) {
    const StgSymbol* symbol = StgFindSymbolByValue(id, code);
    std::string label = UserSizeName(ctx, id, value);
    // The user's own name for a custom size comes first; the resource string is used only when
    // there is none.
    if (label.empty()) label = LoadText(ctx, code, TRUE);
    out.push_back(
        {code, value, symbol != nullptr && symbol->name != nullptr ? symbol->name : "", label});
  };
  if (IsListKind(kind)) {
    // Follows the chain of options until a reference has no address. Each record is copied out by
    // DscLoad before its fields are read.
    for (const void* at = DscRefAddress(DscLoad<DscNode>(node).options); at != nullptr;) {
      const auto option = DscLoad<DscOption>(at);
      const auto code = static_cast<uint16_t>(option.value);
      describe(code, StgMapFromOptionCode(ctx, row, code));
      at = DscRefAddress(option.next);
    }
  } else if (kind == kDscKindBoolean) {
    // A Boolean node has no option chain to walk, so the codes are derived from the two stored
    // values, the reverse of the list case.
    for (uint64_t value : {0, 1})
      describe(static_cast<uint16_t>(StgMapToOptionCode(ctx, row, value)), value);
  }
  return out;
}

// On false the two outputs are left untouched, so callers set them beforehand or read them only
// after true.
bool NodeRange(const DscNode* node, int32_t* minimum, int32_t* maximum) {
  if (NodeKind(node) != kDscKindNumeric) return false;
  const void* block = DscRefAddress(DscLoad<DscNode>(node).options);
  if (block == nullptr) return false;
  const auto numbers = DscLoad<DscNumericValue>(block);
  *minimum = numbers.minimum;
  *maximum = numbers.maximum;
  return true;
}

// --- Changing settings ------------------------------------------------------------

std::string Resolve(StgContext* ctx, const std::string& word, Assignment* out, bool* usage) {
  *usage = false;
  // Splits at the first equals sign, so a text value may contain more of them. An empty value is
  // allowed here: it empties a text setting and fails later as a number.
  const size_t eq = word.find('=');
  if (eq == 0 || eq == std::string::npos) {
    *usage = true;
    return "bad word '" + word + "': expected member=value";
  }
  const std::string member = word.substr(0, eq);
  const std::string value = word.substr(eq + 1);
  const StgItemRow* row = FindMember(ctx, member);
  if (row == nullptr) return UnknownSetting(&ctx->tables, member);
  if (!HoldsStoredValue(ctx, row)) return member + " holds no stored value";
  // A password or key never appears in the output.
  const std::string shown = IsSecret(row) ? member + "=<secret>" : word;
  *out = {shown, row, static_cast<uint32_t>(row->id), IsTextSetting(row), 0, {}};
  if (out->is_text) {
    out->text = Utf8ToUtf16(value);
    // The text is later handed on as a zero-terminated string, so an embedded zero would cut it.
    // The round trip through UTF-16 catches bytes that do not survive conversion, such as
    // malformed UTF-8.
    if (std::memchr(value.data(), 0, value.size()) != nullptr || Utf16ToUtf8(out->text) != value)
      return "bad text for " + member;
    return "";
  }
  // Exact vocabulary names are tried before labels and numbers. A name of another setting ends the
  // search with an error; one with setting ID 0 is taken for any member.
  if (const StgSymbol* symbol = StgFindSymbolByName(value.c_str())) {
    if (symbol->setting_id != 0 && symbol->setting_id != out->id)
      return "'" + value + "' is not a value of " + member;
    // A name of a listed setting stands for the stored value its option
    // hands out, whichever section of the list (portrait or landscape) is
    // in force; any other name for the value itself.
    const bool listed = row->side != nullptr && row->side->values != nullptr;
    out->value = listed ? symbol->option_index : symbol->value;
    return "";
  }
  // Labels and names match here without case, but only among the options the printer offers; if
  // two options share a label, the first in the description's order wins.
  if (const DscNode* node = DscFindNode(out->id, ctx)) {
    for (const OptionInfo& o : NodeOptions(ctx, row, node)) {
      if ((!o.label.empty() && SameWithoutCase(o.label, value)) ||
          (!o.name.empty() && SameWithoutCase(o.name, value))) {
        out->value = o.value;
        return "";
      }
    }
  }
  int64_t number = 0;
  if (!ParseNumber(value, &number))
    return "bad value '" + value + "' for " + member +
           ": not an option name, label or number (see tavo values " + member + ")";
  // Keeps the low 32 bits and leaves the upper half zero: -1 and 4294967295 both become
  // 0xFFFFFFFF, the form the read-back in Write compares with.
  out->value = static_cast<uint32_t>(static_cast<int32_t>(number));
  return "";
}

std::string Apply(StgContext* ctx, const Assignment& a, Outcome* outcome) {
  *outcome = {};
  // Once this succeeds, each way out must end the change exactly once: with 1 to roll back, with 0
  // to keep.
  if (StgBeginChange(ctx) < 0) return "cannot begin a change";
  // A text has no value of its own for the validators: it is checked only
  // for being described.
  const uint64_t checked = a.is_text ? 0 : a.value;
  int result = StgIsValueAllowed(a.id, checked, ctx);
  // A refusal here judges the placeholder 0, not the text, so it is dropped. The results for no
  // key and no node stay, as they concern the setting itself.
  if (a.is_text && result == kStgValueRefused) result = kStgValueAccepted;
  outcome->result = result;
  if (result != kStgValueAccepted) {
    // Ended before the reason is worked out, so the description's rules are evaluated with no
    // change open. The empty return means the check ran; callers must look at outcome->result to
    // see a refusal.
    StgEndChange(ctx, 1);
    outcome->reason = RefusalReason(ctx, a, result);
    return "";
  }
  if (!Write(ctx, a)) {
    StgEndChange(ctx, 1);
    return "the value of '" + a.shown + "' does not fit its member";
  }
  // Runs while the change is still open, so the value and any related settings it adjusts are kept
  // together.
  if (!a.is_text) StgCheckAndRepairValue(a.id, a.value, ctx);
  StgEndChange(ctx, 0);
  return "";
}

// A trial: the value is really written and read back, then rolled back whatever the result. False
// also covers a change that could not begin.
bool FitsItsMember(StgContext* ctx, const Assignment& a) {
  if (StgBeginChange(ctx) < 0) return false;
  const bool fits = Write(ctx, a);
  StgEndChange(ctx, 1);
  return fits;
}

std::string RefusalLine(const Assignment& a, const Outcome& outcome) {
  return "refused " + a.shown + " " + std::to_string(outcome.result) + " " + outcome.reason;
}

std::string ApplyUndescribed(StgContext* ctx, const Assignment& a, Outcome* outcome) {
  if (std::string error = Apply(ctx, a, outcome); !error.empty()) return error;
  // Accepted and refused are final; only a value that the description has no key or node to judge
  // goes on to the checks below.
  if (outcome->result != kStgValueNoKey && outcome->result != kStgValueNoNode) return "";
  // Nothing validates such a value but what the description says of it
  // elsewhere: a numeric node gives the range a dialog's edit takes.
  const std::string member = MemberName(ctx, a.row);
  const DscNode* node = DscFindNode(a.id, ctx);
  int32_t low = 0, high = 0;
  // The comparison is signed, so a stored 4294967295 counts as -1 and is refused for a range of 0
  // to 100. Without a numeric node only the fit is checked.
  if (!a.is_text && NodeKind(node) == kDscKindNumeric && NodeRange(node, &low, &high)) {
    const auto value = static_cast<int32_t>(a.value);
    if (value < low || value > high) {
      *outcome = {kStgValueRefused, OutsideTheRange(low, high, member)};
      return "";
    }
  }
  // A number or text is never cut to fit its member.
  if (!FitsItsMember(ctx, a)) {
    *outcome = {kStgValueRefused, "the value does not fit " + member};
    return "";
  }
  // The trial was rolled back, so the value has to be written again. Unlike in Apply, no repair
  // follows.
  if (!Write(ctx, a)) return "cannot store " + a.shown;
  outcome->result = kStgValueAccepted;
  return "";
}

SettingValues ComparableValues(const StgContext* ctx) {
  // One entry per table row; rows without a stored value keep empty texts, so that an index means
  // the same row in every reading.
  SettingValues values(ctx->tables.items.count);
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if (!HoldsStoredValue(ctx, row)) continue;
    const BYTE* at = StgMemberAddress(ctx, row);
    // The full byte length is kept, zeros included, so a change anywhere in the member is seen.
    // Without an address the entry becomes the mask, which is equal in both readings and reports
    // no change.
    if (IsSecret(row) && at != nullptr) {
      values[i].raw = std::string(reinterpret_cast<const char*>(at), StgTypeSize(row->type));
      continue;
    }
    values[i].raw = ValueText(ctx, row, TextStyle::kQuoted);
    values[i].named = ValueNameText(ctx, row, TextStyle::kQuoted);
  }
  return values;
}

bool PrintChangeLine(std::FILE* out, const char* prefix, const StgContext* ctx,
                     const StgItemRow* row, const SettingValue& before, const SettingValue& after,
                     bool raw) {
  // Compared by the raw text even when names are printed, so two values that share a name still
  // count as a change.
  if (before.raw == after.raw) return false;
  const std::string name = MemberName(ctx, row);
  // Tested before `raw`, because the raw text of a secret is its bytes. The prefix is joined
  // directly to the name and must bring its own separator.
  if (IsSecret(row)) {
    std::fprintf(out, "%s%s <secret> <secret>\n", prefix, name.c_str());
  } else if (raw) {
    std::fprintf(out, "%s%s %s %s\n", prefix, name.c_str(), before.raw.c_str(), after.raw.c_str());
  } else {
    std::fprintf(out, "%s%s %s %s\n", prefix, name.c_str(), before.named.c_str(),
                 after.named.c_str());
  }
  return true;
}

// Both readings need an entry for each row of these tables, as ComparableValues gives them; they
// are indexed without a size check.
void PrintChangedValues(const StgContext* ctx, const SettingValues& before,
                        const SettingValues& after, bool raw) {
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if (HoldsStoredValue(ctx, row)) PrintChangeLine(stdout, "", ctx, row, before[i], after[i], raw);
  }
}

std::string FontNameField(const WCHAR* name) {
  // The length is bounded because a name of full length may fill its field without a terminator.
  return OneLine(Utf16ToUtf8(std::u16string(name, WStrNLen(name, kEnvFontNameChars))));
}

std::string SubstitutionLine(const char* kind, const EnvFontSubstPair& pair) {
  // The tabs can serve as separators because FontNameField escapes a tab inside a name as \x09.
  return std::string(kind) + "\t" + FontNameField(pair.truetype) + "\t" +
         FontNameField(pair.device);
}

std::vector<std::string> SubstitutionLines(const StgContext* ctx, const char* kind) {
  std::vector<std::string> lines;
  // The stored value of this setting is the address of the table and its length is a setting of
  // its own; a null address or a count of zero or less gives no lines.
  const auto* pairs = reinterpret_cast<const EnvFontSubstPair*>(StgGetValue(ctx, kStgIdFontTable));
  const auto count =
      static_cast<int32_t>(static_cast<uint32_t>(StgGetValue(ctx, kStgIdFontTableNum)));
  for (int32_t i = 0; pairs != nullptr && i < count; ++i)
    lines.push_back(SubstitutionLine(kind, pairs[i]));
  return lines;
}

}  // namespace tavo_cli
