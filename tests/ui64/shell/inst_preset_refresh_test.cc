// The preset list refresh of the module: what goes and what stays, the
// question before entries go, a bundle that does not add up, and the
// occasions with their marks.
#include "ui64/shell/inst_preset_refresh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/preset_list.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/files/refused_folder.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/step_engine.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"

namespace {

using ui_testing::UiPrinterTest;

// Paths and INI values are UTF-16 while file contents and expected texts are UTF-8, so the tests
// convert with U and N at the border.
std::u16string U(const std::string& s) { return Utf8ToUtf16(s); }
std::string N(std::u16string_view s) { return Utf16ToUtf8(std::u16string(s)); }

// Answers every message box with `answer` and keeps what it was asked.
class BoxAnswers : public platform::user::InputSource {
 public:
  // Installs itself at once and keeps the source it replaces. Objects of this class have to end in
  // reverse order of creation, or the wrong source is put back.
  explicit BoxAnswers(int answer) : answer_(answer) { old_ = platform::user::SetInputSource(this); }
  ~BoxAnswers() override { platform::user::SetInputSource(old_); }
  bool OnIdle() override { return false; }
  bool Failed() const override { return false; }
  void BusyLoop() override {}
  // The offered buttons are ignored, so answer_ is returned even if the box has no such button.
  int AnswerBox(std::u16string_view caption, std::u16string_view text,
                const std::vector<int>&) override {
    asked.push_back(N(caption) + ": " + N(text));
    // Runs after the question is recorded and before the answer is returned, that is, while the
    // refresh is still waiting.
    if (while_asked) while_asked();
    return answer_;
  }
  std::vector<std::string> asked;
  std::function<void()> while_asked;  // what another hand does meanwhile

