// Row 0 of the feature module table, presets: the list helpers (search by
// name, clashes, swaps, removal), the maintenance dialog's moves, deletes,
// imports and availability, the save dialog's checks in order, the combo
// refresh, the change button and the icon list's menu, the refocus, and
// every control of the row's pages, reached through the page engine's
// walk.
#include "ui64/dialogs/dlg_preset_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/devmode/group_answers.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/group_rows.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/window_paint.h"
#include "platform/system/module.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/ui64/dialogs/dlg_fixture.h"
#include "tests/ui64/ui_box_answers.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

using ui_testing::BoxLine;

// The cases hold their texts as UTF-8 while the settings and window calls take UTF-16, so texts go
// in through this conversion and come back through the one below for comparing.
std::u16string U(const std::string& s) { return Utf8ToUtf16(s); }
std::string N(std::u16string_view s) { return Utf16ToUtf8(std::u16string(s)); }

// These texts are compared character for character inside the expected box lines, so a reworded
// message in the dialogs needs the same change here.
constexpr char kReadOnly[] = "This preset cannot be overwritten. Save it under another name.";
constexpr char kEmpty[] = "Enter a name for the preset.";
constexpr char kOverwrite[] = "A preset with this name already exists. Overwrite it?";
// The cases below pin the number at its edge: a list of 15 takes one more preset, a list of 16
// takes none.
constexpr char kFull[] = "No more than 16 presets can be registered.";
constexpr char kUsed[] = "This name is already used by another preset. Enter another name.";
constexpr char kUnusable[] = "The file cannot be used. Check its name and type.";
constexpr char kDelete[] = "Delete the selected preset?";

// Boxes answered from a queue and the menu answered with `menu_answer`.
class Answers : public ui_testing::ScopedBoxAnswers {
 public:
  // The choices offered are ignored here. With the answer left at 0 the recorded menu line ends in
  // "cancel", and an answer naming a greyed choice is recorded as "cancel" too, which the icon
  // list test relies on.
  int AnswerMenu(const std::vector<MenuChoice>&) override { return menu_answer; }
  int menu_answer = 0;
};

// Drives the preset row through the context alone, without opening its pages. A test usually
// builds a list with MakeList, sets the current code or the maintenance selection, sends a command
// through the control walk, and then reads the result back from the private ini file and the
// settings. The list in the ini file, the current preset code and the maintenance selection are
// three separate states, so a test has to set each one it depends on.
class DlgPresetModule : public dlg_testing::DlgRowTest {
 protected:
  void SetUp() override {
    DlgRowTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so without this check
    // the lines below would go on with a context that may not be there.
    if (HasFatalFailure()) return;
    // Chosen and the cancelled-change test write straight into this block, so it has to exist
    // before any test body runs.
    block_ = UiEnsureStateBlock(ctx_);
    ASSERT_NE(block_, nullptr);
    WCHAR data[kEnvPathChars] = {};
    ASSERT_NE(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
    data_ = data;
    // The call makes the parents of a path, so a made-up last part is added to have the data
    // directory itself created.
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(data_ + u"\\x")));
    ini_ = EnvGetPrivateIniPath(ctx_);
    section_ = EnvGetListSectionName(ctx_);
  }

  // The lookup hands out a const definition, but the availability and menu tests change its state
  // bits, hence the cast. An unknown page or id pair gives null, which is what the page test
  // checks for.
  StgControlDef* Ctl(uint16_t page, uint16_t id) {
    return const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, Page(page), id));
  }
  // A command of a control through the control-event walk.
  int Press(uint16_t page, uint16_t id, WORD code = BN_CLICKED) {
    // The event goes straight into the walk with no window handle, so it works with the page
    // closed. The result is the walk's own answer: 1 when the row has finished with the command, 0
    // when handling goes on.
    return UiModuleControlEvent(ctx_, Page(page), Ctl(page, id), WM_COMMAND, Command(id, code), 0);
  }

  std::u16string File(const std::string& name) { return data_ + u"\\" + U(name); }
  // A settings file the engine takes, with its name and comment.
  void SaveFile(const std::u16string& path, const std::string& name, const std::string& comment) {
    // The file is written from the context's current settings, so this overwrites the context's
    // own preset name and comment. After MakeList({"A", "B"}) the name setting holds "B", and a
    // later "A" there proves that entry 0 was really applied.
    SetText(kStgIdPresetName, name);
    SetText(kStgIdPresetComment, comment);
    ASSERT_TRUE(EnvSaveSettingsFile(ctx_->printer, path.c_str(), kEnvFilePreset, ctx_));
  }
  void ReadOnly(const std::u16string& path) {
    // The mark lives in the preset file itself, in the section named after the printer, not in the
    // list. It therefore has to be set after MakeList has written the file.
    ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterName(ctx_), u"Readonly", u"1", path.c_str()));
  }
  // A fresh list: entry i is "p<i>.kst" with the name given.
  void MakeList(const std::vector<std::string>& names) {
    // Clearing first lets a loop of cases rebuild the list each time under the same file names
    // p0.kst, p1.kst and so on, whatever the case before it left behind.
    ASSERT_TRUE(StgClearPresetList(ctx_));
    for (size_t i = 0; i < names.size(); ++i) {
      const std::u16string path = File("p" + std::to_string(i) + ".kst");
      SaveFile(path, names[i], "C" + names[i]);
      // The comment is "C" plus the name by convention. ExpectEntriesWhole uses that to tell
      // whether a comment still belongs to its name after a move or a removal.
      ASSERT_TRUE(StgAddPresetListEntry(ctx_, path.c_str(), U(names[i]).c_str(),
                                        U("C" + names[i]).c_str()));
    }
    ASSERT_EQ(EnvGetPresetCount(ctx_), names.size());
  }
  // Reads the list as it stands in the private ini file rather than through the module. A missing
  // key and an empty value both come back as "", so an expected "" covers either.
  std::string Value(const std::string& key) {
    WCHAR text[1025] = {};
    EnvIniReadString(section_.c_str(), U(key).c_str(), u"", text, 1025, ini_.c_str());
    return N(text);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < EnvGetPresetCount(ctx_); ++i)
      names.push_back(Value("PresetList" + std::to_string(i) + "Name"));
    return names;
  }
  // Each entry's name, comment and file agree (p<i>.kst of its name).
  void ExpectEntriesWhole(const std::vector<std::string>& files) {
    // Entry 1, for example, is the three keys PresetList1, PresetList1Name and PresetList1Comment,
    // which must change places together. Files are compared only as far as the given vector
    // reaches, so an empty one checks just the names against the comments. It fits lists from
    // MakeList alone, as imported files carry other comments.
    for (uint32_t i = 0; i < EnvGetPresetCount(ctx_); ++i) {
      SCOPED_TRACE(i);
      const std::string key = "PresetList" + std::to_string(i);
      EXPECT_EQ(Value(key + "Comment"), "C" + Value(key + "Name"));
      if (i < files.size()) {
        EXPECT_EQ(Value(key), N(File(files[i])));
      }
    }
  }
  // This sets the stored setting, not the text of an edit field; the tests with windows use
  // SetDlgItemTextW for that.
  void SetText(uint32_t id, const std::string& text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), U(text).c_str()), nullptr);
  }
  std::string Text(uint32_t id) {
    WCHAR text[1025] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text, 1025);
    return N(text);
  }
  // The code is kDlgPresetBase plus the entry's index, or kDlgPresetNone when no entry is current.
  // It is independent of the maintenance selection below, which is a plain index.
  uint64_t Code() { return StgGetOptionCode(ctx_, kStgIdPresetNo); }
  int Selection() { return DlgGetMaintenanceSelection(ctx_); }
  void Choose(int s) { DlgSetMaintenanceSelection(ctx_, s); }
  // What the last file dialog chose: one path, or a folder and names.
  void Chosen(const std::u16string& folder, const std::vector<std::u16string>& names) {
    // Builds what a file dialog leaves behind. A single choice is one full path with the offset
    // just after its last backslash: "C:\d\one.kst" gives 5. Several choices are the folder, a
    // zero, each name with its own zero, and one more zero to end the list.
    std::u16string list = folder;
    WORD offset = 0;
    if (names.empty()) {
      offset = static_cast<WORD>(folder.rfind(u'\\') + 1);
    } else {
      // This zero must go in before the offset is taken, so that the offset points at the first
      // name: the folder "C:\d" has 4 characters and gives 5. A zero rather than a backslash just
      // before the offset is what marks several names.
      list.push_back(0);
      offset = static_cast<WORD>(list.size());
      for (const std::u16string& name : names) list += name + std::u16string(1, u'\0');
      list.push_back(0);
    }
    // The extra one keeps room for a closing zero after the list.
    ASSERT_LE(list.size() + 1, kStgScratchChars);
    // The whole field is cleared because a single path is copied without its terminator, and
    // because a longer choice of an earlier case would otherwise leave names behind it.
    std::fill(std::begin(block_->chosen_file), std::end(block_->chosen_file), 0);
    std::copy(list.begin(), list.end(), block_->chosen_file);
    DlgSetChosenFileNameOffset(ctx_, offset);
  }

  UiStateBlock* block_ = nullptr;
  // Held without a trailing backslash: File adds one, and Chosen is given it as the folder for
  // several names.
  std::u16string data_;
  std::u16string ini_;
  std::u16string section_;
};

