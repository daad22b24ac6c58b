// The resource compiler with a table of translated dialog texts: how the
// Japanese library gets the English page templates in Japanese.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/system/resource_file.h"
#include "platform/user/dialog_template.h"
#include "platform/user/menu_template.h"
#include "tests/support/whole_file.h"
#include "tests/tools/gen/generator_run.h"

namespace {

using platform::user::DialogTemplate;

// The standard Windows resource types RT_MENU and RT_DIALOG, by which Menu and Dialog look up
// their entries.
constexpr uint32_t kTypeMenu = 4;
constexpr uint32_t kTypeDialog = 5;

// Compiles small sources written by the test itself. Each test writes src.txt and texts.txt, calls
// Compile, and only then reads out.res back through Dialog or Menu, which parse the file afresh on
// each call.
class RescompTexts : public tavo_test::GeneratorRun {
 protected:
  // Replaces the copying of a data folder with an empty one. dir_ is set only after mkdtemp has
  // succeeded, so after a failure TearDown finds it empty and removes nothing.
  void SetUp() override {
    std::string dir = std::filesystem::temp_directory_path() / "tavo-texts-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
  }

  // Overwrites a file of the same name, so a test can swap one input and compile again. Binary
  // mode keeps line ends as given, among them the "\r\n" in kSource.
  void Write(const char* name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Compiles src.txt with the table texts.txt into out.res; the exit code.
  int Compile() {
    // The quotes keep a path with blanks as one argument to the shell. Standard error goes to a
    // file because std::system hands back only the status.
    const std::string cmd = std::string("'") + TAVO_RESCOMP + "' --texts '" +
                            (dir_ / "texts.txt").string() + "' '" + (dir_ / "src.txt").string() +
                            "' '" + (dir_ / "out.res").string() + "' 2>'" +
                            (dir_ / "err").string() + "'";
    const int status = std::system(cmd.c_str());
    err_ = tavo_test::ReadWholeFile(dir_ / "err");
    // A compiler that the shell cannot start gives 127 and a shell that did not exit normally
    // gives -1, so neither passes for the 0 or 1 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Answers nullopt both when out.res does not parse and when it has no dialog of this number; the
  // reason in `why` is dropped.
  std::optional<DialogTemplate> Dialog(uint16_t id) {
    const std::string bytes = tavo_test::ReadWholeFile(dir_ / "out.res");
    std::string why;
    auto file =
        platform::res::ResourceFile::Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), &why);
    if (!file) return std::nullopt;
    const platform::res::ResourceEntry* entry = file->FindExact(kTypeDialog, id, 0);
    if (entry == nullptr) return std::nullopt;
    return platform::user::ReadDialogTemplate(file->Payload(*entry), &why);
  }

  // As Dialog, for menus. The type is part of the lookup, so a menu and a dialog are told apart
  // even under one number.
  std::optional<platform::user::MenuTemplate> Menu(uint16_t id) {
    const std::string bytes = tavo_test::ReadWholeFile(dir_ / "out.res");
    std::string why;
    auto file =
        platform::res::ResourceFile::Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), &why);
    if (!file) return std::nullopt;
    const platform::res::ResourceEntry* entry = file->FindExact(kTypeMenu, id, 0);
    if (entry == nullptr) return std::nullopt;
    return platform::user::ReadMenuTemplate(file->Payload(*entry), &why);
  }

  // The full path of a file in the temporary folder, as Compile passes it. The compiler's messages
  // name files by that path, so expected messages have to be built at run time.
  std::string Src(const std::string& name) { return (dir_ / name).string(); }
};