 private:
  int answer_;
  platform::user::InputSource* old_ = nullptr;
};

// The demo printer with the bundle of three default presets in its driver
// directory: DEFAULT1 without conditions, DEFAULT2 with one the printer
// meets (its duplex unit), DEFAULT3 with one it does not (a finisher).
class InstPresetRefresh : public UiPrinterTest {
 protected:
  // The order matters: the Put helpers at the end use the paths, the language section name and the
  // model that the earlier steps fill in.
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    // copy_file does not create directories, so the target folder has to exist first.
    std::filesystem::create_directories(root_.Host("c/drivers"));
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
    ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx_->resource_library, nullptr);
    WCHAR data[kEnvPathChars] = {};
    ASSERT_NE(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
    data_ = data;
    // EnsureParentDirs creates only the folders above a path. The appended name makes the data
    // directory itself one of them.
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(data_ + u"\\x")));
    driver_dir_ = EnvGetDriverDirectory(ctx_);
    ini_ = EnvGetPrivateIniPath(ctx_);
    lang_ = N(EnvGetLanguageSectionName(ctx_));
    // driver_dir_ is joined without a separator, so it has to end in a backslash; data_ has none
    // and gets one wherever it is used.
    kst_ = driver_dir_ + u"TAVODEMO.KST";
    // Only the conditions differ between the three files, so they alone decide which default fits:
    // none for the first, one that is met for the second and one that is not met for the third.
    PutKsd(1, "");
    PutKsd(2, "ConditionOption0_0=TDMDUPLEX_VERTICAL\r\n");
    PutKsd(3, "ConditionOption0_0=TDMDUPLEX_HORIZONTAL\r\n");
    PutKst(3, 3);
  }
  void TearDown() override {
    // Tests install a pointer to a local record. If an ASSERT leaves a test early, this call is
    // what keeps that pointer from outliving the record.
    UiInstallCallRecord(nullptr);
    stg_test::ClearFeatureOverrides();
    // SetUp may have stopped before the context existed. The context was made on the base
    // fixture's printer, so it goes before the base is torn down.
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }

  // Binary mode keeps the \r\n line ends as written, and an existing file is replaced. The
  // function returns void because ASSERT_TRUE needs that.
  static void Put(const std::u16string& path, const std::string& text) {
    const std::string host = *platform::MapPath(path);
    ASSERT_TRUE(platform::EnsureParentDirs(host));
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string Bytes(const std::u16string& path) {
    return tavo_test::ReadWholeFile(*platform::MapPath(path));
  }
  // The values come from the live context, so the files match the model and language of the demo
  // printer and are not turned away for their header.
  std::string Header() {
    return "KstVersion=" + std::to_string(ctx_->model->version) +
           "\r\nKstMachine=" + std::to_string(ctx_->model->machine_id) +
           "\r\nKstLanguage=" + std::to_string(StgGetValue(ctx_, kStgIdLanguageID)) +
           "\r\nKstOSKind=2\r\n";
  }
  std::u16string Ksd(int n) { return driver_dir_ + u"DEFAULT" + U(std::to_string(n)) + u".KSD"; }
  // The conditions text has to end in its own line break, since "[disable]" follows directly. An
  // empty text leaves the section present but without conditions.
  void PutKsd(int n, const std::string& conditions) {
    const std::string digit = std::to_string(n);
    Put(Ksd(n), "[" + lang_ + "]\r\nsetname=Preset " + digit + "\r\nsetcomment=Comment " + digit +
                    "\r\n" + Header() + "[condition]\r\n" + conditions + "[disable]\r\n");
  }
  // "NumDeficonfiles" = count, with the first `listed` references.
  void PutKst(int count, int listed) {
    // Count and references are separate so that a bundle can contradict itself: PutKst(3, 2)
    // announces three files but writes only Deficonfiles1 and Deficonfiles2.
    std::string text = "[" + lang_ + "]\r\nNumDeficonfiles=" + std::to_string(count) + "\r\n";
    for (int i = 1; i <= listed; ++i)
      text += "Deficonfiles" + std::to_string(i) + "=DEFAULT" + std::to_string(i) + ".KSD\r\n";
    Put(kst_, text);
    // The private INI names the bundle through this key, so each call also restores it after a
    // test has removed it.
    ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), kEnvDefaultKstKey, kst_.c_str(),
                                  ini_.c_str()));
  }
  // Replaces the whole list. The entries keep the given order, which ListNames returns and the
  // tests compare.
  void StartWith(const std::vector<std::pair<std::u16string, const char16_t*>>& entries) {
    ASSERT_TRUE(StgClearPresetList(ctx_));
    for (const auto& [path, name] : entries)
      ASSERT_TRUE(StgAddPresetListEntry(ctx_, path.c_str(), name, u""));
  }
  // Reads the names from the INI itself, so it shows what was really stored. Keys count from 0,
  // and an entry without a name appears as an empty string instead of being skipped.
  std::vector<std::string> ListNames() {
    std::vector<std::string> out;
    const uint32_t count = EnvGetPresetCount(ctx_);
    for (uint32_t i = 0; i < count; ++i) {
      WCHAR key[kEnvListKeyChars];
      WCHAR name[kEnvListTextChars] = {};
      EnvFormatPresetKey(key, kEnvListKeyChars, static_cast<int>(i), kEnvPresetKeyName);
      EnvIniReadString(EnvGetListSectionName(ctx_), key, u"", name, kEnvListTextChars,
                       ini_.c_str());
      out.push_back(N(name));
    }
    return out;
  }
  // The user's restore copy of default preset n (the ksd's settings in the
  // printer section).
  std::u16string Ksr(int n) {
    // The copy keeps the base name of its default: DEFAULT3.ksr in the data directory belongs to
    // DEFAULT3.KSD in the driver directory.
    const std::u16string ksr = data_ + u"\\DEFAULT" + U(std::to_string(n)) + u".ksr";
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(EnvCopySettingsFile(ksr.c_str(), Ksd(n).c_str(), 0, ctx_));
    return ksr;
  }
  // Joins both marks as INI/printer data, with "-" for an absent one. "1/3:1" is an INI text of 1
  // and printer data of type 3 (REG_BINARY) holding the number 1; "-/-" means neither was written.
  std::string Marks() {
    WCHAR text[16] = {};
    EnvIniReadString(EnvGetPrinterSectionName(ctx_), u"PresetRefresh", u"-", text, 16,
                     ini_.c_str());
    DWORD type = 0, value = 0, needed = 0;
    const DWORD got = GetPrinterDataW(printer_, u"PresetRefresh", &type,
                                      reinterpret_cast<BYTE*>(&value), sizeof(value), &needed);
    return N(text) + "/" +
           (got == ERROR_SUCCESS ? std::to_string(type) + ":" + std::to_string(value) : "-");
  }

  // Owned by the fixture: made in SetUp and destroyed in TearDown.
  StgContext* ctx_ = nullptr;
  std::u16string data_;
  std::u16string driver_dir_;
  std::u16string ini_;
  std::u16string kst_;
  std::string lang_;
};