// --- The row and its pages ----------------------------------------------------------------

TEST(DlgPresetModuleRow, RowZeroPutsItsEntriesBeforeTheLibrarys) {
  // The row is put together from two sources: its control and notify entries come from the dialog
  // module, its command from the shared answer rows. Replacing the whole row with the module's own
  // entries would lose the command.
  const StgGroupHandler& row = DlgGetModuleTable()[kStgGroupPresets];
  EXPECT_EQ(row.control_event, DlgPresetModuleControl);
  EXPECT_EQ(row.notify, DlgPresetModuleNotify);
  EXPECT_EQ(row.command, StgGetGroupAnswerRows()[kStgGroupPresets].command);
}

// Each id is looked up twice, in the control table and in the window built from the page's
// template. An id in one but not the other would be a handler that no control reaches, or a
// control the walk does not know.
TEST_F(DlgPresetModule, EveryControlOfTheRowIsOnItsPage) {
  struct Case {
    uint16_t page = 0;
    std::vector<uint16_t> controls{};
    uint32_t bound = 0;  // the setting of the first control, or 0
  };
  std::vector<Case> cases = {
      {.page = kDlgPresetPage,
       .controls = {kDlgPresetIconList, kDlgPresetMaintenanceButton, kDlgPresetChangeButton,
                    kDlgPresetDefaultButton, kDlgPresetUtilityButton},
       .bound = kStgIdPresetNo},
      {.page = kDlgMaintenancePage,
       .controls = {kDlgMaintenanceList, kDlgMaintenanceDelete, kDlgMaintenanceRefresh,
                    kDlgMaintenanceImport, kDlgMaintenanceExport, kDlgMaintenanceMoveBack,
                    kDlgMaintenanceMoveNext, kDlgMaintenanceName, kDlgMaintenanceComment,
                    kDlgMaintenanceStatus},
       // The maintenance list's own setting, given the preset number list.
       .bound = 1545},
      {.page = kDlgSavePresetPage, .controls = {kDlgSavePresetName, IDOK}, .bound = 0},
  };
  size_t count = 0;
  const DlgPresetChoicePage* choices = DlgGetPresetChoicePages(&count);
  // The choice pages come from the module's own table, so the count is pinned here; otherwise a
  // page dropped from that table would simply go untested.
  ASSERT_EQ(count, 7u);
  for (size_t i = 0; i < count; ++i)
    cases.push_back({.page = choices[i].page,
                     .controls = {choices[i].choice, choices[i].name, choices[i].maintenance},
                     .bound = kStgIdPresetNo});
  // The sheet pages are child dialogs: a stand-in parent holds them.
  HWND parent = CreateWindowExW(0, u"STATIC", u"Sheet", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // The dialog procedure answers FALSE to everything, so what is tested is the bare template and
    // not what the module does when a page opens.
    HWND page = CreateDialogParamW(
        ctx_->resource_library, MAKEINTRESOURCEW(c.page), parent,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(page, nullptr);
    for (uint16_t id : c.controls) {
      SCOPED_TRACE(id);
      EXPECT_NE(Ctl(c.page, id), nullptr);
      EXPECT_NE(GetDlgItem(page, id), nullptr);
    }
    const StgControlDef* first = Ctl(c.page, c.controls[0]);
    ASSERT_NE(first, nullptr);
    // Binding takes the setting by the control's key.
    const StgItemRow* bound = StgFindEntryByNodeKey(&ctx_->tables, first->key);
    // A key with no item row counts as 0, which is the expected result for the save page, whose
    // name field is bound to no setting by its key.
    EXPECT_EQ(bound != nullptr ? bound->id : 0u, c.bound);
    DestroyWindow(page);
  }
}

// --- Helpers --------------------------------------------------------------------------------

TEST_F(DlgPresetModule, NamesAreFoundExactlyPreferringTheCurrentEntry) {
  // "Draft" stands at 1 and 3 and "office" differs from "Office" only in case, so the list covers
  // both the choice between equal names and the exact comparison.
  MakeList({"Office", "Draft", "office", "Draft"});
  struct Case {
    const char* name = "";
    // The preferred entry is returned only when it has the name itself. For "Draft", 3 gives 3,
    // while 2 (named "office") and 9 (past the list) fall back to the first match, 1.
    int preferred = -1;
    int found = -1;
  };
  const Case cases[] = {
      {.name = "Office", .found = 0},
      {.name = "office", .found = 2},  // case counts
      {.name = "Draft", .found = 1},
      {.name = "Draft", .preferred = 3, .found = 3},
      {.name = "Draft", .preferred = 2, .found = 1},
      {.name = "Draft", .preferred = 9, .found = 1},
      {.name = "Drafts", .found = -1},
      {.name = "", .found = -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.preferred));
    EXPECT_EQ(DlgFindPresetByName(ctx_, U(c.name).c_str(), c.preferred), c.found);
  }
  // A null name or a null context is answered like a name that is not found, with no separate
  // error value.
  EXPECT_EQ(DlgFindPresetByName(ctx_, nullptr, 0), -1);
  EXPECT_EQ(DlgFindPresetByName(nullptr, u"Office", 0), -1);
}

