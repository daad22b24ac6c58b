/*
 * Answers the messages of the print-type page, the advanced page, the authentication, re-entry and
 * service dialogs and some printer-setup pages. DlgPrintTypeControl picks the handler by page id,
 * while commands and notifications not answered here go on to the library's print-type row. The
 * kFields table ties a page and control to its typing and paste filters, and FieldsPass runs the
 * typing filter again over the stored settings at OK or Apply. Work in a password or key edit
 * raises a bit in the context's pending flags; OK or Apply then asks for the entry a second time
 * and drops the bit once it matches.
 */
#include "ui64/dialogs/dlg_print_type_module.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "common/devmode/group_answers.h"
#include "common/dsc/queries.h"
#include "common/env/bidi.h"
#include "common/env/ini_paths.h"
#include "common/env/job_control.h"
#include "common/env/printer_data.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/spool/spooler.h"
#include "platform/system/codepage.h"
#include "platform/system/environment.h"
#include "platform/user/clipboard.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/dialogs/dlg_cover_module.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/dialogs/dlg_summary.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_control_queries.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/dlg_preset_list.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_sub_ui.h"

namespace {

constexpr uint16_t kNotifyChange = 0x300;  // EN_CHANGE
constexpr uint16_t kNotifyUpdate = 0x400;  // EN_UPDATE
constexpr uint16_t kSelectionChange = 1;   // CBN_SELCHANGE
// The value of IDCANCEL, which a modal sub-dialog returns when the user leaves it by Cancel.
constexpr int kCancelled = 2;
// The value of IDNO; it keeps the user-code dialog open.
constexpr int kAnsweredNo = 7;
constexpr uint32_t kDiskLimitRefused = 0xFFFFFFFFu;
// Print types whose name edits set the job's character set.
constexpr uint64_t kNamedPrintTypes[] = {3, 5, 8, 9, 10};
// Messages after which the print-type page focuses the user ID.
constexpr uint16_t kUserIdMessages[] = {10003, 10004, 12025, 12026, 12031};
constexpr uint32_t kItemAuthUserName = 9;
constexpr uint32_t kGroupAuthUserName = 0x800;
constexpr uint32_t kGroupAuthPassword = 0x1000;
constexpr uint32_t kPasswordChars = 8;
constexpr size_t kCompareChars = 256;
constexpr size_t kTextChars = 1025;

// --- Fields -----------------------------------------------------------------------------

enum class CharRule { kAny, kNoQuote, kKey, kKind1, kKind2 };
// Paste is judged on the whole clipboard text and typing on one character at a time, so a field
// may take any key and still refuse all pasting, as the password edits do.
enum class PasteRule { kAny, kNone, kUserId, kNoQuote, kKind1 };
// Page and control form the key together: the user ID edit has one control id on two pages and a
// row for each.
struct Field {
  uint16_t page = 0;
  uint16_t control = 0;
  CharRule chars = CharRule::kAny;
  PasteRule paste = PasteRule::kAny;
};
// A control without a row is not filtered: FindField gives null and both filter functions then
// answer 1. A new filtered edit needs a row here, and its page handler must also route WM_CHAR to
// Character and WM_PASTE to Paste, since the table by itself intercepts nothing.
constexpr Field kFields[] = {
    {kDlgPrintTypePage, kDlgUserIdEdit, CharRule::kAny, PasteRule::kUserId},
    {kDlgPrintTypePage, kDlgJobPasswordEdit, CharRule::kAny, PasteRule::kNone},
    {kDlgPrintTypePage, kDlgStoredPasswordEdit, CharRule::kAny, PasteRule::kNone},
    {kDlgPrintTypePage, kDlgSavePasswordEdit, CharRule::kAny, PasteRule::kNone},
    {kDlgPrintTypePage, kDlgPrintAndSavePasswordEdit, CharRule::kAny, PasteRule::kNone},
    {kDlgPrintTypePage, kDlgOwnerEdit, CharRule::kNoQuote, PasteRule::kNoQuote},
    {kDlgPrintTypePage, kDlgDocumentEdit, CharRule::kNoQuote, PasteRule::kNoQuote},
    {kDlgPrintTypePage, kDlgMergeNameEdit, CharRule::kNoQuote, PasteRule::kNoQuote},
    {kDlgPrintTypePage, kDlgHoldNameEdit, CharRule::kNoQuote, PasteRule::kNoQuote},
    {kDlgPrintTypePage, kDlgSaveNameEdit, CharRule::kNoQuote, PasteRule::kNoQuote},
    {kDlgPrintTypePage, kDlgPrintAndSaveNameEdit, CharRule::kNoQuote, PasteRule::kNoQuote},
    {kDlgPasswordInputPage, kDlgPasswordAgainEdit, CharRule::kAny, PasteRule::kNone},
    {kDlgAdvancedPage, kDlgNetworkKeyEdit, CharRule::kKey, PasteRule::kNone},
    {kDlgAuthPasswordInputPage, kDlgAuthPasswordAgainEdit, CharRule::kKind2, PasteRule::kNone},
    {kDlgNetworkKeyInputPage, kDlgNetworkKeyAgainEdit, CharRule::kKey, PasteRule::kNone},
    {kDlgAuthenticationPage, kDlgAuthUserEdit, CharRule::kKind1, PasteRule::kKind1},
    {kDlgAuthenticationPage, kDlgAuthPasswordEdit, CharRule::kKind2, PasteRule::kNone},
    {kDlgDiskLimitPage, kDlgDiskLimitEdit, CharRule::kAny, PasteRule::kNone},
    {kDlgPrinterInitPage, kDlgUserIdEdit, CharRule::kAny, PasteRule::kUserId},
};

const Field* FindField(uint16_t page_id, uint16_t control_id) {
  for (const Field& f : kFields)
    if (f.page == page_id && f.control == control_id) return &f;
  return nullptr;
}

// WM_CHAR delivers control codes as well, Backspace arriving as 8. kKey therefore lists it beside
// the printable range 32 to 126, or a mistyped key could not be erased. Under kKey an 'A' (65)
// passes, while a tab (9) and an accented letter such as 233 do not.
bool CharPasses(CharRule rule, uint32_t c) {
  switch (rule) {
    case CharRule::kAny:
      return true;
    case CharRule::kNoQuote:
      return c != u'"';
    case CharRule::kKey:
      return c == u'\b' || (c >= 32 && c <= 126);
    case CharRule::kKind1:
      return StgIsAllowedTextChar(c, 1) != 0;
    case CharRule::kKind2:
      return StgIsAllowedTextChar(c, 2) != 0;
  }
  return false;
}

// Plain byte ranges, so the locale has no say and a byte of 128 or more fails; a user ID with
// double-byte text is refused for that reason.
bool IsAsciiAlnum(BYTE b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Every character of the text, a double-byte pair (a lead byte and the
// byte after it) as one call with `pair` set.
template <typename Fn>
bool AllCharacters(std::string_view text, Fn&& ok) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<BYTE>(text[i]);
    // A trail byte can have the value of an ASCII character: in Shift-JIS 0x83 0x5C is one
    // character, though 0x5C alone is a backslash. The extra step over it keeps it from being
    // judged by itself. A lead byte that ends the text has no partner and is handed on with `pair`
    // false.
    if (IsDBCSLeadByte(b) && i + 1 < text.size()) {
      if (!ok(b, true)) return false;
      ++i;
      continue;
    }
    if (!ok(b, false)) return false;
  }
  return true;
}

// kNone refuses without looking at the text. The other rules accept an empty text, as it holds no
// character to object to.
bool PastePasses(PasteRule rule, std::string_view text) {
  switch (rule) {
    case PasteRule::kAny:
      return true;
    case PasteRule::kNone:
      return false;
    case PasteRule::kUserId:
      return std::all_of(text.begin(), text.end(),
                         [](char c) { return IsAsciiAlnum(static_cast<BYTE>(c)); });
    case PasteRule::kNoQuote:
      return AllCharacters(text, [](BYTE b, bool pair) { return pair || b != '"'; });
    case PasteRule::kKind1:
      return AllCharacters(text, [](BYTE b, bool pair) {
        // The lead-byte test looks redundant after `!pair`, but a lone lead byte at the end of the
        // text arrives here with `pair` false and has to be refused too.
        return !pair && !IsDBCSLeadByte(b) && b >= 32 && StgIsAllowedTextChar(b, 1) != 0;
      });
  }
  return false;
}

std::string ToAnsi(std::u16string_view text) {
  // WideCharToMultiByte fails on a length of 0, so empty text is answered before the call.
  if (text.empty()) return {};
  // The first call has no buffer and just returns the byte count; the second fills a string of
  // that size. The length is passed explicitly, so no terminator is counted. A failed count leaves
  // the result empty.
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

// --- Settings and controls ----------------------------------------------------------

bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

const StgItemRow* Row(StgContext* ctx, uint32_t id) { return StgFindEntry(&ctx->tables, id); }

// A text setting held for a moment: wiped when it goes.
class HeldText {
 public:
  // An id without a row leaves the buffer zeroed, so a missing setting reads as an empty text. The
  // pointer from get() is good only as long as the object lives, since the destructor wipes the
  // buffer.
  HeldText(StgContext* ctx, uint32_t id) {
    if (const StgItemRow* row = Row(ctx, id)) StgGetStringValue(ctx, row, text_, std::size(text_));
  }
  ~HeldText() { StgWipe(text_, sizeof(text_)); }
  HeldText(const HeldText&) = delete;
  HeldText& operator=(const HeldText&) = delete;
  LPCWSTR get() const { return text_; }
  bool empty() const { return text_[0] == 0; }

 private:
  WCHAR text_[kTextChars] = {};
};

void SetText(StgContext* ctx, uint32_t id, LPCWSTR text) {
  if (const StgItemRow* row = Row(ctx, id)) StgSetStringValue(ctx, row, text);
}

// Empties a text setting: the member wiped whole, then written empty.
void WipeText(StgContext* ctx, uint32_t id) {
  const StgItemRow* row = Row(ctx, id);
  if (row == nullptr) return;
  // The text is not wanted here, just the pointer to the member that the getter returns, so a tiny
  // buffer is enough. The wipe then covers the full size of the type, not merely the length of the
  // current text.
  WCHAR scratch[2] = {};
  if (BYTE* member = StgGetStringValue(ctx, row, scratch, std::size(scratch)))
    StgWipe(member, StgTypeSize(row->type));
  StgSetStringValue(ctx, row, u"");
}

StgControlDef* FindControl(StgContext* ctx, const StgDialogDef* page, uint16_t id) {
  return const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, id));
}

