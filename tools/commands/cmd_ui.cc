// tavo ui template: runs a dialog template of a resource file (or of a
// resource source compiled in memory, or of a printer's resource library)
// with a plain dialog procedure, or several as the pages of a property
// sheet, under an input script, and prints what the run shows. tavo ui filedialog: runs an
// old-style file dialog on the machine root under a script.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/window_paint.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/dialog_template.h"
#include "platform/user/file_dialog.h"
#include "platform/user/message_names.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/resource_source.h"
#include "platform/user/step_engine.h"
#include "platform/user/ui_script.h"
#include "platform/user/window.h"
#include "platform/user/window_report.h"
#include "tools/commands/ui_sheet_player.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"
#include "tools/core/file_io.h"
#include "tools/core/printer_session.h"
#include "ui64/dialogs/dlg_cover_module.h"
#include "ui64/shell/ui_draw.h"
#include "ui64/shell/ui_lookups.h"

namespace tavo_cli {
namespace {

constexpr uint32_t kTypeDialog = 5;
constexpr size_t kMaxSourceBytes = 16u << 20;

// --png: the dialog is pictured as it stands when it ends.
std::string g_png_path;
std::string g_png_error;

INT_PTR CALLBACK PlainDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED &&
      (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    if (!g_png_path.empty() && g_png_error.empty() &&
        !UiRunWritePicture(dialog, g_png_path, &g_png_error))
      g_png_error = g_png_path + ": " + g_png_error;
    g_png_path.clear();
    EndDialog(dialog, LOWORD(wparam));
    return TRUE;
  }
  return FALSE;
}

// A page of a printer's resource library runs with the printer's context:
// its label and two-part buttons are owner-drawn faces, as the page engine
// draws them, and its first tray label is painted as the paper-source page
// paints it. Null outside such a run.
struct PrinterPage {
  StgContext* ctx = nullptr;
  const StgDialogDef* page = nullptr;
};
PrinterPage g_printer_page;

constexpr uint16_t kLabelButton = 0x15;
constexpr uint16_t kTwoPartButton = 0x18;
constexpr uint32_t kButtonFace3d = 2;

const StgControlDef* OwnerDrawnButton(UINT id) {
  const PrinterPage& p = g_printer_page;
  if (p.page == nullptr) return nullptr;
  const StgControlDef* c = StgFindControlById(&p.ctx->tables, p.page, id);
  return c != nullptr && (c->type == kLabelButton || c->type == kTwoPartButton) ? c : nullptr;
}

// The page's label and two-part buttons that the template holds as plain
// push buttons are made owner-drawn; the dialog's own commands (IDOK to
// IDHELP) keep their look. True when one was.
bool OwnerDrawPageButtons(platform::user::DialogTemplate* dialog) {
  bool changed = false;
  for (platform::user::ControlTemplate& c : dialog->controls) {
    std::u16string cls = c.class_name;
    for (char16_t& ch : cls)
      if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
    if (cls != u"BUTTON" || (c.style & BS_TYPEMASK) != BS_PUSHBUTTON) continue;
    if (c.id <= IDHELP || OwnerDrawnButton(c.id) == nullptr) continue;
    c.style = (c.style & ~BS_TYPEMASK) | BS_OWNERDRAW;
    changed = true;
  }
  return changed;
}

INT_PTR CALLBACK PrinterPageDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  const PrinterPage& p = g_printer_page;
  if (message == WM_DRAWITEM && lparam != 0) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    const StgControlDef* control =
        item->CtlType == ODT_BUTTON ? OwnerDrawnButton(item->CtlID) : nullptr;
    if (control == nullptr) return FALSE;
    if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS)) == 0) return TRUE;
    const BOOL pressed = (item->itemState & ODS_SELECTED) != 0;
    const BOOL focus = (item->itemAction & ODA_FOCUS) != 0 || (item->itemState & ODS_FOCUS) != 0;
    UiDrawButtonFace(p.ctx, p.page, control, item->hwndItem, item->hDC, &item->rcItem,
                     kButtonFace3d, pressed, focus);
    return TRUE;
  }
  if (message == WM_ERASEBKGND && p.page != nullptr) {
    // The dialog's own erase goes on; the label painter asks for its paint.
    UiPaintFirstTrayLabel(p.ctx, p.page, nullptr, WM_ERASEBKGND);
    return FALSE;
  }
  return PlainDialog(dialog, message, wparam, lparam);
}

