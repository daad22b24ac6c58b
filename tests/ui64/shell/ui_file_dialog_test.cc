// The settings-file dialogs: kinds, patterns and extensions, the prepared
// dialog per page, the remembered folders, the hook's checks of every
// confirmed name (run through the opener with a script), the file actions
// after the dialog, the in-use test by file identity and the spool folder.
#include "ui64/shell/ui_file_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/files/refused_folder.h"
#include "platform/user/step_engine.h"
#include "platform/user/window.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/shell/ui_shell_fixture.h"
#include "tests/ui64/ui_box_answers.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/dlg_preset_list.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"

namespace {

// The path is spelled out because results are compared with it: SetUp makes the folder, Doc()
// builds file paths in it, and the dialogs are expected to start there when no other folder
// applies.
constexpr char16_t kDocuments[] = u"C:\\Users\\user\\Documents";

// Each test works on the context and printer the base fixture prepares. Most tests either call one
// function over a table of cases, or run a whole dialog through Open() with a script and then
// compare Shown() with lines made by Box(). Files, INI entries and page flags last from one case
// to the next within a test, so loops that need a fresh start reset them themselves.
class UiFileDialog : public ui_testing::UiShellTest {
 protected:
  void SetUp() override {
    UiShellTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so without this check
    // the lines below would go on with a context that may not be set up.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MakeFolders(kDocuments));
    ASSERT_TRUE(MakeFolders(u"C:\\Windows\\temp"));
    ASSERT_TRUE(MakeFolders(u"C:\\Windows\\System32"));
    // The private INI's folder: the remembered folders and the lists.
    const std::u16string ini = EnvGetPrivateIniPath(ctx_);
    // Cutting at the last backslash leaves the folder of the INI file. It has to exist before
    // ListPresets() or a remembered folder is written there.
    ASSERT_TRUE(MakeFolders(ini.substr(0, ini.rfind(u'\\'))));
    // The controls know their settings, as once a sheet's first page is up.
    ASSERT_GE(UiBindPageTable(ctx_, nullptr), 0);
    ctx_->dialog_id = 1001;
  }
  // Faults are cleared here as well as in the tests, since a test that leaves early at an ASSERT
  // skips its own clearing. It comes before the base TearDown so that no injected failure is
  // active while the fixture cleans up.
  void TearDown() override {
    platform::test::ClearFileFaults();
    UiShellTest::TearDown();
  }

  // The const is cast away because tests add kind bits and a window to the page's table entry. The
  // change stays in the table for later lookups of the same page, so whoever writes through this
  // pointer has to put the old values back.
  StgDialogDef* Page(uint16_t id) {
    return const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, id));
  }
  // Opens `page` through the opener under `script`; the message boxes
  // shown are in boxes_, the other lines in lines_.
  int Open(uint16_t page, const std::string& script) {
    // Both lists hold the lines of the latest run alone; a test that opens several dialogs must
    // check them before the next Open().
    boxes_.clear();
    lines_.clear();
    std::string error;
    auto s = platform::user::ReadScript(script, "s.txt", &error);
    EXPECT_TRUE(s.has_value()) << error;
    // -2 differs from the 0 and 1 the tests expect, so a script that cannot be read also fails the
    // caller's result check.
    if (!s) return -2;
    platform::user::StepEngine::Options o;
    o.out = [this](const std::string& line) {
      (line.starts_with("msgbox") ? boxes_ : lines_).push_back(line);
    };
    // No symbolic control names are offered, which is why the scripts here give control ids as
    // numbers, such as 1152 or 5003.
    o.resolve = [](int, const std::string&) -> std::optional<int> { return std::nullopt; };
    o.name_of = [](int) { return std::string("-"); };
    // The engine has to exist before the modal open below: that call returns once the dialog has
    // ended, so the script must already be in place to answer it.
    platform::user::StepEngine engine(std::move(*s), o);
    const int result = UiOpenSubUi(ctx_, kUiOpenModal, page, nullptr);
    // A dialog can end with the expected result although its script went wrong; checking Finish()
    // makes such a run fail with the engine's own message.
    EXPECT_TRUE(engine.Finish()) << engine.error();
    return result;
  }
  // Expected texts are loaded by id from the same strings the dialogs use, then turned into UTF-8
  // because the report lines are narrow.
  std::string Text(uint32_t id) {
    WCHAR text[kStgScratchChars] = {};
    EnvLoadString(ctx_, id, text, kStgScratchChars, FALSE);
    return Utf16ToUtf8(text);
  }
  // Builds the expected line with an empty answer, the form Shown() cuts the real lines to. A
  // question has OK and Cancel, a plain warning has OK alone.
  std::string Box(uint32_t id, bool question = false) {
    return ui_testing::BoxLine(question ? "warning,okcancel" : "warning,ok", Text(id), "", "Rules");
  }
  // The box lines without their answers: what was shown, in order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    // The cut keeps the arrow and its space, so a line ending in "-> ok" ends in "-> " and equals
    // what Box() builds. The search runs from the end, so an arrow inside the message text would
    // not be taken for the one before the answer.
    for (const std::string& line : boxes_) out.push_back(line.substr(0, line.rfind("-> ") + 3));
    return out;
  }
  static std::u16string Doc(std::u16string_view name) {
    return std::u16string(kDocuments) + u"\\" + std::u16string(name);
  }
  // Folders count as well, because attributes can be read for them too; the check on blocked.lst
  // relies on this.
  static bool Exists(const std::u16string& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  void WriteText(const std::u16string& path, const std::string& text) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
  }
  // A settings file of the current settings, readable by every load the
  // dialogs make.
  void SaveSettings(const std::u16string& path) {
    // The same path is saved with no flags, with the preset flag, and with the preset and
    // driver-section flags together, so one file serves loads that look for any of the three
    // forms.
    ASSERT_TRUE(EnvSaveSettingsFile(ctx_->printer, path.c_str(), 0, ctx_));
    ASSERT_TRUE(EnvSaveSettingsFile(ctx_->printer, path.c_str(), kEnvFilePreset, ctx_));
    ASSERT_TRUE(EnvSaveSettingsFile(ctx_->printer, path.c_str(),
                                    kEnvFileDriverSection | kEnvFilePreset, ctx_));
  }
  // Keys are numbered from 0 and the count is written last. A shorter list does not remove older
  // keys: 14 paths after 15 leave the key of index 14 in the INI and only lower the count. The
  // same path may be given repeatedly, which the import test uses to reach a number of presets
  // with one file.
  void ListPresets(const std::vector<std::u16string>& paths) {
    LPCWSTR ini = EnvGetPrivateIniPath(ctx_);
    LPCWSTR section = EnvGetListSectionName(ctx_);
    for (size_t i = 0; i < paths.size(); ++i) {
      WCHAR key[kEnvListKeyChars];
      ASSERT_TRUE(
          EnvFormatPresetKey(key, kEnvListKeyChars, static_cast<int>(i), kEnvPresetKeyPath));
      ASSERT_TRUE(EnvIniWriteString(section, key, paths[i].c_str(), ini));
    }
    ASSERT_TRUE(EnvIniWriteString(section, kEnvPresetCountKey,
                                  Utf8ToUtf16(std::to_string(paths.size())).c_str(), ini));
  }
  // A file the plain save wrote: its header in the driver's section.
  bool Saved(const std::u16string& path) {
    // The default of 0 makes a missing file, a missing section and a missing key all read as not
    // saved.
    return EnvIniReadInt(EnvGetDriverName(ctx_), kEnvVersionKey, 0, path.c_str()) != 0;
  }
  std::u16string Remembered(LPCWSTR key) {
    // The default "-" tells a key that was never written from one that holds an empty text.
    WCHAR value[kStgPathChars] = {};
    EnvIniReadString(EnvGetPrinterName(ctx_), key, u"-", value, kStgPathChars,
                     EnvGetPrivateIniPath(ctx_));
    return value;
  }

  // Script lines that put `name` into the name box in place of its text.
  static std::string Typed(const std::string& name) {
    // Eight backspaces are enough for a pattern such as "*.kst", which has five characters; a
    // longer text would keep its beginning in front of the typed name. The name goes into a quoted
    // script text, so a backslash in it must be doubled for the script and doubled again in the
    // C++ literal.
    return "type 1152 \"\\b\\b\\b\\b\\b\\b\\b\\b" + name + "\"\n";
  }

  std::vector<std::string> boxes_;
  std::vector<std::string> lines_;
};

