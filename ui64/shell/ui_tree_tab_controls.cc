/*
 * Switches groups of page controls with a tab control and lists the context's pages and controls
 * in a tree. The tab functions read the groups from the control's extra data through FindGroup,
 * whose false answer also ends their loops. Tabs are inserted in group order, so a tab's index is
 * its group's index, and UiOnTabMessage can hand the selection straight to UiShowTabGroup. The
 * selected tab is not stored here but asked of the tab window when needed.
 */
#include "ui64/shell/ui_tree_tab_controls.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/text_convert.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

constexpr uint16_t kTypeTab = 0x68;

// One group of the tab extra data: where its words start.
struct TabGroup {
  // The ids point into the control's extra data and are not copied, so a group is usable only as
  // long as that data.
  uint16_t caption = 0;
  uint16_t count = 0;
  const uint16_t* ids = nullptr;
};

// Group `index` of the tab extra data; false when there is none.
bool FindGroup(const uint16_t* extra, int index, TabGroup* out) {
  // The count is read as signed, so a word of 0x8000 or more means no groups. A negative index is
  // refused too, which covers the -1 that TCM_GETCURSEL gives without a selection.
  if (extra == nullptr || index < 0 || index >= static_cast<int16_t>(extra[1])) return false;
  const uint16_t* at = extra + 2;
  // Groups vary in length, so the earlier ones are stepped over one by one. In the words 6, 2,
  // 100, 2, 11, 12, 200, 1, 13, group 1 is reached by skipping 2 + 2 words from the 100: caption
  // 200, one control, id 13.
  for (int i = 0; i < index; ++i) at += 2 + at[1];
  *out = {.caption = at[0], .count = at[1], .ids = at + 2};
  return true;
}

void ShowGroup(HWND page, const TabGroup& group, int how) {
  // An id without a window on the page is passed over.
  for (uint16_t i = 0; i < group.count; ++i)
    if (HWND child = GetDlgItem(page, group.ids[i])) ShowWindow(child, how);
}

}  // namespace

int UiInitTabControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr) return 0;
  if (const uint16_t* extra = UiGetControlExtra(control, kUiExtraTabGroups)) {
    UiStateBlock* block = UiEnsureStateBlock(ctx);
    WCHAR own[kStgScratchChars] = {};
    LPWSTR text = block != nullptr ? block->text_buffer : own;
    TabGroup group;
    for (int i = 0; FindGroup(extra, i, &group); ++i) {
      // Emptied for each tab, so that a load that writes nothing gives an empty caption and not
      // the previous tab's. The buffer can be reused because the tab control copies the text on
      // insertion.
      text[0] = 0;
      EnvLoadString(ctx, group.caption, text, kStgScratchChars, FALSE);
      TCITEMW item{};
      item.mask = TCIF_TEXT | TCIF_PARAM;
      item.pszText = text;
      item.lParam = reinterpret_cast<LPARAM>(ctx);
      SendMessageW(control->window, TCM_INSERTITEMW, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(&item));
    }
  }
  // Called directly because inserting tabs sends no TCN_SELCHANGE.
  UiShowTabGroup(page, control, 0);
  return 0;
}

int UiOnTabMessage(StgContext*, StgDialogDef* page, StgControlDef* control, UINT message, WPARAM,
                   LPARAM lparam) {
  if (control == nullptr || message != WM_NOTIFY) return 0;
  const auto* header = reinterpret_cast<const NMHDR*>(lparam);
  if (header == nullptr || header->code != TCN_SELCHANGE) return 0;
  // The notification header does not carry the tab index, so the window is asked; the selection
  // has already moved when TCN_SELCHANGE arrives.
  const auto selected = static_cast<int>(SendMessageW(control->window, TCM_GETCURSEL, 0, 0));
  UiShowTabGroup(page, control, selected);
  return 0;
}

