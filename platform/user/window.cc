/*
 * Keeps the process-wide table of window classes and windows behind the Win32 calls that register,
 * create, find, query and destroy them. CreateWindowExW makes a record from a registered class,
 * enters it in the table and sends the creation messages; DestroyWindow sends the closing
 * messages, then Unlink drops the record. Handles are table keys, not addresses, and are not
 * reused, so a stale one is simply not found. One non-recursive mutex guards the table and is
 * released before messages are sent. Focus, capture, timers and posted messages are kept per
 * thread.
 */
#include "platform/user/window.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint_provider.h"
#include "platform/user/window_record.h"

namespace platform::user {
namespace {

// The mutex covers both containers, the handle counter and the window counts inside the class
// records. It is not recursive, so code holding it must not call LookupAny, IsWindow or another
// function that takes it.
struct Table {
  std::mutex mu;
  std::map<uintptr_t, std::shared_ptr<WindowRecord>> windows;
  std::vector<std::shared_ptr<ClassRecord>> classes;
  uintptr_t next = 0x10010;  // even values, as the system's handles are
};

Table& T() {
  static Table* t = new Table();  // never destroyed: used from detach paths
  return *t;
}

uintptr_t Key(HWND w) { return reinterpret_cast<uintptr_t>(w); }

// Gives integer names a text form so that both kinds share one search. A name made from the
// integer 32770 becomes "#32770" and finds the built-in dialog class.
std::u16string ClassKey(LPCWSTR name) {
  if (IS_INTRESOURCE(name))
    return u"#" + Utf8ToUtf16(std::to_string(Key(const_cast<WCHAR*>(name))));
  return std::u16string(name);
}

// The caller holds the table's mutex. The shared_ptr returned keeps the class record alive even if
// the class is unregistered afterwards.
std::shared_ptr<ClassRecord> FindClassLocked(Table& t, std::u16string_view name) {
  for (auto& c : t.classes)
    if (SameName(c->name, name)) return c;
  return nullptr;
}

}  // namespace

// The one comparison for class names and for window titles in FindWindowW, so registering,
// creating and searching agree on what counts as the same name.
bool SameName(std::u16string_view a, std::u16string_view b) { return WStrIEqual(a, b); }

// Each thread gets its own state on first use, so a call here reaches the focus, capture and
// timers of the calling thread and not those of a window's owner on another thread.
ThreadWindows& Thread() {
  thread_local ThreadWindows state;
  return state;
}

// Finds a window whatever thread made it and leaves the last error alone. The pointer is borrowed
// from the table and ends with the record, so look the handle up again after sending a message
// that may destroy the window.
WindowRecord* LookupAny(HWND window) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.windows.find(Key(window));
  return it == t.windows.end() ? nullptr : it->second.get();
}

// The strict form for calls that act on a window: an unknown handle gives
// ERROR_INVALID_WINDOW_HANDLE, and a window of another thread gives ERROR_ACCESS_DENIED. Both
// return null with the error already set, so callers can just return.
WindowRecord* Lookup(HWND window) {
  WindowRecord* w = LookupAny(window);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->thread != std::this_thread::get_id()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return w;
}

size_t LiveWindowCount() {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.windows.size();
}

std::string ClassNameOf(HWND window) {
  WindowRecord* w = LookupAny(window);
  return w == nullptr ? std::string() : Utf16ToUtf8(w->cls->name);
}

// Lists top-level windows only, since DestroyWindow takes the children along. An owned window may
// be gone by its turn, because its owner went first; DestroyWindow then fails its lookup and does
// no harm.
void DestroyThreadWindows() {
  std::vector<HWND> mine;
  {
    Table& t = T();
    std::lock_guard<std::mutex> lock(t.mu);
    for (auto& [key, w] : t.windows)
      if (w->thread == std::this_thread::get_id() && w->parent == nullptr)
        mine.push_back(w->handle);
  }
  // Runs after the lock is released: DestroyWindow takes the same mutex and erases from the map
  // that the loop above walks.
  for (HWND w : mine) DestroyWindow(w);
}