// The extra field lets page 4003 appear twice, once as the bitmap dialog and once as the
// colour-profile dialog, which differ in pattern and remembered key although they share one table
// entry.
TEST_F(UiFileDialog, KindsPatternsAndRememberedKeys) {
  struct Case {
    uint16_t page = 0;
    uint32_t extra = 0;  // kind bits added for the case
    bool file = false;
    const char16_t* pattern = u"";
    const char16_t* key = nullptr;
  };
  const Case cases[] = {
      {.page = 4001, .file = true, .pattern = u"*.kst", .key = u"OpenFilePath"},
      {.page = 4002, .file = true, .pattern = u"*.kst", .key = u"SaveFilePath"},
      {.page = 4003, .file = true, .pattern = u"*.bmp", .key = u"RefFilePath"},
      // The colour-profile dialogs borrow 4003; without a window its first
      // type counts as chosen.
      {.page = 4003,
       .extra = kUiFileKindProfile,
       .file = true,
       .pattern = u"*.kcm",
       .key = u"RefFile2Path"},
      {.page = 4007, .file = true, .pattern = u"*.kpo", .key = nullptr},
      {.page = 4008, .file = true, .pattern = u"*.kpo", .key = u"KporefPath"},
      {.page = 4009, .file = true, .pattern = u"*.kst", .key = u"KstSavePath"},
      {.page = 4015, .file = true, .pattern = u"*.kst", .key = nullptr},
      // The overlay page checks its option file against "*.kpo".
      {.page = 1037, .file = false, .pattern = u"*.kpo", .key = nullptr},
      {.page = 1001, .file = false, .pattern = u"*.kst", .key = nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    StgDialogDef* page = Page(c.page);
    ASSERT_NE(page, nullptr);
    // The flags are kept before the case's kind bits are added and put back at the end of the loop
    // body; otherwise the profile bit would stay on 4003 for whatever looks at that page next.
    const uint32_t flags = page->flags;
    page->flags |= c.extra;
    EXPECT_EQ(UiIsFileDialogPage(page), c.file ? TRUE : FALSE);
    EXPECT_EQ(UiIsNotFileDialogPage(page), c.file ? FALSE : TRUE);
    EXPECT_EQ(std::u16string(UiGetFileDialogPattern(page)), c.pattern);
    LPCWSTR key = UiGetRememberedFolderKey(page);
    // A null key is turned into "none" on both sides, because a string must not be constructed
    // from a null pointer and the comparison should still tell null from a real key.
    EXPECT_EQ(key == nullptr ? std::u16string(u"none") : std::u16string(key),
              c.key == nullptr ? u"none" : c.key);
    page->flags = flags;
  }
  EXPECT_FALSE(UiIsFileDialogPage(nullptr));
}

// The colour-profile pattern is expected to follow the current selection: the first type gives
// "*.kcm" and the second "*.*". Both states are checked on one page window, without opening the
// dialog.
TEST_F(UiFileDialog, ProfilePatternFollowsTheTypeCombo) {
  StgDialogDef* page = Page(4003);
  const uint32_t flags = page->flags;
  page->flags |= kUiFileKindProfile;
  page->window = CreateWindowExW(0, u"TavoShellPage", u"", WS_POPUP, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
  HWND types =
      CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 80, 60, page->window,
                      reinterpret_cast<HMENU>(uintptr_t{1136}), nullptr, nullptr);
  ASSERT_NE(types, nullptr);
  SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"kcm"));
  SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"all"));
  SendMessageW(types, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(std::u16string(UiGetFileDialogPattern(page)), u"*.kcm");
  // Setting the selection by message sends the parent no change notification, so the new pattern
  // has to come from the combo box's state at the time of the call.
  SendMessageW(types, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(std::u16string(UiGetFileDialogPattern(page)), u"*.*");
  // "*.*" takes every extension.
  EXPECT_TRUE(UiFileNameHasPageExtension(page, u".txt"));
  // The page entry goes back to having no window and no profile bit, so later lookups see it as it
  // was before the test.
  page->window = nullptr;
  page->flags = flags;
}

// The tail is the last part of a file name with its dot. A match needs the dot and ignores case,
// so ".kSt" fits page 4002 while "akst", which has the right letters but no dot, does not. A null
// or too short tail is a plain mismatch.
TEST_F(UiFileDialog, ExtensionsPerKind) {
  struct Case {
    uint16_t page = 0;
    const char16_t* tail = nullptr;
    BOOL match = FALSE;
  };
  const Case cases[] = {
      {.page = 4002, .tail = u".kst", .match = TRUE},
      {.page = 4002, .tail = u".KST", .match = TRUE},
      {.page = 4002, .tail = u".kSt", .match = TRUE},
      {.page = 4002, .tail = u".ksx", .match = FALSE},
      {.page = 4002, .tail = u"akst", .match = FALSE},
      {.page = 4002, .tail = u".ks", .match = FALSE},  // shorter than four
      {.page = 4002, .tail = nullptr, .match = FALSE},
      {.page = 4002, .tail = u".kpo", .match = FALSE},
      {.page = 4007, .tail = u".KPO", .match = TRUE},
      {.page = 4008, .tail = u".kst", .match = FALSE},
      {.page = 4003, .tail = u".Bmp", .match = TRUE},
      {.page = 1037, .tail = u".kpo", .match = TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + (c.tail ? Utf16ToUtf8(c.tail) : "null"));
    EXPECT_EQ(UiFileNameHasPageExtension(Page(c.page), c.tail), c.match);
  }
}

TEST_F(UiFileDialog, PreparedDialogPerPage) {
  // The flags default to the common set, so only the import cases name their own. The filter pairs
  // a string id, whose text is the label, with a file pattern.
  struct Case {
    const char* what = "";
    uint16_t page = 0;
    std::function<void()> setup{};
    DWORD flags = kUiFileDialogFlags;
    std::vector<std::pair<uint32_t, std::u16string>> filter{};
    uint32_t title = 0;
    const char16_t* ext = nullptr;
    std::u16string file{};
    std::u16string folder{};
  };
  // The order matters, because a folder remembered by one case stays in the INI for those after
  // it. The import case with nothing remembered therefore comes before the one that remembers
  // D:\kept. The profile case can still expect the documents folder after the bitmap case has
  // remembered one, since the two kinds use different keys, RefFile2Path and RefFilePath.
  const Case cases[] = {
      {.what = "import, nothing remembered: the documents",
       .page = 4001,
       .flags = kUiImportDialogFlags,
       .filter = {{376, u"*.kst"}},
       .title = 5002,
       .ext = u"kst",
       .file = u"*.kst",
       .folder = kDocuments},
      {.what = "import, a folder remembered",
       .page = 4001,
       .setup = [&] { UiRememberFileDialogFolder(ctx_, Page(4001), u"D:\\kept\\a.kst"); },
       .flags = kUiImportDialogFlags,
       .filter = {{376, u"*.kst"}},
       .title = 5002,
       .ext = u"kst",
       .file = u"*.kst",
       .folder = u"D:\\kept"},
      {.what = "save before Vista: the System directory",
       .page = 4009,
       .setup = [&] { SetFact("OsMajor", u"5"); },
       .filter = {{376, u"*.kst"}},
       .title = 5010,
       .ext = u"kst",
       .file = u"*.kst",
       .folder = u"C:\\Windows\\System32"},
      {.what = "bitmap without a name: the pattern and its remembered folder",
       .page = 4003,
       .setup = [&] { UiRememberFileDialogFolder(ctx_, Page(4003), u"D:\\kept\\a.bmp"); },
       .filter = {{377, u"*.bmp"}},
       .title = 5004,
       .ext = u"bmp",
       .file = u"*.bmp",
       .folder = u"D:\\kept"},
      {.what = "option file given by its setting: its folder, missing or not",
       .page = 4007,
       .setup =
           [&] {
             StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdOvlPath),
                               u"C:\\ovl\\form.kpo");
           },
       .filter = {{433, u"*.kpo"}},
       .title = 5008,
       .ext = u"kpo",
       .file = u"C:\\ovl\\form.kpo",
       .folder = u"C:\\ovl"},
      {.what = "option file without a name: the pattern",
       .page = 4007,
       .setup = [&] { StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdOvlPath), u""); },
       .filter = {{433, u"*.kpo"}},
       .title = 5008,
       .ext = u"kpo",
       .file = u"*.kpo",
       .folder = kDocuments},
      {.what = "colour profile: two types and the module's hook",
       .page = 4003,
       .setup = [&] { Page(4003)->flags |= kUiFileKindProfile; },
       .filter = {{918, u"*.kcm"}, {920, u"*.*"}},
       .title = 917,
       .ext = u"kcm",
       .file = u"*.kcm",
       .folder = kDocuments},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read before the setup runs, because the profile case's setup changes these flags.
    const uint32_t flags = Page(c.page)->flags;
    if (c.setup) c.setup();
    auto block = std::make_unique<UiFileDialogBlock>();
    UiPrepareFileDialog(ctx_, Page(c.page), page_window_, block.get());
    const OPENFILENAMEW& ofn = block->ofn;
    EXPECT_EQ(ofn.lStructSize, sizeof(OPENFILENAMEW));
    EXPECT_EQ(ofn.hwndOwner, page_window_);
    EXPECT_EQ(ofn.hInstance, ctx_->resource_library);
    EXPECT_EQ(ofn.lpTemplateName, MAKEINTRESOURCEW(c.page));
    EXPECT_EQ(ofn.lCustData, reinterpret_cast<LPARAM>(ctx_));
    EXPECT_EQ(ofn.Flags, c.flags);
    EXPECT_EQ(ofn.nMaxFile, kStgScratchChars);
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_EQ(ofn.lpstrCustomFilter, nullptr);
    EXPECT_EQ(ofn.lpstrFileTitle, nullptr);
    // The page's kind bit chooses the hook: a profile page gets its own hook procedure, the other
    // pages the one that checks file names.
    EXPECT_EQ(ofn.lpfnHook, (Page(c.page)->flags & kUiFileKindProfile) != 0 ? DlgProfileOpenHookProc
                                                                            : UiFileDialogHookProc);
    // Windows expects the filter as pairs of label and pattern, each ended by a NUL, with one more
    // NUL closing the list. One type gives label, NUL, "*.kst", NUL, NUL. The comparison takes
    // size() + 1 characters by explicit length, so the inner NULs do not end it early and the
    // closing one is checked too.
    std::u16string filter;
    for (const auto& [id, pattern] : c.filter)
      filter += Utf8ToUtf16(Text(id)) + u'\0' + pattern + u'\0';
    EXPECT_EQ(std::u16string(block->filter, filter.size() + 1), filter + u'\0');
    EXPECT_EQ(Utf16ToUtf8(block->title), Text(c.title));
    EXPECT_EQ(std::u16string(ofn.lpstrDefExt), c.ext);
    EXPECT_EQ(std::u16string(block->file), c.file);
    EXPECT_EQ(std::u16string(block->folder), c.folder);
    Page(c.page)->flags = flags;
    // One case sets the system's major version to 5. The override and the cached system values
    // both have to go, or the following cases would still choose their folders as for that
    // version.
    platform::test::ClearOverrides();
    env_test::ResetSystemCaches();
  }
}

