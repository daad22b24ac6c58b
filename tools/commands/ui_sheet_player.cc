/*
 * Runs a step script against a property sheet while its message loops are open, printing the sheet
 * and its pages as lines and optionally saving pictures of them. SheetPlayer owns a step engine
 * and sits in front of it as the input source: on an idle call it records what is on screen, then
 * lets the engine act. The free functions translate between page-table names and control ids, and
 * the engine gets them through UiRunOptions, so printed names and names in scripts follow the same
 * tables. A picture failure is kept in error_, which stops further pictures and steps; Finish
 * turns the outcome into one message after the sheet has ended.
 */
#include "tools/commands/ui_sheet_player.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <utility>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/base/wstr.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/window_paint.h"
#include "platform/user/dialog.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"
#include "platform/user/window_report.h"
#include "tools/core/file_io.h"

namespace tavo_cli {
namespace {

std::string IdentName(uint32_t key) {
  const StgIdentName* ident = StgFindIdentByKey(key);
  return ident != nullptr && ident->name != nullptr ? ident->name : "-";
}

// The page table numbers the controls nobody named (TVX_IDC_BASIC_CONTROL4):
// such a name tells a reader nothing.
bool PlaceholderName(std::string_view name) {
  // In TVX_IDC_BASIC_CONTROL4 the mark is found at 13 and ends at 21, and only the digit 4
  // follows, so it is a placeholder. A name ending in _CONTROL itself, or with a letter after the
  // mark, is kept as a real name.
  constexpr std::string_view kMark = "_CONTROL";
  const size_t at = name.rfind(kMark);
  if (at == std::string_view::npos || at + kMark.size() == name.size()) return false;
  return name.find_first_not_of("0123456789", at + kMark.size()) == std::string_view::npos;
}

std::string MemberName(uint32_t setting_id) {
  if (setting_id == 0) return "-";
  const WCHAR* member = StgGetMemberName(StgGetStaticContext(), setting_id);
  return member != nullptr && member[0] != 0 ? Utf16ToUtf8(member) : "-";
}

// Labels last: a name shared by a label and the control it labels means
// the control. 0x01 is the control-type table's static text.
bool IsLabel(const StgControlDef& c) { return c.type == 0x01; }

void PrintLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

// The innermost sheet frame among the open modal loops, or null.
HWND OpenSheet() {
  // Walks from the back, the innermost loop, and passes over ordinary dialogs, so a sheet is still
  // found while a dialog is open above it. A window is a sheet frame when SheetOf gives back that
  // same window.
  const std::vector<HWND> modal = platform::user::ModalDialogs();
  for (auto it = modal.rbegin(); it != modal.rend(); ++it)
    if (platform::user::SheetOf(*it) == *it) return *it;
  return nullptr;
}

}  // namespace

std::string UiRunNameOf(int dialog_id, int control_id) {
  const StgDialogDef* dialog =
      StgFindDialog(StgGetStaticContext(), static_cast<uint32_t>(dialog_id));
  // A negative control id asks for the dialog itself: its own name first, then the identifier
  // behind its key.
  if (control_id < 0) {
    if (dialog == nullptr) return "-";
    return dialog->name != nullptr ? dialog->name : IdentName(dialog->key);
  }
  if (dialog != nullptr) {
    if (const StgControlDef* c =
            StgFindControlById(StgGetStaticContext(), dialog, static_cast<uint32_t>(control_id)))
      return UiControlName(*c);
  }
  // Reached when the dialog is unknown or has no such control, so a control the page table does
  // describe under ids 1 to 9 takes precedence over the standard button's name.
  return control_id >= 1 && control_id <= 9 ? IdentName(static_cast<uint32_t>(control_id)) : "-";
}

std::string UiControlName(const StgControlDef& c) {
  const StgIdentName* ident = StgFindIdentByKey(c.key);
  if (ident == nullptr || ident->name == nullptr) return "-";
  if (!PlaceholderName(ident->name)) return ident->name;
  return MemberName(c.bound_item != nullptr ? static_cast<uint32_t>(c.bound_item->id)
                                            : ident->setting_id);
}

const StgControlDef* UiFindControlByName(const StgDialogDef* dialog, const std::string& name) {
  // UiControlName gives "-" to every control without a name, so letting it through would match the
  // first nameless control in the loop below.
  if (dialog == nullptr || name.empty() || name == "-") return nullptr;
  if (const StgControlDef* c =
          StgFindControlByIdentName(StgGetStaticContext(), dialog, name.c_str()))
    return c;
  const StgControlDef* label = nullptr;
  // The first match that is not a label wins at once. If a static text and a list are both named
  // dmCollate, the list is returned whichever comes first; the label is returned only when nothing
  // else has the name.
  for (size_t i = 0; i < dialog->control_count; ++i) {
    const StgControlDef* c = StgGetDialogControl(dialog, i);
    if (c == nullptr || UiControlName(*c) != name) continue;
    if (!IsLabel(*c)) return c;
    if (label == nullptr) label = c;
  }
  return label;
}

std::optional<int> UiRunResolve(int dialog_id, const std::string& name) {
  const StgIdentName* ident = StgFindIdentByName(name.c_str());
  // For the standard buttons the identifier's key is itself the control id, so it is returned
  // without looking at the dialog, which may be missing from the page tables.
  if (ident != nullptr && ident->key >= 1 && ident->key <= 9) return ident->key;
  const StgControlDef* c = UiFindControlByName(
      StgFindDialog(StgGetStaticContext(), static_cast<uint32_t>(dialog_id)), name);
  if (c == nullptr) return std::nullopt;
  return c->control_id;
}

bool UiRunWritePicture(HWND window, const std::string& path, std::string* error) {
  std::vector<uint8_t> png;
  if (!platform::gdi::WindowPicture(window, &png, error)) return false;
  *error = WriteOutputFile(path,
                           std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  return error->empty();
}

namespace {
constexpr WCHAR kCallingPageClass[] = u"TavoCallingPage";
}  // namespace

HWND UiRunCallingPage(StgContext* ctx) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  // DWLP_USER lies in the extra window bytes a dialog class reserves. A plain class has none, so
  // without this the SetWindowLongPtrW below would have no room for the context.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = kCallingPageClass;
  RegisterClassW(&wc);
  HWND page = CreateWindowExW(0, kCallingPageClass, u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr);
  // Only the pointer is stored, so the context must outlive the window.
  if (page != nullptr) SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  return page;
}

void UiRunEndWindows() {
  // The windows go first: a class cannot be unregistered while a window of it still exists.
  platform::user::DestroyThreadWindows();
  UnregisterClassW(kCallingPageClass, nullptr);
}

platform::user::StepEngine::Options UiRunOptions(const std::string& sheet_kind) {
  platform::user::StepEngine::Options options;
  options.resolve = UiRunResolve;
  options.name_of = [](int dialog) { return UiRunNameOf(dialog, -1); };
  options.out = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  // The kind is captured by value because the options, and this callback with them, outlive the
  // call that builds them.
  options.show = [sheet_kind](HWND dialog, const std::vector<HWND>& controls) {
    if (platform::user::SheetOf(dialog) != dialog) {
      PrintLines(platform::user::DescribeDialog(dialog, controls, UiRunNameOf));
      return;
    }
    // The sheet the run opened is of the run's kind, one a page opens over
    // it a nested sheet.
    const std::vector<HWND> modal = platform::user::ModalDialogs();
    const bool outermost = !modal.empty() && modal.front() == dialog;
    PrintLines(platform::user::DescribeSheet(dialog, outermost ? sheet_kind : kUiNestedSheetKind,
                                             controls, UiRunNameOf));
  };
  options.picture = UiRunWritePicture;
  return options;
}

std::optional<platform::user::Script> UiRunLoadScript(const Args& args, const char* fallback,
                                                      std::string* error) {
  if (auto path = args.Get("script")) {
    std::optional<std::string> text =
        ReadInputFile(*path, platform::user::kMaxScriptBytes + 1, error);
    if (!text) return std::nullopt;
    return platform::user::ReadScript(*text, *path, error);
  }
  return platform::user::ReadScript(fallback, "(no script)", error);
}

std::string UiRunPictureFolderProblem(const std::string& dir) {
  if (dir.empty()) return "";
  // Checked before the folder is touched, so a run that could draw no text leaves no new folder
  // behind.
  if (platform::gdi::MachineFonts()->faces.empty())
    return "no fonts in the machine root; run tavo machine init";
  // A missing folder is made, as an output file's is.
  std::error_code ec;
  // The link itself is examined, not its target. A link that points nowhere therefore counts as
  // present, is not created, and ends up reported as not a folder.
  if (!std::filesystem::exists(std::filesystem::symlink_status(dir, ec)))
    std::filesystem::create_directories(dir, ec);
  if (ec) return "cannot make the folder " + dir + ": " + ec.message();
  if (!std::filesystem::is_directory(dir, ec)) return dir + ": not a folder";
  return "";
}

// The initializers depend on the member order in the class: the file name and last line are copied
// before the script is moved into engine_, and kind_ is set before UiRunOptions reads it. Moving
// engine_ above them in the class would break this.
SheetPlayer::SheetPlayer(platform::user::Script script, std::string kind, std::string png_dir,
                         std::function<void()> shown)
    : script_file_(script.file),
      last_line_(script.last_line),
      kind_(std::move(kind)),
      png_dir_(std::move(png_dir)),
      shown_(std::move(shown)),
      engine_(std::move(script), UiRunOptions(kind_)) {
  // The engine installed itself; the player goes in front of it.
  engine_source_ = platform::user::SetInputSource(this);
}

// Members are destroyed after this body, so engine_ is still alive when the earlier source is put
// back.
SheetPlayer::~SheetPlayer() { platform::user::SetInputSource(engine_source_); }

void SheetPlayer::VisitCurrentPage() {
  HWND sheet = OpenSheet();
  if (sheet == nullptr) return;
  HWND page = platform::user::SheetCurrentPage(sheet);
  // Set once for the player's lifetime, so a sheet opened over the first one gets no sheet or tab
  // lines here, though its pages are still visited.
  if (!sheet_printed_) {
    sheet_printed_ = true;
    std::printf("%s\n", platform::user::SheetLine(sheet, kind_).c_str());
    // The pages the sheet offers, in tab order: a page the driver left out
    // has no tab, and a script's `page` step takes only these.
    const int count = static_cast<int>(platform::user::SheetPages(sheet).size());
    for (int i = 0; i < count; ++i) {
      const int id = platform::user::SheetPageTemplateId(sheet, i);
      std::printf("tab %d %d %s %s\n", i, id, UiRunNameOf(id, -1).c_str(),
                  platform::user::Quoted(platform::user::SheetPageTitle(sheet, i)).c_str());
    }
    if (shown_) shown_();
  }
  // Pages are remembered by window, so coming back to one prints nothing more.
  if (page == nullptr || !visited_.insert(page).second) return;
  PrintLines(platform::user::DescribeDialog(page, {}, UiRunNameOf));
  PicturePage(sheet, page);
}

// The sheet's window is drawn, while the page only supplies the file name: template 120 gives
// page-120.png. A later picture of the same page goes to the same file. After a first failure
// error_ blocks all further pictures, so the first reason is the one kept.
bool SheetPlayer::PicturePage(HWND sheet, HWND page) {
  if (png_dir_.empty() || !error_.empty()) return false;
  const std::string file =
      png_dir_ + "/page-" + std::to_string(platform::user::DialogTemplateId(page)) + ".png";
  std::string why;
  if (!UiRunWritePicture(sheet, file, &why)) error_ = file + ": " + why;
  return error_.empty();
}

bool SheetPlayer::PictureDialog(HWND dialog) {
  if (png_dir_.empty() || !error_.empty()) return false;
  const std::string file =
      png_dir_ + "/dialog-" + std::to_string(platform::user::DialogTemplateId(dialog)) + ".png";
  std::string why;
  if (!UiRunWritePicture(dialog, file, &why)) error_ = file + ": " + why;
  return error_.empty();
}

void SheetPlayer::PictureOpenDialogs() {
  if (png_dir_.empty() || !error_.empty()) return;
  for (HWND dialog : platform::user::ModalDialogs()) {
    const int id = platform::user::DialogTemplateId(dialog);
    // Sheet frames are left to PicturePage. The insert comes last, so windows skipped for the
    // other reasons are not recorded as pictured.
    if (id == 0 || platform::user::SheetOf(dialog) == dialog || !pictured_.insert(dialog).second)
      continue;
    PictureDialog(dialog);
  }
}

void SheetPlayer::PictureWhatTheStepLeaves() {
  using platform::user::StepKind;
  if (png_dir_.empty() || !error_.empty()) return;
  // This only looks at the step; the engine takes it later in the same OnIdle call. Only steps
  // that can leave the current page or dialog matter here.
  const platform::user::Step* step = engine_.next_step();
  if (step == nullptr || (step->kind != StepKind::kPage && step->kind != StepKind::kPress)) return;
  const std::vector<HWND> modal = platform::user::ModalDialogs();
  if (modal.empty()) return;
  HWND top = modal.back();
  if (platform::user::SheetOf(top) != top) {
    // A dialog over the sheet: its press ends it.
    if (step->kind == StepKind::kPress && platform::user::DialogTemplateId(top) != 0)
      PictureDialog(top);
    return;
  }
  HWND page = platform::user::SheetCurrentPage(top);
  if (page != nullptr && visited_.count(page) != 0) PicturePage(top, page);
}

// Printing and pictures must come before the engine's turn, since its step may change the page or
// close the dialog. A picture that fails ends the run before that step is taken.
bool SheetPlayer::OnIdle() {
  if (Failed()) return false;
  VisitCurrentPage();
  PictureOpenDialogs();
  PictureWhatTheStepLeaves();
  if (!error_.empty()) return false;
  // An unfinished sheet has to be noticed during this call, because Finish runs once the sheet has
  // ended. The test searches the engine's message text, so a change to that wording must be
  // matched here.
  const bool more = engine_.OnIdle();
  // The engine ran out of steps with the sheet still waiting for input.
  if (!more && engine_.Failed() && OpenSheet() != nullptr &&
      engine_.error().find("the script ends while") != std::string::npos)
    sheet_left_open_ = true;
  return more;
}

std::string SheetPlayer::Finish() {
  engine_.Finish();
  if (sheet_left_open_)
    return script_file_ + ":" + std::to_string(std::max(last_line_, 1)) +
           ": the sheet was still open";
  if (!engine_.error().empty()) return engine_.error();
  return error_;
}

}  // namespace tavo_cli
