// `tavo ui template --sheet` and `tavo ui filedialog`: the hosts the
// print system's sheets and the settings-file dialogs run in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

// Page 203 holds only a label, so it has nothing that can take the focus. The expected output
// below depends on these ids, captions and control texts.
constexpr char kSheetSource[] = R"(DIALOG 201 120 60 "First"
CONTROL 11 BUTTON "Check" 5 5 60 10 BS_AUTOCHECKBOX|WS_TABSTOP
END
DIALOG 202 150 90 "Second"
CONTROL 21 EDIT "text" 5 5 60 12 WS_TABSTOP|WS_BORDER
END
DIALOG 203 100 50 "Third"
CONTROL 31 STATIC "Never shown" 5 5 60 8
END
)";

// 4100 carries the name edit 1152, the file list 1120, the folder list 1121 and two combos. 4101
// leaves out the lists and combos, so a dialog run on it has to fail.
constexpr char kFileTemplate[] = R"(DIALOG 4100 260 140 "Pick a settings file"
CONTROL 1152 EDIT "" 5 5 90 12 WS_TABSTOP|WS_BORDER
CONTROL 1120 LISTBOX "" 5 20 90 60 WS_TABSTOP|LBS_HASSTRINGS
CONTROL 1121 LISTBOX "" 100 20 90 60 WS_TABSTOP|LBS_HASSTRINGS
CONTROL 1136 COMBOBOX "" 5 90 90 60 CBS_DROPDOWNLIST|CBS_HASSTRINGS|WS_TABSTOP
CONTROL 1137 COMBOBOX "" 100 90 90 60 CBS_DROPDOWNLIST|CBS_HASSTRINGS|WS_TABSTOP
CONTROL 1 BUTTON "OK" 200 5 50 14 BS_DEFPUSHBUTTON|WS_TABSTOP
CONTROL 2 BUTTON "Cancel" 200 25 50 14 WS_TABSTOP
END
DIALOG 4101 100 40 "No lists"
CONTROL 1152 EDIT "" 5 5 90 12 WS_TABSTOP|WS_BORDER
CONTROL 1 BUTTON "OK" 5 20 40 14 WS_TABSTOP
CONTROL 2 BUTTON "Cancel" 50 20 40 14 WS_TABSTOP
END
)";

// The base is TavoCli, so no demo machine is set up in advance: a test that goes through OnRoot or
// Files first calls CopyDemoMachine or MakeRoot. Tests that use only Sheet need neither.
class TavoUiHosts : public TavoCli {
 protected:
  // Both files are written again on each call, so one test can run several scripts. The text in
  // extra goes straight onto the command line and must begin with a space.
  ToolRun Sheet(const std::string& script, const std::string& extra = "") {
    const std::string source = Scratch("pages.txt");
    WriteFile(source, kSheetSource);
    const std::string path = Scratch("script.txt");
    WriteFile(path, script);
    return Tavo("ui template " + source + " 201,202,203 --sheet --script " + path + extra);
  }
  // The two .kst files and the single .txt let a filter show its effect: *.kst leaves two entries
  // of three. root_ + "/c" is what the dialog sees as drive C:.
  void MakeRoot() {
    CopyDemoMachine();
    std::filesystem::create_directories(root_ + "/c/Data/Old");
    for (const char* f : {"/c/Data/a.kst", "/c/Data/b.kst", "/c/Data/notes.txt"})
      WriteFile(root_ + f, "x");
  }
  // The mode, open or save, is the first word of args. The script's name matters too, because step
  // errors are expected to quote it as "files.txt:1".
  ToolRun Files(const std::string& args, const std::string& script) {
    const std::string path = Scratch("files.txt");
    WriteFile(path, script);
    return OnRoot("ui filedialog " + args + " --script " + path);
  }
};

