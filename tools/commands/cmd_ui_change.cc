// tavo ui change: settings changed as a change without a control takes
// them, through the rule check of the user-interface module (message boxes
// answered by the script). tavo ui dialog: a page's sub-dialog, nested
// sheet or settings-file dialog opened as a page opens it, under a script.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/gdi/font_folder.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/step_engine.h"
#include "platform/user/ui_script.h"
#include "platform/user/window.h"
#include "platform/user/window_report.h"
#include "tools/commands/ui_module_scope.h"
#include "tools/commands/ui_page_offer.h"
#include "tools/commands/ui_sheet_player.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_file_dialog.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_sub_ui.h"

namespace tavo_cli {
namespace {

// The page a document sheet opens first: the calling page of the changes
// and of the sub-dialogs.
constexpr uint16_t kCallingPage = 1001;
constexpr uint32_t kSubDialogKind = 0x4;

void PrintWindow(HWND window, const std::vector<HWND>& controls) {
  for (const std::string& line : platform::user::DescribeDialog(window, controls, UiRunNameOf))
    std::printf("%s\n", line.c_str());
}

// The printer's settings under the module's table, as a document sheet
// holds them, with the calling page.
struct SheetRun {
  UiModuleScope scope;
  PrinterSession session;
  StgDialogDef* caller = nullptr;
};

std::string OpenSheet(const Args& args, SheetRun* run) {
  if (std::string error = OpenWithDevmode(&run->session, args, &UiModuleOps()); !error.empty())
    return error;
  StgContext* ctx = run->session.ctx();
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  if (block == nullptr) return "not enough memory";
  block->sheet_kind = kUiSheetDocument;
  run->caller = const_cast<StgDialogDef*>(StgFindDialog(&ctx->tables, kCallingPage));
  if (run->caller == nullptr) return "no page " + std::to_string(kCallingPage);
  ctx->dialog_id = kCallingPage;
  return "";
}

std::string WriteResult(const Args& args, SheetRun& run) {
  const std::optional<std::string> out = args.Get("output");
  if (!out) return "";
  if (std::string error = FinishDevmode(run.session, {}); !error.empty()) return error;
  return WriteDevmode(run.session, *out);
}

const StgDialogDef* FindPage(const StgTableSet* tables, const std::string& text) {
  const StgDialogDef* page = StgFindDialogByName(tables, text.c_str());
  if (page == nullptr && !text.empty() && text.size() <= 5 &&
      text.find_first_not_of("0123456789") == std::string::npos)
    page = StgFindDialog(tables, static_cast<uint32_t>(std::stoul(text)));
  return page;
}

}  // namespace

int CmdUiChange(const Args& args) {
  std::string error;
  std::optional<platform::user::Script> script = UiRunLoadScript(args, "", &error);
  if (!script) return Fail(error);
  SheetRun run;
  if (error = OpenSheet(args, &run); !error.empty()) return Fail(error);
  StgContext* ctx = run.session.ctx();
  std::vector<Assignment> changes;
  for (const std::string& word : args.positional) {
    Assignment a;
    bool usage = false;
    if (error = Resolve(ctx, word, &a, &usage); !error.empty())
      return usage ? UsageError("ui change", error) : Fail(error);
    // A page's field holds no more than its setting does: a value the
    // member cannot hold whole is no value a page could store.
    if (!FitsItsMember(ctx, a))
      return Fail("the value of '" + a.shown + "' does not fit its member");
    changes.push_back(a);
  }
  std::vector<std::string> lines;
  std::string failure;
  {
    platform::user::StepEngine::Options options = UiRunOptions();
    platform::user::StepEngine engine(std::move(*script), options);
    for (const Assignment& a : changes) {
      const SettingValues before = ComparableValues(ctx);
      // Stored as a page stores it; the rule of the setting's node then
      // decides: its message, and its answer's repairs.
      if (a.is_text) {
        StgSetStringValue(ctx, a.row, a.text.c_str());
      } else {
        StgSetValue(ctx, a.id, a.value);
      }
      const SettingValues stored = ComparableValues(ctx);
      const int answer = UiHandleSettingConflict(ctx, run.caller, DscFindNode(a.id, ctx));
      if (engine.Failed()) break;
      // The msgbox line names the answer; this one what it did.
      if (answer != 0) {
        const SettingValues answered = ComparableValues(ctx);
        size_t moved = 0;
        for (size_t i = 0; i < stored.size(); ++i) moved += stored[i].raw != answered[i].raw;
        const std::string word = answer == IDOK       ? "ok"
                                 : answer == IDCANCEL ? "cancel"
                                 : answer == IDYES    ? "yes"
                                 : answer == IDNO     ? "no"
                                                      : std::to_string(answer);
        if (moved == 0) {
          std::printf("answer %s: the rule's actions changed nothing\n", word.c_str());
        } else {
          std::printf("answer %s: the rule's actions changed %zu setting%s\n", word.c_str(), moved,
                      moved == 1 ? "" : "s");
        }
      }
      if (!a.is_text && StgGetValue(ctx, a.id) != a.value)
        std::printf("refused %s\n", a.shown.c_str());
      PrintChangedValues(ctx, before, ComparableValues(ctx), args.Has("raw"));
    }
    engine.Finish();
    failure = engine.error();
  }
  platform::user::DestroyThreadWindows();
  std::fflush(stdout);
  if (!failure.empty()) return Fail(failure);
  if (error = WriteResult(args, run); !error.empty()) return Fail(error);
  return kExitOk;
}

namespace {

// The path a confirmed file dialog chose, and what its file action did; a
// failed action has shown its message already.
void PrintFileOutcome(StgContext* ctx, int result) {
  const UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr || block->chosen_file[0] == 0) return;
  const std::string path = Utf16ToUtf8(block->chosen_file);
  std::printf("file %s\n", path.c_str());
  switch (block->file_action) {
    case kUiFileActionNew:
      if (result == 1) std::printf("saved %s\n", path.c_str());
      break;
    case kUiFileActionRead:
      if (StgGetTransferResult(ctx) == 0) std::printf("loaded %s\n", path.c_str());
      break;
    case kUiFileActionDelete:
      if (GetFileAttributesW(block->chosen_file) == INVALID_FILE_ATTRIBUTES)
        std::printf("deleted %s\n", path.c_str());
      break;
    default:
      break;
  }
}

// The script's steps with `before` called first, each time the engine is
// about to take one: an input source in front of the engine for as long as
// it lives.
class StepsOnTop : public platform::user::InputSource {
 public:
  StepsOnTop(platform::user::StepEngine* engine, std::function<void()> before)
      : engine_(engine),
        before_(std::move(before)),
        behind_(platform::user::SetInputSource(this)) {}
  ~StepsOnTop() override { platform::user::SetInputSource(behind_); }
  StepsOnTop(const StepsOnTop&) = delete;
  StepsOnTop& operator=(const StepsOnTop&) = delete;