TEST_F(UiFileDialog, SpoolFolderPreparedFromItsStores) {
  // This and the next helper return "none" when the read fails and the stored text otherwise, so a
  // value that exists but is empty can be told from one that is not there.
  const auto read_data = [&] {
    WCHAR value[kStgPathChars] = {};
    return EnvGetPrinterData(ctx_->printer, value, sizeof value, u"SpoolDirectory")
               ? std::u16string(value)
               : std::u16string(u"none");
  };
  const auto read_machine = [&] {
    WCHAR value[kStgPathChars] = {};
    return EnvReadDriverRegistry(u"SpoolDirectory", value, sizeof value) ? std::u16string(value)
                                                                         : std::u16string(u"none");
  };
  struct Case {
    const char* what = "";
    std::function<void()> setup{};
    std::u16string folder{};
    uint64_t all = 0;
  };
  const Case cases[] = {
      // Nothing stored: both values are made empty, the folder is the
      // Windows temp folder.
      {.what = "nothing stored", .folder = u"C:\\Windows\\temp", .all = 0},
      {.what = "stored for this printer",
       .setup =
           [&] {
             // The size is in bytes and includes the terminator: "D:\jobs" has 7 characters, so 8
             // times 2 gives 16. In the same way "E:\all" takes 14 and an empty text 2.
             EnvSetPrinterDataTyped(ctx_->printer, u"D:\\jobs", 16, REG_SZ, u"SpoolDirectory");
           },
       .folder = u"D:\\jobs",
       .all = 0},
      {.what = "stored for every printer",
       .setup = [&] { InstWriteDriverRegValue(u"SpoolDirectory", u"E:\\all", 14); },
       .folder = u"E:\\all",
       .all = 1},
      {.what = "no temp folder: the Windows directory",
       .setup = [&] { RemoveDirectoryW(u"C:\\Windows\\temp"); },
       .folder = u"C:\\Windows",
       .all = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both stores are emptied first, since the folder written by the previous case would otherwise
    // still be found.
    InstWriteDriverRegValue(u"SpoolDirectory", u"", 2);
    EnvSetPrinterDataTyped(ctx_->printer, u"", 2, REG_SZ, u"SpoolDirectory");
    if (c.setup) c.setup();
    // 7 is neither of the two expected results, so the check below passes only if preparing the
    // dialog has written the setting itself.
    StgSetValue(ctx_, kStgIdSpoolDirectoryAll, 7);
    auto block = std::make_unique<UiFileDialogBlock>();
    UiPrepareFileDialog(ctx_, Page(4015), nullptr, block.get());
    EXPECT_EQ(std::u16string(block->folder), c.folder);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdSpoolDirectoryAll), c.all);
    // This page picks a folder, not a file, so the name, filter, title and default extension are
    // expected to stay empty and no filter is selected.
    EXPECT_EQ(block->file[0], 0);
    EXPECT_EQ(block->filter[0], 0);
    EXPECT_EQ(block->title[0], 0);
    EXPECT_EQ(block->ofn.lpstrDefExt, nullptr);
    EXPECT_EQ(block->ofn.nFilterIndex, 0u);
    EXPECT_NE(read_machine(), u"none");
    EXPECT_NE(read_data(), u"none");
  }
  // The last case removed this folder; it is made again so the test leaves it as SetUp did.
  MakeFolders(u"C:\\Windows\\temp");
}

