// Windows painting on their surfaces: update regions, clipping of children
// and siblings, the classic look's telling pixels, owner drawing with a
// real context and pictures of windows.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/png_image.h"
#include "platform/user/combo_cue.h"
#include "platform/user/control_common.h"
#include "platform/user/control_types.h"
#include "platform/user/message_queue.h"
#include "platform/user/window_report.h"
#include "tests/platform/gdi/dc_fixture.h"

namespace tavo_test {
namespace {

struct Seen {
  int erase = 0;
  int draw_items = 0;
  bool live_dc = false;
};
Seen g_seen;
// The brush the parent answers WM_CTLCOLORLISTBOX with; null: the default.
HBRUSH g_list_brush = nullptr;

// A procedure that answers WM_PAINT without BeginPaint.
int g_ignored_paints = 0;
LRESULT CALLBACK IgnoresPaint(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    ++g_ignored_paints;
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ERASEBKGND) ++g_seen.erase;
  if (m == WM_CTLCOLORLISTBOX && g_list_brush != nullptr)
    return reinterpret_cast<LRESULT>(g_list_brush);
  if (m == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
    ++g_seen.draw_items;
    g_seen.live_dc = platform::gdi::IsLiveDc(item->hDC);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(item->hDC, &item->rcItem, red);
    DeleteObject(red);
    return TRUE;
  }
  return DefWindowProcW(w, m, wp, lp);
}

class WindowPaint : public DcTest {
 protected:
  void SetUp() override {
    DcTest::SetUp();
    g_seen = {};
    g_list_brush = nullptr;
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"TavoPaintTest";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    RegisterClassW(&wc);
  }
  void TearDown() override {
    DcTest::TearDown();
    UnregisterClassW(u"TavoPaintTest", nullptr);
  }
  HWND Top(int w, int h, DWORD style = WS_POPUP | WS_VISIBLE) {
    return CreateWindowExW(0, u"TavoPaintTest", u"Title", style, 0, 0, w, h, nullptr, nullptr,
                           nullptr, nullptr);
  }
  HWND Child(HWND parent, const char16_t* cls, const char16_t* text, DWORD style, int x, int y,
             int w, int h, int id = 100) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  }
  static void PaintAll(HWND top) {
    RedrawWindow(top, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  // A window's client pixels (as colours) in a rectangle.
  static std::vector<COLORREF> Pixels(HWND w, RECT r) {
    HDC dc = GetDC(w);
    std::vector<COLORREF> out;
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) out.push_back(GetPixel(dc, x, y));
    ReleaseDC(w, dc);
    return out;
  }
  // A pixel of a frameless top-level window's surface, whatever clips its
  // client context.
  static COLORREF OnSurface(HWND top, int x, int y) {
    HDC dc = GetWindowDC(top);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(top, dc);
    return c;
  }
  static int Count(const std::vector<COLORREF>& px, COLORREF c) {
    return static_cast<int>(std::count(px.begin(), px.end(), c));
  }
};

TEST_F(WindowPaint, UpdateRegionFollowsInvalidateValidateAndBeginPaint) {
  HWND w = Top(100, 80);
  ASSERT_NE(nullptr, w);
  // Painted once: the class brush erases it white.
  UpdateWindow(w);
  EXPECT_EQ(1, g_seen.erase);
  ValidateRect(w, nullptr);
  RECT r;
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
  const RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
  InvalidateRect(w, &a, TRUE);
  InvalidateRect(w, &b, FALSE);
  ASSERT_TRUE(GetUpdateRect(w, &r, FALSE));
  EXPECT_EQ((std::vector<LONG>{10, 5, 40, 20}),
            (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));
  // A validated band across the top shrinks it.
  const RECT band{0, 0, 100, 12};
  ValidateRect(w, &band);
  ASSERT_TRUE(GetUpdateRect(w, &r, FALSE));
  EXPECT_EQ(12, r.top);

  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  ASSERT_NE(nullptr, dc);
  EXPECT_EQ(2, g_seen.erase);
  EXPECT_EQ(12, ps.rcPaint.top);
  EXPECT_EQ(40, ps.rcPaint.right);
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
  // Drawing stays inside what was invalid.
  RECT all{0, 0, 100, 80};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EndPaint(w, &ps);
  EXPECT_EQ(RGB(0, 0, 0), Pixels(w, RECT{15, 15, 16, 16})[0]);
  EXPECT_NE(RGB(0, 0, 0), Pixels(w, RECT{50, 50, 51, 51})[0]);
  EXPECT_NE(RGB(0, 0, 0), Pixels(w, RECT{15, 5, 16, 6})[0]);
}

// A procedure that never validates its paint gets one WM_PAINT, not one
// for ever: the queue stays idle afterwards.
TEST_F(WindowPaint, PaintNeverValidatedIsHandedOutOnce) {
  HWND w = Top(40, 40);
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(IgnoresPaint));
  InvalidateRect(w, nullptr, TRUE);
  g_ignored_paints = 0;
  MSG msg;
  int handed = 0;
  while (handed < 10 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++handed;
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(1, g_ignored_paints);
  RECT r;
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
}

TEST_F(WindowPaint, ChildrenAndSiblingsAreClipped) {
  HWND parent = Top(100, 60, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
  // The first child is on top of the z-order.
  HWND upper = Child(parent, u"TavoPaintTest", u"", 0, 30, 10, 30, 20, 1);
  HWND lower = Child(parent, u"TavoPaintTest", u"", WS_CLIPSIBLINGS, 10, 10, 30, 20, 2);
  ASSERT_EQ(upper, GetWindow(parent, GW_CHILD));
  HDC pdc = GetDC(parent);
  RECT all{0, 0, 100, 60};
  FillRect(pdc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(parent, pdc);
  // The parent did not paint over its children.
  EXPECT_EQ(RGB(0, 0, 0), OnSurface(parent, 15, 15));
  EXPECT_EQ(RGB(255, 255, 255), OnSurface(parent, 5, 5));
  HDC cdc = GetDC(lower);
  RECT huge{-50, -50, 200, 200};
  HBRUSH blue = Keep(CreateSolidBrush(RGB(0, 0, 255)));
  FillRect(cdc, &huge, blue);
  ReleaseDC(lower, cdc);
  // Inside the lower child: blue; under the upper sibling and outside the
  // child: untouched.
  EXPECT_EQ(RGB(0, 0, 255), OnSurface(parent, 15, 15));
  EXPECT_EQ(RGB(0, 0, 0), OnSurface(parent, 35, 15));
  EXPECT_EQ(RGB(255, 255, 255), OnSurface(parent, 5, 5));
  EXPECT_EQ(RGB(255, 255, 255), OnSurface(parent, 15, 35));
}

// A child that paints itself red, and a parent that paints that child
// from its own erase (as a page paints a tray label) before its class
// brush erases its whole client area.
HWND g_red_child = nullptr;
LRESULT CALLBACK PaintsRed(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT all{0, 0, 100, 100};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    DeleteObject(red);
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}
LRESULT CALLBACK PaintsChildOnErase(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ERASEBKGND && g_red_child != nullptr) SendMessageW(g_red_child, WM_PAINT, 0, 0);
  return DefWindowProcW(w, m, wp, lp);
}

// The parent's background lies under its children: a child painted while
// its parent erases is painted again after it, unless the parent clips its
// children (then its erase leaves the child as it is).
TEST_F(WindowPaint, ChildPaintedDuringItsParentsEraseStaysOnTop) {
  for (const DWORD clip : {DWORD{0}, DWORD{WS_CLIPCHILDREN}}) {
    SCOPED_TRACE(clip != 0 ? "clips its children" : "paints over its children");
    HWND parent = Top(60, 40, WS_POPUP | WS_VISIBLE | clip);
    SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PaintsChildOnErase));
    g_red_child = Child(parent, u"TavoPaintTest", u"", 0, 10, 10, 20, 10);
    SetWindowLongPtrW(g_red_child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PaintsRed));
    PaintAll(parent);
    EXPECT_EQ(RGB(255, 0, 0), OnSurface(parent, 15, 15));
    EXPECT_EQ(RGB(255, 255, 255), OnSurface(parent, 5, 5));
    RECT r;
    EXPECT_FALSE(GetUpdateRect(g_red_child, &r, FALSE));
    g_red_child = nullptr;
    DestroyWindow(parent);
  }
}

