// tavo_gen_page_layout: lays out a first version of the page templates from
// the page table, as resource source.
//
//   tavo_gen_page_layout DATA-DIR STRINGS.txt OUTPUT.txt
//   tavo_gen_page_layout DATA-DIR STRINGS.txt --rename TEMPLATES.txt
//
// DATA-DIR holds dialogs.txt, identifiers.txt, member_names.txt and
// value_names.txt; STRINGS.txt the resource strings that give the options'
// texts. Every page gets a DIALOG
// with its controls in columns: a label beside each field, check boxes,
// radio buttons and texts across a column, the standard buttons along the
// bottom. The file dialogs get the classic open-dialog layout. The output
// is a starting point: once written, samples/res/pages.txt is edited by
// hand and this tool is not run by the build. --rename names the controls
// of an edited template file that still carry a generated placeholder
// ("Control N", "Choice N") and changes nothing else in it.
//
// A control's text is its identifier's words; a control its identifier
// leaves unnamed (TVX_IDC_BASIC_CONTROL4) takes its bound setting's name
// (dmCollate -> "Collate"), a label the name of the control it labels, a
// radio button the text of its setting's option; one bound to nothing is
// laid out hidden.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/gen/data_lines.h"

namespace {

using gen::Die;
using gen::Line;
using gen::Num;

struct Control {
  unsigned long key = 0, id = 0, type = 0;
  std::string name;
  unsigned long setting = 0, linked = 0;  // bound setting; the control it labels
};

// What names a control: setting member names, option texts.
struct Names {
  std::map<unsigned long, std::string> members;                  // setting -> member
  std::map<unsigned long, std::vector<unsigned long>> options;   // setting -> string ids
  std::map<unsigned long, std::string> strings;                  // string id -> text
};

struct Page {
  unsigned long id = 0, flags = 0;
  std::string name;
  std::vector<Control> controls;
};

struct Size {
  int w = 0, h = 0;
};

// "TVX_IDC_BASIC_CHOICE_COVER" -> "Cover"; names of radio groups and
// numbered controls keep their number.
std::string Words(const std::string& name, const std::string& page_word) {
  std::string s = name;
  for (const char* prefix : {"TVX_IDC_", "TVX_IDD_", "TVX_"})
    if (s.rfind(prefix, 0) == 0) s = s.substr(std::string(prefix).size());
  if (!page_word.empty() && s.rfind(page_word + "_", 0) == 0) s = s.substr(page_word.size() + 1);
  for (const char* kind : {"CHOICE_", "BUTTON_", "EDIT_", "STATIC_", "SPIN_"})
    if (s.rfind(kind, 0) == 0 && s.size() > std::string(kind).size())
      s = s.substr(std::string(kind).size());
  std::string out;
  bool first = true;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '_') {
      out += ' ';
      first = false;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) && i > 0 &&
        std::isalpha(static_cast<unsigned char>(s[i - 1])))
      out += ' ';
    out +=
        first && out.empty() ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The page's own word in its control names ("TVX_IDD_BASIC" -> "BASIC").
std::string PageWord(const std::string& name) {
  std::string s = name;
  for (const char* prefix : {"TVX_IDD_DIALOG_", "TVX_IDD_", "TVX_"})
    if (s.rfind(prefix, 0) == 0) return s.substr(std::string(prefix).size());
  return s;
}