// The stored text is the path without its last part. A file in a drive's root keeps the backslash,
// so "C:\c.kst" gives "C:\" and not "C:", and a name without any folder is stored whole. Reading
// it back must return the same text and its length in characters.
TEST_F(UiFileDialog, RememberedFolderPerKind) {
  struct Case {
    uint16_t page = 0;
    const char16_t* path = u"";
    const char16_t* key = u"";
    const char16_t* stored = u"";
  };
  const Case cases[] = {
      {.page = 4001, .path = u"C:\\a\\b\\c.kst", .key = u"OpenFilePath", .stored = u"C:\\a\\b"},
      {.page = 4002, .path = u"C:\\c.kst", .key = u"SaveFilePath", .stored = u"C:\\"},
      {.page = 4003, .path = u"c.bmp", .key = u"RefFilePath", .stored = u"c.bmp"},
      {.page = 4008, .path = u"D:\\o\\p.kpo", .key = u"KporefPath", .stored = u"D:\\o"},
      {.page = 4009, .path = u"C:\\x\\y.kst", .key = u"KstSavePath", .stored = u"C:\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    UiRememberFileDialogFolder(ctx_, Page(c.page), c.path);
    EXPECT_EQ(Remembered(c.key), c.stored);
    WCHAR buffer[kStgPathChars] = {};
    EXPECT_EQ(UiReadRememberedFolder(ctx_, Page(c.page), buffer), WStrLen(c.stored));
    EXPECT_EQ(std::u16string(buffer), c.stored);
  }
  // Kinds without a key store nothing.
  const std::string before = *ui_testing::FileBytes(EnvGetPrivateIniPath(ctx_));
  UiRememberFileDialogFolder(ctx_, Page(4007), u"C:\\q\\r.kpo");
  UiRememberFileDialogFolder(ctx_, Page(4015), u"C:\\q");
  EXPECT_EQ(*ui_testing::FileBytes(EnvGetPrivateIniPath(ctx_)), before);
  // The buffer starts with a character in it, so the zero checked below shows that the call
  // cleared the buffer and did not simply leave it alone.
  WCHAR buffer[kStgPathChars] = {u'x'};
  EXPECT_EQ(UiReadRememberedFolder(ctx_, Page(4007), buffer), 0u);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(UiFileDialog, SaveChecksTheTypedName) {
  SaveSettings(Doc(u"old.kst"));
  // Kept to prove after each case that the existing file was not touched, whichever name was
  // typed.
  const std::string old_bytes = *ui_testing::FileBytes(Doc(u"old.kst"));
  struct Case {
    const char* what = "";
    std::string script{};
    int result = 0;
    std::vector<std::string> shown{};
    std::u16string saved{};  // empty: nothing new written
  };
  // The documents path has 23 characters, so with a backslash and 300 more the full path reaches
  // 324 before any extension, well past the limit of 259.
  const std::string long_name(300, 'n');
  // A refused name or a cancelled question leaves the dialog open, so those scripts need a final
  // "press cancel", and that is where their result of 0 comes from. An accepted name ends the
  // dialog with 1 and needs no further step.
  const Case cases[] = {
      {.what = "a new name gets its extension",
       .script = "file \"mine\"\n",
       .result = 1,
       .saved = Doc(u"mine.kst")},
      {.what = "a typed full path",
       .script = "file \"C:\\\\Users\\\\user\\\\Documents\\\\full.KST\"\n",
       .result = 1,
       .saved = Doc(u"full.KST")},
      {.what = "a wrong extension corrected",
       .script = "file \"mine.txt\"\nanswer ok\n",
       .result = 1,
       .shown = {Box(10025, true)},
       .saved = Doc(u"mine.kst")},
      {.what = "a wrong extension kept open",
       .script = "file \"mine.txt\"\nanswer cancel\npress cancel\n",
       .result = 0,
       .shown = {Box(10025, true)}},
      {.what = "an existing file not replaced",
       .script = "file \"old\"\nanswer cancel\npress cancel\n",
       .result = 0,
       .shown = {Box(10026, true)}},
      {.what = "a parent step",
       .script = "file \"..\\\\up\"\nanswer ok\npress cancel\n",
       .result = 0,
       .shown = {Box(10024)}},
      {.what = "a device name",
       .script = "file \"CON\"\nanswer ok\npress cancel\n",
       .result = 0,
       .shown = {Box(10024)}},
      {.what = "another drive",
       .script = "file \"Q:\\\\x\"\nanswer ok\npress cancel\n",
       .result = 0,
       .shown = {Box(10024)}},
      {.what = "a path past 259 characters",
       .script = "file \"" + long_name + "\"\nanswer ok\npress cancel\n",
       .result = 0,
       .shown = {Box(10024)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two cases save mine.kst. If the file from the first were still there, the extension case
    // would also meet the question about replacing it, and its list of boxes would no longer
    // match.
    DeleteFileW(Doc(u"mine.kst").c_str());
    DeleteFileW(Doc(u"full.KST").c_str());
    EXPECT_EQ(Open(4009, c.script), c.result);
    EXPECT_EQ(Shown(), c.shown);
    if (!c.saved.empty()) {
      EXPECT_TRUE(Saved(c.saved));
      EXPECT_EQ(std::u16string(DlgGetChosenFilePath(ctx_)), c.saved);
      EXPECT_EQ(Remembered(u"KstSavePath"), kDocuments);
    } else {
      EXPECT_FALSE(Exists(Doc(u"mine.kst")));
      EXPECT_FALSE(Exists(Doc(u"..\\up.kst")));
    }
    EXPECT_EQ(*ui_testing::FileBytes(Doc(u"old.kst")), old_bytes);
  }
}

// Page 4002 is driven through its buttons: 5001 saves as New, 5002 reads and 5003 deletes. The
// cases share their files and so depend on order: plain.kst is overwritten early and deleted by
// the last case, while listed.kst and locked.kst must survive each of them.
TEST_F(UiFileDialog, SettingsFileButtons) {
  SaveSettings(Doc(u"plain.kst"));
  SaveSettings(Doc(u"listed.kst"));
  SaveSettings(Doc(u"locked.kst"));
  // The read-only mark is an entry inside the settings file, in the printer's section, and not a
  // file attribute.
  ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterName(ctx_), kEnvReadonlyKey, u"1",
                                Doc(u"locked.kst").c_str()));
  // The version entry is there but is not a number, so this file exists and still must be refused
  // when it is read.
  WriteText(Doc(u"damaged.kst"), "[Rules]\nKstVersion=oops\n");
  ListPresets({Doc(u"listed.kst")});
  struct Case {
    const char* what = "";
    std::string script{};
    int result = 0;
    std::vector<std::string> shown{};
    const char16_t* gone = nullptr;  // deleted by the run
    DWORD accepted = 0;
  };
  const Case cases[] = {
      {.what = "OK without a button saves as New",
       .script = "file \"fresh\"\n",
       .result = 1,
       .accepted = 1},
      {.what = "New over an existing file asks first",
       .script = Typed("plain") + "press 5001\nanswer ok\n",
       .result = 1,
       .shown = {Box(10026, true)},
       .accepted = 1},
      {.what = "New over a read-only file, then OK: refused twice",
       .script = Typed("locked") + "press 5001\nanswer ok\npress ok\nanswer ok\npress cancel\n",
       .result = 0,
       .shown = {Box(374), Box(374)}},
      {.what = "New with a folder part and no dot",
       .script = Typed("sub\\\\name") + "press 5001\nanswer ok\npress cancel\n",
       .result = 0,
       .shown = {Box(10024)}},
      {.what = "Read of a missing file",
       .script = Typed("nothere") + "press 5002\nanswer ok\npress cancel\n",
       .result = 0,
       .shown = {Box(10023)}},
      {.what = "Read of a damaged file stays open",
       .script = Typed("damaged") + "press 5002\nanswer ok\npress cancel\n",
       .result = 0,
       .shown = {Box(10023)}},
      {.what = "Delete of a preset's file",
       .script = Typed("LISTED.kst") + "press 5003\nanswer ok\npress cancel\n",
       .result = 0,
       .shown = {Box(375)}},
      {.what = "Delete of a read-only file",
       .script = Typed("locked") + "press 5003\nanswer ok\npress cancel\n",
       .result = 0,
       .shown = {Box(374)}},
      {.what = "Delete of a missing file",
       .script = Typed("nothere") + "press 5003\nanswer ok\npress cancel\n",
       .result = 0,
       .shown = {Box(10027)}},
      {.what = "Delete confirmed",
       .script = Typed("plain") + "press 5003\nanswer ok\n",
       .result = 1,
       .shown = {ui_testing::BoxLine("warning,okcancel",
                                     "Delete C:\\\\Users\\\\user\\\\Documents\\\\plain.kst?", "",
                                     "Rules")},
       .gone = u"plain.kst",
       .accepted = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // None of these cases reads a file successfully, so the number of copies has to be the same
    // before and after each run.
    const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
    EXPECT_EQ(Open(4002, c.script), c.result);
    EXPECT_EQ(Shown(), c.shown);
    // Cancelled runs follow accepted ones in the table, so this also checks that a 1 from an
    // earlier dialog does not remain.
    EXPECT_EQ(UiGetStateBlock(ctx_)->accepted, c.accepted);
    if (c.gone != nullptr) {
      EXPECT_FALSE(Exists(Doc(c.gone)));
    }
    EXPECT_TRUE(Exists(Doc(u"listed.kst")));
    EXPECT_TRUE(Exists(Doc(u"locked.kst")));
    EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), copies);
  }
  EXPECT_TRUE(Exists(Doc(u"fresh.kst")));
}

// Unlike Delete on page 4002, which ends the dialog with 1, deleting an option file on page 4007
// leaves it open; the 0 comes from the script's final cancel.
TEST_F(UiFileDialog, OptionFileDeleteKeepsTheDialogOpen) {
  WriteText(Doc(u"form.kpo"), "option");
  const std::string script = Typed("form") +
                             "press 5003\nanswer ok\n"
                             // The list shows the pattern's files again; the dialog is still up.
                             "press cancel\n";
  EXPECT_EQ(Open(4007, script), 0);
  EXPECT_FALSE(Exists(Doc(u"form.kpo")));
  // Fatal on purpose, as the next line reads the first element.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("Delete "), std::string::npos);
}

TEST_F(UiFileDialog, ImportCountsPresetsAndRollsBackItsTrials) {
  // The files hold 2 copies: a load kept would show.
  StgSetValue(ctx_, kStgIdCopies, 2);
  SaveSettings(Doc(u"a.kst"));
  SaveSettings(Doc(u"b.kst"));
  // Taken once before the cases. A trial load that opened a change level without closing it would
  // leave the depth different after the run.
  const uint32_t depth = StgGetChangeDepth(ctx_);
  struct Case {
    const char* what = "";
    size_t presets = 0;
    std::string script{};
    int result = 0;
    std::vector<std::string> shown{};
  };
  // The cases sit on both sides of a limit of 16 presets: 15 and 2 new ones make 17 and are
  // refused, while 14 and 2, or 15 and 1, make 16 and are accepted.
  const Case cases[] = {
      {.what = "two names over 15 presets",
       .presets = 15,
       .script = "file \"a b\"\nanswer ok\npress cancel\n",
       .result = 0,
       .shown = {Box(10049)}},
      {.what = "two names over 14 presets", .presets = 14, .script = "file \"a b\"\n", .result = 1},
      {.what = "one name", .presets = 15, .script = "file \"a\"\n", .result = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListPresets(std::vector<std::u16string>(c.presets, Doc(u"a.kst")));
    // The files hold 2, so a trial load that was not undone would turn this 9 into a 2.
    StgSetValue(ctx_, kStgIdCopies, 9);
    EXPECT_EQ(Open(4001, c.script), c.result);
    EXPECT_EQ(Shown(), c.shown);
    // The trial loads leave nothing behind.
    EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), 9u);
    EXPECT_EQ(StgGetChangeDepth(ctx_), depth);
    if (c.result == 1) {
      // The chosen path: one name's path, or the folder, NUL and each name
      // with its NUL (never split at a space); the first file's folder is
      // remembered.
      LPCWSTR chosen = DlgGetChosenFilePath(ctx_);
      const WORD offset = DlgGetChosenFileNameOffset(ctx_);
      if (c.script.find("a b") != std::string::npos) {
        ASSERT_GT(offset, 0);
        EXPECT_EQ(chosen[offset - 1], 0);
        EXPECT_EQ(std::u16string(chosen) + u"\\" + std::u16string(chosen + offset), Doc(u"a.kst"));
        // With two names the folder takes 23 characters and a NUL, so the offset is 24. "a.kst"
        // and its NUL take 6 more, which puts the second name at 30. That name ends with a NUL at
        // 35, and the list's closing NUL is at 36.
        const std::u16string second(chosen + offset + 6);
        EXPECT_EQ(second, u"b.kst");
        EXPECT_EQ(chosen[offset + 6 + second.size() + 1], 0) << "the list's closing NUL";
      } else {
        EXPECT_EQ(std::u16string(chosen), Doc(u"a.kst"));
      }
      EXPECT_EQ(Remembered(u"OpenFilePath"), kDocuments);
    }
  }
}