TEST_F(WindowPaint, CheckBoxShowsItsMarkOnlyWhenChecked) {
  HWND top = Top(200, 60);
  HWND box = Child(top, u"BUTTON", u"Duplex", BS_AUTOCHECKBOX, 10, 10, 120, 20);
  // The box's inside: the 13-pixel square at the left, centred on the 20
  // rows, less its two-pixel sunken edge.
  const RECT inside{2, 5, 11, 14};
  PaintAll(top);
  const std::vector<COLORREF> off = Pixels(box, inside);
  EXPECT_EQ(static_cast<int>(off.size()), Count(off, GetSysColor(COLOR_WINDOW)));
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  UpdateWindow(box);
  const std::vector<COLORREF> on = Pixels(box, inside);
  // The mark is black ink inside the white square.
  EXPECT_GT(Count(on, RGB(0, 0, 0)), 10);
  EXPECT_EQ(static_cast<int>(on.size()),
            Count(on, RGB(0, 0, 0)) + Count(on, GetSysColor(COLOR_WINDOW)));
  // Indeterminate (three-state boxes): the mark in grey.
  SetWindowLongW(box, GWL_STYLE, WS_CHILD | WS_VISIBLE | BS_AUTO3STATE);
  SendMessageW(box, BM_SETCHECK, BST_INDETERMINATE, 0);
  UpdateWindow(box);
  const std::vector<COLORREF> grey = Pixels(box, inside);
  EXPECT_EQ(Count(on, RGB(0, 0, 0)), Count(grey, GetSysColor(COLOR_GRAYTEXT)));
}