// Each control stands for one rule: 12 has no text, 13 is hidden without an entry, 14 is hidden
// with one, 15 is shown but has no width, and 16 is two lines high so that its label can wrap.
// "Paper" and "Duplex" also appear in the menu, so one entry has to serve both templates.
constexpr char kSource[] =
    "# a page\n"
    "DIALOG 100 200 80 \"Paper\" WS_CHILD|WS_CAPTION FONT \"MS Shell Dlg\" 8\n"
    "CONTROL -1 STATIC \"Copies:\" 7 9 40 8\n"
    "CONTROL 10 BUTTON \"Duplex\" 7 20 60 10 BS_AUTOCHECKBOX|WS_TABSTOP\n"
    "CONTROL 11 BUTTON \"Say \\\"hi\\\"\" 7 34 60 14 WS_TABSTOP\n"
    "CONTROL 12 EDIT \"\" 50 7 40 12 WS_BORDER\n"
    "CONTROL 13 STATIC \"Unused\" 7 50 0 0 NOT WS_VISIBLE\n"
    "CONTROL 14 STATIC \"Hidden\" 7 50 40 8 NOT WS_VISIBLE\n"
    "CONTROL 15 STATIC \"Zero\" 7 60 0 8\n"
    "CONTROL 16 STATIC \"Name:\" 100 20 24 16\n"
    "END\r\n"
    "MENU 200\n"
    "POPUP \"Paper\"\n"
    "MENUITEM 201 \"Duplex\"\n"
    "MENUITEM SEPARATOR\n"
    "END\n"
    "END\n";

// "Unused" and "Zero" are left out on purpose, to show that they compile without an entry. Every
// entry here must match some text in kSource, since an unused one fails the compilation.
constexpr char kTable[] =
    "# texts\n"
    "\"Paper\" \"用紙\"\n"
    "\"Copies:\" \"部数:\"\n"
    "\"Duplex\" \"両面\"\n"
    "\"Say \\\"hi\\\"\" \"「やあ」\"\n"
    "\"Hidden\" \"非表示\"\n"
    "\"Name:\" \"名前を&入力:\"\n";

TEST_F(RescompTexts, TranslatesCaptionsAndControlsKeepingTheLayout) {
  Write("src.txt", kSource);
  Write("texts.txt", kTable);
  ASSERT_EQ(Compile(), 0) << err_;
  // A successful run prints nothing at all, so a mere warning would fail here too.
  EXPECT_EQ(err_, "");
  const std::optional<DialogTemplate> d = Dialog(100);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(Utf16ToUtf8(d->caption), "用紙");
  struct Want {
    const char* text;
    int x, y;
  };
  // Hidden and empty texts need no entry; a hidden one with an entry is
  // translated all the same. The last label wraps onto its two lines: 44
  // units of text (the '&' not drawn) in 2 x 24.
  const Want want[] = {{"部数:", 7, 9}, {"両面", 7, 20},          {"「やあ」", 7, 34},
                       {"", 50, 7},     {"Unused", 7, 50},        {"非表示", 7, 50},
                       {"Zero", 7, 60}, {"名前を&入力:", 100, 20}};
  // The sizes must agree before the loop, which indexes both lists by the same i.
  ASSERT_EQ(d->controls.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Utf16ToUtf8(d->controls[i].text), want[i].text);
    EXPECT_EQ(d->controls[i].x, want[i].x);
    EXPECT_EQ(d->controls[i].y, want[i].y);
  }
  // The menu's pop-up and command; its separator has no text to give.
  const std::optional<platform::user::MenuTemplate> menu = Menu(200);
  ASSERT_TRUE(menu.has_value());
  ASSERT_EQ(menu->size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(menu->front().text), "用紙");
  // The separator counts as an item: the command is items[0] and the separator items[1].
  ASSERT_EQ(menu->front().items.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(menu->front().items[0].text), "両面");
}