// The same list goes through every answer to the question. Either the whole refresh is applied and
// the result is 1, or nothing is and the result is 0; a partly changed list matches none of the
// expected ones.
TEST_F(InstPresetRefresh, DropsWhatNoLongerFitsAfterTheQuestion) {
  const std::u16string gone = data_ + u"\\GONE0001.ksr";
  const std::u16string plain = data_ + u"\\plain.ksd";
  // No file is written under this name, and the entry is still expected to stay.
  const std::u16string bare = data_ + u"\\bare";
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, plain.c_str(), kEnvFilePreset, ctx_));
  // A restore copy whose default left the bundle stays; one whose default
  // no longer meets its conditions goes; the user's own files that load
  // and entries without an extension stay; the bundle's missing defaults
  // that pass come in (DEFAULT2).
  Put(gone, "[" + N(EnvGetPrinterName(ctx_)) + "]\r\n" + Header());
  const std::vector<std::pair<std::u16string, const char16_t*>> start = {
      {gone, u"gone"}, {Ksr(3), u"three"}, {plain, u"plain"}, {bare, u"bare"}};
  // "three" is gone and "Preset 2", named by the setname of its file, is added at the end.
  // DEFAULT1 has no conditions and is not brought in, and DEFAULT3 fails its condition.
  const std::vector<std::string> refreshed = {"gone", "plain", "bare", "Preset 2"};
  const std::vector<std::string> untouched = {"gone", "three", "plain", "bare"};
  // Another process adds an entry while the question is up: the list asked
  // about is gone, nothing is applied.
  const std::vector<std::string> added = {"gone", "three", "plain", "bare", "added"};
  const std::string question =
      N(EnvGetPrinterName(ctx_)) +
      ": Some presets no longer fit this printer and will be removed from the list. Continue?";
  // The defaults describe a refresh without a question that succeeds, so a row states only what
  // differs. changed and meanwhile together pick the expected list.
  struct Case {
    const char* name = "";
    BOOL ask = FALSE;
    int answer = IDOK;
    bool drops = true;
    int result = 1;
    bool asked = false;
    bool changed = true;
    bool meanwhile = false;
  };
  const Case cases[] = {
      {.name = "without asking"},
      {.name = "asked, OK", .ask = TRUE, .asked = true},
      {.name = "asked, cancelled",
       .ask = TRUE,
       .answer = IDCANCEL,
       .result = 0,
       .asked = true,
       .changed = false},
      {.name = "nothing to drop: no question", .ask = TRUE, .drops = false},
      // Without an input source the box cannot be shown (answer 0).
      {.name = "no box could be shown", .ask = TRUE, .answer = 0, .result = 0, .changed = false},
      {.name = "the list changed while asked",
       .ask = TRUE,
       .result = 0,
       .asked = true,
       .changed = false,
       .meanwhile = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto entries = start;
    // Removes "three", the one entry that would be dropped. The refresh then still adds "Preset
    // 2", so the final list is the same as in the other successful rows.
    if (!c.drops) entries.erase(entries.begin() + 1);
    StartWith(entries);
    std::optional<BoxAnswers> boxes;
    // For answer 0 no object is made, and the box meets whatever source was there before.
    if (c.answer != 0) boxes.emplace(c.answer);
    if (c.meanwhile) {
      // boxes is set here because the one row with meanwhile keeps the default answer IDOK.
      boxes->while_asked = [&] {
        EXPECT_TRUE(StgAddPresetListEntry(ctx_, (data_ + u"\\added.ksd").c_str(), u"added", u""));
      };
    }
    EXPECT_EQ(InstRefreshPresetList(ctx_, c.ask), c.result);
    if (boxes) {
      // Comparing the whole vector also fixes the number of questions: exactly one or none.
      EXPECT_EQ(boxes->asked,
                c.asked ? std::vector<std::string>{question} : std::vector<std::string>{});
    }
    // changed is looked at first. Without it, the list holds the other hand's entry if there was
    // one and is otherwise as it started.
    std::vector<std::string> want = c.changed ? refreshed : c.meanwhile ? added : untouched;
    EXPECT_EQ(ListNames(), want);
  }
}