// Messages whose parameters carry addresses, which differ from run to run.
bool PointerParam(UINT m) {
  return m == WM_NCCREATE || m == WM_CREATE || m == WM_SETTEXT || m == WM_GETTEXT ||
         m == WM_NOTIFY || m == WM_HELP || m == WM_DRAWITEM || m == WM_MEASUREITEM ||
         m == WM_WINDOWPOSCHANGED;
}

// Painting messages follow from the drawing layer, not from what the dialog
// does: a trace leaves them out.
bool PaintingMessage(UINT m) {
  return m == WM_PAINT || m == WM_ERASEBKGND || m == WM_NCPAINT || m == WM_CTLCOLORBTN ||
         m == WM_CTLCOLORDLG || m == WM_CTLCOLORSTATIC || m == WM_CTLCOLOREDIT ||
         m == WM_CTLCOLORLISTBOX || m == WM_CTLCOLORSCROLLBAR || m == WM_PRINTCLIENT;
}

// True while the command reads the windows to print them: those messages
// are the command's, not the dialog's.
bool g_printing = false;

void Print(HWND dialog, const std::vector<HWND>& controls) {
  g_printing = true;
  const std::vector<std::string> lines =
      platform::user::SheetOf(dialog) == dialog
          ? platform::user::DescribeSheet(dialog, "-", controls, UiRunNameOf)
          : platform::user::DescribeDialog(dialog, controls, UiRunNameOf);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  g_printing = false;
}

// msg ID NAME wparam=0x.. lparam=0x..: the messages of the dialog windows
// and the input their controls get from the queue.
void Trace(const MSG& m, bool posted) {
  if (g_printing || PaintingMessage(m.message)) return;
  const std::string cls = platform::user::ClassNameOf(m.hwnd);
  if (cls != "#32770" && !posted) return;
  const int id = cls == "#32770" ? platform::user::DialogTemplateId(m.hwnd) : GetDlgCtrlID(m.hwnd);
  char line[160];
  if (m.message == WM_COMMAND) {
    const std::string from = platform::user::ClassNameOf(reinterpret_cast<HWND>(m.lParam));
    std::snprintf(line, sizeof line, "msg %d WM_COMMAND id=%u code=%s", id, LOWORD(m.wParam),
                  platform::user::NotificationName(from, HIWORD(m.wParam)).c_str());
  } else if (m.message == WM_SETFONT) {
    // A font handle is an address, which differs from run to run.
    std::snprintf(line, sizeof line, "msg %d WM_SETFONT wparam=font lparam=0x%llx", id,
                  static_cast<unsigned long long>(m.lParam));
  } else if ((m.message == WM_HSCROLL || m.message == WM_VSCROLL) && m.lParam != 0) {
    const std::string from = platform::user::ClassNameOf(reinterpret_cast<HWND>(m.lParam));
    std::snprintf(line, sizeof line, "msg %d %s code=%s pos=%u", id,
                  platform::user::MessageName(m.message).c_str(),
                  platform::user::ScrollCodeName(from, LOWORD(m.wParam)).c_str(), HIWORD(m.wParam));
  } else if (m.message == WM_NOTIFY && m.lParam != 0) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(m.lParam);
    std::snprintf(line, sizeof line, "msg %d WM_NOTIFY id=%llu code=%s", id,
                  static_cast<unsigned long long>(hdr->idFrom),
                  platform::user::NotifyCodeName(hdr->code).c_str());
  } else if (PointerParam(m.message)) {
    std::snprintf(line, sizeof line, "msg %d %s wparam=0x%llx lparam=ptr", id,
                  platform::user::MessageName(m.message).c_str(),
                  static_cast<unsigned long long>(m.wParam));
  } else {
    std::snprintf(line, sizeof line, "msg %d %s wparam=0x%llx lparam=0x%llx", id,
                  platform::user::MessageName(m.message).c_str(),
                  static_cast<unsigned long long>(m.wParam),
                  static_cast<unsigned long long>(m.lParam));
  }
  std::printf("%s\n", line);
}

// The resource file's bytes: read, or compiled from a source ending in .txt.
std::optional<std::vector<uint8_t>> LoadResources(const std::string& path, std::string* error) {
  std::optional<std::string> text = ReadInputFile(path, kMaxSourceBytes, error);
  if (!text) return std::nullopt;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0) {
    platform::res::ResourceWriter writer;
    if (!platform::user::CompileResourceSource(*text, path, &writer, error)) return std::nullopt;
    auto bytes = writer.Build();
    if (!bytes) *error = path + ": resources too large for one file";
    return bytes;
  }
  return std::vector<uint8_t>(text->begin(), text->end());
}

