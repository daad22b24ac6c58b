/*
 * Runs the open and save file dialogs from call to result, with a script in the user's place. Run
 * fills an OPENFILENAMEW, starts a StepEngine on the script, makes the blocking call and gathers
 * what came back into an Outcome. Most tests are tables of cases passed through it. Message boxes
 * are checked through the lines logged in lines_, and what the hook saw through globals. Both
 * gather across runs, so a test clears them before it runs the dialog again.
 */
#include "platform/user/file_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/step_engine.h"
#include "platform/user/window.h"
#include "platform/user/window_report.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using tavo_test::UserTest;

// A template of the caller's holding the standard controls, and one
// without them.
constexpr char kTemplates[] = R"(DIALOG 300 260 140 "Settings file"
CONTROL 1152 EDIT "" 5 5 90 12 WS_TABSTOP|WS_BORDER
CONTROL 1120 LISTBOX "" 5 20 90 60 WS_TABSTOP|LBS_HASSTRINGS
CONTROL 1121 LISTBOX "" 100 20 90 60 WS_TABSTOP|LBS_HASSTRINGS
CONTROL 1136 COMBOBOX "" 5 90 90 60 CBS_DROPDOWNLIST|CBS_HASSTRINGS|WS_TABSTOP
CONTROL 1137 COMBOBOX "" 100 90 90 60 CBS_DROPDOWNLIST|CBS_HASSTRINGS|WS_TABSTOP
CONTROL 1 BUTTON "OK" 200 5 50 14 BS_DEFPUSHBUTTON|WS_TABSTOP
CONTROL 2 BUTTON "Cancel" 200 25 50 14 WS_TABSTOP
CONTROL 2897 BUTTON "All printers" 200 45 50 12 BS_AUTOCHECKBOX|WS_TABSTOP
END
DIALOG 301 100 60 "Lacking"
CONTROL 1152 EDIT "" 5 5 90 12 WS_TABSTOP|WS_BORDER
CONTROL 1 BUTTON "OK" 5 25 50 14 BS_DEFPUSHBUTTON|WS_TABSTOP
CONTROL 2 BUTTON "Cancel" 60 25 50 14 WS_TABSTOP
END
)";

// What the hook saw; with g_hook_keeps_ok it handles IDOK itself.
std::vector<std::string> g_hook;
bool g_hook_keeps_ok = false;
// With g_hook_takes_types it handles the type combo's changes itself, as a
// driver's hook does: the pattern into the name box and IDOK sent.
bool g_hook_takes_types = false;
// Set by Run for the length of one call, so that the hook can compare the pointer it is given with
// the caller's own structure.
OPENFILENAMEW* g_ofn = nullptr;
// The dialog's caption when the hook starts.
std::string g_caption;

// Records what the dialog shows it. A nonzero return from a command means the hook has dealt with
// it and the dialog does nothing more; zero lets the dialog act.
UINT_PTR CALLBACK Hook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Compares addresses, so a copy of the structure with equal contents would be logged as
    // "other".
    const bool same = reinterpret_cast<OPENFILENAMEW*>(lparam) == g_ofn;
    // The lists are filled before the hook starts.
    const LRESULT files = SendDlgItemMessageW(dialog, platform::user::kFileList, LB_GETCOUNT, 0, 0);
    g_hook.push_back(std::string("init ") + (same ? "ofn" : "other") +
                     " files=" + std::to_string(files));
    WCHAR caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    g_caption = Utf16ToUtf8(caption);
    return TRUE;
  }
  // This stands before the IDOK branch and swallows every notification of the type combo, not just
  // the change of selection.
  if (g_hook_takes_types && message == WM_COMMAND &&
      LOWORD(wparam) == platform::user::kFileTypeCombo) {
    if (HIWORD(wparam) == CBN_SELCHANGE) {
      SetDlgItemTextW(dialog, platform::user::kFileNameEdit, u"*.txt");
      // Sent, not posted: the hook is entered again for this IDOK before the call returns and logs
      // "ok *.txt" in the branch below.
      SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
    return 1;
  }
  if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
    WCHAR name[64];
    GetDlgItemTextW(dialog, platform::user::kFileNameEdit, name, 64);
    g_hook.push_back("ok " + Utf16ToUtf8(name));
    // Returning 1 keeps IDOK from the dialog, so it stays open and the script has to close it some
    // other way.
    return g_hook_keeps_ok ? 1 : 0;
  }
  return 0;
}