// The list A, B, B, A fixes the order of the search: entry 0 is compared with all later ones first
// and meets entry 3, so the result is 3 and not 2, although the two B entries lie closer together.
TEST_F(DlgPresetModule, AClashOverAllEntriesIsTheLaterOfTheFirstEqualPair) {
  struct Case {
    std::vector<std::string> names{};
    int clash = -1;
  };
  const Case cases[] = {
      {.names = {"A", "B", "C"}, .clash = -1},
      {.names = {"A", "B", "A"}, .clash = 2},
      {.names = {"A", "B", "B", "A"}, .clash = 3},
      {.names = {"A", "A"}, .clash = 1},
      {.names = {"A"}, .clash = -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.size());
    MakeList(c.names);
    // Without a page and with entry -1 the listed names are compared with each other. With a page
    // and an entry, the text in the name field is compared instead, as the clash test with windows
    // shows.
    EXPECT_EQ(DlgFindPresetNameClash(ctx_, nullptr, -1), c.clash);
  }
}

TEST_F(DlgPresetModule, ReadingAnEntryTakesItsPathNameOrComment) {
  MakeList({"Office", "Draft"});
  // The buffer is shared by all the cases, so the last three, which expect "", also show that a
  // bad index or part empties it instead of leaving "COffice" there.
  WCHAR text[kStgScratchChars] = {};
  struct Case {
    int n = 0;
    int part = 0;
    std::string text{};
  };
  const Case cases[] = {
      {.n = 1, .part = 0, .text = N(File("p1.kst"))},
      {.n = 1, .part = 1, .text = "Draft"},
      {.n = 0, .part = 2, .text = "COffice"},
      {.n = 2, .part = 1, .text = ""},
      {.n = -1, .part = 1, .text = ""},
      {.n = 0, .part = 3, .text = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.part));
    // The result is the length of the text, so an index outside the list or a part other than 0, 1
    // and 2 answers 0, just as an empty text would.
    EXPECT_EQ(DlgReadPresetEntryText(ctx_, nullptr, c.n, c.part, text),
              static_cast<int>(c.text.size()));
    EXPECT_EQ(N(text), c.text);
  }
}

// --- The maintenance dialog -----------------------------------------------------------------