TEST_F(WindowPaint, DisabledTextIsGreyAndEnabledTextBlack) {
  HWND top = Top(200, 60);
  HWND label = Child(top, u"STATIC", u"Paper size", SS_LEFT, 10, 10, 150, 20);
  PaintAll(top);
  const RECT area{0, 0, 150, 20};
  const std::vector<COLORREF> enabled = Pixels(label, area);
  EXPECT_GT(Count(enabled, RGB(0, 0, 0)), 20);
  EXPECT_EQ(0, Count(enabled, RGB(128, 128, 128)));
  // The background is the face colour the parent gave.
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), enabled.back());
  EnableWindow(label, FALSE);
  UpdateWindow(label);
  const std::vector<COLORREF> disabled = Pixels(label, area);
  EXPECT_EQ(0, Count(disabled, RGB(0, 0, 0)));
  EXPECT_EQ(Count(enabled, RGB(0, 0, 0)), Count(disabled, RGB(128, 128, 128)));
}

TEST_F(WindowPaint, StaticShapesTakeTheirShades) {
  HWND top = Top(100, 60);
  HWND line = Child(top, u"STATIC", u"", SS_ETCHEDHORZ, 0, 10, 80, 3, 1);
  HWND black = Child(top, u"STATIC", u"", SS_BLACKRECT, 0, 20, 10, 10, 2);
  PaintAll(top);
  // The etched line: shadow over highlight.
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), Pixels(line, RECT{40, 0, 41, 1})[0]);
  EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), Pixels(line, RECT{40, 1, 41, 2})[0]);
  EXPECT_EQ(GetSysColor(COLOR_3DDKSHADOW), Pixels(black, RECT{5, 5, 6, 6})[0]);
}

TEST_F(WindowPaint, SystemColourOverridesRepaintControls) {
  HWND top = Top(100, 40);
  HWND label = Child(top, u"STATIC", u"", SS_LEFT, 0, 0, 50, 20);
  const int index = COLOR_BTNFACE;
  const COLORREF pink = RGB(250, 200, 210);
  SetSysColors(1, &index, &pink);
  PaintAll(top);
  EXPECT_EQ(pink, Pixels(label, RECT{5, 5, 6, 6})[0]);
}

TEST_F(WindowPaint, PushedButtonLooksSunken) {
  HWND top = Top(120, 50);
  HWND button = Child(top, u"BUTTON", u"OK", BS_PUSHBUTTON, 10, 10, 80, 24);
  PaintAll(top);
  const RECT edge{0, 0, 80, 1};
  const std::vector<COLORREF> up = Pixels(button, edge);
  SendMessageW(button, BM_SETSTATE, TRUE, 0);
  UpdateWindow(button);
  const std::vector<COLORREF> down = Pixels(button, edge);
  // Raised: the top edge is the light colour; pushed: the shadow.
  EXPECT_EQ(GetSysColor(COLOR_3DLIGHT), up[40]);
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), down[40]);
}

TEST_F(WindowPaint, OwnerDrawnButtonDrawsThroughItsParentWithARealContext) {
  HWND top = Top(120, 50);
  HWND button = Child(top, u"BUTTON", u"", BS_OWNERDRAW, 10, 10, 40, 20);
  PaintAll(top);
  EXPECT_EQ(1, g_seen.draw_items);
  EXPECT_TRUE(g_seen.live_dc);
  EXPECT_EQ(RGB(255, 0, 0), Pixels(button, RECT{20, 10, 21, 11})[0]);
}

TEST_F(WindowPaint, PictureHoldsFrameCaptionAndClient) {
  HWND top = Top(120, 50, WS_POPUP | WS_CAPTION | WS_VISIBLE);
  Child(top, u"BUTTON", u"OK", BS_DEFPUSHBUTTON, 10, 10, 60, 22);
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(platform::gdi::WindowPicture(top, &png, &error)) << error;
  platform::gdi::EngineImage image;
  ASSERT_TRUE(platform::gdi::ReadPng(png.data(), png.size(), &image, &error)) << error;
  HPALETTE palette = nullptr;
  POINT client{};
  ASSERT_NE(nullptr, platform::gdi::WindowSurface(top, &palette, &client));
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(image.bitmap));
  const LONG frame = GetSystemMetrics(SM_CXDLGFRAME);
  EXPECT_EQ(120 + 2 * frame, so->sizlBitmap.cx);
  EXPECT_EQ(50 + 2 * frame + GetSystemMetrics(SM_CYCAPTION), so->sizlBitmap.cy);
  EXPECT_EQ(frame, client.x);
  // The caption bar in the caption colour, the client in the window's.
  ULONG v = 0;
  platform::gdi::ReadPixel(so, 60, frame + 2, &v);
  const COLORREF caption =
      GetSysColor(GetActiveWindow() == top ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  EXPECT_EQ(platform::gdi::EngineColor(caption), v & 0xFFFFFF);
  platform::gdi::ReadPixel(so, client.x + 100, client.y + 40, &v);
  EXPECT_EQ(platform::gdi::EngineColor(GetSysColor(COLOR_WINDOW)), v & 0xFFFFFF);
  EngUnlockSurface(so);
  platform::gdi::DeleteEngineImage(&image);
}