// Builds a small tree of files on two drives for each test and holds what Run needs besides its
// arguments: the module with the templates and the title.
class FileDialogTest : public UserTest {
 protected:
  // The hook's globals outlive a test, so they are reset here. C:\data gets two visible .kst
  // files, one of them in capitals, a .txt, a hidden .kst and a subfolder; the "files=2" in the
  // hook's log rests on that.
  void SetUp() override {
    g_hook.clear();
    g_hook_keeps_ok = false;
    g_hook_takes_types = false;
    for (const char* f :
         {"c/data/a.kst", "c/data/b.KST", "c/data/c.txt", "c/data/sub/d.kst", "d/other/e.kst"})
      root_.WriteHostFile(f, "x");
    root_.WriteHostFile("c/data/hidden.kst", "x");
    ASSERT_TRUE(SetFileAttributesW(u"C:\\data\\hidden.kst", FILE_ATTRIBUTE_HIDDEN));
    module_ = LoadSource(kTemplates);
  }

  struct Outcome {
    BOOL ok = FALSE;
    DWORD error = 0;
    std::string file;  // NULs as '|', up to the double NUL
    int offset = 0, extension = 0;
    DWORD filter_index = 0;
    // The script's own failure, kept apart from the dialog's error: a script that went wrong must
    // not pass for a dialog that refused.
    std::string run_error;
  };

  // Shows one dialog and returns its result. Windows and queue are torn down before returning, so
  // each call starts afresh. With template_id 0 the dialog's built-in layout is used; 300 and 301
  // name the templates above.
  Outcome Run(bool save, DWORD flags, const std::string& script, const char16_t* defext = nullptr,
              DWORD size = 512, int template_id = 0) {
    // One element more than the dialog is told of, so that a zero still follows when it fills the
    // buffer to nMaxFile.
    std::vector<WCHAR> buf(size + 1, 0);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hInstance = module_;
    // Pairs of label and pattern, each ended by a NUL; the literal's own terminator gives the
    // second NUL that closes the list. nFilterIndex counts pairs from 1, so 2 is the "Text" pair.
    ofn.lpstrFilter = u"Settings\0*.kst\0Text\0*.txt;*.ini\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buf.data();
    ofn.nMaxFile = size;
    ofn.lpstrInitialDir = u"C:\\data";
    ofn.Flags = flags | (template_id != 0 ? OFN_ENABLETEMPLATE : 0);
    ofn.lpstrDefExt = defext;
    // Set on every run, but it takes effect only when the flags hold OFN_ENABLEHOOK.
    ofn.lpfnHook = Hook;
    ofn.lpstrTitle = title_;
    ofn.lpTemplateName = MAKEINTRESOURCEW(static_cast<WORD>(template_id));
    g_ofn = &ofn;
    Outcome out;
    {
      // The call below doesn't return until the dialog closes, so the engine must exist before it
      // to play the script. Finish and error are read afterwards, while the engine still lives.
      platform::user::StepEngine engine(Script(script), Options());
      out.ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
      out.error = CommDlgExtendedError();
      engine.Finish();
      out.run_error = engine.error();
    }
    g_ofn = nullptr;
    // Stops at a NUL that is followed by another or by the end of the buffer. A single NUL becomes
    // '|', so folder, NUL, two names read as "C:\data|a.kst|b.KST". An untouched buffer gives an
    // empty string.
    for (size_t i = 0; i < buf.size() && !(buf[i] == 0 && (i + 1 == buf.size() || buf[i + 1] == 0));
         ++i)
      out.file += buf[i] == 0 ? '|' : static_cast<char>(buf[i]);
    out.offset = ofn.nFileOffset;
    out.extension = ofn.nFileExtension;
    out.filter_index = ofn.nFilterIndex;
    // Windows left over from this run, or messages still queued, would otherwise reach the next
    // case.
    platform::user::DestroyThreadWindows();
    platform::user::ResetThreadQueue();
    return out;
  }