TEST_F(DlgPresetModule, MovesNeverTouchEntryZero) {
  // The selection follows the moved entry: entry 2 moved up in A, B, C, D gives A, C, B, D with
  // selection 1. Entry 1 cannot go up and entry 0 cannot go down, since either would put another
  // preset in place 0.
  struct Case {
    const char* name = "";
    int selection = 0;
    uint16_t button = kDlgMaintenanceMoveBack;
    std::vector<std::string> after{};
    int selected = 0;
  };
  const Case cases[] = {
      {.name = "entry 1 up", .selection = 1, .after = {"A", "B", "C", "D"}, .selected = 1},
      {.name = "entry 0 down",
       .selection = 0,
       .button = kDlgMaintenanceMoveNext,
       .after = {"A", "B", "C", "D"},
       .selected = 0},
      {.name = "the first movable down",
       .selection = 1,
       .button = kDlgMaintenanceMoveNext,
       .after = {"A", "C", "B", "D"},
       .selected = 2},
      {.name = "entry 2 up", .selection = 2, .after = {"A", "C", "B", "D"}, .selected = 1},
      {.name = "the last up", .selection = 3, .after = {"A", "B", "D", "C"}, .selected = 2},
      {.name = "the last down",
       .selection = 3,
       .button = kDlgMaintenanceMoveNext,
       .after = {"A", "B", "C", "D"},
       .selected = 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeList({"A", "B", "C", "D"});
    Choose(c.selection);
    // The row answers 1 even where nothing can move, so a refused move shows only in the unchanged
    // order and selection.
    EXPECT_EQ(Press(kDlgMaintenancePage, c.button), 1);
    EXPECT_EQ(Names(), c.after);
    EXPECT_EQ(Selection(), c.selected);
    // Path, name and comment move together.
    std::vector<std::string> files;
    // Each letter leads back to the file it was made with: 'C' - 'A' is 2, hence p2.kst. For A, C,
    // B, D the files must then read p0, p2, p1, p3.
    for (const std::string& name : c.after)
      files.push_back("p" + std::to_string(name[0] - 'A') + ".kst");
    ExpectEntriesWhole(files);
  }
}

// The Delete button's description node asks first (the demo's
// confirmation, OK and Cancel): only OK deletes; entry 0 and a selection
// past the list are never asked about.
TEST_F(DlgPresetModule, DeletesKeepTheIndexOrTakeTheNewLast) {
  // The question belongs to the node bound to the button, so the page table has to be bound before
  // the first press for the confirmation to appear.
  ASSERT_GE(UiBindPageTable(ctx_, nullptr), 0);
  ASSERT_NE(Ctl(kDlgMaintenancePage, kDlgMaintenanceDelete)->bound_node, nullptr);
  struct Case {
    const char* name = "";
    int selection = 0;
    int answer = IDOK;
    std::vector<std::string> boxes{};
    std::vector<std::string> after{};
    int selected = 0;
  };
  const std::vector<std::string> asked = {BoxLine("question,okcancel", kDelete, "ok")};
  const Case cases[] = {
      {.name = "entry 0", .selection = 0, .after = {"A", "B", "C", "D"}, .selected = 0},
      {.name = "a middle one",
       .selection = 1,
       .boxes = asked,
       .after = {"A", "C", "D"},
       .selected = 1},
      {.name = "the last", .selection = 3, .boxes = asked, .after = {"A", "B", "C"}, .selected = 2},
      {.name = "past the list", .selection = 7, .after = {"A", "B", "C", "D"}, .selected = 7},
      {.name = "the confirmation refused",
       .selection = 2,
       .answer = IDCANCEL,
       .boxes = {BoxLine("question,okcancel", kDelete, "cancel")},
       .after = {"A", "B", "C", "D"},
       .selected = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeList({"A", "B", "C", "D"});
    Choose(c.selection);
    ui_testing::ScopedBoxAnswers boxes;
    // One answer is queued for every case, even where no box is expected; the comparison of the
    // recorded lines below is what shows that entry 0 and index 7 raise no question.
    boxes.answers = {c.answer};
    EXPECT_EQ(Press(kDlgMaintenancePage, kDlgMaintenanceDelete), 1);
    EXPECT_EQ(boxes.lines(), c.boxes);
    EXPECT_EQ(Names(), c.after);
    EXPECT_EQ(Selection(), c.selected);
    // No files are passed, so this checks only that names and comments have closed up together
    // after the removal.
    ExpectEntriesWhole({});
    // The removed entry's keys are gone with it.
    EXPECT_EQ(Value("PresetList" + std::to_string(c.after.size()) + "Name"), "");
    // Three names are left only when something was deleted. Deleting index 1 leaves A, C, D and
    // applies "C"; deleting index 3 moves the selection to 2 and applies "C" as well. MakeList had
    // left "D" in the name setting, so the value must come from the deletion.
    if (c.after.size() == 3) {
      EXPECT_EQ(Text(kStgIdPresetName), c.after[static_cast<size_t>(c.selected)])
          << "the selected entry is applied";
    }
  }
}

TEST_F(DlgPresetModule, ImportsAddWhatTheEngineTakes) {
  // The files are made once before the loop, while MakeList later writes only the p-numbered ones,
  // so they stay the same for all cases. An imported entry is named by the text inside its file,
  // or by the file name without its extension when that text is empty or its key is gone.
  SaveFile(File("one.kst"), "Imported", "From a colleague");
  SaveFile(File("my preset.kst"), "", "");
  SaveFile(File("two.kst"), "Second", "");
  SaveFile(File("noname.kst"), "ignored", "");
  // A null value takes the key out of the file, which is a different case from my preset.kst,
  // where the key is there but empty.
  ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterName(ctx_),
                                StgGetMemberName(&ctx_->tables, kStgIdPresetName), nullptr,
                                File("noname.kst").c_str()));
  {
    // Binary mode keeps the line ends exactly as written here on every platform.
    std::ofstream(*platform::MapPath(File("damaged.kst")), std::ios::binary)
        << "[nothing]\r\nwhat=1\r\n";
  }
  struct Case {
    const char* name = "";
    // The list is filled with this many entries first. With 15, one.kst becomes the sixteenth and
    // two.kst is turned away with the full-list box, so one import out of two succeeds. An
    // unusable file, by contrast, does not stop the next one: two.kst is still added after
    // missing.kst.
    size_t before = 1;
    std::u16string path{};
    std::vector<std::u16string> several{};
    bool plain_terminal_user = false;
    std::vector<std::string> added{};
    std::vector<std::string> boxes{};
  };
  const Case cases[] = {
      {.name = "one file", .path = File("one.kst"), .added = {"Imported"}},
      {.name = "a name with spaces, no name inside",
       .path = File("my preset.kst"),
       .added = {"my preset"}},
      {.name = "no name key", .path = File("noname.kst"), .added = {"noname"}},
      {.name = "several",
       .path = data_,
       .several = {u"one.kst", u"my preset.kst", u"two.kst"},
       .added = {"Imported", "my preset", "Second"}},
      {.name = "past 16",
       .before = 15,
       .path = data_,
       .several = {u"one.kst", u"two.kst"},
       .added = {"Imported"},
       .boxes = {BoxLine("warning,ok", kFull, "ok")}},
      {.name = "unreadable",
       .path = data_,
       .several = {u"missing.kst", u"two.kst"},
       .added = {"Second"},
       .boxes = {BoxLine("warning,ok", kUnusable, "ok")}},
      // The engine says itself that it refused the file.
      {.name = "damaged",
       .path = File("damaged.kst"),
       .boxes = {BoxLine("warning,ok",
                         "The settings file cannot be used with this printer. The previous "
                         "settings are kept.",
                         "ok")}},
      {.name = "a plain user on a terminal server",
       .path = File("one.kst"),
       .plain_terminal_user = true,
       .boxes = {BoxLine("warning,ok", kReadOnly, "ok")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeList(std::vector<std::string>(c.before, "Base"));
    StgSetTerminalServerFlag(ctx_, c.plain_terminal_user ? 1 : 0);
    // The administrator flag is off in all the cases, so the earlier ones show that a plain user
    // may import as such; the refusal needs the terminal server flag as well.
    StgSetAdminFlag(ctx_, 0);
    // The chosen files are put in place by hand and the import function is called directly, so no
    // file dialog has to be driven.
    Chosen(c.path, c.several);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {IDOK, IDOK, IDOK};
    EXPECT_EQ(DlgImportPresetFiles(ctx_, Page(kDlgMaintenancePage)),
              static_cast<int>(c.added.size()));
    // Only message boxes are compared; other lines recorded during the import are left out.
    std::vector<std::string> shown;
    for (const std::string& line : boxes.lines())
      if (line.rfind("msgbox", 0) == 0) shown.push_back(line);
    EXPECT_EQ(shown, c.boxes);
    std::vector<std::string> want(c.before, "Base");
    want.insert(want.end(), c.added.begin(), c.added.end());
    // New entries go to the end in the order chosen, behind the ones already there.
    EXPECT_EQ(Names(), want);
    // When nothing was added, the selection and the applied name are left unchecked.
    if (!c.added.empty()) {
      EXPECT_EQ(Selection(), static_cast<int>(want.size()) - 1) << "the last added is chosen";
      EXPECT_EQ(Text(kStgIdPresetName), c.added.back());
    }
  }
  // The last case leaves the flag on, so it is put back here.
  StgSetTerminalServerFlag(ctx_, 0);
}

// The button checks the count itself. The recorded lines are compared whole here, without a
// filter, so the warning must be the one thing the press brings up.
TEST_F(DlgPresetModule, TheImportButtonRefusesAFullList) {
  MakeList(std::vector<std::string>(16, "Base"));
  ui_testing::ScopedBoxAnswers boxes;
  boxes.answers = {IDOK};
  EXPECT_EQ(Press(kDlgMaintenancePage, kDlgMaintenanceImport), 1);
  EXPECT_EQ(boxes.lines(), std::vector<std::string>{BoxLine("warning,ok", kFull, "ok")});
  EXPECT_EQ(EnvGetPresetCount(ctx_), 16u);
}

// Move up needs a selection of at least 2, as entry 1 would land in place 0. Move down needs at
// least 1 and an entry behind it, delete needs at least 1, and import needs fewer than 16 entries.
// Export is available in all the cases. With 4 entries and selection 1, for example, down and
// delete are on while up is off.
TEST_F(DlgPresetModule, AvailabilityFollowsTheSelectionAndTheCount) {
  struct Case {
    int count = 0;
    int selection = 0;
    bool back = false;
    bool next = false;
    bool remove = false;
    bool load = true;
  };
  const Case cases[] = {
      {.count = 4, .selection = 0, .next = false, .load = true},
      {.count = 4, .selection = 1, .next = true, .remove = true},
      {.count = 4, .selection = 2, .back = true, .next = true, .remove = true},
      {.count = 4, .selection = 3, .back = true, .remove = true},
      {.count = 1, .selection = 0},
      {.count = 16, .selection = 15, .back = true, .remove = true, .load = false},
      {.count = 15, .selection = 5, .back = true, .next = true, .remove = true, .load = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.selection));
    MakeList(std::vector<std::string>(static_cast<size_t>(c.count), "X"));
    Choose(c.selection);
    const struct {
      uint16_t id;
      bool available;
    } buttons[] = {{kDlgMaintenanceMoveBack, c.back},
                   {kDlgMaintenanceMoveNext, c.next},
                   {kDlgMaintenanceDelete, c.remove},
                   {kDlgMaintenanceImport, c.load},
                   {kDlgMaintenanceExport, true}};
    for (const auto& b : buttons) {
      SCOPED_TRACE(b.id);
      StgControlDef* control = Ctl(kDlgMaintenancePage, b.id);
      ASSERT_NE(control, nullptr);
      // Starting greyed means the row has to take the mark away for an available button; a handler
      // that only ever greyed buttons would fail here.
      control->state = static_cast<uint16_t>(control->state | kStgControlGreyed);
      const uint16_t page = kDlgMaintenancePage;
      // The event keeps the address of the page number, so that variable has to live as long as
      // the event is in use.
      StgControlAvailabilityEvent event{control, &page, 0};
      StgBroadcastGroupEvent(ctx_, kStgEventControlAvailability, &event);
      EXPECT_EQ(event.answered, 1u);
      EXPECT_EQ((control->state & kStgControlAvailabilityMask) == kStgControlGreyed, !b.available);
    }
  }
  // Another page's control of the same id is not the row's.
  StgControlDef other{};
  other.control_id = kDlgMaintenanceDelete;
  const uint16_t page = 1002;
  StgControlAvailabilityEvent event{&other, &page, 0};
  // The row's function is called directly here, so the answer is this row's alone and not that of
  // another group reached by the broadcast.
  EXPECT_EQ(DlgPresetModuleNotify(ctx_, kStgEventControlAvailability, &event, nullptr), 0);
  EXPECT_EQ(event.answered, 0u);
}

// With three entries the valid codes run from kDlgPresetBase to kDlgPresetBase + 2. A code of base
// + 5 goes back to base and a selection of 3 goes back to 0, while the code for no preset is kept
// and not turned into entry 0.
TEST_F(DlgPresetModule, TheComboRefreshSetsAnIndexPastTheListBack) {
  MakeList({"A", "B", "C"});
  struct Case {
    uint64_t code = 0;
    int selection = 0;
    uint64_t code_after = 0;
    int selection_after = 0;
  };
  const Case cases[] = {
      {.code = kDlgPresetBase + 5, .selection = 3, .code_after = kDlgPresetBase},
      {.code = kDlgPresetBase + 2,
       .selection = 2,
       .code_after = kDlgPresetBase + 2,
       .selection_after = 2},
      {.code = kDlgPresetNone, .selection = 1, .code_after = kDlgPresetNone, .selection_after = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdPresetNo, c.code));
    Choose(c.selection);
    DlgRefreshPresetCombos(ctx_);
    EXPECT_EQ(Code(), c.code_after);
    EXPECT_EQ(Selection(), c.selection_after);
  }
}