// A contradictory or absent bundle must not be taken as a reason to drop entries: the call returns
// 0 before asking or writing.
TEST_F(InstPresetRefresh, ABundleThatDoesNotAddUpLeavesTheList) {
  struct Case {
    const char* name = "";
    int count = 0;
    int listed = 0;
    bool bundle = true;
  };
  const Case cases[] = {
      {"three counted, two listed", 3, 2},
      {"no count", 0, 0},
      {"no bundle", 3, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before the key is removed, because PutKst writes that key itself.
    PutKst(c.count, c.listed);
    if (!c.bundle)
      EnvIniWriteString(EnvGetListSectionName(ctx_), kEnvDefaultKstKey, nullptr, ini_.c_str());
    // This entry would be dropped by a working refresh, so finding it untouched proves something.
    StartWith({{Ksr(3), u"three"}});
    // Taken after the list is set up. Comparing the whole file also catches writes outside the
    // list section.
    const std::string before = Bytes(ini_);
    // Would agree to any question, so a refused one cannot be what keeps the list unchanged.
    BoxAnswers boxes(IDOK);
    EXPECT_EQ(InstRefreshPresetList(ctx_, TRUE), 0);
    EXPECT_EQ(Bytes(ini_), before);
    EXPECT_TRUE(boxes.asked.empty());
  }
}

TEST_F(InstPresetRefresh, OccasionsDecideWhetherTheRefreshRunsAndIsMarked) {
  // One entry the refresh drops shows whether it ran; the script answers
  // the notice and closes the options dialog.
  struct Case {
    // The defaults are the device sheet being applied, with no obstacles. notice, dialog and
    // refreshed are the expected effects and result the expected return value.
    const char* name = "";
    int occasion = 1;
    bool terminal_server = false;
    int pack_install_done = 0;
    bool done_before = false;
    BYTE bidi = 0;
    const char* script = "";
    bool switch_bit = false;
    BYTE tse = 0;
    BYTE admin = 0;
    BOOL result = TRUE;
    bool notice = false;
    bool dialog = false;
    bool refreshed = false;
  };
  // Opening the device sheet shows only the notice, while opening the document sheet shows the
  // notice and then the dialog, whose OK decides. A finished package install makes the device
  // sheet skip the refresh but lets the document sheet run it silently, even on a terminal server.
  // Only the barred user gets FALSE; an occasion that does nothing still returns TRUE.
  const Case cases[] = {
      {.name = "device sheet applied", .refreshed = true},
      {.name = "device sheet opens",
       .occasion = 2,
       .script = "answer ok\n",
       .notice = true,
       .refreshed = true},
      {.name = "device sheet opens on a terminal server", .occasion = 2, .terminal_server = true},
      {.name = "device sheet opens after a package install", .occasion = 2, .pack_install_done = 1},
      {.name = "document sheet opens, dialog confirmed",
       .occasion = 0,
       .script = "answer ok\npress ok\n",
       .notice = true,
       .dialog = true,
       .refreshed = true},
      {.name = "document sheet opens, dialog cancelled",
       .occasion = 0,
       .script = "answer ok\npress cancel\n",
       .notice = true,
       .dialog = true},
      {.name = "document sheet opens on a terminal server", .occasion = 0, .terminal_server = true},
      {.name = "document sheet after a package install counts as applied",
       .occasion = 0,
       .terminal_server = true,
       .pack_install_done = 1,
       .refreshed = true},
      {.name = "document sheet with the device queried counts as applied",
       .occasion = 0,
       .bidi = 1,
       .refreshed = true},
      {.name = "already done", .done_before = true},
      {.name = "a user on a terminal server under switch bit 1",
       .switch_bit = true,
       .tse = 1,
       .result = FALSE},
      {.name = "an administrator there",
       .switch_bit = true,
       .tse = 1,
       .admin = 1,
       .refreshed = true},
      {.name = "switch bit 1 off", .tse = 1, .refreshed = true},
      {.name = "no such occasion", .occasion = 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith({{Ksr(3), u"three"}});
    // Only the INI mark is written for a refresh done before, and it is enough to stop another. A
    // null value removes what the previous row left.
    EnvIniWriteString(EnvGetPrinterSectionName(ctx_), u"PresetRefresh",
                      c.done_before ? u"1" : nullptr, ini_.c_str());
    // Clears the second mark of the previous row, so Marks shows only what this row writes.
    DeletePrinterDataW(printer_, u"PresetRefresh");
    EnvIniWriteString(EnvGetPrinterSectionName(ctx_), u"PackInstallDone",
                      U(std::to_string(c.pack_install_done)).c_str(), ini_.c_str());
    // XP decides by the suite mask alone.
    SetFact("OsMajor", u"5");
    SetFact("OsMinor", u"1");
    SetFact("TerminalServer", c.terminal_server ? u"1" : u"0");
    StgSetStateByte(ctx_, kStgIdBiDirect, c.bidi);
    // These flags belong to the context and are separate from the TerminalServer fact above: the
    // switch bit rows set tse and leave the fact at 0.
    StgSetTerminalServerFlag(ctx_, c.tse);
    StgSetAdminFlag(ctx_, c.admin);
    // Stays in force until TearDown clears the overrides; each row sets it again, to on or off.
    stg_test::OverrideSwitchBit(1, c.switch_bit);
    UiCallRecord record;
    UiInstallCallRecord(&record);
    std::vector<std::string> lines;
    std::string error;
    auto script = platform::user::ReadScript(c.script, "s.txt", &error);
    ASSERT_TRUE(script.has_value()) << error;
    platform::user::StepEngine::Options o;
    o.out = [&lines](const std::string& line) { lines.push_back(line); };
    // No names are looked up, since the scripts speak only of ok and cancel.
    o.resolve = [](int, const std::string&) -> std::optional<int> { return std::nullopt; };
    o.name_of = [](int) { return std::string("-"); };
    std::optional<int> dialog_seen;
    // Keeps the page the context names when the engine reports a start. It stays empty if there
    // was no start, and is compared with kInstRefreshPage below.
    o.start = [&] { dialog_seen = static_cast<int>(ctx_->dialog_id); };
    {
      // The inner block ends the engine before the results are checked and before the next row
      // creates its own.
      platform::user::StepEngine engine(std::move(*script), o);
      EXPECT_EQ(InstRunPresetRefresh(ctx_, c.occasion), c.result);
      EXPECT_TRUE(engine.Finish()) << engine.error();
    }
    UiInstallCallRecord(nullptr);
    // The outer call is recorded on every row, even where it goes no further.
    std::vector<std::string> want = {"InstRunPresetRefresh occasion=" + std::to_string(c.occasion)};
    // OK on the options dialog refills the tray lists.
    if (c.dialog && c.refreshed)
      want.insert(want.end(), {"DlgRefreshSourceTrayCombos", "DlgRefreshOutputTrayCombos"});
    // The inner refresh runs with ask=0 on each occasion, so its own question about removed
    // entries does not appear after the notice or the dialog.
    if (c.refreshed) want.push_back("InstRefreshPresetList ask=0 -> 1");
    // The options page draws its tray rows' glyphs; drawing is not asked here.
    std::erase_if(record.calls, [](const std::string& call) {
      return call.rfind("UiDrawPictureLayer ", 0) == 0;
    });
    EXPECT_EQ(record.calls, want);
    const bool noticed = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("msgbox ", 0) == 0;
    });
    EXPECT_EQ(noticed, c.notice) << testing::PrintToString(lines);
    EXPECT_EQ(dialog_seen == std::optional<int>(kInstRefreshPage), c.dialog)
        << testing::PrintToString(lines);
    // In this list "three" is the only entry, so a refresh leaves just the added "Preset 2".
    EXPECT_EQ(ListNames(), c.refreshed ? std::vector<std::string>{"Preset 2"}
                                       : std::vector<std::string>{"three"});
    // A cancelled dialog leaves no marks. The row done before keeps its INI mark and gains no
    // printer data.
    EXPECT_EQ(Marks(), c.refreshed ? "1/3:1" : c.done_before ? "1/-" : "-/-");
    // The module's state has to be back at 0 after each row, whether the dialog was confirmed,
    // cancelled or not shown.
    EXPECT_EQ(UiGetStateBlock(ctx_)->refresh_dialog, 0);
  }
}

