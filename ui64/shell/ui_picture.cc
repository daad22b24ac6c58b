/*
 * Draws pictures as stacks of bitmap layers, taken from module resources, from a file or from a
 * preview bitmap left in the state block, and also adjusts colours. UiBeginPicture switches
 * composition on, the first layer drawn after it makes a shared memory DC, later layers go into
 * that DC, and UiEndPicture copies the result out and frees it. A base layer also records its size
 * in the state block, which later layers and UiEndPicture use in place of the caller's rectangle.
 * Other layers are combined through black and white masks built from a resource's colour table.
 */
#include "ui64/shell/ui_picture.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/memory.h"
#include "platform/files/file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dib_check.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/system/module.h"
#include "platform/system/shell.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/window.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_draw.h"
#include "ui64/shell/ui_picture_positions.h"

// The last field picks the module: 1 for the image module, 0 for the resource module, so 6228
// comes from the resource module and 6229 from the image module. The rows do not overlap and
// together cover 6001 to 10000. The search stops at first_id 0, so a new row must stand before the
// closing one.
const UiPictureRange kUiPictureRanges[] = {
    {8213, 10000, 1}, {6001, 6228, 0}, {6239, 6400, 0}, {7955, 7972, 0}, {7983, 7999, 0},
    {8101, 8169, 0},  {8184, 8212, 0}, {6229, 6238, 1}, {6401, 7954, 1}, {7973, 7982, 1},
    {8000, 8100, 1},  {8170, 8183, 1}, {0, 0, 0},
};

namespace {

constexpr uint32_t kLayerBase = kUiLayerBase;
constexpr DWORD kFileChunk = 16384;
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;

// Accepts drive-letter paths only; other strings are taken as resource names. The integer test
// must come before the characters are read, because a small id is not a readable address, and
// source[0] is tested first so that an empty string is not read beyond its end.
bool IsPath(LPCWSTR source) {
  return source != nullptr && !IS_INTRESOURCE(source) && source[0] != 0 && source[1] == u':';
}

// Meaningful only for sources that pass IS_INTRESOURCE; a real pointer would lose its upper half
// here.
uint32_t SourceId(LPCWSTR source) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(source));
}

// A bitmap's size; 0 x 0 for none.
SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