// A dialog id from 1 to 65535.
std::optional<int> DialogId(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int id = std::stoi(text);
  if (id < 1 || id > 65535) return std::nullopt;
  return id;
}

// --png DIR of a sheet: page-ID.png, the whole sheet with that page shown,
// written when the page is first shown.
std::string g_png_dir;
bool g_sheet_printed = false;
constexpr UINT kPrintPage = WM_APP + 1;

// The plain page procedure of a sheet: a control's change marks the page
// changed; the page prints itself once it is first shown.
INT_PTR CALLBACK PlainPage(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
      if (hdr != nullptr && hdr->code == PSN_SETACTIVE &&
          GetWindowLongPtrW(page, GWLP_USERDATA) == 0) {
        SetWindowLongPtrW(page, GWLP_USERDATA, 1);
        PostMessageW(page, kPrintPage, 0, 0);
      }
      return FALSE;
    }
    case WM_COMMAND: {
      const WORD code = HIWORD(wparam);
      if (lparam != 0 && (code == BN_CLICKED || code == EN_CHANGE || code == CBN_SELCHANGE ||
                          code == LBN_SELCHANGE))
        SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      return FALSE;
    }
    case kPrintPage: {
      HWND sheet = GetParent(page);
      g_printing = true;
      if (!g_sheet_printed) {
        g_sheet_printed = true;
        std::printf("%s\n", platform::user::SheetLine(sheet, "-").c_str());
      }
      for (const std::string& line : platform::user::DescribeDialog(page, {}, UiRunNameOf))
        std::printf("%s\n", line.c_str());
      g_printing = false;
      if (!g_png_dir.empty() && g_png_error.empty()) {
        const std::string file =
            g_png_dir + "/page-" + std::to_string(platform::user::DialogTemplateId(page)) + ".png";
        if (!UiRunWritePicture(sheet, file, &g_png_error)) g_png_error = file + ": " + g_png_error;
      }
      return TRUE;
    }
  }
  return FALSE;
}

platform::user::StepEngine::Options RunOptions() {
  platform::user::StepEngine::Options options = UiRunOptions();
  options.show = Print;
  return options;
}

// A dialog run prints its outermost dialog when the loop is first idle.
void PrintFirstDialog() {
  const std::vector<HWND> modal = platform::user::ModalDialogs();
  if (!modal.empty()) Print(modal.front(), {});
}

// Why --png FILE cannot be written ("" when it can): a picture needs fonts,
// and a place a file can be written to; both are checked before anything
// runs.
std::string PictureFileProblem(const std::string& png) {
  if (platform::gdi::MachineFonts()->faces.empty())
    return "no fonts in the machine root; run tavo machine init";
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(png, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return png + ": not a regular file";
  return "";
}

// The templates as the pages of a sheet with plain page procedures.
int RunSheet(const Args& args, const std::string& res, std::vector<uint8_t> bytes,
             const std::vector<int>& ids, platform::user::Script script) {
  std::optional<std::string> png = args.Get("png");
  if (png) {
    if (std::string problem = UiRunPictureFolderProblem(*png); !problem.empty())
      return Fail(problem);
  }
  UINT start = 0;
  if (auto text = args.Get("start")) {
    if (text->empty() || text->size() > 9 ||
        text->find_first_not_of("0123456789") != std::string::npos)
      return UsageError("ui template", "--start must be a page number from 0, not '" + *text + "'");
    start = static_cast<UINT>(std::stoul(*text));
  }
  HMODULE module = platform::LoadResourceLibraryFromBytes(std::move(bytes));
  if (module == nullptr) return Fail(res + ": not a resource file");
  std::vector<PROPSHEETPAGEW> pages;
  for (int id : ids) {
    std::string why;
    if (!platform::user::LoadDialogTemplate(module, MAKEINTRESOURCEW(static_cast<WORD>(id)))) {
      FreeLibrary(module);
      return Fail(res + ": no usable dialog template " + std::to_string(id));
    }
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof(p);
    p.hInstance = module;
    p.pszTemplate = MAKEINTRESOURCEW(static_cast<WORD>(id));
    p.pfnDlgProc = PlainPage;
    pages.push_back(p);
  }
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.hInstance = module;
  const std::u16string caption =
      platform::user::LoadDialogTemplate(module, MAKEINTRESOURCEW(static_cast<WORD>(ids[0])))
          ->caption;
  header.pszCaption = caption.c_str();
  header.nPages = static_cast<UINT>(pages.size());
  header.nStartPage = start;
  header.ppsp = pages.data();

  if (args.Has("trace")) platform::user::SetMessageHook(Trace);
  g_png_dir = png.value_or("");
  g_png_error.clear();
  g_sheet_printed = false;
  INT_PTR result;
  std::string failure;
  {
    platform::user::StepEngine engine(std::move(script), RunOptions());
    result = PropertySheetW(&header);
    engine.Finish();
    failure = engine.error();
  }
  platform::user::SetMessageHook(nullptr);
  platform::user::DestroyThreadWindows();
  FreeLibrary(module);
  std::fflush(stdout);
  if (result == -1) return Fail(res + ": the sheet cannot be made");
  if (!failure.empty()) return Fail(failure);
  if (!g_png_error.empty()) return Fail(g_png_error);
  std::printf("result %lld\n", static_cast<long long>(result));
  return kExitOk;
}

// "NAME|PATTERN|NAME|PATTERN" as a filter of NUL-ended texts and a final NUL.
std::optional<std::u16string> FilterText(const std::string& text) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    const size_t bar = text.find('|', at);
    parts.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  if (parts.size() % 2 != 0) return std::nullopt;
  std::u16string out;
  for (const std::string& p : parts) {
    if (p.empty()) return std::nullopt;
    out += Utf8ToUtf16(p);
    out.push_back(u'\0');
  }
  out.push_back(u'\0');
  return out;
}