TEST_F(WindowPaint, DesktopContextFactStillHolds) {
  HWND top = Top(10, 10);
  platform::test::OverrideFact("DesktopDcFails", u"1");
  EXPECT_EQ(nullptr, GetDC(nullptr));
  HDC dc = GetDC(top);
  EXPECT_NE(nullptr, dc);
  EXPECT_EQ(1, ReleaseDC(top, dc));
  EXPECT_EQ(0, ReleaseDC(top, dc));
}

TEST_F(WindowPaint, SelectedListRowIsHighlighted) {
  HWND top = Top(200, 120);
  HWND list = Child(top, u"LISTBOX", u"", WS_BORDER, 10, 10, 120, 80);
  for (const char16_t* item : {u"A4", u"Letter", u"Legal"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  PaintAll(top);
  const LONG h = static_cast<LONG>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(h, 0);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // Rows start inside the one-pixel border.
  EXPECT_EQ(0, Count(Pixels(list, RECT{1, 1, 119, 1 + h}), highlight));
  const std::vector<COLORREF> row = Pixels(list, RECT{1, 1 + h, 119, 1 + 2 * h});
  EXPECT_GT(Count(row, highlight), static_cast<int>(row.size()) / 2);
  EXPECT_GT(Count(row, GetSysColor(COLOR_HIGHLIGHTTEXT)), 0);
}

// A scrolled list shows its last item whole inside whatever border it has:
// the rows it counts, the rectangles it answers, the row a click picks and
// the rows its line names are where the rows are painted.
TEST_F(WindowPaint, ABorderedListShowsItsLastRowWhole) {
  struct Case {
    const char* name;
    DWORD style;
    DWORD ex_style;
    LONG inset;
  };
  const Case cases[] = {
      {"no border", 0, 0, 0},
      {"border", WS_BORDER, 0, 1},
      {"client edge", 0, WS_EX_CLIENTEDGE, 2},
  };
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND top = Top(200, 120);
    // Five rows high from the client's top, fewer inside a border.
    const LONG h = platform::user::kLineHeight;
    HWND list =
        CreateWindowExW(c.ex_style, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | c.style,
                        10, 10, 120, 5 * h, top, nullptr, nullptr, nullptr);
    for (const char16_t* item : {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j"})
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(list, LB_SETCURSEL, 9, 0);
    PaintAll(top);
    const LONG bottom = 5 * h - c.inset;
    RECT last{};
    ASSERT_EQ(SendMessageW(list, LB_GETITEMRECT, 9, reinterpret_cast<LPARAM>(&last)), 1);
    EXPECT_EQ(last.left, c.inset);
    EXPECT_EQ(last.bottom - last.top, h);
    EXPECT_LE(last.bottom, bottom) << "the last row lies inside the border";
    EXPECT_GT(last.bottom + h, bottom) << "and no whole row more would fit";
    // Painted there: the highlight fills the whole row, right of its text.
    const LONG x = last.right - 2;
    EXPECT_EQ(h, Count(Pixels(list, RECT{x, last.top - 1, x + 1, last.bottom + 1}), highlight));
    const int rows = static_cast<int>(bottom - c.inset) / static_cast<int>(h);
    const int first = 10 - rows;
    const std::string view = "sel=9 of=10 top=" + std::to_string(first) +
                             " rows=" + std::to_string(rows) + " scroll \"j\"";
    const std::string line = platform::user::ControlLine(list, nullptr);
    EXPECT_EQ(line.substr(line.size() - view.size()), view) << line;
    // A click on the painted row above picks that row.
    SendMessageW(list, WM_LBUTTONDOWN, 0, MAKELPARAM(20, last.top - h / 2));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 8);
    DestroyWindow(top);
  }
}

TEST_F(WindowPaint, PasswordEditShowsOnlyItsCharacter) {
  HWND top = Top(200, 60);
  HWND a = Child(top, u"EDIT", u"iii", ES_PASSWORD, 10, 10, 80, 20, 1);
  HWND b = Child(top, u"EDIT", u"WWW", ES_PASSWORD, 100, 10, 80, 20, 2);
  HWND plain = Child(top, u"EDIT", u"iii", 0, 10, 35, 80, 20, 3);
  PaintAll(top);
  const RECT area{0, 0, 80, 20};
  // Different secrets of one length look the same, and not like the text.
  EXPECT_EQ(Pixels(a, area), Pixels(b, area));
  EXPECT_NE(Pixels(a, area), Pixels(plain, area));
  EXPECT_GT(Count(Pixels(a, area), RGB(0, 0, 0)), 0);
}

TEST_F(WindowPaint, ThumbsMoveWithThePosition) {
  HWND top = Top(220, 80);
  HWND track = Child(top, u"msctls_trackbar32", u"", 0, 10, 10, 200, 24, 1);
  HWND bar = Child(top, u"SCROLLBAR", u"", SBS_HORZ, 10, 50, 200, 17, 2);
  SendMessageW(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendMessageW(bar, SBM_SETRANGE, 0, 10);
  // The left edge of the thumb: the first highlight pixel along a row.
  auto thumb_left = [&](HWND w, LONG y, LONG skip) {
    const std::vector<COLORREF> row = Pixels(w, RECT{skip, y, 200 - skip, y + 1});
    const auto it = std::find(row.begin(), row.end(), GetSysColor(COLOR_3DLIGHT));
    return it == row.end() ? -1 : static_cast<int>(it - row.begin());
  };
  for (int pos : {0, 10}) {
    SendMessageW(track, TBM_SETPOS, TRUE, pos);
    SendMessageW(bar, SBM_SETPOS, pos, TRUE);
    PaintAll(top);
    SCOPED_TRACE(pos);
    const int t = thumb_left(track, 2, 0), s = thumb_left(bar, 8, 17);
    if (pos == 0) {
      EXPECT_LT(t, 20);
      EXPECT_LT(s, 5);
    } else {
      EXPECT_GT(t, 170);
      EXPECT_GT(s, 140);
    }
  }
}

TEST_F(WindowPaint, OwnerDrawnListRowsGetARealContext) {
  HWND top = Top(200, 120);
  HWND list = Child(top, u"LISTBOX", u"", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 10, 10, 120, 80);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
  g_seen = {};
  PaintAll(top);
  EXPECT_GE(g_seen.draw_items, 1);
  EXPECT_TRUE(g_seen.live_dc);
  // What the parent drew stays: the system paints no rows over it.
  EXPECT_EQ(RGB(255, 0, 0), Pixels(list, RECT{20, 2, 21, 3})[0]);
}

// A list whose erase fills its client area blue (as the pages' lists
// paint their background on WM_ERASEBKGND).
WNDPROC g_list_proc = nullptr;
LRESULT CALLBACK ErasesBlue(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(w, &r);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(reinterpret_cast<HDC>(wp), &r, blue);
    DeleteObject(blue);
    return 1;
  }
  return CallWindowProcW(g_list_proc, w, m, wp, lp);
}

// An owner-drawn list is erased before its rows are drawn: the rows stay
// over its background, which shows below them.
TEST_F(WindowPaint, OwnerDrawnRowsLieOverTheListsErase) {
  HWND top = Top(200, 120);
  HWND list = Child(top, u"LISTBOX", u"", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 10, 10, 120, 80);
  g_list_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ErasesBlue)));
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
  PaintAll(top);
  EXPECT_EQ(RGB(255, 0, 0), Pixels(list, RECT{20, 2, 21, 3})[0]);
  EXPECT_EQ(RGB(0, 0, 255), Pixels(list, RECT{20, 60, 21, 61})[0]);
}

