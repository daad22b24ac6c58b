// What a user meets on the demo printer's sheets and dialogs: every page of
// the document and device sheets and every sub-dialog opened as `tavo ui
// sheet` and `tavo ui dialog` open them, each shown control checked against
// its template (samples/res) and the page table: no generated placeholder
// or identifier for a text, a push button with a text, a list or combo
// with entries and a selection (a check list's rows are its state),
// a selected combo entry with a name, no label linked to a control laid out
// hidden, an edit bound to a setting showing a value and never one of the
// setting's option codes (nor a number edit over an off/on switch), no value a text fails to name
// ("... is not string-ID"), no two shown controls on top of each other, a caption on every dialog,
// no spin button that steps a control the user cannot see, no tab that shows nothing,
// no control listed as shown that is laid out with no size (it draws nothing),
// and no list hiding entries without a scroll bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/devmode/validation.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

struct Box {
  int id = 0;
  int x = 0, y = 0, w = 0, h = 0;
  std::string cls, style;
};

struct Template {
  std::string caption;
  int w = 0, h = 0;             // the dialog's size
  std::map<int, Box> controls;  // by id; labels (-1) are left out
  std::vector<Box> all;         // every control, labels too
};

// The templates of the English library, by dialog id.
std::map<int, Template> ReadTemplates() {
  std::map<int, Template> out;
  for (const char* file : {"/samples/res/pages.txt", "/samples/res/pages_covers.txt"}) {
    std::istringstream in(tavo_test::ReadWholeFile(std::string(TAVO_SOURCE_DIR) + file));
    Template* open = nullptr;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string kind;
      int id = 0;
      words >> kind >> id;
      const size_t b = line.find('"'), e = line.find('"', b + 1);
      if (kind == "DIALOG") {
        open = &out[id];
        open->caption = line.substr(b + 1, e - b - 1);
        words >> open->w >> open->h;
      } else if (kind == "CONTROL" && open != nullptr) {
        std::istringstream rest(line.substr(e + 1));
        Box box;
        box.id = id;
        rest >> box.x >> box.y >> box.w >> box.h;
        std::getline(rest, box.style);
        std::istringstream head(line);
        std::string skip;
        head >> skip >> skip >> box.cls;
        // A drop-down combo's height holds its list, shown only when dropped.
        if (box.cls == "COMBOBOX" && box.h > 14) box.h = 12;
        open->all.push_back(box);
        if (id != -1) open->controls[id] = box;
      }
    }
  }
  return out;
}

// The words of each line of a data file, comments left out.
std::vector<std::vector<std::string>> DataRows(const char* file) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(tavo_test::ReadWholeFile(std::string(TAVO_SOURCE_DIR) + file));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (!w.empty()) rows.push_back(w);
  }
  return rows;
}

// Page id -> control id -> the setting ID the page table binds it to.
std::map<int, std::map<int, int>> BoundControls() {
  std::map<int, std::map<int, int>> out;
  int page = 0;
  for (const std::vector<std::string>& w : DataRows("/common/stg/data/dialogs.txt")) {
    if (w.size() > 1 && w[0] == "page") page = std::stoi(w[1]);
    if (w.size() > 9 && w[0] == "ctl" && w[9] != "-") out[page][std::stoi(w[2])] = std::stoi(w[9]);
  }
  return out;
}

// Page id -> control id -> the control-type code the page table gives it.
std::map<int, std::map<int, int>> ControlTypes() {
  std::map<int, std::map<int, int>> out;
  int page = 0;
  for (const std::vector<std::string>& w : DataRows("/common/stg/data/dialogs.txt")) {
    if (w.size() > 1 && w[0] == "page") page = std::stoi(w[1]);
    if (w.size() > 3 && w[0] == "ctl") out[page][std::stoi(w[2])] = std::stoi(w[3], nullptr, 16);
  }
  return out;
}

// Page id -> control id -> the control the page table links it to (a
// label's is the control it labels).
std::map<int, std::map<int, int>> LinkedControls() {
  std::map<int, std::map<int, int>> out;
  int page = 0;
  for (const std::vector<std::string>& w : DataRows("/common/stg/data/dialogs.txt")) {
    if (w.size() > 1 && w[0] == "page") page = std::stoi(w[1]);
    if (w.size() > 7 && w[0] == "ctl" && w[7] != "-") out[page][std::stoi(w[2])] = std::stoi(w[7]);
  }
  return out;
}

// Setting ID -> its option codes, for the settings with a value list (the
// item table's list column), whose codes are no stored value a user reads.
std::map<int, std::set<std::string>> ListedCodes() {
  std::set<int> listed;
  for (const std::vector<std::string>& w : DataRows("/common/stg/data/items.txt"))
    if (w.size() > 9 && w[9] != "-") listed.insert(std::stoi(w[0]));
  std::map<int, std::set<std::string>> out;
  for (const std::vector<std::string>& w : DataRows("/common/stg/data/value_names.txt"))
    if (w.size() == 4 && listed.count(std::stoi(w[0]))) out[std::stoi(w[0])].insert(w[1]);
  return out;
}

// The settings that are one bit of a word (type codes 16-47 of the item
// table): off or on, never a number a user reads or types.
std::set<int> OneBitSettings() {
  std::set<int> out;
  for (const std::vector<std::string>& w : DataRows("/common/stg/data/items.txt")) {
    if (w.size() < 3) continue;
    const int code = std::stoi(w[2]);
    if (code >= 16 && code <= 47) out.insert(std::stoi(w[0]));
  }
  return out;
}

// Setting ID -> member name, for the settings that hold text (type codes 7,
// 8, 10, 11 and 13-15 of the item table) and have a name of their own.
std::map<int, std::string> TextSettings() {
  std::set<int> text;
  for (const std::vector<std::string>& w : DataRows("/common/stg/data/items.txt")) {
    if (w.size() < 3) continue;
    const int code = std::stoi(w[2]);
    if (code == 7 || code == 8 || code == 10 || code == 11 || (code >= 13 && code <= 15))
      text.insert(std::stoi(w[0]));
  }
  std::map<int, std::string> out;
  for (const std::vector<std::string>& w : DataRows("/common/stg/data/member_names.txt"))
    if (w.size() == 2 && w[0].find('-') == std::string::npos && text.count(std::stoi(w[0])))
      out[std::stoi(w[0])] = w[1];
  return out;
}

bool Hidden(const Box& b) {
  return b.w == 0 || b.h == 0 || b.style.find("NOT WS_VISIBLE") != std::string::npos;
}

// Boxes that hold other controls by design.
bool Container(const Box& b) {
  return b.style.find("BS_GROUPBOX") != std::string::npos ||
         b.style.find("SS_ETCHEDFRAME") != std::string::npos || b.cls == "SysTabControl32";
}

bool Overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The last quoted text of a control line.
std::string TextOf(const std::string& line) {
  const size_t e = line.rfind('"');
  const size_t b = e == std::string::npos || e == 0 ? std::string::npos : line.rfind('"', e - 1);
  return b == std::string::npos ? "" : line.substr(b + 1, e - b - 1);
}

// Lists and combos whose selection the dialog's opening step clears, as
// "DIALOG CONTROL": they open with their entries and none chosen (a combo
// with a cue saying so), and one that opens with a choice is a fault.
// - The font-substitution dialog selects the first TrueType face and
//   clears the printer-font list: a printer font is picked for that face.
// - The density dialog clears its density-type choice, as the user-quality
//   dialog clears its mode choice.
const std::set<std::string> kClearedOnOpening = {
    "1009 2384",
    "4024 3029",
};

// Lists whose rows are a table, as "DIALOG CONTROL" and their columns: the
// chapter lists draw the number, page, kind, tray and print of an entry,
// the font substitution list a TrueType face and its printer font.
const std::map<std::string, int> kTables = {
    {"1042 2813", 5},
    {"1044 2800", 5},
    {"1009 2385", 2},
};

// The column headings a table's template gives it: labels with a text in a
// row just above it (their bottom at most 3 units above its top), inside
// its width.
int Headings(const Template& t, const Box& table) {
  int n = 0;
  for (const Box& b : t.all) {
    if (b.id != -1 || b.cls != "STATIC" || Hidden(b)) continue;
    const int bottom = b.y + b.h;
    if (bottom <= table.y && bottom >= table.y - 3 && b.x >= table.x &&
        b.x + b.w <= table.x + table.w)
      ++n;
  }
  return n;
}