// Runs the template `payload` of dialog `id` under the command's options;
// `where` names its source in messages.
int RunTemplate(std::span<const uint8_t> payload, int id, const std::string& where,
                const Args& args) {
  const std::string id_text = std::to_string(id);
  std::string error, why;
  // The script is read whole before anything runs; without one the dialog
  // is shown and closed with Escape.
  std::optional<platform::user::Script> script = UiRunLoadScript(args, "key escape\n", &error);
  if (!script) return Fail(error);
  std::optional<std::string> png = args.Get("png");
  if (png) {
    if (std::string problem = PictureFileProblem(*png); !problem.empty()) return Fail(problem);
  }

  std::optional<platform::user::DialogTemplate> read =
      platform::user::ReadDialogTemplate(payload, &why);
  if (!read) return Fail(where + ": dialog " + id_text + ": " + why);
  // A sheet's page is a child of its sheet: alone it runs in a frame of its
  // own, as a pop-up with its caption.
  bool rewrite = OwnerDrawPageButtons(&*read);
  if ((read->style & WS_CHILD) != 0) {
    read->style = (read->style & ~WS_CHILD) | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    rewrite = true;
  }
  std::vector<uint8_t> framed;
  if (rewrite) {
    auto bytes = platform::user::WriteDialogTemplate(*read, &why);
    if (!bytes) return Fail(where + ": dialog " + id_text + ": " + why);
    framed = std::move(*bytes);
    payload = framed;
  }

  platform::user::StepEngine::Options options = RunOptions();
  options.start = PrintFirstDialog;
  if (args.Has("trace")) platform::user::SetMessageHook(Trace);
  g_png_path = png.value_or("");
  g_png_error.clear();
  INT_PTR result;
  std::string failure;
  {
    platform::user::StepEngine engine(std::move(*script), options);
    result = platform::user::DialogBoxFromPayload(
        payload, id, nullptr, g_printer_page.page != nullptr ? PrinterPageDialog : PlainDialog, 0);
    engine.Finish();
    failure = engine.error();
  }
  platform::user::SetMessageHook(nullptr);
  platform::user::DestroyThreadWindows();
  std::fflush(stdout);
  if (result == -1)
    return Fail(where + ": dialog " + id_text + " cannot be made (a control's class is not known)");
  if (!failure.empty()) return Fail(failure);
  if (!g_png_error.empty()) return Fail(g_png_error);
  std::printf("result %s\n", platform::user::ResultWord(result).c_str());
  return kExitOk;
}