// --- The save dialog ----------------------------------------------------------------------

TEST_F(DlgPresetModule, TheSaveChecksRunInOrder) {
  // An answer of 1 keeps the save dialog open and 0 lets OK go through. While an entry is current,
  // a name held by another entry is refused outright; with none current, the same match turns into
  // the overwrite question, and a yes makes that entry current. Typing "D" then gives base + 3,
  // the index of D.
  struct Case {
    const char* name = "";
    std::string typed{};
    int64_t current = -1;
    size_t count = 4;
    bool first_writable = false;
    bool plain_terminal_user = false;
    int answer = IDOK;
    std::vector<std::string> boxes{};
    int stays = 1;
    uint64_t code = kDlgPresetNone;
  };
  const uint64_t base = kDlgPresetBase;
  const Case cases[] = {
      {.name = "empty", .typed = "", .boxes = {BoxLine("warning,ok", kEmpty, "ok")}},
      {.name = "another entry's name while one is current",
       .typed = "B",
       .current = 3,
       .boxes = {BoxLine("warning,ok", kUsed, "ok")},
       .code = base + 3},
      {.name = "a new name overwrites the current entry",
       .typed = "New",
       .current = 3,
       .stays = 0,
       .code = base + 3},
      {.name = "the current entry is read-only",
       .typed = "New",
       .current = 2,
       .boxes = {BoxLine("warning,ok", kReadOnly, "ok")},
       .code = base + 2},
      {.name = "a new name with 16 entries",
       .typed = "New",
       .count = 16,
       .boxes = {BoxLine("warning,ok", kFull, "ok")}},
      {.name = "entry 0's name, shipped read-only",
       .typed = "A",
       .boxes = {BoxLine("warning,ok", kReadOnly, "ok")}},
      {.name = "entry 0's name, writable",
       .typed = "A",
       .first_writable = true,
       .stays = 0,
       .code = base},
      {.name = "another entry, not overwritten",
       .typed = "D",
       .answer = IDNO,
       .boxes = {BoxLine("warning,yesno", kOverwrite, "no")}},
      {.name = "another entry, overwritten",
       .typed = "D",
       .answer = IDYES,
       .boxes = {BoxLine("warning,yesno", kOverwrite, "yes")},
       .stays = 0,
       .code = base + 3},
      {.name = "a new name", .typed = "New", .stays = 0, .code = kDlgPresetNone},
      {.name = "a plain user on a terminal server",
       .typed = "New",
       .plain_terminal_user = true,
       .boxes = {BoxLine("warning,ok", kReadOnly, "ok")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names = {"A", "B", "C", "D"};
    // A count of 16 gives A, B, C, D and twelve entries named "X"; a count of 4 leaves the names
    // as they are.
    names.resize(c.count, "X");
    MakeList(names);
    // The writable case comes after cases that marked p0.kst, so it depends on MakeList writing
    // the file anew without the mark. Entry 2 is read-only in every case, which the case with
    // current 2 uses.
    if (!c.first_writable) ReadOnly(File("p0.kst"));
    ReadOnly(File("p2.kst"));
    StgSetTerminalServerFlag(ctx_, c.plain_terminal_user ? 1 : 0);
    StgSetAdminFlag(ctx_, 0);
    ASSERT_TRUE(
        StgSetOptionCode(ctx_, kStgIdPresetNo, c.current < 0 ? kDlgPresetNone : base + c.current));
    // This has to come after MakeList, because saving the list's files puts their names into the
    // same setting and would overwrite the typed one.
    SetText(kStgIdPresetName, c.typed);
    // Taken before the command so that even an accepted overwrite can be shown to leave the list
    // alone; the dialog settles only which entry is current.
    const std::vector<std::string> list = Names();
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {c.answer};
    // No control is passed, so OK reaches the row as a message of the page, by its command id
    // alone.
    EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgSavePresetPage), nullptr, WM_COMMAND, IDOK, 0),
              c.stays);
    EXPECT_EQ(boxes.lines(), c.boxes);
    EXPECT_EQ(Code(), c.code);
    EXPECT_EQ(Names(), list) << "the dialog itself writes nothing";
  }
  StgSetTerminalServerFlag(ctx_, 0);
}