HWND PageWindow(const StgDialogDef* page) { return page != nullptr ? page->window : nullptr; }

void Focus(const StgDialogDef* page, uint16_t id) {
  if (HWND w = PageWindow(page)) SetFocus(GetDlgItem(w, id));
}

// The edit's text and its setting emptied (the setting wiped first).
void EmptyField(StgContext* ctx, const StgDialogDef* page, uint16_t control_id,
                uint32_t setting_id) {
  WipeText(ctx, setting_id);
  if (HWND w = PageWindow(page)) SetDlgItemTextW(w, control_id, u"");
  // Setting the text makes a single-line edit send EN_UPDATE and EN_CHANGE before SetDlgItemTextW
  // returns, and the page's handler dispatches these like a user's edit. Wiping again afterwards
  // leaves the setting empty whatever that dispatch stored.
  WipeText(ctx, setting_id);
}

void Beep() { MessageBeep(0xFFFFFFFF); }

uint16_t Notification(WPARAM wparam) { return HIWORD(wparam); }

bool IsOwnCommand(const StgControlDef* control, UINT message, WPARAM wparam) {
  return control != nullptr && message == WM_COMMAND && LOWORD(wparam) == control->control_id;
}

// IDOK and IDCANCEL are recognised as page-level events, which come with `control` null.
// IsOwnCommand covers the opposite case, a command sent by the control that was handed in, so one
// call can never satisfy both.
bool IsPageCommand(const StgControlDef* control, UINT message, WPARAM wparam, WORD id) {
  return control == nullptr && message == WM_COMMAND && LOWORD(wparam) == id;
}

// The value-change check of the page's OK button: 1 on a conflict.
int OkConflict(StgContext* ctx, StgDialogDef* page) {
  // A page on which no OK button is found counts as free of conflicts.
  StgControlDef* ok = FindControl(ctx, page, IDOK);
  return ok != nullptr && UiOnControlValueChanged(ctx, page, ok, 0, 0) != 0 ? 1 : 0;
}

// Every filtered field of the page passes its character filter again: the
// first that does not gets the focus (and a beep); false then.
bool FieldsPass(StgContext* ctx, const StgDialogDef* page) {
  for (const Field& f : kFields) {
    // Fields that accept any character have nothing to check. Their paste rule is not applied
    // again here, as it concerns just the moment of pasting.
    if (f.page != page->id || f.chars == CharRule::kAny) continue;
    const StgControlDef* control = FindControl(ctx, page, f.control);
    if (control == nullptr || control->bound_item == nullptr) continue;
    WCHAR text[kTextChars] = {};
    // The text is taken from the setting and not from the edit's window, so the filter judges the
    // value that OK would keep, including one that was never typed on this page.
    StgGetStringValue(ctx, control->bound_item, text, kTextChars);
    const std::string ansi = ToAnsi(text);
    StgWipe(text, sizeof(text));
    const bool ok = DlgIsTextAllowed(f.page, f.control, ansi, 0) != 0;
    if (!ok) {
      Beep();
      Focus(page, f.control);
      return false;
    }
  }
  return true;
}

// A printer-data write or delete that failed: the system's message on the
// dialog, which stays open.
bool PrinterDataWritten(StgContext* ctx, const StgDialogDef* page, DWORD error) {
  if (error == ERROR_SUCCESS) return true;
  UiShowSystemErrorMessage(ctx, error, PageWindow(page));
  return false;
}

DWORD WriteDword(StgContext* ctx, LPCWSTR name, DWORD value) {
  // The last error is cleared first, so that a code left over from an earlier call is not taken
  // for this one's. A write that fails without setting a code is reported as access denied; the
  // function thus never answers 0 for a failed write.
  SetLastError(ERROR_SUCCESS);
  if (EnvSetPrinterDataTyped(ctx->printer, &value, sizeof(value), REG_DWORD, name)) return 0;
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED;
}