class TavoUiPagesShown : public TavoDemoMachine {
 protected:
  // Preset key ("PresetList0") -> the preset's name, from the printer's
  // preset list.
  void ReadPresetNames() {
    const ToolRun r = OnRootInProcess("presets list --printer 'TAVO Demo'");
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& line : Lines(r.out)) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      const size_t end = line.find('\t', tab + 1);
      preset_names_["PresetList" + line.substr(0, tab)] = line.substr(tab + 1, end - tab - 1);
    }
  }

  // The text settings whose value on the demo printer is empty, where an
  // edit bound to one rightly shows nothing, and the settings that are 0.
  void ReadEmptyTexts() {
    const ToolRun r = OnRootInProcess("settings show --printer 'TAVO Demo' --ui");
    ASSERT_EQ(r.code, 0) << r.err;
    std::set<std::string> empty;
    for (const std::string& line : Lines(r.out))
      if (!line.empty() && line.back() == '=') empty.insert(line.substr(0, line.size() - 1));
    for (const auto& [id, name] : TextSettings())
      if (empty.count(name)) empty_texts_.insert(id);
    std::set<std::string> zero;
    for (const std::string& line : Lines(r.out))
      if (line.size() > 2 && line.compare(line.size() - 2, 2, "=0") == 0)
        zero.insert(line.substr(0, line.size() - 2));
    for (const std::vector<std::string>& w : DataRows("/common/stg/data/member_names.txt"))
      if (w.size() == 2 && w[0].find('-') == std::string::npos && zero.count(w[1]))
        zero_values_.insert(std::stoi(w[0]));
  }

  // The faults of one run's pages or dialog, as "DIALOG CONTROL WHAT".
  void Check(const std::string& out, std::vector<std::string>* faults) const {
    static const std::map<int, Template> templates = ReadTemplates();
    static const std::map<int, std::map<int, int>> bound = BoundControls();
    static const std::map<int, std::map<int, int>> types = ControlTypes();
    static const std::map<int, std::map<int, int>> links = LinkedControls();
    static const std::regex preset_key(R"(^PresetList[0-9]+$)");
    static const std::regex placeholder(
        R"(^(Control|Choice) [0-9]+:?$|TVX_|IDC_|IDD_|[A-Z]{2,}_[A-Z0-9_]+|PresetList[0-9])");
    static const std::regex counts(R"( sel=(-?[0-9]+) of=([0-9]+) )");
    // The display text of a value whose string is missing.
    static const std::regex unnamed(R"([0-9]+ is not string-ID)");
    static const std::map<int, std::set<std::string>> codes = ListedCodes();
    static const std::set<int> one_bit = OneBitSettings();
    int dialog = 0;
    std::map<int, std::set<int>> shown;  // dialog -> ids of its shown controls
    // A sheet's page or a dialog -> how many controls it shows that a user
    // can read or use (not a frame, not its own OK, Cancel or Help), and the
    // pages and dialogs seen whole (a dialog once its closed line came).
    std::map<int, int> tab_content;
    std::set<int> whole;
    // Dialog -> its shown spin buttons -> the control each adjusts, and the
    // controls a user sees (shown and laid out).
    std::map<int, std::map<int, int>> spins;
    std::map<int, std::set<int>> seen;
    // Dialog -> radio group (its name) -> whether a member laid out in its
    // template is checked.
    std::map<int, std::map<std::string, bool>> radio_groups;
    for (const std::vector<std::string>& w : Words(out)) {
      if (w.size() < 2) continue;
      if (w[0] == "closed") whole.insert(std::stoi(w[1]));
      if (w[0] == "page" || w[0] == "opened") {
        dialog = std::stoi(w[1]);
        tab_content[dialog] += 0;
        if (w[0] == "page") whole.insert(dialog);
        auto t = templates.find(dialog);
        if (t == templates.end() || t->second.caption.empty())
          faults->push_back(std::to_string(dialog) + " - no caption");
        continue;
      }
      if (w[0] != "control" || w.size() < 5 || w[4].rfind("shown", 0) != 0) continue;
      const int id = std::stoi(w[1]);
      const std::string& cls = w[2];
      shown[dialog].insert(id);
      // A label with a text is something to read.
      if (id == kNoId && cls == "static" && w.size() > 5 && w[5] != "\"\"") ++tab_content[dialog];
      auto t = templates.find(dialog);
      if (t != templates.end()) {
        auto c = t->second.controls.find(id);
        // A control listed as shown draws something: one laid out with no
        // size draws nothing.
        if (c != t->second.controls.end() && (c->second.w == 0 || c->second.h == 0)) {
          faults->push_back(std::to_string(dialog) + " " + w[1] + " shown but draws nothing");
          continue;
        }
        if (c != t->second.controls.end() && Hidden(c->second)) continue;
        if (c != t->second.controls.end() && !Container(c->second) && tab_content.count(dialog) &&
            id != kOkId && id != kCancelId && id != kHelpId)
          ++tab_content[dialog];
      }
      seen[dialog].insert(id);
      std::string line;
      for (const std::string& s : w) line += s + " ";
      // A radio group over a setting shows its value: one member checked.
      if (cls == "radio" && w.size() > 5) radio_groups[dialog][w[3]] |= w[5] == "checked";
      // A table's columns have headings.
      if (auto table = kTables.find(std::to_string(dialog) + " " + w[1]);
          table != kTables.end() && t != templates.end() && t->second.controls.count(id) &&
          Headings(t->second, t->second.controls.at(id)) < table->second)
        faults->push_back(std::to_string(dialog) + " " + w[1] + " table without headings");
      std::string text = TextOf(line);
      const std::string at = std::to_string(dialog) + " " + w[1] + " ";
      int type = 0;
      if (auto p = types.find(dialog); p != types.end() && p->second.count(id))
        type = p->second.at(id);
      // A preset list's entries are the presets' keys, and the list draws
      // the name each key stands for: a key must name a listed preset that
      // has a name.
      if (type == kPresetListType && std::regex_match(text, preset_key)) {
        auto name = preset_names_.find(text);
        if (name == preset_names_.end() || name->second.empty())
          faults->push_back(at + "no preset " + text);
        else
          text = name->second;
      }
      if (std::regex_search(text, placeholder)) faults->push_back(at + "text \"" + text + "\"");
      // A label the page table only numbered (the page's module paints no
      // text of its own into it) names the control it is linked to: with
      // that control laid out hidden, it labels nothing.
      if (type == kStaticTextType && !text.empty() && w[3].rfind("TVX_", 0) != 0 &&
          t != templates.end()) {
        int linked = 0;
        if (auto p = links.find(dialog); p != links.end() && p->second.count(id))
          linked = p->second.at(id);
        auto c = t->second.controls.find(linked);
        if (c != t->second.controls.end() && Hidden(c->second))
          faults->push_back(at + "labels hidden " + std::to_string(linked));
      }
      // A push button says what it does: a button that draws only its
      // picture is named by its picture's option.
      if (cls == "button" && text.empty()) faults->push_back(at + "no text");
      // A read-only list of lines (a settings summary, the version list)
      // is tall enough for the lines it holds, blank ones at its end aside:
      // a line of the dialog font is 8 dialog units, the border and the
      // margins take 4 more.
      if (cls == "edit" && t != templates.end()) {
        auto c = t->second.controls.find(id);
        if (c != t->second.controls.end() &&
            c->second.style.find("ES_MULTILINE") != std::string::npos &&
            c->second.style.find("ES_READONLY") != std::string::npos) {
          int lines = 0;
          int filled = 0;
          for (size_t from = 0;; ++lines) {
            const size_t end = text.find("\\x0D\\n", from);
            if (end != from && from < text.size()) filled = lines + 1;
            if (end == std::string::npos) break;
            from = end + 6;
          }
          if (filled * 8 + 4 > c->second.h)
            faults->push_back(at + "cut: " + std::to_string(filled) + " lines in " +
                              std::to_string(c->second.h) + " units");
        }
      }
      // Each by its line's label in a summary ("Output tray: ...").
      for (auto u = std::sregex_iterator(text.begin(), text.end(), unnamed);
           u != std::sregex_iterator(); ++u) {
        const std::string before = text.substr(0, static_cast<size_t>(u->position()));
        const size_t line_start = before.rfind("\\n");
        std::string label = before.substr(line_start == std::string::npos ? 0 : line_start + 2);
        if (label.size() >= 2 && label.compare(label.size() - 2, 2, ": ") == 0)
          label.resize(label.size() - 2);
        faults->push_back(at + "unnamed value" + (label.empty() ? "" : " of " + label));
      }
      const bool enabled = w[4].find("enabled") != std::string::npos;
      std::smatch m;
      // A list shows all its entries, or scrolls to the others.
      static const std::regex view(R"( of=([0-9]+) top=([0-9]+) rows=([0-9]+) (scroll )?)");
      if (cls == "listbox" && std::regex_search(line, m, view) && !m[4].matched &&
          (std::stoi(m[2]) > 0 || std::stoi(m[2]) + std::stoi(m[3]) < std::stoi(m[1])))
        faults->push_back(at + "hides entries: " + m[3].str() + " of " + m[1].str() +
                          " shown, no scroll bar");
      // A check list's rows show their settings by their check marks; its
      // own value goes back to 0 after every click, so it has entries but
      // no selection.
      const bool check_list = type == kCheckListType;
      const bool cleared = kClearedOnOpening.count(std::to_string(dialog) + " " + w[1]) != 0;
      // The folder chooser's file list shows the files of the folder it is
      // in, and the spool folder holds none: an empty list is its answer.
      const bool folder_files = std::to_string(dialog) + " " + w[1] == "4015 1120";
      if ((cls == "combobox" || cls == "listbox") && enabled && !folder_files &&
          std::regex_search(line, m, counts) &&
          (m[2] == "0" || (m[1] == "-1" && !check_list && !cleared)))
        faults->push_back(at + "empty");
      if (cleared && std::regex_search(line, m, counts) && m[1] != "-1")
        faults->push_back(at + "selected on opening");
      // A cleared combo still reads: its field says in grey that none is
      // chosen.
      if (cleared && cls == "combobox" && std::regex_search(line, m, counts) && m[1] == "-1" &&
          (line.find(" cue \"") == std::string::npos || text.empty()))
        faults->push_back(at + "cleared with nothing to read");
      // A selected entry reads as its option: a blank one is an option
      // code without a string.
      if (cls == "combobox" && std::regex_search(line, m, counts) && m[1] != "-1" && text.empty())
        faults->push_back(at + "blank entry");
      // A bound edit shows its setting's value: a secret's is withheld
      // ("<secret>"), and a text setting may truly be empty.
      int setting = 0;
      if (auto b = bound.find(dialog); b != bound.end() && b->second.count(id))
        setting = b->second.at(id);
      // A number edit that has the focus keeps an empty text while it
      // reads as the value, 0: the refresh leaves what the user may be
      // typing (the disk-limit dialog opens on its edit with no limit).
      const bool focused_zero = type == kNumericEditType &&
                                w[4].find("focus") != std::string::npos &&
                                zero_values_.count(setting) != 0;
      if (cls == "edit" && enabled && text.empty() && setting != 0 &&
          line.find("<secret>") == std::string::npos && !empty_texts_.count(setting) &&
          !focused_zero)
        faults->push_back(at + "no value");
      // An option code of the bound setting's value list shown bare, where
      // a check box or a combo would name it.
      if (cls == "edit" && setting != 0 && !text.empty() &&
          text.find_first_not_of("0123456789") == std::string::npos && codes.count(setting) &&
          codes.at(setting).count(text))
        faults->push_back(at + "option code " + text);
      if (type == kSpinType) {
        int linked = 0;
        if (auto p = links.find(dialog); p != links.end() && p->second.count(id))
          linked = p->second.at(id);
        spins[dialog][id] = linked;
      }
      // A numeric edit over an off/on setting can only show the switch's
      // option code.
      if (type == kNumericEditType && one_bit.count(setting))
        faults->push_back(at + "number of a switch");
    }
    // A spin button steps the value of a control beside it: one linked to
    // nothing, or to a control the user cannot see, adjusts nothing.
    for (const auto& [d, each] : spins)
      for (const auto& [id, linked] : each)
        if (linked == 0 || !seen[d].count(linked))
          faults->push_back(std::to_string(d) + " " + std::to_string(id) + " spins nothing");
    for (const auto& [d, groups] : radio_groups)
      for (const auto& [group, checked] : groups)
        if (!checked) faults->push_back(std::to_string(d) + " " + group + " no radio set");
    // A tab a user can page to, and a dialog, shows something.
    for (const auto& [d, n] : tab_content)
      if (n == 0 && whole.count(d)) faults->push_back(std::to_string(d) + " - shows nothing");
    // Shown controls on top of each other, as their templates place them
    // (a label, which has no id, is always shown).
    for (const auto& [d, ids] : shown) {
      auto t = templates.find(d);
      if (t == templates.end()) continue;
      std::vector<Box> boxes;
      for (const Box& b : t->second.all)
        if (!Hidden(b) && !Container(b) && (b.id == -1 || ids.count(b.id))) boxes.push_back(b);
      for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
          if (Overlap(boxes[i], boxes[j]))
            faults->push_back(std::to_string(d) + " " + std::to_string(boxes[i].id) + " overlaps " +
                              std::to_string(boxes[j].id));
    }
  }

  // The identifiers of the pages a sheet offers (its tab lines), in tab
  // order; `flag` "" for the document sheet, " --device" for the other.
  std::vector<std::string> Offered(const std::string& flag) const {
    const ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo'" + flag);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> pages;
    for (const std::vector<std::string>& w : Words(r.out))
      if (w.size() > 3 && w[0] == "tab") pages.push_back(w[3]);
    return pages;
  }

  // Runs the document sheet under a script, on the printer's settings or,
  // given `request` (member=value words), on a devmode that holds them.
  ToolRun SheetRun(const std::string& request, const std::string& script) const {
    std::string args = "ui sheet --printer 'TAVO Demo'";
    if (!request.empty()) {
      const std::string in = Scratch("in.dm");
      const ToolRun set =
          OnRootInProcess("settings set --printer 'TAVO Demo' -o '" + in + "' " + request);
      EXPECT_EQ(set.code, 0) << set.err;
      args += " --devmode '" + in + "'";
    }
    const std::string path = Scratch("sheet.script");
    WriteFile(path, script);
    return OnRootInProcess(args + " --script '" + path + "'");
  }

  static constexpr int kOkId = 1, kCancelId = 2, kHelpId = 9;  // a dialog's own buttons
  static constexpr int kNoId = 65535;                          // a label's id
  static constexpr int kStaticTextType = 0x01;
  static constexpr int kSpinType = 0x17;
  static constexpr int kCheckListType = 0x31;
  static constexpr int kNumericEditType = 0x3F;
  static constexpr int kPresetListType = 0x32;
  std::set<int> empty_texts_;
  std::set<int> zero_values_;  // the settings whose value on the demo printer is 0
  std::map<std::string, std::string> preset_names_;
};