// The proposal is made while the dialog is being set up. "Office" is in the list and becomes "Copy
// of Office"; "Home" is free and stays as it is. The answer 0 lets the rest of the setup go on.
TEST_F(DlgPresetModule, TheSaveDialogProposesACopyOfAUsedName) {
  MakeList({"A", "Office"});
  struct Case {
    std::string name{};
    std::string proposed{};
  };
  const Case cases[] = {
      {.name = "Office", .proposed = "Copy of Office"},
      {.name = "Home", .proposed = "Home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(kStgIdPresetName, c.name);
    EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgSavePresetPage), nullptr, WM_INITDIALOG, 0, 0),
              0);
    EXPECT_EQ(Text(kStgIdPresetName), c.proposed);
  }
  // A save-as run makes no entry current first.
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdPresetNo, kDlgPresetBase + 1));
  StgAddPendingFlags(ctx_, kUiPendingSaveAsRun);
  // Any message of the page is enough to take up the pending run, so an empty one is sent. It
  // clears the current entry along with the flag, so the run happens once.
  UiModuleControlEvent(ctx_, Page(kDlgSavePresetPage), nullptr, WM_NULL, 0, 0);
  EXPECT_EQ(Code(), kDlgPresetNone);
  EXPECT_EQ(StgGetPendingFlags(ctx_) & kUiPendingSaveAsRun, 0u);
}

// --- Page 1001 --------------------------------------------------------------------------

TEST_F(DlgPresetModule, TheChangeButtonOffersTheSaveButtonsItMay) {
  // Two independent rules meet here: "save" needs a current entry that is writable, and "save as"
  // needs room in the list. A writable entry in a list of 16 therefore gets "save" alone, and a
  // read-only one in a list of 4 gets "save as" alone.
  struct Case {
    const char* name = "";
    size_t count = 4;
    uint64_t code = kDlgPresetBase + 1;
    bool read_only = false;
    uint32_t pending = 0;
  };
  const Case cases[] = {
      {.name = "a writable entry", .pending = kUiPendingSaveAsButton | kUiPendingSaveButton},
      {.name = "a writable entry, full list", .count = 16, .pending = kUiPendingSaveButton},
      {.name = "a read-only entry", .read_only = true, .pending = kUiPendingSaveAsButton},
      {.name = "no entry", .code = kDlgPresetNone, .pending = kUiPendingSaveAsButton},
  };
  // Without the resource library the nested sheet cannot open: the flags
  // stay as the button left them.
  HMODULE library = ctx_->resource_library;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The library is put back before each list is built and taken away again just before the
    // press, so only the button's own work runs without it.
    ctx_->resource_library = library;
    MakeList(std::vector<std::string>(c.count, "X"));
    if (c.read_only) ReadOnly(File("p1.kst"));
    ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdPresetNo, c.code));
    StgAddPendingFlags(ctx_, 0);
    ctx_->resource_library = nullptr;
    EXPECT_EQ(Press(kDlgPresetPage, kDlgPresetChangeButton), 1);
    // The mask keeps the two top bits, so other pending flags do not disturb the comparison.
    EXPECT_EQ(StgGetPendingFlags(ctx_) & 0xC0000000u, c.pending);
  }
  ctx_->resource_library = library;
}

// The two watermark settings are dropped together: after a cancel the function goes from 1 to 0
// and the id from 5 to 0, while an accepted change keeps both.
TEST_F(DlgPresetModule, ACancelledChangeDropsAStampTheListLacks) {
  MakeList({"A", "B"});
  struct Case {
    DWORD accepted = 0;
    uint64_t function = 0;
    uint64_t id = 0;
  };
  const Case cases[] = {{.accepted = 0, .function = 0, .id = 0},
                        {.accepted = 1, .function = 1, .id = 5}};
  HMODULE library = ctx_->resource_library;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accepted);
    StgSetOptionCode(ctx_, kStgIdFuncSelectWaterMark, 1);
    StgSetOptionCode(ctx_, kStgIdWmID, 5);
    // The nested sheet cannot open without the library, so the result is set beforehand and the
    // button reads it as if the sheet had just closed.
    block_->accepted = c.accepted;
    ctx_->resource_library = nullptr;
    EXPECT_EQ(Press(kDlgPresetPage, kDlgPresetChangeButton), 1);
    ctx_->resource_library = library;
    EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdFuncSelectWaterMark), c.function);
    EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdWmID), c.id);
  }
}

TEST_F(DlgPresetModule, TheDefaultButtonAppliesEntryZero) {
  MakeList({"A", "B"});
  // Entry 1 is made current and MakeList has left "B" as the name, so both values checked below
  // have to change.
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdPresetNo, kDlgPresetBase + 1));
  // The row answers 0 so that the control type runs too.
  EXPECT_EQ(Press(kDlgPresetPage, kDlgPresetDefaultButton), 0);
  EXPECT_EQ(Code(), kDlgPresetBase);
  EXPECT_EQ(Text(kStgIdPresetName), "A");
}

// The utility button asks the notification library again; an answer the
// settings already hold marks nothing, so the next refresh keeps the
// current preset rather than dropping it.
TEST_F(DlgPresetModule, TheUtilityButtonLeavesUnchangedSettingsUnmarked) {
  MakeList({"A", "B"});
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdPresetNo, kDlgPresetBase + 1));
  // The marks are cleared after the setup, so that whatever is marked afterwards comes from the
  // button.
  UiClearChangeMarks(ctx_);
  EXPECT_EQ(Press(kDlgPresetPage, kDlgPresetUtilityButton), 1);
  EXPECT_EQ(UiAnySettingChanged(ctx_), 0);
  EXPECT_EQ(Code(), kDlgPresetBase + 1);
}

// A page-level message of the preset page with the pending word's
// dependent-dialog bit takes the bit away; the walk goes on (0).
TEST_F(DlgPresetModule, ThePendingDependentDialogIsTakenOnce) {
  StgAddPendingFlags(ctx_, 0);
  // The pending word carries the id of a control together with the flag bit. The check below looks
  // at the bit alone.
  StgAddPendingFlags(ctx_, kDlgPendingDependent | kDlgPresetIconList);
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgPresetPage), nullptr, WM_NULL, 0, 0), 0);
  EXPECT_EQ(StgGetPendingFlags(ctx_) & kDlgPendingDependent, 0u);
  // The utility button answers for its control type too.
  EXPECT_EQ(Press(kDlgPresetPage, kDlgPresetUtilityButton), 1);
  // Other pages' controls of the same ids are not the row's.
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(1006), nullptr, WM_COMMAND, kDlgPresetMenuChange, 0),
            0);
}

// --- Pages with windows -------------------------------------------------------------------

constexpr WCHAR kSheetClass[] = u"TavoPresetSheet";