DWORD DeleteValue(StgContext* ctx, LPCWSTR name) {
  const DWORD error = DeletePrinterDataW(ctx->printer, name);
  // A value that does not exist counts as deleted. Without this, confirming a switch that was
  // never on would show an error and hold the hidden-function dialog open.
  return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

// --- The print-type page -------------------------------------------------------------

struct PasswordField {
  uint16_t control;
  uint32_t setting;
};
// Pairs the edit and the setting that belong to the current print type. The default covers type 10
// and also types that have no case here, so a caller always gets a valid pair, even when the
// current type uses no password.
PasswordField CurrentPassword(StgContext* ctx) {
  switch (StgGetValue(ctx, kStgIdPrnMethod)) {
    case 1:
      return {kDlgJobPasswordEdit, kStgIdJOBPassword};
    case 3:
      return {kDlgStoredPasswordEdit, kStgIdStoredPassword};
    case 9:
      return {kDlgSavePasswordEdit, kStgIdSavePrintPassword};
    default:
      return {kDlgPrintAndSavePasswordEdit, kStgIdPrintAndSavePassword};
  }
}

constexpr uint16_t kPasswordEdits[] = {kDlgJobPasswordEdit, kDlgStoredPasswordEdit,
                                       kDlgSavePasswordEdit, kDlgPrintAndSavePasswordEdit};

bool IsPasswordEdit(uint16_t id) {
  return std::find(std::begin(kPasswordEdits), std::end(kPasswordEdits), id) !=
         std::end(kPasswordEdits);
}

// The name settings the print type checks at OK.
struct NameList {
  uint32_t ids[2] = {};
  size_t count = 0;
};
// The types with a case here are the ones in kNamedPrintTypes, and the two lists have to change
// together: a type missing here gives a count of 0 and PrintTypeOk sets no character set for it.
// Type 3 is the one with two names.
NameList NamesOf(uint64_t method) {
  switch (method) {
    case 3:
      return {{kStgIdOwnerName, kStgIdDocumentName}, 2};
    case 5:
      return {{kStgIdMergeFileName}, 1};
    case 8:
      return {{kStgIdPausePrintFileName}, 1};
    case 9:
      return {{kStgIdSavePrintFileName}, 1};
    case 10:
      return {{kStgIdPrintAndSaveFileName}, 1};
    default:
      return {};
  }
}

// The password re-entry (dialog 4005 or 4020): 1 when the dialog must stay.
int CheckReentry(StgContext* ctx, StgDialogDef* page, uint16_t dialog, uint16_t control,
                 uint32_t setting, uint32_t again, uint16_t mismatch) {
  // An empty password needs no second entry. This is also how the user gets out after a cancel or
  // a mismatch: the field is emptied then, and the next OK passes with no password.
  HeldText password(ctx, setting);
  if (password.empty()) return 0;
  // The second entry starts empty, so a value left from an earlier attempt cannot match by
  // accident.
  WipeText(ctx, again);
  const int result = UiOpenSubUi(ctx, kUiOpenModal, dialog, PageWindow(page));
  if (result == kCancelled) {
    // DlgCompareReentry wipes the second entry itself, but on a cancel it is never reached, so the
    // wipe has to happen here.
    WipeText(ctx, again);
    EmptyField(ctx, page, control, setting);
    Focus(page, control);
    return 1;
  }
  const int same = DlgCompareReentry(ctx, setting, again);
  // A negative answer means that the comparison could not be made. The dialog stays open and the
  // typed password is kept, as nothing has shown it to be wrong; a mismatch below empties it.
  if (same < 0) {
    UiShowSystemErrorMessage(ctx, ERROR_NOT_ENOUGH_MEMORY, PageWindow(page));
    return 1;
  }
  if (same == 0) {
    UiShowWarningMessage(ctx, PageWindow(page), mismatch);
    EmptyField(ctx, page, control, setting);
    Focus(page, control);
    return 1;
  }
  return 0;
}

int CheckJobMergeName(StgContext* ctx, StgDialogDef* page) {
  LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  LPCWSTR section = EnvGetPrinterSectionName(ctx);
  WCHAR folder[kTextChars] = {};
  WCHAR ext[kTextChars] = {};
  // Both INI values fall back to defaults. With these and a Windows directory of C:\Windows, the
  // name "job1" is looked for as C:\Windows\Temp\Kmp\job1.kmp.
  EnvIniReadString(section, u"DrvDefJobMergePath", u"<OS>\\Temp\\Kmp", folder, kTextChars, ini);
  EnvIniReadString(section, u"DrvDefJobMergeFileExt", u"kmp", ext, kTextChars, ini);
  HeldText name(ctx, kStgIdMergeFileName);
  // An empty name is not checked and does not hold up OK.
  if (name.empty()) return 0;
  uint16_t warning = 0;
  if (!DlgIsJobMergeNameAllowed(name.get())) {
    warning = kDlgStringMergeNameRefused;
  } else {
    const std::u16string path =
        DlgExpandJobMergeFolder(folder) + u"\\" + name.get() + u"." + std::u16string(ext);
    // OPEN_EXISTING makes this a pure test for existence: nothing is created when the file is
    // absent. Write sharing is granted so that a file which another program has open for writing
    // is still found.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      warning = kDlgStringMergeFileExists;
    }
  }
  if (warning == 0) return 0;
  UiShowWarningMessage(ctx, PageWindow(page), warning);
  Focus(page, kDlgMergeNameEdit);
  return 1;
}

// Checks in a fixed order, each of which can keep the dialog open with 1: the character filters,
// then the password if it was edited, then the merge file's name. The character set is set last,
// after the point where a refusal is possible.
int PrintTypeOk(StgContext* ctx, StgDialogDef* page) {
  if (!FieldsPass(ctx, page)) return 1;
  if (StgGetPendingFlags(ctx) & kDlgPendingPasswordEdited) {
    if (OkConflict(ctx, page)) return 1;
    const PasswordField field = CurrentPassword(ctx);
    // Only the first eight characters make the password.
    {
      HeldText full(ctx, field.setting);
      // A password of ten characters, "abcdefghij", becomes "abcdefgh": 16 bytes are copied and
      // the ninth element of the zeroed buffer ends the text. The cut comes before the re-entry,
      // so the second entry is compared with the shortened password and must itself be the eight
      // characters.
      if (WStrLen(full.get()) > kPasswordChars) {
        WCHAR cut[kPasswordChars + 1] = {};
        std::memcpy(cut, full.get(), kPasswordChars * sizeof(WCHAR));
        SetText(ctx, field.setting, cut);
        StgWipe(cut, sizeof(cut));
      }
    }
    if (CheckReentry(ctx, page, kDlgPasswordInputPage, field.control, field.setting,
                     kStgIdChkPassword, kDlgStringPasswordMismatch))
      return 1;
    // Reached only when the re-entry has passed or the password is empty. The refusals above
    // return with the bit still set, so the next OK runs the password check again.
    StgClearPendingFlags(ctx, kDlgPendingPasswordEdited);
  }
  const uint64_t method = StgGetValue(ctx, kStgIdPrnMethod);
  if (method == 5 && CheckJobMergeName(ctx, page)) return 1;
  if (std::find(std::begin(kNamedPrintTypes), std::end(kNamedPrintTypes), method) !=
      std::end(kNamedPrintTypes)) {
    // One filled name is enough. For type 3 with an empty owner and the document "report" the loop
    // takes two rounds and ends with `filled` true; with both empty the character set stays as it
    // is.
    const NameList names = NamesOf(method);
    bool filled = false;
    for (size_t i = 0; i < names.count && !filled; ++i)
      filled = !HeldText(ctx, names.ids[i]).empty();
    if (filled) StgSetCharsetSetting(ctx, kStgIdCharSet);
  }
  return 0;
}