  HMODULE module_ = nullptr;
  const char16_t* title_ = nullptr;  // the caller's title, none by default
};

// Suits opening. The save cases bring their own flags, since OFN_FILEMUSTEXIST would refuse a new
// name.
constexpr DWORD kOpen = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;

TEST_F(FileDialogTest, NamesTheUserConfirms) {
  struct Case {
    const char* name = "";
    bool save = false;
    DWORD flags = kOpen;
    // The case with "kstx" expects "a.kst": only the first three letters of a default extension
    // are used.
    const char16_t* defext = nullptr;
    const char* script = "";
    BOOL ok = TRUE;
    DWORD error = 0;
    const char* file = "";
    // Both count characters from the start of the buffer. "C:\data\" has 8, so "a.kst" starts at 8
    // and "kst" at 10. Without a dot the extension points at the terminator, 8 + 3 = 11 for "new";
    // a name that ends in a dot gives 0.
    int offset = 0, extension = 0;
    DWORD filter_index = 1;
    std::vector<std::string> boxes{};  // message boxes shown, in order
  };
  const Case cases[] = {
      {.name = "a listed file",
       .script = "file \"a.kst\"\n",
       .file = "C:\\data\\a.kst",
       .offset = 8,
       .extension = 10},
      {.name = "a wildcard refilters, then a file of the other type",
       .script = "file \"*.txt\"\nfile \"c.txt\"\n",
       .file = "C:\\data\\c.txt",
       .offset = 8,
       .extension = 10},
      {.name = "a type picked in the combo",
       .script = "file \"c.txt\" type 2\n",
       .file = "C:\\data\\c.txt",
       .offset = 8,
       .extension = 10,
       .filter_index = 2},
      {.name = "a folder is opened, then a name in it",
       .script = "file \"sub\"\nfile \"d.kst\"\n",
       .file = "C:\\data\\sub\\d.kst",
       .offset = 12,
       .extension = 14},
      {.name = "a path on another drive",
       .script = "file \"d:\\\\other\\\\e.kst\"\n",
       .file = "D:\\other\\e.kst",
       .offset = 9,
       .extension = 11},
      {.name = "the default extension completes a bare name",
       .defext = u"kstx",
       .script = "file \"a\"\n",
       .file = "C:\\data\\a.kst",
       .offset = 8,
       .extension = 10},
      {.name = "a name without extension and no default",
       .save = true,
       .flags = OFN_HIDEREADONLY,
       .script = "file \"new\"\n",
       .file = "C:\\data\\new",
       .offset = 8,
       .extension = 11},
      {.name = "a name ending in a dot",
       .save = true,
       .flags = OFN_HIDEREADONLY,
       .script = "file \"new.\"\n",
       .file = "C:\\data\\new.",
       .offset = 8,
       .extension = 0},
      {.name = "a missing file is refused while files must exist",
       .script = "file \"zz.kst\"\nanswer ok\nfile \"b.KST\"\n",
       .file = "C:\\data\\b.KST",
       .offset = 8,
       .extension = 10,
       .boxes =
           {"msgbox \"Open\" warning,ok \"zz.kst\\nThe file does not exist. Check the file name "
            "and try again.\" -> ok"}},
      {.name = "a missing folder is refused while paths must exist",
       .save = true,
       .flags = OFN_PATHMUSTEXIST,
       .script = "file \"nowhere\\\\x.kst\"\nanswer ok\npress cancel\n",
       .ok = FALSE,
       .boxes = {"msgbox \"Save As\" warning,ok \"nowhere\\\\x.kst\\nThe folder does not exist. "
                 "Check the path and try again.\" -> ok"}},
      {.name = "replacing asks, no keeps the dialog, yes takes it",
       .save = true,
       .flags = OFN_OVERWRITEPROMPT,
       .script = "file \"a.kst\"\nanswer no\nfile \"a.kst\"\nanswer yes\n",
       .file = "C:\\data\\a.kst",
       .offset = 8,
       .extension = 10,
       .boxes =
           {"msgbox \"Save As\" warning,yesno \"a.kst already exists.\\nDo you want to replace "
            "it?\" -> no",
            "msgbox \"Save As\" warning,yesno \"a.kst already exists.\\nDo you want to replace "
            "it?\" -> yes"}},
      {.name = "several names: folder, NUL, names",
       .flags = kOpen | OFN_ALLOWMULTISELECT,
       .script = "file \"a.kst  b.KST\"\n",
       .file = "C:\\data|a.kst|b.KST",
       .offset = 8},
      {.name = "one name under multi-select is a path",
       .flags = kOpen | OFN_ALLOWMULTISELECT,
       .script = "file \"a.kst\"\n",
       .file = "C:\\data\\a.kst",
       .offset = 8,
       .extension = 10},
      {.name = "cancel", .script = "press cancel\n", .ok = FALSE},
      {.name = "a path of MAX_PATH characters",
       .save = true,
       .flags = OFN_HIDEREADONLY,
       .ok = FALSE,
       .error = FNERR_INVALIDFILENAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    std::string script = c.script;
    // The long name is built here, and its case is known by the error it expects. "C:\data\" has 8
    // characters and MAX_PATH - 8 more fill the path to exactly MAX_PATH, which leaves no room for
    // the terminator.
    if (c.error == FNERR_INVALIDFILENAME)
      script = "file \"C:\\\\data\\\\" + std::string(MAX_PATH - 8, 'n') + "\"\n";
    const Outcome out = Run(c.save, c.flags, script, c.defext);
    EXPECT_EQ(out.run_error, "");
    EXPECT_EQ(out.ok, c.ok);
    EXPECT_EQ(out.error, c.error);
    // After a cancel or an error only the return value, the error and the boxes are compared.
    if (c.ok) {
      EXPECT_EQ(out.file, c.file);
      EXPECT_EQ(out.offset, c.offset);
      EXPECT_EQ(out.extension, c.extension);
      EXPECT_EQ(out.filter_index, c.filter_index);
    }
    // lines_ may hold other lines as well, so the boxes are picked out in the order they were
    // shown.
    std::vector<std::string> boxes{};
    for (const std::string& l : lines_)
      if (l.starts_with("msgbox")) boxes.push_back(l);
    EXPECT_EQ(boxes, c.boxes);
  }
}

// A typed name is outside input: each of these is refused with a message
// box and the dialog stays for the next name.
TEST_F(FileDialogTest, RefusedNamesKeepTheDialogOpen) {
  struct Case {
    // Backslashes are escaped twice, once for C++ and once for the script: four in the source are
    // two in the script and one in the typed name.
    const char* typed = "";
    const char* why = "";
  };
  const Case cases[] = {
      {"..\\\\windows\\\\win.ini", "The file name is not valid."},
      {"sub\\\\.\\\\d.kst", "The file name is not valid."},
      {"con", "This file name is reserved for a device."},
      {"LPT1.kst", "This file name is reserved for a device."},
      {"sub\\\\aux.txt", "This file name is reserved for a device."},
      {"x:\\\\a.kst", "This drive is not available on this computer."},
      {"\\\\\\\\server\\\\share\\\\a.kst", "This path is not available on this computer."},
      {"a|b.kst", "The file name is not valid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    lines_.clear();
    // The second name can be confirmed only if the dialog is still up after the box, so a TRUE
    // result with a.kst proves that the refusal didn't close it.
    const Outcome out =
        Run(false, kOpen, std::string("file \"") + c.typed + "\"\nanswer ok\nfile \"a.kst\"\n");
    EXPECT_EQ(out.run_error, "");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.file, "C:\\data\\a.kst");
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find(c.why), std::string::npos) << lines_[0];
  }
}