// A memory DC compatible with `dc` holding a new bitmap of w x h.
struct Work {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  // What the DC held before. It doubles as the success mark: it stays null when the DC, the bitmap
  // or the selection failed.
  HGDIOBJ previous = nullptr;
  Work(HDC like, LONG w, LONG h) {
    dc = CreateCompatibleDC(like);
    // The bitmap is made from `like` and not from the new DC, which starts out with a 1 x 1
    // monochrome bitmap and would yield a monochrome one. Sizes below 1 are raised to 1 so that an
    // empty area still gets a bitmap of the right format.
    bitmap = dc != nullptr
                 ? CreateCompatibleBitmap(like, std::max<LONG>(w, 1), std::max<LONG>(h, 1))
                 : nullptr;
    if (bitmap != nullptr) previous = SelectObject(dc, bitmap);
  }
  // A DC holding an existing bitmap (not owned).
  explicit Work(HBITMAP held) {
    dc = CreateCompatibleDC(nullptr);
    if (dc != nullptr) previous = SelectObject(dc, held);
  }
  ~Work() {
    // The old object goes back first, because GDI does not delete a bitmap that is still selected.
    // For a held bitmap this also leaves it free for its owner, so a Work must be destroyed before
    // the Layer whose bitmap it holds.
    if (dc != nullptr) {
      SelectObject(dc, previous);
      DeleteDC(dc);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  bool ok() const { return dc != nullptr && previous != nullptr; }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
};

// A layer: its bitmap and, for a resource, the checked DIB behind it.
struct Layer {
  // Owned by the layer and deleted with it, whichever source it came from.
  HBITMAP bitmap = nullptr;
  // Points into the loaded module's resource data; it is not freed here and stays null for files
  // and previews.
  const BITMAPINFOHEADER* dib = nullptr;
  size_t dib_size = 0;
  platform::gdi::DibLayout layout;
  // Distance in bytes from the start of `dib` to its pixels.
  uint64_t bits_offset = 0;
  bool from_file = false;
  SIZE size{};
  ~Layer() {
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  // True when the layer has a colour table to remap, which is what the mask and recolouring steps
  // work on. Files and previews have no `dib`, so they never count as indexed.
  bool Indexed() const { return dib != nullptr && layout.bpp <= 8 && !layout.colors.empty(); }
  // Valid only while `dib` is set.
  const void* Bits() const { return reinterpret_cast<const BYTE*>(dib) + bits_offset; }
};

// Returns the resource's own memory, valid as long as the module stays loaded, or null when any
// step fails. `size` is written only on success, so callers start it at 0.
const BITMAPINFOHEADER* CheckedResource(HMODULE module, LPCWSTR name, size_t* size) {
  if (module == nullptr) return nullptr;
  HRSRC found = FindResourceW(module, name, RT_BITMAP);
  HGLOBAL data = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* bytes = data != nullptr ? LockResource(data) : nullptr;
  if (bytes == nullptr) return nullptr;
  const DWORD n = SizeofResource(module, found);
  platform::gdi::DibLayout layout;
  uint64_t offset = 0;
  std::string why;
  // The parse is bounded by the resource's size and serves purely as a check here; LoadLayer
  // parses again to keep the layout.
  if (!platform::gdi::ParsePackedDib(bytes, n, &layout, &offset, &why)) return nullptr;
  if (size != nullptr) *size = n;
  return static_cast<const BITMAPINFOHEADER*>(bytes);
}

// Loads the layer's bitmap (and DIB for resources); false when none.
bool LoadLayer(StgContext* ctx, LPCWSTR source, Layer* layer) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (source == nullptr) {
    if (block == nullptr || block->preview_bitmap == nullptr) return false;
    // Ownership passes from the state block to the layer, so a preview bitmap is drawn once and a
    // second draw finds none.
    layer->bitmap = block->preview_bitmap;
    block->preview_bitmap = nullptr;
  } else if (IS_INTRESOURCE(source)) {
    layer->dib = UiLoadPictureResource(ctx, SourceId(source), &layer->dib_size);
  } else if (IsPath(source)) {
    LONG w = 0;
    LONG h = 0;
    layer->bitmap = UiLoadBitmapFile(source, &w, &h);
    layer->from_file = true;
  } else {
    // A named resource is looked up in the image module alone; the id ranges apply to numbers
    // only.
    layer->dib = CheckedResource(UiLoadImageModule(ctx), source, &layer->dib_size);
  }
  if (layer->dib != nullptr) {
    std::string why;
    if (!platform::gdi::ParsePackedDib(layer->dib, layer->dib_size, &layer->layout,
                                       &layer->bits_offset, &why))
      return false;
    layer->bitmap = platform::gdi::BitmapFromPackedDib(layer->dib, layer->dib_size, &why);
  }
  if (layer->bitmap == nullptr) return false;
  layer->size = BitmapSize(layer->bitmap);
  // An empty bitmap counts as a failed load, so the drawing code can rely on both sides being at
  // least 1.
  return layer->size.cx > 0 && layer->size.cy > 0;
}

// The DIB of an indexed layer drawn with its colour table changed by `map`.
template <typename Map>
void DrawDibMapped(HDC dc, int x, int y, const Layer& layer, Map map) {
  const size_t colours = layer.layout.colors.size();
  // A fresh header and table are built because the resource itself must stay unchanged; the pixels
  // are shared. Sixteen colours take 40 + 16 * 4 = 104 bytes.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD));
  BITMAPINFOHEADER header = *layer.dib;
  // The source header may be a longer kind. With biSize cut to the plain header, GDI looks for the
  // table directly behind it, where it is written below.
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(info.data(), &header, sizeof(header));
  auto* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(header));
  for (size_t i = 0; i < colours; ++i) table[i] = map(layer.layout.colors[i]);
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(layer.size.cx), static_cast<DWORD>(layer.size.cy),
                    0, 0, 0, static_cast<UINT>(layer.size.cy), layer.Bits(),
                    reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
}

// The layer's bitmap copied into a picture of the destination's format,
// so the mask operations work on colours, not on palette indices.
bool CopyLayer(const Layer& layer, HDC picture) {
  // A resource's bits are drawn from the DIB itself: a bitmap of a
  // two-colour table would blit as a monochrome one, in the DC's colours.
  if (layer.dib != nullptr)
    return SetDIBitsToDevice(picture, 0, 0, static_cast<DWORD>(layer.size.cx),
                             static_cast<DWORD>(layer.size.cy), 0, 0, 0,
                             static_cast<UINT>(layer.size.cy), layer.Bits(),
                             reinterpret_cast<const BITMAPINFO*>(layer.dib), DIB_RGB_COLORS) != 0;
  // Files and previews have no DIB behind them, so their bitmap is selected and copied.
  Work source(layer.bitmap);
  return source.ok() &&
         BitBlt(picture, 0, 0, layer.size.cx, layer.size.cy, source.dc, 0, 0, SRCCOPY) != FALSE;
}

COLORREF ColourOf(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

// The channels are moved by name because the two types store them in opposite orders: COLORREF has
// red in its lowest byte, RGBQUAD starts with blue.
RGBQUAD QuadOf(COLORREF c) {
  RGBQUAD q{};
  q.rgbRed = GetRValue(c);
  q.rgbGreen = GetGValue(c);
  q.rgbBlue = GetBValue(c);
  return q;
}

// The transparent colour of an indexed layer: the key for 8 bits, the
// bottom-left pixel's for 4 bits (the high nibble of the first byte).
COLORREF KeyColour(const Layer& layer) {
  if (layer.layout.bpp == 4) {
    // Rows are normally stored bottom-up, so the bottom row comes first at offset 0; in a top-down
    // DIB it is the last one. A first byte of 0xD5 gives index 13.
    const uint64_t last_row =
        layer.layout.top_down ? (layer.layout.height - 1) * layer.layout.stride : 0;
    const BYTE first = static_cast<const BYTE*>(layer.Bits())[last_row];
    const size_t index = first >> 4;
    // An index beyond a short table falls through to the fixed key colour.
    if (index < layer.layout.colors.size()) return ColourOf(layer.layout.colors[index]);
  }
  return kUiPictureKey;
}

bool Monochrome(StgContext* ctx) {
  // The option is read only once the context has its block; without one the picture keeps its
  // colours.
  return ctx != nullptr && ctx->block != nullptr &&
         StgGetOptionCode(ctx, kStgIdMachineTypeColor) == 0;
}

// The adjusted palette drawn at (x, y): a base layer's colours.
void DrawAdjusted(StgContext* ctx, HDC dc, int x, int y, const Layer& layer) {
  const bool mono = Monochrome(ctx);
  DrawDibMapped(dc, x, y, layer, [&](const RGBQUAD& q) {
    return QuadOf(UiAdjustPictureColour(ctx, ColourOf(q), mono ? TRUE : FALSE));
  });
}

// The key-colour mask at the anchor: black where the layer is
// transparent, white elsewhere.
void DrawMask(HDC dc, int x, int y, const Layer& layer, COLORREF key) {
  DrawDibMapped(dc, x, y, layer, [&](const RGBQUAD& q) {
    // The match is exact and by colour, not by index, so several table entries of the key colour
    // all become transparent. Pixels outside the layer are not touched, which is why callers
    // blacken the surface first.
    return QuadOf(ColourOf(q) == key ? RGB(0, 0, 0) : RGB(255, 255, 255));
  });
}

// The theme functions of the built-in UxTheme module.
using OpenThemeFn = void* (*)(HWND, LPCWSTR);
using CloseThemeFn = HRESULT (*)(void*);
using DrawThemeFn = HRESULT (*)(void*, HDC, int, int, const RECT*, const RECT*);
using ThemeActiveFn = BOOL (*)();
constexpr int kTabPane = 9;

// Paints the page's themed tab pane into `pane` (w x h, the control's
// coordinates); false when the theme does not apply.
bool DrawThemePane(const StgDialogDef* page, const StgControlDef* control, HDC pane, LONG w, LONG h,
                   COLORREF background) {
  // Modal pages and layers without a page window get no themed pane; the caller then fills with
  // the plain background.
  if (page == nullptr || page->window == nullptr || (page->run_flags & kStgPageModal) != 0)
    return false;
  // A page with its own background colour must keep it, so the pane is used only over the standard
  // button face. 600 stands for version 6.0 of the common controls.
  if (background != GetSysColor(COLOR_BTNFACE) || UiGetCommonControlsVersion() < 600) return false;
  HMODULE theme_module = platform::LoadBuiltinModule(u"UxTheme.dll");
  if (theme_module == nullptr) return false;
  auto open = reinterpret_cast<OpenThemeFn>(GetProcAddress(theme_module, "OpenThemeData"));
  auto close = reinterpret_cast<CloseThemeFn>(GetProcAddress(theme_module, "CloseThemeData"));
  auto draw = reinterpret_cast<DrawThemeFn>(GetProcAddress(theme_module, "DrawThemeBackground"));
  auto active = reinterpret_cast<ThemeActiveFn>(GetProcAddress(theme_module, "IsThemeActive"));
  bool drawn = false;
  // The functions are looked up at run time, and the pane is drawn only if all four are there.
  if (open != nullptr && close != nullptr && draw != nullptr && active != nullptr) {
    void* theme = open(page->window, u"Tab");
    if (theme != nullptr) {
      if (active() == 1) {
        RECT area{};
        GetClientRect(page->window, &area);
        HWND target = control != nullptr && control->window != nullptr ? control->window : nullptr;
        RECT clip{0, 0, w, h};
        if (target != nullptr) {
          // The pane is as large as the page, but the DC uses the control's coordinates. On a 300
          // x 200 page, a control at (20, 30) gets the area (-20, -30, 280, 170), so its piece of
          // the pane lines up with the page around it.
          MapWindowPoints(page->window, target, reinterpret_cast<POINT*>(&area), 2);
          GetClientRect(target, &clip);
        }
        drawn = draw(theme, pane, kTabPane, 0, &area, &clip) >= 0;
      }
      // The theme must be closed before its module is released below.
      close(theme);
    }
  }
  FreeLibrary(theme_module);
  return drawn;
}

// The DC is borrowed; nothing is released through this type.
struct DrawTarget {
  HDC dc = nullptr;
  RECT rect{};
};

// Where a layer goes: the composed picture while one is under way.
DrawTarget ComposeTarget(UiStateBlock* block, HDC dc, const RECT& rect) {
  DrawTarget target{dc, rect};
  if (block == nullptr || block->compose != 1) return target;
  const LONG w = rect.right - rect.left;
  const LONG h = rect.bottom - rect.top;
  // The first layer fixes the size of the composed bitmap; later layers share it whatever their
  // own rectangle is.
  if (block->composed_dc == nullptr) {
    HDC composed = CreateCompatibleDC(dc);
    HBITMAP bitmap = composed != nullptr
                         ? CreateCompatibleBitmap(dc, std::max<LONG>(w, 1), std::max<LONG>(h, 1))
                         : nullptr;
    // Without a bitmap the layer is drawn straight to the caller's DC, and the next layer tries
    // again.
    if (bitmap == nullptr) {
      if (composed != nullptr) DeleteDC(composed);
      return target;
    }
    // UiEndPicture needs the previous bitmap to get the composed one out of the DC again.
    block->composed_previous = SelectObject(composed, bitmap);
    block->composed_dc = composed;
    // The picture starts from what is already on the destination, so transparent parts of the
    // first layer show it.
    BitBlt(composed, 0, 0, w, h, dc, rect.left, rect.top, SRCCOPY);
  }
  target.dc = block->composed_dc;
  // The composed picture has its origin at (0, 0): a caller's (10, 20, 110, 70) becomes (0, 0,
  // 100, 50).
  target.rect = {0, 0, w, h};
  return target;
}

void NoteLayer(LPCWSTR source, uint32_t flags, const RECT* rect) {
  // Only numbered resources are recorded; previews, paths and names leave no entry.
  if (source == nullptr || !IS_INTRESOURCE(source)) return;
  if (rect == nullptr) {
    UiNoteCall("UiDrawPictureLayer id=%u flags=0x%x", SourceId(source), flags);
  } else {
    UiNoteCall("UiDrawPictureLayer id=%u flags=0x%x rect=%d,%d,%d,%d", SourceId(source), flags,
               rect->left, rect->top, rect->right, rect->bottom);
  }
}

}  // namespace

// Called in pairs: sign 1 with the area's size finds the alignment point, sign -1 with the
// picture's size steps back to its top left corner. A picture 31 wide centred in 100 lands at 50 -
// 15 = 35. Right wins over horizontal centre and bottom over vertical centre; with no flag the
// anchor stays put.
POINT UiMoveLayerAnchor(POINT anchor, uint32_t flags, LONG w, LONG h, int sign) {
  if ((flags & kUiLayerRight) != 0) {
    anchor.x += sign * w;
  } else if ((flags & kUiLayerHCentre) != 0) {
    anchor.x += sign * (w / 2);
  }
  if ((flags & kUiLayerBottom) != 0) {
    anchor.y += sign * h;
  } else if ((flags & kUiLayerVCentre) != 0) {
    anchor.y += sign * (h / 2);
  }
  return anchor;
}

// --- Modules and bitmaps ------------------------------------------------------

HMODULE UiLoadImageModule(StgContext* ctx) {
  if (ctx == nullptr) return nullptr;
  // The handle is cached in the context, so callers must not free it. A failed load leaves it null
  // and is tried again on the next call.
  if (ctx->second_module == nullptr && ctx->ws != nullptr) {
    // The path is the driver directory's; its code never runs.
    LPCWSTR path = InstGetImageDllPath(ctx);
    if (path != nullptr && path[0] != 0)
      ctx->second_module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
  return ctx->second_module;
}

HMODULE UiFindPictureModule(StgContext* ctx, uint32_t id, bool* image) {
  const auto holds = [id](const UiPictureRange& row) {
    // Both sides are widened to 64 bits so that an id above the signed 32-bit range cannot turn
    // negative and match.
    return static_cast<int64_t>(id) >= row.first_id && static_cast<int64_t>(id) <= row.last_id;
  };
  bool in_table = false;
  for (const UiPictureRange* row = kUiPictureRanges; row->first_id != 0; ++row) {
    if (!holds(*row)) continue;
    in_table = true;
    HMODULE module = row->image_module != 0 ? UiLoadImageModule(ctx) : EnvLoadResourceModule(ctx);
    // A missing module is not replaced by the other one: the ranges do not overlap, so the loop
    // runs out and the function returns null with `image` unchanged.
    if (module == nullptr) continue;
    if (image != nullptr) *image = row->image_module != 0;
    return module;
  }
  // Ids of no range (the arrows, icons, small marks) are the resource
  // module's.
  if (in_table) return nullptr;
  if (image != nullptr) *image = false;
  return EnvLoadResourceModule(ctx);
}

const BITMAPINFOHEADER* UiLoadPictureResource(StgContext* ctx, uint32_t id, size_t* size) {
  // A resource number has 16 bits; without this test 0x12345 would be cut to 0x2345 and load
  // another picture.
  if (id == 0 || id > 0xffff) return nullptr;
  return CheckedResource(UiFindPictureModule(ctx, id), MAKEINTRESOURCEW(static_cast<WORD>(id)),
                         size);
}

// The caller owns the bitmap and must delete it.
HBITMAP UiLoadPictureBitmap(StgContext* ctx, uint32_t id) {
  size_t size = 0;
  const BITMAPINFOHEADER* dib = UiLoadPictureResource(ctx, id, &size);
  std::string why;
  return dib != nullptr ? platform::gdi::BitmapFromPackedDib(dib, size, &why) : nullptr;
}

// Goes straight to the image module without consulting the id ranges; the caller owns the result.
HBITMAP UiLoadImageModuleBitmap(StgContext* ctx, LPCWSTR name) {
  size_t size = 0;
  const BITMAPINFOHEADER* dib = CheckedResource(UiLoadImageModule(ctx), name, &size);
  std::string why;
  return dib != nullptr ? platform::gdi::BitmapFromPackedDib(dib, size, &why) : nullptr;
}

void UiDrawResourceIcon(StgContext* ctx, HDC dc, int x, int y, uint32_t icon_id) {
  if (dc == nullptr) return;
  HMODULE module = EnvLoadResourceModule(ctx);
  if (module == nullptr) return;
  // LoadIconW returns a shared icon, so it must not be destroyed after drawing.
  HICON icon = LoadIconW(module, MAKEINTRESOURCEW(static_cast<WORD>(icon_id & 0xffff)));
  if (icon != nullptr) DrawIcon(dc, x, y, icon);
}

void UiDrawResourceIconInWindow(StgContext* ctx, HWND window, uint32_t icon_id) {
  if (window == nullptr) return;
  HDC dc = GetDC(window);
  if (dc == nullptr) return;
  UiDrawResourceIcon(ctx, dc, 0, 0, icon_id);
  ReleaseDC(window, dc);
}

// `memory` must be a fixed block, because its handle is used directly as the address. Reading
// starts at the file's current position; 40000 bytes arrive as 16384, 16384 and 7232.
BOOL UiReadFileIntoMemory(HANDLE file, HGLOBAL memory, DWORD bytes) {
  if (memory == nullptr || GlobalSize(memory) < bytes) return FALSE;
  auto* out = static_cast<BYTE*>(memory);
  for (DWORD done = 0; done < bytes;) {
    const DWORD chunk = std::min(kFileChunk, bytes - done);
    DWORD read = 0;
    // A short read is a failure even when the call itself succeeds, so TRUE means that every byte
    // was filled.
    if (!ReadFile(file, out + done, chunk, &read, nullptr) || read != chunk) return FALSE;
    done += read;
  }
  return TRUE;
}

// Returns a bitmap the caller owns, or null with the reason in `why`. Width and height are zeroed
// at the start, but `bit_count` is written only on success.
HBITMAP UiLoadBitmapFile(LPCWSTR path, LONG* width, LONG* height, std::string* why,
                         WORD* bit_count) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  std::string reason;
  HBITMAP result = nullptr;
  HANDLE file = INVALID_HANDLE_VALUE;
  HGLOBAL bits = nullptr;
  // The steps run in a lambda so that each failure can simply return and still reach the single
  // clean-up below.
  [&] {
    if (!EnvOpenBitmapFile(path, &file)) {
      reason = "not a bitmap file with a 40-byte header";
      return;
    }
    LARGE_INTEGER file_size{};
    if (!GetFileSizeEx(file, &file_size) || file_size.QuadPart < 0) {
      reason = "cannot read the file";
      return;
    }
    const uint64_t total = static_cast<uint64_t>(file_size.QuadPart);
    BYTE head[kFileHeaderBytes + kInfoHeaderBytes] = {};
    DWORD read = 0;
    // The file is read again from its start, so the position that the opening check left behind
    // does not matter.
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0 ||
        !ReadFile(file, head, sizeof(head), &read, nullptr) || read != sizeof(head)) {
      reason = "file ends inside the header";
      return;
    }
    BITMAPINFOHEADER header{};
    std::memcpy(&header, head + kFileHeaderBytes, sizeof(header));
    // The masks or table that follow the header: at most 256 entries.
    const uint64_t extra_limit = 256 * sizeof(RGBQUAD);
    std::vector<BYTE> info(kInfoHeaderBytes + extra_limit);
    std::memcpy(info.data(), &header, sizeof(header));
    const uint64_t after_header = kFileHeaderBytes + kInfoHeaderBytes;
    // Cannot wrap below zero: the full 54 header bytes have just been read, so the file is at
    // least that long.
    const uint64_t extra_available = std::min<uint64_t>(extra_limit, total - after_header);
    // With a short colour table this also takes in the first pixel bytes. They are read again
    // later from their own offset.
    if (extra_available > 0 && (!ReadFile(file, info.data() + kInfoHeaderBytes,
                                          static_cast<DWORD>(extra_available), &read, nullptr) ||
                                read != extra_available)) {
      reason = "cannot read the colour table";
      return;
    }
    platform::gdi::DibLayout layout;
    // The check is told how many bytes really came from the file, not the size of the zero-filled
    // buffer.
    if (!platform::gdi::CheckDibHeader(reinterpret_cast<const BITMAPINFO*>(info.data()),
                                       kInfoHeaderBytes + extra_available, DIB_RGB_COLORS, &layout,
                                       &reason))
      return;
    // The bits follow the table unless the file header points further on.
    uint32_t off_bits = 0;
    // Copied bytewise because offset 10 is not aligned for a 32-bit read.
    std::memcpy(&off_bits, head + 10, sizeof(off_bits));
    // header_bytes already counts the 40-byte info header, which is therefore taken off once. With
    // header_bytes at 1064 the bits start at 54 + 1064 - 40 = 1078.
    uint64_t bits_at = after_header + layout.header_bytes - kInfoHeaderBytes;
    if (off_bits > bits_at) bits_at = off_bits;
    // Written as a subtraction, after bits_at is known to lie inside the file, so that a huge
    // image size cannot overflow a sum.
    if (bits_at > total || layout.image_bytes > total - bits_at) {
      reason = "file ends before its bits";
      return;
    }
    // Fixed memory, as UiReadFileIntoMemory and CreateDIBitmap both use the handle as a pointer.
    bits = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(layout.image_bytes));
    if (bits == nullptr) {
      reason = "out of memory";
      return;
    }
    if (SetFilePointer(file, static_cast<LONG>(bits_at), nullptr, FILE_BEGIN) !=
            static_cast<DWORD>(bits_at) ||
        !UiReadFileIntoMemory(file, bits, static_cast<DWORD>(layout.image_bytes))) {
      reason = "file ends before its bits";
      return;
    }
    auto* checked = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    // A file may leave this field at 0, so the computed size is put in before GDI sees the header.
    checked->biSizeImage = static_cast<DWORD>(layout.image_bytes);
    // A display DC gives the bitmap the screen's colour format; a new memory DC would make it
    // monochrome.
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    if (display == nullptr) {
      reason = "no display context";
      return;
    }
    result = CreateDIBitmap(display, checked, CBM_INIT, bits,
                            reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
    DeleteDC(display);
    if (result == nullptr) {
      reason = "the bitmap cannot be made";
      return;
    }
    if (width != nullptr) *width = layout.width;
    if (height != nullptr) *height = layout.height;
    if (bit_count != nullptr) *bit_count = static_cast<WORD>(layout.bpp);
  }();
  // CreateDIBitmap has copied the pixels, so the buffer can go on success too.
  if (bits != nullptr) GlobalFree(bits);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (result == nullptr && why != nullptr) *why = reason;
  return result;
}

