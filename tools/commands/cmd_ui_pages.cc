// tavo ui pages, tavo ui page: the page table and a page's control records
// as the module's template holds them; with --printer, each control's live
// binding, state, value and attributes in a printer's context, and the
// page's picture with them.
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/gdi/font_folder.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/step_engine.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"
#include "platform/user/window_report.h"
#include "tools/commands/ui_page_offer.h"
#include "tools/commands/ui_sheet_player.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"
#include "tools/core/option_check.h"
#include "tools/core/printer_session.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sheet_host.h"
#include "ui64/shell/ui_sub_ui.h"

namespace tavo_cli {
namespace {

std::string Number(uint64_t v) { return v == 0 ? "-" : std::to_string(v); }

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
  return text;
}

// Control-type codes as two hex digits, as the data file writes them.
std::string TypeCode(uint16_t type) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", type);
  return text;
}

// `offer`, when given, ends the line: whether a printer offers the page.
void PrintPage(const StgDialogDef& page, const char* offer = nullptr) {
  std::printf("page %u %s %s %u %s %u%s%s\n", page.id, page.name, Hex(page.flags).c_str(), page.key,
              Number(page.help_id).c_str(), page.control_count, offer ? " " : "",
              offer ? offer : "");
}

std::string ItemName(const StgControlDef& c) {
  if (c.bound_item == nullptr) return "-";
  const WCHAR* member =
      StgGetMemberName(StgGetStaticContext(), static_cast<uint32_t>(c.bound_item->id));
  return member != nullptr && member[0] != 0 ? Utf16ToUtf8(member)
                                             : std::to_string(c.bound_item->id);
}

const StgDialogDef* FindPage(const StgTableSet* tables, const std::string& text) {
  const StgDialogDef* page = StgFindDialogByName(tables, text.c_str());
  if (page == nullptr && !text.empty() && text.size() <= 5 &&
      text.find_first_not_of("0123456789") == std::string::npos)
    page = StgFindDialog(tables, static_cast<uint32_t>(std::stoul(text)));
  return page;
}

// Prints the help lines of the run as they come.
class HelpPrinter : public platform::user::EventSink {
 public:
  HelpPrinter() { old_ = platform::user::SetEventSink(this); }
  ~HelpPrinter() override { platform::user::SetEventSink(old_); }
  void Event(const std::string& line) override {
    std::printf("%s\n", line.c_str());
    ++count;
  }
  std::string NameOf(int) const override { return "-"; }
  int count = 0;

 private:
  platform::user::EventSink* old_ = nullptr;
};

// A control record as the template holds it.
std::string ControlLine(const StgControlDef& c) {
  const std::string extra = c.extra != nullptr ? "tag=" + std::to_string(c.extra[0]) : "-";
  const std::string attributes = c.attributes != 0 ? Hex(c.attributes) : "-";
  char line[512];
  std::snprintf(line, sizeof line, "control %u %s %s %s %s %s %s %s %s %s %s", c.control_id,
                UiControlName(c).c_str(), TypeCode(c.type).c_str(), Number(c.help_id).c_str(),
                Number(c.tip_id).c_str(), Number(c.info_id).c_str(), Number(c.linked_id).c_str(),
                Number(c.post_change).c_str(), ItemName(c).c_str(), extra.c_str(),
                attributes.c_str());
  return line;
}

// What --printer adds to a control: its binding in the context, what the
// description makes of it, its value as the settings summary shows it.
struct LiveControl {
  const StgItemRow* item = nullptr;
  bool hidden = false;
  int availability = 0;  // 0 enabled, 1 grey, 2-3 disabled
  bool locked = false;
  bool secret = false;
  bool described = false;  // the description has a node for its setting
  bool unnamed = false;    // no string names the value: the control shows it
  std::u16string value;
};