// A listed file must be recognised however its path is spelled, with other letter case or with "."
// and ".." steps in it. The check must also work for a listed file that does not exist, and it may
// neither change nor create any file.
TEST_F(UiFileDialog, InUseComparesFileIdentity) {
  ASSERT_TRUE(MakeFolders(u"C:\\presets\\sub"));
  SaveSettings(u"C:\\presets\\user0001.kst");
  SaveSettings(u"C:\\presets\\other.kst");
  const std::string bytes = *ui_testing::FileBytes(u"C:\\presets\\user0001.kst");
  ListPresets({u"C:\\presets\\user0001.kst"});
  // A quality set listed too.
  ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), u"QualityList0", u"C:\\presets\\q.ksq",
                                EnvGetPrivateIniPath(ctx_)));
  ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), kEnvQualityCountKey, u"1",
                                EnvGetPrivateIniPath(ctx_)));
  struct Case {
    const char16_t* path = u"";
    BOOL in_use = FALSE;
  };
  // This path has 1115 characters and must simply answer FALSE. The string is a variable of its
  // own because the case below keeps only a pointer into it.
  const std::u16string long_path = u"C:\\presets\\" + std::u16string(1100, u'x') + u".kst";
  const Case cases[] = {
      {.path = u"C:\\presets\\user0001.kst", .in_use = TRUE},
      {.path = u"c:\\PRESETS\\USER0001.KST", .in_use = TRUE},
      {.path = u"C:\\presets\\sub\\..\\.\\user0001.kst", .in_use = TRUE},
      {.path = u"C:\\presets\\other.kst", .in_use = FALSE},
      // A listed file that is not there yet: its canonical spelling.
      {.path = u"C:\\Presets\\Q.ksq", .in_use = TRUE},
      {.path = long_path.c_str(), .in_use = FALSE},
      {.path = u"", .in_use = FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path).substr(0, 60));
    EXPECT_EQ(UiIsPresetFileInUse(ctx_, c.path), c.in_use);
  }
  // Nothing is written into the listed files.
  EXPECT_EQ(*ui_testing::FileBytes(u"C:\\presets\\user0001.kst"), bytes);
  EXPECT_FALSE(Exists(u"C:\\presets\\q.ksq"));
}

