/*
 * Keeps one bitmap for each top-level window and hands out the contexts that draw on it. A context
 * starts in NewWindowDc, which checks the window and has SurfaceOf make or remake the bitmap;
 * Place then finds the origin and visible region, and SetTarget ties them to the context. The
 * window system calls in through the kProvider table, with default painting arriving at
 * ProviderDefaultPaint. The map of surfaces is shared between threads under g_mutex, while the
 * stack of windows being painted is per thread. A BeginPaint that gave a context needs its
 * EndPaint, which frees the context and takes the window off that stack.
 */
#include "platform/gdi/window_paint.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/classic_look.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/sys_colors.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint_provider.h"
#include "platform/user/window.h"

namespace platform::gdi {
namespace {

// One bitmap with the palette it was made with. The record owns both handles; FreeSurface gives
// them back.
struct WindowSurfaceRecord {
  HSURF surface = nullptr;
  HPALETTE palette = nullptr;
  SIZEL size{};
  POINT client{};  // the client area's origin on the surface
};

// Guards the map below. It is not recursive, so nothing that takes it may be called while it is
// held.
std::mutex g_mutex;
// The map is allocated once and not destroyed at exit, so a window that goes away during shutdown
// still finds it.
std::map<HWND, WindowSurfaceRecord>& Surfaces() {
  static auto* surfaces = new std::map<HWND, WindowSurfaceRecord>;
  return *surfaces;
}

// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so one of these bits alone is enough for a
// frame.
bool HasFrame(HWND top) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(top, GWL_STYLE));
  const DWORD ex = static_cast<DWORD>(GetWindowLongW(top, GWL_EXSTYLE));
  return (style & (WS_CAPTION | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) != 0 ||
         (ex & WS_EX_DLGMODALFRAME) != 0;
}

// Both bits of WS_CAPTION have to be set: a window with WS_BORDER alone gets a frame but no
// caption bar.
bool HasCaption(HWND top) {
  return (static_cast<DWORD>(GetWindowLongW(top, GWL_STYLE)) & WS_CAPTION) == WS_CAPTION;
}

// Clears the record after freeing, so a second call on it does nothing. For a record in the map
// the caller holds g_mutex.
void FreeSurface(WindowSurfaceRecord* r) {
  if (r->surface != nullptr) EngDeleteSurface(r->surface);
  if (r->palette != nullptr) EngDeletePalette(r->palette);
  *r = {};
}

// The top-level window's surface, made (or made again) for its size.
WindowSurfaceRecord* SurfaceOf(HWND top) {
  RECT client;
  if (!GetClientRect(top, &client)) return nullptr;
  const LONG frame = HasFrame(top) ? GetSystemMetrics(SM_CXDLGFRAME) : 0;
  const LONG caption = HasCaption(top) ? GetSystemMetrics(SM_CYCAPTION) : 0;
  // With a frame of 3 and a caption of 19, a client area of 200 by 100 gives a surface of 206 by
  // 125 with the client area at (3, 22). An empty client area still gives a bitmap of at least one
  // pixel each way.
  const SIZEL size{std::max<LONG>(1, client.right + 2 * frame),
                   std::max<LONG>(1, client.bottom + 2 * frame + caption)};
  std::lock_guard<std::mutex> lock(g_mutex);
  WindowSurfaceRecord& r = Surfaces()[top];
  // The record is used after the lock is dropped. Map nodes do not move when other windows come
  // and go, so the pointer holds until this window's own entry is erased.
  if (r.surface != nullptr && r.size.cx == size.cx && r.size.cy == size.cy) return &r;
  FreeSurface(&r);
  // The palette comes first because NewDisplayPalette may change bpp, and bpp then picks the
  // bitmap's format.
  ULONG bpp = 32;
  r.palette = NewDisplayPalette(&bpp);
  r.surface = reinterpret_cast<HSURF>(
      EngCreateBitmap(size, 0, bpp == 8 ? BMF_8BPP : BMF_32BPP, BMF_TOPDOWN, nullptr));
  // If either half is missing, both are freed and the entry is erased, so WindowSurface finds no
  // half-made record and the next call starts afresh.
  if (r.surface == nullptr || r.palette == nullptr) {
    FreeSurface(&r);
    Surfaces().erase(top);
    return nullptr;
  }
  r.size = size;
  r.client = POINT{frame, frame + caption};
  return &r;
}

RECTL Offset(const RECT& r, POINT by) {
  return RECTL{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

// Where a window's client area lies on its top-level window's surface and
// the part of it that is visible there.
bool Place(HWND window, POINT base, POINT* origin, Region* visible) {
  const HWND top = GetAncestor(window, GA_ROOT);
  // Cut to each parent's client area, as IsWindowDrawn cuts it: a window
  // of no size or outside its parents paints nothing, and the window lines
  // call it hidden.
  POINT at{0, 0};
  RECT shown{};
  // On false, origin and visible are left as the caller set them.
  if (!user::ClientAreaInTop(window, &at, &shown)) return false;
  *origin = POINT{base.x + at.x, base.y + at.y};
  Region v = Region::FromRect(Offset(shown, base));
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  // Takes another window's whole client rectangle out of the visible region. Its corner is mapped
  // to the top-level window and then moved by base onto the surface: a sibling at (10, 10) of 50
  // by 20 with base (3, 22) removes (13, 32) to (63, 52). Hidden windows cover nothing.
  auto cut = [&](HWND other) {
    if (!IsWindowVisible(other)) return;
    RECT r;
    GetClientRect(other, &r);
    POINT oat{0, 0};
    MapWindowPoints(other, top, &oat, 1);
    v = SubtractRegion(v, Region::FromRect(Offset(r, POINT{base.x + oat.x, base.y + oat.y})));
  };
  if (style & WS_CLIPSIBLINGS) {
    // Siblings above it in the z-order come first in the list.
    if (HWND parent = GetParent(window)) {
      // The walk stops at the window itself, so the siblings below it in the z-order take nothing
      // away.
      for (HWND s = GetWindow(parent, GW_CHILD); s != nullptr && s != window;
           s = GetWindow(s, GW_HWNDNEXT))
        cut(s);
    }
  }
  if (style & WS_CLIPCHILDREN) {
    for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) cut(c);
  }
  *visible = v;
  return true;
}

// A new context of a window on its top-level window's surface, not pointed
// at it yet; null with the last error set.
DcRecord* NewWindowDc(HWND window, HWND* top, WindowSurfaceRecord** surface) {
  // The surface is made before the context, so a failure there leaves no context to free.
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  *top = GetAncestor(window, GA_ROOT);
  *surface = SurfaceOf(*top);
  if (*surface == nullptr) return nullptr;
  DcRecord* dc = NewDc(DcRecord::Kind::kWindow);
  if (dc != nullptr) dc->window = window;
  return dc;
}

// The whole window is given only when the window is its own top-level window; a child that asks
// for it gets its client area, cut by Place.
HDC WindowContext(HWND window, bool whole) {
  HWND top = nullptr;
  WindowSurfaceRecord* r = nullptr;
  DcRecord* dc = NewWindowDc(window, &top, &r);
  if (dc == nullptr) return nullptr;
  dc->whole_window = whole && window == top;
  if (dc->whole_window) {
    SetTarget(dc, r->surface, r->palette, POINT{0, 0},
              Region::FromRect(RECTL{0, 0, r->size.cx, r->size.cy}));
  } else {
    POINT origin{0, 0};
    Region visible;
    // The answer is not needed: when Place fails, the context is still made, with the origin and
    // region set just above.
    Place(window, r->client, &origin, &visible);
    SetTarget(dc, r->surface, r->palette, origin, visible);
  }
  return dc;
}

// Makes a context whose (0, 0) is the corner of area, which is given in the window's client
// coordinates. It is clipped to the top-level client area only, not to the window's parents or
// siblings, so a popup can lie over its neighbours.
HDC PopupContext(HWND window, const RECT& area) {
  HWND top = nullptr;
  WindowSurfaceRecord* r = nullptr;
  DcRecord* dc = NewWindowDc(window, &top, &r);
  if (dc == nullptr) return nullptr;
  POINT at{0, 0};
  MapWindowPoints(window, top, &at, 1);
  // With the client area at (3, 22), a window at (10, 20) and an area starting at (0, 21), the
  // origin is (13, 63).
  const POINT origin{r->client.x + at.x + area.left, r->client.y + at.y + area.top};
  RECT top_client;
  GetClientRect(top, &top_client);
  const Region visible =
      Region::FromRect(Offset(RECT{0, 0, area.right - area.left, area.bottom - area.top}, origin))
          .Intersect(Region::FromRect(Offset(top_client, r->client)));
  SetTarget(dc, r->surface, r->palette, origin, visible);
  return dc;
}

// The desktop's context draws on one screen-sized surface the process keeps.
HDC DesktopContext() {
  // The initialiser runs once for the process, so the screen size and colour depth are those of
  // the first call, and so is a failure to make the bitmap.
  static WindowSurfaceRecord* desktop = [] {
    auto* r = new WindowSurfaceRecord;
    ULONG bpp = 32;
    r->palette = NewDisplayPalette(&bpp);
    r->size = SIZEL{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    r->surface = reinterpret_cast<HSURF>(
        EngCreateBitmap(r->size, 0, bpp == 8 ? BMF_8BPP : BMF_32BPP, BMF_TOPDOWN, nullptr));
    return r;
  }();
  if (desktop->surface == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DcRecord* dc = NewDc(DcRecord::Kind::kDisplay);
  if (dc == nullptr) return nullptr;
  SetTarget(dc, desktop->surface, desktop->palette, POINT{0, 0},
            Region::FromRect(RECTL{0, 0, desktop->size.cx, desktop->size.cy}));
  return dc;
}

// A null window means the desktop, as in GetDC.
HDC ProviderGetDc(HWND window, bool whole) {
  return window == nullptr ? DesktopContext() : WindowContext(window, whole);
}

int ProviderReleaseDc(HWND /*window*/, HDC hdc) {
  if (!IsLiveDc(hdc)) return 0;
  DcRecord* dc = hdc;
  // Memory contexts and those with a surface of their own were not made by ProviderGetDc; they are
  // refused here and stay alive.
  if (dc->kind == DcRecord::Kind::kMemory || dc->own_surface != nullptr) return 0;
  FreeDc(dc);
  return 1;
}

bool ProviderIsDc(HDC hdc) { return IsLiveDc(hdc); }

// Only top-level windows have an entry, so for a child this finds nothing and returns.
void ProviderWindowDestroyed(HWND window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Surfaces().find(window);
  if (it == Surfaces().end()) return;
  FreeSurface(&it->second);
  Surfaces().erase(it);
}

HFONT ProviderDialogFont(std::u16string_view face, int points) {
  LOGFONTW lf{};
  // A negative height asks for the character height, not the cell height. 8 points at 96 dots per
  // inch are 8 * 96 / 72, rounded to 11 pixels, so lfHeight is -11.
  lf.lfHeight = -MulDiv(points, 96, 72);
  lf.lfWeight = FW_NORMAL;
  // A long name is cut to leave one unit free; lf starts zeroed, so that unit ends the string.
  const size_t n = std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1));
  std::copy_n(face.begin(), n, lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  // Kept for the process, as the window system keeps its dialog fonts.
  if (GdiObject* o = LookupObject(font, OBJ_FONT)) o->stock = true;
  return font;
}

// The frame and caption of a top-level window in the classic look.
void PaintFrame(HWND top) {
  if (!HasFrame(top)) return;
  HDC dc = GetWindowDC(top);
  if (dc == nullptr) return;
  // GetWindowDC has just found or made this surface, so this call gets the same record, whose size
  // and client origin lay out the frame.
  WindowSurfaceRecord* r = SurfaceOf(top);
  RECT all{0, 0, r->size.cx, r->size.cy};
  // The fill covers the whole surface, client area included, so the frame has to be painted before
  // the window's content.
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &all, EDGE_RAISED, BF_RECT);
  if (HasCaption(top)) {
    const LONG frame = GetSystemMetrics(SM_CXDLGFRAME);
    // The bar ends one pixel above the client area, leaving a line of the face colour between
    // them. With a frame of 3 and a caption of 19 it runs from row 3 up to, but not including, row
    // 21.
    RECT bar{frame, frame, r->size.cx - frame, r->client.y - 1};
    const bool active = GetActiveWindow() == top;
    FillRect(dc, &bar, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = 700;
    HFONT bold = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, bold);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    WCHAR title[256];
    const int n = GetWindowTextW(top, title, 256);
    RECT text = bar;
    text.left += 4;
    DrawTextW(dc, title, n, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The old font goes back first, because a font should not be deleted while it is selected into
    // a context.
    SelectObject(dc, old);
    DeleteObject(bold);
  }
  ReleaseDC(top, dc);
}

// Answers true when the message was dealt with and result is set; other messages answer false and
// leave result alone.
bool ProviderDefaultPaint(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                          LRESULT* result) {
  switch (message) {
    case WM_NCPAINT:
      // A top-level window, owned or not: an owned pop-up's GetParent names
      // its owner, but it draws its own frame and caption.
      if (GetAncestor(window, GA_ROOT) == window) PaintFrame(window);
      *result = 0;
      return true;
    // The 1 tells BeginPaint, which sends this message, that the background is done, so fErase
    // stays FALSE.
    case WM_ERASEBKGND:
      *result = EraseBackground(window, reinterpret_cast<HDC>(wparam)) ? 1 : 0;
      return true;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      *result =
          reinterpret_cast<LRESULT>(DefaultControlColor(message, reinterpret_cast<HDC>(wparam)));
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (dc != nullptr) PaintControl(window, dc);
      EndPaint(window, &ps);
      *result = 0;
      return true;
    }
    // The caller supplies the context, so there is no BeginPaint here and the update region is not
    // touched.
    case WM_PRINTCLIENT:
      PaintControl(window, reinterpret_cast<HDC>(wparam));
      *result = 0;
      return true;
  }
  (void)lparam;
  return false;
}

HICON ProviderIcon(const void* data, size_t size) {
  std::string why;
  return IconFromPackedDib(data, size, &why, true);
}

void* ProviderSelectFont(HDC dc, HFONT font) { return SelectObject(dc, font); }

// Starts a capture on a memory context as large as the window's client area. The strings gather in
// the record's texts until EndTextCapture collects them, so each context returned here has to be
// passed there.
HDC BeginTextCapture(HWND window) {
  RECT r{};
  if (!GetClientRect(window, &r)) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return nullptr;
  HBITMAP bitmap =
      CreateBitmap(std::max<LONG>(r.right, 1), std::max<LONG>(r.bottom, 1), 1, 32, nullptr);
  DcRecord* record = LookupDc(dc);
  // Nothing is selected yet, so the context and the bitmap can be deleted separately.
  if (bitmap == nullptr || record == nullptr) {
    DeleteDC(dc);
    if (bitmap != nullptr) DeleteObject(bitmap);
    return nullptr;
  }
  SelectObject(dc, bitmap);
  record->capturing = true;
  record->capture_bitmap = bitmap;
  return dc;
}

std::vector<std::u16string> EndTextCapture(HDC dc) {
  DcRecord* record = LookupDc(dc);
  if (record == nullptr) return {};
  // The texts and the bitmap handle are taken out first, since the record goes away with the
  // context. The bitmap is deleted after the context, when it can no longer be selected there.
  std::vector<std::u16string> texts = std::move(record->texts);
  // The owner may have left a bitmap of its own selected: that one stays
  // the owner's.
  HBITMAP own = record->capture_bitmap;
  DeleteDC(dc);
  DeleteObject(own);
  return texts;
}

// The entries are matched by position, so their order has to follow the fields of PaintProvider.
const user::PaintProvider kProvider = {
    ProviderGetDc,           ProviderReleaseDc,  ProviderIsDc,  ProviderDefaultPaint,
    ProviderWindowDestroyed, ProviderDialogFont, ProviderIcon,  PopupContext,
    ProviderSelectFont,      BeginTextCapture,   EndTextCapture};

// Installed when the library is loaded.
const bool kInstalled = [] {
  InstallPaintProvider();
  return true;
}();

}  // namespace

void InstallPaintProvider() { user::SetPaintProvider(&kProvider); }

// Only looks up: it does not make a surface, and either out parameter may be null.
HSURF WindowSurface(HWND top, HPALETTE* palette, POINT* client_origin) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Surfaces().find(top);
  if (it == Surfaces().end()) return nullptr;
  if (palette != nullptr) *palette = it->second.palette;
  if (client_origin != nullptr) *client_origin = it->second.client;
  return it->second.surface;
}

