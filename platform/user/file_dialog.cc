/*
 * Runs the modal file-open and file-save dialogs: it checks the caller's OPENFILENAMEW, shows a
 * built-in or caller-supplied template, and writes the picked path or names back into the same
 * structure. Run keeps one FileDialog on its stack for the whole modal loop, and the dialog
 * procedure finds it again through a per-thread map keyed by window. OK, double clicks and typed
 * text all go through OnOk, which either browses (new folder or pattern) or checks a pick and
 * delivers it. Finish records the outcome before it ends the dialog, because Run reads it from the
 * FileDialog once RunModal returns. Failures go into a per-thread error code that the next run
 * resets.
 */
#include "platform/user/file_dialog.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/dialog_template.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace platform::user {
namespace {

// The longest name box text read; longer is cut (and then refused as long).
constexpr int kMaxTyped = 4096;

// One entry of the type combo: the name is shown, and the pattern may hold several wildcards
// separated by semicolons, which FillFiles splits.
struct Filter {
  std::u16string name;
  std::u16string pattern;
};

// The state of one run, owned by Run's stack frame. The window map and the dialog procedure hold
// bare pointers to it, so it must outlive the dialog window.
struct FileDialog {
  OPENFILENAMEW* ofn = nullptr;
  bool save = false;
  std::u16string title;
  std::vector<Filter> filters;
  // Zero-based index into filters, whereas the caller's nFilterIndex counts from 1.
  size_t filter = 0;
  // The wildcard the file list shows now. It comes from the chosen filter, from a wildcard in the
  // caller's file name or from one the user typed, so it can differ from the pattern of
  // filters[filter].
  std::u16string pattern;
  std::u16string folder;  // "C:\" or "C:\a\b"
  size_t chain = 0;       // folder-list items that are the chain
  std::u16string initial_name;
  HWND window = nullptr;
  bool ok = false;
  DWORD error = 0;
};

// What CommDlgExtendedError returns. It is per thread, so a caller must ask on the thread that ran
// the dialog.
thread_local DWORD g_error = 0;

// Dialogs running on this thread, by window. An entry appears at WM_INITDIALOG and goes at
// WM_NCDESTROY; nested dialogs each have their own.
std::map<HWND, FileDialog*>& Open() {
  thread_local std::map<HWND, FileDialog*> open;
  return open;
}

// Null for a window that is no file dialog of this thread, and also for one that has not reached
// WM_INITDIALOG or has passed WM_NCDESTROY.
FileDialog* StateOf(HWND dialog) {
  auto it = Open().find(dialog);
  return it == Open().end() ? nullptr : it->second;
}

// Equality without regard to case, unit by unit. It folds with WCharLower just as Lower does,
// which SortNames relies on.
bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (WCharLower(a[i]) != WCharLower(b[i])) return false;
  return true;
}

// A drive of the root: its folder is there (a drive root always answers
// as a folder, so the host folder is asked).
bool DriveExists(char16_t letter) {
  const std::u16string root = std::u16string(1, letter) + u":\\";
  auto host = MapPath(root);
  std::error_code ec;
  // The error_code overload makes a host folder that can't be queried count as a missing drive
  // instead of throwing.
  return host && std::filesystem::is_directory(*host, ec);
}

DWORD Attributes(const std::u16string& path) { return GetFileAttributesW(path.c_str()); }

// A folder of one of the root's drives.
bool IsFolder(const std::u16string& path) {
  // The length test comes first because the next two tests index the string. The drive test must
  // stay: without it the root of a missing drive would pass as a folder.
  if (path.size() < 3 || path[1] != u':' || !DriveExists(path[0])) return false;
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A missing path is neither a file nor a folder: this and IsFolder both return false for it.
bool IsFile(const std::u16string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Adds a backslash only where the folder lacks one, so "C:\" and "a" give "C:\a", and "C:\a" and
// "b" give "C:\a\b".
std::u16string Join(const std::u16string& folder, std::u16string_view name) {
  std::u16string out = folder;
  if (out.empty() || out.back() != u'\\') out += u'\\';
  out += name;
  return out;
}

// The folder part of "C:\a\b" ("C:\a"; a root keeps its backslash).
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'\\');
  if (slash == std::u16string::npos) return path;
  // A slash at index 2 is the one after the drive colon: "C:\a" gives "C:\", while "C:\a\b" has
  // its last slash at 4 and gives "C:\a".
  return slash <= 2 ? path.substr(0, 3) : path.substr(0, slash);
}

std::u16string Lower(std::u16string s) {
  for (char16_t& c : s) c = WCharLower(c);
  return s;
}