// Answers 1 to swallow the WM_PASTE and 0 to let the edit carry it out. The clipboard is not read
// for a field without a paste rule. A clipboard without text is judged as an empty text.
int Paste(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control) {
  const Field* field = FindField(page->id, control->control_id);
  if (field == nullptr || field->paste == PasteRule::kAny) return 0;
  std::optional<std::u16string> text = platform::user::ClipboardText();
  std::string ansi = text ? ToAnsi(*text) : std::string();
  const bool ok = DlgIsTextAllowed(page->id, control->control_id, ansi, 1) != 0;
  // Both local copies are overwritten before they are released, since the clipboard may have held
  // a password.
  if (text) StgWipe(text->data(), text->size() * sizeof(char16_t));
  StgWipe(ansi.data(), ansi.size());
  (void)ctx;
  // A refused paste is dropped whole, without a sound or a message.
  return ok ? 0 : 1;
}

int Character(const StgDialogDef* page, const StgControlDef* control, WPARAM wparam) {
  if (DlgIsCharAllowed(page->id, control->control_id, static_cast<char16_t>(wparam))) return 0;
  Beep();
  return 1;
}

int PrintTypePage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                  WPARAM wparam, LPARAM lparam) {
  if (control == nullptr) {
    if (IsPageCommand(control, message, wparam, IDOK)) return PrintTypeOk(ctx, page);
    // Cancel drops the mark, so that a password edit which was abandoned does not call for a
    // re-entry later.
    if (IsPageCommand(control, message, wparam, IDCANCEL))
      StgClearPendingFlags(ctx, kDlgPendingPasswordEdited);
    return 0;
  }
  switch (message) {
    case WM_CHAR:
      return Character(page, control, wparam);
    case WM_PASTE:
      return Paste(ctx, page, control);
    case WM_COMMAND: {
      if (!IsOwnCommand(control, message, wparam) || !IsPasswordEdit(control->control_id)) return 0;
      const uint16_t code = Notification(wparam);
      // Both notifications are taken because an edit sends EN_UPDATE before it draws the changed
      // text and EN_CHANGE after it.
      if (code != kNotifyChange && code != kNotifyUpdate) return 0;
      // The command is dispatched before the state is read, so that the test below sees the item
      // as it stands after this edit.
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      const bool marked =
          control->bound_item != nullptr && (control->bound_item->state & kStgChangeStateMask) != 0;
      const bool available = (control->state & kStgControlAvailabilityMask) == 0 &&
                             (control->state & kStgControlShownMask) != kStgControlHidden;
      // An edit also notifies when code fills it, even while it is disabled or hidden. Requiring
      // an available, visible control keeps such changes from demanding a re-entry the user could
      // not explain.
      if (marked && available) StgAddPendingFlags(ctx, kDlgPendingPasswordEdited);
      return 1;
    }
    default:
      return 0;
  }
}

// --- The advanced page and the authentication dialogs ------------------------------------

void SetResult(const StgDialogDef* page, LONG_PTR result) {
  if (HWND w = PageWindow(page)) SetWindowLongPtrW(w, DWLP_MSGRESULT, result);
}

// Runs at PSN_APPLY once the key edit has had the focus. The steps are the conflict check for the
// page, the character filters and then the second entry of the network key; a refusal leaves the
// sheet open.
int AdvancedApply(StgContext* ctx, StgDialogDef* page) {
  HWND sheet = GetParent(PageWindow(page));
  // The sheet sends PSN_APPLY to its pages in turn, so the page in front need not be this one. The
  // refresh and focus steps below depend on which it is.
  HWND current_window =
      sheet != nullptr ? reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0))
                       : nullptr;
  StgDialogDef* current =
      current_window != nullptr ? UiFindPageByHwnd(ctx, current_window) : nullptr;
  if (page->key != 0) {
    // The value check expects a control. This one is blank except for the node found by the page's
    // key, so the check is made for the page and not for a particular control.
    StgControlDef blank{};
    blank.bound_node = DscFindNodeByKey(page->key, ctx);
    if (blank.bound_node != nullptr && UiOnControlValueChanged(ctx, page, &blank, 0, 0) == 1) {
      UiRefreshPage(ctx, current != nullptr ? current : page, 1);
      SetResult(page, PSNRET_INVALID_NOCHANGEPAGE);
      return 1;
    }
  }
  // A property sheet reads a page's answer to PSN_APPLY from DWLP_MSGRESULT. Acceptance is stored
  // in advance, so the returns with 0 below need nothing more, and each later refusal overwrites
  // it.
  SetResult(page, PSNRET_NOERROR);
  if (!FieldsPass(ctx, page)) {
    SetResult(page, PSNRET_INVALID_NOCHANGEPAGE);
    return 1;
  }
  const bool secure = StgGetValue(ctx, kStgIdPrnFuncAuthenticationMode) != 0 &&
                      StgGetValue(ctx, kStgIdPrnFuncAuthenticationSecureMode) != 0;
  // The key has to be confirmed just when both modes are on and a key is present. In the other
  // cases there is nothing to compare, and the bit is dropped so that the next Apply does not come
  // here for no reason.
  if (!secure || HeldText(ctx, kStgIdAuthenticationNetworkKey).empty()) {
    StgClearPendingFlags(ctx, kDlgPendingNetworkKeyFocus);
    return 0;
  }
  WipeText(ctx, kStgIdChkAuthenticationNetworkKey);
  const int result = UiOpenSubUi(ctx, kUiOpenModal, kDlgNetworkKeyInputPage, PageWindow(page));
  // Stays 0 when the dialog is cancelled. The cancel then shares the clean-up below with a
  // mismatch and a failed comparison, but shows no message.
  int same = 0;
  if (result != kCancelled) {
    same =
        DlgCompareReentry(ctx, kStgIdAuthenticationNetworkKey, kStgIdChkAuthenticationNetworkKey);
    if (same == 1) {
      StgClearPendingFlags(ctx, kDlgPendingNetworkKeyFocus);
      return 0;
    }
    if (same < 0)
      UiShowSystemErrorMessage(ctx, ERROR_NOT_ENOUGH_MEMORY, PageWindow(page));
    else
      UiShowWarningMessage(ctx, PageWindow(page), kDlgStringNetworkKeyMismatch);
  }
  WipeText(ctx, kStgIdChkAuthenticationNetworkKey);
  EmptyField(ctx, page, kDlgNetworkKeyEdit, kStgIdAuthenticationNetworkKey);
  // The edit gets the focus only if its page is in front or the front page is unknown; otherwise
  // the focus would go to a control on a page the user cannot see. The pending bit stays set here,
  // so another Apply checks again.
  if (current == nullptr || current == page) Focus(page, kDlgNetworkKeyEdit);
  UiRefreshPage(ctx, current != nullptr ? current : page, 0);
  SetResult(page, PSNRET_INVALID_NOCHANGEPAGE);
  return 1;
}

