// `tavo ui change` and `tavo ui dialog`: settings taken through the rule
// check with the script answering its message, and a page's sub-dialog
// opened as a page opens it, kept or rolled back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

using TavoUiChange = TavoDemoMachine;

constexpr char kDuplexWithoutUnit[] =
    "tdmSourceOptionTypeDuplex=TDMSOURCEOPTIONTYPEDUPLEX_OFF dmDuplex=TDMDUPLEX_VERTICAL";
constexpr char kDuplexBox[] =
    "msgbox \"TAVO Demo\" warning,okcancel \"Two-sided printing needs the duplex unit, and paper "
    "that can be printed on both sides.\" -> ";

// OK takes the duplex rule's way out (one-sided: the two-sided request is
// refused); Cancel keeps what was asked for.
TEST_F(TavoUiChange, RuleMessagesTakeTheScriptsAnswer) {
  for (const char* answer : {"cancel", "ok"}) {
    SCOPED_TRACE(answer);
    const std::string duplex = std::string(answer) == "ok"
                                   ? "refused dmDuplex=TDMDUPLEX_VERTICAL"
                                   : "dmDuplex TDMDUPLEX_SIMPLEX TDMDUPLEX_VERTICAL";
    // OK runs the rule's actions (duplex back to one-sided), Cancel none.
    const std::string answer_line = std::string("answer ") + answer +
                                    ": the rule's actions changed " +
                                    (std::string(answer) == "ok" ? "1 setting" : "nothing");
    const std::string script = Scratch(std::string(answer) + ".txt");
    WriteFile(script, std::string("answer ") + answer + "\n");
    const std::string out = Scratch(std::string(answer) + ".dm");
    const ToolRun r = OnRootInProcess("ui change --printer \"TAVO Demo\" --script '" + script +
                                      "' -o '" + out + "' " + kDuplexWithoutUnit);
    ASSERT_EQ(r.code, 0) << r.err;
    // Change lines name the values; the answer's line says what it did.
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{"tdmSourceOptionTypeDuplex TDMSOURCEOPTIONTYPEDUPLEX_ON "
                                        "TDMSOURCEOPTIONTYPEDUPLEX_OFF",
                                        std::string(kDuplexBox) + answer, answer_line, duplex}));
    EXPECT_FALSE(tavo_test::ReadWholeFile(out).empty());
  }
}