// Tells whether a path component names a device whatever its extension or case. The part before
// the first dot counts, with trailing spaces dropped, so "NUL .txt" is reduced to "nul" and
// matches. The numbered names take one digit from 1 to 9: "com1" matches, "com0" and "com10" do
// not.
bool IsDeviceName(std::u16string_view component) {
  std::u16string base(component.substr(0, component.find(u'.')));
  while (!base.empty() && base.back() == u' ') base.pop_back();
  base = Lower(base);
  if (base == u"con" || base == u"prn" || base == u"aux" || base == u"nul") return true;
  return base.size() == 4 && (base.starts_with(u"com") || base.starts_with(u"lpt")) &&
         base[3] >= u'1' && base[3] <= u'9';
}

}  // namespace

// Turns typed text into a full path against `folder`, which must be of the form "C:\...". A
// refusal is a message in `refused` with `full` left empty, and `wildcard` may already be set by
// then, so callers have to look at `refused` first. Apart from the drive, nothing is checked for
// existence here.
TypedName ParseTypedName(std::u16string_view folder_view, std::u16string_view typed) {
  const std::u16string folder(folder_view);
  std::u16string text(typed.substr(0, std::min<size_t>(typed.size(), kMaxTyped)));
  TypedName t;
  if (folder.size() < 3 || folder[1] != u':' || folder[2] != u'\\') {
    t.refused = u"The file name is not valid.";
    return t;
  }
  // Slashes are unified before any other test, so "//host/x" is caught by the double-backslash
  // check below just like "\\host\x".
  std::replace(text.begin(), text.end(), u'/', u'\\');
  for (char16_t c : text) {
    if (c < 32 || c == u'<' || c == u'>' || c == u'"' || c == u'|') {
      t.refused = u"The file name is not valid.";
      return t;
    }
    if (c == u'*' || c == u'?') t.wildcard = true;
  }
  std::u16string rest;
  std::u16string drive;
  if (text.starts_with(u"\\\\")) {
    t.refused = u"This path is not available on this computer.";
    return t;
  }
  if (text.size() >= 2 && text[1] == u':') {
    const char16_t letter = WCharLower(text[0]);
    if (letter < u'a' || letter > u'z') {
      t.refused = u"The file name is not valid.";
      return t;
    }
    // The drive letter is put in upper case, so "c:\x" and "C:\x" give the same drive prefix.
    drive = std::u16string(1, static_cast<char16_t>(letter - u'a' + u'A')) + u":\\";
    if (!DriveExists(drive[0])) {
      t.refused = u"This drive is not available on this computer.";
      return t;
    }
    // Text after a drive is taken from that drive's root even without a backslash: "d:notes.txt"
    // becomes "D:\notes.txt". There is no current folder per drive.
    rest = text.substr(2);
  } else if (text.starts_with(u"\\")) {
    drive = folder.substr(0, 3);
    rest = text;
  } else {
    drive = folder.substr(0, 3);
    // A relative name is appended to the current folder's own components. With folder "C:\a" and
    // text "b.txt" the rest is "a\b.txt"; with folder "C:\" it is "\b.txt", whose empty first part
    // the loop skips.
    rest = folder.substr(3) + u"\\" + text;
  }
  std::u16string full = drive;
  size_t at = 0;
  // Walks the components and rebuilds the path with single backslashes. For "a\\b\" the parts are
  // "a", an empty one, "b" and an empty one, giving "C:\a\b". The bound is `<=` because `at` ends
  // one past the size once the last part is taken.
  while (at <= rest.size()) {
    size_t end = rest.find(u'\\', at);
    if (end == std::u16string::npos) end = rest.size();
    std::u16string_view part(rest.data() + at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    // Dot components are refused, not resolved, so an accepted path has none and OnOk can compare
    // its folder with the current one as plain text. A colon is allowed only in the drive prefix,
    // which is already cut off here.
    if (part == u"." || part == u".." || part.find(u':') != std::u16string_view::npos) {
      t.refused = u"The file name is not valid.";
      return t;
    }
    if (IsDeviceName(part)) {
      t.refused = u"This file name is reserved for a device.";
      return t;
    }
    if (full.back() != u'\\') full += u'\\';
    full += part;
  }
  t.full = std::move(full);
  return t;
}

namespace {

// Shows a warning owned by the dialog, with the offending name on the first line. The dialog stays
// open, so callers return right after it.
void Say(FileDialog* d, const std::u16string& name, const std::u16string& text) {
  const std::u16string body = name + u"\n" + text;
  MessageBoxW(d->window, body.c_str(), d->title.c_str(), MB_OK | MB_ICONWARNING);
}

// The name box text without the spaces around it; empty when there is nothing but spaces. The
// buffer has one unit more than kMaxTyped for the terminator, and the resize cuts the string to
// the length actually copied.
std::u16string BoxText(HWND dialog) {
  std::u16string text(kMaxTyped + 1, u'\0');
  text.resize(GetDlgItemTextW(dialog, kFileNameEdit, text.data(), kMaxTyped + 1));
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// Pieces between separators, with empty ones dropped: "a;;b" split at semicolons gives "a" and
// "b", and an empty text gives no pieces.
std::vector<std::u16string> Split(std::u16string_view text, char16_t sep) {
  std::vector<std::u16string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(sep, at);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > at) out.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Sorts without regard to case and removes duplicates. std::unique drops only neighbours, so the
// sort key and SameText must fold case the same way; if one changes, the other has to follow.
void SortNames(std::vector<std::u16string>* names) {
  std::sort(names->begin(), names->end(),
            [](const std::u16string& a, const std::u16string& b) { return Lower(a) < Lower(b); });
  names->erase(
      std::unique(names->begin(), names->end(),
                  [](const std::u16string& a, const std::u16string& b) { return SameText(a, b); }),
      names->end());
}

// Names in `folder` matching `pattern`: folders or files, neither hidden
// nor system.
std::vector<std::u16string> Names(const std::u16string& folder, const std::u16string& pattern,
                                  bool folders) {
  std::vector<std::u16string> out;
  WIN32_FIND_DATAW data;
  const std::u16string query = Join(folder, pattern);
  HANDLE find = FindFirstFileW(query.c_str(), &data);
  // No match is not an error: the list is simply empty.
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    std::u16string name(data.cFileName);
    if (name == u"." || name == u"..") continue;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    if (((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folders) out.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  SortNames(&out);
  return out;
}

void FillFiles(FileDialog* d) {
  HWND list = GetDlgItem(d->window, kFileList);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  std::vector<std::u16string> names;
  // A filter such as "*.txt; *.t*" is searched once per pattern, with leading spaces trimmed. A
  // file matching both is found twice, which is why the merged list goes through SortNames again.
  for (const std::u16string& p : Split(d->pattern, u';')) {
    std::u16string one = p;
    while (!one.empty() && one.front() == u' ') one.erase(0, 1);
    for (std::u16string& n : Names(d->folder, one, false)) names.push_back(std::move(n));
  }
  SortNames(&names);
  for (const std::u16string& n : names)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
}

// Rebuilds the folder list, the folder label and the drive combo from d->folder. For "C:\a\b" the
// list starts with the chain "C:\", "a", "b", so chain is 3 and item 2, the current folder, gets
// selected; the sub-folders follow from item 3 on. FolderOfItem and OnOk depend on this order.
void FillFolders(FileDialog* d) {
  HWND list = GetDlgItem(d->window, kFolderList);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  std::vector<std::u16string> chain{d->folder.substr(0, 3)};
  for (std::u16string& part : Split(std::u16string_view(d->folder).substr(3), u'\\'))
    chain.push_back(std::move(part));
  for (const std::u16string& c : chain)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.c_str()));
  d->chain = chain.size();
  for (const std::u16string& n : Names(d->folder, u"*", true))
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
  SendMessageW(list, LB_SETCURSEL, d->chain - 1, 0);
  SetDlgItemTextW(d->window, kFolderText, d->folder.c_str());
  HWND drives = GetDlgItem(d->window, kDriveCombo);
  SendMessageW(drives, CB_RESETCONTENT, 0, 0);
  // `current` counts only the drives that were added, since combo indexes skip missing letters:
  // with just C and D present, D is index 1. It stays -1, meaning no selection, if the folder's
  // drive is not among them.
  int current = -1, count = 0;
  for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
    if (!DriveExists(letter)) continue;
    const std::u16string item = std::u16string(1, letter) + u":";
    SendMessageW(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    if (WCharLower(d->folder[0]) == letter) current = count;
    ++count;
  }
  SendMessageW(drives, CB_SETCURSEL, static_cast<WPARAM>(current), 0);
}

// Makes `folder` the current one and refills the lists, keeping the pattern. The folder must not
// be empty, as its first unit is written. The name box is left alone, so callers that want it
// changed set it afterwards.
void OpenFolder(FileDialog* d, const std::u16string& folder) {
  d->folder = folder;
  d->folder[0] = WCharUpper(d->folder[0]);
  FillFolders(d);
  FillFiles(d);
}

std::u16string ItemText(HWND list, int index) {
  const LRESULT n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n < 0) return {};
  // One unit more than the reported length, because LB_GETTEXT also writes a terminator; the
  // resize below takes it off again.
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return text;
}

// The folder of folder-list item `index`: chain items cut the chain there,
// the others are sub-folders of the current folder.
std::u16string FolderOfItem(FileDialog* d, int index) {
  HWND list = GetDlgItem(d->window, kFolderList);
  if (index < 0) return d->folder;
  // Continuing the "C:\a\b" example: index 3 or more is joined to the current folder, while index
  // 1 rebuilds "C:\" plus "a" from the chain items, giving "C:\a".
  if (static_cast<size_t>(index) >= d->chain) return Join(d->folder, ItemText(list, index));
  std::u16string path = ItemText(list, 0);
  for (int i = 1; i <= index; ++i) path = Join(path, ItemText(list, i));
  return path;
}

// Appends the caller's default extension to a name without a dot. Only the last component is
// looked at, so a dot in a folder name doesn't count. At most three units of the extension are
// used: with "html", "C:\a\page" becomes "C:\a\page.htm".
std::u16string WithDefaultExtension(const FileDialog& d, std::u16string path) {
  const std::u16string name = path.substr(path.find_last_of(u'\\') + 1);
  if (d.ofn->lpstrDefExt == nullptr || name.find(u'.') != std::u16string::npos) return path;
  const std::u16string ext(d.ofn->lpstrDefExt, WStrNLen(d.ofn->lpstrDefExt, 3));
  if (ext.empty()) return path;
  return path + u"." + ext;
}

// Ends the dialog: picked (OK) or not, with the error CommDlgExtendedError
// will give.
void Finish(FileDialog* d, bool picked, DWORD error) {
  // Both fields are set before EndDialog, since Run takes the result from them and not from the
  // dialog's return value alone.
  d->error = error;
  d->ok = picked;
  EndDialog(d->window, picked ? IDOK : IDCANCEL);
}

// Hands the result to the caller: one path, or a folder and names.
void Deliver(FileDialog* d, const std::u16string& folder,
             const std::vector<std::u16string>& names) {
  OPENFILENAMEW* ofn = d->ofn;
  std::u16string out;
  WORD offset = 0, extension = 0;
  std::u16string title;
  if (names.size() == 1) {
    // Offsets are counted in units from the start of the path. For "C:\a\b.txt" the name begins at
    // 10 - 5 = 5 and the extension at 5 + 1 + 1 = 7. Without a dot the extension offset is that of
    // the terminator, and for a name ending in a dot it is 0.
    out = Join(folder, names[0]);
    offset = static_cast<WORD>(out.size() - names[0].size());
    const size_t dot = names[0].find_last_of(u'.');
    extension = dot == std::u16string::npos  ? static_cast<WORD>(out.size())
                : dot + 1 == names[0].size() ? 0
                                             : static_cast<WORD>(offset + dot + 1);
    title = names[0];
    out.push_back(u'\0');
  } else {
    // Several names are stored as the folder, then each name, each with a terminator, and one more
    // terminator to end the list. With "C:\a" the first name starts at offset 5; the extension
    // offset stays 0.
    out = folder;
    out.push_back(u'\0');
    offset = static_cast<WORD>(out.size());
    for (const std::u16string& n : names) {
      out += n;
      out.push_back(u'\0');
    }
    out.push_back(u'\0');
    title = names[0];
  }
  // The size includes the terminators, so "C:\a\b.txt" needs 11 units. When the buffer is too
  // small its first unit receives the needed size, capped at 0xFFFF, instead of text. That write
  // needs room for one unit, which Run ensures by refusing nMaxFile 0.
  if (out.size() > ofn->nMaxFile) {
    ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(out.size(), 0xFFFF));
    Finish(d, false, FNERR_BUFFERTOOSMALL);
    return;
  }
  std::copy(out.begin(), out.end(), ofn->lpstrFile);
  ofn->nFileOffset = offset;
  ofn->nFileExtension = extension;
  if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
    // The title is cut to fit, leaving a unit for the terminator; unlike the path, a short title
    // buffer is no failure.
    const size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
    std::copy(title.begin(), title.begin() + static_cast<ptrdiff_t>(n), ofn->lpstrFileTitle);
    ofn->lpstrFileTitle[n] = 0;
  }
  // The type the combo shows: a hook that takes the combo's changes itself
  // leaves the dialog's own choice behind.
  const LRESULT type = SendDlgItemMessageW(d->window, kFileTypeCombo, CB_GETCURSEL, 0, 0);
  if (type >= 0 && static_cast<size_t>(type) < d->filters.size()) {
    ofn->nFilterIndex = static_cast<DWORD>(type + 1);
  } else if (!d->filters.empty()) {
    ofn->nFilterIndex = static_cast<DWORD>(d->filter + 1);
  }
  // Both flags are outputs here, so the values the caller passed in are cleared before the new
  // state is set.
  ofn->Flags &= ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
  if (IsDlgButtonChecked(d->window, kReadOnlyBox) == BST_CHECKED) ofn->Flags |= OFN_READONLY;
  if (ofn->lpstrDefExt != nullptr && names.size() == 1) {
    const std::u16string ext(ofn->lpstrDefExt, WStrNLen(ofn->lpstrDefExt, 3));
    const size_t dot = names[0].find_last_of(u'.');
    if (dot == std::u16string::npos || !SameText(names[0].substr(dot + 1), ext))
      ofn->Flags |= OFN_EXTENSIONDIFFERENT;
  }
  Finish(d, true, 0);
}