int AdvancedPage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                 WPARAM wparam, LPARAM lparam) {
  if (control == nullptr) {
    if (message != WM_NOTIFY || lparam == 0) return 0;
    const UINT code = reinterpret_cast<const NMHDR*>(lparam)->code;
    if (code == static_cast<UINT>(PSN_RESET)) {
      StgClearPendingFlags(ctx, kDlgPendingNetworkKeyFocus);
      return 0;
    }
    if (code != static_cast<UINT>(PSN_APPLY)) return 0;
    // The bit is raised by the key edit's WM_SETFOCUS. If the edit was never entered, Apply passes
    // without asking for the key a second time.
    if ((StgGetPendingFlags(ctx) & kDlgPendingNetworkKeyFocus) == 0) return 0;
    return AdvancedApply(ctx, page);
  }
  if (control->control_id == kDlgNetworkKeyEdit) {
    switch (message) {
      case WM_SETFOCUS:
        StgAddPendingFlags(ctx, kDlgPendingNetworkKeyFocus);
        return 0;
      case WM_CHAR:
        return Character(page, control, wparam);
      case WM_PASTE:
        return Paste(ctx, page, control);
      case WM_COMMAND: {
        if (!IsOwnCommand(control, message, wparam)) return 0;
        const uint16_t code = Notification(wparam);
        if (code != kNotifyChange && code != kNotifyUpdate) return 0;
        UiDispatchControlCommand(ctx, page, control, wparam, lparam);
        return 1;
      }
      default:
        return 0;
    }
  }
  if (!IsOwnCommand(control, message, wparam) || control->bound_item == nullptr) return 0;
  // A box runs its command only when its check differs from its setting.
  const bool checked =
      control->window != nullptr && SendMessageW(control->window, BM_GETCHECK, 0, 0) == BST_CHECKED;
  const uint64_t value = StgReadMember(ctx, control->bound_item);
  // A checked box with a stored 0, or an unchecked one with a stored 1, is dispatched. A checked
  // box with a stored 1 is already in step and gets 0. A stored value above 1 matches neither
  // half, so nothing is dispatched for it.
  if (!((checked && value == 0) || (!checked && value == 1))) return 0;
  UiDispatchControlCommand(ctx, page, control, wparam, lparam);
  return 1;
}

// All checks come before the job-control store is opened, so a refusal leaves it untouched. The
// second entry of the password is asked for only while authentication is switched on.
int AuthenticationOk(StgContext* ctx, StgDialogDef* page) {
  if (!FieldsPass(ctx, page)) return 1;
  if (OkConflict(ctx, page)) return 1;
  if (StgGetValue(ctx, kStgIdPrnFuncAuthenticationMode) != 0 &&
      CheckReentry(ctx, page, kDlgAuthPasswordInputPage, kDlgAuthPasswordEdit,
                   kStgIdAuthenticationPassword, kStgIdChkAuthenticationPassword,
                   kDlgStringAuthPasswordMismatch))
    return 1;
  // Bit 0 of the mask stands for the user name and bit 1 for the password. A mask of 1 stores the
  // name and empties the password; 3 stores both; 0 removes both.
  const uint32_t mask = UiGetAuthCredentialMask(ctx, 3);
  InstJobControlOpen(ctx);
  if (mask & 1) {
    InstJobControlStoreItems(ctx, kGroupAuthUserName);
    StgSetAuthCharsets(ctx, 1);
  } else {
    InstJobControlCommand(ctx, kItemAuthUserName);
    EmptyField(ctx, page, kDlgAuthUserEdit, kStgIdAuthenticationUserName);
  }
  if (mask & 2) {
    InstJobControlStoreItems(ctx, kGroupAuthPassword);
    StgSetAuthCharsets(ctx, 2);
  } else {
    // The order matters: the setting is emptied first, so that storing the group afterwards writes
    // the empty password over the one kept before.
    EmptyField(ctx, page, kDlgAuthPasswordEdit, kStgIdAuthenticationPassword);
    InstJobControlStoreItems(ctx, kGroupAuthPassword);
  }
  InstJobControlClose(ctx);
  return 0;
}

// Handles pasting only. ReentryPage filters characters before it comes here, while the disk-limit
// page comes directly, its edit accepting any character in kFields.
int FilteredEditPage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message) {
  if (control == nullptr) return 0;
  if (message == WM_CHAR) return 0;  // the caller filters characters
  if (message == WM_PASTE) return Paste(ctx, page, control);
  return 0;
}

int ReentryPage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                WPARAM wparam) {
  if (control == nullptr) return 0;
  if (message == WM_CHAR) return Character(page, control, wparam);
  return FilteredEditPage(ctx, page, control, message);
}

// --- Service dialogs -------------------------------------------------------------------

int HiddenFunctionOk(StgContext* ctx, StgDialogDef* page) {
  const struct {
    LPCWSTR name;
    uint32_t setting;
  } kSwitches[] = {{kDlgKmfSaveValue, kStgIdHidden2Func3}, {kDlgKdfSaveValue, kStgIdHidden2Func4}};
  for (const auto& s : kSwitches) {
    const auto value = static_cast<DWORD>(StgGetValue(ctx, s.setting));
    // A switch that is off is removed from the printer's data and not stored as 0, so the presence
    // of the value already means that the function is on.
    const DWORD error = value != 0 ? WriteDword(ctx, s.name, value) : DeleteValue(ctx, s.name);
    if (!PrinterDataWritten(ctx, page, error)) return 1;
  }
  // The disk-limit dialog opens only when its own switch is set. Cancelling it redraws this page
  // and keeps it open.
  if (StgGetValue(ctx, kStgIdHidden2Func5) != 0 &&
      UiOpenSubUi(ctx, kUiOpenModal, kDlgDiskLimitPage, PageWindow(page)) == kCancelled) {
    UiRefreshPage(ctx, page, 1);
    return 1;
  }
  return 0;
}

int DiskLimitOk(StgContext* ctx, StgDialogDef* page) {
  const auto limit = static_cast<DWORD>(StgGetValue(ctx, kStgIdDiskSpace));
  // The cast keeps the low 32 bits, and with all of them set the limit counts as refused: the edit
  // gets the focus, the dialog stays open and nothing is written.
  if (limit == kDiskLimitRefused) {
    Focus(page, kDlgDiskLimitEdit);
    return 1;
  }
  return PrinterDataWritten(ctx, page, WriteDword(ctx, kDlgDiskLimitValue, limit)) ? 0 : 1;
}

// Shows the model INI's "DummyVersion" in place of the driver version while the dialog is up. The
// real version is parked in the state block, from which RestoreDriverVersion takes it back.
void ShowDummyVersion(StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  const StgItemRow* row = Row(ctx, kStgIdWdmDriverVersion);
  if (block == nullptr || row == nullptr) return;
  WCHAR dummy[9] = {};
  LPCWSTR ini = EnvGetModelIniPath(ctx);
  if (ini != nullptr && ini[0] != 0)
    EnvIniReadString(u"common", u"DummyVersion", u"", dummy, std::size(dummy), ini);
  // Cleared before the test for a dummy text. With no dummy configured the copy stays empty, and
  // RestoreDriverVersion then knows that there is nothing to put back.
  std::memset(block->driver_version_copy, 0, sizeof(block->driver_version_copy));
  if (dummy[0] == 0) return;
  WCHAR current[sizeof(block->driver_version_copy)] = {};
  StgGetStringValue(ctx, row, current, std::size(current));
  const std::string ansi = ToAnsi(current);
  // At most one byte less than the field is copied, so the zero left by the memset above always
  // ends the text.
  std::memcpy(block->driver_version_copy, ansi.data(),
              std::min(ansi.size(), sizeof(block->driver_version_copy) - 1));
  StgSetStringValue(ctx, row, dummy);
}

