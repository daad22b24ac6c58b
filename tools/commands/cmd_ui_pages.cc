// tavo ui pages, tavo ui page: the page table and a page's control records
// as the module's template holds them; with --printer, each control's live
// binding, state, value and attributes in a printer's context, and the
// page's picture with them.
#include <cstdio>
#include <string>

#include "common/dsc/queries.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/window_paint.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"
#include "tools/core/file_io.h"
#include "tools/core/option_check.h"
#include "tools/core/printer_session.h"
#include "ui64/shell/ui_item_attributes.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_setting_access.h"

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

void PrintPage(const StgDialogDef& page) {
  std::printf("page %u %s %s %u %s %u\n", page.id, page.name, Hex(page.flags).c_str(), page.key,
              Number(page.help_id).c_str(), page.control_count);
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

constexpr WCHAR kHelpPageClass[] = u"TavoHelpPage";

// A control record as the template holds it.
std::string ControlLine(const StgControlDef& c) {
  const StgIdentName* ident = StgFindIdentByKey(c.key);
  const std::string extra = c.extra != nullptr ? "tag=" + std::to_string(c.extra[0]) : "-";
  const std::string attributes = c.attributes != 0 ? Hex(c.attributes) : "-";
  char line[512];
  std::snprintf(line, sizeof line, "control %u %s %s %s %s %s %s %s %s %s %s", c.control_id,
                ident != nullptr ? ident->name : "-", TypeCode(c.type).c_str(),
                Number(c.help_id).c_str(), Number(c.tip_id).c_str(), Number(c.info_id).c_str(),
                Number(c.linked_id).c_str(), Number(c.post_change).c_str(), ItemName(c).c_str(),
                extra.c_str(), attributes.c_str());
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
  std::u16string value;
};

// Binds a control of the context's page as the page engine binds it: the
// item whose key is the control's (after the rewiring of the attributes
// step) and the node in force of its setting. Templates without an item
// stay unbound.
LiveControl Bind(StgContext* ctx, StgDialogDef* page, StgControlDef* c) {
  LiveControl live;
  if (c->bound_item != nullptr) {
    live.item = StgFindEntryByNodeKey(&ctx->tables, c->key);
    c->bound_item = live.item;
    c->bound_node =
        live.item != nullptr ? DscFindNode(static_cast<uint32_t>(live.item->id), ctx) : nullptr;
  }
  live.hidden = UiQueryControlHidden(ctx, c->bound_node, c->control_id) != 0;
  live.availability = UiQueryControlGrey(ctx, page, c);
  c->state =
      static_cast<uint16_t>((live.hidden ? kStgControlHidden : 0) | ((live.availability & 3) << 2));
  live.locked = UiIsControlLocked(ctx, c) != 0;
  if (live.item != nullptr) {
    live.secret = (live.item->state & kStgCategorySecret) != 0;
    WCHAR text[kStgScratchChars] = {};
    live.described =
        UiValueToDisplayText(ctx, static_cast<uint32_t>(live.item->id), text, std::size(text)) != 0;
    if (!live.secret) live.value = text;
    StgWipe(text, sizeof text);
  }
  return live;
}

std::string LiveColumns(const StgContext* ctx, const StgControlDef& c, const LiveControl& live) {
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

// The page's template from the printer's resource library, made as a frame
// of its own (no page engine), with the states and values applied.
std::string PicturePage(StgContext* ctx, const StgDialogDef& page,
                        const std::vector<LiveControl>& live, const std::string& path) {
  HMODULE module = EnvLoadResourceModule(ctx);
  if (module == nullptr) return "cannot load the printer's resource library";
  std::optional<platform::user::DialogTemplate> t =
      platform::user::LoadDialogTemplate(module, MAKEINTRESOURCEW(page.id));
  if (!t) return "the resource library has no dialog " + std::to_string(page.id);
  if ((t->style & WS_CHILD) != 0)
    t->style = (t->style & ~WS_CHILD) | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  HWND dialog = platform::user::CreateDialogFromTemplate(
      *t, page.id, module, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  if (dialog == nullptr) return "dialog " + std::to_string(page.id) + " cannot be made";
  for (size_t i = 0; i < page.control_count; ++i) {
    const StgControlDef& c = page.controls[i];
    HWND w = GetDlgItem(dialog, c.control_id);
    if (w == nullptr) continue;
    const LiveControl& l = live[i];
    if (l.item != nullptr && !l.secret) {
      WCHAR cls[32] = {};
      GetClassNameW(w, cls, static_cast<int>(std::size(cls)));
      const std::u16string name = cls;
      const LONG style = static_cast<LONG>(GetWindowLongPtrW(w, GWL_STYLE)) & 0xf;
      if (name == u"ComboBox") {
        SendMessageW(w, CB_RESETCONTENT, 0, 0);
        SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l.value.c_str()));
        SendMessageW(w, CB_SETCURSEL, 0, 0);
      } else if (name == u"Edit") {
        SetWindowTextW(w, l.value.c_str());
      } else if (name == u"Button" && (style == BS_AUTORADIOBUTTON || style == BS_RADIOBUTTON)) {
        SendMessageW(w, BM_SETCHECK, UiGetControlValue(ctx, &c) == c.control_id, 0);
      } else if (name == u"Button" && (style == BS_CHECKBOX || style == BS_AUTOCHECKBOX)) {
        SendMessageW(w, BM_SETCHECK, UiGetControlValue(ctx, &c) != 0, 0);
      }
    }
    if (l.hidden) ShowWindow(w, SW_HIDE);
    if (l.availability != 0) EnableWindow(w, FALSE);
  }
  ShowWindow(dialog, SW_SHOWNORMAL);
  std::vector<uint8_t> png;
  std::string error;
  if (platform::gdi::WindowPicture(dialog, &png, &error))
    error = WriteOutputFile(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  DestroyWindow(dialog);
  return error.empty() ? "" : path + ": " + error;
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
  UiInitItemAttributes(ctx);
  PrintPage(*page);
  std::vector<LiveControl> live;
  for (size_t i = 0; i < page->control_count; ++i) {
    auto* c = const_cast<StgControlDef*>(&page->controls[i]);
    const std::string line = ControlLine(*c);
    live.push_back(Bind(ctx, page, c));
    std::printf("%s%s\n", line.c_str(), LiveColumns(ctx, *c, live.back()).c_str());
  }
  std::fflush(stdout);
  if (png) {
    const std::string error = PicturePage(ctx, *page, live, *png);
    platform::user::DestroyThreadWindows();
    if (!error.empty()) return Fail(error);
  }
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
  const StgControlDef* found = StgFindControlByIdentName(&ctx->tables, page, control_text.c_str());
  if (found == nullptr && !control_text.empty() && control_text.size() <= 5 &&
      control_text.find_first_not_of("0123456789") == std::string::npos)
    found = StgFindControlById(&ctx->tables, page, static_cast<uint32_t>(std::stoul(control_text)));
  if (found == nullptr) return Fail("page " + page_text + " has no control " + control_text);
  auto* control = const_cast<StgControlDef*>(found);

  // The page and the control as windows, the page's dialog data naming the
  // context, as the page engine leaves them.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = kHelpPageClass;
  RegisterClassW(&wc);
  HWND page_window = CreateWindowExW(0, kHelpPageClass, u"", WS_POPUP, 0, 0, 100, 100, nullptr,
                                     nullptr, nullptr, nullptr);
  HWND control_window = page_window != nullptr
                            ? CreateWindowExW(0, kHelpPageClass, u"", WS_CHILD, 0, 0, 10, 10,
                                              page_window, nullptr, nullptr, nullptr)
                            : nullptr;
  if (control_window == nullptr) {
    if (page_window != nullptr) DestroyWindow(page_window);
    UnregisterClassW(kHelpPageClass, nullptr);
    return Fail("cannot make the page's windows");
  }
  SetWindowLongPtrW(page_window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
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
  DestroyWindow(page_window);
  UnregisterClassW(kHelpPageClass, nullptr);
  if (lines == 0) std::printf("help none\n");
  return kExitOk;
}

int CmdUiPages(const Args&) {
  const StgTableSet* tables = StgGetStaticContext();
  for (size_t i = 0; i < tables->dialogs.count; ++i) PrintPage(tables->dialogs.rows[i]);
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