// A scale outside 25-400 % meets its rule: the illegal-scale message, and
// the answer brings it to the nearest limit. A value the setting cannot
// hold whole is no value a page could store: one error line, nothing
// written (70000 is not cut to 4464, nor 99999 to 34463).
TEST_F(TavoUiChange, AnIllegalScaleMeetsItsRuleAndNoNumberIsCut) {
  const std::string script = Scratch("ok.txt");
  WriteFile(script, "answer ok\n");
  const std::string out = Scratch("scale.dm");
  const ToolRun scale = OnRootInProcess("ui change --printer \"TAVO Demo\" --script '" + script +
                                        "' -o '" + out + "' tdmScaleH=999");
  ASSERT_EQ(scale.code, 0) << scale.err;
  EXPECT_EQ(Lines(scale.out),
            (std::vector<std::string>{
                "msgbox \"TAVO Demo\" warning,ok \"The scale must be from 25 % to 400 %.\" -> ok",
                "answer ok: the rule's actions changed 1 setting", "refused tdmScaleH=999",
                "tdmScaleH 100 400"}));
  for (const char* word : {"tdmScaleH=70000", "wdmWmFontPoint=99999", "tdmScaleH=-70000"}) {
    SCOPED_TRACE(word);
    std::filesystem::remove(out);
    const ToolRun r = OnRootInProcess("ui change --printer \"TAVO Demo\" --script '" + script +
                                      "' -o '" + out + "' dmCopies=2 " + word);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("tavo: the value of '") + word + "' does not fit its member\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(TavoUiChange, ABoxWithoutAnAnswerFailsAndWritesNothing) {
  const std::string out = Scratch("none.dm");
  const ToolRun r =
      OnRootInProcess("ui change --printer \"TAVO Demo\" -o '" + out + "' " + kDuplexWithoutUnit);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("(no script):1: message box"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("has no answer"), std::string::npos) << r.err;
  EXPECT_TRUE(tavo_test::ReadWholeFile(out).empty());
}

TEST_F(TavoUiChange, DialogsOpenAsTheirPagesOpenThem) {
  const std::string ok = Scratch("ok.txt");
  WriteFile(ok, "press ok\n");
  const ToolRun r = OnRootInProcess("ui dialog --printer \"TAVO Demo\" 4004 --script '" + ok + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "opened 4004 TVX_IDD_DIALOG_USER_TTF");
  EXPECT_EQ(lines[1], "dialog 4004 TVX_IDD_DIALOG_USER_TTF \"User fonts\"");
  EXPECT_EQ(lines.back(), "closed 4004 TVX_IDD_DIALOG_USER_TTF ok");

  // A nested page opens the nested sheet, here cancelled.
  const std::string cancel = Scratch("cancel.txt");
  WriteFile(cancel, "press cancel\n");
  const ToolRun nested = OnRootInProcess(
      "ui dialog --printer \"TAVO Demo\" TVX_IDD_DIALOG_USER_BALANCE --script '" + cancel + "'");
  ASSERT_EQ(nested.code, 0) << nested.err;
  EXPECT_EQ(Lines(nested.out).front(), "opened 1038 TVX_IDD_DIALOG_USER_BALANCE");
  EXPECT_EQ(Lines(nested.out).back(), "closed 1038 TVX_IDD_DIALOG_USER_BALANCE cancel");

  // Without a script the dialog opens, is pictured and ends with Cancel,
  // as a sheet does (it once waited for input and ended with a script
  // error): a look at a dialog needs no script. A file dialog's page ends
  // the same way.
  const std::string pictures = Scratch("png");
  for (const char* page : {"4004", "4001"}) {
    SCOPED_TRACE(page);
    const ToolRun looked = OnRootInProcess(std::string("ui dialog --printer \"TAVO Demo\" ") +
                                           page + " --png '" + pictures + "'");
    ASSERT_EQ(looked.code, 0) << looked.err;
    EXPECT_EQ(Lines(looked.out).back().rfind(std::string("closed ") + page + " ", 0), 0u)
        << looked.out;
    EXPECT_TRUE(Lines(looked.out).back().ends_with(" cancel")) << looked.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(pictures + "/dialog-" + page + ".png"));
  }
  ExpectRefused(OnRootInProcess("ui dialog --printer \"TAVO Demo\" 9999"), "no page 9999", 1);
  ExpectRefused(OnRootInProcess("ui dialog --printer \"TAVO Demo\" 1001"),
                "page 1001 is not opened as a sub-dialog", 1);
}