// Checks a full path to a file the user picked; false when the dialog
// stays (a message was shown) or ended.
bool CheckPick(FileDialog* d, const std::u16string& shown, const std::u16string& full) {
  const DWORD flags = d->ofn->Flags;
  // The folder is checked before the file so that the user gets the more exact message.
  // OFN_FILEMUSTEXIST implies this check; with neither flag a path in a missing folder passes.
  if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(FolderOf(full))) {
    Say(d, shown, u"The folder does not exist. Check the path and try again.");
    return false;
  }
  const bool exists = IsFile(full);
  if ((flags & OFN_FILEMUSTEXIST) && !exists) {
    Say(d, shown, u"The file does not exist. Check the file name and try again.");
    return false;
  }
  if (IsFolder(full)) {
    Say(d, shown, u"The name is a folder.");
    return false;
  }
  // Asked last, once nothing else can refuse the name. Any answer but Yes returns to the dialog
  // with the typed name still in the box.
  if (d->save && (flags & OFN_OVERWRITEPROMPT) && exists) {
    const std::u16string q = shown + u" already exists.\nDo you want to replace it?";
    if (MessageBoxW(d->window, q.c_str(), d->title.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES)
      return false;
  }
  return true;
}

// Handles two or more names typed at once. Each must be a bare name, since Deliver stores a single
// folder for all of them. The first bad name stops the run, and nothing is handed over until all
// have passed.
void OnSeveral(FileDialog* d, const std::vector<std::u16string>& typed) {
  std::vector<std::u16string> names;
  for (const std::u16string& n : typed) {
    if (n.find_first_of(u"\\/:*?<>|\"") != std::u16string::npos || n == u"." || n == u".." ||
        IsDeviceName(n)) {
      Say(d, n, u"The file name is not valid.");
      return;
    }
    const std::u16string full = WithDefaultExtension(*d, Join(d->folder, n));
    if (full.size() >= MAX_PATH) {
      Finish(d, false, FNERR_INVALIDFILENAME);
      return;
    }
    if (!CheckPick(d, n, full)) return;
    names.push_back(full.substr(full.find_last_of(u'\\') + 1));
  }
  Deliver(d, d->folder, names);
}