// --- Composition --------------------------------------------------------------

void UiBeginPicture(StgContext* ctx) {
  // The old handles are dropped without being freed, so an earlier picture must have been closed
  // with UiEndPicture. The DC itself is made later, by ComposeTarget, when the first layer is
  // drawn.
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  if (block == nullptr) return;
  block->compose = 1;
  block->composed_dc = nullptr;
  block->composed_previous = nullptr;
  block->stretch_out = 0;
  block->stretch_width = 0;
  block->stretch_height = 0;
}

// Turns a window or rectangle plus the id's entry in the position table into an anchor, then draws
// the layer there. The window's client area wins if both are given; a bare rectangle centres the
// layer.
void UiPlacePictureLayer(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                         HWND window, const RECT* rect, uint32_t id, uint32_t flags, BOOL in_list) {
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  if (block == nullptr) return;
  // Kept and put back at the end, so that a change made while painting does not outlast this
  // layer.
  const COLORREF background = block->background;
  RECT area{};
  if (window != nullptr) {
    GetClientRect(window, &area);
  } else if (rect != nullptr) {
    area = *rect;
    flags |= kUiLayerHCentre | kUiLayerVCentre;
  } else {
    return;
  }
  POINT anchor{0, 0};
  if (const UiPicturePosition* row = UiFindPicturePosition(id)) {
    flags |= row->flags;
    // The table's offsets are added to the alignment point, not to the picture's corner.
    anchor.x += row->x;
    anchor.y += row->y;
  }
  if ((flags & kLayerBase) != 0) {
    // The bitmap is loaded here just to measure it. With the area set to the picture's own size,
    // the composed bitmap is made at that size, and UiEndPicture stretches it to the window.
    HBITMAP bitmap = UiLoadPictureBitmap(ctx, id);
    const SIZE size = BitmapSize(bitmap);
    if (bitmap != nullptr) DeleteObject(bitmap);
    area = {0, 0, size.cx, size.cy};
  }
  anchor = UiMoveLayerAnchor(anchor, flags, area.right - area.left, area.bottom - area.top, 1);
  HDC dc = UiGetPaintDC(ctx, window);
  if (dc == nullptr) return;
  LPCWSTR source = MAKEINTRESOURCEW(static_cast<WORD>(id));
  // The mark holds for one layer and is cleared after use.
  if (block->alternative_layer != 0) {
    UiDrawAdjustedLayer(ctx, dc, &area, anchor.x, anchor.y, id, flags);
    block->alternative_layer = 0;
  } else {
    UiDrawPictureLayer(ctx, page, control, dc, &area, anchor.x, anchor.y, source, flags, in_list);
  }
  UiReleasePaintDC(ctx, window, dc);
  block->background = background;
}

