/*
 * Turns menu resources into trees of heap nodes whose addresses serve as HMENU handles, and
 * answers pop-up menus from the input source instead of drawing them. LoadMenuW builds a tree and
 * enters every node in a global live set; the other calls check a handle against that set before
 * following it. One mutex guards the set and the nodes in it, and the helpers that touch live
 * menus rely on their caller holding it. TrackPopupMenu copies the commands out under the mutex
 * and then works on the copy.
 */
#include "platform/user/menu.h"

#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/menu_template.h"
#include "platform/user/message_queue.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"

struct HMENU__ {
  struct Item {
    UINT flags = 0;  // MF_ bits
    UINT id = 0;
    std::u16string text;
    // Owns the nested menu; null for commands and separators. The code below tests this pointer,
    // not MF_POPUP, to tell a pop-up apart.
    std::unique_ptr<HMENU__> popup;
  };
  std::vector<Item> items;
  bool owned = false;  // a pop-up of another menu
};

namespace {

// Every menu and pop-up alive, so a stale handle is refused, not followed.
std::mutex g_lock;
std::set<HMENU>& Live() {
  static std::set<HMENU> live;
  return live;
}

// Enters nested pop-ups as well, so that a handle from GetSubMenu later passes Valid.
void Register(HMENU menu) {
  Live().insert(menu);
  for (auto& item : menu->items)
    if (item.popup) Register(item.popup.get());
}

void Unregister(HMENU menu) {
  Live().erase(menu);
  for (auto& item : menu->items)
    if (item.popup) Unregister(item.popup.get());
}

// Compares the pointer by value and never reads through it, so it can be asked about a menu
// already deleted. The last error changes only on failure.
bool Valid(HMENU menu) {
  if (menu != nullptr && Live().count(menu) != 0) return true;
  SetLastError(ERROR_INVALID_MENU_HANDLE);
  return false;
}

std::unique_ptr<HMENU__> Build(const platform::user::MenuTemplate& items, bool owned) {
  auto menu = std::make_unique<HMENU__>();
  menu->owned = owned;
  for (const auto& t : items) {
    HMENU__::Item item;
    item.flags = t.flags;
    item.id = t.id;
    item.text = t.text;
    // Template flags have the same values as the MF_ bits, which is why they are copied unchanged.
    // A pop-up without items still gets a node.
    if ((t.flags & platform::user::kMenuPopup) != 0) item.popup = Build(t.items, true);
    menu->items.push_back(std::move(item));
  }
  return menu;
}

// The item `item` names: a position, or a command id anywhere below.
HMENU__::Item* Find(HMENU menu, UINT item, UINT flags) {
  // MF_BYCOMMAND is 0 and cannot be tested for, so a missing MF_BYPOSITION bit selects the search
  // by id. A position counts this menu's own entries only.
  if ((flags & MF_BYPOSITION) != 0) return item < menu->items.size() ? &menu->items[item] : nullptr;
  for (auto& i : menu->items) {
    if (i.popup) {
      // Depth first, so the first of several equal ids wins. A pop-up never matches an id itself;
      // only a position reaches it.
      if (HMENU__::Item* found = Find(i.popup.get(), item, flags)) return found;
    } else if ((i.flags & MF_SEPARATOR) == 0 && i.id == item) {
      return &i;
    }
  }
  return nullptr;
}

std::u16string WithoutMarks(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the mark and keeps what follows: "&Open && Save" becomes "Open & Save". A lone '&' at
    // the very end has nothing to mark and stays.
    if (text[i] == u'&' && i + 1 < text.size()) ++i;  // "&&" is one '&'
    out.push_back(text[i]);
  }
  return out;
}