// What the page engine made of a control of the context's page, the page
// table bound as the sheets bind it: its item, the node's hidden and grey
// states, whether it is locked, and its value.
LiveControl Read(StgContext* ctx, StgDialogDef* page, StgControlDef* c) {
  LiveControl live;
  live.item = c->bound_item;
  live.hidden = UiQueryControlHidden(ctx, c->bound_node, c->control_id) != 0;
  live.availability = UiQueryControlGrey(ctx, page, c);
  c->state =
      static_cast<uint16_t>((live.hidden ? kStgControlHidden : 0) | ((live.availability & 3) << 2));
  live.locked = UiIsControlLocked(ctx, c) != 0;
  if (live.item != nullptr) {
    live.secret = (live.item->state & kStgCategorySecret) != 0;
    WCHAR text[kStgScratchChars] = {};
    const UiDisplayText written =
        UiWriteDisplayText(ctx, static_cast<uint32_t>(live.item->id), text, std::size(text));
    live.described = written != UiDisplayText::kNone;
    live.unnamed = written == UiDisplayText::kUnnamed && !live.secret;
    if (!live.secret) live.value = text;
    StgWipe(text, sizeof text);
  }
  return live;
}

// `shown` is the control's value as its window shows it (the VALUE of its
// window line), or empty when the page showed no window for it.
std::string LiveColumns(const StgContext* ctx, const StgControlDef& c, const LiveControl& live,
                        const std::string& shown) {
  std::string line = " item ";
  const WCHAR* member = live.item != nullptr
                            ? StgGetMemberName(&ctx->tables, static_cast<uint32_t>(live.item->id))
                            : nullptr;
  line += live.item == nullptr                  ? "-"
          : member != nullptr && member[0] != 0 ? Utf16ToUtf8(member)
                                                : std::to_string(live.item->id);
  static constexpr const char* kAvailability[] = {"enabled", "grey", "disabled", "disabled"};
  line += std::string(" state ") + (live.hidden ? "hidden," : "shown,") +
          kAvailability[live.availability & 3] + (live.locked ? ",locked" : "");
  line += " value ";
  if (live.item == nullptr || !live.described) {
    line += "-";
  } else if (live.secret) {
    line += "<secret>";
  } else if (live.unnamed && !shown.empty()) {
    // No text names the value: the control shows it its own way (a check
    // box's mark, a label's text).
    line += shown;
  } else {
    std::string quoted = "\"";
    for (char ch : Utf16ToUtf8(live.value)) {
      if (ch == '"' || ch == '\\') quoted += '\\';
      quoted += ch;
    }
    line += quoted + "\"";
  }
  return line + " attr " + Hex(c.attributes);
}

// The page as the page engine shows it: a page of the document or device
// sheet in a sheet of its own, hosted by the page procedure the sheets host
// their pages with; a sub-dialog or file-dialog page opened as the pages
// open it (the road of `ui dialog`). Pictured when it first waits for
// input, then left with Escape (cancelled).
constexpr uint16_t kCallingPage = 1001;

int RunPageSheet(StgContext* ctx, StgDialogDef* page, HWND owner) {
  auto* library = static_cast<HINSTANCE>(EnvLoadResourceModule(ctx));
  if (library == nullptr) return -1;
  page->window = nullptr;
  PROPSHEETPAGEW sheet_page{};
  sheet_page.dwSize = sizeof(sheet_page);
  sheet_page.dwFlags = PSP_HASHELP;
  sheet_page.hInstance = library;
  sheet_page.pszTemplate = MAKEINTRESOURCEW(page->id);
  sheet_page.pfnDlgProc = UiPropSheetPageProc;
  sheet_page.lParam = reinterpret_cast<LPARAM>(ctx);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = kUiNestedSheetFlags;
  header.hwndParent = owner;
  header.hInstance = library;
  header.pszCaption = EnvGetPrinterName(ctx);
  header.nPages = 1;
  header.ppsp = &sheet_page;
  const uint64_t saved_page = ctx->dialog_id;
  ctx->dialog_id = page->id;
  const int result = static_cast<int>(PropertySheetW(&header));
  ctx->dialog_id = saved_page;
  return result;
}

// The VALUE of the window line of each control asked for (by id) while
// the page is shown; "" where it showed no window.
using ShownValues = std::map<uint16_t, std::string>;