// A base layer is copied as it is and ends early. Any other layer is assembled in `work`, with a
// cleared hole where its visible pixels go, and reaches the target in one copy, so the steps in
// between never show on screen.
void UiDrawPictureLayer(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                        HDC dc, const RECT* rect, int x, int y, LPCWSTR source, uint32_t flags,
                        BOOL in_list) {
  NoteLayer(source, flags, rect);
  if (dc == nullptr || rect == nullptr) return;
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  const COLORREF background = block != nullptr ? block->background : GetSysColor(COLOR_BTNFACE);
  // Runs before the layer is loaded, so a composed picture exists even when its first layer cannot
  // be found.
  DrawTarget target = ComposeTarget(block, dc, *rect);
  POINT anchor{x, y};
  Layer layer;
  const bool preview = source == nullptr || (IS_INTRESOURCE(source) && SourceId(source) == 0);
  if (!LoadLayer(ctx, preview ? nullptr : source, &layer)) return;
  if (preview) {
    // A preview ignores the caller's x and y and is centred in the target.
    anchor = {(target.rect.right - target.rect.left) / 2,
              (target.rect.bottom - target.rect.top) / 2};
    flags |= kUiLayerCentred;
  }
  const LONG bw = layer.size.cx;
  const LONG bh = layer.size.cy;
  const int left = target.rect.left;
  const int top = target.rect.top;

  if ((flags & kLayerBase) != 0) {
    // A base from a file is stretched to the target at once and records no size, so later layers
    // keep using the caller's rectangle.
    if (layer.from_file) {
      Work source_dc(layer.bitmap);
      if (source_dc.ok())
        StretchBlt(target.dc, left, top, target.rect.right - left, target.rect.bottom - top,
                   source_dc.dc, 0, 0, bw, bh, SRCCOPY);
      return;
    }
    // From here until UiEndPicture, layers are placed within the base picture's size.
    if (block != nullptr) {
      block->stretch_out = 1;
      block->stretch_width = bw;
      block->stretch_height = bh;
    }
    if (layer.Indexed()) {
      DrawAdjusted(ctx, target.dc, left, top, layer);
    } else {
      Work source_dc(layer.bitmap);
      if (source_dc.ok()) BitBlt(target.dc, left, top, bw, bh, source_dc.dc, 0, 0, SRCCOPY);
    }
    return;
  }

  RECT area = target.rect;
  // The area is now the base picture, not the caller's rectangle; anchors count from its top left
  // corner.
  if (block != nullptr && block->stretch_out == 1)
    area = {left, top, left + block->stretch_width, top + block->stretch_height};
  const LONG w = area.right - area.left;
  const LONG h = area.bottom - area.top;
  anchor = UiMoveLayerAnchor(anchor, flags, bw, bh, -1);
  Work work(target.dc, w, h);
  Work picture(target.dc, bw, bh);
  if (!work.ok() || !picture.ok() || !CopyLayer(layer, picture.dc)) return;
  const bool opaque = (flags & kUiLayerOpaque) != 0;
  if (layer.from_file || opaque) {
    BitBlt(work.dc, 0, 0, w, h, target.dc, area.left, area.top, SRCCOPY);
  } else {
    // Black means transparent in the mask, so the area around a small layer starts out as
    // transparent too.
    PatBlt(work.dc, 0, 0, w, h, BLACKNESS);
    if (layer.Indexed()) {
      const COLORREF key = KeyColour(layer);
      DrawMask(work.dc, anchor.x, anchor.y, layer, key);
      // The layer's transparent pixels become black.
      BitBlt(picture.dc, 0, 0, bw, bh, work.dc, anchor.x, anchor.y, SRCAND);
      if ((flags & kUiLayerOver) != 0) {
        // After inversion the mask is white where the target shows through. A transparent pixel
        // becomes white AND target = target, then OR black keeps it; a visible pixel becomes
        // black, and the OR puts in the picture's colour.
        PatBlt(work.dc, 0, 0, w, h, DSTINVERT);
        BitBlt(work.dc, 0, 0, w, h, target.dc, area.left, area.top, SRCAND);
      } else {
        Work pane(target.dc, w, h);
        // Without the over flag the layer stands on the page's themed pane, or else on the plain
        // background. List items skip the pane.
        if (!in_list && pane.ok() && DrawThemePane(page, control, pane.dc, w, h, background)) {
          PatBlt(work.dc, 0, 0, w, h, DSTINVERT);
          BitBlt(work.dc, 0, 0, w, h, pane.dc, 0, 0, SRCAND);
        } else {
          // A list cell wider than the layer shows its background beside it.
          const RECT all{0, 0, w, h};
          UiFillRectSolid(work.dc, &all, background);
          // Paints background where the layer is transparent and black where it is visible, so the
          // OR below yields the picture's own colours.
          DrawDibMapped(work.dc, anchor.x, anchor.y, layer, [&](const RGBQUAD& q) {
            return QuadOf(ColourOf(q) == key ? background : RGB(0, 0, 0));
          });
        }
      }
    } else if ((flags & kUiLayerOver) != 0) {
      BitBlt(work.dc, 0, 0, w, h, target.dc, area.left, area.top, SRCCOPY);
    }
  }
  // OR leaves `work` unchanged under the picture's black pixels; an opaque layer overwrites it
  // instead.
  BitBlt(work.dc, anchor.x, anchor.y, bw, bh, picture.dc, 0, 0, opaque ? SRCCOPY : SRCPAINT);
  BitBlt(target.dc, area.left, area.top, w, h, work.dc, 0, 0, SRCCOPY);
}