// An empty copy means that no version was swapped, and nothing happens. With `write` false the
// copy is just forgotten. Clearing it at the end makes a second call harmless.
void RestoreDriverVersion(StgContext* ctx, bool write) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr || block->driver_version_copy[0] == 0) return;
  if (write) {
    WCHAR text[sizeof(block->driver_version_copy)] = {};
    // Given an explicit length, MultiByteToWideChar writes no terminator. The buffer starts zeroed
    // and is offered one element short, so its last element remains 0.
    MultiByteToWideChar(
        CP_ACP, 0, block->driver_version_copy,
        static_cast<int>(strnlen(block->driver_version_copy, sizeof(block->driver_version_copy))),
        text, static_cast<int>(std::size(text)) - 1);
    SetText(ctx, kStgIdWdmDriverVersion, text);
  }
  std::memset(block->driver_version_copy, 0, sizeof(block->driver_version_copy));
}

int VersionPage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                WPARAM wparam) {
  if (control != nullptr) {
    if (message == WM_PAINT && control->control_id == kDlgVersionList)
      DlgBuildSettingsSummary(ctx, page, control);
    return 0;
  }
  // The swap at WM_INITDIALOG has its counterpart in the two page commands below; each of them
  // leaves the parked copy empty.
  if (message == WM_INITDIALOG) ShowDummyVersion(ctx);
  if (IsPageCommand(control, message, wparam, IDOK)) RestoreDriverVersion(ctx, true);
  // Cancel: the sub-dialog's rollback brings the real version back.
  if (IsPageCommand(control, message, wparam, IDCANCEL)) RestoreDriverVersion(ctx, false);
  return 0;
}

// For the one-tray model the multi-tray label is moved onto the rectangle of the manual-tray
// label. If either label is missing from the page, nothing is moved.
void RelayoutOneTrayModel(StgContext* ctx, StgDialogDef* page) {
  if (ctx->model == nullptr || ctx->model->machine_id != kDlgOneTrayModel) return;
  HWND w = PageWindow(page);
  HWND multi = w != nullptr ? GetDlgItem(w, kDlgInitMultiTrayLabel) : nullptr;
  HWND manual = w != nullptr ? GetDlgItem(w, kDlgInitManualTrayLabel) : nullptr;
  if (multi == nullptr || manual == nullptr) return;
  RECT r{};
  GetWindowRect(manual, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  // GetWindowRect gives screen coordinates, but MoveWindow places a child in its parent's client
  // area. With the client origin at (300, 200), a label from (310, 220) to (410, 240) becomes
  // position (10, 20) and size 100 by 20.
  ScreenToClient(w, &corners[0]);
  ScreenToClient(w, &corners[1]);
  MoveWindow(multi, corners[0].x, corners[0].y, corners[1].x - corners[0].x,
             corners[1].y - corners[0].y, TRUE);
}

int PrinterInitPage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                    WPARAM wparam, LPARAM lparam) {
  (void)lparam;
  if (control == nullptr) {
    if (message == WM_INITDIALOG) RelayoutOneTrayModel(ctx, page);
    return 0;
  }
  switch (control->control_id) {
    case kDlgInitOptionGroup: {
      // Any message repaints the labels, and painting sends the page
      // messages of its own (WM_GETFONT): those must not paint again.
      static thread_local bool repainting = false;
      // The flag is kept per thread, so a page running on another thread is not held back by this
      // one's painting.
      if (repainting) return 0;
      repainting = true;
      for (uint16_t id : kDlgInitTrayLabels)
        if (const StgControlDef* label = FindControl(ctx, page, id))
          UiPaintFirstTrayLabel(ctx, page, label, WM_PAINT);
      repainting = false;
      return 0;
    }
    case kDlgInitVersionButton:
      if (!IsOwnCommand(control, message, wparam)) return 0;
      InstFetchBidiWithProgress(ctx, PageWindow(page));
      EnvJobControlLoadFields(ctx, 1);
      return 0;
    case kDlgInitOptionButton:
      if (!IsOwnCommand(control, message, wparam)) return 0;
      if (EnvBidiQueryDeviceForState(ctx, nullptr) != 0) return 0;
      // The state is set as on a device that answered (kept as shipped).
      StgSetValue(ctx, kStgIdBiDirect, 1);
      InstShowSyncMessage(ctx, PageWindow(page));
      return 1;
    case kDlgInitPrintAreaCombo: {
      if (!IsOwnCommand(control, message, wparam) || Notification(wparam) != kSelectionChange ||
          control->window == nullptr || control->bound_item == nullptr)
        return 0;
      const LRESULT index = SendMessageW(control->window, CB_GETCURSEL, 0, 0);
      // CB_GETCURSEL answers CB_ERR (-1) when nothing is selected, and there is no item data to
      // ask for then.
      if (index < 0) return 0;
      const auto data =
          static_cast<uint64_t>(SendMessageW(control->window, CB_GETITEMDATA, index, 0));
      // The item data holds an option code while the setting holds a stored value, so the stored
      // value is mapped to its code before the two are compared. The warning appears only for a
      // choice that differs from the setting; picking the same entry again is silent.
      if (data !=
          StgMapToOptionCode(ctx, control->bound_item, StgReadMember(ctx, control->bound_item)))
        UiShowWarningMessage(ctx, PageWindow(page), kDlgStringPrintAreaChanged);
      return 0;
    }
    case kDlgInitUserCodeButton:
      if (!IsOwnCommand(control, message, wparam)) return 0;
      InstJobControlOpen(ctx);
      InstJobControlSetLanguage(ctx);
      InstJobControlClose(ctx);
      return 0;
    case kDlgInitA4FitBox: {
      if (message != WM_PAINT || control->window == nullptr ||
          (GetWindowLongW(control->window, GWL_STYLE) & WS_VISIBLE) == 0)
        return 0;
      WCHAR text[256] = {};
      EnvLoadString(ctx, StgIsInchRegion(ctx) ? kDlgStringFitLetter : kDlgStringFitA4, text,
                    std::size(text), TRUE);
      SetWindowTextW(control->window, text);
      return 0;
    }
    case kDlgUserIdEdit:
      return message == WM_PASTE ? Paste(ctx, page, control) : 0;
    default:
      return static_cast<int>(UiPaintFirstTrayLabel(ctx, page, control, message));
  }
}

int PrintPostPage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                  WPARAM wparam, LPARAM lparam) {
  if (control == nullptr) return 0;
  const uint16_t id = control->control_id;
  // The tray-name edits take every second control id in this range; the ids between them belong to
  // other controls and are passed over.
  if (id < kDlgFirstTrayNameEdit || id > kDlgLastTrayNameEdit ||
      (id - kDlgFirstTrayNameEdit) % 2 != 0)
    return 0;
  switch (message) {
    case WM_SETFOCUS:
    // The tray number counts from 1: the edit four ids after the first gives 4 / 2 + 1 = 3, and 0
    // means that no name edit has the focus. Windows sends WM_KILLFOCUS before the next edit's
    // WM_SETFOCUS, so moving from tray 1 to tray 2 sets 0 and then 2, and the new number stands.
    case WM_KILLFOCUS:
      StgSetValue(ctx, kStgIdPrintPostTrayNo,
                  message == WM_SETFOCUS ? (id - kDlgFirstTrayNameEdit) / 2 + 1 : 0);
      UiRefreshPage(ctx, page, 0);
      return 0;
    case WM_COMMAND:
      if (!IsOwnCommand(control, message, wparam) || Notification(wparam) != kNotifyChange)
        return 0;
      // The new name is dispatched first and the output-tray combos are refreshed afterwards, so
      // they are rebuilt after the change and not before it.
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      DlgRefreshOutputTrayCombos(ctx);
      return 1;
    default:
      return 0;
  }
}

