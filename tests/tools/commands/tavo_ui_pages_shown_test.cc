// What a user meets on the demo printer's sheets and dialogs: every page of
// the document and device sheets and every sub-dialog opened as `tavo ui
// sheet` and `tavo ui dialog` open them, each shown control checked against
// its template (samples/res) and the page table: no generated placeholder
// or identifier for a text, a list or combo with entries and a selection,
// an edit bound to a setting showing a value, no two shown controls on top
// of each other, a caption on every dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
  std::map<int, Box> controls;  // by id; labels (-1) are left out
  std::vector<Box> all;         // every control, labels too
};

// The templates of the English library, by dialog id.
std::map<int, Template> ReadTemplates() {
  std::map<int, Template> out;
  for (const char* file : {"/samples/res/pages.txt", "/samples/res/pages_covers.txt"}) {
    std::istringstream in(ReadFile(std::string(TAVO_SOURCE_DIR) + file));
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

// Page id -> control ids the page table binds to a setting.
std::map<int, std::set<int>> BoundControls() {
  std::map<int, std::set<int>> out;
  std::istringstream in(ReadFile(std::string(TAVO_SOURCE_DIR) + "/common/stg/data/dialogs.txt"));
  int page = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.size() > 1 && w[0] == "page") page = std::stoi(w[1]);
    if (w.size() > 9 && w[0] == "ctl" && w[9] != "-") out[page].insert(std::stoi(w[2]));
  }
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

// Known faults still open, as "DIALOG CONTROL WHAT": each mended one is
// taken off, and the list only shrinks. Lists and combos whose setting the
// demo does not describe yet show no entries; the page table binds some
// edits to settings the demo leaves without a value; the custom-size
// dialog stacks its three length and width fields (one a unit) in one
// place; the preset list of the maintenance dialog draws its own rows.
const std::set<std::string> kKnownFaults = {
    "1001 2015 no value", "1001 2016 empty", "1001 2017 empty", "1002 2036 empty",
    "1002 2047 empty", "1002 2053 empty", "1002 2065 empty", "1003 2078 empty", "1003 2087 empty",
    "1003 2109 no value", "1003 2113 no value", "1003 2117 no value", "1003 2121 no value",
    "1003 2125 no value", "1003 2129 no value", "1003 2133 no value", "1004 2095 empty",
    "1004 2733 empty", "1005 2109 empty", "1005 2216 empty", "1006 2134 empty", "1006 2247 empty",
    "1007 2139 text \"PresetList0\"", "1009 2384 empty", "1010 2241 no value", "1011 2164 empty",
    "1011 2170 empty", "1011 2322 empty", "1017 2217 empty", "1019 2241 no value",
    "1019 2243 no value", "1019 2245 no value", "1019 2423 no value", "1019 2430 no value",
    "1019 2434 no value", "1019 2438 no value", "1019 2532 no value", "1019 2533 no value",
    "1022 2574 empty", "1024 2355 no value", "1025 2798 empty", "1032 2785 empty",
    "1033 2457 empty", "1041 2682 overlaps 2683", "1041 2682 overlaps 2684",
    "1041 2683 overlaps 2684", "1041 2685 overlaps 2686", "1041 2685 overlaps 2687",
    "1041 2686 overlaps 2687", "1041 2689 overlaps 2690", "1041 2689 overlaps 2691",
    "1041 2690 overlaps 2691", "1041 2692 overlaps 2693", "1041 2692 overlaps 2694",
    "1041 2693 overlaps 2694", "1041 2697 empty", "1042 2713 empty", "1043 2967 empty",
    "1044 2992 empty", "4004 2520 empty", "4010 2256 empty", "4013 3075 empty", "4016 2852 empty",
    "4016 2921 empty", "4020 3087 empty", "4022 3003 no value", "4022 3006 no value",
    "4022 3096 empty", "4022 3097 empty", "4024 3029 empty", "4030 3112 empty", "4031 2181 empty",
    "4034 2198 empty",
};

class TavoUiPagesShown : public TavoDemoMachine {
 protected:
  // The faults of one run's pages or dialog, as "DIALOG CONTROL WHAT".
  void Check(const std::string& out, std::vector<std::string>* faults) const {
    static const std::map<int, Template> templates = ReadTemplates();
    static const std::map<int, std::set<int>> bound = BoundControls();
    static const std::regex placeholder(
        R"(^(Control|Choice) [0-9]+:?$|TVX_|IDC_|IDD_|[A-Z]{2,}_[A-Z0-9_]+|PresetList[0-9])");
    static const std::regex counts(R"( sel=(-?[0-9]+) of=([0-9]+) )");
    int dialog = 0;
    std::map<int, std::set<int>> shown;  // dialog -> ids of its shown controls
    for (const std::vector<std::string>& w : Words(out)) {
      if (w.size() < 2) continue;
      if (w[0] == "page" || w[0] == "opened") {
        dialog = std::stoi(w[1]);
        auto t = templates.find(dialog);
        if (t == templates.end() || t->second.caption.empty())
          faults->push_back(std::to_string(dialog) + " - no caption");
        continue;
      }
      if (w[0] != "control" || w.size() < 5 || w[4].rfind("shown", 0) != 0) continue;
      const int id = std::stoi(w[1]);
      const std::string& cls = w[2];
      shown[dialog].insert(id);
      auto t = templates.find(dialog);
      if (t != templates.end()) {
        auto c = t->second.controls.find(id);
        if (c != t->second.controls.end() && Hidden(c->second)) continue;
      }
      std::string line;
      for (const std::string& s : w) line += s + " ";
      const std::string text = TextOf(line);
      const std::string at = std::to_string(dialog) + " " + w[1] + " ";
      if (std::regex_search(text, placeholder)) faults->push_back(at + "text \"" + text + "\"");
      const bool enabled = w[4].find("enabled") != std::string::npos;
      std::smatch m;
      if ((cls == "combobox" || cls == "listbox") && enabled && std::regex_search(line, m, counts) &&
          (m[2] == "0" || m[1] == "-1"))
        faults->push_back(at + "empty");
      auto b = bound.find(dialog);
      if (cls == "edit" && enabled && text.empty() && b != bound.end() && b->second.count(id))
        faults->push_back(at + "no value");
    }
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
};

TEST_F(TavoUiPagesShown, EveryPageAndDialogShowsNamedLiveControls) {
  // The pages of both sheets and the sub-dialogs, from the page table.
  std::vector<std::string> document, device;
  std::vector<std::pair<std::string, bool>> dialogs;  // id, ends with OK
  for (const std::vector<std::string>& w : Words(Tavo("ui pages").out)) {
    if (w.size() < 4 || w[0] != "page") continue;
    const unsigned long flags = std::stoul(w[3], nullptr, 16);
    if (flags & 0x1) document.push_back(w[2]);
    if (flags & 0x2) device.push_back(w[2]);
    // Sub-dialogs, not the file dialogs.
    if ((flags & 0x4) && !(flags & 0xbf00)) dialogs.push_back({w[1], false});
  }
  ASSERT_GE(document.size(), 5u);
  ASSERT_GE(device.size(), 2u);
  ASSERT_GE(dialogs.size(), 20u);
  std::vector<std::string> faults;
  for (const auto& [pages, flag] : {std::pair{&document, ""}, std::pair{&device, " --device"}}) {
    std::string script;
    for (const std::string& p : *pages) script += "page " + p + "\n";
    script += "press cancel\n";
    const std::string path = Scratch("pages.script");
    WriteFile(path, script);
    const ToolRun r =
        OnRoot(std::string("ui sheet --printer 'TAVO Demo'") + flag + " --script '" + path + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(LinesStartingWith(r.out, "page ").size(), pages->size()) << r.out;
    Check(r.out, &faults);
  }
  const std::string cancel = Scratch("cancel.script"), ok = Scratch("ok.script");
  WriteFile(cancel, "press cancel\n");
  WriteFile(ok, "press ok\n");
  for (const auto& [id, unused] : dialogs) {
    ToolRun r = OnRoot("ui dialog --printer 'TAVO Demo' --script '" + cancel + "' " + id);
    // A few dialogs have no Cancel button.
    if (r.code != 0) r = OnRoot("ui dialog --printer 'TAVO Demo' --script '" + ok + "' " + id);
    ASSERT_EQ(r.code, 0) << id << ": " << r.err;
    Check(r.out, &faults);
  }
  std::vector<std::string> open;
  for (const std::string& f : faults)
    if (!kKnownFaults.count(f)) open.push_back(f);
  std::string all;
  for (const std::string& f : open) all += f + "\n";
  EXPECT_TRUE(open.empty()) << open.size() << " faults:\n" << all;
  // The list only shrinks: a fault mended leaves it, so it cannot come back
  // unseen.
  std::string mended;
  for (const std::string& f : kKnownFaults)
    if (std::find(faults.begin(), faults.end(), f) == faults.end()) mended += f + "\n";
  EXPECT_TRUE(mended.empty()) << "mended, drop from the known faults:\n" << mended;
}


// The sample scripts that change a setting on a page and end with OK, each
// with the changes the written devmode holds against the printer's.
TEST_F(TavoUiPagesShown, PageScriptsEndingWithOkWriteTheirSettings) {
  struct Case {
    const char* script;
    std::vector<std::string> changes;  // lines of the run's changes, each present
  };
  const Case cases[] = {
      {"a3-duplex.script",
       {"dmPaperSize TDMPAPERSIZE_A4 TDMPAPERSIZE_A3",
        "dmDuplex TDMDUPLEX_SIMPLEX TDMDUPLEX_HORIZONTAL"}},
      {"edit-stamp.script",
       {"tdmFuncSelectWaterMark TDMFUNCSELECTWATERMARK_OFF TDMFUNCSELECTWATERMARK_ON",
        "wdmWmCharName \"\" \"Confidential\""}},
      {"copies.script", {"dmCopies 1 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string out = Scratch("out.dm");
    const ToolRun r = OnRoot("ui sheet --printer 'TAVO Demo' --script '" +
                             std::string(TAVO_SOURCE_DIR) + "/samples/ui/" + c.script + "' -o '" +
                             out + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "result ok");
    for (const std::string& change : c.changes)
      EXPECT_NE(std::find(lines.begin(), lines.end(), change), lines.end()) << change << "\n"
                                                                            << r.out;
    EXPECT_FALSE(ReadFile(out).empty());
  }
}

}  // namespace
}  // namespace tavo_cli_test