  bool OnIdle() override {
    if (!engine_->Failed() && engine_->next_step() != nullptr) before_();
    return engine_->OnIdle();
  }
  bool Failed() const override { return engine_->Failed(); }
  void BusyLoop() override { engine_->BusyLoop(); }
  int AnswerBox(std::u16string_view caption, std::u16string_view text,
                const std::vector<int>& buttons) override {
    return engine_->AnswerBox(caption, text, buttons);
  }
  int AnswerMenu(const std::vector<MenuChoice>& items) override {
    return engine_->AnswerMenu(items);
  }

 private:
  platform::user::StepEngine* engine_;
  std::function<void()> before_;
  platform::user::InputSource* behind_;
};

// Without a script a dialog ends as cancelled: by its Cancel button, or,
// for a dialog that has none, by Escape, as its close box ends it.
const char* EndingWithoutScript(const StgDialogDef& page) {
  const bool plain_dialog = UiIsFileDialogPage(&page) == FALSE &&
                            (page.flags & (kUiPageNested | kUiOpenDeviceSheet)) == 0;
  if (plain_dialog && StgFindControlById(StgGetStaticContext(), &page, IDCANCEL) == nullptr)
    return "key escape\n";
  return kUiCancelScript;
}

}  // namespace

int CmdUiDialog(const Args& args) {
  const std::string& text = args.positional[0];
  const std::optional<std::string> png = args.Get("png");
  if (png) {
    if (std::string problem = UiRunPictureFolderProblem(*png); !problem.empty())
      return Fail(problem);
  }
  const StgDialogDef* known = FindPage(StgGetStaticContext(), text);
  if (known == nullptr) return Fail("no page " + text);
  uint16_t mode = 0;
  const bool file_page = UiIsFileDialogPage(known) != FALSE;
  if (file_page || (known->flags & (kSubDialogKind | kUiPageNested)) != 0) {
    mode = kUiOpenModal;
  } else if ((known->flags & kUiOpenDeviceSheet) != 0) {
    mode = kUiOpenDeviceSheet;
  } else {
    return Fail("page " + text + " is not opened as a sub-dialog");
  }
  std::string error;
  std::optional<platform::user::Script> script =
      UiRunLoadScript(args, EndingWithoutScript(*known), &error);
  if (!script) return Fail(error);
  const uint16_t page_id = known->id;
  SheetRun run;
  if (error = OpenSheet(args, &run); !error.empty()) return Fail(error);
  StgContext* ctx = run.session.ctx();
  if (const StgDialogDef* page = StgFindDialog(&ctx->tables, page_id)) {
    if (std::string why = UiPageNotOfferedReason(ctx, *page); !why.empty())
      return Fail("dialog " + std::to_string(page_id) + " " + page->name + " is not offered by " +
                  run.session.name() + ": " + why);
  }

  // The sheet's first page binds the page table before any sub-UI opens;
  // its settings and its change are the sheet's, not the sub-UI's.
  if (UiBindPageTable(ctx, run.caller) < 0) return Fail("not enough memory");

  // The calling page as a window of its own: the sub-UI's owner.
  HWND caller = UiRunCallingPage(ctx);
  if (caller == nullptr) return Fail("cannot make the calling page");
  run.caller->window = caller;

  const SettingValues before = ComparableValues(ctx);
  const std::vector<std::string> table_before = SubstitutionLines(ctx, "subst");
  std::string picture_error;
  std::string failure;
  int result = 0;
  {
    HWND opened = nullptr;
    const auto picture = [&] {
      if (!png || !picture_error.empty()) return;
      const std::string file = *png + "/dialog-" + std::to_string(page_id) + ".png";
      if (!UiRunWritePicture(opened, file, &picture_error))
        picture_error = file + ": " + picture_error;
    };
    platform::user::StepEngine::Options options = UiRunOptions();
    options.start = [&] {
      const std::vector<HWND> modal = platform::user::ModalDialogs();
      opened = modal.empty() ? GetActiveWindow() : modal.back();
      std::printf("opened %u %s\n", page_id, UiRunNameOf(page_id, -1).c_str());
      HWND page = platform::user::IsSheetPage(opened) ? opened : nullptr;
      if (HWND current = platform::user::SheetCurrentPage(opened)) page = current;
      PrintWindow(page != nullptr ? page : opened, {});
      picture();
    };
    platform::user::StepEngine engine(std::move(*script), options);
    {
      // Pictured again before each step it takes itself: the picture shows
      // the dialog as the script left it before the step that closed it.
      StepsOnTop steps(&engine, [&] {
        const std::vector<HWND> modal = platform::user::ModalDialogs();
        if (opened != nullptr && !modal.empty() && modal.back() == opened) picture();
      });
      result = UiOpenSubUi(ctx, mode, page_id, caller);
    }
    engine.Finish();
    failure = engine.error();
  }
  const UiStateBlock* block = UiGetStateBlock(ctx);
  const bool accepted = block != nullptr && block->accepted != 0;
  run.caller->window = nullptr;
  UiRunEndWindows();
  std::fflush(stdout);
  if (!failure.empty()) return Fail(failure);
  if (result == -1) return Fail("page " + text + " cannot be opened");
  std::printf("closed %u %s %s\n", page_id, UiRunNameOf(page_id, -1).c_str(),
              accepted ? "ok" : "cancel");
  PrintChangedValues(ctx, before, ComparableValues(ctx), args.Has("raw"));
  // The substitution table is no setting value of its own: a changed one
  // is shown whole.
  if (const std::vector<std::string> table = SubstitutionLines(ctx, "subst");
      table != table_before) {
    for (const std::string& line : table) std::printf("%s\n", line.c_str());
  }
  if (file_page && result > 0) PrintFileOutcome(ctx, result);
  if (!picture_error.empty()) return Fail(picture_error);
  if (error = WriteResult(args, run); !error.empty()) return Fail(error);
  return kExitOk;
}

}  // namespace tavo_cli