// The check itself, on lines a run could print: a list hiding entries
// without a scroll bar, a control laid out with no size listed as shown,
// and a choice cleared on opening that leaves nothing to read.
TEST_F(TavoUiPagesShown, TheCheckCatchesHiddenEntriesAndControlsThatDrawNothing) {
  struct Case {
    const char* name;
    const char* line;
    const char* fault;  // "" for none
    const char* opened = "1044 TVX_IDD_DIALOG_CHAPTER";
  };
  const Case cases[] = {
      {"entries past the view, no bar",
       "control 2800 listbox - shown,enabled sel=0 of=16 top=0 rows=3 \"1\"",
       "1044 2800 hides entries: 3 of 16 shown, no scroll bar"},
      {"scrolled down, no bar",
       "control 2800 listbox - shown,enabled sel=0 of=4 top=1 rows=3 \"1\"",
       "1044 2800 hides entries: 3 of 4 shown, no scroll bar"},
      {"entries past the view with a bar",
       "control 2800 listbox - shown,enabled sel=0 of=16 top=0 rows=3 scroll \"1\"", ""},
      {"all entries in view", "control 2800 listbox - shown,enabled sel=0 of=3 top=0 rows=3 \"1\"",
       ""},
      {"no size, shown", "control 2991 static - shown,enabled \"\"",
       "1044 2991 shown but draws nothing"},
      {"no size, hidden", "control 2991 static - hidden,enabled \"\"", ""},
      {"cleared, an empty field", "control 3029 combobox - shown,enabled sel=-1 of=4 \"\"",
       "4024 3029 cleared with nothing to read", "4024 TVX_IDD_DIALOG_DENSITY"},
      {"cleared, its cue", "control 3029 combobox - shown,enabled sel=-1 of=4 cue \"None chosen\"",
       "", "4024 TVX_IDD_DIALOG_DENSITY"},
      {"a dialog with only its own buttons",
       "control 1 button TVX_IDD_DIALOG_CHAPTER_OK shown,enabled \"OK\"\n"
       "closed 1044 TVX_IDD_DIALOG_CHAPTER cancel",
       "1044 - shows nothing"},
      {"cleared, yet chosen",
       "control 3029 combobox - shown,enabled sel=1 of=4 \"Clear text and lines\"",
       "4024 3029 selected on opening", "4024 TVX_IDD_DIALOG_DENSITY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> faults;
    Check(std::string("opened ") + c.opened + "\n" + c.line + "\n", &faults);
    std::vector<std::string> wanted;
    if (c.fault[0] != 0) wanted.push_back(c.fault);
    // Each dialog has its caption: the line's own fault is the only one.
    EXPECT_EQ(faults, wanted);
  }
}

TEST_F(TavoUiPagesShown, EveryPageAndDialogShowsNamedLiveControls) {
  // The pages the two sheets offer, and the sub-dialogs from the page table.
  const std::vector<std::string> document = Offered(""), device = Offered(" --device");
  std::vector<std::pair<std::string, bool>> dialogs;  // id, ends with OK
  for (const std::vector<std::string>& w : Words(TavoInProcess("ui pages").out)) {
    if (w.size() < 4 || w[0] != "page") continue;
    const unsigned long flags = std::stoul(w[3], nullptr, 16);
    // Sub-dialogs and the pages of nested sheets (each opens as its sheet
    // on that page), not the file dialogs.
    if ((flags & 0x24) && !(flags & 0xbf00)) dialogs.push_back({w[1], false});
  }
  ASSERT_GE(document.size(), 5u);
  ASSERT_GE(device.size(), 2u);
  ASSERT_GE(dialogs.size(), 20u);
  ReadEmptyTexts();
  ASSERT_FALSE(empty_texts_.empty());
  ReadPresetNames();
  ASSERT_FALSE(preset_names_.empty());
  std::vector<std::string> faults;
  for (const auto& [pages, flag] : {std::pair{&document, ""}, std::pair{&device, " --device"}}) {
    std::string script;
    for (const std::string& p : *pages) script += "page " + p + "\n";
    script += "press cancel\n";
    const std::string path = Scratch("pages.script");
    WriteFile(path, script);
    const ToolRun r = OnRootInProcess(std::string("ui sheet --printer 'TAVO Demo'") + flag +
                                      " --script '" + path + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(LinesStartingWith(r.out, "page ").size(), pages->size()) << r.out;
    Check(r.out, &faults);
  }
  for (const auto& [id, unused] : dialogs) {
    // Without a script each ends as cancelled, one without a Cancel button
    // as its close box ends it; a dialog the printer does not offer says
    // so (DialogsTheDemoDoesNotOfferSayWhy).
    const ToolRun r = OnRootInProcess("ui dialog --printer 'TAVO Demo' " + id);
    if (r.code == 1 && r.err.find(" is not offered by TAVO Demo: ") != std::string::npos) continue;
    ASSERT_EQ(r.code, 0) << id << ": " << r.err;
    Check(r.out, &faults);
  }
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}

// The dialogs that opened as empty frames or showed stray parts: each
// shows its controls laid out and readable, or says in one line why the
// demo printer does not offer it (the rule of its page identifier in the
// description, or no setting behind its controls described). Without a
// script each ends as cancelled, one without a Cancel button by Escape, as
// its close box ends it.
TEST_F(TavoUiPagesShown, DialogsTheDemoDoesNotOfferSayWhy) {
  struct Case {
    int id;
    const char* name;
    const char* reason;  // nullptr: the dialog is offered and shows its controls
  };
  static constexpr char kRule[] =
      "its identifier's rule in the printer's description leaves it out";
  static constexpr char kUndescribed[] =
      "the printer's description describes none of the settings behind its controls";
  const Case cases[] = {
      {1012, "TVX_IDD_DIALOG_ROTATION", kUndescribed},
      {1014, "TVX_IDD_DIALOG_SORT", kUndescribed},
      {1016, "TVX_IDD_DIALOG_ACTION", kUndescribed},
      {1018, "TVX_IDD_DIALOG_SCALE", kRule},
      {1026, "TVX_IDD_DIALOG_USERCODE_CHANGE", kUndescribed},
      {1027, "TVX_IDD_DIALOG_USERCODE_INPUT", kRule},
      {1035, "TVX_IDD_DIALOG_ADDRESS", kUndescribed},
      {1036, "TVX_IDD_DIALOG_ICM", kRule},
      {1040, "TVX_IDD_DIALOG_COMMAND", kUndescribed},
      {4006, "TVX_IDD_DLG_STATUS", nullptr},
      {4013, "TVX_IDD_DIALOG_ORIENTATION", kUndescribed},
      {4018, "TVX_IDD_DIALOG_PAPER_POS", kUndescribed},
      {4023, "TVX_IDD_UTILITY", kRule},
      {4025, "TVX_IDD_DIALOG_IMAGEOVERLAY", kUndescribed},
      {4026, "TVX_IDD_DIALOG_ROTATION2", kUndescribed},
      {4028, "TVX_IDD_DIALOG_ROTATION3", kUndescribed},
      {4033, "TVX_IDD_DIALOG_EXTENSIONS", kUndescribed},
      {4034, "TVX_IDD_DIALOG_FOLDING", kRule},
      {1004, "TVX_IDD_FINISH", nullptr},
      {1034, "TVX_IDD_DIALOG_REMOTE", kRule},
      {4015, "TVX_IDD_DIALOG_CREATE_MIDFILES", nullptr},
      {4016, "TVX_IDD_MASTERPRINT", kRule},
      {4027, "TVX_IDD_DIALOG_VERSION2", nullptr},
  };
  static const std::map<int, Template> templates = ReadTemplates();
  ReadEmptyTexts();
  ReadPresetNames();
  // The page table with the printer's offer: the last word of each line.
  std::map<int, std::string> offer;
  const ToolRun pages = OnRootInProcess("ui pages --printer 'TAVO Demo'");
  ASSERT_EQ(pages.code, 0) << pages.err;
  for (const std::vector<std::string>& w : Words(pages.out))
    if (w.size() == 8 && w[0] == "page") offer[std::stoi(w[1])] = w[7];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(offer[c.id], c.reason != nullptr ? "not-offered" : "offered");
    const ToolRun r = OnRootInProcess("ui dialog --printer 'TAVO Demo' " + std::to_string(c.id));
    if (c.reason != nullptr) {
      ExpectRefused(r,
                    "tavo: dialog " + std::to_string(c.id) + " " + c.name +
                        " is not offered by TAVO Demo: " + c.reason,
                    1);
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(LinesStartingWith(r.out, "closed ").at(0),
              "closed " + std::to_string(c.id) + " " + c.name + " cancel");
    // Shown, laid out and readable: a control other than its own buttons,
    // and nothing the check finds (no stray label, no empty frame).
    int shown = 0;
    for (const std::vector<std::string>& w : Words(r.out)) {
      if (w.size() < 5 || w[0] != "control" || w[4].rfind("shown", 0) != 0) continue;
      const int id = std::stoi(w[1]);
      const auto box = templates.at(c.id).controls.find(id);
      if (id != kOkId && id != kCancelId && id != kHelpId &&
          box != templates.at(c.id).controls.end() && !Hidden(box->second) &&
          !Container(box->second))
        ++shown;
    }
    EXPECT_GE(shown, 1) << r.out;
    std::vector<std::string> faults;
    Check(r.out, &faults);
    EXPECT_TRUE(faults.empty()) << faults.front();
  }
}

// A dialog is as large as what it shows: its frame ends a margin past the
// furthest control it shows (the finishing, version, custom-size entry,
// chapter and authentication dialogs were two and three times that, mostly
// empty).
TEST_F(TavoUiPagesShown, DialogsAreSizedToWhatTheyHold) {
  static const std::map<int, Template> templates = ReadTemplates();
  constexpr int kMargin = 7,
                kSlack = 7;  // dialog units: the margin the layouts keep, and some room
  for (const int id : {1004, 1025, 1041, 1044, 4022}) {
    SCOPED_TRACE(id);
    const ToolRun r = OnRootInProcess("ui dialog --printer 'TAVO Demo' " + std::to_string(id));
    ASSERT_EQ(r.code, 0) << r.err;
    const Template& t = templates.at(id);
    std::set<int> shown;
    for (const std::vector<std::string>& w : Words(r.out))
      if (w.size() > 4 && w[0] == "control" && w[4].rfind("shown", 0) == 0)
        shown.insert(std::stoi(w[1]));
    int right = 0, bottom = 0;
    for (const Box& b : t.all) {
      if (Hidden(b) || (b.id != -1 && !shown.count(b.id))) continue;
      right = std::max(right, b.x + b.w);
      bottom = std::max(bottom, b.y + b.h);
    }
    ASSERT_GT(right, 0);
    EXPECT_LE(t.w, right + kMargin + kSlack) << "shown controls end at " << right;
    EXPECT_LE(t.h, bottom + kMargin + kSlack) << "shown controls end at " << bottom;
  }
}

// The cover dialog's tray labels are painted by the cover module; their
// lines read what they show (they read the template's "Tray 1 cover",
// "Tray 1 normal" and "Tray 2 normal" beside one painted tray line), and
// the label of a setting the demo does not describe is hidden.
TEST_F(TavoUiPagesShown, TheCoverDialogsTrayLabelsReadWhatTheyShow) {
  const ToolRun r = OnRootInProcess("ui dialog --printer 'TAVO Demo' 1030");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesStartingWith(r.out, "control 2458 "),
            std::vector<std::string>{
                "control 2458 static TVX_IDC_COVER_STATIC_TRAY1_COVER shown,enabled \"Tray 1\""});
  EXPECT_EQ(LinesStartingWith(r.out, "control 2462 "),
            std::vector<std::string>{"control 2462 static TVX_IDC_COVER_STATIC_TRAY1_NORMAL "
                                     "shown,enabled \"Auto select\""});
  const std::vector<std::string> back = LinesStartingWith(r.out, "control 2463 ");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NE(back[0].find(" hidden,"), std::string::npos) << back[0];
}

// Two versions, each saying which it is: the version dialog shows the
// printer description's FileVersion as such (it read "Version: 7.70"
// beside the package's 0.1.0.0 of `driver list`).
TEST_F(TavoUiPagesShown, TheVersionDialogNamesTheDescriptionsVersion) {
  const ToolRun r = OnRootInProcess("ui dialog --printer 'TAVO Demo' 4027");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\\x0D\\nDescription version: 7.70\\x0D\\n"), std::string::npos) << r.out;
  const ToolRun drivers = OnRootInProcess("driver list");
  ASSERT_EQ(drivers.code, 0) << drivers.err;
  EXPECT_EQ(drivers.out.rfind("TAVO Demo Driver\t0.1.0.0\t", 0), 0u) << drivers.out;
  // The version dialog's heading is no field: no label stands beside it
  // (its identifier names dmScale, and the dialog read "Scale: Version").
  const ToolRun version = OnRootInProcess("ui dialog --printer 'TAVO Demo' 1025");
  ASSERT_EQ(version.code, 0) << version.err;
  EXPECT_EQ(LinesStartingWith(version.out, "control 65535 static - shown"),
            std::vector<std::string>{});
  EXPECT_EQ(LinesStartingWith(version.out, "control 2361 "),
            std::vector<std::string>{"control 2361 static dmScale shown,enabled \"Version\""});
}

// The punching page is laid out as the main pages are: its switch at the
// top, named at both ends, and the favourites' row (choice, name,
// maintenance) on the bottom line where the Edit and Others pages have
// theirs (it stood at the top, with the switch under it and the rest of
// the page empty).
TEST_F(TavoUiPagesShown, ThePunchingPageIsLaidOutAsTheMainPages) {
  static const std::map<int, Template> templates = ReadTemplates();
  const Template& punching = templates.at(4030);
  const Template& others = templates.at(1005);
  EXPECT_EQ(std::pair(punching.w, punching.h), std::pair(others.w, others.h));
  // Page 1005's preset choice, name and maintenance button, and 4030's.
  const std::pair<int, int> rows[] = {{2109, 3112}, {2391, 3113}, {2114, 3114}};
  for (const auto& [main, own] : rows) {
    SCOPED_TRACE(own);
    const Box& a = others.controls.at(main);
    const Box& b = punching.controls.at(own);
    EXPECT_EQ(std::vector<int>({a.x, a.y, a.w, a.h}), std::vector<int>({b.x, b.y, b.w, b.h}));
  }
  const std::string script = "page 4030\npress cancel\n";
  const std::string path = Scratch("punching.script");
  WriteFile(path, script);
  const ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo' --script '" + path + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string page = r.out.substr(r.out.find("page 4030 "));
  EXPECT_EQ(LinesStartingWith(page, "control 65535 static - shown"),
            (std::vector<std::string>{"control 65535 static - shown,enabled \"Punch:\"",
                                      "control 65535 static - shown,enabled \"Off\"",
                                      "control 65535 static - shown,enabled \"On\"",
                                      "control 65535 static - shown,enabled \"Preset:\""}));
  const Box& slider = punching.controls.at(2163);
  EXPECT_LT(slider.y, punching.controls.at(3112).y);
  EXPECT_NE(LinesStartingWith(page, "control 2163 ").at(0).find(" shown,enabled,focus "),
            std::string::npos)
      << "the page opens on its switch";
}

// Controls of functions the demo printer lacks: their templates lay them
// out like any other, and the refresh hides them because the description's
// rule disables their setting's node. Most are nodes not shown, which no
// value is checked against; the three switches the settings summaries list
// are described as the on/off switches they are, so a summary names their
// value, and take 0 or 1 as any switch does. A dialog the printer does not
// offer shows its state through `ui page`.
TEST_F(TavoUiPagesShown, ControlsOfFunctionsThePrinterLacksAreHiddenByTheirRule) {
  struct Case {
    const char* run;  // what opens the page: a dialog, the document or the device sheet, `ui page`
    int dialog = 0;
    int control = 0;
    const char* member = "";
    bool switch_described = false;
  };
  const Case cases[] = {
      {.run = "sheet",
       .dialog = 1005,
       .control = 2216,
       .member = "tdmFuncSelectClassify",
       .switch_described = true},
      {.run = "page", .dialog = 4034, .control = 2198, .member = "tdmFuncSelectPrinterStamp"},
      {.run = "dialog",
       .dialog = 1022,
       .control = 2574,
       .member = "tdmQualityFuncDstResolutionBoth"},
      {.run = "dialog",
       .dialog = 1044,
       .control = 2992,
       .member = "tdmFuncSelectMasterCut",
       .switch_described = true},
      {.run = "dialog", .dialog = 1011, .control = 2334, .member = "tdmHFFuncSelect5"},
      {.run = "device", .dialog = 4019, .control = 2546, .member = "tdmQualityFunc5"},
      {.run = "dialog",
       .dialog = 1019,
       .control = 2446,
       .member = "tdmCharBlack",
       .switch_described = true},
  };
  static const std::map<int, Template> templates = ReadTemplates();
  const std::string cancel = Scratch("cancel.script"), page = Scratch("page.script");
  WriteFile(cancel, "press cancel\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dialog) + " " + std::to_string(c.control));
    const Box& box = templates.at(c.dialog).controls.at(c.control);
    EXPECT_FALSE(Hidden(box)) << "the template lays it out";
    WriteFile(page, "page " + std::to_string(c.dialog) + "\npress cancel\n");
    const std::string run = c.run;
    const ToolRun r =
        run == "dialog" ? OnRootInProcess("ui dialog --printer 'TAVO Demo' --script '" + cancel +
                                          "' " + std::to_string(c.dialog))
        : run == "page"
            ? OnRootInProcess("ui page --printer 'TAVO Demo' " + std::to_string(c.dialog))
            : OnRootInProcess("ui sheet --printer 'TAVO Demo'" +
                              std::string(run == "device" ? " --device" : "") + " --script '" +
                              page + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> line =
        LinesStartingWith(r.out, "control " + std::to_string(c.control) + " ");
    ASSERT_EQ(line.size(), 1u) << r.out;
    if (run == "page") {
      // "... item MEMBER state STATE value ..."
      EXPECT_NE(line[0].find(std::string(" item ") + c.member + " state hidden,"),
                std::string::npos)
          << line[0];
    } else {
      const std::vector<std::string> w = Words(line[0]).at(0);
      ASSERT_GE(w.size(), 5u);
      EXPECT_EQ(w[3], c.member);
      EXPECT_EQ(w[4].rfind("hidden", 0), 0u) << line[0];
    }
    // A node not shown has no value of the description's to offer; a
    // described switch takes 1 as a switch, and 2 is no switch value.
    const ToolRun set = OnRootInProcess(std::string("settings set --printer 'TAVO Demo' -o ") +
                                        Scratch("x.dm") + " " + c.member + "=1");
    EXPECT_EQ(set.out.find("refused " + std::string(c.member) + "=1") == std::string::npos,
              c.switch_described)
        << set.out << set.err;
    if (c.switch_described) {
      const ToolRun two = OnRootInProcess(std::string("settings set --printer 'TAVO Demo' -o ") +
                                          Scratch("x.dm") + " " + c.member + "=2");
      EXPECT_EQ(two.out.rfind("refused " + std::string(c.member) + "=2 0 ", 0), 0u) << two.out;
    }
  }
}

// The sample scripts that change a setting on a page of either sheet and
// end with OK, each with the changes the run reports against the printer's
// settings (the document sheet's also written as a devmode): lines that
// must be there, and lines that must not.
TEST_F(TavoUiPagesShown, PageScriptsEndingWithOkWriteTheirSettings) {
  struct Case {
    const char* script;
    bool device = false;                   // the device sheet (no devmode written)
    const char* copies = nullptr;          // dmCopies of the devmode the sheet opens on
    std::vector<std::string> changes{};    // lines of the run's changes, each present
    std::vector<std::string> unchanged{};  // setting names with no change line
  };
  const Case cases[] = {
      {.script = "a3-duplex.script",
       .changes = {"dmPaperSize TDMPAPERSIZE_A4 TDMPAPERSIZE_A3",
                   "dmDuplex TDMDUPLEX_SIMPLEX TDMDUPLEX_HORIZONTAL"}},
      // The text stamp dialog shows and takes the stamp's size, angle,
      // first-page and tiling switches (it showed only its name, text and
      // font).
      {.script = "text-stamp.script",
       .changes = {"wdmWmFontPoint 72 48", "wdmWmAngle 0 30", "wdmWmPage 0 1", "wdmWmPosiTile 0 1",
                   "control 2580 edit wdmWmFontPoint shown,enabled \"72 pt\"",
                   "control 2583 edit wdmWmAngle shown,enabled \"45°\"",
                   "control 2577 edit wdmWmDensity shown,enabled \"50 %\""}},
      {.script = "edit-stamp.script",
       .changes = {"tdmFuncSelectWaterMark TDMFUNCSELECTWATERMARK_OFF TDMFUNCSELECTWATERMARK_ON",
                   "wdmWmCharName \"\" \"Confidential\""}},
      // A change drops the preset the sheet opened with.
      {.script = "copies.script",
       .changes = {"dmCopies 1 4", "tdmPresetNo TDMPRESETNO_0 TDMPRESETNO_NONE"}},
      // A preset chosen brings its settings and stays current.
      {.script = "preset-choice.script",
       .changes = {"tdmPresetNo TDMPRESETNO_0 TDMPRESETNO_1", "dmCopies 1 2",
                   "dmDuplex TDMDUPLEX_SIMPLEX TDMDUPLEX_HORIZONTAL"}},
      // The spinner's range is that of the control it is linked to: at the
      // limit a click keeps 999 (not the default -100..100, which would set
      // 100).
      {.script = "copies-limit.script", .copies = "999", .unchanged = {"dmCopies"}},
      {.script = "quality.script", .changes = {"tdmUseUserMacro 0 1"}},
      // The balance bars run over the adjustments' range (not 0..200), and a
      // value below zero reads as itself in its box (not 0).
      {.script = "colour-balance.script",
       .changes = {"tdmColorBalanceR 0 20", "tdmColorBalanceB 0 -15",
                   "control 2276 edit - shown,enabled \"-15\""}},
      {.script = "punch.script",
       .changes = {"tdmFuncSelectPunch TDMFUNCSELECTPUNCH_OFF TDMFUNCSELECTPUNCH_ON"}},
      // The box is laid out shown: the demo describes its setting.
      {.script = "printer-side.script",
       .changes =
           {"tdmExtOutputprinterSide TDMEXTOUTPUTPRINTERSIDE_OFF TDMEXTOUTPUTPRINTERSIDE_ON"}},
      {.script = "user-id.script", .changes = {"tdmUserID \"\" \"tanaka\""}},
      // A choice of the duplex types: as a check box it could only name one.
      {.script = "duplex-type.script",
       .changes = {"tdmDuplexType TDMDUPLEXTYPE_LONGEDGE TDMDUPLEXTYPE_SHORTEDGE"}},
      // The print area's own list: its standard area reads by its own code
      // (its code 0 has no string), and its key is its own, not the image
      // stamp's Default button's.
      {.script = "print-area.script",
       .changes = {"tdmExtPrintArea TDMEXTPRINTAREA_STANDARD TDMEXTPRINTAREA_EDGE"}},
      // The print size is the output size, and a change of it runs the
      // print-size paper change: the printed sheet's dots follow.
      {.script = "print-size.script",
       .changes = {"tdmOutPaperSize TDMOUTPAPERSIZE_SAME TDMOUTPAPERSIZE_A3",
                   "tdmDstPaperWidthDot 4961 7016"}},
      {.script = "tray-paper.script", .device = true, .changes = {"tdmTray2Paper 8 13"}},
      {.script = "tray-lock.script",
       .device = true,
       .changes = {"tdmTrayLock0 TDMTRAYLOCK0_OFF TDMTRAYLOCK0_ON"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string args = "ui sheet --printer 'TAVO Demo' --script '" + std::string(TAVO_SOURCE_DIR) +
                       "/samples/ui/" + c.script + "'";
    const std::string out = Scratch("out.dm");
    WriteFile(out, "");
    if (c.device) {
      args += " --device";
    } else {
      args += " -o '" + out + "'";
    }
    if (c.copies != nullptr) {
      const std::string in = Scratch("in.dm");
      ASSERT_EQ(
          OnRootInProcess("settings set --printer 'TAVO Demo' -o '" + in + "' dmCopies=" + c.copies)
              .code,
          0);
      args += " --devmode '" + in + "'";
    }
    const ToolRun r = OnRootInProcess(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "result ok");
    for (const std::string& change : c.changes)
      EXPECT_NE(std::find(lines.begin(), lines.end(), change), lines.end()) << change << "\n"
                                                                            << r.out;
    for (const std::string& name : c.unchanged)
      EXPECT_TRUE(LinesStartingWith(r.out, name + " ").empty()) << r.out;
    EXPECT_EQ(tavo_test::ReadWholeFile(out).empty(), c.device);
  }
}

// Whether control `id` is shown in the lines that follow the first line
// starting with `opener` (a page or an opened dialog), up to the next page
// or dialog; nullopt when it is not listed there.
std::optional<bool> ShownAfter(const std::string& out, const std::string& opener, int id) {
  bool in = false;
  for (const std::vector<std::string>& w : Words(out)) {
    if (w.empty()) continue;
    if (w[0] == "page" || w[0] == "opened") {
      std::string line;
      for (const std::string& s : w) line += s + " ";
      if (in) return std::nullopt;
      in = line.rfind(opener, 0) == 0;
      continue;
    }
    if (in && w.size() > 4 && w[0] == "control" && w[1] == std::to_string(id))
      return w[4].rfind("shown", 0) == 0;
  }
  return std::nullopt;
}

// The pages that serve both a sheet and as sub-dialogs (initial settings,
// utility, options) show their own OK, Cancel and Help only as a dialog,
// where they close it or ask for its topic: on a sheet they would end the
// page inside it, and the sheet has its own (its Help asks the page for the
// same topic). The demo's description does not offer the utility page,
// neither on the sheet nor as a dialog.
TEST_F(TavoUiPagesShown, SheetPagesShowTheirOwnOkCancelAndHelpOnlyAsDialogs) {
  struct Case {
    const char* page = "";
    bool device = false;
    bool in_sheet = true;
    bool offered = true;               // a page the printer does not offer is no dialog either
    std::vector<int> ids = {1, 2, 9};  // OK, Cancel, Help
  };
  const Case cases[] = {{.page = "1010"},
                        {.page = "4023", .in_sheet = false, .offered = false},
                        {.page = "1011", .device = true}};
  const std::string cancel = Scratch("cancel.script");
  WriteFile(cancel, "press cancel\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    ToolRun r{};
    if (c.in_sheet) {
      const std::string script = Scratch("page.script");
      WriteFile(script, std::string("page ") + c.page + "\npress cancel\n");
      r = OnRootInProcess(std::string("ui sheet --printer 'TAVO Demo'") +
                          (c.device ? " --device" : "") + " --script '" + script + "'");
      ASSERT_EQ(r.code, 0) << r.err;
      for (int id : c.ids) {
        const std::optional<bool> shown =
            ShownAfter(r.out, std::string("page ") + c.page + " ", id);
        ASSERT_TRUE(shown.has_value()) << id << "\n" << r.out;
        EXPECT_FALSE(*shown) << id;
      }
    }
    r = OnRootInProcess("ui dialog --printer 'TAVO Demo' --script '" + cancel + "' " + c.page);
    if (!c.offered) {
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find(" is not offered by TAVO Demo: "), std::string::npos) << r.err;
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    for (int id : c.ids) {
      const std::optional<bool> shown =
          ShownAfter(r.out, std::string("opened ") + c.page + " ", id);
      ASSERT_TRUE(shown.has_value()) << id << "\n" << r.out;
      EXPECT_TRUE(*shown) << id;
    }
    // Cancel closes the dialog.
    const std::vector<std::string> closed =
        LinesStartingWith(r.out, std::string("closed ") + c.page + " ");
    ASSERT_EQ(closed.size(), 1u) << r.out;
    EXPECT_EQ(closed[0].substr(closed[0].rfind(' ') + 1), "cancel");
  }
}

// Every control of a page, laid out hidden or not, lies inside its dialog:
// when one reaches past the client area the page engine shrinks every
// control of the page to make room, so the whole page draws smaller than
// its template (the options page did, its tray list's columns then wider
// than the list). The file dialogs' templates are laid out by their own
// road and are left out. A drop-down combo's height holds its list.
TEST_F(TavoUiPagesShown, EveryControlLiesInsideItsDialog) {
  std::set<int> file_dialogs;
  for (const std::vector<std::string>& w : DataRows("/common/stg/data/dialogs.txt"))
    if (w.size() > 3 && w[0] == "page" && (std::stoul(w[3], nullptr, 16) & 0xbf00))
      file_dialogs.insert(std::stoi(w[1]));
  // The page engine keeps 3 pixels, about 2 dialog units, free at the edge.
  constexpr int kEdge = 2;
  std::vector<std::string> outside;
  int dialogs = 0;
  for (const char* file : {"/samples/res/pages.txt", "/samples/res/pages_covers.txt",
                           "/samples/res/pages_covers_jp.txt"}) {
    std::istringstream in(tavo_test::ReadWholeFile(std::string(TAVO_SOURCE_DIR) + file));
    int id = 0, width = 0, height = 0;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string kind;
      int control = 0;
      words >> kind >> control;
      const size_t e = line.rfind('"');
      if (kind == "DIALOG") {
        std::istringstream size(line.substr(line.find(' ', 7)));
        id = control;
        size >> width >> height;
        if (!file_dialogs.count(id)) ++dialogs;
      } else if (kind == "CONTROL" && !file_dialogs.count(id) && e != std::string::npos) {
        std::string cls;
        words >> cls;
        int x = 0, y = 0, w = 0, h = 0;
        std::istringstream(line.substr(e + 1)) >> x >> y >> w >> h;
        if (cls == "COMBOBOX" && h > 14) h = 12;
        if (x + w > width - kEdge || y + h > height - kEdge)
          outside.push_back(std::string(file) + " " + std::to_string(id) + " " +
                            std::to_string(control));
      }
    }
  }
  EXPECT_GE(dialogs, 70);
  EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
}

// A sheet offers the pages of its kind whose availability node the
// description does not disable, in the page table's order. The demo lacks
// the utility tools and backs no field of the user-code page: their nodes
// (TVX_IDD_UTILITY, TVX_IDD_USER_CODE) are disabled, so the document sheet
// has no Utility tab and the device sheet no User code tab, each of which
// showed an empty page.
TEST_F(TavoUiPagesShown, SheetsOfferThePagesTheDescriptionDoesNotDisable) {
  struct Case {
    const char* flag;      // "" the document sheet, " --device" the device sheet
    unsigned long kind;    // the page-table flag of the sheet's pages
    const char* left_out;  // the page the description disables
  };
  const Case cases[] = {{"", 0x1, "4023"}, {" --device", 0x2, "1008"}};
  const std::string pages = TavoInProcess("ui pages").out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left_out);
    std::vector<std::string> offered;
    for (const std::vector<std::string>& w : Words(pages)) {
      if (w.size() < 4 || w[0] != "page") continue;
      if ((std::stoul(w[3], nullptr, 16) & c.kind) && w[1] != c.left_out) offered.push_back(w[2]);
    }
    ASSERT_GE(offered.size(), 2u);
    EXPECT_EQ(Offered(c.flag), offered);
    // A script cannot page to it.
    const std::string script = Scratch("left-out.script");
    WriteFile(script, std::string("page ") + c.left_out + "\npress cancel\n");
    const ToolRun r = OnRootInProcess(std::string("ui sheet --printer 'TAVO Demo'") + c.flag +
                                      " --script '" + script + "'");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find(std::string("the sheet has no page ") + c.left_out), std::string::npos)
        << r.err;
  }
}

