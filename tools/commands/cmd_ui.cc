// tavo ui template: runs a dialog template of a resource file (or of a
// resource source compiled in memory, or of a printer's resource library)
// with a plain dialog procedure, under an input script, and prints what the
// run shows.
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
#include "platform/gdi/font_folder.h"
#include "platform/gdi/window_paint.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/dialog_template.h"
#include "platform/user/message_names.h"
#include "platform/user/message_queue.h"
#include "platform/user/resource_source.h"
#include "platform/user/step_engine.h"
#include "platform/user/ui_script.h"
#include "platform/user/window.h"
#include "platform/user/window_report.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"
#include "tools/core/file_io.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

constexpr uint32_t kTypeDialog = 5;
constexpr size_t kMaxSourceBytes = 16u << 20;

// Names from the page tables: a dialog of the dialog table and its
// controls; the standard buttons (1-9) in any dialog.
std::string IdentName(uint32_t key) {
  const StgIdentName* ident = StgFindIdentByKey(key);
  return ident != nullptr && ident->name != nullptr ? ident->name : "-";
}

std::string NameOf(int dialog_id, int control_id) {
  const StgDialogDef* dialog =
      StgFindDialog(StgGetStaticContext(), static_cast<uint32_t>(dialog_id));
  if (control_id < 0) {
    if (dialog == nullptr) return "-";
    return dialog->name != nullptr ? dialog->name : IdentName(dialog->key);
  }
  if (dialog != nullptr) {
    if (const StgControlDef* c =
            StgFindControlById(StgGetStaticContext(), dialog, static_cast<uint32_t>(control_id)))
      return IdentName(c->key);
  }
  return control_id >= 1 && control_id <= 9 ? IdentName(static_cast<uint32_t>(control_id)) : "-";
}

std::optional<int> Resolve(int dialog_id, const std::string& name) {
  const StgIdentName* ident = StgFindIdentByName(name.c_str());
  if (ident == nullptr) return std::nullopt;
  if (ident->key >= 1 && ident->key <= 9) return ident->key;
  const StgDialogDef* dialog =
      StgFindDialog(StgGetStaticContext(), static_cast<uint32_t>(dialog_id));
  if (dialog == nullptr) return std::nullopt;
  const StgControlDef* c = StgFindControlByKey(StgGetStaticContext(), dialog, ident->key);
  if (c == nullptr) return std::nullopt;
  return c->control_id;
}

// Writes a picture of a window as PNG through the house writer.
bool WritePicture(HWND window, const std::string& path, std::string* error) {
  std::vector<uint8_t> png;
  if (!platform::gdi::WindowPicture(window, &png, error)) return false;
  *error = WriteOutputFile(path,
                           std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  return error->empty();
}

// --png: the dialog is pictured as it stands when it ends.
std::string g_png_path;
std::string g_png_error;

INT_PTR CALLBACK PlainDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED &&
      (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    if (!g_png_path.empty() && g_png_error.empty() &&
        !WritePicture(dialog, g_png_path, &g_png_error))
      g_png_error = g_png_path + ": " + g_png_error;
    g_png_path.clear();
    EndDialog(dialog, LOWORD(wparam));
    return TRUE;
  }
  return FALSE;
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
  for (const std::string& line : platform::user::DescribeDialog(dialog, controls, NameOf))
    std::printf("%s\n", line.c_str());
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

}  // namespace

int CmdUiGroup(const Args&) {
  PrintGroupListing("ui");
  return kExitOk;
}

namespace {

// Runs the template `payload` of dialog `id` under the command's options;
// `where` names its source in messages.
int RunTemplate(std::span<const uint8_t> payload, int id, const std::string& where,
                const Args& args) {
  const std::string id_text = std::to_string(id);
  std::string error, why;
  // The script is read whole before anything runs.
  platform::user::Script script;
  if (auto path = args.Get("script")) {
    std::optional<std::string> text =
        ReadInputFile(*path, platform::user::kMaxScriptBytes + 1, &error);
    if (!text) return Fail(error);
    auto read = platform::user::ReadScript(*text, *path, &error);
    if (!read) return Fail(error);
    script = std::move(*read);
  } else {
    // Without a script the dialog is shown and closed with Escape.
    script = *platform::user::ReadScript("key escape\n", "(no script)", &error);
  }

  // A picture needs fonts, and a place a file can be written to: both are
  // checked before anything runs.
  std::optional<std::string> png = args.Get("png");
  if (png) {
    if (platform::gdi::MachineFonts()->faces.empty())
      return Fail("no fonts in the machine root; run tavo machine init");
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(*png, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
      return Fail(*png + ": not a regular file");
  }

  std::optional<platform::user::DialogTemplate> read =
      platform::user::ReadDialogTemplate(payload, &why);
  if (!read) return Fail(where + ": dialog " + id_text + ": " + why);
  // A sheet's page is a child of its sheet: alone it runs in a frame of its
  // own, as a pop-up with its caption.
  std::vector<uint8_t> framed;
  if ((read->style & WS_CHILD) != 0) {
    read->style = (read->style & ~WS_CHILD) | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    auto bytes = platform::user::WriteDialogTemplate(*read, &why);
    if (!bytes) return Fail(where + ": dialog " + id_text + ": " + why);
    framed = std::move(*bytes);
    payload = framed;
  }

  platform::user::StepEngine::Options options;
  options.resolve = Resolve;
  options.name_of = [](int dialog) { return NameOf(dialog, -1); };
  options.out = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  options.show = Print;
  options.picture = WritePicture;
  options.start = [] {
    const std::vector<HWND> modal = platform::user::ModalDialogs();
    if (!modal.empty()) Print(modal.front(), {});
  };
  if (args.Has("trace")) platform::user::SetMessageHook(Trace);
  g_png_path = png.value_or("");
  g_png_error.clear();
  INT_PTR result;
  std::string failure;
  {
    platform::user::StepEngine engine(std::move(script), options);
    result = platform::user::DialogBoxFromPayload(payload, id, nullptr, PlainDialog, 0);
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

// A dialog id from 1 to 65535.
std::optional<int> DialogId(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int id = std::stoi(text);
  if (id < 1 || id > 65535) return std::nullopt;
  return id;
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
  return RunTemplate(std::span<const uint8_t>(bytes, size), *id, library, args);
}

}  // namespace

int CmdUiTemplate(const Args& args) {
  if (auto printer = args.Get("printer")) {
    if (args.positional.size() != 1)
      return UsageError("ui template", "with --printer give only the page ID");
    return RunPrinterTemplate(*printer, args.positional[0], args);
  }
  if (args.positional.size() != 2) return UsageError("ui template", "missing RES ID");
  const std::string& res = args.positional[0];
  const std::string& id_text = args.positional[1];
  std::optional<int> id = DialogId(id_text);
  if (!id)
    return UsageError("ui template",
                      "ID must be a dialog id from 1 to 65535, not '" + id_text + "'");

  std::string error;
  auto bytes = LoadResources(res, &error);
  if (!bytes) return Fail(error);
  std::string why;
  auto file = platform::res::ResourceFile::Parse(std::move(*bytes), &why);
  if (!file) return Fail(res + ": not a resource file: " + why);
  const platform::res::ResourceEntry* entry =
      file->FindBest(kTypeDialog, static_cast<uint32_t>(*id), 0);
  if (entry == nullptr) return Fail(res + ": no dialog template " + id_text);
  return RunTemplate(file->Payload(*entry), *id, res, args);
}

}  // namespace tavo_cli