// The caption is the caller's title; without one the host's word, and an
// empty one keeps the caption of the caller's template (it once left the
// caption, and the message boxes' caption, empty). The boxes of the dialog
// take the same caption.
TEST_F(FileDialogTest, TheTitleOrTheTemplateNamesTheDialog) {
  struct Case {
    const char* name;
    // Null and empty differ: null gives "Open" even over a template with a caption, while an empty
    // title leaves the template's caption alone.
    const char16_t* title;
    int template_id;
    const char* caption;
  };
  const Case cases[] = {
      {"no title", nullptr, 0, "Open"},
      {"no title, a template", nullptr, 300, "Open"},
      {"a title", u"Pick a file", 300, "Pick a file"},
      {"an empty title, a template", u"", 300, "Settings file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    g_caption.clear();
    title_ = c.title;
    // The hook flag is needed because g_caption is filled by the hook at WM_INITDIALOG. The device
    // name "con" is there to bring up a message box, whose caption is checked too.
    const Outcome out = Run(false, kOpen | OFN_ENABLEHOOK,
                            "file \"con\"\nanswer ok\npress cancel\n", nullptr, 512, c.template_id);
    EXPECT_EQ(out.run_error, "");
    EXPECT_EQ(g_caption, c.caption);
    ASSERT_EQ(lines_.size(), 1u);
    // rfind at position 0 tests for a prefix. The closing quote and the space are part of it, so a
    // longer caption that merely begins the same way fails.
    EXPECT_EQ(lines_[0].rfind(std::string("msgbox \"") + c.caption + "\" ", 0), 0u) << lines_[0];
  }
}

TEST_F(FileDialogTest, ListsShowTheFolderChainFilesAndDrives) {
  std::vector<std::string> shown;
  platform::user::StepEngine::Options o = Options();
  // Called for each "show" step with the controls it names. It adds one line for each control: the
  // id, the items joined by commas, then the control's report line.
  o.show = [&](HWND dialog, const std::vector<HWND>& controls) {
    for (HWND c : controls) {
      const int id = GetDlgCtrlID(c);
      std::string items;
      // List boxes and combo boxes have different messages for the same questions, so the id
      // decides which set is sent.
      const bool list = id == platform::user::kFileList || id == platform::user::kFolderList;
      const LRESULT n = SendMessageW(c, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < n; ++i) {
        WCHAR text[64] = {};
        SendMessageW(c, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text));
        items += (i ? "," : "") + Utf16ToUtf8(text);
      }
      shown.push_back(std::to_string(id) + " " + items + " " +
                      platform::user::ControlLine(c, nullptr));
    }
    (void)dialog;
  };
  std::vector<WCHAR> buf(260, 0);
  // Filled by hand instead of through Run, because the engine here needs the options with the show
  // callback.
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFilter = u"Settings\0*.kst\0";
  ofn.lpstrFile = buf.data();
  ofn.nMaxFile = 260;
  // The case differs from the folder on disk on purpose. The folder list repeats the name as
  // given, "DATA", until the root is listed again and shows the stored "data".
  ofn.lpstrInitialDir = u"c:\\DATA";
  ofn.Flags = kOpen;
  platform::user::StepEngine engine(
      Script("show 1121 1120 1137 1152\nfile \"sub\"\nshow 1121\ndblclick 1121 5 5\n"
             "show 1121\npress cancel\n"),
      o);
  // The script ends with cancel, so FALSE is the right result here.
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_TRUE(engine.Finish()) << engine.error();
  // The first "show" names four controls and the two later ones name one each.
  ASSERT_EQ(shown.size(), 6u);
  // Hidden files are left out; names matching without case are listed.
  EXPECT_TRUE(shown[0].starts_with("1121 C:\\,DATA,sub control 1121 listbox")) << shown[0];
  // The list runs from the root down to the current folder, then its subfolders. Index 1 is the
  // current folder DATA, and "sub" below it is a child.
  EXPECT_NE(shown[0].find("sel=1 of=3"), std::string::npos) << shown[0];
  EXPECT_TRUE(shown[1].starts_with("1120 a.kst,b.KST control")) << shown[1];
  EXPECT_TRUE(shown[2].starts_with("1137 c:,d: control")) << shown[2];
  EXPECT_NE(shown[2].find("sel=0 of=2"), std::string::npos) << shown[2];
  EXPECT_NE(shown[3].find("\"*.kst\""), std::string::npos) << shown[3];
  EXPECT_TRUE(shown[4].starts_with("1121 C:\\,DATA,sub control")) << shown[4];
  // After "sub" is opened the same three names are listed, but the selection has moved to index 2;
  // "sub" has no folders of its own to add.
  EXPECT_NE(shown[4].find("sel=2 of=3"), std::string::npos) << shown[4];
  // A double click on the root goes back up (C:\ also holds the test's res folder).
  EXPECT_TRUE(shown[5].starts_with("1121 C:\\,data,res control")) << shown[5];
  EXPECT_NE(shown[5].find("sel=0 of=3"), std::string::npos) << shown[5];
}