// The favourites list holds every stored preset, entry n preset n: the
// description's "no preset" option (118) is no entry: as the first it
// would read "Custom size 10" (string 118) and push the last preset out.
TEST_F(TavoUiPagesShown, TheFavouritesListHoldsEveryPresetInOrder) {
  const std::vector<std::string> presets =
      Lines(OnRootInProcess("presets list --printer 'TAVO Demo'").out);
  ASSERT_EQ(presets.front(), "count 2");
  ASSERT_EQ(presets[2].rfind("1\tTwo-sided colour", 0), 0u) << presets[2];
  const std::string script = Scratch("favourites.script");
  // The second favourite by the name its entry shows.
  WriteFile(script, "select 2001 \"Two-sided colour\"\npress ok\n");
  const ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo' --script '" + script + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> list = LinesStartingWith(r.out, "control 2001 ");
  ASSERT_FALSE(list.empty());
  EXPECT_NE(list.front().find(" of=2 "), std::string::npos) << list.front();
  // The sheet opens with the first preset current and selected.
  EXPECT_NE(list.front().find(" sel=0 "), std::string::npos) << list.front();
  // Its entry reads as drawn: the preset's name, not its key.
  EXPECT_EQ(TextOf(list.front()), "Standard");
  // One favourite in view of two: the list scrolls to the other.
  EXPECT_NE(list.front().find(" top=0 rows=1 scroll "), std::string::npos) << list.front();
  // The second entry is the second preset: two copies, two-sided. The
  // choice stays current up to OK: the page's command step, applying it
  // again, marks the preset number too, so its refresh does not take those
  // writes for a user's change.
  const std::vector<std::string> lines = Lines(r.out);
  for (const char* change : {"dmCopies 1 2", "dmDuplex TDMDUPLEX_SIMPLEX TDMDUPLEX_HORIZONTAL",
                             "tdmPresetNo TDMPRESETNO_0 TDMPRESETNO_1"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), change), lines.end()) << change << "\n"
                                                                          << r.out;
}