// The short form for plain numbers: no page or control, so no themed pane can apply. It returns 0
// in every case, and a null rectangle is recorded but draws nothing.
int UiDrawPictureLayer(StgContext* ctx, HDC dc, const RECT* rect, uint32_t id, uint32_t flags) {
  if (rect == nullptr) {
    NoteLayer(MAKEINTRESOURCEW(static_cast<WORD>(id)), flags, nullptr);
    return 0;
  }
  const POINT anchor =
      UiMoveLayerAnchor({0, 0}, flags, rect->right - rect->left, rect->bottom - rect->top, 1);
  UiDrawPictureLayer(ctx, nullptr, nullptr, dc, rect, anchor.x, anchor.y,
                     MAKEINTRESOURCEW(static_cast<WORD>(id)), flags, FALSE);
  return 0;
}

void UiDrawThemedItem(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                      HDC dc, const RECT* rect, COLORREF fill, uint32_t id, uint32_t flags) {
  if (dc == nullptr || rect == nullptr) return;
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  size_t size = 0;
  // Parsed just for the glyph's width and height; the layer call loads it again.
  const BITMAPINFOHEADER* dib = UiLoadPictureResource(ctx, id, &size);
  platform::gdi::DibLayout layout;
  uint64_t bits = 0;
  std::string why;
  if (block == nullptr || dib == nullptr ||
      !platform::gdi::ParsePackedDib(dib, size, &layout, &bits, &why))
    return;
  // The layer gets the glyph's own rectangle: a wider one would be
  // blackened around the glyph.
  POINT at = UiMoveLayerAnchor({rect->left, rect->top}, flags, rect->right - rect->left,
                               rect->bottom - rect->top, 1);
  // In (10, 10, 110, 30) a centred 16 x 16 glyph goes to x = 10 + 50 - 8 = 52 and y = 10 + 10 - 8
  // = 12.
  at = UiMoveLayerAnchor(at, flags, layout.width, layout.height, -1);
  const RECT glyph{at.x, at.y, at.x + layout.width, at.y + layout.height};
  // The theme branch of a layer: never over what is there, never a list
  // item, so the pane or the fill shows behind the glyph.
  const COLORREF background = block->background;
  // UiDrawPictureLayer takes its background from the state block, so the fill is lent to it for
  // this call. The themed pane therefore appears only when the fill equals the button face colour.
  block->background = fill;
  // The alignment flags are dropped because the rectangle already includes them; keeping them
  // would shift the glyph again.
  UiDrawPictureLayer(ctx, page, control, dc, &glyph, 0, 0, MAKEINTRESOURCEW(static_cast<WORD>(id)),
                     flags & kUiLayerOpaque, FALSE);
  block->background = background;
}