// Adds real windows to the preset tests: a sheet to hold the pages, and painting for the lists
// that draw themselves. Each page opened with OpenPage must be ended through Close, so that the
// page's record and its window go away together.
class DlgPresetPages : public DlgPresetModule {
 protected:
  void SetUp() override {
    DlgPresetModule::SetUp();
    if (HasFatalFailure()) return;
    platform::gdi::InstallPaintProvider();
    MakeSheet(kSheetClass, DefWindowProcW, 800, 600);
  }
  // Destroying the window does not clear the handle kept in the page's record, so it is reset
  // here; otherwise later code would take the page as still open. This matters most in loops that
  // open the same page again.
  void Close(uint16_t id, HWND window) {
    DestroyWindow(window);
    Page(id)->window = nullptr;
  }
  // The texts are read into 256 characters each, so this is meant for short entries such as the
  // preset names of these tests.
  static std::vector<std::string> ComboTexts(HWND combo) {
    std::vector<std::string> texts;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      WCHAR text[256] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      texts.push_back(N(text));
    }
    return texts;
  }

  HWND sheet_ = nullptr;
};

// The maintenance dialog's list is an icon list of preset cells as tall
// as the owner-draw table says (a picture above the name): its box shows
// several of them, not one at a time.
TEST_F(DlgPresetPages, TheMaintenanceListShowsSeveralPresets) {
  MakeList({"Office", "Draft", "Booklet", "Poster"});
  HWND page = OpenPage(kDlgMaintenancePage);
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, kDlgMaintenanceList);
  ASSERT_NE(list, nullptr);
  const LRESULT cell = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
  EXPECT_EQ(cell, StgFindOwnerDrawSize(kDlgMaintenanceList)->height);
  RECT client{};
  GetClientRect(list, &client);
  // Whole cells are counted by integer division, so a partly visible fourth one adds nothing; at
  // least three must fit.
  EXPECT_GE(client.bottom / cell, 3) << client.bottom;
  Close(kDlgMaintenancePage, page);
}

TEST_F(DlgPresetPages, TheChoiceShowsTheNamesAndAppliesTheOneTaken) {
  MakeList({"Office", "Draft", "Booklet"});
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdPresetNo, kDlgPresetBase + 1));
  size_t count = 0;
  const DlgPresetChoicePage* choices = DlgGetPresetChoicePages(&count);
  for (size_t i = 0; i < count; ++i) {
    const DlgPresetChoicePage& p = choices[i];
    SCOPED_TRACE(p.page);
    // The page before this one left "Booklet" current, so each round goes back to entry 1. Without
    // that, the check for row 1 would fail from the second page on.
    ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdPresetNo, kDlgPresetBase + 1));
    HWND page = OpenPage(p.page);
    ASSERT_NE(page, nullptr);
    HWND combo = GetDlgItem(page, p.choice);
    EXPECT_EQ(ComboTexts(combo), (std::vector<std::string>{"Office", "Draft", "Booklet"}));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    // Each row carries its preset code as item data, so row 2 holds base + 2 and the handler need
    // not work out the code from the row.
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 2, 0), static_cast<LRESULT>(kDlgPresetBase + 2));
    // The user takes "Booklet": it is applied and current.
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    // Setting the selection by message sends no notification of its own, so the test sends the one
    // a user's choice would cause.
    SendMessageW(page, WM_COMMAND, Command(p.choice, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    Pump();
    EXPECT_EQ(Code(), kDlgPresetBase + 2);
    EXPECT_EQ(Text(kStgIdPresetName), "Booklet");
    WCHAR shown[64] = {};
    GetDlgItemTextW(page, p.name, shown, 64);
    EXPECT_EQ(N(shown), "Booklet") << "the name field follows";
    // The refocus message focuses the page's name field.
    SetFocus(combo);
    EXPECT_EQ(DlgSendRefocus(ctx_, Page(p.page), Ctl(p.page, p.choice), 0), 1);
    EXPECT_EQ(GetFocus(), GetDlgItem(page, p.name));
    Close(p.page, page);
  }
}

// The maintenance list draws each entry itself: the entry's name where
// the list holds its key, and the buttons under it say what they do.
TEST_F(DlgPresetPages, TheMaintenanceListShowsNamesAndItsButtonsTheirOwnLabels) {
  MakeList({"Office", "Draft"});
  HWND page = OpenPage(kDlgMaintenancePage);
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, kDlgMaintenanceList);
  ASSERT_NE(list, nullptr);
  EXPECT_NE(GetWindowLongW(list, GWL_STYLE) & LBS_OWNERDRAWFIXED, 0);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 120);
  ReleaseDC(nullptr, screen);
  // A new memory DC has a bitmap of one pixel, so one large enough for the 180 by 107 item is
  // selected before drawing.
  SelectObject(dc, bitmap);
  for (const auto& [index, name] : {std::pair<UINT, std::string>{0, "Office"}, {1, "Draft"}}) {
    SCOPED_TRACE(name);
    // Recording is switched off and on again for each entry, so the second one starts with an
    // empty record and its texts are not mixed with the first one's.
    ASSERT_TRUE(platform::gdi::RecordDrawing(dc, false));
    ASSERT_TRUE(platform::gdi::RecordDrawing(dc, true));
    // The draw request is filled in by hand and sent to the page, which draws into the recorded DC
    // instead of the screen. The item data has to be the list's own, as it would be in a real
    // request.
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_LISTBOX;
    item.CtlID = kDlgMaintenanceList;
    item.itemID = index;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = list;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 180, 107};
    item.itemData = static_cast<ULONG_PTR>(SendMessageW(list, LB_GETITEMDATA, index, 0));
    ASSERT_NE(item.itemData, 0u);
    SendMessageW(page, WM_DRAWITEM, kDlgMaintenanceList, reinterpret_cast<LPARAM>(&item));
    std::vector<std::string> texts;
    // The prefix "DrawTextW " is 10 characters long, and the word after it is the length of the
    // text drawn. "Office" must give 6 and "Draft" 5; drawing the key "PresetList0" would give 11.
    for (const std::string& line : platform::gdi::RecordedDrawing(dc))
      if (line.rfind("DrawTextW ", 0) == 0) texts.push_back(line.substr(10, line.find(' ', 10) - 10));
    // The name, not the entry's key ("PresetList0").
    EXPECT_EQ(texts, std::vector<std::string>{std::to_string(name.size())});
  }
  // The DC goes first, because a bitmap cannot be deleted while it is selected into one.
  DeleteDC(dc);
  DeleteObject(bitmap);
  struct Label {
    uint16_t id;
    const char* text;
  };
  for (const Label& l : {Label{kDlgMaintenanceMoveBack, "Move up"},
                         Label{kDlgMaintenanceMoveNext, "Move down"},
                         Label{kDlgMaintenanceDelete, "Delete..."}}) {
    WCHAR text[64] = {};
    GetDlgItemTextW(page, l.id, text, 64);
    EXPECT_EQ(N(text), l.text) << l.id;
  }
  Close(kDlgMaintenancePage, page);
}

TEST_F(DlgPresetPages, TheSaveDialogRefocusesItsNameField) {
  HWND page = OpenPage(kDlgSavePresetPage);
  ASSERT_NE(page, nullptr);
  // Starting on the OK button makes sure that the name field gets the focus from the message and
  // did not have it from opening the page.
  SetFocus(GetDlgItem(page, IDOK));
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgSavePresetPage), nullptr, kDlgMessageRefocus, 0, 0),
            1);
  EXPECT_EQ(GetFocus(), GetDlgItem(page, kDlgSavePresetName));
  Close(kDlgSavePresetPage, page);
}