void Commands(const HMENU__& menu, bool enabled,
              std::vector<platform::user::InputSource::MenuChoice>* out) {
  for (const auto& i : menu.items) {
    // A grayed pop-up passes false down, so its commands are listed as disabled whatever their own
    // flags say.
    const bool on = enabled && (i.flags & (MF_GRAYED | MF_DISABLED)) == 0;
    if (i.popup) {
      Commands(*i.popup, on, out);
    } else if ((i.flags & MF_SEPARATOR) == 0) {
      out->push_back({i.id, WithoutMarks(i.text), on});
    }
  }
}

}  // namespace

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  HRSRC res = FindResourceW(instance, name, RT_MENU);
  if (res == nullptr) return nullptr;
  HGLOBAL data = LoadResource(instance, res);
  const DWORD size = SizeofResource(instance, res);
  const void* bytes = LockResource(data);
  if (bytes == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  std::string why;
  auto items = platform::user::ReadMenuTemplate(
      std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size), &why);
  if (!items) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // Built without the lock, since no other thread can know the tree yet. release() leaves the
  // caller as owner until DestroyMenu.
  HMENU menu = Build(*items, false).release();
  std::lock_guard<std::mutex> hold(g_lock);
  Register(menu);
  return menu;
}

BOOL DestroyMenu(HMENU menu) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!Valid(menu)) return FALSE;
    // A pop-up goes with the menu that holds it.
    if (menu->owned) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    // The whole tree leaves the live set before it is deleted, so once the lock is dropped no call
    // here accepts a handle into it.
    Unregister(menu);
  }
  delete menu;
  return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::mutex> hold(g_lock);
  // The sign is tested before the cast, which would turn -1 into a huge index. A bad position
  // returns null without setting an error, and so does an item that is no pop-up.
  if (!Valid(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
    return nullptr;
  return menu->items[static_cast<size_t>(position)].popup.get();
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> hold(g_lock);
  return Valid(menu) ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!Valid(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
    return static_cast<UINT>(-1);
  const auto& item = menu->items[static_cast<size_t>(position)];
  return item.popup || (item.flags & MF_SEPARATOR) != 0 ? static_cast<UINT>(-1) : item.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!Valid(menu)) return static_cast<UINT>(-1);
  const HMENU__::Item* found = Find(menu, item, flags);
  return found == nullptr ? static_cast<UINT>(-1) : found->flags;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!Valid(menu)) return -1;
  HMENU__::Item* found = Find(menu, item, enable);
  if (found == nullptr) return -1;
  const UINT before = found->flags & (MF_GRAYED | MF_DISABLED);
  // Replaces both state bits and masks `enable`, so MF_BYPOSITION never reaches the stored flags.
  // With flags 0x0011 and enable 0x0402 the item ends as 0x0012 and the call returns 1.
  found->flags = (found->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(before);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int /*x*/, int /*y*/, int /*reserved*/, HWND owner,
                    const RECT* /*rect*/) {
  std::vector<platform::user::InputSource::MenuChoice> items;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!Valid(menu)) return FALSE;
    Commands(*menu, true, &items);
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  platform::user::InputSource* source = platform::user::CurrentInputSource();
  int answer = source != nullptr && !source->Failed() ? source->AnswerMenu(items) : -1;
  std::string line = "menu";
  bool chosen = false;
  for (size_t i = 0; i < items.size(); ++i) {
    line += (i == 0 ? " " : ", ") + std::to_string(items[i].id) + " " +
            platform::user::Quoted(items[i].text) + (items[i].enabled ? "" : " grayed");
    chosen = chosen || (answer > 0 && items[i].enabled && items[i].id == static_cast<UINT>(answer));
  }
  // An id that is grayed or not on offer counts as a dismissal. Templates refuse commands with id
  // 0, which leaves 0 free for this meaning.
  if (!chosen) answer = 0;
  platform::user::RecordEvent(line + " -> " + (chosen ? std::to_string(answer) : "cancel"));
  if ((flags & TPM_RETURNCMD) != 0) return answer;
  if (chosen) PostMessageW(owner, WM_COMMAND, static_cast<WPARAM>(answer), 0);
  return TRUE;
}