// Below its rows an owner-drawn list shows the brush its parent answers
// WM_CTLCOLORLISTBOX with, not the parent's own background.
TEST_F(WindowPaint, OwnerDrawnListErasesWithItsParentsListBrush) {
  HWND top = Top(200, 120);
  HWND list = Child(top, u"LISTBOX", u"", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 10, 10, 120, 80);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
  for (const COLORREF colour : {RGB(0, 128, 0), GetSysColor(COLOR_BTNFACE)}) {
    SCOPED_TRACE(colour);
    g_list_brush = CreateSolidBrush(colour);
    PaintAll(top);
    EXPECT_EQ(RGB(255, 0, 0), Pixels(list, RECT{20, 2, 21, 3})[0]);
    EXPECT_EQ(colour, Pixels(list, RECT{20, 60, 21, 61})[0]);
    DeleteObject(g_list_brush);
    g_list_brush = nullptr;
  }
}

TEST_F(WindowPaint, DroppedComboListLiesOverTheWindowsBelow) {
  HWND top = Top(200, 150);
  HWND combo = Child(top, u"COMBOBOX", u"", CBS_DROPDOWNLIST, 10, 10, 120, 100, 1);
  // Made after the combo, so painted after it: what the list must cover.
  Child(top, u"STATIC", u"", SS_BLACKRECT, 10, 30, 120, 60, 2);
  for (const char16_t* item : {u"A4", u"Letter", u"Legal"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  RECT field{};
  GetClientRect(combo, &field);
  const LONG h = static_cast<LONG>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(h, 0);
  // On the top window's surface: rows start inside the list's frame.
  const LONG list_top = 10 + field.bottom + 1;
  auto band = [&](LONG y0, LONG y1) {
    std::vector<COLORREF> out;
    for (LONG y = y0; y < y1; ++y)
      for (LONG x = 12; x < 120; ++x) out.push_back(OnSurface(top, x, y));
    return out;
  };
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(platform::gdi::WindowPicture(top, &png, &error)) << error;
  EXPECT_GT(Count(band(list_top, list_top + 2 * h), RGB(0, 0, 0)), 0);  // closed: the static
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  ASSERT_TRUE(platform::gdi::WindowPicture(top, &png, &error)) << error;
  const std::vector<COLORREF> first = band(list_top, list_top + h);
  const std::vector<COLORREF> second = band(list_top + h, list_top + 2 * h);
  EXPECT_GT(Count(first, GetSysColor(COLOR_WINDOW)), static_cast<int>(first.size()) / 2);
  EXPECT_GT(Count(second, GetSysColor(COLOR_HIGHLIGHT)), static_cast<int>(second.size()) / 2);
  // The list's frame, below the field.
  EXPECT_EQ(GetSysColor(COLOR_WINDOWFRAME), OnSurface(top, 10, list_top));
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  ASSERT_TRUE(platform::gdi::WindowPicture(top, &png, &error)) << error;
  EXPECT_EQ(0, Count(band(list_top, list_top + 2 * h), GetSysColor(COLOR_HIGHLIGHT)));
}

TEST_F(WindowPaint, OwnerDrawnDroppedItemsAreDrawnBelowTheField) {
  HWND top = Top(200, 150);
  HWND combo = Child(top, u"COMBOBOX", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                     10, 10, 120, 100, 1);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
  RECT field{};
  GetClientRect(combo, &field);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(platform::gdi::WindowPicture(top, &png, &error)) << error;
  // The parent's red fills the item's rectangle, counted from the list's top.
  EXPECT_EQ(RGB(255, 0, 0), OnSurface(top, 40, 10 + field.bottom + 3));
  EXPECT_TRUE(g_seen.live_dc);
}

// An owner whose items read otherwise than their own texts: it draws an
// item's data as a letter, and in a combo's selection field says so.
LRESULT CALLBACK NamesItsItems(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_DRAWITEM) return PlainProc(w, m, wp, lp);
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
  std::u16string text = u"Entry ";
  text += static_cast<char16_t>(u'A' + item->itemData);
  if ((item->itemState & ODS_COMBOBOXEDIT) != 0) text = u"Field " + text;
  RECT cell = item->rcItem;
  DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &cell,
            DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  return TRUE;
}

// An owner-drawn list's or combo's items read as the owner draws them (the
// text a script's select finds them by), a combo's selection in its line as
// its field shows it; items the control draws itself keep their texts.
TEST_F(WindowPaint, OwnerDrawnItemsReadAsTheirOwnerDrawsThem) {
  struct Case {
    const char* name;
    const char16_t* cls;
    DWORD style;
    const char16_t* entries[2];  // what item 0 and 1 read as
    const char* value;           // the line's value, item 1 selected
  };
  const Case cases[] = {
      {"owner-drawn list",
       u"LISTBOX",
       LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
       {u"Entry A", u"Entry B"},
       "sel=1 of=2 top=0 rows=2 \"Entry B\""},
      {"owner-drawn combo",
       u"COMBOBOX",
       CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
       {u"Entry A", u"Entry B"},
       "sel=1 of=2 \"Field Entry B\""},
      {"plain list", u"LISTBOX", 0, {u"one", u"two"}, "sel=1 of=2 top=0 rows=2 \"two\""},
      {"plain combo", u"COMBOBOX", CBS_DROPDOWNLIST, {u"one", u"two"}, "sel=1 of=2 \"two\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND top = Top(200, 150);
    SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NamesItsItems));
    HWND control = Child(top, c.cls, u"", c.style, 10, 10, 150, 100, 7);
    const bool combo = std::u16string(c.cls) == u"COMBOBOX";
    for (const char16_t* text : {u"one", u"two"}) {
      const LRESULT at = SendMessageW(control, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(text));
      SendMessageW(control, combo ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(at), at);
    }
    SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, 1, 0);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(platform::user::DrawnItemText(control, i), c.entries[i]) << "item " << i;
    const std::string line = platform::user::ControlLine(control, nullptr);
    EXPECT_EQ(line.substr(line.size() - std::strlen(c.value)), c.value) << line;
    DestroyWindow(top);
  }
}