TEST_F(FileDialogTest, HookSeesInitAndIdokFirst) {
  // The hook takes IDOK for itself, so confirming a.kst doesn't close the dialog and the script
  // needs its cancel. A cancel leaves the error at 0.
  g_hook_keeps_ok = true;
  Outcome out = Run(false, kOpen | OFN_ENABLEHOOK, "file \"a.kst\"\npress cancel\n");
  EXPECT_EQ(out.run_error, "");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error, 0u);
  EXPECT_EQ(g_hook, (std::vector<std::string>{"init ofn files=2", "ok a.kst"}));

  g_hook.clear();
  g_hook_keeps_ok = false;
  // The same with the caller's template 300: the hook still finds both files listed, so the dialog
  // fills the template's controls before the hook starts.
  out = Run(false, kOpen | OFN_ENABLEHOOK, "file \"b.kst\"\n", nullptr, 512, 300);
  EXPECT_EQ(out.run_error, "");
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.file, "C:\\data\\b.kst");  // as typed
  EXPECT_EQ(g_hook, (std::vector<std::string>{"init ofn files=2", "ok b.kst"}));

  // The type the user picked comes back even when the hook took the change.
  g_hook.clear();
  // Picking type 2 makes the hook enter "*.txt" and send IDOK. That refilters the list instead of
  // closing the dialog, then "c.txt" is confirmed, hence two "ok" lines in the log.
  g_hook_takes_types = true;
  out = Run(false, kOpen | OFN_ENABLEHOOK, "file \"c.txt\" type 2\n");
  EXPECT_EQ(out.run_error, "");
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.file, "C:\\data\\c.txt");
  EXPECT_EQ(out.filter_index, 2u);
  EXPECT_EQ(g_hook, (std::vector<std::string>{"init ofn files=2", "ok *.txt", "ok c.txt"}));
}