int UiShowTabGroup(const StgDialogDef* page, const StgControlDef* control, int group) {
  if (control == nullptr || control->extra == nullptr) return 0;
  const uint16_t* extra = UiGetControlExtra(control, kUiExtraTabGroups);
  if (extra == nullptr) return control->extra[0];
  TabGroup chosen;
  // Checked before anything is hidden, so an invalid group leaves the page as it is.
  if (!FindGroup(extra, group, &chosen)) return 0;
  HWND window = page != nullptr ? page->window : nullptr;
  TabGroup other;
  for (int i = 0; FindGroup(extra, i, &other); ++i)
    if (i != group) ShowGroup(window, other, SW_HIDE);
  // Showing must come after hiding: a control listed in groups 0 and 1 is hidden on behalf of
  // group 0 when group 1 is chosen, and only this call brings it back.
  ShowGroup(window, chosen, SW_SHOW);
  return chosen.count;
}

int UiIsOnUnselectedTab(const StgDialogDef* page, uint16_t control_id) {
  if (page == nullptr || page->controls == nullptr) return 0;
  auto listed = [control_id](const TabGroup& group) {
    return std::find(group.ids, group.ids + group.count, control_id) != group.ids + group.count;
  };
  for (uint16_t c = 0; c < page->control_count; ++c) {
    const StgControlDef& tab = page->controls[c];
    if (tab.type != kTypeTab) continue;
    const uint16_t* extra = UiGetControlExtra(&tab, kUiExtraTabGroups);
    if (extra == nullptr) continue;
    HWND window = tab.window;
    if (window == nullptr && page->window != nullptr)
      window = GetDlgItem(page->window, tab.control_id);
    if (window == nullptr) continue;
    const auto selected = static_cast<int>(SendMessageW(window, TCM_GETCURSEL, 0, 0));
    // Both facts are gathered over the whole group list, since an id may appear on several tabs.
    // Listed on tabs 0 and 1 with tab 1 selected, it sets both flags and does not count as
    // unselected; the search then goes on with the page's next tab control.
    bool elsewhere = false;
    bool on_selected = false;
    TabGroup group;
    for (int i = 0; FindGroup(extra, i, &group); ++i) {
      if (!listed(group)) continue;
      (i == selected ? on_selected : elsewhere) = true;
    }
    if (elsewhere && !on_selected) return 1;
  }
  return 0;
}

int UiFillSettingsTree(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr) return 0;
  HWND tree = control->window;
  // Without this, each further call would append a second copy of the list.
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  // The text is taken by value because pszText needs a writable pointer. The copy lives until
  // SendMessageW returns, by which time the tree has its own.
  auto insert = [&](HTREEITEM parent, HTREEITEM after, std::u16string text) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = text.data();
    insert.item.lParam = reinterpret_cast<LPARAM>(ctx);
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  };
  const StgTableHeader<StgDialogDef>& pages = ctx->tables.dialogs;
  for (uint16_t p = 0; pages.rows != nullptr && p < pages.count; ++p) {
    const StgDialogDef& page = pages.rows[p];
    WCHAR name[kStgScratchChars] = {};
    EnvAnsiToWide(name, page.name != nullptr ? page.name : "", static_cast<int>(std::size(name)));
    // The returned handle is the parent under which this page's controls are inserted.
    HTREEITEM root = insert(TVI_ROOT, TVI_LAST, name);
    for (uint16_t c = 0; page.controls != nullptr && c < page.control_count; ++c) {
      const StgControlDef& child = page.controls[c];
      const StgIdentName* ident = StgFindIdentByKey(child.key);
      std::u16string text = u"none";
      if (ident != nullptr && ident->name != nullptr) {
        WCHAR wide[kStgScratchChars] = {};
        EnvAnsiToWide(wide, ident->name, static_cast<int>(std::size(wide)));
        // The decimal digits and sign are plain ASCII, so they can be appended char by char to the
        // wide text: name ABC with value 3 gives ABC, the fullwidth colon, then 3.
        const std::string value = std::to_string(UiGetControlValue(ctx, &child));
        text = wide;
        text += u'\uFF1A';
        text.append(value.begin(), value.end());
      }
      insert(root, TVI_LAST, text);
    }
  }
  return 0;
}

// The tree is for display only: its messages change neither a setting nor a page.
int UiOnSettingsTreeMessage(StgContext*, StgDialogDef*, StgControlDef*, UINT, WPARAM, LPARAM) {
  return 0;
}