// The template of a page from the printer's resource library: the library
// is loaded as data, no driver code runs.
int RunPrinterTemplate(const std::string& printer, const std::string& page, const Args& args) {
  std::optional<int> id = DialogId(page);
  if (!id) {
    const StgDialogDef* def = StgFindDialogByName(nullptr, page.c_str());
    if (def == nullptr)
      return UsageError(
          "ui template",
          "ID must be a dialog id from 1 to 65535 or a page name, not '" + page + "'");
    id = def->id;
  }
  PrinterSession session;
  if (std::string error = session.Open(printer); !error.empty()) return Fail(error);
  ReportStoreDamage();
  StgContext* ctx = session.ctx();
  const LPCWSTR path = EnvGetLanguageResourcePath(ctx);
  std::string library = path != nullptr ? Utf16ToUtf8(path) : "";
  library = library.substr(library.find_last_of('\\') + 1);
  // Names are case-blind; the library is named as the package lays it out.
  for (char& ch : library) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  HMODULE module = EnvLoadResourceModule(ctx);
  if (module == nullptr)
    return Fail("cannot load the resource library " + (library.empty() ? "-" : library) + " of '" +
                printer + "'");
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(*id), MAKEINTRESOURCEW(kTypeDialog));
  if (found == nullptr) return Fail(library + " has no dialog " + std::to_string(*id));
  const auto* bytes = static_cast<const uint8_t*>(LoadResource(module, found));
  const DWORD size = SizeofResource(module, found);
  if (bytes == nullptr) return Fail(library + " has no dialog " + std::to_string(*id));
  g_printer_page = {ctx, StgFindDialog(&ctx->tables, static_cast<uint32_t>(*id))};
  const int result = RunTemplate(std::span<const uint8_t>(bytes, size), *id, library, args);
  g_printer_page = {};
  return result;
}

}  // namespace

int CmdUiGroup(const Args&) {
  PrintGroupListing("ui");
  return kExitOk;
}

int CmdUiTemplate(const Args& args) {
  if (auto printer = args.Get("printer")) {
    if (args.positional.size() != 1)
      return UsageError("ui template", "with --printer give only the page ID");
    if (args.Has("sheet")) return UsageError("ui template", "--sheet takes a resource file");
    return RunPrinterTemplate(*printer, args.positional[0], args);
  }
  if (args.positional.size() != 2) return UsageError("ui template", "missing RES ID");
  const std::string& res = args.positional[0];
  const std::string& id_text = args.positional[1];
  const bool sheet = args.Has("sheet");
  std::vector<int> ids;
  for (size_t at = 0;;) {
    const size_t comma = id_text.find(',', at);
    const std::string one =
        id_text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const std::optional<int> id = DialogId(one);
    if (!id)
      return UsageError("ui template", "ID must be a dialog id from 1 to 65535, not '" + one + "'");
    ids.push_back(*id);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (!sheet && ids.size() > 1) return UsageError("ui template", "several dialog ids need --sheet");
  if (!sheet && args.Has("start")) return UsageError("ui template", "--start needs --sheet");
  if (ids.size() > platform::user::kMaxSheetPages)
    return UsageError("ui template", "a sheet has at most " +
                                         std::to_string(platform::user::kMaxSheetPages) + " pages");

  std::string error;
  auto bytes = LoadResources(res, &error);
  if (!bytes) return Fail(error);
  std::string why;
  auto file = platform::res::ResourceFile::Parse(*bytes, &why);
  if (!file) return Fail(res + ": not a resource file: " + why);

  if (sheet) {
    // The script is read whole before anything runs; without one the sheet
    // is shown and closed with Escape.
    std::optional<platform::user::Script> script = UiRunLoadScript(args, "key escape\n", &error);
    if (!script) return Fail(error);
    return RunSheet(args, res, std::move(*bytes), ids, std::move(*script));
  }
  const platform::res::ResourceEntry* entry =
      file->FindBest(kTypeDialog, static_cast<uint32_t>(ids[0]), 0);
  if (entry == nullptr) return Fail(res + ": no dialog template " + id_text);
  return RunTemplate(file->Payload(*entry), ids[0], res, args);
}

}  // namespace tavo_cli

namespace tavo_cli {
namespace {

// --png FILE of a file dialog: written as the dialog stands at each OK or
// Cancel, so the file holds the last one.
UINT_PTR CALLBACK PictureHook(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) &&
      !g_png_path.empty()) {
    g_png_error.clear();
    if (!UiRunWritePicture(dialog, g_png_path, &g_png_error))
      g_png_error = g_png_path + ": " + g_png_error;
  }
  return 0;
}

}  // namespace