void OnOk(FileDialog* d) {
  const std::u16string text = BoxText(d->window);
  if (text.empty()) {
    const int sel =
        static_cast<int>(SendDlgItemMessageW(d->window, kFolderList, LB_GETCURSEL, 0, 0));
    // With an empty name box, OK acts on the folder list. Item chain - 1 is the current folder, so
    // choosing it would change nothing and is skipped.
    if (sel >= 0 && static_cast<size_t>(sel) + 1 != d->chain) OpenFolder(d, FolderOfItem(d, sel));
    return;
  }
  if (d->ofn->Flags & OFN_ALLOWMULTISELECT) {
    const std::vector<std::u16string> typed = Split(text, u' ');
    // A single piece falls through to the normal path below, where it may carry a drive or folder;
    // OnSeveral would refuse those.
    if (typed.size() > 1) {
      OnSeveral(d, typed);
      return;
    }
  }
  const TypedName t = ParseTypedName(d->folder, text);
  if (!t.refused.empty()) {
    Say(d, text, t.refused);
    return;
  }
  // A wildcard browses instead of picking: "sub\*.txt" opens "sub" and makes "*.txt" the pattern.
  // A wildcard in the folder part alone, as in "a*\b", leaves none in the last component and is
  // turned down.
  if (t.wildcard) {
    const std::u16string folder = FolderOf(t.full);
    const std::u16string pattern = t.full.substr(t.full.find_last_of(u'\\') + 1);
    if (pattern.find_first_of(u"*?") == std::u16string::npos || !IsFolder(folder)) {
      Say(d, text, u"The folder does not exist. Check the path and try again.");
      return;
    }
    d->pattern = pattern;
    if (!SameText(folder, d->folder)) {
      OpenFolder(d, folder);
    } else {
      FillFiles(d);
    }
    SetDlgItemTextW(d->window, kFileNameEdit, d->pattern.c_str());
    return;
  }
  if (IsFolder(t.full)) {
    OpenFolder(d, t.full);
    SetDlgItemTextW(d->window, kFileNameEdit, d->pattern.c_str());
    return;
  }
  // The extension is added only after the folder test, so typing "docs" opens a folder of that
  // name and doesn't become "docs.txt".
  const std::u16string full = WithDefaultExtension(*d, t.full);
  // MAX_PATH counts the terminator, so 259 units is the longest path accepted. A longer one ends
  // the dialog with an error rather than showing a message.
  if (full.size() >= MAX_PATH) {
    Finish(d, false, FNERR_INVALIDFILENAME);
    return;
  }
  if (!CheckPick(d, text, full)) return;
  const size_t slash = full.find_last_of(u'\\');
  // A file in a drive's root has its last slash at index 2 and keeps it in the folder, "C:\";
  // otherwise the folder is handed over without a trailing backslash.
  Deliver(d, slash == 2 ? full.substr(0, 3) : full.substr(0, slash), {full.substr(slash + 1)});
}