// Works on an area of the bitmap's own size at the target's top left corner, whatever the size of
// `rect`. With flags of 0 it draws nothing.
void UiDrawAdjustedLayer(StgContext* ctx, HDC dc, const RECT* rect, int x, int y, uint32_t id,
                         uint32_t flags) {
  if (dc == nullptr || rect == nullptr || flags == 0) return;
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  Layer layer;
  if (!LoadLayer(ctx, MAKEINTRESOURCEW(static_cast<WORD>(id)), &layer)) return;
  const LONG bw = layer.size.cx;
  const LONG bh = layer.size.cy;
  if (block != nullptr) {
    block->stretch_out = 1;
    block->stretch_width = bw;
    block->stretch_height = bh;
  }
  DrawTarget target = ComposeTarget(block, dc, *rect);
  Work work(target.dc, bw, bh);
  Work picture(target.dc, bw, bh);
  if (!work.ok() || !picture.ok() || !CopyLayer(layer, picture.dc)) return;
  PatBlt(work.dc, 0, 0, bw, bh, BLACKNESS);
  if (layer.Indexed()) {
    DrawMask(work.dc, x, y, layer, KeyColour(layer));
    // The mask uses the original colours and the recolouring comes after it, so an adjusted colour
    // cannot be mistaken for the key.
    if ((flags & kLayerBase) != 0) DrawAdjusted(ctx, picture.dc, 0, 0, layer);
    BitBlt(picture.dc, 0, 0, bw, bh, work.dc, x, y, SRCAND);
  } else {
    // Without a colour table the whole layer counts as visible: white turns black on inversion,
    // and the OR then gives the plain picture.
    PatBlt(work.dc, 0, 0, bw, bh, WHITENESS);
  }
  PatBlt(work.dc, 0, 0, bw, bh, DSTINVERT);
  BitBlt(work.dc, 0, 0, bw, bh, target.dc, target.rect.left, target.rect.top, SRCAND);
  BitBlt(work.dc, x, y, bw, bh, picture.dc, 0, 0, SRCPAINT);
  BitBlt(target.dc, target.rect.left, target.rect.top, bw, bh, work.dc, 0, 0, SRCCOPY);
}