// "dmCollate" -> "Collate", "tdmTray1Paper" -> "Tray 1 paper",
// "tdmPlaneUseCMYK4" -> "Plane use CMYK 4", "tdmFuncSelectStaple" -> "Staple".
std::string MemberWords(const std::string& member) {
  size_t i = 0;
  while (i < member.size() && std::islower(static_cast<unsigned char>(member[i]))) ++i;
  std::vector<std::string> words;
  while (i < member.size()) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(member[k]); };
    size_t j = i + 1;
    if (std::isdigit(at(i))) {
      while (j < member.size() && std::isdigit(at(j))) ++j;
    } else if (std::isupper(at(i)) && j < member.size() && std::isupper(at(j))) {
      // An acronym runs to the last capital before a lower-case letter.
      while (j < member.size() && std::isupper(at(j)) &&
             !(j + 1 < member.size() && std::islower(at(j + 1))))
        ++j;
    } else {
      while (j < member.size() && std::islower(at(j))) ++j;
    }
    std::string w = member.substr(i, j - i);
    if (w != "_") words.push_back(w);
    i = j;
  }
  // "tdmFuncSelectStaple" is the staple function's switch: "Staple".
  if (words.size() > 2 && words[0] == "Func" && words[1] == "Select")
    words.erase(words.begin(), words.begin() + 2);
  std::string out;
  for (size_t k = 0; k < words.size(); ++k) {
    std::string w = words[k];
    const bool acronym = w.size() > 1 && std::isupper(static_cast<unsigned char>(w[1]));
    if (k > 0 && !acronym) w[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(w[0])));
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Whether a text is one the first layout gave an unnamed control.
bool IsPlaceholder(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.back() == ':') t.pop_back();
  // "Control 4", and "Freesize input control 22" from a name of another
  // page's word.
  const size_t inner = t.rfind(" control ");
  if (inner != std::string::npos) t = "Control " + t.substr(inner + 9);
  // The Japanese templates' translations of the two.
  for (const char* word : {"Control ", "Choice ", "コントロール ", "選択 "}) {
    const std::string w = word;
    if (t.rfind(w, 0) == 0 && t.size() > w.size() &&
        std::all_of(t.begin() + static_cast<long>(w.size()), t.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return true;
  }
  return false;
}

// A control's text, or "" when nothing names it (it is then laid out
// hidden). `index` counts a radio button within its group.
std::string ControlText(const Page& p, const Control& c, size_t index, const Names& names) {
  std::string text = Words(c.name, PageWord(p.name));
  const bool unnamed =
      IsPlaceholder(text) || IsPlaceholder(Words(c.name, "")) || c.name.rfind("TVX_RADIOLIST", 0) == 0 || c.type == 0x29;
  if (!unnamed) return text;
  unsigned long setting = c.setting;
  // A label names what it labels.
  if (setting == 0 && c.linked != 0)
    for (const Control& o : p.controls)
      if (o.id == c.linked && o.setting != 0) setting = o.setting;
  if (setting == 0) return "";
  if (c.type == 0x29) {
    auto o = names.options.find(setting);
    if (o == names.options.end() || index >= o->second.size()) return "";
    auto t = names.strings.find(o->second[index]);
    return t == names.strings.end() ? "" : t->second;
  }
  auto m = names.members.find(setting);
  return m == names.members.end() ? "" : MemberWords(m->second);
}

bool IsStandardButton(unsigned long id) { return id == 1 || id == 2 || id == 9; }

std::string ButtonText(unsigned long id) { return id == 1 ? "OK" : id == 2 ? "Cancel" : "Help"; }

class Writer {
 public:
  explicit Writer(std::ostringstream* out) : out_(out) {}

  void Control(long id, const std::string& cls, const std::string& text, int x, int y, int w, int h,
               const std::string& style) {
    *out_ << "CONTROL " << id << " " << cls << " \"" << text << "\" " << x << " " << y << " " << w
          << " " << h;
    if (!style.empty()) *out_ << " " << style;
    *out_ << "\n";
  }

 private:
  std::ostringstream* out_;
};

// The class, style and size of a control of a type; false for a type the
// layout does not know.
bool ClassOf(const Control& c, bool first_of_group, std::string* cls, std::string* style,
             Size* size) {
  switch (c.type) {
    case 0x01:
      *cls = "STATIC", *style = "", *size = {140, 8};
      return true;
    case 0x02:
    case 0x03:
      *cls = "STATIC", *style = "SS_ETCHEDFRAME", *size = {60, 36};
      return true;
    case 0x04:
      *cls = "BUTTON", *style = "BS_GROUPBOX", *size = {140, 24};
      return true;
    case 0x15:
    case 0x18:
      *cls = "BUTTON", *style = "WS_TABSTOP", *size = {60, 14};
      return true;
    case 0x16:
      *cls = "BUTTON", *style = "BS_AUTOCHECKBOX|WS_TABSTOP", *size = {140, 10};
      return true;
    case 0x29:
      *cls = "BUTTON";
      *style = first_of_group ? "BS_AUTORADIOBUTTON|WS_GROUP|WS_TABSTOP" : "BS_AUTORADIOBUTTON";
      *size = {140, 10};
      return true;
    case 0x2A:
      *cls = "LISTBOX", *style = "WS_BORDER|WS_VSCROLL|LBS_NOTIFY|WS_TABSTOP", *size = {80, 40};
      return true;
    case 0x2F:
    case 0x31:
    case 0x32:
      // Their control types draw the entries (pictures, glyphs, previews).
      *cls = "LISTBOX";
      *style = "WS_BORDER|WS_VSCROLL|LBS_NOTIFY|LBS_OWNERDRAWFIXED|LBS_HASSTRINGS|WS_TABSTOP";
      *size = {80, 40};
      return true;
    case 0x2B:
    case 0x30:
      *cls = "COMBOBOX", *style = "CBS_DROPDOWNLIST|WS_VSCROLL|WS_TABSTOP", *size = {80, 60};
      return true;
    case 0x3D:
    case 0x3E:
    case 0x3F:
      *cls = "EDIT", *style = "WS_BORDER|ES_AUTOHSCROLL|WS_TABSTOP", *size = {80, 12};
      return true;
    case 0x17:
    case 0x51:
      *cls = "SCROLLBAR", *style = "SBS_VERT", *size = {10, 14};
      return true;
    case 0x52:
    case 0x54:
      *cls = "SCROLLBAR", *style = "SBS_HORZ", *size = {80, 10};
      return true;
    case 0x55:
      *cls = "msctls_trackbar32", *style = "WS_TABSTOP", *size = {80, 16};
      return true;
    case 0x68:
      *cls = "SysTabControl32", *style = "", *size = {140, 60};
      return true;
    case 0x69:
      *cls = "SysTreeView32", *style = "WS_BORDER|TVS_HASBUTTONS|TVS_HASLINES|WS_TABSTOP",
      *size = {80, 60};
      return true;
  }
  return false;
}

// Whether a control carries a label in the left half of its column.
bool Labelled(unsigned long type) {
  return (type >= 0x2A && type <= 0x32) || (type >= 0x3D && type <= 0x3F) || type == 0x52 ||
         type == 0x54 || type == 0x55 || type == 0x69;
}

constexpr int kColumn = 150;     // column width
constexpr int kMaxBottom = 280;  // a column wraps below this
constexpr int kMargin = 7;

// What a label beside a field holds on one line (56 units wide).
constexpr size_t kLabelChars = 14;

// A label longer than its line wraps: it gets a second line, reaching up
// beside the field rather than down into the next row.
void TwoLines(std::string* l) {
  const size_t e = l->find('"', l->find('"') + 1);
  std::istringstream rest(l->substr(e + 1));
  std::string x, y, w, h, style;
  rest >> x >> y >> w >> h;
  std::getline(rest, style);
  const int top = std::atoi(y.c_str()) - 4;
  *l = l->substr(0, e + 1) + " " + x + " " + std::to_string(top) + " " + w + " 16" + style;
}


void LayOutPage(const Page& p, const std::map<unsigned long, Size>& owner_draw,
                const Names& names, std::ostringstream* out) {
  const std::string word = PageWord(p.name);
  std::ostringstream body;
  Writer w(&body);
  int column = 0, y = kMargin, bottom = kMargin;
  std::set<unsigned long> seen_keys;
  std::map<unsigned long, size_t> in_group;
  std::vector<unsigned long> buttons;
  for (const Control& c : p.controls) {
    if (IsStandardButton(c.id)) {
      buttons.push_back(c.id);
      continue;
    }
    std::string cls, style;
    Size size;
    const bool first = seen_keys.insert(c.key).second;
    if (!ClassOf(c, first, &cls, &style, &size)) Die(0, c.name + ": no class for its type");
    // Lists and combos of the owner-draw table show a few of their items.
    auto od = owner_draw.find(c.id);
    if (od != owner_draw.end() && cls == "LISTBOX" && od->second.w > 16) {
      size.w = std::min(140, od->second.w * 60 / 100 + 8);
      size.h = std::min(90, od->second.h * 60 / 100 + 8);
    }
    const bool labelled = Labelled(c.type) && size.w <= 80;
    const int h = std::max(size.h == 60 && cls == "COMBOBOX" ? 12 : size.h, 8);
    if (y + h > kMaxBottom && y > kMargin) {
      ++column;
      y = kMargin;
    }
    const int x = kMargin + column * kColumn;
    const std::string text = ControlText(p, c, in_group[c.key]++, names);
    // Nothing names it: the demo does not describe it, and it stays hidden.
    if (text.empty()) style += style.empty() ? "NOT WS_VISIBLE" : "|NOT WS_VISIBLE";
    if (labelled) {
      const bool two = text.size() + 1 > kLabelChars;
      w.Control(-1, "STATIC", text + ":", x, two ? y - 2 : y + 2, 56, two ? 16 : 8,
                text.empty() ? "NOT WS_VISIBLE" : "");
      w.Control(static_cast<long>(c.id), cls, "", x + 60, y, size.w, size.h, style);
    } else {
      const bool has_text = cls == "STATIC" ? c.type == 0x01 : cls == "BUTTON";
      w.Control(static_cast<long>(c.id), cls, has_text ? text : "", x, y, size.w, size.h, style);
    }
    y += h + 4;
    bottom = std::max(bottom, y);
  }
  const int width = std::max(kMargin + (column + 1) * kColumn, 200);
  const int button_y = bottom + 4;
  int bx = width - kMargin - 50 * static_cast<int>(buttons.size()) -
           4 * static_cast<int>(buttons.size() > 0 ? buttons.size() - 1 : 0);
  for (unsigned long id : buttons) {
    w.Control(static_cast<long>(id), "BUTTON", ButtonText(id), bx, button_y, 50, 14,
              id == 1 ? "BS_DEFPUSHBUTTON|WS_TABSTOP" : "WS_TABSTOP");
    bx += 54;
  }
  const int height = button_y + (buttons.empty() ? 0 : 14) + kMargin;
  // Pages of the sheets are children of the sheet; sub-dialogs stand alone.
  const bool sheet_page = (p.flags & 0x23) != 0;
  *out << "\n# " << p.name << "\n";
  *out << "DIALOG " << p.id << " " << width << " " << height << " \"" << Words(p.name, "") << "\" "
       << (sheet_page ? "WS_CHILD|WS_CAPTION|DS_CONTROL"
                      : "WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME")
       << " FONT \"MS Shell Dlg\" 8\n"
       << body.str() << "END\n";
}

// The old-style file dialog: name box and file list, folder list, type and
// drive combos, OK and Cancel, and the page's own buttons below.
void LayOutFilePage(const Page& p, std::ostringstream* out) {
  std::ostringstream body;
  Writer w(&body);
  std::set<unsigned long> ids;
  for (const Control& c : p.controls) ids.insert(c.id);
  auto has = [&](unsigned long id) { return ids.count(id) != 0; };
  if (has(1090)) w.Control(1090, "STATIC", "File &name:", 6, 6, 76, 9, "");
  if (has(1152)) w.Control(1152, "EDIT", "", 6, 16, 90, 12, "WS_BORDER|ES_AUTOHSCROLL|WS_TABSTOP");
  if (has(1120))
    w.Control(1120, "LISTBOX", "", 6, 32, 90, 68, "WS_BORDER|WS_VSCROLL|LBS_NOTIFY|WS_TABSTOP");
  if (has(1088)) w.Control(1088, "STATIC", "&Folders:", 110, 6, 96, 9, "");
  if (has(1121))
    w.Control(1121, "LISTBOX", "", 110, 32, 92, 68, "WS_BORDER|WS_VSCROLL|LBS_NOTIFY|WS_TABSTOP");
  if (has(1089)) w.Control(1089, "STATIC", "Files of &type:", 6, 104, 90, 9, "");
  if (has(1136))
    w.Control(1136, "COMBOBOX", "", 6, 114, 90, 36, "CBS_DROPDOWNLIST|WS_VSCROLL|WS_TABSTOP");
  if (has(1091)) w.Control(1091, "STATIC", "Dri&ves:", 110, 104, 92, 9, "");
  if (has(1137))
    w.Control(1137, "COMBOBOX", "", 110, 114, 92, 68, "CBS_DROPDOWNLIST|WS_VSCROLL|WS_TABSTOP");
  if (has(1)) w.Control(1, "BUTTON", "OK", 208, 6, 50, 14, "BS_DEFPUSHBUTTON|WS_TABSTOP");
  if (has(2)) w.Control(2, "BUTTON", "Cancel", 208, 24, 50, 14, "WS_TABSTOP");
  if (has(1040))
    w.Control(1040, "BUTTON", "&Read only", 208, 68, 50, 12, "BS_AUTOCHECKBOX|WS_TABSTOP");
  int x = 6;
  int height = 136;
  for (const auto& [id, text] : std::vector<std::pair<unsigned long, std::string>>{
           {5001, "&New"}, {5002, "R&ead"}, {5003, "&Delete"}, {2887, "De&fault"}}) {
    if (!has(id)) continue;
    w.Control(static_cast<long>(id), "BUTTON", text, x, 136, 50, 14, "WS_TABSTOP");
    x += 54;
    height = 156;
  }
  if (has(2897)) {
    w.Control(2897, "BUTTON", "For &all printers", x, 138, 90, 10, "BS_AUTOCHECKBOX|WS_TABSTOP");
    height = 156;
  }
  *out << "\n# " << p.name << "\n";
  *out << "DIALOG " << p.id << " 264 " << height << " \"" << Words(p.name, "")
       << "\" WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME FONT \"MS Shell Dlg\" 8\n"
       << body.str() << "END\n";
}

// Names the placeholders of an edited template file in place: a control's
// text, a label's from the control after it; a control nothing names gets
// "NOT WS_VISIBLE", and so does its label.
std::string Rename(const std::string& path, const std::vector<Page>& pages, const Names& names) {
  std::map<unsigned long, const Page*> by_id;
  for (const Page& p : pages) by_id[p.id] = &p;
  std::vector<std::string> raw;
  {
    std::ifstream in(path);
    if (!in) Die(0, "cannot open " + path);
    for (std::string t; std::getline(in, t);) raw.push_back(t);
  }
  const Page* page = nullptr;
  std::map<unsigned long, std::string> text_of;  // control id -> its text on this page
  auto quoted = [](const std::string& l, size_t* b, size_t* e) {
    *b = l.find('"');
    *e = *b == std::string::npos ? *b : l.find('"', *b + 1);
    return *e != std::string::npos;
  };
  // Laid out hidden and without size: the page engine shows every control
  // it has no setting for, and every label.
  auto hide = [](std::string* l) {
    const size_t e = l->find('"', l->find('"') + 1);
    std::istringstream rest(l->substr(e + 1));
    std::string x, y, w, h, style;
    rest >> x >> y >> w >> h;
    std::getline(rest, style);
    while (!style.empty() && style.front() == ' ') style.erase(0, 1);
    if (style.find("NOT WS_VISIBLE") == std::string::npos)
      style += style.empty() ? "NOT WS_VISIBLE" : "|NOT WS_VISIBLE";
    *l = l->substr(0, e + 1) + " " + x + " " + y + " 0 0 " + style;
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    std::istringstream words(raw[i]);
    std::string first, id_word;
    words >> first >> id_word;
    if (first == "DIALOG") {
      auto it = by_id.find(std::strtoul(id_word.c_str(), nullptr, 10));
      page = it == by_id.end() ? nullptr : it->second;
      text_of.clear();
      if (page != nullptr) {
        std::map<unsigned long, size_t> in_group;
        for (const Control& c : page->controls)
          text_of[c.id] = ControlText(*page, c, in_group[c.key]++, names);
      }
      continue;
    }
    if (first != "CONTROL" || page == nullptr) continue;
    size_t b, e;
    if (!quoted(raw[i], &b, &e)) continue;
    const std::string text = raw[i].substr(b + 1, e - b - 1);
    if (!IsPlaceholder(text)) continue;
    long id = std::strtol(id_word.c_str(), nullptr, 10);
    if (id == -1) {
      // A label: the next control's name.
      std::istringstream next(i + 1 < raw.size() ? raw[i + 1] : "");
      std::string w0, w1;
      next >> w0 >> w1;
      id = w0 == "CONTROL" ? std::strtol(w1.c_str(), nullptr, 10) : -1;
    }
    auto t = id < 0 ? text_of.end() : text_of.find(static_cast<unsigned long>(id));
    const std::string name = t == text_of.end() ? std::string() : t->second;
    const bool label = text.back() == ':';
    raw[i].replace(b + 1, e - b - 1, name.empty() ? "" : label ? name + ":" : name);
    if (name.empty()) hide(&raw[i]);
    if (label && name.size() + 1 > kLabelChars) TwoLines(&raw[i]);
    // A labelled control nothing names hides with its label.
    if (label && name.empty() && i + 1 < raw.size()) hide(&raw[i + 1]);
  }
  std::string out;
  for (const std::string& l : raw) out += l + "\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool rename = argc == 5 && std::string(argv[3]) == "--rename";
  if (argc != 4 && !rename) {
    std::fprintf(stderr,
                 "usage: tavo_gen_page_layout DATA-DIR STRINGS.txt OUTPUT.txt\n"
                 "       tavo_gen_page_layout DATA-DIR STRINGS.txt --rename TEMPLATES.txt\n");
    return 1;
  }
  const std::string dir = argv[1];
  std::map<unsigned long, std::pair<unsigned long, std::string>> names;
  for (const Line& l : gen::ReadLines(dir, "identifiers.txt", gen::Comments::kWholeLine)) {
    if (l.words.size() != 3) Die(l.number, "expected 'key setting name'");
    names[Num(l, 0, 65535)] = {Num(l, 1, 65535), l.words[2]};
  }
  Names n;
  for (const Line& l : gen::ReadLines(dir, "member_names.txt", gen::Comments::kWholeLine))
    if (l.words.size() == 2 && l.words[0].find('-') == std::string::npos)
      n.members[Num(l, 0, 65535)] = l.words[1];
  for (const Line& l : gen::ReadLines(dir, "value_names.txt", gen::Comments::kWholeLine))
    if (l.words.size() == 4) n.options[Num(l, 0, 65535)].push_back(Num(l, 1, 0xffffffffUL));
  {
    // Texts may hold blanks: read the quoted text whole.
    std::ifstream in(argv[2]);
    for (std::string t; std::getline(in, t);) {
      if (t.rfind("STRING ", 0) != 0) continue;
      const size_t b = t.find('"'), e = t.rfind('"');
      if (b == std::string::npos || e <= b) continue;
      n.strings[std::strtoul(t.c_str() + 7, nullptr, 10)] = t.substr(b + 1, e - b - 1);
    }
  }
  std::vector<Page> pages;
  std::map<unsigned long, Size> owner_draw;
  for (const Line& l : gen::ReadLines(dir, "dialogs.txt", gen::Comments::kWholeLine)) {
    if (l.words[0] == "page") {
      if (l.words.size() != 6) Die(l.number, "expected 'page ID KEY FLAGS HELP NAME'");
      pages.push_back({Num(l, 1, 65535), Num(l, 3, 0xffffffffUL), l.words[5], {}});
    } else if (l.words[0] == "ctl") {
      if (pages.empty() || l.words.size() < 4) Die(l.number, "bad control record");
      const unsigned long key = Num(l, 1, 65535);
      auto it = names.find(key);
      if (it == names.end()) Die(l.number, "no identifier for key " + std::to_string(key));
      Control c{key, Num(l, 2, 65535), Num(l, 3, 0xff), it->second.second, it->second.first, 0};
      auto word = [&](size_t k) { return l.words.size() > k && l.words[k] != "-"; };
      if (word(9)) c.setting = Num(l, 9, 65535);
      if (word(7)) c.linked = Num(l, 7, 65535);
      pages.back().controls.push_back(c);
    } else if (l.words[0] == "size") {
      const unsigned long id = Num(l, 1, 65535);
      if (!owner_draw.count(id))
        owner_draw[id] = {static_cast<int>(Num(l, 2, 32767)), static_cast<int>(Num(l, 3, 32767))};
    }
  }
  if (rename) return gen::WriteIfChanged(argv[4], Rename(argv[4], pages, n));
  std::ostringstream out;
  out << "# The templates of the pages, sub-dialogs and file dialogs (English in\n"
         "# both resource libraries). First laid out by tools/gen/gen_page_layout_main.cc\n"
         "# from the page table; edited here since.\n";
  for (const Page& p : pages) {
    if ((p.flags & 0xbf00) != 0)
      LayOutFilePage(p, &out);
    else
      LayOutPage(p, owner_draw, n, &out);
  }
  return gen::WriteIfChanged(argv[3], out.str());
}