// An owner that draws its items from a bitmap of its own, left selected in
// the context it was handed.
HBITMAP g_owner_bitmap = nullptr;
LRESULT CALLBACK DrawsFromItsBitmap(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_DRAWITEM) return PlainProc(w, m, wp, lp);
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
  SelectObject(item->hDC, g_owner_bitmap);
  RECT cell = item->rcItem;
  DrawTextW(item->hDC, u"Drawn", 5, &cell, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  return TRUE;
}

// Reading what an owner draws keeps the owner's bitmap and frees the
// reading's own, whatever the owner left selected.
TEST_F(WindowPaint, ReadingOwnerDrawnItemsLeavesTheOwnersBitmap) {
  HWND top = Top(200, 150);
  SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DrawsFromItsBitmap));
  HWND list = Child(top, u"LISTBOX", u"", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 10, 10, 150, 100);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
  g_owner_bitmap = CreateBitmap(8, 8, 1, 32, nullptr);
  ASSERT_NE(g_owner_bitmap, nullptr);
  const size_t bitmaps = platform::gdi::test::LiveObjectCount(OBJ_BITMAP);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(platform::user::DrawnItemText(list, 0), u"Drawn");
  BITMAP info{};
  EXPECT_EQ(GetObjectW(g_owner_bitmap, sizeof info, &info), static_cast<int>(sizeof info))
      << "the owner's bitmap is still its own";
  EXPECT_EQ(info.bmWidth, 8);
  EXPECT_EQ(platform::gdi::test::LiveObjectCount(OBJ_BITMAP), bitmaps)
      << "each reading's own bitmap is freed";
  DestroyWindow(top);
  DeleteObject(g_owner_bitmap);
  g_owner_bitmap = nullptr;
}