void UiEndPicture(StgContext* ctx, HWND window, const RECT* rect) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  // Nothing happens without a begun picture. With neither a window nor a rectangle the composition
  // stays open.
  if ((window == nullptr && rect == nullptr) || block == nullptr || block->compose == 0) return;
  // Switched off before anything else, so composition ends even if no layer was drawn or no paint
  // DC is available.
  block->compose = 0;
  HDC composed = block->composed_dc;
  if (composed == nullptr) return;
  RECT area{};
  if (rect != nullptr) {
    area = *rect;
  } else {
    GetClientRect(window, &area);
  }
  HDC dc = UiGetPaintDC(ctx, window);
  if (dc != nullptr) {
    const LONG w = area.right - area.left;
    const LONG h = area.bottom - area.top;
    // A picture with a base layer was composed at the base's size and is scaled to the area here;
    // otherwise it was composed at the caller's size and is copied one to one.
    if (block->stretch_out == 1) {
      StretchBlt(dc, area.left, area.top, w, h, composed, 0, 0, block->stretch_width,
                 block->stretch_height, SRCCOPY);
    } else {
      BitBlt(dc, area.left, area.top, w, h, composed, 0, 0, SRCCOPY);
    }
    UiReleasePaintDC(ctx, window, dc);
  }
  // Later layers must go back to their own rectangles.
  block->stretch_out = 0;
  // Swapping the old bitmap back in returns the composed one, whose handle is stored nowhere else,
  // and frees it for deletion.
  HGDIOBJ bitmap = SelectObject(composed, block->composed_previous);
  DeleteDC(composed);
  if (bitmap != nullptr) DeleteObject(bitmap);
  block->composed_dc = nullptr;
  block->composed_previous = nullptr;
}

// --- Colours ------------------------------------------------------------------