void ReadShownValues(const StgDialogDef* page, ShownValues* out) {
  for (size_t i = 0; i < page->control_count; ++i) {
    const StgControlDef& c = page->controls[i];
    // Only the controls asked for: reading a value may have an owner draw.
    if (!out->count(c.control_id) || c.window == nullptr || !IsWindow(c.window)) continue;
    (*out)[c.control_id] = platform::user::ControlFactsOf(c.window, nullptr).value;
  }
}

// Opens the page as a user meets it, reads its controls' values as shown
// and, given a path, pictures it; then cancels it. An error text or "".
std::string ShowPage(StgContext* ctx, StgDialogDef* page, const std::string& path,
                     ShownValues* shown) {
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  if (block == nullptr) return "not enough memory";
  const bool document = (page->flags & kUiPageKindDocument) != 0;
  const bool sheet_page = document || (page->flags & kUiPageKindDevice) != 0;
  block->sheet_kind = document ? kUiSheetDocument : kUiSheetDevice;
  auto* caller = const_cast<StgDialogDef*>(StgFindDialog(&ctx->tables, kCallingPage));
  if (caller == nullptr) return "no page " + std::to_string(kCallingPage);
  ctx->dialog_id = kCallingPage;
  if (UiBindPageTable(ctx, caller) < 0) return "not enough memory";
  HWND owner = UiRunCallingPage(ctx);
  if (owner == nullptr) return "cannot make the calling page";
  caller->window = owner;
  std::string error;
  std::optional<platform::user::Script> script = UiRunLoadScript(Args{}, "key escape\n", &error);
  bool pictured = false;
  int result = 0;
  if (script) {
    platform::user::StepEngine::Options options = UiRunOptions();
    options.start = [&] {
      const std::vector<HWND> modal = platform::user::ModalDialogs();
      HWND window = modal.empty() ? GetActiveWindow() : modal.back();
      ReadShownValues(page, shown);
      pictured = path.empty() || UiRunWritePicture(window, path, &error);
    };
    platform::user::StepEngine engine(std::move(*script), options);
    result = sheet_page ? RunPageSheet(ctx, page, owner)
                        : UiOpenSubUi(ctx, kUiOpenModal, static_cast<uint16_t>(page->id), owner);
    engine.Finish();
    if (error.empty()) error = engine.error();
  }
  caller->window = nullptr;
  UiRunEndWindows();
  if (result == -1) return "page " + std::to_string(page->id) + " cannot be shown";
  if (!error.empty()) return path + ": " + error;
  if (!pictured) return path + ": page " + std::to_string(page->id) + " was not shown";
  return "";
}

int ShowLivePage(const Args& args, const std::string& text) {
  const std::optional<std::string> png = args.Get("png");
  if (png && platform::gdi::MachineFonts()->faces.empty())
    return Fail("no fonts in the machine root; run tavo machine init");
  // The settings as tavo options --ui builds them; the page id is no member.
  Args check = args;
  check.positional.erase(check.positional.begin());
  check.options.emplace_back("ui", "");
  CheckedSettings checked;
  if (int rc = PrepareCheck(check, "ui page", &checked); rc != kExitOk) return rc;
  StgContext* ctx = checked.session.ctx();
  auto* page = const_cast<StgDialogDef*>(FindPage(&ctx->tables, text));
  if (page == nullptr) return Fail("no page " + text);
  for (const std::string& line : checked.refused) std::printf("%s\n", line.c_str());
  // The page table bound by the step a sheet's first page runs: by the
  // controls' keys, after the attribute step rewired the shared ones, with
  // the preset texts and the stamp loaded.
  if (UiBindPageTable(ctx, nullptr) < 0) return Fail("not enough memory");
  PrintPage(*page);
  // The template's columns as without --printer: the binding is the live one.
  const StgDialogDef* record = StgFindDialog(StgGetStaticContext(), page->id);
  std::vector<LiveControl> live;
  for (size_t i = 0; i < page->control_count; ++i)
    live.push_back(Read(ctx, page, const_cast<StgControlDef*>(&page->controls[i])));
  // The page opened as a user meets it, for the values its controls show
  // (and its picture); a page that cannot be shown prints the settings'.
  ShownValues shown;
  for (size_t i = 0; i < page->control_count; ++i)
    if (live[i].unnamed) shown[page->controls[i].control_id] = "";
  const std::string error =
      png || !shown.empty() ? ShowPage(ctx, page, png.value_or(""), &shown) : "";
  for (size_t i = 0; i < page->control_count; ++i) {
    const StgControlDef& c = page->controls[i];
    const std::string line =
        ControlLine(record != nullptr && i < record->control_count ? record->controls[i] : c);
    auto at = shown.find(c.control_id);
    std::printf("%s%s\n", line.c_str(),
                LiveColumns(ctx, c, live[i], at != shown.end() ? at->second : "").c_str());
  }
  std::fflush(stdout);
  if (png && !error.empty()) return Fail(error);
  return checked.refused.empty() ? kExitOk : kExitFailure;
}

}  // namespace