// A drop-down list with nothing selected shows its cue in grey, and its
// line says it is a cue; a selection takes its place.
TEST_F(WindowPaint, AnEmptyDropDownListShowsItsCueInGrey) {
  HWND top = Top(200, 150);
  HWND combo = Child(top, u"COMBOBOX", u"", CBS_DROPDOWNLIST, 10, 10, 150, 100, 7);
  for (const char16_t* text : {u"one", u"two"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // Inside the field's edge, left of its button (both drawn with grey shades).
  RECT field{};
  GetClientRect(combo, &field);
  field = RECT{4, 4, field.right - platform::user::kComboButtonWidth - 4, field.bottom - 4};
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  const auto line_ends = [&](const std::string& value) {
    const std::string line = platform::user::ControlLine(combo, nullptr);
    return line.size() >= value.size() &&
           line.compare(line.size() - value.size(), value.size(), value) == 0;
  };
  PaintAll(top);
  EXPECT_EQ(0, Count(Pixels(combo, field), grey)) << "no cue, an empty field";
  EXPECT_TRUE(line_ends("sel=-1 of=2 \"\""));
  EXPECT_EQ(SendMessageW(combo, CB_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(u"None chosen")), 1);
  WCHAR cue[8] = {};
  EXPECT_EQ(SendMessageW(combo, CB_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), std::size(cue)), 1);
  EXPECT_EQ(std::u16string(cue), u"None ch") << "cut to the buffer";
  PaintAll(top);
  EXPECT_GT(Count(Pixels(combo, field), grey), 0);
  EXPECT_TRUE(line_ends("sel=-1 of=2 cue \"None chosen\""));
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  PaintAll(top);
  EXPECT_EQ(0, Count(Pixels(combo, field), grey));
  EXPECT_TRUE(line_ends("sel=1 of=2 \"two\""));
}

TEST_F(WindowPaint, SimpleComboShowsItsListUnderItsEdit) {
  HWND top = Top(200, 150);
  HWND combo = Child(top, u"COMBOBOX", u"", CBS_SIMPLE, 10, 10, 120, 100, 1);
  for (const char16_t* item : {u"A4", u"Letter", u"Legal"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  PaintAll(top);
  RECT edit{};
  GetClientRect(GetWindow(combo, GW_CHILD), &edit);
  const LONG h = static_cast<LONG>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  // Rows start inside the list's sunken edge.
  const LONG rows = edit.bottom + 2;
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(0, Count(Pixels(combo, RECT{3, rows, 110, rows + h}), highlight));
  const std::vector<COLORREF> second = Pixels(combo, RECT{3, rows + h, 110, rows + 2 * h});
  EXPECT_GT(Count(second, highlight), static_cast<int>(second.size()) / 2);
  EXPECT_GT(Count(second, GetSysColor(COLOR_HIGHLIGHTTEXT)), 0);
}

TEST_F(WindowPaint, MultiLineEditHighlightsItsSelectionLineByLine) {
  HWND top = Top(220, 160);
  HWND edit = Child(top, u"EDIT", u"abc\r\ndefgh\r\nij", ES_MULTILINE | ES_NOHIDESEL | WS_BORDER,
                    10, 10, 200, 80, 1);
  // Words wrap in a narrow one: the last word goes to the second line.
  HWND narrow = Child(top, u"EDIT", u"iii WWWWWWWW", ES_MULTILINE | ES_NOHIDESEL | WS_BORDER, 10,
                      95, 40, 50, 2);
  // The controls draw in the GUI font when given none.
  HDC dc = GetDC(edit);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(edit, dc);
  const LONG lh = tm.tmHeight;
  ASSERT_GT(lh, 0);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // Text starts inside the border, a pixel down.
  auto line = [&](HWND w, int i, LONG right) {
    return Count(Pixels(w, RECT{1, 2 + i * lh + 1, right, 2 + (i + 1) * lh - 1}), highlight);
  };
  SendMessageW(edit, EM_SETSEL, 6, 13);  // "efgh", the break, "i"
  PaintAll(top);
  EXPECT_EQ(0, line(edit, 0, 198));
  EXPECT_GT(line(edit, 1, 198), 0);
  EXPECT_GT(line(edit, 2, 198), 0);
  // Only the start of the third line: "i", not "j".
  const std::vector<COLORREF> third = Pixels(edit, RECT{1, 2 + 2 * lh + 1, 198, 2 + 3 * lh - 1});
  EXPECT_LT(Count(third, highlight), static_cast<int>(third.size()) / 10);
  SendMessageW(narrow, EM_SETSEL, 4, 12);
  PaintAll(top);
  EXPECT_EQ(0, line(narrow, 0, 38));
  EXPECT_GT(line(narrow, 1, 38), 0);
}

TEST_F(WindowPaint, TreeLinesJoinChildrenToTheirParents) {
  auto insert = [](HWND tree, HTREEITEM parent, const char16_t* text) {
    TVINSERTSTRUCTW in{};
    in.hParent = parent;
    in.hInsertAfter = TVI_LAST;
    in.item.mask = TVIF_TEXT;
    in.item.pszText = const_cast<LPWSTR>(text);
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
  };
  HWND top = Top(400, 120);
  HWND lined = Child(top, u"SysTreeView32", u"", TVS_HASLINES | TVS_LINESATROOT, 0, 0, 150, 100, 1);
  HWND plain = Child(top, u"SysTreeView32", u"", TVS_LINESATROOT, 200, 0, 150, 100, 2);
  for (HWND tree : {lined, plain}) {
    HTREEITEM root = insert(tree, TVI_ROOT, u"Paper");
    insert(tree, root, u"A4");
    insert(tree, root, u"Letter");
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
  }
  PaintAll(top);
  const COLORREF shade = GetSysColor(COLOR_BTNSHADOW);
  // Rows of 3 items; the level-1 column is at 24 (a level is 16 pixels,
  // the root level's lines at 8).
  RECT row{};
  HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageW(lined, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  std::memcpy(&row, &root, sizeof root);
  ASSERT_TRUE(SendMessageW(lined, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&row)));
  const LONG rh = row.bottom - row.top;
  ASSERT_GT(rh, 0);
  auto column = [&](HWND tree, LONG x, LONG y0, LONG y1) {
    return Count(Pixels(tree, RECT{x, y0, x + 1, y1}), shade);
  };
  // Through the first child's row down to the second's middle, not beyond.
  EXPECT_GT(column(lined, 24, rh, 2 * rh), rh / 2 - 1);
  const LONG last_middle = (2 * rh + 3 * rh) / 2;
  EXPECT_GT(column(lined, 24, 2 * rh, last_middle), 0);
  EXPECT_EQ(0, column(lined, 24, last_middle + 1, 3 * rh + 4));
  // The root has no sibling below: its own line stops at its middle.
  EXPECT_EQ(0, column(lined, 8, rh, 3 * rh));
  // A horizontal stub from the line to each child.
  const LONG middle = (rh + 2 * rh) / 2;
  EXPECT_GT(Count(Pixels(lined, RECT{24, middle, 32, middle + 1}), shade), 2);
  // Without TVS_HASLINES, none (texts start right of these columns).
  EXPECT_EQ(0, Count(Pixels(plain, RECT{0, 0, 16, 3 * rh}), shade));
  EXPECT_EQ(0, Count(Pixels(plain, RECT{16, rh, 32, 3 * rh}), shade));
}

class WindowPaintWithoutFonts : public WindowPaint {
 protected:
  WindowPaintWithoutFonts() { with_fonts_ = false; }
};

TEST_F(WindowPaintWithoutFonts, PictureNeedsFonts) {
  HWND top = Top(20, 20);
  std::vector<uint8_t> png;
  std::string error;
  EXPECT_FALSE(platform::gdi::WindowPicture(top, &png, &error));
  EXPECT_EQ("no fonts in the machine root; run tavo machine init", error);
  EXPECT_TRUE(png.empty());
}

}  // namespace
}  // namespace tavo_test