// The controls the dialog can't work without, which a caller's template might lack. The read-only
// box and the folder label are not required.
bool HasStandardControls(HWND dialog) {
  for (int id :
       {kFileNameEdit, kFileList, kFolderList, kFileTypeCombo, kDriveCombo, IDOK, IDCANCEL})
    if (GetDlgItem(dialog, id) == nullptr) return false;
  return true;
}

void Init(FileDialog* d) {
  HWND w = d->window;
  // An empty title keeps the caption the template gives the dialog (a
  // caller's template names its dialog); it also heads the dialog's boxes.
  if (d->title.empty()) {
    WCHAR caption[MAX_PATH] = {};
    GetWindowTextW(w, caption, MAX_PATH);
    d->title = caption;
  } else {
    SetWindowTextW(w, d->title.c_str());
  }
  // The lists tell the dialog of the user's picks.
  HWND files = GetDlgItem(w, kFileList);
  SetWindowLongW(files, GWL_STYLE, GetWindowLongW(files, GWL_STYLE) | LBS_NOTIFY);
  HWND folders = GetDlgItem(w, kFolderList);
  SetWindowLongW(folders, GWL_STYLE, GetWindowLongW(folders, GWL_STYLE) | LBS_NOTIFY);
  HWND types = GetDlgItem(w, kFileTypeCombo);
  SendMessageW(types, CB_RESETCONTENT, 0, 0);
  for (const Filter& f : d->filters)
    SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
  // Without filters the selection is cleared; Deliver then gets no valid index and leaves the
  // caller's nFilterIndex as it was.
  SendMessageW(types, CB_SETCURSEL, d->filters.empty() ? static_cast<WPARAM>(-1) : d->filter, 0);
  if (HWND box = GetDlgItem(w, kReadOnlyBox)) {
    if (d->ofn->Flags & OFN_HIDEREADONLY) ShowWindow(box, SW_HIDE);
    CheckDlgButton(w, kReadOnlyBox, (d->ofn->Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
  }
  // Fills the lists, so the pattern and the folder must be settled by now. The hook sees
  // WM_INITDIALOG only after Init, with the controls already filled.
  OpenFolder(d, d->folder);
  SetDlgItemTextW(w, kFileNameEdit,
                  d->initial_name.empty() ? d->pattern.c_str() : d->initial_name.c_str());
}

// The dialog procedure. The state arrives in lparam of WM_INITDIALOG and is registered there;
// messages before that find no state and are left to default handling. A hook sees each later
// message first, and a non-zero result from it stops the dialog's own handling.
INT_PTR CALLBACK FileDlgProc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* d = reinterpret_cast<FileDialog*>(lparam);
    d->window = w;
    Open()[w] = d;
    if (!HasStandardControls(w)) {
      Finish(d, false, CDERR_DIALOGFAILURE);
      return FALSE;
    }
    Init(d);
    if (d->ofn->Flags & OFN_ENABLEHOOK)
      return static_cast<INT_PTR>(
          d->ofn->lpfnHook(w, message, wparam, reinterpret_cast<LPARAM>(d->ofn)));
    return TRUE;
  }
  FileDialog* d = StateOf(w);
  // `d` was looked up before the entry is erased, so the hook still receives WM_NCDESTROY; the
  // state check after the hook then ends the handling.
  if (message == WM_NCDESTROY) Open().erase(w);
  if (d == nullptr) return FALSE;
  if ((d->ofn->Flags & OFN_ENABLEHOOK) && d->ofn->lpfnHook(w, message, wparam, lparam) != 0)
    return TRUE;
  // The hook may have destroyed the window, so both the window and its state are checked again
  // before `d` is used.
  if (!IsWindow(w) || StateOf(w) != d || message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wparam);
  const WORD code = HIWORD(wparam);
  switch (id) {
    case IDOK:
      OnOk(d);
      return TRUE;
    case IDCANCEL:
      Finish(d, false, 0);
      return TRUE;
    case kFileList: {
      const int sel = static_cast<int>(SendDlgItemMessageW(w, kFileList, LB_GETCURSEL, 0, 0));
      if ((code == LBN_SELCHANGE || code == LBN_DBLCLK) && sel >= 0) {
        const std::u16string name = ItemText(GetDlgItem(w, kFileList), sel);
        SetDlgItemTextW(w, kFileNameEdit, name.c_str());
        // A double click is a selection plus OK: the name goes into the box first because OnOk
        // reads its text from there.
        if (code == LBN_DBLCLK) OnOk(d);
      }
      return TRUE;
    }
    case kFolderList:
      if (code == LBN_DBLCLK) {
        const int sel = static_cast<int>(SendDlgItemMessageW(w, kFolderList, LB_GETCURSEL, 0, 0));
        if (sel >= 0) OpenFolder(d, FolderOfItem(d, sel));
      }
      return TRUE;
    case kFileTypeCombo:
      if (code == CBN_SELCHANGE) {
        const LRESULT sel = SendDlgItemMessageW(w, kFileTypeCombo, CB_GETCURSEL, 0, 0);
        if (sel >= 0 && static_cast<size_t>(sel) < d->filters.size()) {
          d->filter = static_cast<size_t>(sel);
          // Choosing a type replaces a pattern the user typed earlier.
          d->pattern = d->filters[d->filter].pattern;
          SetDlgItemTextW(w, kFileNameEdit, d->pattern.c_str());
          FillFiles(d);
        }
      }
      return TRUE;
    case kDriveCombo:
      if (code == CBN_SELCHANGE) {
        HWND drives = GetDlgItem(w, kDriveCombo);
        const LRESULT sel = SendMessageW(drives, CB_GETCURSEL, 0, 0);
        WCHAR item[8] = {};
        // Drive items are a letter and a colon, as FillFolders adds them. Requiring a length of
        // exactly 2 also keeps the text within the small buffer.
        if (sel >= 0 && SendMessageW(drives, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) == 2) {
          SendMessageW(drives, CB_GETLBTEXT, static_cast<WPARAM>(sel),
                       reinterpret_cast<LPARAM>(item));
          OpenFolder(d, std::u16string(1, static_cast<char16_t>(WCharUpper(item[0]))) + u":\\");
        }
      }
      return TRUE;
  }
  return FALSE;
}