TEST_F(UiFileDialog, ReadableByTheWideName) {
  ASSERT_TRUE(MakeFolders(u"C:\\data"));
  WriteText(u"C:\\data\\\u8a2d\u5b9a.kst", "x");
  EXPECT_TRUE(UiIsFileReadable(u"C:\\data\\\u8a2d\u5b9a.kst"));
  // The same name narrowed to code page 1252 would be "??.kst".
  EXPECT_FALSE(UiIsFileReadable(u"C:\\data\\??.kst"));
  EXPECT_FALSE(UiIsFileReadable(u"C:\\data\\missing.kst"));
  // A folder exists under this name but is not a file that can be read, so existence alone must
  // not give TRUE.
  EXPECT_FALSE(UiIsFileReadable(u"C:\\data"));
  EXPECT_FALSE(UiIsFileReadable(u""));
  EXPECT_FALSE(UiIsFileReadable(nullptr));
}

TEST_F(UiFileDialog, FileActionsAfterTheDialog) {
  // The recorder has to be alive before the dialog opens, since the list refreshes happen while
  // Open() runs.
  ui_testing::ScopedCallRecorder calls;
  SaveSettings(Doc(u"read.kst"));
  // Read: the load, then the feature pages' lists in their order.
  EXPECT_EQ(Open(4002, Typed("read") + "press 5002\n"), 1);
  // Comparing whole lists checks the order and the number of the refresh calls, so a list
  // refreshed twice or out of turn fails too.
  EXPECT_EQ(calls.Only({"DlgRefill", "DlgRefresh"}),
            (std::vector<std::string>{"DlgRefillStampTypeCombo", "DlgRefreshNupDuplexLists",
                                      "DlgRefreshSourceTrayCombos", "DlgRefreshPresetCombos",
                                      "DlgRefreshOutputTrayCombos", "DlgRefreshPaperSizeCombos"}));

  // New: the package beside the file, a backup folder in the data folder.
  WCHAR data[kStgPathChars] = {};
  ASSERT_NE(EnvGetDataDirectory(data, kStgPathChars, ctx_), 0u);
  // The std::filesystem calls below work on the host's own paths, so the Windows path has to be
  // mapped first.
  const std::string backups = *platform::MapPath(std::u16string(data) + u"\\tavo");
  // Counts subfolders only, and gives 0 when the backup folder does not exist, where an iterator
  // would throw.
  const auto folders = [&] {
    size_t n = 0;
    if (std::filesystem::is_directory(backups))
      for (const auto& e : std::filesystem::directory_iterator(backups)) n += e.is_directory();
    return n;
  };
  // New with a failing export (its list cannot be written): the backup
  // folder made for it goes, the file is saved all the same.
  ASSERT_TRUE(MakeFolders(Doc(u"blocked.lst")));
  EXPECT_EQ(Open(4009, "file \"blocked\"\n"), 1);
  EXPECT_TRUE(Saved(Doc(u"blocked.kst")));
  // The parent folder must exist for the count of 0 below to mean something: it shows that the
  // export had begun and its own subfolder was removed again.
  EXPECT_TRUE(std::filesystem::is_directory(backups));
  EXPECT_EQ(folders(), 0u);

  // Delete: the file goes; a folder beside it is left alone.
  EXPECT_EQ(Open(4002, Typed("blocked") + "press 5003\nanswer ok\n"), 1);
  EXPECT_FALSE(Exists(Doc(u"blocked.kst")));
  EXPECT_TRUE(Exists(Doc(u"blocked.lst")));
}

