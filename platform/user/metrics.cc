// The headless screen: its metrics, the taskbar, cursors and key state.
#include <map>
#include <mutex>
#include <string>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/system/module.h"
#include "platform/user/paint_provider.h"
#include "platform/user/window.h"
#include "platform/user/window_record.h"

namespace platform::user {
namespace {

// A screen size fact: a whole number from 1 to 32767 pixels, else the default
// (the fact is outside input).
int ScreenFact(std::string_view name, int fallback) {
  const std::u16string text = MachineFact(name);
  if (text.empty()) return fallback;
  const int64_t v = MachineFactInt(name);
  // The range is checked on the 64-bit value before narrowing, so 0 or 40000 gives the fallback
  // instead of a wrapped size.
  return v >= 1 && v <= 32767 ? static_cast<int>(v) : fallback;
}

}  // namespace

// Reads a fact of the form "EDGE SIZE". On a 1024 by 768 screen "bottom 40" gives {0, 728, 1024,
// 768}. *out is written only on success.
bool TaskbarRect(RECT* out) {
  const std::string fact = Utf16ToUtf8(MachineFact("Taskbar"));
  const size_t blank = fact.find(' ');
  if (fact.empty() || fact == "none" || blank == std::string::npos) return false;
  const std::string edge = fact.substr(0, blank);
  const std::string size_text = fact.substr(blank + 1);
  // At most five characters, all digits: this keeps std::stoi from throwing, as the largest value
  // it can meet is 99999.
  if (size_text.empty() || size_text.size() > 5 ||
      size_text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int size = std::stoi(size_text);
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // The size is measured across the bar: against the screen width for left and right, else against
  // the height. An unknown edge passes here but is refused below.
  if (size < 1 || size > (edge == "left" || edge == "right" ? w : h)) return false;
  if (edge == "bottom") {
    *out = {0, h - size, w, h};
  } else if (edge == "top") {
    *out = {0, 0, w, size};
  } else if (edge == "left") {
    *out = {0, 0, size, h};
  } else if (edge == "right") {
    *out = {w - size, 0, w, h};
  } else {
    return false;
  }
  return true;
}

}  // namespace platform::user

// Only the screen size depends on the machine facts, which are asked again on each call; the other
// metrics are constants. An index not listed gives 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return platform::user::ScreenFact("ScreenWidth", 1024);
    case SM_CYSCREEN:
      return platform::user::ScreenFact("ScreenHeight", 768);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CXHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
  }
  return 0;
}

namespace {

// A module's icon or cursor (`type` RT_ICON or RT_CURSOR): both are a
// packed DIB with its mask, made by the drawing layer once per module file,
// type and name.
HICON LoadModuleImage(HINSTANCE instance, LPCWSTR name, LPCWSTR type) {
  const platform::user::PaintProvider* provider = platform::user::CurrentPaintProvider();
  if (provider == nullptr || provider->icon_from_resource == nullptr || name == nullptr) {
    SetLastError(name == nullptr ? ERROR_INVALID_PARAMETER : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  // Shared per module file and name: a freed module's handle may come back
  // for another file.
  WCHAR path[1024];
  const DWORD n = GetModuleFileNameW(instance, path, 1024);
  if (n == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The key joins path, type and name: icon 101 of a module ends in "|3|#101". The '#' keeps the
  // number 101 apart from a resource whose name is the string "101".
  std::u16string key(path, n);
  key += u'|';
  key += Utf8ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(type)));
  key += u'|';
  key += IS_INTRESOURCE(name)
             ? u"#" + Utf8ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(name)))
             : std::u16string(name);
  // Held from the lookup to the insertion, so two threads asking for the same image cannot both
  // build it.
  static std::mutex lock;
  // Allocated once and never freed, so no destructor runs on it at exit while a handle may still
  // be wanted.
  static auto* shared = new std::map<std::u16string, HICON>;
  std::lock_guard<std::mutex> hold(lock);
  // Every caller asking for the same image gets the same handle.
  if (auto it = shared->find(key); it != shared->end()) return it->second;
  HRSRC found = FindResourceW(instance, name, type);
  HGLOBAL data = found != nullptr ? LoadResource(instance, found) : nullptr;
  const void* bytes = data != nullptr ? LockResource(data) : nullptr;
  // One test covers a resource that was not found, not loaded or not locked, as null passes down
  // the chain.
  if (bytes == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HICON icon = provider->icon_from_resource(bytes, SizeofResource(instance, found));
  // A failed conversion is not remembered, so a later call tries again.
  if (icon != nullptr) shared->emplace(std::move(key), icon);
  return icon;
}

}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (instance == nullptr) {
    // The standard cursors are keys: nothing is drawn.
    if (IS_INTRESOURCE(name)) {
      const UINT id = LOWORD(reinterpret_cast<uintptr_t>(name));
      // The handle is the id itself turned into a pointer value; no module or paint provider is
      // needed.
      if (id == IDC_ARROW || id == IDC_IBEAM || id == IDC_WAIT || id == IDC_HAND)
        return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(id));
    }
    SetLastError(ERROR_RESOURCE_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(LoadModuleImage(instance, name, RT_CURSOR));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (instance == nullptr) {
    if (IS_INTRESOURCE(name)) {
      const UINT id = LOWORD(reinterpret_cast<uintptr_t>(name));
      // The standard icon ids are consecutive, 32512 to 32516, so a range test is enough. As with
      // cursors, the id becomes the handle.
      if (id >= IDI_APPLICATION && id <= IDI_ASTERISK)
        return reinterpret_cast<HICON>(static_cast<uintptr_t>(id));
    }
    SetLastError(ERROR_RESOURCE_NOT_FOUND);
    return nullptr;
  }
  return LoadModuleImage(instance, name, RT_ICON);
}

HCURSOR SetCursor(HCURSOR cursor) {
  platform::user::ThreadWindows& th = platform::user::Thread();
  const HCURSOR old = th.cursor;
  // The cursor is only remembered for this thread; the returned old one lets a caller restore it.
  th.cursor = cursor;
  return old;
}

HCURSOR GetCursor() { return platform::user::Thread().cursor; }

BOOL GetCursorPos(POINT* out) {
  if (out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = platform::user::Thread().cursor_pos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // The position is stored as given, without limiting it to the screen, and no mouse message is
  // posted. Messages made afterwards carry it in their pt field.
  platform::user::Thread().cursor_pos = {x, y};
  return TRUE;
}

SHORT GetKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  // Bit 0x80 of the stored state becomes the top bit of the SHORT, so a held key tests as
  // negative. The low toggle bit is never reported.
  return (platform::user::Thread().keys[key] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

// There is no separate hardware state, so both calls give the same answer.
SHORT GetAsyncKeyState(int key) { return GetKeyState(key); }