// With a favourite current, a value chosen on the Preset page stands and
// the favourite lets go: the page's command step applies the favourite
// again only after the favourites list's command, so A3 does not fall back
// to A4.
TEST_F(TavoUiPagesShown, AChoiceOnThePresetPageOutlivesTheCurrentFavourite) {
  const std::string script = Scratch("favourite-a3.script");
  WriteFile(script, "select 2001 #1\nselect TVX_IDC_PRESET_CHOICE_PAPERSIZE \"A3\"\npress ok\n");
  const ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo' --script '" + script + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  for (const char* change : {"dmPaperSize TDMPAPERSIZE_A4 TDMPAPERSIZE_A3", "dmCopies 1 2",
                             "dmDuplex TDMDUPLEX_SIMPLEX TDMDUPLEX_HORIZONTAL"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), change), lines.end()) << change << "\n"
                                                                          << r.out;
  // The settings no longer match the favourite: none is current at OK.
  EXPECT_EQ(LinesStartingWith(r.out, "tdmPresetNo "),
            std::vector<std::string>{"tdmPresetNo TDMPRESETNO_0 TDMPRESETNO_NONE"})
      << r.out;
}

// The Preset page shows the copies and the orientation and takes them: the
// copies stand in the edit the spinner is linked to, which follows the
// spinner and takes a typed count; the orientation is a choice of its two
// options (not a check box that would show the option code greyed and
// write 0 or 1 to it).
// The N-up and duplex types are offered by the codes of the page's
// orientation: on a landscape page the picture lists and the initial
// settings' combos keep their choice and offer each type once.
TEST_F(TavoUiPagesShown, TypeChoicesKeepTheirChoiceInEitherOrientation) {
  struct Case {
    const char* name;
    const char* request;  // settings of the devmode the sheet opens on
    const char* steps;    // script lines before the pages
  };
  const Case cases[] = {
      {"portrait", "", ""},
      {"a landscape request", "dmOrientation=2", ""},
      {"landscape chosen", "", "select 2019 \"Landscape\"\n"},
  };
  // Control -> what its line holds: the entry chosen of all entries (a
  // list's rows in view, the N-up pictures one at a time with a scroll
  // bar), and its text (a picture list's entries draw none).
  const std::map<std::string, std::string> expected = {
      {"2085", "sel=0 of=7 top=0 rows=1 scroll \"\""},
      {"2087", "sel=0 of=3 top=0 rows=3 \"\""},
      {"2281", "sel=0 of=7 \"2 pages per sheet\""},
      {"2289", "sel=0 of=3 \"Long edge\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun r =
        SheetRun(c.request, std::string(c.steps) + "page 1003\npage 1010\npress cancel\n");
    ASSERT_EQ(r.code, 0) << r.err;
    std::map<std::string, std::string> seen;
    for (const std::vector<std::string>& w : Words(r.out))
      if (w.size() > 5 && w[0] == "control" && expected.count(w[1])) {
        std::string rest;
        for (size_t i = 5; i < w.size(); ++i) rest += (rest.empty() ? "" : " ") + w[i];
        seen[w[1]] = rest;
      }
    EXPECT_EQ(seen, expected) << r.out;
  }
}

// The finishing dialog's staple and punch choices name every position the
// finisher offers at the sheet's orientation, and a choice is stored as the
// code the finishing rules and the job text read: no punch position reads
// blank or as "Tray 1" and "Tray 2" (the strings of their codes), no
// staple position as "Output tray 5" and 6.
TEST_F(TavoUiPagesShown, FinishingPositionsReadAsPositionsInEitherOrientation) {
  struct Case {
    const char* name;
    const char* request;               // besides stapling and punching on
    std::vector<std::string> punches;  // every entry, the chosen one first
    std::vector<std::string> staples;  // likewise
    std::vector<std::string> changes;  // after the last entries are chosen, and OK
    std::vector<std::string> job;      // the job text's staple and punch lines then
  };
  const Case cases[] = {
      {"portrait",
       "",
       {"2 holes, left", "None"},
       {"Top left", "None", "One at the left", "One in the middle", "Two in the middle",
        "Two at the left"},
       {"tdmPunchType TDMPUNCHTYPE_1 TDMPUNCHTYPE_NONE",
        "tdmStapleType TDMSTAPLETYPE_A TDMSTAPLETYPE_D"},
       {"@PJL SET STAPLE=68<0D><0A>", "@PJL SET PUNCH=0<0D><0A>"}},
      // The rules move the first-edge positions to the second edge.
      {"landscape",
       "dmOrientation=2",
       {"2 holes, top", "None", "2 holes, right"},
       {"One at the top", "None", "One in the middle", "Two in the middle", "Top right",
        "Two at the top", "Two at the left"},
       {"tdmPunchType TDMPUNCHTYPE_2 TDMPUNCHTYPE_3",
        "tdmStapleType TDMSTAPLETYPE_QUOTE TDMSTAPLETYPE_D"},
       {"@PJL SET STAPLE=68<0D><0A>", "@PJL SET PUNCH=3<0D><0A>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Scratch("finishing.dm");
    const ToolRun set = OnRootInProcess("settings set --printer 'TAVO Demo' -o '" + in + "' " +
                                        c.request + " tdmFuncSelectPunch=1 tdmFuncSelectStaple=1");
    ASSERT_EQ(set.code, 0) << set.err;
    // A select finds an entry only by its whole text.
    std::string script = "show 2102 2100\n";
    for (const std::string& text : c.punches) script += "select 2102 \"" + text + "\"\n";
    for (const std::string& text : c.staples) script += "select 2100 \"" + text + "\"\n";
    const std::string path = Scratch("finishing.script");
    WriteFile(path, script + "press ok\n");
    const std::string out = Scratch("finished.dm");
    const ToolRun r = OnRootInProcess("ui dialog --printer 'TAVO Demo' 1004 --devmode '" + in +
                                      "' --script '" + path + "' -o '" + out + "'");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    std::map<std::string, std::string> opened;  // control -> its first line's selection
    std::vector<std::string> changes;
    for (const std::vector<std::string>& w : Words(r.out)) {
      std::string line;
      for (const std::string& s : w) line += (line.empty() ? "" : " ") + s;
      if (w.size() > 5 && w[0] == "control" && (w[1] == "2102" || w[1] == "2100") &&
          !opened.count(w[1]))
        opened[w[1]] = line.substr(line.find("sel="));
      if (w.size() == 3 && (w[0] == "tdmPunchType" || w[0] == "tdmStapleType"))
        changes.push_back(line);
    }
    const auto chosen = [](const std::vector<std::string>& entries) {
      return "of=" + std::to_string(entries.size()) + " \"" + entries.front() + "\"";
    };
    EXPECT_TRUE(opened["2102"].ends_with(chosen(c.punches))) << opened["2102"];
    EXPECT_TRUE(opened["2100"].ends_with(chosen(c.staples))) << opened["2100"];
    EXPECT_EQ(changes, c.changes) << r.out;
    std::vector<std::string> job;
    std::istringstream text(
        OnRootInProcess("jobtext --printer 'TAVO Demo' --devmode '" + out + "' JobStart").out);
    for (std::string line; std::getline(text, line);)
      if (line.rfind("@PJL SET STAPLE=", 0) == 0 || line.rfind("@PJL SET PUNCH=", 0) == 0)
        job.push_back(line);
    EXPECT_EQ(job, c.job);
  }
}

TEST_F(TavoUiPagesShown, ThePresetPageShowsAndTakesCopiesOrientationAndColour) {
  struct Case {
    const char* name = "";
    const char* request = "";  // settings of the devmode the sheet opens on
    const char* steps = "";    // script lines before `show` and OK
    const char* copies = "";   // 2029 at `show`
    const char* orientation = "";
    const char* colour = "Colour";  // 2035 at `show`
    std::vector<std::string> changes{};
  };
  const Case cases[] = {
      {.name = "as the printer has it", .copies = "1", .orientation = "Portrait"},
      {.name = "a request",
       .request = "dmCopies=7 dmOrientation=2",
       .copies = "7",
       .orientation = "Landscape"},
      {.name = "three clicks up",
       .steps = "scroll TVX_IDC_PRESET_SPIN_COPIES lineup\n"
                "scroll TVX_IDC_PRESET_SPIN_COPIES lineup\n"
                "scroll TVX_IDC_PRESET_SPIN_COPIES lineup\n",
       .copies = "4",
       .orientation = "Portrait",
       .changes = {"dmCopies 1 4"}},
      {.name = "a count typed",
       .steps = "click 2029\nkey end\nkey backspace\ntype 2029 \"12\"\n",
       .copies = "12",
       .orientation = "Portrait",
       .changes = {"dmCopies 1 12"}},
      {.name = "landscape chosen",
       .steps = "select 2019 \"Landscape\"\n",
       .copies = "1",
       .orientation = "Landscape",
       .changes = {"dmOrientation TDMORIENTATION_PORTRAIT TDMORIENTATION_LANDSCAPE"}},
      {.name = "a black and white request",
       .request = "dmColor=1",
       .copies = "1",
       .orientation = "Portrait",
       .colour = "Black and white"},
      {.name = "black and white chosen",
       .steps = "select 2035 \"Black and white\"\n",
       .copies = "1",
       .orientation = "Portrait",
       .colour = "Black and white",
       .changes = {"dmColor TDMCOLOR_COLOR TDMCOLOR_MONOCHROME"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun r = SheetRun(c.request, std::string(c.steps) + "show 2029 2019 2035\npress ok\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> copies = LinesStartingWith(r.out, "control 2029 edit ");
    const std::vector<std::string> orientation = LinesStartingWith(r.out, "control 2019 combobox ");
    ASSERT_FALSE(copies.empty()) << r.out;
    const std::vector<std::string> colour = LinesStartingWith(r.out, "control 2035 combobox ");
    ASSERT_FALSE(orientation.empty()) << r.out;
    ASSERT_FALSE(colour.empty()) << r.out;
    EXPECT_EQ(TextOf(colour.back()), c.colour) << r.out;
    EXPECT_NE(colour.back().find(" of=2 "), std::string::npos) << colour.back();
    EXPECT_EQ(TextOf(copies.back()), c.copies) << r.out;
    EXPECT_EQ(TextOf(orientation.back()), c.orientation) << r.out;
    EXPECT_NE(orientation.back().find(" of=2 "), std::string::npos) << orientation.back();
    const std::vector<std::string> lines = Lines(r.out);
    for (const std::string& change : c.changes)
      EXPECT_NE(std::find(lines.begin(), lines.end(), change), lines.end()) << change << "\n"
                                                                            << r.out;
    if (c.changes.empty()) {
      EXPECT_TRUE(LinesStartingWith(r.out, "dmCopies ").empty()) << r.out;
      EXPECT_TRUE(LinesStartingWith(r.out, "dmOrientation ").empty()) << r.out;
      EXPECT_TRUE(LinesStartingWith(r.out, "dmColor ").empty()) << r.out;
    }
  }
}

// The ids of the radio buttons a run printed checked, in order.
std::vector<std::string> CheckedRadios(const std::string& out) {
  std::vector<std::string> ids;
  for (const std::vector<std::string>& w : Words(out))
    if (w.size() > 5 && w[0] == "control" && w[2] == "radio" && w[5] == "checked")
      ids.push_back(w[1]);
  return ids;
}

// The Preset page's duplex buttons against the dmDuplex handed out, which
// OK derives from the duplex function and type (a long-edge type gives 3
// on a portrait page, 2 on a landscape one): a request's value checks its
// button, and a button chosen on a sheet opened at another value gives its
// own. The buttons set the duplex function and type with dmDuplex, so OK
// does not put the old value back.
TEST_F(TavoUiPagesShown, TheDuplexButtonsShowAndSetDmDuplex) {
  struct Case {
    const char* name = "";
    const char* orientation = "1";
    const char* button = "";  // the button of the value
    const char* value = "";   // dmDuplex
    const char* from = "1";   // dmDuplex as the sheet opens to choose the button
  };
  const Case cases[] = {
      {.name = "one-sided", .button = "5701", .value = "1", .from = "3"},
      {.name = "top binding", .button = "5702", .value = "2"},
      {.name = "left binding", .button = "5703", .value = "3"},
      {.name = "top binding, landscape", .orientation = "2", .button = "5702", .value = "2"},
      {.name = "left binding, landscape", .orientation = "2", .button = "5703", .value = "3"},
  };
  const std::string show = Scratch("show.script"), in = Scratch("in.dm"), out = Scratch("out.dm");
  WriteFile(show, "show 5701 5702 5703\npress cancel\n");
  // The request devmode at the case's orientation and a dmDuplex.
  const auto request = [&](const Case& c, const char* duplex) {
    return OnRootInProcess("settings set --printer 'TAVO Demo' -o '" + in +
                           "' dmOrientation=" + c.orientation + " dmDuplex=" + duplex)
        .code;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(request(c, c.value), 0);
    ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo' --devmode '" + in + "' --script '" +
                                show + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    // Each button is printed twice: as the page opens and at `show`.
    EXPECT_EQ(CheckedRadios(r.out), (std::vector<std::string>{c.button, c.button})) << r.out;

    ASSERT_EQ(request(c, c.from), 0);
    const std::string choose = Scratch("choose.script");
    WriteFile(choose, std::string("check ") + c.button + " on\npress ok\n");
    r = OnRootInProcess("ui sheet --printer 'TAVO Demo' --devmode '" + in + "' --script '" +
                        choose + "' -o '" + out + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ValueOf(TavoInProcess("devmode dump '" + out + "'").out, "dmDuplex"), c.value);
  }
}

// The second favourite ("Two-sided colour", long edge) checks the button of
// the dmDuplex it hands out, the one its long-edge type gives (not 2
// beside that type, which would show one binding on the page and give
// another at OK).
TEST_F(TavoUiPagesShown, TheFavouritesDuplexIsTheOneItsButtonShows) {
  const std::string script = Scratch("favourite-duplex.script");
  WriteFile(script, "select 2001 #1\nshow 5701 5702 5703\npress ok\n");
  const ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo' --script '" + script + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  // As the page opens, then at `show`.
  EXPECT_EQ(CheckedRadios(r.out), (std::vector<std::string>{"5701", "5703"})) << r.out;
  const std::vector<std::string> lines = Lines(r.out);
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "dmDuplex TDMDUPLEX_SIMPLEX TDMDUPLEX_HORIZONTAL"),
      lines.end())
      << r.out;
}

// The N-up texts of both libraries give the pages per sheet of their
// type's N-up kind (kinds 1-4: 2, 4, 9 and 16 pages), as the description
// says.
TEST(TavoUiLabels, NupTextsGiveTheirKindsPages) {
  std::map<int, uint64_t> values;  // option code -> tdmNUPType value
  std::istringstream names(
      tavo_test::ReadWholeFile(std::string(TAVO_SOURCE_DIR) + "/common/stg/data/value_names.txt"));
  for (std::string line; std::getline(names, line);) {
    std::istringstream w(line);
    int setting = 0, code = 0;
    uint64_t value = 0;
    if (w >> setting >> code >> value && setting == 92) values[code] = value;
  }
  ASSERT_GE(values.size(), 10u);
  const std::map<uint32_t, int> pages = {{1, 2}, {2, 4}, {3, 9}, {4, 16}};
  for (const char* file : {"/samples/res/strings_us.txt", "/samples/res/strings_jp.txt"}) {
    SCOPED_TRACE(file);
    std::istringstream in(tavo_test::ReadWholeFile(std::string(TAVO_SOURCE_DIR) + file));
    int checked = 0;
    static const std::regex row(R"re(^STRING ([0-9]+) "([0-9]+))re");
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, row)) continue;
      auto v = values.find(std::stoi(m[1]));
      if (v == values.end()) continue;
      auto p = pages.find(StgDecodeNupType(v->second));
      if (p == pages.end()) continue;
      EXPECT_EQ(std::stoi(m[2]), p->second) << line;
      ++checked;
    }
    EXPECT_GE(checked, 5);
  }
}

// A combo names each option by the string of its code. The lists the demo
// shows on its pages, among them those whose codes are their stored values
// (the output trays but the default), name every option their node lists
// in both libraries, each by its own text (the staple and punch positions
// too, not blank or as trays). No option may have code 0 or 1, which have
// no string: a text setting's default is loaded from string 0, and a
// string 1 would name the value 1 of every list that offers its stored
// values.
TEST(TavoUiLabels, ListOptionsOnThePagesHaveTheirTexts) {
  const std::string desc =
      tavo_test::ReadWholeFile(std::string(TAVO_SOURCE_DIR) + "/samples/TAVODEMO.DSC");
  // tdmOutputTrayID, tdmPunchType and tdmStapleType.
  const std::set<int> settings = {53, 120, 121};
  std::map<int, std::set<int>> codes;  // setting -> the codes its node lists
  static const std::regex name_end(R"([^A-Z0-9_])");
  for (const std::vector<std::string>& w : DataRows("/common/stg/data/value_names.txt")) {
    if (w.size() != 4 || !settings.count(std::stoi(w[0]))) continue;
    // The name as a whole word of the description.
    for (size_t at = desc.find(w[3]); at != std::string::npos; at = desc.find(w[3], at + 1)) {
      const size_t end = at + w[3].size();
      if (end < desc.size() && !std::regex_match(desc.substr(end, 1), name_end)) continue;
      codes[std::stoi(w[0])].insert(std::stoi(w[1]));
      break;
    }
  }
  ASSERT_EQ(codes.size(), settings.size());
  for (const char* file : {"/samples/res/strings_us.txt", "/samples/res/strings_jp.txt"}) {
    SCOPED_TRACE(file);
    std::map<int, std::string> strings;
    std::istringstream in(tavo_test::ReadWholeFile(std::string(TAVO_SOURCE_DIR) + file));
    static const std::regex row(R"re(^STRING ([0-9]+) "(.*)"$)re");
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_match(line, m, row)) strings[std::stoi(m[1])] = m[2];
    }
    EXPECT_EQ(strings.count(0) + strings.count(1), 0u);
    for (const auto& [setting, list] : codes) {
      std::set<std::string> texts;
      for (int code : list) {
        SCOPED_TRACE("setting " + std::to_string(setting) + " code " + std::to_string(code));
        auto s = strings.find(code);
        ASSERT_TRUE(s != strings.end() && !s->second.empty());
        EXPECT_TRUE(texts.insert(s->second).second) << s->second;
      }
    }
  }
}