COLORREF UiAdjustColour(const DWORD (&adjust)[6], COLORREF colour, bool monochrome) {
  const int br = static_cast<int>(adjust[0]) - 50;
  const int co = static_cast<int>(adjust[1]) - 50;
  const int sa = static_cast<int>(adjust[2]) - 50;
  const int dr = static_cast<int>(adjust[3]) - 50;
  const int dg = static_cast<int>(adjust[4]) - 50;
  const int db = static_cast<int>(adjust[5]) - 50;
  // Leaving early keeps a neutral colour exact; the integer steps below would round it.
  if (br == 0 && co == 0 && sa == 0 && dr == 0 && dg == 0 && db == 0) return colour;
  int r = GetRValue(colour);
  int g = GetGValue(colour);
  int b = GetBValue(colour);
  // Weighted luminance in whole numbers: (200, 100, 50) gives 12450 / 100 = 124.
  int l = (30 * r + 59 * g + 11 * b) / 100;
  if (br != 0 || sa != 0) {
    int cr = r - l;
    int cb = b - l;
    if (br != 0) {
      const int k = 3 * br / 2;
      // The upper half is scaled about 255 and the lower half about 0, so white and black stay
      // where they are. A setting of 60 gives k = 15, which lifts 124 to 138 and 200 to 206.
      l = l > 128 ? ((128 - k) * l + 255 * k) / 128 : (k + 128) * l / 128;
    }
    if (sa != 0) {
      const int s = 3 * sa / 2;
      auto stretch = [s](int c) {
        return c > 128 ? ((128 - s) * c + 255 * s) / 128 : (s + 128) * c / 128;
      };
      cr = stretch(cr);
      cb = stretch(cb);
    }
    r = std::max(0, l + cr);
    // Solves the luminance formula for green. With l = 124, cr = 76 and cb = -74 this is 124 - 38
    // + 13 = 99, one off the original 100 through rounding.
    g = std::max(0, l - 30 * cr / 59 - 11 * cb / 59);
    b = std::max(0, l + cb);
  }
  if (monochrome) {
    // Grey takes the luminance after brightness; the channel shifts are left out, but contrast
    // still applies.
    r = g = b = l;
  } else {
    r += dr;
    g += dg;
    b += db;
  }
  if (co != 0) {
    // Contrast turns about 128. For co = 10, f is 276: 128 stays at 138 - 10 = 128, 200 rises to
    // 205 and 50 falls to 43.
    const int f = 2 * (co + 100) + 56;
    auto contrast = [&](int c) { return f * c / 256 + 100 - (co + 100); };
    r = contrast(r);
    g = contrast(g);
    b = contrast(b);
  }
  // Shifts and contrast can leave the byte range, and a plain cast would wrap around, so the
  // values are clamped first.
  return RGB(static_cast<BYTE>(std::clamp(r, 0, 255)), static_cast<BYTE>(std::clamp(g, 0, 255)),
             static_cast<BYTE>(std::clamp(b, 0, 255)));
}

COLORREF UiAdjustPictureColour(StgContext* ctx, COLORREF colour, BOOL monochrome) {
  const UiStateBlock* block = UiGetStateBlock(ctx);
  // Without a state block there are no settings to apply, and the colour is returned as it came.
  if (block == nullptr) return colour;
  return UiAdjustColour(block->adjust, colour, monochrome != FALSE);
}

namespace {

struct ProcessPalette {
  std::once_flag made;
  bool palette_display = false;
  HPALETTE palette = nullptr;
  // LOGPALETTE already contains one entry, so 255 more make room for 256.
  std::vector<BYTE> entries = std::vector<BYTE>(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
};

ProcessPalette& Palette() {
  static auto* palette = new ProcessPalette();  // kept for the process
  std::call_once(palette->made, [p = palette] {
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    if (display != nullptr) {
      // A display that cannot show this test colour exactly is treated as a palette display.
      p->palette_display = GetNearestColor(display, RGB(0xFF, 0x33, 0x33)) != RGB(0xFF, 0x33, 0x33);
      DeleteDC(display);
    }
    auto* log = reinterpret_cast<LOGPALETTE*>(p->entries.data());
    // The version number that CreatePalette requires.
    log->palVersion = 0x300;
    log->palNumEntries = 256;
  });
  return *palette;
}

}  // namespace

BOOL UiIsPaletteDisplay() { return Palette().palette_display ? TRUE : FALSE; }

// Three calls in one. A null `dc` asks for the display kind and returns 0 or 1 cast to a handle,
// which must not be used as a palette. An index from 0 up stores one colour and returns null. A
// negative index builds the palette from the stored colours, selects it into `dc` and returns the
// previous one for the caller to restore.
HPALETTE UiPreviewPalette(HDC dc, int index, COLORREF colour) {
  ProcessPalette& p = Palette();
  if (dc == nullptr)
    return reinterpret_cast<HPALETTE>(static_cast<uintptr_t>(UiIsPaletteDisplay()));
  if (!p.palette_display) return nullptr;
  auto* log = reinterpret_cast<LOGPALETTE*>(p.entries.data());
  if (index >= 0) {
    // Larger indices are ignored, which keeps the write inside the 256 entries.
    if (index < 256) {
      PALETTEENTRY& e = log->palPalEntry[index];
      e.peRed = GetRValue(colour);
      e.peGreen = GetGValue(colour);
      e.peBlue = GetBValue(colour);
      e.peFlags = 0;
    }
    return nullptr;
  }
  // The last palette is replaced here, so callers should have selected it out of their DC by now.
  if (p.palette != nullptr) DeleteObject(p.palette);
  p.palette = CreatePalette(log);
  if (p.palette == nullptr) return nullptr;
  HPALETTE previous = SelectPalette(dc, p.palette, FALSE);
  RealizePalette(dc);
  return previous;
}

// Returns major * 100 + minor, so 5.82 is 582 and 6.0 is 600. Any failure gives 0, which
// DrawThemePane treats as too old for themes.
int UiGetCommonControlsVersion() {
  HMODULE module = platform::LoadBuiltinModule(u"comctl32.dll");
  if (module == nullptr) return 0;
  auto get = reinterpret_cast<DllGetVersionFn>(GetProcAddress(module, "DllGetVersion"));
  DLLVERSIONINFO info{};
  // DllGetVersion uses the size to tell which version of the structure it was given, so it must be
  // set before the call.
  info.cbSize = sizeof(info);
  int version = 0;
  if (get != nullptr && get(&info) >= 0)
    version = static_cast<int>(info.dwMajorVersion * 100 + info.dwMinorVersion);
  FreeLibrary(module);
  return version;
}
