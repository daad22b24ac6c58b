// tavo_gen_page_layout: lays out a first version of the page templates from
// the page table, as resource source.
//
//   tavo_gen_page_layout DATA-DIR OUTPUT.txt
//
// DATA-DIR holds dialogs.txt and identifiers.txt. Every page gets a DIALOG
// with its controls in columns: a label beside each field, check boxes,
// radio buttons and texts across a column, the standard buttons along the
// bottom. The file dialogs get the classic open-dialog layout. The output
// is a starting point: once written, samples/res/pages.txt is edited by
// hand and this tool is not run by the build.
#include <algorithm>
#include <cctype>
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
    case 0x2F:
    case 0x31:
    case 0x32:
      *cls = "LISTBOX", *style = "WS_BORDER|WS_VSCROLL|LBS_NOTIFY|WS_TABSTOP", *size = {80, 40};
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

void LayOutPage(const Page& p, const std::map<unsigned long, Size>& owner_draw,
                std::ostringstream* out) {
  const std::string word = PageWord(p.name);
  std::ostringstream body;
  Writer w(&body);
  int column = 0, y = kMargin, bottom = kMargin;
  std::set<unsigned long> seen_keys;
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
    std::string text = Words(c.name, word);
    if (c.type == 0x29) text = "Choice " + std::to_string(c.id);
    if (labelled) {
      w.Control(-1, "STATIC", text + ":", x, y + 2, 56, 8, "");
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tavo_gen_page_layout DATA-DIR OUTPUT.txt\n");
    return 1;
  }
  const std::string dir = argv[1];
  std::map<unsigned long, std::string> names;
  for (const Line& l : gen::ReadLines(dir, "identifiers.txt", gen::Comments::kWholeLine)) {
    if (l.words.size() != 3) Die(l.number, "expected 'key setting name'");
    names[Num(l, 0, 65535)] = l.words[2];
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
      pages.back().controls.push_back({key, Num(l, 2, 65535), Num(l, 3, 0xff), it->second});
    } else if (l.words[0] == "size") {
      const unsigned long id = Num(l, 1, 65535);
      if (!owner_draw.count(id))
        owner_draw[id] = {static_cast<int>(Num(l, 2, 32767)), static_cast<int>(Num(l, 3, 32767))};
    }
  }
  std::ostringstream out;
  out << "# The templates of the pages, sub-dialogs and file dialogs (English in\n"
         "# both resource libraries). First laid out by tools/gen/gen_page_layout_main.cc\n"
         "# from the page table; edited here since.\n";
  for (const Page& p : pages) {
    if ((p.flags & 0xbf00) != 0)
      LayOutFilePage(p, &out);
    else
      LayOutPage(p, owner_draw, &out);
  }
  return gen::WriteIfChanged(argv[2], out.str());
}