int FinishPage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
               WPARAM wparam, LPARAM lparam) {
  if (control == nullptr || control->control_id != kDlgFinishDefaultButton ||
      !IsOwnCommand(control, message, wparam))
    return 0;
  // The button's own command runs first. When StgIsDefaultLocked then answers other than 0, the
  // node actions of the staple and punch lists are applied again on top of it, each only while its
  // setting is not 0.
  UiDispatchControlCommand(ctx, page, control, wparam, lparam);
  if (StgIsDefaultLocked(ctx) == 0) return 1;
  const struct {
    uint32_t setting;
    uint16_t list;
  } kLists[] = {{kStgIdFuncSelectStaple, kDlgStapleTypeList},
                {kStgIdFuncSelectPunch, kDlgPunchTypeList}};
  for (const auto& l : kLists) {
    if (StgGetValue(ctx, l.setting) == 0) continue;
    const StgControlDef* list = FindControl(ctx, page, l.list);
    if (list != nullptr && list->bound_node != nullptr) DscApplyNodeActions(list->bound_node, ctx);
  }
  return 1;
}

// A new paper choice on the basic page changes what the whole page shows:
// the sheet learns of the change at once and the page is drawn again in
// full. The preset page's paper combos stay with the page engine, which
// applies the preset again keeping the chosen tray; a full refresh here
// would detach the preset first and lose that step.
int PaperPage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
              WPARAM wparam, LPARAM lparam) {
  if (!IsOwnCommand(control, message, wparam) || Notification(wparam) != kSelectionChange) return 0;
  const uint16_t combos[] = {kDlgSourceTrayCombo, kDlgPaperSizeCombo, kDlgBasicPrintSizeCombo,
                             kDlgScaleTypeCombo};
  if (std::find(std::begin(combos), std::end(combos), control->control_id) == std::end(combos))
    return 0;
  // The choice is dispatched before the page is drawn again, so the full refresh starts from the
  // new setting. PSM_CHANGED also enables the sheet's Apply button.
  UiDispatchControlCommand(ctx, page, control, wparam, lparam);
  HWND window = PageWindow(page);
  if (HWND sheet = window != nullptr ? GetParent(window) : nullptr)
    SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(window), 0);
  UiRefreshPage(ctx, page, 1);
  return 1;
}

// Puts the focus where a message says the mistake is; `key` leads to the message's string id. On
// the print-type page, string 12025 goes to the user ID, while an id outside the list, or an
// unknown key (read as 0), empties the current password and focuses it. On the authentication page
// an unknown id changes nothing.
int Refocus(StgContext* ctx, StgDialogDef* page, WPARAM key) {
  if (page->id == kDlgPrintTypePage) {
    const StgMessageDef* entry = StgFindMessageByKey(&ctx->tables, static_cast<uint32_t>(key));
    const uint16_t string_id = entry != nullptr ? entry->string_id : 0;
    if (std::find(std::begin(kUserIdMessages), std::end(kUserIdMessages), string_id) !=
        std::end(kUserIdMessages)) {
      Focus(page, kDlgUserIdEdit);
    } else {
      const PasswordField field = CurrentPassword(ctx);
      EmptyField(ctx, page, field.control, field.setting);
      Focus(page, field.control);
    }
  } else if (page->id == kDlgAuthenticationPage) {
    const StgMessageDef* entry = StgFindMessageByKey(&ctx->tables, static_cast<uint32_t>(key));
    const uint16_t string_id = entry != nullptr ? entry->string_id : 0;
    if (string_id == kDlgStringFocusAuthUser) Focus(page, kDlgAuthUserEdit);
    if (string_id == kDlgStringFocusAuthPassword) Focus(page, kDlgAuthPasswordEdit);
  }
  return 1;
}

StgDialogDef* ActivePage(StgContext* ctx) {
  return const_cast<StgDialogDef*>(
      StgFindDialog(&ctx->tables, static_cast<uint32_t>(ctx->dialog_id)));
}

}  // namespace

// --- Filters ------------------------------------------------------------------------------

int DlgIsCharAllowed(uint16_t page_id, uint16_t control_id, char16_t character) {
  const Field* field = FindField(page_id, control_id);
  return field == nullptr || CharPasses(field->chars, character) ? 1 : 0;
}

int DlgIsTextAllowed(uint16_t page_id, uint16_t control_id, std::string_view ansi, int pasted) {
  const Field* field = FindField(page_id, control_id);
  // A control without a row accepts any text, typed or pasted.
  if (field == nullptr) return 1;
  if (pasted != 0) return PastePasses(field->paste, ansi) ? 1 : 0;
  if (field->chars == CharRule::kAny) return 1;
  const bool ok = AllCharacters(ansi, [&](BYTE b, bool pair) {
    // A double-byte character is acceptable only under kNoQuote; the key and the two kind rules
    // are limited to single bytes.
    if (pair) return field->chars == CharRule::kNoQuote;
    // The lower limit of 32 is needed because the typing filter lets control codes through, such
    // as the Backspace under kKey. They may be typed but must not be part of the stored text.
    return b >= 32 && CharPasses(field->chars, b);
  });
  return ok ? 1 : 0;
}

int DlgIsJobMergeNameAllowed(std::u16string_view name) {
  constexpr std::u16string_view kForbidden = u"\\/:;,*?\"<>|";
  if (name.find_first_of(kForbidden) != std::u16string_view::npos) return 0;
  // The device names stand for devices with any extension, and the system
  // drops trailing blanks and dots before it looks.
  std::u16string_view base = name.substr(0, name.find(u'.'));
  while (!base.empty() && (base.back() == u' ' || base.back() == u'.')) base.remove_suffix(1);
  // The comparison ignores case for ASCII letters only, which is enough for the device names.
  // "con.txt" is cut to "con" and refused as "CON".
  std::u16string upper(base);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  for (std::u16string_view device : {u"CON", u"NUL", u"AUX", u"PRN"})
    if (upper == device) return 0;
  // Exactly four characters with a last digit from 1 to 9: "LPT1" is refused, while "COM0" and
  // "COM10" pass.
  if (upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) &&
      upper[3] >= u'1' && upper[3] <= u'9')
    return 0;
  return 1;
}

