// tavo ui picture: composes picture layers of a printer's modules and
// bitmap files as the module's pages do, and writes the picture as PNG.
// tavo ui bitmap: reads a bitmap file as the module reads one.
#include <cstdio>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/png_image.h"
#include "tools/commands/ui_module_scope.h"
#include "tools/core/commands.h"
#include "tools/core/file_io.h"
#include "tools/core/printer_session.h"
#include "ui64/entry/ui_context.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_picture_positions.h"

namespace tavo_cli {
namespace {

constexpr LONG kMaxPictureSide = 4096;

// One --layer: SRC[:FLAGS].
struct LayerArg {
  std::string text;  // SRC as given
  std::u16string source;
  uint32_t id = 0;  // a picture id, else 0
  uint32_t flags = 0;
  bool flags_given = false;
};

bool ParseNumber(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  size_t used = 0;
  try {
    const unsigned long v = std::stoul(text, &used, 0);
    if (used != text.size() || v > 0xffffffffUL) return false;
    *value = static_cast<uint32_t>(v);
  } catch (...) {
    return false;
  }
  return true;
}

bool ParseLayer(const std::string& arg, LayerArg* out) {
  std::string src = arg;
  const size_t colon = arg.rfind(':');
  uint32_t flags = 0;
  if (colon != std::string::npos && colon + 1 < arg.size() &&
      ParseNumber(arg.substr(colon + 1), &flags)) {
    src = arg.substr(0, colon);
    out->flags = flags;
    out->flags_given = true;
  }
  if (src.empty()) return false;
  out->text = src;
  uint32_t id = 0;
  if (src.find_first_not_of("0123456789") == std::string::npos && ParseNumber(src, &id)) {
    if (id == 0 || id > 0xffff) return false;
    out->id = id;
    return true;
  }
  out->source = Utf8ToUtf16(src);
  return true;
}

// Which module a layer's bitmap comes from; "none" when it has none.
std::string ModuleOf(StgContext* ctx, const LayerArg& layer) {
  if (layer.id != 0) {
    bool image = false;
    size_t size = 0;
    if (UiFindPictureModule(ctx, layer.id, &image) == nullptr ||
        UiLoadPictureResource(ctx, layer.id, &size) == nullptr)
      return "none";
    return image ? "image" : "resource";
  }
  if (layer.source.size() > 1 && layer.source[1] == u':') {
    LONG w = 0;
    LONG h = 0;
    HBITMAP bitmap = UiLoadBitmapFile(layer.source.c_str(), &w, &h);
    if (bitmap == nullptr) return "none";
    DeleteObject(bitmap);
    return "file";
  }
  HBITMAP bitmap = UiLoadImageModuleBitmap(ctx, layer.source.c_str());
  if (bitmap == nullptr) return "none";
  DeleteObject(bitmap);
  return "image";
}

SIZE SizeOfLayer(StgContext* ctx, const LayerArg& layer) {
  HBITMAP bitmap = nullptr;
  if (layer.id != 0) {
    bitmap = UiLoadPictureBitmap(ctx, layer.id);
  } else if (layer.source.size() > 1 && layer.source[1] == u':') {
    LONG w = 0;
    LONG h = 0;
    bitmap = UiLoadBitmapFile(layer.source.c_str(), &w, &h);
  } else {
    bitmap = UiLoadImageModuleBitmap(ctx, layer.source.c_str());
  }
  BITMAP info{};
  SIZE size{0, 0};
  if (bitmap != nullptr && GetObjectW(bitmap, sizeof(info), &info) != 0)
    size = {info.bmWidth, info.bmHeight};
  if (bitmap != nullptr) DeleteObject(bitmap);
  return size;
}

bool ParseSize(const std::string& text, SIZE* size) {
  const size_t x = text.find('x');
  uint32_t w = 0;
  uint32_t h = 0;
  if (x == std::string::npos || !ParseNumber(text.substr(0, x), &w) ||
      !ParseNumber(text.substr(x + 1), &h) || w == 0 || h == 0 || w > kMaxPictureSide ||
      h > kMaxPictureSide)
    return false;
  *size = {static_cast<LONG>(w), static_cast<LONG>(h)};
  return true;
}

bool ParseColour(const std::string& text, COLORREF* colour) {
  uint32_t rgb = 0;
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
      !ParseNumber("0x" + text, &rgb))
    return false;
  *colour = RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
  return true;
}

// The picture: layers composed into a w x h memory picture as a picture
// control's paint draws them, then written as PNG.
int Compose(StgContext* ctx, const std::vector<LayerArg>& layers, SIZE size, COLORREF background,
            const std::string& output) {
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  if (block == nullptr) return Fail("out of memory");
  HDC dc = CreateCompatibleDC(nullptr);
  // 24 bits: the picture is written as RGB, without an alpha channel.
  HBITMAP bitmap = CreateBitmap(size.cx, size.cy, 1, 24, nullptr);
  if (dc == nullptr || bitmap == nullptr) {
    if (dc != nullptr) DeleteDC(dc);
    return Fail("cannot make a picture of " + std::to_string(size.cx) + "x" +
                std::to_string(size.cy));
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT rect{0, 0, size.cx, size.cy};
  HBRUSH brush = CreateSolidBrush(background);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
  block->background = background;
  block->paint_dc = dc;
  UiBeginPicture(ctx);
  for (const LayerArg& layer : layers) {
    uint32_t flags = layer.flags;
    // A later layer without flags goes over the ones below it, as a
    // picture control's marks go over their base picture.
    if (!layer.flags_given && &layer != &layers.front()) flags |= kUiLayerOver;
    POINT anchor{0, 0};
    if (const UiPicturePosition* row = UiFindPicturePosition(layer.id)) {
      flags |= row->flags;
      anchor = {row->x, row->y};
    }
    RECT area = rect;
    if ((flags & kUiLayerBase) != 0) {
      const SIZE own = SizeOfLayer(ctx, layer);
      area = {0, 0, own.cx, own.cy};
    }
    anchor = UiMoveLayerAnchor(anchor, flags, area.right - area.left, area.bottom - area.top, 1);
    LPCWSTR source = layer.id != 0 ? MAKEINTRESOURCEW(static_cast<WORD>(layer.id))
                                   : reinterpret_cast<LPCWSTR>(layer.source.c_str());
    UiDrawPictureLayer(ctx, nullptr, nullptr, dc, &area, anchor.x, anchor.y, source, flags, FALSE);
  }
  UiEndPicture(ctx, nullptr, &rect);
  block->paint_dc = nullptr;
  std::vector<uint8_t> png;
  std::string error;
  HPALETTE palette = nullptr;
  HSURF surface = platform::gdi::ContextSurface(dc, &palette);
  const bool written =
      surface != nullptr && platform::gdi::WritePng(surface, palette, &png, &error);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  if (!written) return Fail("cannot picture the layers: " + error);
  error = WriteOutputFile(output,
                          std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  if (!error.empty()) return Fail(error);
  return kExitOk;
}

}  // namespace

int CmdUiPicture(const Args& args) {
  std::vector<LayerArg> layers;
  for (const std::string& arg : args.All("layer")) {
    LayerArg layer;
    if (!ParseLayer(arg, &layer))
      return UsageError("ui picture", "a layer is SRC[:FLAGS]: '" + arg + "'");
    layers.push_back(layer);
  }
  if (layers.empty()) return UsageError("ui picture", "give at least one --layer");
  SIZE size{0, 0};
  if (auto text = args.Get("size"); text && !ParseSize(*text, &size))
    return UsageError("ui picture", "a size is WxH, each 1 to 4096: '" + *text + "'");
  COLORREF background = RGB(255, 255, 255);
  if (auto text = args.Get("background"); text && !ParseColour(*text, &background))
    return UsageError("ui picture", "a background is RRGGBB: '" + *text + "'");

  PrinterSession session;
  const std::string printer = *args.Get("printer");
  if (std::string error = session.OpenHandle(printer); !error.empty()) return Fail(error);
  UiModuleScope module;
  StgContext* ctx =
      UiCreateSettingsContext(session.handle(), session.handle(), 0, kStgModeUi, nullptr, nullptr);
  if (ctx == nullptr)
    return Fail("cannot build the settings of '" + printer +
                "': " + session.WhyNoContext(GetLastError()));
  std::vector<std::string> modules;
  int status = kExitOk;
  for (const LayerArg& layer : layers) {
    modules.push_back(ModuleOf(ctx, layer));
    if (modules.back() == "none" && layer.id != 0) {
      status = Fail("no picture " + std::to_string(layer.id));
      break;
    }
  }
  if (status == kExitOk && size.cx == 0) {
    size = SizeOfLayer(ctx, layers.front());
    if (size.cx <= 0 || size.cy <= 0 || size.cx > kMaxPictureSide || size.cy > kMaxPictureSide)
      status = Fail("no size: give --size WxH");
  }
  if (status == kExitOk) {
    status = Compose(ctx, layers, size, background, *args.Get("output"));
    if (status == kExitOk) {
      std::printf("picture %ld %ld layers %zu\n", static_cast<long>(size.cx),
                  static_cast<long>(size.cy), layers.size());
      for (size_t i = 0; i < layers.size(); ++i)
        std::printf("layer %s module %s\n", layers[i].text.c_str(), modules[i].c_str());
    }
  }
  UiDestroyContext(ctx, 5);
  return status;
}

int CmdUiBitmap(const Args& args) {
  const std::string& file = args.positional.at(0);
  const std::u16string path = Utf8ToUtf16(file);
  LONG w = 0;
  LONG h = 0;
  std::string why;
  WORD bits = 0;
  HBITMAP bitmap = UiLoadBitmapFile(path.c_str(), &w, &h, &why, &bits);
  if (bitmap == nullptr) return Fail(file + ": " + why);
  DeleteObject(bitmap);
  std::printf("bitmap %ld %ld %u\n", static_cast<long>(w), static_cast<long>(h), bits);
  return kExitOk;
}

}  // namespace tavo_cli