// Safe to call repeatedly; the entry points that look up classes call it before locking, because
// the first call takes the table's mutex itself.
void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Builtin {
      const char16_t* name;
      WNDPROC proc;
      int extra;
      UINT style;
    };
    const Builtin builtins[] = {
        {u"BUTTON", ButtonProc, 0, CS_DBLCLKS},
        {u"STATIC", StaticProc, 0, CS_DBLCLKS},
        {u"#32770", DialogClassProc, DLGWINDOWEXTRA, 0},
        {u"EDIT", EditProc, 0, CS_DBLCLKS},
        {u"LISTBOX", ListBoxProc, 0, CS_DBLCLKS},
        {u"COMBOBOX", ComboBoxProc, 0, CS_DBLCLKS},
        {u"SCROLLBAR", ScrollBarProc, 0, CS_DBLCLKS},
        {u"msctls_trackbar32", TrackbarProc, 0, CS_DBLCLKS},
        {u"SysTabControl32", TabControlProc, 0, CS_DBLCLKS},
        {u"SysTreeView32", TreeViewProc, 0, CS_DBLCLKS},
        {u"SysListView32", ListViewProc, 0, CS_DBLCLKS},
        {u"Shell_TrayWnd", DefWindowProcW, 0, 0},
    };
    Table& t = T();
    std::lock_guard<std::mutex> lock(t.mu);
    for (const Builtin& b : builtins) {
      auto c = std::make_shared<ClassRecord>();
      c->name = b.name;
      c->wc.lpfnWndProc = b.proc;
      c->wc.cbWndExtra = b.extra;
      c->wc.style = b.style | CS_GLOBALCLASS;
      // Marks the class as built in, which makes UnregisterClassW refuse it and lets EnsureTaskbar
      // recognise its own window.
      c->system = true;
      t.classes.push_back(std::move(c));
    }
  });
}

// Removes a window from the table and its parent's list; the record lives
// on in `keep` until the caller is done with it.
std::shared_ptr<WindowRecord> Unlink(WindowRecord* w) {
  // The parent's list is mended before the lock is taken, because LookupAny locks the same mutex
  // and would deadlock below.
  if (w->parent != nullptr) {
    if (WindowRecord* p = LookupAny(w->parent)) std::erase(p->children, w->handle);
  }
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.windows.find(Key(w->handle));
  if (it == t.windows.end()) return nullptr;
  std::shared_ptr<WindowRecord> keep = it->second;
  t.windows.erase(it);
  // The count must follow each removal from the table; UnregisterClassW refuses a class while it
  // is above zero.
  keep->cls->windows--;
  return keep;
}

// Brings the table's taskbar window into line with TaskbarRect: adds it, removes it or moves it.
// The built-in classes must be registered first, since the class found below is used without a
// null check.
void EnsureTaskbar() {
  RECT r;
  const bool want = TaskbarRect(&r);
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  std::shared_ptr<WindowRecord> tray;
  for (auto& [key, w] : t.windows)
    if (w->cls->system && SameName(w->cls->name, u"Shell_TrayWnd")) tray = w;
  if (!want) {
    if (tray != nullptr) {
      // Erased directly, with no WM_DESTROY or WM_NCDESTROY. The local shared_ptr keeps the record
      // alive for the count on the next line.
      t.windows.erase(Key(tray->handle));
      tray->cls->windows--;
    }
    return;
  }
  if (tray == nullptr) {
    tray = std::make_shared<WindowRecord>();
    tray->cls = FindClassLocked(t, u"Shell_TrayWnd");
    tray->cls->windows++;
    tray->handle = reinterpret_cast<HWND>(t.next);
    t.next += 2;
    tray->proc = DefWindowProcW;
    tray->style = WS_POPUP | WS_VISIBLE;
    t.windows[Key(tray->handle)] = tray;
  }
  // Set on each call that wants a taskbar, so an existing window follows a changed rectangle and
  // keeps its handle.
  tray->rect = r;
}

}  // namespace platform::user