// The hidden-function dialog's three switch boxes: OK keeps the job-merge
// switches in printer data and, with the disk limit switched on, asks for
// the limit in its own dialog first.
TEST_F(TavoUiChange, HiddenFunctionSwitchesReachPrinterData) {
  const std::string script = Scratch("hidden.txt");
  WriteFile(script, "check 2779 on\ncheck 2781 on\npress ok\ntype 3110 \"300\"\npress ok\n");
  const ToolRun r =
      OnRootInProcess("ui dialog --printer \"TAVO Demo\" 1065 --script '" + script + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  for (const char* box : {"2779 checkbox TVX_IDC_HIDDEN_FUNC_CHOICE_KMFSAVE",
                          "2780 checkbox TVX_IDD_DIALOG_HIDDEN_FUNC_OK",
                          "2781 checkbox TVX_IDD_DIALOG_HIDDEN_FUNC_CANCEL"}) {
    SCOPED_TRACE(box);
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& l) {
                        return l.starts_with(std::string("control ") + box + " shown,enabled");
                      }),
        1);
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "opened 4029 TVX_IDD_DIALOG_DISKLIMIT"),
            lines.end());
  // The run ends with the dialog and the settings it changed.
  const auto closed =
      std::find(lines.begin(), lines.end(), "closed 1065 TVX_IDD_DIALOG_HIDDEN_FUNC ok");
  ASSERT_NE(closed, lines.end());
  // The changes drop the preset the sheet opened with, and its name.
  EXPECT_EQ(std::vector<std::string>(closed + 1, lines.end()),
            (std::vector<std::string>{"tdmPresetNo TDMPRESETNO_0 TDMPRESETNO_NONE",
                                      "tdmHidden2Func3 TDMHIDDEN2FUNC3_OFF TDMHIDDEN2FUNC3_ON",
                                      "tdmHidden2Func5 TDMHIDDEN2FUNC5_OFF TDMHIDDEN2FUNC5_ON",
                                      "tdmDiskSpace 0 300", "wdmPresetName \"Standard\" \"\"",
                                      "wdmPresetComment \"One-sided A4, one copy\" \"\""}));
  const std::string data = OnRootInProcess("printer data --printer \"TAVO Demo\"").out;
  EXPECT_EQ(LinesStartingWith(data, "KMFSave "), std::vector<std::string>{"KMFSave REG_DWORD 4 1"});
  EXPECT_EQ(LinesStartingWith(data, "KDFSave "), std::vector<std::string>{});
  EXPECT_EQ(LinesStartingWith(data, "DiskLimit "),
            std::vector<std::string>{"DiskLimit REG_DWORD 4 300"});
}