int CmdUiHelp(const Args& args) {
  const std::string printer = args.Get("printer").value_or("");
  const std::string& page_text = args.positional[0];
  const std::string& control_text = args.positional[1];
  PrinterSession session;
  if (std::string error = session.Open(printer); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  auto* page = const_cast<StgDialogDef*>(FindPage(&ctx->tables, page_text));
  if (page == nullptr) return Fail("no page " + page_text);
  const StgControlDef* found = UiFindControlByName(page, control_text);
  if (found == nullptr && !control_text.empty() && control_text.size() <= 5 &&
      control_text.find_first_not_of("0123456789") == std::string::npos)
    found = StgFindControlById(&ctx->tables, page, static_cast<uint32_t>(std::stoul(control_text)));
  if (found == nullptr) return Fail("page " + page_text + " has no control " + control_text);
  auto* control = const_cast<StgControlDef*>(found);

  // The page and the control as windows, the page's dialog data naming the
  // context, as the page engine leaves them.
  HWND page_window = UiRunCallingPage(ctx);
  HWND control_window = page_window != nullptr
                            ? CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 10, 10,
                                              page_window, nullptr, nullptr, nullptr)
                            : nullptr;
  if (control_window == nullptr) {
    UiRunEndWindows();
    return Fail("cannot make the page's windows");
  }
  page->window = page_window;
  control->window = control_window;
  int lines = 0;
  {
    HelpPrinter help;
    UiShowControlHelp(page_window, control_window, WM_HELP);
    lines = help.count;
  }
  control->window = nullptr;
  page->window = nullptr;
  UiRunEndWindows();
  if (lines == 0) std::printf("help none\n");
  return kExitOk;
}

int CmdUiPages(const Args& args) {
  const std::optional<std::string> printer = args.Get("printer");
  if (!printer) {
    const StgTableSet* tables = StgGetStaticContext();
    for (size_t i = 0; i < tables->dialogs.count; ++i) PrintPage(tables->dialogs.rows[i]);
    return kExitOk;
  }
  PrinterSession session;
  if (std::string error = session.Open(*printer); !error.empty()) return Fail(error);
  const StgTableSet* tables = &session.ctx()->tables;
  for (size_t i = 0; i < tables->dialogs.count; ++i) {
    const StgDialogDef& page = tables->dialogs.rows[i];
    PrintPage(page,
              UiPageNotOfferedReason(session.ctx(), page).empty() ? "offered" : "not-offered");
  }
  return kExitOk;
}

int CmdUiPage(const Args& args) {
  const std::string& text = args.positional[0];
  if (args.Has("printer")) return ShowLivePage(args, text);
  for (const char* option : {"devmode", "set", "png"}) {
    if (args.Has(option))
      return UsageError("ui page", std::string("--") + option + " needs --printer");
  }
  if (args.positional.size() > 1)
    return UsageError("ui page", "settings (member=value) need --printer and --set");
  const StgDialogDef* page = FindPage(StgGetStaticContext(), text);
  if (page == nullptr) return Fail("no page " + text);
  PrintPage(*page);
  for (size_t i = 0; i < page->control_count; ++i)
    std::printf("%s\n", ControlLine(page->controls[i]).c_str());
  return kExitOk;
}

}  // namespace tavo_cli