using platform::user::Lookup;
using platform::user::LookupAny;
using platform::user::Thread;
using platform::user::WindowRecord;

ATOM RegisterClassW(const WNDCLASSW* wc) {
  platform::user::EnsureSystemClasses();
  // The integer test comes before the name's first character is read, because an integer name is
  // not a readable address. Empty strings are refused along with null.
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr ||
      wc->cbWndExtra < 0 || wc->cbWndExtra > 40 || wc->cbClsExtra < 0 ||
      (!IS_INTRESOURCE(wc->lpszClassName) && wc->lpszClassName[0] == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& t = platform::user::T();
  std::lock_guard<std::mutex> lock(t.mu);
  const std::u16string name = platform::user::ClassKey(wc->lpszClassName);
  // Names are unique across the whole table, whatever the instance, so a program cannot register
  // its own "BUTTON" over the built-in one.
  if (platform::user::FindClassLocked(t, name) != nullptr) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<platform::user::ClassRecord>();
  c->name = name;
  c->wc = *wc;
  // GetClassInfoW makes up for the cleared name by handing back the pointer its caller passed.
  c->wc.lpszClassName = nullptr;  // the caller's string is not kept
  c->wc.lpszMenuName = nullptr;
  c->instance = wc->hInstance;
  t.classes.push_back(std::move(c));
  return static_cast<ATOM>(0xC000 + t.classes.size());
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE /*instance*/) {
  platform::user::EnsureSystemClasses();
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& t = platform::user::T();
  std::lock_guard<std::mutex> lock(t.mu);
  auto c = platform::user::FindClassLocked(t, platform::user::ClassKey(name));
  // A built-in class is reported as if it did not exist, the same answer as for an unknown name.
  if (c == nullptr || c->system) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  std::erase(t.classes, c);
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE /*instance*/, LPCWSTR name, WNDCLASSW* out) {
  platform::user::EnsureSystemClasses();
  if (name == nullptr || out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& t = platform::user::T();
  std::lock_guard<std::mutex> lock(t.mu);
  auto c = platform::user::FindClassLocked(t, platform::user::ClassKey(name));
  if (c == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *out = c->wc;
  // The stored pointer is null, so the caller's own is returned; it is valid for as long as the
  // caller keeps that string.
  out->lpszClassName = name;
  return TRUE;
}

int GetClassNameW(HWND window, LPWSTR out, int count) {
  WindowRecord* w = LookupAny(window);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (out == nullptr || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // One place is kept for the terminator, and longer names are cut without an error: with count =
  // 4, "BUTTON" gives "BUT" and a result of 3.
  const size_t n = std::min(w->cls->name.size(), static_cast<size_t>(count - 1));
  std::memcpy(out, w->cls->name.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return static_cast<int>(n);
}

// Works in three stages: check the arguments and find the class, fill and enter the record, then
// send WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE before showing it. A parent or owner must
// belong to the calling thread. The result is null if the window procedure refuses or destroys the
// window on the way.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu_or_id, HINSTANCE instance,
                     LPVOID param) {
  platform::user::EnsureSystemClasses();
  if (class_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WindowRecord* parent_record = nullptr;
  if (parent != nullptr) {
    parent_record = Lookup(parent);
    if (parent_record == nullptr) return nullptr;
  } else if (style & WS_CHILD) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto& t = platform::user::T();
  auto w = std::make_shared<WindowRecord>();
  {
    std::lock_guard<std::mutex> lock(t.mu);
    w->cls = platform::user::FindClassLocked(t, platform::user::ClassKey(class_name));
    if (w->cls == nullptr) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    w->handle = reinterpret_cast<HWND>(t.next);
    t.next += 2;
  }
  // Ties the window to its creator; Lookup compares against this on later calls.
  w->thread = std::this_thread::get_id();
  w->proc = w->cls->wc.lpfnWndProc;
  w->ex_style = ex_style;
  w->style = style & ~WS_VISIBLE;  // made visible after WM_CREATE
  w->instance = instance;
  w->extra.assign(static_cast<size_t>(w->cls->wc.cbWndExtra), 0);
  if (title != nullptr) w->text = title;
  const bool child = (style & WS_CHILD) != 0;
  if (child) {
    w->parent = parent;
    w->id = reinterpret_cast<LONG_PTR>(menu_or_id);
  } else if (parent_record != nullptr) {
    // A top-level window's "parent" is its owner, always a top-level one.
    HWND owner = parent;
    // Climbs from a control to the window that has no parent. If the caller passes a button inside
    // a dialog, the dialog becomes the owner.
    while (WindowRecord* o = LookupAny(owner)) {
      if (o->parent == nullptr) break;
      owner = o->parent;
    }
    w->owner = owner;
  }
  // Negative sizes count as zero, so right is not left of left and bottom is not above top.
  w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
  {
    std::lock_guard<std::mutex> lock(t.mu);
    // The record must be in the table before the first message, because the window procedure will
    // use the handle, and calls such as GetWindowLongPtrW look it up there.
    t.windows[platform::user::Key(w->handle)] = w;
    w->cls->windows++;
  }
  // Siblings in z-order, top first: a new child goes to the bottom, so the
  // first child made is the first in the tab order.
  if (child) parent_record->children.push_back(w->handle);

  // From here on the handle is what counts: a message handler may destroy the window, so IsWindow
  // is asked again after the creation messages.
  const HWND h = w->handle;
  CREATESTRUCTW cs{
      param, instance,   menu_or_id, parent, height, width, y, x, static_cast<LONG>(style),
      title, class_name, ex_style};
  if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (IsWindow(h)) DestroyWindow(h);
    // Set after DestroyWindow, so that errors left by the cleanup or its handlers do not hide this
    // one.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;
  if (SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (IsWindow(h)) DestroyWindow(h);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;
  SendMessageW(h, WM_SIZE, 0, MAKELPARAM(width, height));
  SendMessageW(h, WM_MOVE, 0, MAKELPARAM(x, y));
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return IsWindow(h) ? h : nullptr;
}

namespace {

// Lists a window before its children. A dialog D with children A and B, where A holds A1, gives D,
// A, A1, B; read backwards, children come before their parent.
void CollectDestroyOrder(HWND h, std::vector<HWND>* pre) {
  pre->push_back(h);
  if (WindowRecord* w = LookupAny(h)) {
    const std::vector<HWND> kids = w->children;
    for (HWND c : kids) CollectDestroyOrder(c, pre);
  }
}

// Climbs the parent links from h. Unlike IsChild it also accepts the root itself, which
// DestroyWindow needs when the dying window holds the focus or capture. Owners are not followed.
bool InTree(HWND root, HWND h) {
  for (HWND cur = h; cur != nullptr;) {
    if (cur == root) return true;
    WindowRecord* w = LookupAny(cur);
    if (w == nullptr) return false;
    cur = w->parent;
  }
  return false;
}

}  // namespace

// Destroys owned windows, hides this one, gives up capture and focus, then sends WM_DESTROY
// downwards and WM_NCDESTROY upwards, dropping records in the second pass. It works only on the
// thread that created the window.
BOOL DestroyWindow(HWND window) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return FALSE;
  // A handler may call DestroyWindow again on a window that is already going; this answers success
  // and stops the recursion.
  if (w->destroying) return TRUE;
  w->destroying = true;
  // Copied now because the record is freed in the last loop, and the owner is still needed
  // afterwards to become the active window.
  const HWND owner = w->owner;
  // Owned windows first.
  if (w->parent == nullptr) {
    std::vector<HWND> owned;
    {
      auto& t = platform::user::T();
      std::lock_guard<std::mutex> lock(t.mu);
      for (auto& [key, o] : t.windows)
        if (o->owner == window && !o->destroying) owned.push_back(o->handle);
    }
    // The handles were gathered under the lock and are destroyed outside it, since the nested call
    // locks again and changes the map.
    for (HWND o : owned) DestroyWindow(o);
  }
  if (w->style & WS_VISIBLE) ShowWindow(window, SW_HIDE);
  platform::user::ThreadWindows& th = Thread();
  if (th.capture != nullptr && InTree(window, th.capture)) ReleaseCapture();
  if (th.focus != nullptr && InTree(window, th.focus)) {
    const HWND lost = th.focus;
    // Cleared before the message goes out, so a WM_KILLFOCUS handler already sees that this window
    // no longer has the focus.
    th.focus = nullptr;
    SendMessageW(lost, WM_KILLFOCUS, 0, 0);
  }
  if (th.active == window) th.active = nullptr;
  std::vector<HWND> order;
  CollectDestroyOrder(window, &order);
  // Marks the whole tree before the first WM_DESTROY, so a handler that destroys one of these
  // children returns early and the order worked out above stays true.
  for (HWND h : order) {
    if (WindowRecord* r = LookupAny(h)) r->destroying = true;
  }
  for (HWND h : order) SendMessageW(h, WM_DESTROY, 0, 0);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    SendMessageW(*it, WM_NCDESTROY, 0, 0);
    // Timers and posted messages go before the record does, so nothing in this thread's queues
    // names the window after it is unlinked.
    for (auto t = th.timers.begin(); t != th.timers.end();)
      t = t->window == *it ? th.timers.erase(t) : t + 1;
    std::erase_if(th.posted, [&](const MSG& m) { return m.hwnd == *it; });
    // There may be no paint provider. If there is one, it is told while the handle can still be
    // looked up.
    if (const auto* provider = platform::user::CurrentPaintProvider())
      provider->window_destroyed(*it);
    if (WindowRecord* r = LookupAny(*it)) platform::user::Unlink(r);
  }
  // The record is gone now: only what was kept of it is read.
  if (th.active == nullptr && owner != nullptr && IsWindow(owner) && IsWindowEnabled(owner))
    th.active = owner;
  return TRUE;
}

BOOL IsWindow(HWND window) { return LookupAny(window) != nullptr ? TRUE : FALSE; }

// Lets a replacement procedure pass messages on to the one SetWindowLongPtrW returned when it was
// replaced. A null procedure gives 0.
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (proc == nullptr) return 0;
  return proc(window, message, wparam, lparam);
}

namespace {

// The whole value must fit, not just its first byte. With 30 extra bytes an 8-byte value fits at
// 16, ending at 24, but not at 23. The sign is tested first, because a negative index cast to
// size_t would be huge.
bool ExtraSlot(WindowRecord* w, int index, size_t size) {
  return index >= 0 && static_cast<size_t>(index) + size <= w->extra.size();
}

}  // namespace

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      // A child answers with its parent and a top-level window with its owner, the same as
      // GetParent.
      return reinterpret_cast<LONG_PTR>(w->parent != nullptr ? w->parent : w->owner);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->ex_style);
    case GWLP_USERDATA:
      return w->user_data;
  }
  if (!ExtraSlot(w, index, sizeof(LONG_PTR))) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR v;
  // Copied bytewise because an offset into the extra bytes need not be a multiple of eight.
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return 0;
  LONG_PTR old = 0;
  // The old value may rightly be 0, so the error is cleared first: a result of 0 is a failure only
  // if the last error is then set.
  SetLastError(ERROR_SUCCESS);
  switch (index) {
    case GWLP_WNDPROC:
      if (value == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE:
      // Visibility and enabling change through ShowWindow and EnableWindow.
      old = static_cast<LONG>(w->style);
      // Takes the new bits but holds on to the two protected ones. With an old style of 0x50000000
      // (visible child), a value of 0x00010000 stores 0x50010000.
      w->style = (static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_CHILD)) |
                 (w->style & (WS_VISIBLE | WS_CHILD));
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->ex_style);
      w->ex_style = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->user_data;
      w->user_data = value;
      return old;
  }
  if (!ExtraSlot(w, index, sizeof(LONG_PTR))) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

