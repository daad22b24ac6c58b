// Dialogs from RT_DIALOG templates (dialog_template.h) and the dialog
// manager: keyboard navigation, the default button and the Dlg-item helpers.
//
// Creation: the dialog window (class "#32770", pixels from the template's
// dialog units), WM_SETFONT to the dialog procedure when the template names
// a font, the controls in template order (each gets WM_SETFONT), then
// WM_INITDIALOG with the first tab stop; a TRUE answer puts the focus there.
// A control of an unknown class fails the dialog unless DS_NOFAILCREATE.
//
// DialogBoxParamW disables its owner while it runs, shows the dialog and
// runs its own loop until EndDialog; -1 when the template is missing or
// damaged. A dialog opened while another runs is an event of the run
// (ui_events.h): "opened ID NAME" and "closed ID NAME RESULT". When input runs out or the run fails
// (message_queue.h), the loop ends with IDCANCEL; nested loops unwind innermost first.
//
// Keys (IsDialogMessageW): Tab and Shift+Tab move among visible, enabled
// WS_TABSTOP controls; the arrows move within a WS_GROUP group (an
// automatic radio button checks itself as it gets the focus); Enter presses
// the focused push button, else the default one (DM_GETDEFID), else IDOK;
// Escape sends IDCANCEL. A control asking for keys by WM_GETDLGCODE keeps
// them. Mnemonics are not handled.
#ifndef PLATFORM_USER_DIALOG_H_
#define PLATFORM_USER_DIALOG_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user/user_types.h"

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL IsDialogMessageW(HWND dialog, MSG* msg);

HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR out, int count);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL is_signed);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

#include "platform/user/dialog_template.h"

namespace platform::user {
// Runs a template given as an RT_DIALOG payload (not from a module), as
// DialogBoxParamW does; `id` is the id it is known by. -1 for a damaged
// payload.
INT_PTR DialogBoxFromPayload(std::span<const uint8_t> payload, int id, HWND owner, DLGPROC proc,
                             LPARAM param);
INT_PTR RunModal(const DialogTemplate& t, int id, HINSTANCE instance, HWND owner, DLGPROC proc,
                 LPARAM param);
// A modeless dialog from a read template, as CreateDialogParamW makes it.
HWND CreateDialogFromTemplate(const DialogTemplate& t, int id, HINSTANCE instance, HWND parent,
                              DLGPROC proc, LPARAM param);
// A template resource of a module, read and checked; nullopt with the last
// error (ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_RESOURCE_DATA_NOT_FOUND...).
std::optional<DialogTemplate> LoadDialogTemplate(HINSTANCE instance, LPCWSTR name);
// "ok" for IDOK, "cancel" for IDCANCEL, else the number.
std::string ResultWord(INT_PTR result);
// The resource id a dialog was made from (0 for one made otherwise).
int DialogTemplateId(HWND dialog);
// The dialogs this thread is running modally, innermost last.
std::vector<HWND> ModalDialogs();
// A stable key standing for the font a template names; the same face and
// size give the same key. Nothing is drawn with it.
HFONT DialogFont(std::u16string_view face, int size);
}  // namespace platform::user

#endif  // PLATFORM_USER_DIALOG_H_