TEST_F(TavoUiHosts, SheetPrintsEachPageAsItIsFirstShown) {
  // Page 201 reads unchecked because it is printed before "check 11 on" runs. That check also
  // makes the page changed, which enables Apply for the later step. Page 202 appears a second time
  // only because of "show".
  const ToolRun r = Sheet("check 11 on\npage \"Second\"\npress apply\nshow\npress ok\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "sheet - \"First\"\n"
            "page 201 - \"First\"\n"
            "control 11 checkbox - shown,enabled,focus unchecked \"Check\"\n"
            "page 202 - \"Second\"\n"
            "control 21 edit - shown,enabled,focus \"text\"\n"
            "sheet - \"First\"\n"
            "page 202 - \"Second\"\n"
            "control 21 edit - shown,enabled \"text\"\n"  // Apply has the focus
            "result 1\n");
}

TEST_F(TavoUiHosts, SheetStartPageCancelAndTrace) {
  // The start page counts from 0, so --start 2 opens the third id, 203.
  ToolRun r = Sheet("press cancel\n", " --start 2 --trace");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("msg 203 WM_NOTIFY id=0 code=PSN_SETACTIVE\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("msg 203 WM_NOTIFY id=0 code=PSN_QUERYCANCEL\n"), std::string::npos);
  EXPECT_NE(r.out.find("msg 203 WM_NOTIFY id=0 code=PSN_RESET\n"), std::string::npos);
  EXPECT_EQ(r.out.find("msg 201 "), std::string::npos) << "page 201 was never shown";
  EXPECT_EQ(Lines(r.out).back(), "result 0");

  // The pages printed before the step failed stay on standard output.
  r = Sheet("press apply\n");
  // Nothing was changed before this step, so Apply is still disabled, unlike in the test above
  // where a box was checked first.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("script.txt:1: press: the sheet's apply button is disabled"),
            std::string::npos)
      << r.err;
  // A failed step ends the run before any result line.
  EXPECT_EQ(r.out.find("result"), std::string::npos);
  r = Sheet("page 204\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("script.txt:1: page: the sheet has no page 204"), std::string::npos)
      << r.err;
}

// A page by its identifier name (page 1001 is the preset page of the
// dialog table), and a picture of the whole sheet per page shown.
TEST_F(TavoUiHosts, SheetPagesByNameAndTheirPictures) {
  CopyDemoMachine();
  const std::string source = Scratch("pages.txt");
  WriteFile(source, std::string(kSheetSource) + "DIALOG 1001 120 60 \"Presets\"\nEND\n");
  const std::string script = Scratch("script.txt");
  WriteFile(script, "page TVX_IDD_PRESET\npress cancel\n");
  // A folder that is not there yet is made.
  const std::string dir = Scratch("pictures") + "/sheet";
  const ToolRun r =
      OnRoot("ui template " + source + " 201,1001 --sheet --script " + script + " --png " + dir);
  ASSERT_EQ(r.code, 0) << r.err;
  // The leading line break makes this match a whole line. The name comes from the dialog table,
  // the caption from the template appended above.
  EXPECT_NE(r.out.find("\npage 1001 TVX_IDD_PRESET \"Presets\"\n"), std::string::npos) << r.out;
  const std::string first = tavo_test::ReadWholeFile(dir + "/page-201.png");
  const std::string second = tavo_test::ReadWholeFile(dir + "/page-1001.png");
  // A PNG file starts with an 8-byte signature whose bytes 1 to 3 are the letters "PNG".
  ASSERT_GT(first.size(), 8u);
  EXPECT_EQ(first.substr(1, 3), "PNG");
  EXPECT_EQ(second.substr(1, 3), "PNG");
  EXPECT_NE(first, second) << "each picture shows its own page";
  // The source is an existing plain file, so it cannot serve as the picture folder.
  ExpectRefused(OnRoot("ui template " + source + " 201 --sheet --png " + source), "not a folder",
                1);
}

TEST_F(TavoUiHosts, SheetRefusals) {
  const std::string source = Scratch("pages.txt");
  WriteFile(source, kSheetSource);
  // Exit code 2 marks arguments that are wrong in themselves. 299 is a well-formed id that the
  // source does not define, so it gives 1.
  ExpectRefused(Tavo("ui template " + source + " 201,202"), "several dialog ids need --sheet", 2);
  ExpectRefused(Tavo("ui template " + source + " 201,x --sheet"),
                "ID must be a dialog id from 1 to 65535, not 'x'", 2);
  ExpectRefused(Tavo("ui template " + source + " 201,299 --sheet"), "no usable dialog template 299",
                1);
}

TEST_F(TavoUiHosts, FileDialogPicksFoldersAndNames) {
  MakeRoot();
  // "old" enters the subfolder, so "..\a.kst" would lead back to an existing file, yet the dialog
  // rejects it. The answer line follows the step that raises the box. "type 2" picks the second
  // filter pair, All.
  ToolRun r = Files("open --dir 'c:\\data' --filter 'Settings|*.kst|All|*.*'",
                    "show 1121 1120\nfile \"old\"\nfile \"..\\\\a.kst\"\nanswer ok\n"
                    "file \"c:\\\\data\\\\notes.txt\" type 2\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "dialog 1536 - \"Open\"");
  // The three rows are the drive, data and old, with the current folder, row 1, selected. The file
  // list counts 2 because notes.txt does not match *.kst.
  EXPECT_NE(r.out.find("control 1121 listbox - shown,enabled sel=1 of=3 top=0 rows=3 \"data\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("control 1120 listbox - shown,enabled sel=-1 of=2 top=0 rows=2 \"\"\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("msgbox \"Open\" warning,ok \"..\\\\a.kst\\nThe file name is not valid.\" "
                       "-> ok\n"),
            std::string::npos);
  // "C:\data\" is 8 characters, so the name starts at offset 8. "notes." adds 6, which puts the
  // extension at 14.
  EXPECT_EQ(lines.back(), "file C:\\data\\notes.txt offset 8 extension 14");

  r = Files("open --multi --dir 'C:\\Data'", "file \"a.kst b.kst\"\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).back(), "files C:\\Data a.kst b.kst");

  // MakeRoot already created a.kst, so saving under that name raises the replace question, which
  // the script must answer.
  r = Files("save --dir 'C:\\Data'", "file \"a.kst\"\nanswer yes if \"replace\"\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).back(), "file C:\\Data\\a.kst offset 8 extension 10");

  // Cancelling is a normal outcome with exit code 0, unlike the dialog errors in the next test.
  r = Files("open", "press cancel\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).back(), "result cancel");
}

TEST_F(TavoUiHosts, FileDialogTemplatesErrorsAndRefusals) {
  MakeRoot();
  const std::string res = Scratch("file.txt");
  WriteFile(res, kFileTemplate);
  ToolRun r = Files("open --dir 'C:\\Data' --res " + res + " --template 4100", "file \"b.kst\"\n");
  ASSERT_EQ(r.code, 0) << r.err;
  // The id is the template's, but the title stays "Open" and not the template's own caption.
  EXPECT_EQ(Lines(r.out).front(), "dialog 4100 - \"Open\"");
  EXPECT_EQ(Lines(r.out).back(), "file C:\\Data\\b.kst offset 8 extension 10");

  // The script is empty because the failure must come from the template, not from a step.
  r = Files("open --res " + res + " --template 4101", "");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(r.out).back(), "error 0xffff");

  // The name alone has 260 characters, the whole of Windows' MAX_PATH, which also counts the
  // terminating null, so it cannot fit even before the folder is added.
  r = Files("save --dir 'C:\\Data'", "file \"" + std::string(260, 'n') + "\"\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(r.out).back(), "error 0x3002");

  ExpectRefused(Files("open --dir 'C:\\Nowhere'", "press cancel\n"), "no folder C:\\Nowhere", 1);
  ExpectRefused(Files("print", "press cancel\n"), "the dialog is open or save, not 'print'", 2);
  ExpectRefused(Files("open --template 4100", "press cancel\n"), "--res and --template go together",
                2);
  // The script has no answer line, so the message box this name raises stops the run, and the
  // error points at the step that caused it.
  r = Files("open", "file \"a.kst\"\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("files.txt:1: message box \"Open\""), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tavo_cli_test