// The tray labels of the initial-settings page draw their own text before
// the tray's paper: the tray's name, never a generated name of another
// control ("NUP type").
TEST_F(TavoUiPagesShown, InitialSettingsTrayLabelsNameTheirTrays) {
  const std::string script = Scratch("p1010.script");
  WriteFile(script, "page 1010\npress cancel\n");
  const ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo' --script '" + script + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  static const std::regex tray(R"(^(Tray [1-5]|Bypass tray|Large-capacity tray|Manual tray): $)");
  int labels = 0;
  for (const std::vector<std::string>& w : Words(r.out)) {
    if (w.size() < 5 || w[0] != "control" || w[4].rfind("shown", 0) != 0) continue;
    const int id = std::stoi(w[1]);
    if (id != 2410 && id != 2411 && id != 2412 && id != 2413 && id != 2538 && id != 2539 &&
        id != 2540 && id != 2566 && id != 2770)
      continue;
    std::string line;
    for (const std::string& s : w) line += s + " ";
    const std::string text = TextOf(line);
    if (text.empty()) continue;  // laid out hidden
    EXPECT_TRUE(std::regex_search(text, tray)) << id << " \"" << text << "\"";
    ++labels;
  }
  EXPECT_EQ(labels, 2);
}

}  // namespace
}  // namespace tavo_cli_test
