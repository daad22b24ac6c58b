// The window system's list and tab controls under the messages a dialog
// and its painter send them most.
//
//   BM_List_ReadTexts/N   every item's length and text of a scrolled list of
//                         N items (what the painter and the window lines
//                         read), per pass
//   BM_List_AddItems/N    N items added to an emptied scrolled list
//   BM_Tab_ItemRects/N    the rectangle of each of N tabs of a multi-line
//                         strip (what the painter and a click read), per pass
#include <benchmark/benchmark.h>

#include <string>

#include "platform/user/control_types.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace {

HWND Top() {
  return CreateWindowExW(0, u"#32770", u"Sample", WS_POPUP | WS_VISIBLE, 0, 0, 420, 320, nullptr,
                         nullptr, nullptr, nullptr);
}

HWND MakeList(HWND top, int items) {
  HWND list = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER,
                              10, 10, 200, 120, top, nullptr, nullptr, nullptr);
  for (int i = 0; i < items; ++i) {
    const std::u16string text = u"Item " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  return list;
}

void BM_List_ReadTexts(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  HWND list = MakeList(Top(), n);
  char16_t text[64];
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      benchmark::DoNotOptimize(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
      benchmark::DoNotOptimize(
          SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text)));
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  platform::user::DestroyThreadWindows();
}
BENCHMARK(BM_List_ReadTexts)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_List_AddItems(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  HWND list = MakeList(Top(), 0);
  for (auto _ : state) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < n; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
  }
  state.SetItemsProcessed(state.iterations() * n);
  platform::user::DestroyThreadWindows();
}
BENCHMARK(BM_List_AddItems)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_Tab_ItemRects(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  HWND tabs = CreateWindowExW(0, u"SysTabControl32", u"", WS_CHILD | WS_VISIBLE | TCS_MULTILINE, 10,
                              10, 400, 200, Top(), nullptr, nullptr, nullptr);
  for (int i = 0; i < n; ++i) {
    std::u16string text = u"Tab " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  RECT r;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i)
      benchmark::DoNotOptimize(SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(i),
                                            reinterpret_cast<LPARAM>(&r)));
  }
  state.SetItemsProcessed(state.iterations() * n);
  platform::user::DestroyThreadWindows();
}
BENCHMARK(BM_Tab_ItemRects)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