TEST_F(FileDialogTest, FailuresBeforeAndAfterTheDialog) {
  struct Case {
    const char* name = "";
    DWORD flags = kOpen;
    int template_id = 0;
    DWORD size = 512;
    // Left empty where the call must fail before a dialog appears, since there is then nothing to
    // play the script to.
    const char* script = "";
    DWORD error = 0;
  };
  // Template 301 has the name box and the buttons but no lists or combos, and 399 isn't among the
  // templates at all. The small buffer is the one case that fails after the user has confirmed a
  // name.
  const Case cases[] = {
      {.name = "a template without the standard controls",
       .template_id = 301,
       .error = CDERR_DIALOGFAILURE},
      {.name = "a template that is not there", .template_id = 399, .error = CDERR_FINDRESFAILURE},
      {.name = "explorer style", .flags = kOpen | OFN_EXPLORER, .error = CDERR_INITIALIZATION},
      {.name = "a buffer too small",
       .size = 10,
       .script = "file \"a.kst\"\n",
       .error = FNERR_BUFFERTOOSMALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WCHAR> buf(c.size, 0);
    const Outcome out = Run(false, c.flags, c.script, nullptr, c.size, c.template_id);
    EXPECT_EQ(out.run_error, "");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, c.error);
    if (c.error == FNERR_BUFFERTOOSMALL) {
      // The size needed: "C:\data\a.kst" and its terminator.
      ASSERT_FALSE(out.file.empty());
      // The dialog puts the needed size into the first character of the buffer, and Run copies it
      // as the first character of file: 13 for the path and 1 for the terminator, more than the 10
      // offered.
      EXPECT_EQ(static_cast<unsigned char>(out.file[0]), 14);
    }
  }
  OPENFILENAMEW ofn{};
  // No engine plays a script from here on, so these calls must fail on the structure alone, before
  // a dialog is shown. The first fails on a size that isn't that of the structure.
  ofn.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  ofn.lStructSize = sizeof(ofn);
  WCHAR buf[8] = {};
  ofn.lpstrFile = buf;
  ofn.nMaxFile = 8;
  // Asks for a hook while lpfnHook is still null from the initializer.
  ofn.Flags = OFN_ENABLEHOOK;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);
}

}  // namespace