TEST_F(DlgPresetPages, TheIconListMenuFollowsTheTwoButtons) {
  MakeList({"A", "B"});
  HWND page = OpenPage(kDlgPresetPage);
  ASSERT_NE(page, nullptr);
  HWND icons = GetDlgItem(page, kDlgPresetIconList);
  ASSERT_NE(icons, nullptr);
  // The menu takes its state from the page's buttons: a greyed change button gives a greyed menu
  // line, and choosing it posts nothing. The number before each text is the command the choice
  // sends.
  struct Case {
    const char* name = "";
    bool change_greyed = false;
    int menu_answer = 0;
    std::string line{};
    std::vector<WORD> posted{};
  };
  const Case cases[] = {
      {.name = "dismissed", .line = "menu 20003 \"Maintenance...\", 20002 \"Change...\" -> cancel"},
      {.name = "change chosen",
       .menu_answer = kDlgPresetMenuChange,
       .line = "menu 20003 \"Maintenance...\", 20002 \"Change...\" -> 20002",
       .posted = {kDlgPresetMenuChange}},
      {.name = "change greyed",
       .change_greyed = true,
       .menu_answer = kDlgPresetMenuChange,
       .line = "menu 20003 \"Maintenance...\", 20002 \"Change...\" grayed -> cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgControlDef* change = Ctl(kDlgPresetPage, kDlgPresetChangeButton);
    // Only the availability bits are replaced, so the control's other state stays. It is set in
    // every case, as a change made for one would carry over to the next.
    change->state = static_cast<uint16_t>((change->state & ~kStgControlAvailabilityMask) |
                                          (c.change_greyed ? kStgControlGreyed : 0));
    // Messages left from opening the page or from the case before are used up here, so the
    // commands collected below belong to this menu alone.
    Pump();
    Answers answers;
    answers.menu_answer = c.menu_answer;
    EXPECT_EQ(
        UiModuleControlEvent(ctx_, Page(kDlgPresetPage), Ctl(kDlgPresetPage, kDlgPresetIconList),
                             WM_RBUTTONDOWN, 0, MAKELPARAM(4, 4)),
        0)
        << "the list keeps its own handling";
    std::vector<std::string> menus;
    for (const std::string& line : answers.lines())
      if (line.rfind("menu ", 0) == 0) menus.push_back(line);
    EXPECT_EQ(menus, std::vector<std::string>{c.line});
    MSG msg{};
    std::vector<WORD> posted;
    // The commands are taken from the queue without being dispatched, so the choice is seen as
    // posted but the change sheet does not open.
    while (PeekMessageW(&msg, page, WM_COMMAND, WM_COMMAND, PM_REMOVE))
      posted.push_back(LOWORD(msg.wParam));
    EXPECT_EQ(posted, c.posted);
  }
  // The menu's command posts the button's.
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgPresetPage), nullptr, WM_COMMAND,
                                 kDlgPresetMenuMaintenance, 0),
            1);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, page, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  // The menu has its own command ids. Choosing maintenance there leads back to the button's id, so
  // both ways end in the same handler.
  EXPECT_EQ(LOWORD(msg.wParam), kDlgPresetMaintenanceButton);
  Close(kDlgPresetPage, page);
}

TEST_F(DlgPresetPages, AClashAfterARefreshSelectsTheLaterEntry) {
  MakeList({"A", "B", "A"});
  HWND page = OpenPage(kDlgMaintenancePage);
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, kDlgMaintenanceList);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
  // The call names the clashing entry at once, but the warning and the move of the focus are
  // posted. That leaves time to set up the box answers before the queue is run.
  EXPECT_EQ(DlgPostPresetNameClash(ctx_, page, -1), 2);
  ui_testing::ScopedBoxAnswers boxes;
  boxes.answers = {IDOK};
  Pump();
  EXPECT_EQ(boxes.lines(), std::vector<std::string>{BoxLine("warning,ok", kUsed, "ok")});
  EXPECT_EQ(Selection(), 2);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(GetFocus(), GetDlgItem(page, kDlgMaintenanceName));
  // The name field against the others: entry 1 named "A" clashes with 0.
  SetDlgItemTextW(page, kDlgMaintenanceName, u"A");
  // The entry's own listed name is left out, and the later of the two is reported. With "A" in the
  // field, entry 1 clashes with entry 0 and the result is 1; for entry 0 the other "A" is entry 2,
  // so the result is 2. With "B" in the field, entry 1 meets only its own name and gives -1.
  EXPECT_EQ(DlgFindPresetNameClash(ctx_, page, 1), 1);
  EXPECT_EQ(DlgFindPresetNameClash(ctx_, page, 0), 2);
  SetDlgItemTextW(page, kDlgMaintenanceName, u"B");
  EXPECT_EQ(DlgFindPresetNameClash(ctx_, page, 1), -1);
  Close(kDlgMaintenancePage, page);
}

TEST_F(DlgPresetPages, RenamingAnEntryWritesItUnlessItMayNot) {
  // The expected name is that of entry 1 in every case. For entry 0 the rename is passed over
  // without a box, and the check shows that the typed text did not end up in entry 1 instead.
  struct Case {
    const char* name = "";
    int selection = 1;
    std::string typed{};
    bool read_only = false;
    std::vector<std::string> boxes{};
    std::string after{};
  };
  const Case cases[] = {
      {.name = "renamed", .typed = "Renamed", .after = "Renamed"},
      {.name = "emptied",
       .typed = "",
       .boxes = {BoxLine("warning,ok", kEmpty, "ok")},
       .after = "B"},
      {.name = "read-only",
       .typed = "Renamed",
       .read_only = true,
       .boxes = {BoxLine("warning,ok", kReadOnly, "ok")},
       .after = "B"},
      {.name = "entry 0", .selection = 0, .typed = "Renamed", .after = "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeList({"A", "B"});
    if (c.read_only) ReadOnly(File("p1.kst"));
    // The selection is made before the page opens, so the page comes up with the entry to be
    // renamed already chosen.
    Choose(c.selection);
    HWND page = OpenPage(kDlgMaintenancePage);
    ASSERT_NE(page, nullptr);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {IDOK};
    SetDlgItemTextW(page, kDlgMaintenanceName, U(c.typed).c_str());
    // Leaving the field is what starts the rename, and a text set by the test does not cause that,
    // so the notification is sent by hand.
    SendMessageW(page, WM_COMMAND, Command(kDlgMaintenanceName, EN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, kDlgMaintenanceName)));
    // Posted messages are run before the boxes and the ini file are looked at, so that a warning
    // shown late is counted too.
    Pump();
    std::vector<std::string> shown;
    for (const std::string& line : boxes.lines())
      if (line.rfind("msgbox", 0) == 0) shown.push_back(line);
    EXPECT_EQ(shown, c.boxes);
    EXPECT_EQ(Value("PresetList1Name"), c.after);
    Close(kDlgMaintenancePage, page);
  }
}

}  // namespace