std::u16string DlgExpandJobMergeFolder(std::u16string_view folder) {
  // A placeholder counts only at the start of the folder. With the Windows directory C:\Windows,
  // "<OSDRIVE>\Kmp" becomes C:\Kmp and "<OS>\Kmp" becomes C:\Windows\Kmp; other text is returned
  // as it is. The two cannot be confused, as the closing bracket is part of each.
  constexpr std::u16string_view kDrive = u"<OSDRIVE>";
  constexpr std::u16string_view kWindows = u"<OS>";
  WCHAR windows[kTextChars] = {};
  if (folder.starts_with(kDrive)) {
    GetWindowsDirectoryW(windows, static_cast<UINT>(std::size(windows)));
    // Two characters are the drive letter and the colon. The minimum covers a directory text that
    // is shorter, or empty because the call failed.
    return std::u16string(windows, std::min<size_t>(2, WStrLen(windows))) +
           std::u16string(folder.substr(kDrive.size()));
  }
  if (folder.starts_with(kWindows)) {
    GetWindowsDirectoryW(windows, static_cast<UINT>(std::size(windows)));
    return std::u16string(windows) + std::u16string(folder.substr(kWindows.size()));
  }
  return std::u16string(folder);
}

// Answers 1 for equal texts, 0 for different ones and -1 when the context is not usable or memory
// runs out. Callers have to tell -1 from 0, as only 0 means that the user mistyped.
int DlgCompareReentry(StgContext* ctx, uint32_t first_id, uint32_t again_id) {
  if (!Usable(ctx)) return -1;
  auto* first = static_cast<WCHAR*>(StgAllocZero(kCompareChars * sizeof(WCHAR)));
  auto* again = static_cast<WCHAR*>(StgAllocZero(kCompareChars * sizeof(WCHAR)));
  int answer = -1;
  if (first != nullptr && again != nullptr) {
    const StgItemRow* a = Row(ctx, first_id);
    const StgItemRow* b = Row(ctx, again_id);
    // A setting without a row leaves its buffer zeroed and is compared as an empty text.
    if (a != nullptr) StgGetStringValue(ctx, a, first, kCompareChars);
    if (b != nullptr) StgGetStringValue(ctx, b, again, kCompareChars);
    answer = WStrCmp(first, again) == 0 ? 1 : 0;
  }
  if (first != nullptr) StgFreeWiped(first);
  if (again != nullptr) StgFreeWiped(again);
  // The second entry has served its purpose once compared, so it is wiped whatever the answer,
  // also after a failed allocation.
  WipeText(ctx, again_id);
  return answer;
}

// --- Entries ------------------------------------------------------------------------------

int DlgPrintTypeModuleCommand(StgContext* ctx, uint16_t code, void* data, size_t row) {
  // With an unusable context both commands are skipped, and the library's row gets the call like
  // any code not known here.
  if (Usable(ctx)) {
    if (code == kDlgCommandFetchDevice) {
      StgDialogDef* page = ActivePage(ctx);
      // The progress window needs an owner. If the current dialog is not found or has no window
      // yet, the thread's active window takes its place.
      InstFetchBidiWithProgress(
          ctx, page != nullptr && page->window != nullptr ? page->window : GetActiveWindow());
      EnvJobControlLoadFields(ctx, 1);
      return 1;
    }
    if (code == kDlgCommandLastControlConflict) {
      StgDialogDef* page = ActivePage(ctx);
      const UiStateBlock* block = UiGetStateBlock(ctx);
      if (page != nullptr && block != nullptr) {
        // The conflict is looked up from the control id last recorded in the state block. If the
        // page, the control or its node is missing, nothing is shown, but the command still counts
        // as answered.
        const StgControlDef* control = FindControl(ctx, page, block->last_command_id);
        if (control != nullptr && control->bound_node != nullptr)
          UiHandleSettingConflict(ctx, page, control->bound_node);
      }
      return 1;
    }
  }
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupPrintType];
  return library.command != nullptr ? library.command(ctx, code, data, row) : 0;
}

int DlgPrintTypeModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                              UINT message, WPARAM wparam, LPARAM lparam, void* /*data*/) {
  return DlgPrintTypeControl(ctx, page, control, message, wparam, lparam);
}

int DlgPrintTypeModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data) {
  if (event == kDlgEventHiddenFunction) {
    // This event is never passed on to the library: from here on the answer is 1, even when the
    // record is incomplete or the call source rules the dialog out.
    const auto* record = static_cast<const UiPageControlEvent*>(arg);
    if (!Usable(ctx) || record == nullptr || record->page == nullptr) return 1;
    if (StgGetValue(ctx, kStgIdCallSrc) != 1) return 1;
    HWND window = record->page->window;
    UiOpenSubUi(ctx, kUiOpenModal, kDlgHiddenFunctionPage, window);
    // The state block is fetched after the modal dialog has closed, so `apply_done` is read with
    // what happened in it. If it is set, the sheet's front page is marked as changed, which
    // enables Apply.
    const UiStateBlock* block = UiGetStateBlock(ctx);
    HWND sheet = window != nullptr ? GetParent(window) : nullptr;
    if (block != nullptr && block->apply_done != 0 && sheet != nullptr) {
      const auto current = static_cast<WPARAM>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
      SendMessageW(sheet, PSM_CHANGED, current, 0);
    }
    return 1;
  }
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupPrintType];
  return library.notify != nullptr ? library.notify(ctx, event, arg, data) : 0;
}

int DlgPrintTypeControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                        WPARAM wparam, LPARAM lparam) {
  if (!Usable(ctx) || page == nullptr) return 0;
  // Refocus is handled ahead of the page switch, because its `wparam` carries a message key and
  // not a command id.
  if (message == kDlgMessageRefocus) return Refocus(ctx, page, wparam);
  switch (page->id) {
    case kDlgPrintTypePage:
      return PrintTypePage(ctx, page, control, message, wparam, lparam);
    case kDlgAdvancedPage:
      return AdvancedPage(ctx, page, control, message, wparam, lparam);
    case kDlgPasswordInputPage:
    case kDlgAuthPasswordInputPage:
    case kDlgNetworkKeyInputPage:
      return ReentryPage(ctx, page, control, message, wparam);
    case kDlgAuthenticationPage:
      // OK is taken out first; the rest of this page's traffic needs the same character and paste
      // filters as the re-entry dialogs and shares their handler.
      if (IsPageCommand(control, message, wparam, IDOK)) return AuthenticationOk(ctx, page);
      return ReentryPage(ctx, page, control, message, wparam);
    case kDlgHiddenFunctionPage:
      return IsPageCommand(control, message, wparam, IDOK) ? HiddenFunctionOk(ctx, page) : 0;
    case kDlgDiskLimitPage:
      if (IsPageCommand(control, message, wparam, IDOK)) return DiskLimitOk(ctx, page);
      return FilteredEditPage(ctx, page, control, message);
    case kDlgVersionPage:
    case kDlgVersion2Page:
      return VersionPage(ctx, page, control, message, wparam);
    case kDlgUserCodeInputPage:
      if (!IsPageCommand(control, message, wparam, IDOK)) return 0;
      // Answering No in the confirmation keeps the input dialog open; the other answers let OK go
      // on.
      return UiOpenSubUi(ctx, kUiOpenModal, kDlgUserCodeConfirmPage, PageWindow(page)) ==
                     kAnsweredNo
                 ? 1
                 : 0;
    case kDlgPrinterInitPage:
      return PrinterInitPage(ctx, page, control, message, wparam, lparam);
    case kDlgPrintPostPage:
      return PrintPostPage(ctx, page, control, message, wparam, lparam);
    case kDlgFinishPage:
      return FinishPage(ctx, page, control, message, wparam, lparam);
    case kDlgPaperBasicPage:
      return PaperPage(ctx, page, control, message, wparam, lparam);
    default:
      return 0;
  }
}
