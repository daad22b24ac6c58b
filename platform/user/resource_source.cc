/*
 * Compiles a line-based text into string, dialog, menu and icon resources and adds them to a
 * ResourceWriter. Compile cuts the source into lines, Statement chooses a handler by the first
 * word, and the handlers take operands off the front of a shrinking view with Number, Quoted and
 * Style. STRING and ICON are written at once; DIALOG and MENU open a block that the lines after
 * them fill and END writes, with one block open at a time. The first error stops the run and is
 * reported with file and line; what was added before it stays in the writer.
 */
#include "platform/user/resource_source.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog_template.h"
#include "platform/user/menu_template.h"

namespace platform::user {
namespace {

// Counted in UTF-16 units after decoding, so a character above U+FFFF counts as two.
constexpr size_t kMaxStringLength = 65535;
// A fixture range stays within what a number of the source may say.
constexpr long kMaxRange = 999999999;
// Numbers of the standard resource types RT_DIALOG, RT_MENU and RT_ICON.
inline constexpr uint32_t kTypeDialog = 5;
inline constexpr uint32_t kTypeMenu = 4;
inline constexpr uint32_t kTypeIcon = 3;

struct StyleName {
  const char* name;
  DWORD value;
};

// One table serves dialogs and all control classes; a name is not matched against the class it is
// used on. Some values hold several bits, as WS_CAPTION does with WS_BORDER and WS_DLGFRAME, so
// NOT on such a name clears them all.
constexpr StyleName kStyles[] = {
    {"WS_OVERLAPPED", WS_OVERLAPPED},
    {"WS_POPUP", WS_POPUP},
    {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
    {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
    {"WS_CAPTION", WS_CAPTION},
    {"WS_BORDER", WS_BORDER},
    {"WS_DLGFRAME", WS_DLGFRAME},
    {"WS_VSCROLL", WS_VSCROLL},
    {"WS_HSCROLL", WS_HSCROLL},
    {"WS_SYSMENU", WS_SYSMENU},
    {"WS_THICKFRAME", WS_THICKFRAME},
    {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP},
    {"DS_SETFONT", DS_SETFONT},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"DS_3DLOOK", DS_3DLOOK},
    {"DS_FIXEDSYS", DS_FIXEDSYS},
    {"DS_NOFAILCREATE", DS_NOFAILCREATE},
    {"DS_CONTROL", DS_CONTROL},
    {"DS_CENTER", DS_CENTER},
    {"DS_CONTEXTHELP", DS_CONTEXTHELP},
    {"DS_SHELLFONT", DS_SHELLFONT},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON},
    {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
    {"BS_RADIOBUTTON", BS_RADIOBUTTON},
    {"BS_3STATE", BS_3STATE},
    {"BS_AUTO3STATE", BS_AUTO3STATE},
    {"BS_GROUPBOX", BS_GROUPBOX},
    {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"BS_OWNERDRAW", BS_OWNERDRAW},
    {"BS_LEFTTEXT", BS_LEFTTEXT},
    {"BS_ICON", BS_ICON},
    {"BS_BITMAP", BS_BITMAP},
    {"BS_PUSHLIKE", BS_PUSHLIKE},
    {"BS_MULTILINE", BS_MULTILINE},
    {"BS_NOTIFY", BS_NOTIFY},
    {"BS_FLAT", BS_FLAT},
    {"SS_LEFT", SS_LEFT},
    {"SS_CENTER", SS_CENTER},
    {"SS_RIGHT", SS_RIGHT},
    {"SS_ICON", SS_ICON},
    {"SS_BLACKRECT", SS_BLACKRECT},
    {"SS_WHITERECT", SS_WHITERECT},
    {"SS_OWNERDRAW", SS_OWNERDRAW},
    {"SS_BITMAP", SS_BITMAP},
    {"SS_ETCHEDHORZ", SS_ETCHEDHORZ},
    {"SS_ETCHEDFRAME", SS_ETCHEDFRAME},
    {"SS_NOPREFIX", SS_NOPREFIX},
    {"SS_NOTIFY", SS_NOTIFY},
    {"SS_CENTERIMAGE", SS_CENTERIMAGE},
    {"SS_REALSIZEIMAGE", SS_REALSIZEIMAGE},
    {"SS_SUNKEN", SS_SUNKEN},
    {"ES_LEFT", ES_LEFT},
    {"ES_CENTER", ES_CENTER},
    {"ES_RIGHT", ES_RIGHT},
    {"ES_MULTILINE", ES_MULTILINE},
    {"ES_UPPERCASE", ES_UPPERCASE},
    {"ES_LOWERCASE", ES_LOWERCASE},
    {"ES_PASSWORD", ES_PASSWORD},
    {"ES_AUTOVSCROLL", ES_AUTOVSCROLL},
    {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
    {"ES_NOHIDESEL", ES_NOHIDESEL},
    {"ES_READONLY", ES_READONLY},
    {"ES_WANTRETURN", ES_WANTRETURN},
    {"ES_NUMBER", ES_NUMBER},
    {"LBS_NOTIFY", LBS_NOTIFY},
    {"LBS_SORT", LBS_SORT},
    {"LBS_NOREDRAW", LBS_NOREDRAW},
    {"LBS_MULTIPLESEL", LBS_MULTIPLESEL},
    {"LBS_OWNERDRAWFIXED", LBS_OWNERDRAWFIXED},
    {"LBS_OWNERDRAWVARIABLE", LBS_OWNERDRAWVARIABLE},
    {"LBS_HASSTRINGS", LBS_HASSTRINGS},
    {"LBS_USETABSTOPS", LBS_USETABSTOPS},
    {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT},
    {"LBS_WANTKEYBOARDINPUT", LBS_WANTKEYBOARDINPUT},
    {"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
    {"LBS_DISABLENOSCROLL", LBS_DISABLENOSCROLL},
    {"LBS_NOSEL", LBS_NOSEL},
    {"LBS_STANDARD", LBS_STANDARD},
    {"CBS_SIMPLE", CBS_SIMPLE},
    {"CBS_DROPDOWN", CBS_DROPDOWN},
    {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
    {"CBS_OWNERDRAWFIXED", CBS_OWNERDRAWFIXED},
    {"CBS_OWNERDRAWVARIABLE", CBS_OWNERDRAWVARIABLE},
    {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
    {"CBS_SORT", CBS_SORT},
    {"CBS_HASSTRINGS", CBS_HASSTRINGS},
    {"CBS_NOINTEGRALHEIGHT", CBS_NOINTEGRALHEIGHT},
    {"CBS_DISABLENOSCROLL", CBS_DISABLENOSCROLL},
    {"SBS_HORZ", SBS_HORZ},
    {"SBS_VERT", SBS_VERT},
    {"TBS_AUTOTICKS", TBS_AUTOTICKS},
    {"TBS_VERT", TBS_VERT},
    {"TBS_HORZ", TBS_HORZ},
    {"TBS_TOP", TBS_TOP},
    {"TBS_BOTTOM", TBS_BOTTOM},
    {"TBS_BOTH", TBS_BOTH},
    {"TBS_NOTICKS", TBS_NOTICKS},
    {"TBS_NOTHUMB", TBS_NOTHUMB},
    {"TCS_TABS", 0x0000},
    {"TCS_BUTTONS", 0x0100},
    {"TCS_MULTILINE", TCS_MULTILINE},
    {"TCS_FOCUSNEVER", 0x8000},
    {"TVS_HASBUTTONS", TVS_HASBUTTONS},
    {"TVS_HASLINES", TVS_HASLINES},
    {"TVS_LINESATROOT", TVS_LINESATROOT},
    {"TVS_DISABLEDRAGDROP", TVS_DISABLEDRAGDROP},
    {"TVS_SHOWSELALWAYS", TVS_SHOWSELALWAYS},
    {"LVS_REPORT", LVS_REPORT},
    {"LVS_SINGLESEL", LVS_SINGLESEL},
    {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS},
    {"LVS_OWNERDRAWFIXED", LVS_OWNERDRAWFIXED},
    {"LVS_NOSORTHEADER", LVS_NOSORTHEADER},
};

constexpr StyleName kExStyles[] = {
    {"WS_EX_DLGMODALFRAME", WS_EX_DLGMODALFRAME},
    {"WS_EX_NOPARENTNOTIFY", WS_EX_NOPARENTNOTIFY},
    {"WS_EX_TOPMOST", WS_EX_TOPMOST},
    {"WS_EX_TRANSPARENT", WS_EX_TRANSPARENT},
    {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW},
    {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE},
    {"WS_EX_CONTEXTHELP", WS_EX_CONTEXTHELP},
    {"WS_EX_CONTROLPARENT", WS_EX_CONTROLPARENT},
    {"WS_EX_STATICEDGE", WS_EX_STATICEDGE},
};

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

// Cuts the next run of non-blanks off `s`, leaving the blank behind it in place. The result is
// empty at the end of the line, and it points into the source text, so it lives only as long as
// that.
std::string_view Word(std::string_view& s) {
  SkipBlanks(s);
  size_t n = 0;
  while (n < s.size() && s[n] != ' ' && s[n] != '\t') ++n;
  std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool DecodeUtf8(std::string_view s, std::u16string* out) {
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t extra;
    // The smallest code point that needs this many bytes; a lower result is an overlong form. C0
    // 80 decodes to 0, which is below 0x80, and is refused.
    uint32_t min;
    if (b < 0x80) {
      cp = b, extra = 0, min = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F, extra = 1, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F, extra = 2, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07, extra = 3, min = 0x10000;
    } else {
      return false;
    }
    // i is below s.size() here, so the subtraction cannot wrap.
    if (extra > s.size() - i - 1) return false;  // cut short
    for (size_t k = 1; k <= extra; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = cp << 6 | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // Above U+FFFF a surrogate pair is needed. U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D
    // give D83D and its lower ten bits 0x200 give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return true;
}

// Holds the state of one run over one source. The writer, error string and icon reader are
// borrowed and must outlive it. The handlers return false after setting the error, and Compile
// then stops.
class Compiler {
 public:
  Compiler(std::string file, platform::res::ResourceWriter* out, std::string* error,
           const IconReader* icons)
      : file_(std::move(file)), writer_(out), error_(error), icons_(icons) {}

  bool Compile(std::string_view source) {
    // A UTF-8 byte order mark would otherwise stick to the first keyword and make it unknown.
    if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
    int line_no = 1;
    for (;; ++line_no) {
      size_t nl = source.find('\n');
      // Without a newline left, substr takes all the rest, so a last line with no line end is
      // still compiled.
      std::string_view line = source.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!Statement(line_no, line)) return false;
      if (nl == std::string_view::npos) break;
      source.remove_prefix(nl + 1);
    }
    // An unclosed block is reported at the line that opened it, since the end of the file would
    // not show which one it is.
    if (dialog_) return Error(dialog_line_, "DIALOG: no END before the end of the file");
    if (menu_) return Error(menu_line_, "MENU: no END before the end of the file");
    return true;
  }

 private:
  // The result is false so that a handler can report and fail in one return statement.
  bool Error(int line_no, const std::string& message) {
    *error_ = file_ + ":" + std::to_string(line_no) + ": " + message;
    return false;
  }

  bool Statement(int line_no, std::string_view line) {
    SkipBlanks(line);
    // '#' starts a comment only as the first non-blank of a line; further on it is ordinary text.
    if (line.empty() || line.front() == '#') return true;
    line_ = line_no;
    std::string_view keyword = Word(line);
    if (keyword == "STRING") return StringStatement(line);
    if (keyword == "DIALOG") return DialogStatement(line);
    if (keyword == "CONTROL") return ControlStatement(line);
    if (keyword == "END") return EndStatement(line);
    if (keyword == "ITEMS") return ItemsStatement(line);
    if (keyword == "RANGE") return RangeStatement(line);
    if (keyword == "MENU") return MenuStatement(line);
    if (keyword == "ICON") return IconStatement(line);
    if (keyword == "POPUP" || keyword == "MENUITEM") return MenuItemStatement(keyword, line);
    return Error(line_no, "unknown statement '" + std::string(keyword) + "'");
  }

  // A decimal number in [lo, hi].
  bool Number(std::string_view& rest, const char* what, long lo, long hi, long* out) {
    const std::string_view w = Word(rest);
    if (w.empty()) return Error(line_, std::string("missing ") + what);
    // A minus sign is accepted only where the range reaches below zero; elsewhere it fails the
    // digit test and the word is reported as bad. A lone "-" is caught next.
    size_t i = w[0] == '-' && lo < 0 ? 1 : 0;
    long v = 0;
    if (i == w.size())
      return Error(line_, std::string("bad ") + what + " '" + std::string(w) + "'");
    for (; i < w.size(); ++i) {
      if (w[i] < '0' || w[i] > '9')
        return Error(line_, std::string("bad ") + what + " '" + std::string(w) + "'");
      // The cap is one more than kMaxRange, the limit of RANGE, so a capped value still fails that
      // bounds check instead of passing as the limit.
      v = std::min(v * 10 + (w[i] - '0'), 1000000000L);
    }
    if (w[0] == '-') v = -v;
    if (v > hi) return Error(line_, std::string(what) + " above " + std::to_string(hi));
    if (v < lo) return Error(line_, std::string(what) + " below " + std::to_string(lo));
    *out = v;
    return true;
  }

  // Reads one quoted text and decodes it. A blank or the end of the line must follow the closing
  // quote, so "a""b" is refused and not read as two texts.
  bool Quoted(std::string_view& rest, const char* statement, std::u16string* text) {
    std::string utf8, why;
    if (!ReadQuotedText(rest, &utf8, &why)) return Error(line_, std::string(statement) + ": " + why);
    if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t')
      return Error(line_, std::string(statement) + ": unexpected text after the closing quote");
    // DecodeUtf8 appends, so whatever the caller's string held has to go first.
    text->clear();
    if (!DecodeUtf8(utf8, text))
      return Error(line_, std::string(statement) + ": text is not valid UTF-8");
    return true;
  }

  // NAME|NAME|0xHEX|NOT NAME ... up to `stop` (a keyword) or the line's end.
  bool Style(std::string_view& rest, const StyleName* names, size_t count, const char* stop,
             DWORD* on, DWORD* off) {
    SkipBlanks(rest);
    size_t end = rest.size();
    if (stop != nullptr) {
      // Takes the stop word only where it stands alone. In DS_SETFONT|DS_3DLOOK FONT the first hit
      // lies inside DS_SETFONT, with a T before it, and is passed over; the second follows a space
      // and ends the style list.
      for (size_t at = rest.find(stop); at != std::string_view::npos; at = rest.find(stop, at + 1))
        if ((at == 0 || rest[at - 1] == ' ' || rest[at - 1] == '\t' || rest[at - 1] == '|') &&
            (at + std::strlen(stop) == rest.size() || rest[at + std::strlen(stop)] == ' ')) {
          end = at;
          break;
        }
    }
    std::string_view expr = rest.substr(0, end);
    // Leaves the stop word itself in `rest`, for the caller to read.
    rest.remove_prefix(end);
    while (!expr.empty()) {
      const size_t bar = expr.find('|');
      std::string_view item = expr.substr(0, bar);
      expr.remove_prefix(bar == std::string_view::npos ? expr.size() : bar + 1);
      SkipBlanks(item);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
      // NOT collects bits in a separate mask that callers take away at the end, so it wins
      // wherever it stands: NOT WS_VISIBLE|WS_VISIBLE still leaves the bit off.
      bool negate = false;
      if (item.substr(0, 4) == "NOT " || item.substr(0, 4) == "NOT\t") {
        negate = true;
        item.remove_prefix(4);
        SkipBlanks(item);
      }
      // Reached for "A||B" and for a NOT with nothing behind it.
      if (item.empty()) return Error(line_, "empty style between '|'");
      DWORD bits = 0;
      bool found = false;
      // 0x and one to eight digits, which is as much as a DWORD holds. 0x1F becomes 1 and then 1
      // << 4 | 15 = 31. A bad digit clears `found`, and nothing in the loop sets it again.
      if (item.size() > 2 && item.size() <= 10 && item[0] == '0' &&
          (item[1] == 'x' || item[1] == 'X')) {
        found = true;
        for (char c : item.substr(2)) {
          const int d = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
          if (d < 0) found = false;
          bits = bits << 4 | static_cast<DWORD>(d < 0 ? 0 : d);
        }
      } else {
        for (size_t i = 0; i < count; ++i)
          if (item == names[i].name) {
            bits = names[i].value;
            found = true;
          }
      }
      if (!found) return Error(line_, "unknown style '" + std::string(item) + "'");
      (negate ? *off : *on) |= bits;
    }
    return true;
  }

  bool StringStatement(std::string_view rest) {
    if (dialog_) return Error(line_, "STRING inside a DIALOG (END it first)");
    if (menu_) return Error(line_, "STRING inside a MENU (END it first)");
    long id;
    // Strings may have ID 0; dialogs, menus and icons start at 1.
    if (!Number(rest, "string ID", 0, 65535, &id)) return false;
    std::u16string text;
    if (!Quoted(rest, "STRING", &text)) return false;
    SkipBlanks(rest);
    if (!rest.empty()) return Error(line_, "STRING: unexpected text after the closing quote");
    if (text.size() > kMaxStringLength)
      return Error(line_, "STRING: text longer than 65535 characters");
    // For a known ID try_emplace keeps the old entry, so `first` still gives the line of the first
    // definition for the message.
    auto [first, inserted] = string_lines_.try_emplace(id, line_);
    if (!inserted)
      return Error(line_, "STRING: duplicate string ID " + std::to_string(id) +
                              " (first defined at line " + std::to_string(first->second) + ")");
    if (!writer_->AddString(static_cast<uint32_t>(id), platform::res::kLanguageNeutral, text))
      return Error(line_, "STRING: text too large");
    return true;
  }

  bool DialogStatement(std::string_view rest) {
    if (dialog_) return Error(line_, "DIALOG inside a DIALOG (END it first)");
    if (menu_) return Error(line_, "DIALOG inside a MENU (END it first)");
    long id, w, h;
    if (!Number(rest, "dialog ID", 1, 65535, &id) ||
        !Number(rest, "width", 1, kMaxDialogUnits, &w) ||
        !Number(rest, "height", 1, kMaxDialogUnits, &h))
      return false;
    DialogTemplate d;
    d.cx = static_cast<uint16_t>(w);
    d.cy = static_cast<uint16_t>(h);
    if (!Quoted(rest, "DIALOG", &d.caption)) return false;
    if (d.caption.size() > kMaxText) return Error(line_, "DIALOG: caption too long");
    DWORD on = 0, off = 0;
    if (!Style(rest, kStyles, std::size(kStyles), "FONT", &on, &off)) return false;
    // When the list neither sets nor clears a bit, the usual style of a modal dialog is used.
    // Otherwise the listed style stands alone and the default adds nothing to it.
    d.style =
        on == 0 && off == 0 ? (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME) : on & ~off;
    SkipBlanks(rest);
    if (!rest.empty()) {
      // Style stops at FONT or at the end of the line, so anything left has to begin with that
      // word.
      if (Word(rest) != "FONT") return Error(line_, "DIALOG: expected FONT");
      long size;
      if (!Quoted(rest, "DIALOG", &d.font_face)) return false;
      if (d.font_face.empty() || d.font_face.size() > kMaxText)
        return Error(line_, "DIALOG: bad font face");
      if (!Number(rest, "font size", 1, 72, &size)) return false;
      d.font_size = static_cast<uint16_t>(size);
      // DS_SETFONT marks a template that carries a font, so it is set even when the line does not
      // list it.
      d.style |= DS_SETFONT;
      SkipBlanks(rest);
      if (!rest.empty()) return Error(line_, "DIALOG: unexpected '" + std::string(rest) + "'");
    }
    if (!dialog_ids_.insert(id).second)
      return Error(line_, "DIALOG: duplicate dialog ID " + std::to_string(id));
    dialog_ = std::move(d);
    dialog_id_ = static_cast<uint32_t>(id);
    dialog_line_ = line_;
    // Control IDs have to be unique within one dialog only; two dialogs may use the same ones.
    control_ids_.clear();
    return true;
  }

  bool ControlStatement(std::string_view rest) {
    if (!dialog_) return Error(line_, "CONTROL outside a DIALOG");
    long id, x, y, w, h;
    if (!Number(rest, "control ID", -1, 65535, &id)) return false;
    ControlTemplate c;
    // -1 is stored as 65535. It may be given to many controls, while an ID written as 65535 falls
    // under the duplicate check below.
    c.id = static_cast<uint16_t>(id);
    const std::string_view cls = Word(rest);
    // A word that starts with a quote is the control's text, which means that the class name is
    // missing.
    if (cls.empty() || cls.size() > kMaxClass || cls.front() == '"')
      return Error(line_, "CONTROL: bad class name");
    // Only printable ASCII passes, so widening each char to char16_t here, and narrowing it again
    // in FixtureTarget's message, changes nothing.
    for (char ch : cls)
      if (ch <= 0x20 || ch >= 0x7F) return Error(line_, "CONTROL: bad class name");
    c.class_name.assign(cls.begin(), cls.end());
    if (!Quoted(rest, "CONTROL", &c.text)) return false;
    if (c.text.size() > kMaxText) return Error(line_, "CONTROL: text too long");
    const long lim = kMaxDialogUnits;
    if (!Number(rest, "x", -lim, lim, &x) || !Number(rest, "y", -lim, lim, &y) ||
        !Number(rest, "width", 0, lim, &w) || !Number(rest, "height", 0, lim, &h))
      return false;
    c.x = static_cast<int16_t>(x);
    c.y = static_cast<int16_t>(y);
    c.cx = static_cast<uint16_t>(w);
    c.cy = static_cast<uint16_t>(h);
    // Controls start as visible children, so a line names only what differs, and NOT WS_VISIBLE
    // hides one. WS_CHILD is put back afterwards, so NOT cannot remove it.
    DWORD on = WS_CHILD | WS_VISIBLE, off = 0;
    if (!Style(rest, kStyles, std::size(kStyles), "EXSTYLE", &on, &off)) return false;
    c.style = (on & ~off) | WS_CHILD;
    SkipBlanks(rest);
    if (!rest.empty()) {
      // No comparison is needed: Style with this stop word leaves either nothing or a text that
      // begins with it.
      Word(rest);  // EXSTYLE
      DWORD ex_on = 0, ex_off = 0;
      // With no stop word the list runs to the end of the line, so stray text there is reported as
      // an unknown style.
      if (!Style(rest, kExStyles, std::size(kExStyles), nullptr, &ex_on, &ex_off)) return false;
      c.ex_style = ex_on & ~ex_off;
    }
    if (id != -1 && !control_ids_.insert(id).second)
      return Error(line_, "CONTROL: duplicate control ID " + std::to_string(id) + " in dialog " +
                              std::to_string(dialog_id_));
    if (dialog_->controls.size() == kMaxControls)
      return Error(line_, "CONTROL: more than 1024 controls in one dialog");
    dialog_->controls.push_back(std::move(c));
    return true;
  }

  // The control a fixture statement fills: the last one of the open dialog,
  // of a class in `classes`.
  ControlTemplate* FixtureTarget(const char* statement,
                                 std::initializer_list<const char16_t*> classes) {
    // The pointer returned below leads into the dialog's list of controls and is good only until
    // the next CONTROL is added; the callers use it within their own statement.
    if (!dialog_ || dialog_->controls.empty()) {
      Error(line_, std::string(statement) + " without a CONTROL before it");
      return nullptr;
    }
    ControlTemplate& c = dialog_->controls.back();
    for (const char16_t* cls : classes)
      if (SameClass(c.class_name, cls)) return &c;
    Error(line_, std::string(statement) + " after a control of class " +
                     std::string(c.class_name.begin(), c.class_name.end()) + ", which takes none");
    return nullptr;
  }

  // Compares without regard to the case of ASCII letters, so "listbox" matches LISTBOX; other
  // characters must be equal.
  static bool SameClass(const std::u16string& a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char16_t x = a[i], y = b[i];
      if (x >= 'a' && x <= 'z') x = static_cast<char16_t>(x - 'a' + 'A');
      if (y >= 'a' && y <= 'z') y = static_cast<char16_t>(y - 'a' + 'A');
      if (x != y) return false;
    }
    return true;
  }

  // ITEMS "TEXT" ...: items of the list, combo, tab or tree control above.
  bool ItemsStatement(std::string_view rest) {
    ControlTemplate* c =
        FixtureTarget("ITEMS", {u"LISTBOX", u"COMBOBOX", u"SysTabControl32", u"SysTreeView32"});
    if (c == nullptr) return false;
    SkipBlanks(rest);
    if (rest.empty()) return Error(line_, "ITEMS: expected quoted text");
    while (!rest.empty()) {
      std::u16string text;
      if (!Quoted(rest, "ITEMS", &text)) return false;
      if (text.size() > kMaxText) return Error(line_, "ITEMS: text too long");
      // Counts the items the control already has, so several ITEMS lines add to one list and share
      // the limit.
      if (c->items.size() == kMaxItems)
        return Error(line_, "ITEMS: more than " + std::to_string(kMaxItems) + " items");
      c->items.push_back(std::move(text));
      SkipBlanks(rest);
    }
    return true;
  }

  // RANGE MIN MAX: the range of the scroll bar or trackbar above.
  bool RangeStatement(std::string_view rest) {
    ControlTemplate* c = FixtureTarget("RANGE", {u"SCROLLBAR", u"msctls_trackbar32"});
    if (c == nullptr) return false;
    // Unlike ITEMS, a second RANGE for the same control is an error. Equal ends are allowed, and
    // the bounds of kMaxRange make both values fit int32_t.
    if (c->range) return Error(line_, "RANGE: the control has a range already");
    long lo, hi;
    if (!Number(rest, "range minimum", -kMaxRange, kMaxRange, &lo) ||
        !Number(rest, "range maximum", -kMaxRange, kMaxRange, &hi))
      return false;
    if (hi < lo) return Error(line_, "RANGE: maximum below minimum");
    SkipBlanks(rest);
    if (!rest.empty()) return Error(line_, "RANGE: unexpected '" + std::string(rest) + "'");
    c->range = std::pair<int32_t, int32_t>{static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
    return true;
  }

  // ICON ID "FILE": an icon (RT_ICON) read by the image reader.
  bool IconStatement(std::string_view rest) {
    if (dialog_) return Error(line_, "ICON inside a DIALOG (END it first)");
    if (menu_) return Error(line_, "ICON inside a MENU (END it first)");
    long id;
    if (!Number(rest, "icon ID", 1, 65535, &id)) return false;
    std::u16string name;
    if (!Quoted(rest, "ICON", &name)) return false;
    SkipBlanks(rest);
    if (!rest.empty()) return Error(line_, "ICON: unexpected text after the closing quote");
    if (name.empty()) return Error(line_, "ICON: empty file name");
    // Null when the overload without a reader was called; an empty function counts as no reader
    // too.
    if (icons_ == nullptr || !*icons_) return Error(line_, "ICON: no image reader here");
    if (!icon_ids_.insert(id).second)
      return Error(line_, "ICON: duplicate icon ID " + std::to_string(id));
    std::vector<uint8_t> payload;
    std::string why;
    // The reader runs at this line and its reason becomes the error text. The name has been
    // through the escapes of quoted text, so a backslash in a path is written twice.
    if (!(*icons_)(Utf16ToUtf8(name), &payload, &why))
      return Error(line_, "ICON: " + why);
    if (!writer_->Add(kTypeIcon, static_cast<uint32_t>(id), platform::res::kLanguageNeutral,
                      payload))
      return Error(line_, "ICON: icon too large");
    return true;
  }

  // MENU ID: a menu (RT_MENU) that POPUP and MENUITEM lines fill.
  bool MenuStatement(std::string_view rest) {
    if (dialog_) return Error(line_, "MENU inside a DIALOG (END it first)");
    if (menu_) return Error(line_, "MENU inside a MENU (END it first)");
    long id;
    if (!Number(rest, "menu ID", 1, 65535, &id)) return false;
    SkipBlanks(rest);
    if (!rest.empty()) return Error(line_, "MENU: unexpected '" + std::string(rest) + "'");
    if (!menu_ids_.insert(id).second)
      return Error(line_, "MENU: duplicate menu ID " + std::to_string(id));
    menu_.emplace();
    // The bottom entry is the menu itself; the last entry is the list that the next item goes
    // into.
    menu_levels_ = {&*menu_};
    menu_id_ = static_cast<uint32_t>(id);
    menu_line_ = line_;
    // Counts items at every depth together, separators and pop-ups included.
    menu_items_ = 0;
    return true;
  }

  // POPUP "TEXT" [GRAYED] (its items up to END), MENUITEM ID "TEXT" [GRAYED],
  // MENUITEM SEPARATOR.
  bool MenuItemStatement(std::string_view keyword, std::string_view rest) {
    const std::string name(keyword);
    if (!menu_) return Error(line_, name + " outside a MENU");
    MenuItemTemplate item;
    const bool popup = keyword == "POPUP";
    SkipBlanks(rest);
    // Tried before the command ID, since a separator has neither ID nor text.
    if (!popup && (rest == "SEPARATOR" || rest.substr(0, 10) == "SEPARATOR ")) {
      Word(rest);
      item.flags = kMenuSeparator;
    } else {
      // A POPUP takes no ID on its line and keeps 0.
      long id = 0;
      if (!popup && !Number(rest, "command ID", 1, 65535, &id)) return false;
      item.id = static_cast<uint16_t>(id);
      if (!Quoted(rest, name.c_str(), &item.text)) return false;
      if (item.text.size() > kMaxMenuText) return Error(line_, name + ": text too long");
      SkipBlanks(rest);
      if (rest == "GRAYED" || rest.substr(0, 7) == "GRAYED " || rest.substr(0, 7) == "GRAYED\t") {
        Word(rest);
        item.flags |= kMenuGrayed;
      }
      if (popup) item.flags |= kMenuPopup;
    }
    SkipBlanks(rest);
    if (!rest.empty()) return Error(line_, name + ": unexpected '" + std::string(rest) + "'");
    if (++menu_items_ > kMaxMenuItems)
      return Error(line_, name + ": more than " + std::to_string(kMaxMenuItems) + " items");
    // The menu itself counts as a level. With a limit of 3, two POPUPs can be open inside each
    // other, and a third finds three entries and is refused.
    if (popup && menu_levels_.size() >= kMaxMenuDepth)
      return Error(line_, "POPUP: nested deeper than " + std::to_string(kMaxMenuDepth) + " levels");
    MenuTemplate* level = menu_levels_.back();
    level->push_back(std::move(item));
    // Taken after push_back, which may move the items of this list. The pointers kept for outer
    // levels stay good because only the innermost list grows while its POPUP is open.
    if (popup) menu_levels_.push_back(&level->back().items);
    return true;
  }

  // Closes the innermost POPUP, or writes the menu when none is open. Faults of the whole template
  // are reported at the MENU line, not at END.
  bool EndMenu() {
    if (menu_levels_.size() > 1) {
      menu_levels_.pop_back();
      return true;
    }
    std::string why;
    auto bytes = WriteMenuTemplate(*menu_, &why);
    if (!bytes) return Error(menu_line_, "MENU: " + why);
    if (!writer_->Add(kTypeMenu, menu_id_, platform::res::kLanguageNeutral, *bytes))
      return Error(menu_line_, "MENU: template too large");
    menu_.reset();
    // The entry left points into the menu that was just destroyed, so it goes too.
    menu_levels_.clear();
    return true;
  }

  bool EndStatement(std::string_view rest) {
    // A menu and a dialog are not open together, as each opening statement refuses the other, so
    // this order decides nothing.
    if (menu_) {
      SkipBlanks(rest);
      if (!rest.empty()) return Error(line_, "END: unexpected '" + std::string(rest) + "'");
      return EndMenu();
    }
    if (!dialog_) return Error(line_, "END without DIALOG or MENU");
    SkipBlanks(rest);
    if (!rest.empty()) return Error(line_, "END: unexpected '" + std::string(rest) + "'");
    std::string why;
    auto bytes = WriteDialogTemplate(*dialog_, &why);
    if (!bytes) return Error(dialog_line_, "DIALOG: " + why);
    if (!writer_->Add(kTypeDialog, dialog_id_, platform::res::kLanguageNeutral, *bytes))
      return Error(dialog_line_, "DIALOG: template too large");
    // From here on dialog_ being empty means that no block is open, and CONTROL, ITEMS and RANGE
    // are refused until the next DIALOG.
    dialog_.reset();
    return true;
  }

  std::string file_;
  platform::res::ResourceWriter* writer_;
  std::string* error_;
  // Line of the statement being handled; the handlers report with it unless the fault belongs to a
  // whole block.
  int line_ = 0;
  // Each kind of resource has its own record of used IDs, so a string, a dialog, a menu and an
  // icon may share a number.
  std::map<long, int> string_lines_;
  std::set<long> dialog_ids_;
  std::optional<DialogTemplate> dialog_;
  uint32_t dialog_id_ = 0;
  int dialog_line_ = 0;
  std::set<long> control_ids_;
  std::set<long> menu_ids_;
  std::set<long> icon_ids_;
  const IconReader* icons_ = nullptr;
  std::optional<MenuTemplate> menu_;
  std::vector<MenuTemplate*> menu_levels_;  // the menu, then each open POPUP
  uint32_t menu_id_ = 0;
  int menu_line_ = 0;
  size_t menu_items_ = 0;
};

}  // namespace

// Takes a quoted text off the front of `rest` and resolves its escapes; on success `rest` begins
// right after the closing quote. The bytes are passed on without a check for valid UTF-8, which
// Quoted makes afterwards. After a failure `rest` and `utf8` are left part-way.
bool ReadQuotedText(std::string_view& rest, std::string* utf8, std::string* why) {
  SkipBlanks(rest);
  if (rest.empty() || rest.front() != '"') {
    *why = "expected quoted text";
    return false;
  }
  rest.remove_prefix(1);
  utf8->clear();
  while (!rest.empty()) {
    const char c = rest.front();
    rest.remove_prefix(1);
    if (c == '"') return true;
    if (c == '\\') {
      // A backslash as the last character has nothing to escape and is reported as an unterminated
      // text.
      if (rest.empty()) break;
      const char e = rest.front();
      rest.remove_prefix(1);
      switch (e) {
        case 'n':
          utf8->push_back('\n');
          break;
        case 't':
          utf8->push_back('\t');
          break;
        case '\\':
        case '"':
          utf8->push_back(e);
          break;
        default:
          *why = std::string("unknown escape '\\") + e + "'";
          return false;
      }
      continue;
    }
    // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would be
    // negative and count as control characters. A raw tab is allowed, as the escape for it is.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      *why = "control character in text";
      return false;
    }
    utf8->push_back(c);
  }
  *why = "unterminated text";
  return false;
}

bool CompileResourceSource(std::string_view source, const std::string& file,
                           platform::res::ResourceWriter* out, std::string* error) {
  // Without a reader every other statement works, and an ICON line is an error.
  return Compiler(file, out, error, nullptr).Compile(source);
}

bool CompileResourceSource(std::string_view source, const std::string& file,
                           platform::res::ResourceWriter* out, std::string* error,
                           const IconReader& icons) {
  // The reader is kept by address, which is enough because the Compiler is gone when this
  // statement ends.
  return Compiler(file, out, error, &icons).Compile(source);
}

}  // namespace platform::user