TEST_F(RescompTexts, RefusesMissingStaleAndTooWideTextsNamingTheirLines) {
  struct Case {
    const char* name;
    std::string source;
    std::string table;
    std::vector<std::string> errors;  // each "FILE:LINE: message" once in stderr
  };
  const std::string page = "DIALOG 1 200 80 \"Page\"\n";
  const std::string page_entry = "\"Page\" \"ページ\"\n";
  // Widths count 8 units for a full-width character and 4 for the colon: "お名前を入力:" is 6 x 8 + 4 =
  // 52, over the 2 x 24 = 48 that its control holds.
  const Case cases[] = {
      {"a shown label without an entry",
       page +
           "CONTROL -1 STATIC \"Copies:\" 7 9 40 8\nCONTROL 2 BUTTON \"Apply\" 7 20 40 14\nEND\n",
       page_entry,
       {Src("src.txt") + ":2: no translation for \"Copies:\" in " + Src("texts.txt"),
        Src("src.txt") + ":3: no translation for \"Apply\" in " + Src("texts.txt")}},
      {"a caption without an entry",
       "DIALOG 1 200 80 \"Page\"\nEND\n",
       "",
       {Src("src.txt") + ":1: no translation for \"Page\" in " + Src("texts.txt")}},
      {"a menu's texts without entries",
       "MENU 1\nPOPUP \"Page\"\nMENUITEM 2 \"Copy\"\nMENUITEM SEPARATOR\nEND\nEND\n",
       "",
       {Src("src.txt") + ":2: no translation for \"Page\" in " + Src("texts.txt"),
        Src("src.txt") + ":3: no translation for \"Copy\" in " + Src("texts.txt")}},
      {"an entry no template uses",
       page + "END\n",
       page_entry + "# old\n\"Gone\" \"消えた\"\n",
       {Src("texts.txt") + ":3: \"Gone\" is used by no template"}},
      // 6 full-width characters are 48 units; the check box leaves 40 - 12.
      {"a check box's label wider than the control",
       page + "CONTROL 2 BUTTON \"Duplex\" 7 9 40 10 BS_AUTOCHECKBOX\nEND\n",
       page_entry + "\"Duplex\" \"両面印刷する\"\n",
       {Src("src.txt") + ":2: \"両面印刷する\" is 48 units wide, its control has room for 28"}},
      // Two lines of 24 units hold 48.
      {"a label too wide for the lines it wraps onto",
       page + "CONTROL -1 STATIC \"Name:\" 7 9 24 16\nEND\n",
       page_entry + "\"Name:\" \"お名前を入力:\"\n",
       {Src("src.txt") + ":2: \"お名前を入力:\" is 52 units wide, its control has room for 48"}},
      {"a table entry given twice",
       page + "END\n",
       page_entry + page_entry,
       {Src("texts.txt") + ":2: \"Page\" given twice (first at line 1)"}},
      {"a table line without its translation",
       page + "END\n",
       page_entry + "\"Page 2\"\n",
       {Src("texts.txt") + ":2: expected quoted text"}},
      {"a table line with more after it",
       page + "END\n",
       page_entry + "\"A\" \"B\" x\n",
       {Src("texts.txt") + ":2: only blanks may follow the translation"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("src.txt", c.source);
    Write("texts.txt", c.table);
    // Clears the way for the check below: an out.res found after the run can only come from this
    // run.
    std::filesystem::remove(dir_ / "out.res");
    EXPECT_EQ(Compile(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.res"));
    // The added line end makes the message match up to its last character, so extra text after it
    // fails the case.
    for (const std::string& e : c.errors) EXPECT_NE(err_.find(e + "\n"), std::string::npos) << err_;
  }
}

// A label edited in the shipped templates fails the Japanese build at its
// line, and its old entry is reported as no longer used.
TEST_F(RescompTexts, AnEditedShippedLabelNeedsItsTranslation) {
  std::string pages = tavo_test::ReadWholeFile(TAVO_RES_DATA_DIR "/pages.txt");
  const std::string old_label = "CONTROL -1 STATIC \"Copies:\"";
  const size_t at = pages.find(old_label);
  ASSERT_NE(at, std::string::npos);
  // Lines count from 1, so the label's line is one more than the line ends before it.
  const int line = 1 + static_cast<int>(std::count(pages.begin(), pages.begin() + at, '\n'));
  // Only this first occurrence changes. The old entry counts as unused only while no other
  // template text in pages.txt is "Copies:".
  pages.replace(at, old_label.size(), "CONTROL -1 STATIC \"Copies to print:\"");
  Write("src.txt", pages);
  std::string table = tavo_test::ReadWholeFile(TAVO_RES_DATA_DIR "/pages_jp_texts.txt");
  Write("texts.txt", table);
  EXPECT_EQ(Compile(), 1);
  EXPECT_NE(err_.find(Src("src.txt") + ":" + std::to_string(line) +
                      ": no translation for \"Copies to print:\" in " + Src("texts.txt") + "\n"),
            std::string::npos)
      << err_;
  EXPECT_NE(err_.find("\"Copies:\" is used by no template\n"), std::string::npos) << err_;
  // The shipped pair itself compiles.
  Write("src.txt", tavo_test::ReadWholeFile(TAVO_RES_DATA_DIR "/pages.txt"));
  // texts.txt is still the shipped table from above, so the edited label alone caused the failure.
  EXPECT_EQ(Compile(), 0) << err_;
}

}  // namespace