// The substitution table is no setting of the devmode: the run shows the
// table a changed row leaves, and only then; the printer's stored tables
// stay as they were.
TEST_F(TavoUiChange, TheSubstitutionPageShowsTheTableItLeaves) {
  const auto subst = [](const ToolRun& r) {
    std::vector<std::string> table;
    for (const std::string& line : Lines(r.out))
      if (line.starts_with("subst\t")) table.push_back(line);
    return table;
  };
  const ToolRun stored = OnRootInProcess("printer fonts --printer \"TAVO Demo\"");
  ASSERT_EQ(stored.code, 0) << stored.err;
  struct Case {
    const char* name = "";
    const char* script = "";
    std::vector<std::string> table{};
  };
  const Case cases[] = {
      {.name = "a face given the third printer font",
       .script = "select 2385 #1\nselect 2384 #2\npress ok\n",
       .table = {"subst\tDejaVu Sans\tPrestige Elite"}},
      {.name = "the same, cancelled", .script = "select 2385 #1\nselect 2384 #2\npress cancel\n"},
      {.name = "nothing chosen", .script = "press ok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = Scratch("ttf.txt");
    WriteFile(script, c.script);
    const ToolRun r =
        OnRootInProcess("ui dialog --printer \"TAVO Demo\" 1009 --script '" + script + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(subst(r), c.table);
    EXPECT_EQ(OnRootInProcess("printer fonts --printer \"TAVO Demo\"").out, stored.out);
  }
}

// The header and footer text dialog: the text typed, blanks and all, is
// the devmode's header and footer text; a run that starts from that devmode
// shows it again, and Cancel leaves it.
TEST_F(TavoUiChange, TheHeaderFooterTextTravelsInTheDevmode) {
  const std::string typed = Scratch("hf-type.txt");
  WriteFile(typed, "type 2667 \"  Quarterly  report \"\npress ok\n");
  const std::string dm = Scratch("hf.dm");
  const ToolRun r = OnRootInProcess("ui dialog --printer \"TAVO Demo\" 1039 --script '" + typed +
                                    "' -o '" + dm + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).front(), "opened 1039 TVX_IDD_DIALOG_INPUT_HFSTRING");
  EXPECT_EQ(LinesStartingWith(r.out, "closed "),
            std::vector<std::string>{"closed 1039 TVX_IDD_DIALOG_INPUT_HFSTRING ok"});
  EXPECT_EQ(LinesStartingWith(r.out, "tdmHFString "),
            std::vector<std::string>{"tdmHFString \"\" \"  Quarterly  report \""});

  const std::string cancel = Scratch("hf-cancel.txt");
  WriteFile(cancel, "type 2667 \"Other\"\npress cancel\n");
  const ToolRun again = OnRootInProcess("ui dialog --printer \"TAVO Demo\" 1039 --devmode '" + dm +
                                        "' --script '" + cancel + "'");
  ASSERT_EQ(again.code, 0) << again.err;
  const std::vector<std::string> edit = LinesStartingWith(again.out, "control 2667 ");
  ASSERT_EQ(edit.size(), 1u) << again.out;
  EXPECT_NE(edit[0].find("\"  Quarterly  report \""), std::string::npos) << edit[0];
  EXPECT_EQ(LinesStartingWith(again.out, "tdmHFString "), std::vector<std::string>{});
}

TEST_F(TavoUiChange, FileDialogsSaveLoadAndDelete) {
  const std::string path = "C:\\Users\\user\\Documents\\mine.kst";
  struct Case {
    const char* what = "";
    const char* page = "";
    std::string script{};
    std::string closed{};
    std::vector<std::string> tail{};  // the last lines of the run
  };
  const Case cases[] = {
      {.what = "save",
       .page = "4009",
       .script = "file \"mine\"\n",
       .closed = "closed 4009 TVX_FILESAVE cancel",
       .tail = {"file " + path, "saved " + path}},
      {.what = "read",
       .page = "4002",
       .script = "type 1152 \"\\b\\b\\b\\b\\bmine\"\npress 5002\n",
       .closed = "closed 4002 TVX_KSTOPENSAVE ok",
       .tail = {"file " + path, "loaded " + path}},
      {.what = "a parent step stays in the dialog",
       .page = "4009",
       .script = "file \"..\\\\up\"\nanswer ok\npress cancel\n",
       .closed = "closed 4009 TVX_FILESAVE cancel",
       .tail =
           {"msgbox \"TAVO Demo\" warning,ok \"This preset cannot be overwritten. Save it under "
            "another name.\" -> ok",
            "closed 4009 TVX_FILESAVE cancel"}},
      {.what = "delete",
       .page = "4002",
       .script = "type 1152 \"\\b\\b\\b\\b\\bmine\"\npress 5003\nanswer ok\n",
       .closed = "closed 4002 TVX_KSTOPENSAVE ok",
       .tail = {"file " + path, "deleted " + path}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = Scratch("file.txt");
    WriteFile(script, c.script);
    const ToolRun r = OnRootInProcess(std::string("ui dialog --printer \"TAVO Demo\" ") + c.page +
                                      " --script '" + script + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.closed), lines.end()) << r.out;
    ASSERT_GE(lines.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()),
              c.tail)
        << r.out;
  }
}