int CmdUiFileDialog(const Args& args) {
  const std::string& kind = args.positional[0];
  if (kind != "open" && kind != "save")
    return UsageError("ui filedialog", "the dialog is open or save, not '" + kind + "'");
  if (args.Has("res") != args.Has("template"))
    return UsageError("ui filedialog", "--res and --template go together");
  std::u16string filter;
  if (auto text = args.Get("filter")) {
    auto made = FilterText(*text);
    if (!made)
      return UsageError(
          "ui filedialog",
          "--filter is NAME|PATTERN pairs joined by '|', none empty, not '" + *text + "'");
    filter = std::move(*made);
  }
  std::optional<int> template_id;
  if (auto text = args.Get("template")) {
    template_id = DialogId(*text);
    if (!template_id)
      return UsageError("ui filedialog",
                        "--template must be a dialog id from 1 to 65535, not '" + *text + "'");
  }
  std::u16string dir;
  if (auto text = args.Get("dir")) {
    dir = Utf8ToUtf16(*text);
    // A folder of one of the root's drives (the host folder is asked: a
    // drive root answers as a folder whether the root has it or not).
    auto normal = platform::NormalizeWinPath(dir);
    auto host = normal && normal->size() >= 3 && (*normal)[1] == u':' ? platform::MapPath(*normal)
                                                                      : std::nullopt;
    std::error_code ec;
    if (!host || !std::filesystem::is_directory(*host, ec)) return Fail("no folder " + *text);
    dir = *normal;
  }
  std::string error;
  std::optional<platform::user::Script> script = UiRunLoadScript(args, "", &error);
  if (!script) return Fail(error);
  std::optional<std::string> png = args.Get("png");
  if (png) {
    if (std::string why = PictureFileProblem(*png); !why.empty()) return Fail(why);
  }
  HMODULE module = nullptr;
  if (auto res = args.Get("res")) {
    auto bytes = LoadResources(*res, &error);
    if (!bytes) return Fail(error);
    module = platform::LoadResourceLibraryFromBytes(std::move(*bytes));
    if (module == nullptr) return Fail(*res + ": not a resource file");
  }

  std::vector<WCHAR> file(32768, 0);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hInstance = module;
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
              (kind == "open" ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT) |
              (args.Has("multi") ? OFN_ALLOWMULTISELECT : 0) |
              (template_id ? OFN_ENABLETEMPLATE : 0) | (png ? OFN_ENABLEHOOK : 0);
  ofn.lpTemplateName = template_id ? MAKEINTRESOURCEW(static_cast<WORD>(*template_id)) : nullptr;
  ofn.lpfnHook = png ? PictureHook : nullptr;

  platform::user::StepEngine::Options options = RunOptions();
  options.start = PrintFirstDialog;
  if (args.Has("trace")) platform::user::SetMessageHook(Trace);
  g_png_path = png.value_or("");
  g_png_error.clear();
  BOOL ok;
  DWORD dialog_error;
  std::string failure;
  {
    platform::user::StepEngine engine(std::move(*script), options);
    ok = kind == "open" ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    dialog_error = CommDlgExtendedError();
    engine.Finish();
    failure = engine.error();
  }
  platform::user::SetMessageHook(nullptr);
  platform::user::DestroyThreadWindows();
  if (module != nullptr) FreeLibrary(module);
  g_png_path.clear();
  std::fflush(stdout);
  if (!failure.empty()) return Fail(failure);
  if (!g_png_error.empty()) return Fail(g_png_error);
  if (!ok) {
    if (dialog_error == 0) {
      std::printf("result cancel\n");
      return kExitOk;
    }
    std::printf("error 0x%04x\n", static_cast<unsigned>(dialog_error));
    return kExitFailure;
  }
  if (ofn.nFileOffset > 0 && file[ofn.nFileOffset - 1] == 0) {
    std::string line = "files " + Utf16ToUtf8(file.data());
    for (size_t at = ofn.nFileOffset; at < file.size() && file[at] != 0;) {
      const std::u16string name(file.data() + at);
      line += " " + Utf16ToUtf8(name);
      at += name.size() + 1;
    }
    std::printf("%s\n", line.c_str());
  } else {
    std::printf("file %s offset %u extension %u\n", Utf16ToUtf8(file.data()).c_str(),
                ofn.nFileOffset, ofn.nFileExtension);
  }
  return kExitOk;
}

}  // namespace tavo_cli
