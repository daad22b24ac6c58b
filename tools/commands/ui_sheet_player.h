// The script player of the runs that open a real sheet (`tavo ui sheet`,
// `tavo printer docprops --prompt`): names from the page tables, pictures
// through the house writer, and the sheet's lines as the script visits its
// pages.
//
// The player stands between the message loops and the step engine: each
// time a loop is idle it first prints the sheet (`sheet KIND "CAPTION"`,
// once) and the current page with its controls the first time that page is
// current, writing DIR/page-ID.png of the whole sheet with the page
// selected, and DIR/dialog-ID.png of each dialog opened from the sheet the
// first time it waits for input; then the engine takes its next step. Other rooms add steps to
// the engine (platform/user/step_engine.h), events to the sink.
#ifndef TOOLS_COMMANDS_UI_SHEET_PLAYER_H_
#define TOOLS_COMMANDS_UI_SHEET_PLAYER_H_

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/user/message_queue.h"
#include "platform/user/step_engine.h"
#include "platform/user/ui_script.h"
#include "platform/user/user_types.h"
#include "tools/core/cli.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

namespace tavo_cli {

// The identifier name of a dialog of the page tables (control -1) or of a
// control in it (as UiControlName gives it); the standard buttons in any
// dialog; "-" when none.
std::string UiRunNameOf(int dialog_id, int control_id);
// A control's name in tavo's lines: its identifier's, except where the
// identifier is only a number the page table gave an unnamed control
// (TVX_IDC_BASIC_CONTROL4): then the member name of the setting it is bound
// to (dmCollate), or that its identifier names; "-" when neither.
std::string UiControlName(const StgControlDef& c);
// The control of a dialog that a name stands for: an identifier name, or a
// name UiControlName gives (a setting shared by a label and its control
// names the control); null when none.
const StgControlDef* UiFindControlByName(const StgDialogDef* dialog, const std::string& name);
// The control id a name stands for in a dialog, as UiFindControlByName
// finds it; the standard buttons' identifiers in any dialog.
std::optional<int> UiRunResolve(int dialog_id, const std::string& name);
// Writes a picture of a window as PNG through the house writer; false and
// the reason when it cannot.
bool UiRunWritePicture(HWND window, const std::string& path, std::string* error);
// The step engine's options with those names and pictures, printing to
// standard output. A `show` of a sheet prints it as `sheet KIND "CAPTION"`:
// the sheet the run opened of `sheet_kind`, a sheet a page opens over it
// (and a run's own nested sheet) of kUiNestedSheetKind.
inline constexpr char kUiNestedSheetKind[] = "nested";
platform::user::StepEngine::Options UiRunOptions(
    const std::string& sheet_kind = kUiNestedSheetKind);
// The script of --script, read whole before anything runs; without one,
// `fallback` (named "(no script)").
std::optional<platform::user::Script> UiRunLoadScript(const Args& args, const char* fallback,
                                                      std::string* error);

// The page a sub-UI is opened from, as a window of its own with the
// settings context in DWLP_USER: the sub-UI's owner; null when it cannot be
// made. UiRunEndWindows ends it with the thread's other windows.
HWND UiRunCallingPage(StgContext* ctx);
void UiRunEndWindows();

// A sheet or a page's dialog run without a script: it opens (a sheet on
// its first page) and ends with Cancel.
inline constexpr char kUiCancelScript[] = "press cancel\n";
// Why --png DIR cannot take the pictures ("" when it can, or for no DIR):
// a picture needs fonts, and DIR must be a folder (one that is missing is
// made).
std::string UiRunPictureFolderProblem(const std::string& dir);

class SheetPlayer : public platform::user::InputSource {
 public:
  // `kind` is the word of the sheet line; `png_dir` empty for no pictures;
  // `shown`, when given, runs once after the sheet's and its tabs' lines,
  // before the first page's (the sheet's opening is over by then).
  SheetPlayer(platform::user::Script script, std::string kind, std::string png_dir,
              std::function<void()> shown = {});
  ~SheetPlayer() override;
  SheetPlayer(const SheetPlayer&) = delete;
  SheetPlayer& operator=(const SheetPlayer&) = delete;

  bool OnIdle() override;
  bool Failed() const override { return engine_.Failed() || !error_.empty(); }
  void BusyLoop() override { engine_.BusyLoop(); }
  int AnswerBox(std::u16string_view caption, std::u16string_view text,
                const std::vector<int>& buttons) override {
    return engine_.AnswerBox(caption, text, buttons);
  }

  // After the sheet ended: "FILE:LINE: reason" or empty for a good run. A
  // script that ended with the sheet still open is "SCRIPT:LINE: the sheet
  // was still open".
  std::string Finish();

 private:
  void VisitCurrentPage();
  void PictureOpenDialogs();
  // Pictures again what the next step leaves: the current page before a
  // `page` or a `press` on the sheet, the top dialog before a `press` on it,
  // so each picture shows the script's choices.
  void PictureWhatTheStepLeaves();
  bool PicturePage(HWND sheet, HWND page);
  bool PictureDialog(HWND dialog);

  std::string script_file_;
  int last_line_ = 0;
  std::string kind_;
  std::string png_dir_;
  std::function<void()> shown_;
  platform::user::StepEngine engine_;
  platform::user::InputSource* engine_source_ = nullptr;
  bool sheet_printed_ = false;
  std::set<HWND> visited_;
  std::set<HWND> pictured_;
  bool sheet_left_open_ = false;
  std::string error_;
};

}  // namespace tavo_cli

#endif  // TOOLS_COMMANDS_UI_SHEET_PLAYER_H_