// Returns the low 32 bits, so pointers such as the window procedure must be read with
// GetWindowLongPtrW.
LONG GetWindowLongW(HWND window, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (Lookup(window) == nullptr) return FALSE;
  // Text goes by message and not straight into the record, so the window's own procedure can act
  // on the change. GetWindowTextW reads the same way.
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR out, int count) {
  if (Lookup(window) == nullptr) return 0;
  if (out == nullptr || count <= 0) return 0;
  return static_cast<int>(
      SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(out)));
}

int GetWindowTextLengthW(HWND window) {
  if (Lookup(window) == nullptr) return 0;
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

HWND GetParent(HWND window) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return nullptr;
  return w->parent != nullptr ? w->parent : w->owner;
}

HWND GetAncestor(HWND window, UINT flags) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return nullptr;
  // The desktop stands in as parent of a top-level window. The climb below follows parents and not
  // owners, so an owned dialog is its own root.
  if (flags == GA_PARENT) return w->parent != nullptr ? w->parent : GetDesktopWindow();
  while (w->parent != nullptr) w = LookupAny(w->parent);
  return w->handle;
}

// GW_CHILD and GW_OWNER are answered from the window itself, the other relations from its parent's
// list, which runs from the top of the z-order down. At either end, next or previous gives null
// without an error.
HWND GetWindow(HWND window, UINT relation) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  if (w->parent == nullptr) return nullptr;  // top-level order is not kept
  const std::vector<HWND>& sib = LookupAny(w->parent)->children;
  auto it = std::find(sib.begin(), sib.end(), window);
  switch (relation) {
    case GW_HWNDFIRST:
      return sib.front();
    case GW_HWNDLAST:
      return sib.back();
    case GW_HWNDNEXT:
      return it + 1 == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == sib.begin() ? nullptr : *(it - 1);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// A window is not its own child, and an owned window is not a child of its owner. It accepts
// windows of other threads and sets no error.
BOOL IsChild(HWND parent, HWND window) {
  WindowRecord* w = LookupAny(window);
  while (w != nullptr && w->parent != nullptr) {
    if (w->parent == parent) return TRUE;
    w = LookupAny(w->parent);
  }
  return FALSE;
}

HWND GetDesktopWindow() {
  // A fixed key no window of the table has: the desktop has no record.
  return reinterpret_cast<HWND>(uintptr_t{0x10000});
}

int GetDlgCtrlID(HWND window) {
  WindowRecord* w = Lookup(window);
  // A top-level window has no control id, so the answer is 0 for it as well as for a failed
  // lookup.
  return w == nullptr || w->parent == nullptr ? 0 : static_cast<int>(w->id);
}

// Visits descendants at every depth, a parent before its children and siblings in z-order. The
// handles are collected first, so the callback may create or destroy windows; those already gone
// are passed over.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam) {
  WindowRecord* w = Lookup(parent);
  if (w == nullptr || proc == nullptr) return FALSE;
  std::vector<HWND> all;
  // Pushed in reverse so that the first child is popped first. Children A and B, with A1 inside A,
  // are visited as A, A1, B.
  std::vector<HWND> stack(w->children.rbegin(), w->children.rend());
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    all.push_back(h);
    if (WindowRecord* c = LookupAny(h))
      stack.insert(stack.end(), c->children.rbegin(), c->children.rend());
  }
  for (HWND h : all)
    if (IsWindow(h) && !proc(h, lparam)) break;
  return TRUE;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR title) {
  platform::user::EnsureSystemClasses();
  // Called before the lock, which it takes itself, and after the built-in classes exist, whose
  // tray class it needs.
  platform::user::EnsureTaskbar();
  auto& t = platform::user::T();
  std::lock_guard<std::mutex> lock(t.mu);
  // The map runs in handle order and handles only grow, so of several matches the oldest window
  // wins. A null class name or title matches everything, and windows of other threads are found
  // too.
  for (auto& [key, w] : t.windows) {
    if (w->parent != nullptr || w->destroying) continue;
    if (class_name != nullptr &&
        !platform::user::SameName(w->cls->name, platform::user::ClassKey(class_name)))
      continue;
    if (title != nullptr && !platform::user::SameName(w->text, title)) continue;
    return w->handle;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}
