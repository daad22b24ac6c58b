// Old-style file dialogs: GetOpenFileNameW and GetSaveFileNameW without
// OFN_EXPLORER, over the machine root's drives, and CommDlgExtendedError.
//
// The dialog is the caller's template (OFN_ENABLETEMPLATE: lpTemplateName
// of hInstance) or a built-in one (id kFileOpenTemplate, or
// kMultiFileOpenTemplate with OFN_ALLOWMULTISELECT), and must hold the
// standard controls: the name box kFileNameEdit, the file list
// kFileList, the folder list kFolderList, the type combo kFileTypeCombo,
// the drive combo kDriveCombo, IDOK and IDCANCEL (else CDERR_DIALOGFAILURE).
// The folder list holds the folder chain (the drive root "C:\" first, then
// each folder down to the current one, which is selected) followed by the
// current folder's sub-folders; the file list the current folder's files
// matching the type's pattern (patterns joined by ';'), hidden and system
// files left out; the drive combo every drive folder of the root ("c:").
//
// With OFN_ENABLEHOOK the hook gets every message first (a non-zero answer
// means handled), and WM_INITDIALOG (lParam the caller's OPENFILENAMEW)
// once the lists are filled. When the hook leaves IDOK to the dialog, the
// name box (blank-separated names under OFN_ALLOWMULTISELECT) is taken:
//  - empty: a folder selected in the folder list is opened;
//  - a wildcard: the pattern (its folder part opened first) filters the
//    file list;
//  - a folder: it is opened and the box shows the pattern again;
//  - a name: completed into a full path (lpstrDefExt's first three letters
//    added to a name without '.'); OFN_PATHMUSTEXIST and OFN_FILEMUSTEXIST
//    (a message box, the dialog stays) and OFN_OVERWRITEPROMPT (a yes/no
//    question) checked; then lpstrFile gets the path, nFileOffset the
//    name's offset, nFileExtension the offset behind its last '.' (0 when
//    it ends in '.', the terminator's offset without one), lpstrFileTitle
//    the name, nFilterIndex the type, OFN_READONLY the read-only box;
//  - several names: lpstrFile gets the folder, NUL, each name and NUL, and
//    a closing NUL; nFileOffset is the first name's offset.
// A typed name is outside input: ".." and "." steps, device names (CON,
// PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with any extension), UNC paths,
// drives the root lacks and characters a name cannot hold are refused with
// a message box and the dialog stays open. A full path of MAX_PATH
// characters or more ends the dialog FALSE with FNERR_INVALIDFILENAME; a
// lpstrFile shorter than the result ends it FALSE with FNERR_BUFFERTOOSMALL
// and the size needed (characters, with the terminators) in its first
// character. Cancel ends FALSE with CommDlgExtendedError 0.
//
// Departures: names are shown and returned long, also under
// OFN_NOLONGNAMES (no 8.3 names); the registered hook messages
// (LBSELCHSTRING, SHAREVISTRING, FILEOKSTRING...) are not sent; the
// explorer style, OFN_ENABLETEMPLATEHANDLE, network and help buttons are
// left out (the first two fail with CDERR_INITIALIZATION).
#ifndef PLATFORM_USER_FILE_DIALOG_H_
#define PLATFORM_USER_FILE_DIALOG_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/user/user_types.h"

using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
static_assert(sizeof(OPENFILENAMEW) == 152);
static_assert(offsetof(OPENFILENAMEW, lpstrFile) == 48);
static_assert(offsetof(OPENFILENAMEW, Flags) == 96);
static_assert(offsetof(OPENFILENAMEW, nFileOffset) == 100);
static_assert(offsetof(OPENFILENAMEW, lCustData) == 112);
static_assert(offsetof(OPENFILENAMEW, lpTemplateName) == 128);
inline constexpr DWORD OPENFILENAME_SIZE_VERSION_400W = offsetof(OPENFILENAMEW, pvReserved);

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
inline constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
inline constexpr DWORD OFN_ENABLETEMPLATEHANDLE = 0x00000080;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_NOLONGNAMES = 0x00040000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;

inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;
inline constexpr DWORD CDERR_NOTEMPLATE = 0x0003;
inline constexpr DWORD CDERR_NOHINSTANCE = 0x0004;
inline constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;
inline constexpr DWORD CDERR_LOADRESFAILURE = 0x0007;
inline constexpr DWORD CDERR_NOHOOK = 0x000B;
inline constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
inline constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
DWORD CommDlgExtendedError();

namespace platform::user {

inline constexpr int kFileOpenTemplate = 1536;
inline constexpr int kMultiFileOpenTemplate = 1537;
inline constexpr int kFolderText = 1088;
inline constexpr int kReadOnlyBox = 1040;
inline constexpr int kFileList = 1120;
inline constexpr int kFolderList = 1121;
inline constexpr int kFileTypeCombo = 1136;
inline constexpr int kDriveCombo = 1137;
inline constexpr int kFileNameEdit = 1152;
// Filters and lists are bounded: more is refused as a damaged filter.
inline constexpr size_t kMaxFilterEntries = 256;
inline constexpr size_t kMaxFilterChars = 0x8000;

// A name typed into the name box, made a full path from `folder`
// ("X:\..."): `refused` says why it is not taken (empty when it is);
// `wildcard` when it holds '*' or '?'. A taken path has no "." or ".."
// step, no device name and names a drive folder of the root.
struct TypedName {
  std::u16string full;
  bool wildcard = false;
  std::u16string refused;
};
TypedName ParseTypedName(std::u16string_view folder, std::u16string_view typed);

// True while `dialog` is a file dialog of this thread.
bool IsFileDialog(HWND dialog);

}  // namespace platform::user

#endif  // PLATFORM_USER_FILE_DIALOG_H_