// Confirming a name on page 4002 without pressing a button saves as New, so the same script
// reaches the failing write on both pages.
TEST_F(UiFileDialog, FailedSaveIsShownOnBothPages) {
  for (uint16_t page : {uint16_t{4009}, uint16_t{4002}}) {
    SCOPED_TRACE(page);
    platform::test::FailNextWrites(-1, ERROR_DISK_FULL);
    const int result = Open(page, "file \"full\"\nanswer ok\n");
    // The fault is lifted before the checks and before the next page, so that it affects nothing
    // but the dialog's own writes.
    platform::test::ClearFileFaults();
    EXPECT_EQ(result, 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("warning,ok"), std::string::npos) << boxes_[0];
    EXPECT_FALSE(Exists(Doc(u"full.kst")));
  }
}

// The settings file is written first and its package after: a full or
// refused data folder costs the package (and the printer-wide text kept
// there), never the saved file, and shows no failure of the save; a
// settings file that cannot be written leaves no package behind.
TEST_F(UiFileDialog, TheSettingsFileComesBeforeItsPackage) {
  WCHAR data[kStgPathChars] = {};
  ASSERT_NE(EnvGetDataDirectory(data, kStgPathChars, ctx_), 0u);
  const std::string backups = *platform::MapPath(std::u16string(data) + u"\\tavo");
  // Files count here as well as folders, so a stray file left by a package would also be noticed.
  const auto entries = [&] {
    size_t n = 0;
    if (std::filesystem::is_directory(backups))
      for (const auto& e : std::filesystem::directory_iterator(backups)) n += !e.path().empty();
    return n;
  };
  struct Case {
    const char* what = "";
    std::u16string refused{};
    const char* name = "";
    int result = 0;
    size_t boxes = 0;
    bool saved = false;
  };
  const Case cases[] = {
      {.what = "the data folder full",
       .refused = data,
       .name = "full",
       .result = 1,
       .boxes = 0,
       .saved = true},
      {.what = "the file's folder full",
       .refused = kDocuments,
       .name = "nowhere",
       .result = 0,
       .boxes = 1,
       .saved = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The refusal applies to a mapped host folder, so each case can block one place while writes
    // to the other still work.
    platform::test::RefuseWritesUnder(*platform::MapPath(c.refused), ERROR_DISK_FULL);
    // The answer step is added only when a box is expected; in the other case the run has to
    // finish without showing one.
    const int result =
        Open(4009, std::string("file \"") + c.name + "\"\n" + (c.boxes != 0 ? "answer ok\n" : ""));
    platform::test::ClearFileFaults();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(boxes_.size(), c.boxes);
    const std::u16string file = Doc(Utf8ToUtf16(c.name) + u".kst");
    EXPECT_EQ(Saved(file), c.saved);
    EXPECT_FALSE(Exists(Doc(Utf8ToUtf16(c.name) + u".lst")));
    // The count is 0 for two different reasons: in the first case the package could not be
    // written, in the second the settings file failed before its turn came.
    EXPECT_EQ(entries(), 0u);
  }
}

TEST_F(UiFileDialog, SpoolFolderIsStored) {
  ASSERT_TRUE(MakeFolders(u"C:\\jobs"));
  // One helper reads both stores: the driver's registry value that applies to every printer, or
  // the value kept with this printer.
  const auto stored = [&](bool machine) {
    WCHAR value[kStgPathChars] = {};
    const BOOL got = machine
                         ? EnvReadDriverRegistry(u"SpoolDirectory", value, sizeof value)
                         : EnvGetPrinterData(ctx_->printer, value, sizeof value, u"SpoolDirectory");
    return got ? Utf16ToUtf8(value) : std::string("none");
  };
  struct Case {
    const char* what = "";
    std::string script{};
    std::string printer{};
    std::string machine{};
    size_t boxes = 0;
  };
  // Each script goes to a folder with one file step and ends with another whose name is empty or a
  // pattern, so what gets stored is the folder. Check box 2897 decides which store receives it;
  // the other one stays empty.
  const Case cases[] = {
      {.what = "another folder, this printer",
       .script = "file \"C:\\\\jobs\"\nfile \"\"\n",
       .printer = "C:\\jobs",
       .machine = ""},
      {.what = "the default folder in another case is stored empty",
       .script = "file \"C:\\\\WINDOWS\\\\TEMP\"\nfile \"*.*\"\n",
       .printer = "",
       .machine = ""},
      {.what = "every printer",
       .script = "file \"C:\\\\jobs\"\ncheck 2897 on\nfile \"\"\n",
       .printer = "",
       .machine = "C:\\jobs"},
      {.what = "the Default button",
       .script = "file \"C:\\\\jobs\"\npress 2887\nfile \"\"\n",
       .printer = "",
       .machine = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both stores are emptied for each case, since the first one leaves C:\jobs behind for this
    // printer.
    InstWriteDriverRegValue(u"SpoolDirectory", u"", 2);
    EnvSetPrinterDataTyped(ctx_->printer, u"", 2, REG_SZ, u"SpoolDirectory");
    // The dialog always ends as cancelled after storing.
    EXPECT_EQ(Open(4015, c.script), 0);
    EXPECT_EQ(stored(false), c.printer);
    EXPECT_EQ(stored(true), c.machine);
    EXPECT_EQ(boxes_.size(), c.boxes);
  }
  // A store that refuses the user: its error is shown, nothing else done.
  SetFact("IsAdmin", u"0");
  EXPECT_EQ(Open(4015, "file \"C:\\\\jobs\"\ncheck 2897 on\nfile \"\"\nanswer ok\n"), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("denied"), std::string::npos) << boxes_[0];
  EXPECT_EQ(stored(true), "");
}

// The file is saved through page 4009 and read through page 4002, so the round trip also shows
// that one dialog can read what the other writes.
TEST_F(UiFileDialog, SavedSettingsComeBack) {
  StgSetValue(ctx_, kStgIdCopies, 3);
  EXPECT_EQ(Open(4009, "file \"roundtrip\"\n"), 1);
  StgSetValue(ctx_, kStgIdCopies, 7);
  // If this change had not taken effect, the setting would still be 3 and the final check would
  // pass without anything having been loaded.
  ASSERT_EQ(StgGetValue(ctx_, kStgIdCopies), 7u);
  EXPECT_EQ(Open(4002, Typed("roundtrip") + "press 5002\n"), 1);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), 3u);
  EXPECT_EQ(UiGetStateBlock(ctx_)->accepted, 1u);
}

}  // namespace
