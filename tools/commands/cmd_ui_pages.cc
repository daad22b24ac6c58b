// tavo ui pages, tavo ui page: the page table and a page's control records
// as the module's template holds them.
#include <cstdio>
#include <string>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/base/wstr.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"
#include "tools/core/printer_session.h"
#include "ui64/shell/ui_lookups.h"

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
  const StgDialogDef* page = FindPage(StgGetStaticContext(), text);
  if (page == nullptr) return Fail("no page " + text);
  PrintPage(*page);
  for (size_t i = 0; i < page->control_count; ++i) {
    const StgControlDef& c = page->controls[i];
    const StgIdentName* ident = StgFindIdentByKey(c.key);
    const std::string extra = c.extra != nullptr ? "tag=" + std::to_string(c.extra[0]) : "-";
    const std::string attributes = c.attributes != 0 ? Hex(c.attributes) : "-";
    std::printf("control %u %s %s %s %s %s %s %s %s %s %s\n", c.control_id,
                ident != nullptr ? ident->name : "-", TypeCode(c.type).c_str(),
                Number(c.help_id).c_str(), Number(c.tip_id).c_str(), Number(c.info_id).c_str(),
                Number(c.linked_id).c_str(), Number(c.post_change).c_str(), ItemName(c).c_str(),
                extra.c_str(), attributes.c_str());
  }
  return kExitOk;
}

}  // namespace tavo_cli