// A refresh whose list could not be written did no work: no mark, and
// the next occasion runs it again.
TEST_F(InstPresetRefresh, ARefreshThatCouldNotWriteItsListIsNotMarked) {
  // The list has to be stored before writes to the folder are refused.
  StartWith({{Ksr(3), u"three"}});
  // The private INI's folder is full; printer data can still be written.
  platform::test::RefuseWritesUnder(*platform::MapPath(ini_.substr(0, ini_.rfind(u'\\'))),
                                    ERROR_DISK_FULL);
  // The failed write is not reported to the caller: the occasion still returns TRUE, and only the
  // absent marks tell.
  EXPECT_TRUE(InstRunPresetRefresh(ctx_, kInstRefreshDeviceSheetApplied));
  platform::test::ClearFileFaults();
  // Printer data could have been written, so its absence shows that the mark is withheld on
  // purpose and not lost with the INI.
  EXPECT_EQ(Marks(), "-/-");
  EXPECT_TRUE(InstRunPresetRefresh(ctx_, kInstRefreshDeviceSheetApplied));
  EXPECT_EQ(ListNames(), std::vector<std::string>{"Preset 2"});
  EXPECT_EQ(Marks(), "1/3:1");
}

// Counterpart of the failed write: a bundle that does not add up also makes the refresh return 0,
// but this outcome counts as final and is marked.
TEST_F(InstPresetRefresh, TheMarksAreWrittenWhenTheRefreshDoesNothing) {
  // Three files counted and two listed, so the refresh leaves the list alone.
  PutKst(3, 2);
  StartWith({{Ksr(3), u"three"}});
  UiCallRecord record;
  UiInstallCallRecord(&record);
  EXPECT_TRUE(InstRunPresetRefresh(ctx_, kInstRefreshDeviceSheetApplied));
  UiInstallCallRecord(nullptr);
  EXPECT_EQ(record.calls, (std::vector<std::string>{"InstRunPresetRefresh occasion=1",
                                                    "InstRefreshPresetList ask=0 -> 0"}));
  EXPECT_EQ(ListNames(), std::vector<std::string>{"three"});
  EXPECT_EQ(Marks(), "1/3:1");
  // Not tried again.
  record.calls.clear();
  UiInstallCallRecord(&record);
  EXPECT_TRUE(InstRunPresetRefresh(ctx_, kInstRefreshDeviceSheetApplied));
  UiInstallCallRecord(nullptr);
  // Without the inner call in the record, the marks alone have stopped the second attempt.
  EXPECT_EQ(record.calls, std::vector<std::string>{"InstRunPresetRefresh occasion=1"});
}

}  // namespace
