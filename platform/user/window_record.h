// Internal to the user room: what a window, a class and a thread's window
// state hold. Only window.cc and its neighbours in platform/user include it.
#ifndef PLATFORM_USER_WINDOW_RECORD_H_
#define PLATFORM_USER_WINDOW_RECORD_H_

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/user/user_types.h"

namespace platform::user {

struct ClassRecord {
  std::u16string name;  // as registered
  WNDCLASSW wc{};
  HINSTANCE instance = nullptr;
  bool system = false;  // BUTTON, STATIC, #32770 and the tray: never unregistered
  int windows = 0;
};

// What a built-in control class keeps beyond the window's own fields; each
// class derives its own (edit_control.cc, list_control.cc, ...).
struct ControlState {
  virtual ~ControlState() = default;
};

struct WindowRecord {
  HWND handle = nullptr;
  std::thread::id thread;
  std::shared_ptr<ClassRecord> cls;
  WNDPROC proc = nullptr;
  std::u16string text;
  DWORD style = 0;
  DWORD ex_style = 0;
  LONG_PTR id = 0;  // child id, or the menu of a top-level window
  LONG_PTR user_data = 0;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;       // children only
  HWND owner = nullptr;        // top-level windows only
  std::vector<HWND> children;  // z-order: top first
  RECT rect{};                 // in the parent's client coordinates (screen for top-level)
  std::vector<uint8_t> extra;  // cbWndExtra bytes
  bool update = false;         // has an update region
  RECT update_rect{};          // its bounds (client coordinates)
  bool erase = false;          // the background is to be erased first
  bool destroying = false;
  // Control state kept by the built-in classes.
  UINT check = 0;                         // BUTTON: BST_ flags of check and push
  HFONT font = nullptr;                   // WM_SETFONT
  LONG_PTR image = 0;                     // STATIC / BUTTON image handle
  std::shared_ptr<ControlState> control;  // the other built-in classes
};

// A timer of the thread.
struct Timer {
  HWND window;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  DWORD due;  // tick when it fires next
};

struct ThreadWindows {
  std::deque<MSG> posted;
  std::vector<Timer> timers;
  bool quit = false;
  int quit_code = 0;
  int busy = 0;  // messages handed out since the queue was last idle
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HCURSOR cursor = nullptr;
  POINT cursor_pos{};
  uint8_t keys[256] = {};  // high bit: down
  UINT_PTR next_timer_id = 1;
};

// The thread's window state (made on first use).
ThreadWindows& Thread();
// The live window of this thread; null with the last error set otherwise.
WindowRecord* Lookup(HWND window);
// The live window of any thread (no thread check, no last error).
WindowRecord* LookupAny(HWND window);
// Registers the built-in classes once per process.
void EnsureSystemClasses();
// The window procedure of a built-in class, for registration.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabControlProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);

// The taskbar's rectangle from the fact Taskbar; false for none (or a fact
// that cannot be read, which counts as none).
bool TaskbarRect(RECT* out);
// Keeps the "Shell_TrayWnd" window in line with the fact: made, moved or
// removed. It belongs to no thread of the driver's.
void EnsureTaskbar();

// Case-insensitive class-name comparison as the window system does it.
bool SameName(std::u16string_view a, std::u16string_view b);

}  // namespace platform::user

#endif  // PLATFORM_USER_WINDOW_RECORD_H_