// A settings file saved in one run and loaded in another gives back what was
// saved: the load changes nothing the sheet holds (the page start's stamp 0
// stays 0, the sheet stays started), and the job's devmode is the saver's,
// but for the preset: a loaded file is none, and the one the sheet opened
// with is no longer current.
TEST_F(TavoUiChange, ASettingsFileLoadsInAnotherRunAsItWasSaved) {
  const std::string path = "C:\\Users\\user\\Documents\\trip.kst";
  const std::string script = Scratch("trip.txt");
  const std::string first = Scratch("first.dm");
  WriteFile(script, "file \"trip\"\n");
  ToolRun r = OnRootInProcess("ui dialog --printer \"TAVO Demo\" 4009 --script '" + script +
                              "' -o '" + first + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(Lines(r.out).back(), "saved " + path) << r.out;
  const std::string saved = tavo_test::ReadWholeFile(root_ + "/c/Users/user/Documents/trip.kst");
  EXPECT_NE(saved.find("\ntdmWmID=0\r\n"), std::string::npos) << saved;

  const std::string second = Scratch("second.dm");
  WriteFile(script, "type 1152 \"\\b\\b\\b\\b\\btrip\"\npress 5002\n");
  r = OnRootInProcess("ui dialog --printer \"TAVO Demo\" 4002 --script '" + script + "' -o '" +
                      second + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  const auto closed = std::find(lines.begin(), lines.end(), "closed 4002 TVX_KSTOPENSAVE ok");
  ASSERT_NE(closed, lines.end()) << r.out;
  EXPECT_EQ(std::vector<std::string>(closed + 1, lines.end()),
            (std::vector<std::string>{"tdmPresetNo TDMPRESETNO_0 TDMPRESETNO_NONE", "file " + path,
                                      "loaded " + path}));
  EXPECT_EQ(
      OnRootInProcess("settings show --printer \"TAVO Demo\" --devmode '" + second + "' tdmWmID")
          .out,
      "tdmWmID=0\n");
  std::vector<std::string> settings[2];
  for (int i = 0; i < 2; ++i) {
    settings[i] = Lines(OnRootInProcess("settings show --printer \"TAVO Demo\" --raw --devmode '" +
                                        (i == 0 ? first : second) + "'")
                            .out);
    ASSERT_GT(settings[i].size(), 100u);
  }
  ASSERT_EQ(settings[0].size(), settings[1].size());
  std::vector<std::string> differ;
  for (size_t i = 0; i < settings[0].size(); ++i)
    if (settings[0][i] != settings[1][i]) differ.push_back(settings[0][i] + " " + settings[1][i]);
  EXPECT_EQ(differ, std::vector<std::string>{"tdmPresetNo=0 tdmPresetNo=-1"});
  // And that is the devmodes' one differing byte.
  const std::string saved_first = tavo_test::ReadWholeFile(first),
                    saved_second = tavo_test::ReadWholeFile(second);
  ASSERT_EQ(saved_second.size(), saved_first.size());
  size_t bytes_differing = 0;
  for (size_t i = 0; i < saved_first.size(); ++i)
    if (saved_first[i] != saved_second[i]) ++bytes_differing;
  EXPECT_EQ(bytes_differing, 1u);
}

// A settings file saved through 4002 takes its settings package along: a
// folder of the package shape in the data folder with the bundle and the
// lists; deleting the file deletes the package.
TEST_F(TavoUiChange, ASavedSettingsFileExportsItsPackage) {
  const std::string packages = root_ + "/c/_tavo/tavo";
  const auto folders = [&] {
    std::vector<std::string> names;
    if (std::filesystem::exists(packages))
      for (const auto& e : std::filesystem::directory_iterator(packages))
        names.push_back(e.path().filename().string());
    return names;
  };
  const std::string script = Scratch("file.txt");
  WriteFile(script, "file \"office\"\n");
  ToolRun r = OnRootInProcess("ui dialog --printer \"TAVO Demo\" 4002 --script '" + script + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> made = folders();
  ASSERT_EQ(made.size(), 1u) << r.out;
  EXPECT_EQ(made[0].size(), 14u + 6u);
  EXPECT_EQ(made[0].substr(14), "office");
  std::vector<std::string> bundles;
  for (const auto& e : std::filesystem::directory_iterator(packages + "/" + made[0]))
    if (e.path().extension() == ".ksb") bundles.push_back(e.path().filename().string());
  ASSERT_EQ(bundles.size(), 1u);
  EXPECT_EQ(bundles[0].size(), 12u);
  EXPECT_EQ(bundles[0].substr(7), "1.ksb");

  WriteFile(script, "type 1152 \"\\b\\b\\b\\b\\boffice\"\npress 5003\nanswer ok\n");
  r = OnRootInProcess("ui dialog --printer \"TAVO Demo\" 4002 --script '" + script + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(folders().empty()) << r.out;
}

// A settings file whose tray differs from the tray the administrator
// locked is refused when 4002 reads it, and the message names the file.
TEST_F(TavoUiChange, ALockedSettingRefusesAFileByName) {
  const std::string script = Scratch("file.txt");
  WriteFile(script, "file \"mine\"\n");
  ASSERT_EQ(
      OnRootInProcess("ui dialog --printer \"TAVO Demo\" 4009 --script '" + script + "'").code, 0);
  const std::string file = root_ + "/c/Users/user/Documents/mine.kst";
  std::string text = tavo_test::ReadWholeFile(file);
  const size_t at = text.find("\ndmDefaultSource=");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at + 1, text.find('\r', at) - at - 1, "dmDefaultSource=0");
  WriteFile(file, text);
  ASSERT_EQ(OnRootInProcess("printer set --printer \"TAVO Demo\" tdmLock000InfoBitTray=1").code, 0);
  WriteFile(script, "type 1152 \"\\b\\b\\b\\b\\bmine\"\npress 5002\nanswer ok\n");
  const ToolRun r =
      OnRootInProcess("ui dialog --printer \"TAVO Demo\" 4002 --script '" + script + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"The settings file C:\\\\Users\\\\user\\\\Documents\\\\mine.kst could not "
                       "be loaded because some of its settings are locked by the administrator.\""),
            std::string::npos)
      << r.out;
}

// The whole loop an administrator takes: a settings file saved through
// 4002 exports its package; the package's bundle named as "DefaultKst" in
// "TAVO.ini" sets up a new printer with the same presets and quality sets,
// its files installed from the package folder (nothing copied by hand).
TEST_F(TavoUiChange, APackageNamedInTavoIniSetsUpANewPrinter) {
  ToolRun r = OnRootInProcess(
      "presets save --printer \"TAVO Demo\" --name Mine --comment Own 'C:\\_tavo\\mine.ksd'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string script = Scratch("file.txt");
  WriteFile(script, "file \"office\"\n");
  r = OnRootInProcess("ui dialog --printer \"TAVO Demo\" 4002 --script '" + script + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string packages = root_ + "/c/_tavo/tavo";
  std::string bundle;
  for (const auto& folder : std::filesystem::directory_iterator(packages))
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
      if (e.path().extension() == ".ksb")
        bundle = "C:\\_tavo\\tavo\\" + folder.path().filename().string() + "\\" +
                 e.path().filename().string();
  ASSERT_FALSE(bundle.empty());
  WriteFile(root_ + "/c/Windows/System32/TAVO.ini", "[Second]\r\nDefaultKst=" + bundle + "\r\n");
  r = OnRootInProcess("printer add Second");
  ASSERT_EQ(r.code, 0) << r.err;

  // Names (and comments) of each list, without the files, which differ.
  const auto names = [&](const std::string& command) {
    const ToolRun list = OnRootInProcess(command);
    EXPECT_EQ(list.code, 0) << list.err;
    std::vector<std::string> out;
    for (const std::string& line : Lines(list.out)) {
      if (line.rfind("count ", 0) == 0) {
        out.push_back(line);
        continue;
      }
      out.push_back(line.substr(0, line.rfind('\t')));
    }
    return out;
  };
  const std::vector<std::string> presets = names("presets list --printer \"TAVO Demo\"");
  EXPECT_NE(std::find(presets.begin(), presets.end(), "2\tMine\tOwn"), presets.end());
  EXPECT_EQ(names("presets list --printer Second"), presets);
  EXPECT_EQ(names("quality list --printer Second"), names("quality list --printer \"TAVO Demo\""));
}

}  // namespace
}  // namespace tavo_cli_test