bool WindowPicture(HWND window, std::vector<uint8_t>* png, std::string* error) {
  if (!IsWindow(window)) {
    *error = "no window to picture";
    return false;
  }
  if (MachineFonts()->faces.empty()) {
    *error = "no fonts in the machine root; run tavo machine init";
    return false;
  }
  const HWND top = GetAncestor(window, GA_ROOT);
  // Making the surface now separates running out of memory from a window that disappears during
  // painting, which is caught below.
  if (SurfaceOf(top) == nullptr) {
    *error = "no memory for the window's picture";
    return false;
  }
  RedrawWindow(top, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // A dropped list lies over the windows below its combo: painted last.
  std::vector<HWND> dropped;
  // A stack stands in for recursion. The next sibling is pushed before the first child, so a
  // window's children are visited before its siblings, and a hidden window drops only its own
  // subtree.
  std::vector<HWND> walk{GetWindow(top, GW_CHILD)};
  while (!walk.empty()) {
    const HWND w = walk.back();
    walk.pop_back();
    if (w == nullptr) continue;
    walk.push_back(GetWindow(w, GW_HWNDNEXT));
    if (!IsWindowVisible(w)) continue;
    walk.push_back(GetWindow(w, GW_CHILD));
    // A class name longer than 15 characters is cut, which cannot turn it into a match for the
    // eight letters of COMBOBOX.
    WCHAR name[16] = {};
    if (GetClassNameW(w, name, 16) > 0 && WStrIEqual(std::u16string_view(name), u"COMBOBOX") &&
        SendMessageW(w, CB_GETDROPPEDSTATE, 0, 0))
      dropped.push_back(w);
  }
  for (HWND w : dropped) {
    // Painting runs window procedures, which may destroy windows collected earlier, so each handle
    // is checked again.
    if (IsWindow(w)) RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
  HPALETTE palette = nullptr;
  // Looked up afresh because painting may have remade or removed the surface.
  HSURF surface = WindowSurface(top, &palette, nullptr);
  if (surface == nullptr) {
    *error = "the window went away while it was painted";
    return false;
  }
  // A 32-bit surface's fourth byte is no alpha: the picture is its colours,
  // copied to 24 bits.
  SurfaceState state;
  QuerySurface(surface, &state);
  if (state.format != BMF_32BPP) return WritePng(surface, palette, png, error);
  HSURF rgb =
      reinterpret_cast<HSURF>(EngCreateBitmap(state.size, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
  SURFOBJ* dst = rgb != nullptr ? EngLockSurface(rgb) : nullptr;
  SURFOBJ* src = EngLockSurface(surface);
  RECTL all{0, 0, state.size.cx, state.size.cy};
  POINTL at{0, 0};
  const bool copied =
      dst != nullptr && src != nullptr && EngCopyBits(dst, src, nullptr, nullptr, &all, &at);
  // Both locks are given back before the copy is encoded and deleted.
  if (src != nullptr) EngUnlockSurface(src);
  if (dst != nullptr) EngUnlockSurface(dst);
  const bool written = copied && WritePng(rgb, palette, png, error);
  // When the copy worked, WritePng was given error to fill in, so it is set here only for a failed
  // copy.
  if (!copied) *error = "no memory for the window's picture";
  if (rgb != nullptr) EngDeleteSurface(rgb);
  return written;
}

// The windows of this thread between their BeginPaint and EndPaint.
thread_local std::vector<HWND> t_painting;

// Whether a window's area is still to be painted over by an ancestor that
// is painting now and does not clip its children: what the window draws
// now is covered by the ancestor's background, so the window keeps its
// update region and is painted again after it.
bool UnderAPaintingAncestor(HWND window) {
  for (HWND a = GetAncestor(window, GA_PARENT); a != nullptr; a = GetAncestor(a, GA_PARENT)) {
    // An ancestor that clips its children does not end the search, since one further up may still
    // paint over the window.
    if (std::find(t_painting.begin(), t_painting.end(), a) == t_painting.end()) continue;
    if ((static_cast<DWORD>(GetWindowLongW(a, GWL_STYLE)) & WS_CLIPCHILDREN) == 0) return true;
  }
  return false;
}

}  // namespace platform::gdi

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (paint == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *paint = {};
  RECT update{};
  bool erase = false;
  const bool pending = platform::user::UpdateState(window, &update, &erase);
  HDC hdc = platform::gdi::WindowContext(window, false);
  // Returning here leaves the update region pending and the window off the painting stack.
  if (hdc == nullptr) return nullptr;
  DcRecord* dc = hdc;
  // Drawing stays inside what was invalid.
  dc->paint = platform::gdi::Region::FromRect(platform::gdi::Offset(update, dc->origin));
  // Parents are painted before their children: a child painted from inside
  // its parent's painting (a page painting a label on its own erase) is
  // painted once more when its turn comes.
  if (!platform::gdi::UnderAPaintingAncestor(window)) platform::user::ClearUpdate(window);
  // Pushed before WM_ERASEBKGND is sent, so that a child painted from inside that message sees
  // this window as painting.
  platform::gdi::t_painting.push_back(window);
  paint->hdc = hdc;
  paint->rcPaint = pending ? update : RECT{0, 0, 0, 0};
  paint->fErase = FALSE;
  if (pending && erase) {
    // An answer of 0 means that nobody erased the background, and fErase then leaves it to the
    // caller.
    paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
  }
  return hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  std::vector<HWND>& painting = platform::gdi::t_painting;
  // The search runs from the end, so nested painting of one window removes the innermost entry: A,
  // B, A becomes A, B. std::next(at).base() is the forward iterator to the element that at refers
  // to. This comes before the check of paint, so the entry goes even when the call then answers
  // FALSE.
  if (auto at = std::find(painting.rbegin(), painting.rend(), window); at != painting.rend())
    painting.erase(std::next(at).base());
  if (paint == nullptr || !platform::gdi::IsLiveDc(paint->hdc)) return FALSE;
  platform::gdi::FreeDc(paint->hdc);
  return TRUE;
}

HDC GetWindowDC(HWND window) { return platform::gdi::WindowContext(window, true); }

// Works on the region's bounding box, so an L-shaped region invalidates the whole rectangle round
// it. A null region means the whole window.
BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase) {
  if (region == nullptr) return InvalidateRect(window, nullptr, erase);
  RECT box;
  if (GetRgnBox(region, &box) == ERROR) return FALSE;
  return InvalidateRect(window, &box, erase);
}

BOOL ValidateRgn(HWND window, HRGN region) {
  if (region == nullptr) return ValidateRect(window, nullptr);
  RECT box;
  // ERROR means that the handle is no region, and nothing is validated.
  if (GetRgnBox(region, &box) == ERROR) return FALSE;
  return ValidateRect(window, &box);
}

int GetUpdateRgn(HWND window, HRGN region, BOOL erase) {
  RECT r{};
  // GetUpdateRect also answers FALSE for a live window with nothing to update; only a bad handle
  // is an error, and the live window goes on to give an empty region.
  if (!GetUpdateRect(window, &r, erase) && !IsWindow(window)) return ERROR;
  if (!SetRectRgn(region, r.left, r.top, r.right, r.bottom)) return ERROR;
  return r.right > r.left && r.bottom > r.top ? SIMPLEREGION : NULLREGION;
}