ControlTemplate Control(int id, const char16_t* cls, const char16_t* text, DWORD style, int x,
                        int y, int cx, int cy) {
  ControlTemplate c;
  // An id of -1 becomes 0xFFFF, the template format's "no id" for labels.
  c.id = static_cast<uint16_t>(id);
  c.class_name = cls;
  c.text = text;
  c.style = WS_CHILD | WS_VISIBLE | style;
  c.x = static_cast<int16_t>(x);
  c.y = static_cast<int16_t>(y);
  c.cx = static_cast<uint16_t>(cx);
  c.cy = static_cast<uint16_t>(cy);
  return c;
}

DialogTemplate BuiltinTemplate() {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.cx = 264;
  t.cy = 134;
  t.caption = u"Open";
  // The folder list has no LBS_SORT, unlike the file list: FillFolders needs its items kept in the
  // order they are added, chain first, or indexes would no longer match the path.
  t.controls = {
      Control(1090, u"STATIC", u"File name:", 0, 6, 6, 90, 9),
      Control(kFileNameEdit, u"EDIT", u"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 6, 16, 90, 12),
      Control(kFileList, u"LISTBOX", u"",
              LBS_SORT | LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 6, 32,
              90, 68),
      Control(-1, u"STATIC", u"Folders:", 0, 110, 6, 92, 9),
      Control(kFolderText, u"STATIC", u"", 0, 110, 18, 92, 9),
      Control(kFolderList, u"LISTBOX", u"",
              LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 110, 32, 92, 68),
      Control(1089, u"STATIC", u"List files of type:", 0, 6, 104, 90, 9),
      Control(kFileTypeCombo, u"COMBOBOX", u"",
              CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 6, 114, 90,
              60),
      Control(1091, u"STATIC", u"Drives:", 0, 110, 104, 92, 9),
      Control(kDriveCombo, u"COMBOBOX", u"",
              CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 110, 114, 92,
              60),
      Control(IDOK, u"BUTTON", u"OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 208, 6, 50, 14),
      Control(IDCANCEL, u"BUTTON", u"Cancel", WS_TABSTOP, 208, 24, 50, 14),
      Control(kReadOnlyBox, u"BUTTON", u"Read only", BS_AUTOCHECKBOX | WS_TABSTOP, 208, 68, 50, 12),
  };
  return t;
}

// The filter pairs of lpstrFilter; nullopt for a damaged one.
std::optional<std::vector<Filter>> ReadFilters(LPCWSTR text) {
  std::vector<Filter> out;
  if (text == nullptr) return out;
  size_t at = 0;
  for (;;) {
    // The text is name, terminator, pattern, terminator and so on, ended by an empty name. For
    // "Text", "*.txt" the name has 4 units, the pattern starts at 5, and the empty name that ends
    // the list is at 11. A null pointer gives an empty list, not a failure.
    const size_t name_len = WStrNLen(text + at, kMaxFilterChars);
    if (name_len == 0) return out;
    if (name_len == kMaxFilterChars) return std::nullopt;
    const std::u16string name(text + at, name_len);
    at += name_len + 1;
    const size_t pat_len = WStrNLen(text + at, kMaxFilterChars);
    // A name without a pattern, an unterminated pattern, too many entries or too long a text all
    // reject the whole filter, and Run then fails before any window is made.
    if (pat_len == 0 || pat_len == kMaxFilterChars || out.size() == kMaxFilterEntries ||
        at + pat_len > kMaxFilterChars)
      return std::nullopt;
    out.push_back({name, std::u16string(text + at, pat_len)});
    at += pat_len + 1;
  }
}

// The folder a run starts in: the initial file's folder, the initial
// folder, or C:\ (each only when it is a folder of the root).
std::u16string StartFolder(const OPENFILENAMEW* ofn, const std::u16string& file) {
  // A bare file name says nothing about a folder, so only text with a backslash or colon is tried;
  // otherwise the initial directory decides.
  if (file.find(u'\\') != std::u16string::npos || file.find(u':') != std::u16string::npos) {
    if (auto n = NormalizeWinPath(file)) {
      const std::u16string folder = FolderOf(*n);
      if (n->size() >= 3 && IsFolder(folder)) return folder;
    }
  }
  if (ofn->lpstrInitialDir != nullptr) {
    const std::u16string dir(ofn->lpstrInitialDir, WStrNLen(ofn->lpstrInitialDir, MAX_PATH));
    if (auto n = NormalizeWinPath(dir); n && n->size() >= 3 && (*n)[1] == u':' && IsFolder(*n))
      return *n;
  }
  return u"C:\\";
}

// Checks the caller's structure, builds the state, runs the dialog and maps the outcome to a BOOL
// and g_error. A plain cancel returns FALSE with error 0, which is how a caller tells it from a
// failure.
BOOL Run(OPENFILENAMEW* ofn, bool save) {
  g_error = 0;
  if (ofn == nullptr) {
    g_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  if (ofn->lStructSize != sizeof(OPENFILENAMEW) &&
      ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W) {
    g_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  const DWORD flags = ofn->Flags;
  if ((flags & (OFN_EXPLORER | OFN_ENABLETEMPLATEHANDLE)) || ofn->lpstrFile == nullptr ||
      ofn->nMaxFile == 0) {
    g_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  if ((flags & OFN_ENABLEHOOK) && ofn->lpfnHook == nullptr) {
    g_error = CDERR_NOHOOK;
    return FALSE;
  }
  DialogTemplate t;
  int id = (flags & OFN_ALLOWMULTISELECT) ? kMultiFileOpenTemplate : kFileOpenTemplate;
  if (flags & OFN_ENABLETEMPLATE) {
    if (ofn->hInstance == nullptr) {
      g_error = CDERR_NOHINSTANCE;
      return FALSE;
    }
    if (ofn->lpTemplateName == nullptr) {
      g_error = CDERR_NOTEMPLATE;
      return FALSE;
    }
    auto loaded = LoadDialogTemplate(ofn->hInstance, ofn->lpTemplateName);
    if (!loaded) {
      // The last error is read straight after the load, before another call can change it, to tell
      // a resource whose data could not be loaded from one that was not found.
      g_error = GetLastError() == ERROR_RESOURCE_DATA_NOT_FOUND ? CDERR_LOADRESFAILURE
                                                                : CDERR_FINDRESFAILURE;
      return FALSE;
    }
    t = std::move(*loaded);
    id = IS_INTRESOURCE(ofn->lpTemplateName)
             ? LOWORD(reinterpret_cast<uintptr_t>(ofn->lpTemplateName))
             : 0;
  } else {
    t = BuiltinTemplate();
  }
  auto filters = ReadFilters(ofn->lpstrFilter);
  if (!filters) {
    g_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  FileDialog d;
  d.ofn = ofn;
  d.save = save;
  d.filters = std::move(*filters);
  // nFilterIndex counts from 1: 2 selects the second filter, while 0 or a number past the end
  // selects the first.
  d.filter =
      ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= d.filters.size() ? ofn->nFilterIndex - 1 : 0;
  d.pattern = d.filters.empty() ? u"*.*" : d.filters[d.filter].pattern;
  d.title = ofn->lpstrTitle != nullptr
                ? std::u16string(ofn->lpstrTitle, WStrNLen(ofn->lpstrTitle, MAX_PATH))
            : save ? u"Save As"
                   : u"Open";
  const std::u16string file(ofn->lpstrFile, WStrNLen(ofn->lpstrFile, ofn->nMaxFile));
  d.folder = StartFolder(ofn, file);
  // Without a separator find_last_of returns npos, and npos + 1 wraps to 0, so the whole text is
  // the name. A name with wildcards, as in "C:\a\*.txt", becomes the pattern, and Init then shows
  // it in the name box.
  const std::u16string name = file.substr(file.find_last_of(u"\\:") + 1);
  if (name.find_first_of(u"*?") != std::u16string::npos) {
    d.pattern = name;
  } else {
    d.initial_name = name;
  }
  const INT_PTR r =
      RunModal(t, id, ofn->hInstance, ofn->hwndOwner, FileDlgProc, reinterpret_cast<LPARAM>(&d));
  if (r == -1) {
    g_error = CDERR_DIALOGFAILURE;
    return FALSE;
  }
  g_error = d.error;
  // Both tests are needed: a hook can end the dialog with IDOK itself, but `ok` is set only when
  // Deliver has filled the caller's buffer.
  return d.ok && r == IDOK ? TRUE : FALSE;
}

}  // namespace

// True only on the thread that runs the dialog, because the map behind it is per thread.
bool IsFileDialog(HWND dialog) { return StateOf(dialog) != nullptr; }

}  // namespace platform::user

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) { return platform::user::Run(ofn, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) { return platform::user::Run(ofn, true); }
DWORD CommDlgExtendedError() { return platform::user::g_error; }
