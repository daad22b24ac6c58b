// tavo ui picture: composes picture layers of a printer's modules and
// bitmap files as the module's pages do, and writes the picture as PNG.
// With --preview or --control: a control's watermark, overlay or copy-guard
// preview, or its picture, in the printer's settings.
// tavo ui bitmap: reads a bitmap file as the module reads one.
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/derived_settings.h"
#include "common/devmode/validation.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/png_image.h"
#include "tools/commands/ui_module_scope.h"
#include "tools/core/commands.h"
#include "tools/core/file_io.h"
#include "tools/core/option_check.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_control_picture.h"
#include "ui64/shell/ui_item_attributes.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_picture_positions.h"
#include "ui64/shell/ui_preview.h"

namespace tavo_cli {
namespace {

// Draws pictures into 24-bit memory bitmaps and writes them as PNG, by one of two roads that
// CmdUiPicture picks from the options. Layers are parsed, looked up in the printer's modules and
// composed in the order given. A preview or control picture starts from checked settings, takes
// the --set values, binds the control and then draws it. Layers and previews lend their DC to the
// context's state block through paint_dc while the picture is open, and both roads end in
// WritePicture. CmdUiBitmap stands apart: it needs no printer and reports on a bitmap file alone.
constexpr LONG kMaxPictureSide = 4096;
constexpr uint64_t kLandscape = 2;  // dmOrientation

// One --layer: SRC[:FLAGS].
struct LayerArg {
  std::string text;  // SRC as given
  // Stays empty when id is set. ParseLayer fills one of the two, and the code that loads or draws
  // a layer tests id first.
  std::u16string source;
  uint32_t id = 0;  // a picture id, else 0
  uint32_t flags = 0;
  // Tells an explicit 0 from no flags at all: Compose adds kUiLayerOver to a later layer only when
  // this is false.
  bool flags_given = false;
};

// Reads a whole text as a 32-bit number and leaves *value alone on failure, so callers can preset
// a default.
bool ParseNumber(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  size_t used = 0;
  try {
    // Base 0 takes the prefix into account: "16" and "0x10" both give 16, while "010" is octal and
    // gives 8.
    const unsigned long v = std::stoul(text, &used, 0);
    // stoul stops quietly at the first character it cannot use, so "12ab" comes back as 12 with
    // used at 2. Comparing used with the length refuses it.
    if (used != text.size() || v > 0xffffffffUL) return false;
    *value = static_cast<uint32_t>(v);
  } catch (...) {
    // stoul throws when the text has no digits or the number does not fit an unsigned long; both
    // count as "not a number" here.
    return false;
  }
  return true;
}

// Splits SRC from its flags and decides whether SRC is a picture id or a name. False means a usage
// error to the caller.
bool ParseLayer(const std::string& arg, LayerArg* out) {
  std::string src = arg;
  // The last colon is the one that counts, and only when a number follows it. "C:\a.bmp:0x10"
  // splits into the path and flags 16, while "C:\a.bmp" stays whole because "\a.bmp" is no number.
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
  // Only plain decimal digits make an id, so "0x10" is taken as a name. The range 1 to 65535
  // matters because the id is later cast to a WORD for MAKEINTRESOURCEW, and 0 already means "no
  // id".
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
    // An id counts as found only when a module claims it and its resource can also be loaded.
    if (UiFindPictureModule(ctx, layer.id, &image) == nullptr ||
        UiLoadPictureResource(ctx, layer.id, &size) == nullptr)
      return "none";
    return image ? "image" : "resource";
  }
  // A colon in second place marks a drive path, which is read from disk; any other name is looked
  // up in the image module. SizeOfLayer makes the same test, and the two must stay in step or a
  // layer would be measured from another source than the one reported.
  if (layer.source.size() > 1 && layer.source[1] == u':') {
    LONG w = 0;
    LONG h = 0;
    HBITMAP bitmap = UiLoadBitmapFile(layer.source.c_str(), &w, &h);
    if (bitmap == nullptr) return "none";
    // The bitmap was loaded only to prove that it can be, so it is released at once.
    DeleteObject(bitmap);
    return "file";
  }
  HBITMAP bitmap = UiLoadImageModuleBitmap(ctx, layer.source.c_str());
  if (bitmap == nullptr) return "none";
  DeleteObject(bitmap);
  return "image";
}

// Loads the layer's bitmap just to measure it. A layer that cannot be loaded gives 0x0, which
// CmdUiPicture turns into an error when it needs a default size.
SIZE SizeOfLayer(StgContext* ctx, const LayerArg& layer) {
  HBITMAP bitmap = nullptr;
  if (layer.id != 0) {
    bitmap = UiLoadPictureBitmap(ctx, layer.id);
  } else if (layer.source.size() > 1 && layer.source[1] == u':') {
    // The loader's own width and height are not used: GetObjectW below measures the bitmaps of all
    // three sources in the same way.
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

// Splits at the first x, so "108x91" gives 108 and 91. A hexadecimal width cannot be written:
// "0x10x20" splits into "0" and "10x20" and is refused. *size is written only when both sides are
// in range.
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

// Takes exactly six hex digits, red first. "FF8000" becomes red 255, green 128, blue 0; RGB then
// packs them in COLORREF order, with red in the lowest byte.
bool ParseColour(const std::string& text, COLORREF* colour) {
  uint32_t rgb = 0;
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
      !ParseNumber("0x" + text, &rgb))
    return false;
  *colour = RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
  return true;
}

// The picture of a DC's surface written as PNG; "" or the error.
std::string WritePicture(HDC dc, const std::string& output) {
  std::vector<uint8_t> png;
  std::string error;
  HPALETTE palette = nullptr;
  // The surface is taken from the DC, so the caller must still have its bitmap selected when it
  // calls WritePicture.
  HSURF surface = platform::gdi::ContextSurface(dc, &palette);
  if (surface == nullptr || !platform::gdi::WritePng(surface, palette, &png, &error))
    return "cannot picture the layers: " + error;
  return WriteOutputFile(output,
                         std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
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
  // The state block gets the same colour the picture was just filled with, before the first layer
  // is drawn.
  block->background = background;
  // The DC is only lent: the block must not keep it past the end of this function, where it is
  // deleted.
  block->paint_dc = dc;
  UiBeginPicture(ctx);
  for (const LayerArg& layer : layers) {
    uint32_t flags = layer.flags;
    // A later layer without flags goes over the ones below it, as a
    // picture control's marks go over their base picture.
    if (!layer.flags_given && &layer != &layers.front()) flags |= kUiLayerOver;
    POINT anchor{0, 0};
    // A picture with a row in the position table gets the row's anchor and flags. The row's flags
    // are added to those of the command line and do not replace them.
    if (const UiPicturePosition* row = UiFindPicturePosition(layer.id)) {
      flags |= row->flags;
      anchor = {row->x, row->y};
    }
    RECT area = rect;
    // A base layer is placed within its own size instead of the whole picture. The test comes
    // after the table lookup because the row may be what sets the flag.
    if ((flags & kUiLayerBase) != 0) {
      const SIZE own = SizeOfLayer(ctx, layer);
      area = {0, 0, own.cx, own.cy};
    }
    // The move depends on the final flags and on the area's width and height, so it has to follow
    // both steps above.
    anchor = UiMoveLayerAnchor(anchor, flags, area.right - area.left, area.bottom - area.top, 1);
    LPCWSTR source = layer.id != 0 ? MAKEINTRESOURCEW(static_cast<WORD>(layer.id))
                                   : reinterpret_cast<LPCWSTR>(layer.source.c_str());
    UiDrawPictureLayer(ctx, nullptr, nullptr, dc, &area, anchor.x, anchor.y, source, flags, FALSE);
  }
  UiEndPicture(ctx, nullptr, &rect);
  // Cleared before the DC is deleted, so the context is not left with a dead handle.
  block->paint_dc = nullptr;
  const std::string error = WritePicture(dc, output);
  // A bitmap cannot be deleted properly while it is selected into a DC, so the old one goes back
  // first. The PNG has been made by then, and its error is only looked at once everything is
  // released.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  if (!error.empty()) return Fail(error);
  return kExitOk;
}

// The page holding control `id` (the given page when it has it), or null.
StgDialogDef* PageOf(StgContext* ctx, uint32_t id, std::optional<uint32_t> page_id) {
  for (size_t i = 0; i < ctx->tables.dialogs.count; ++i) {
    auto* page = const_cast<StgDialogDef*>(&ctx->tables.dialogs.rows[i]);
    // Without a page id the first page in table order that holds the control wins; with one, a
    // control found only on other pages gives null.
    if (page_id && page->id != *page_id) continue;
    if (StgFindControlById(&ctx->tables, page, id) != nullptr) return page;
  }
  return nullptr;
}

// A memory picture of w x h in white, 24 bits.
struct WhitePicture {
  // Members are set up in this order, so the DC is there before the constructor's body selects the
  // bitmap into it.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  WhitePicture(LONG w, LONG h) : bitmap(CreateBitmap(w, h, 1, 24, nullptr)) {
    // When either object is missing, old stays null and ok() reports false; the destructor still
    // frees whichever one was made.
    if (dc == nullptr || bitmap == nullptr) return;
    old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  ~WhitePicture() {
    // Deselects first, then deletes the bitmap and the DC, each only if it exists.
    if (old != nullptr) SelectObject(dc, old);
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (dc != nullptr) DeleteDC(dc);
  }
  bool ok() const { return old != nullptr; }
};

// --preview and --control: a control's preview or picture in the
// printer's settings.
int PreviewPicture(const Args& args, SIZE size) {
  const std::optional<std::string> preview = args.Get("preview");
  if (preview && *preview != "watermark" && *preview != "overlay" && *preview != "copyguard")
    return UsageError("ui picture",
                      "a preview is watermark, overlay or copyguard: '" + *preview + "'");
  const bool stamp = preview && (*preview == "watermark" || *preview == "overlay");
  // A default that --control overwrites through ParseNumber. Copyguard starts from its own
  // control, a stamp preview or no preview from the other.
  uint32_t control_id = preview && !stamp ? kUiCopyGuardCopiedControl : 2039;
  if (auto text = args.Get("control");
      text && (!ParseNumber(*text, &control_id) || control_id == 0 || control_id > 0xffff))
    return UsageError("ui picture", "a control is an id from 1 to 65535: '" + *text + "'");
  std::optional<uint32_t> page_id;
  if (auto text = args.Get("page")) {
    uint32_t id = 0;
    if (!ParseNumber(*text, &id) || id == 0 || id > 0xffff)
      return UsageError("ui picture", "a page is an id from 1 to 65535: '" + *text + "'");
    page_id = id;
  }
  if (platform::gdi::MachineFonts()->faces.empty())
    return Fail("no fonts in the machine root; run tavo machine init");
  // The settings as tavo options --ui builds them; the --set values then
  // go as tavo settings set takes them, the watermark's own settings having
  // no description node.
  Args check = args;
  check.options.emplace_back("ui", "");
  std::erase_if(check.options, [](const auto& o) { return o.first == "set"; });
  CheckedSettings checked;
  if (int rc = PrepareCheck(check, "ui picture", &checked); rc != kExitOk) return rc;
  StgContext* ctx = checked.session.ctx();
  // The output paper in dots, as a merge leaves it, when the stored
  // settings have none yet.
  if (StgGetValue(ctx, kStgIdDstPaperWidthDot) == 0 &&
      StgGetValue(ctx, kStgIdDstPaperLengthDot) == 0)
    StgSetOutputPaper(static_cast<uint32_t>(StgGetValue(ctx, kStgIdPaperSize)), kStgIdPaperSize,
                      ctx, nullptr);
  // The preview of the function switched on, as its dialog shows it: the
  // watermark as a text unless the settings name an image; the overlay as
  // the current stamp.
  if (stamp) {
    // These switches are set before the --set values are applied, so a value given on the command
    // line can still override them.
    StgSetValue(ctx, kStgIdFuncSelectWaterMark, 1);
    if (*preview == "overlay") {
      // Kind 3 selects the overlay. For a watermark, kinds 1 and 2 are kept as stored, and
      // anything else, such as a 3 left in the settings, becomes 1.
      StgSetValue(ctx, kStgIdWmKind, 3);
    } else if (const uint64_t kind = StgGetValue(ctx, kStgIdWmKind); kind != 1 && kind != 2) {
      StgSetValue(ctx, kStgIdWmKind, 1);
    }
  } else if (preview) {
    StgSetValue(ctx, kStgIdFuncSelectCopyProtect, 1);
  }
  for (const std::string& word : args.All("set")) {
    Assignment a;
    bool usage = false;
    std::string error = Resolve(ctx, word, &a, &usage);
    if (usage) return UsageError("ui picture", error);
    if (!error.empty()) return Fail(error);
    Outcome outcome;
    if (error = ApplyUndescribed(ctx, a, &outcome); !error.empty()) return Fail(error);
    // A refused value does not stop the run: it is listed, the picture is still drawn without it,
    // and the exit code reports failure at the end.
    if (outcome.result != kStgValueAccepted) checked.refused.push_back(RefusalLine(a, outcome));
  }
  for (const std::string& line : checked.refused) std::printf("%s\n", line.c_str());
  UiInitItemAttributes(ctx);
  StgDialogDef* page = PageOf(ctx, control_id, page_id);
  if (page == nullptr) return Fail("no page has control " + std::to_string(control_id));
  auto* control = const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, control_id));
  // Bound as the page engine binds it: the item of its key, the node in
  // force of that item's setting; a control without an item (a picture
  // of its own) the node of its key.
  if (control->bound_item != nullptr) {
    control->bound_item = StgFindEntryByNodeKey(&ctx->tables, control->key);
    // The lookup by key may find no item, and then the control has no node either.
    control->bound_node = control->bound_item != nullptr
                              ? DscFindNode(static_cast<uint32_t>(control->bound_item->id), ctx)
                              : nullptr;
  } else {
    control->bound_node = control->key != 0 ? DscFindNodeByKey(control->key, ctx) : nullptr;
  }
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  // Zero means that --size was not given, since ParseSize refuses a zero side.
  if (size.cx == 0) size = {108, 91};
  WhitePicture picture(size.cx, size.cy);
  if (block == nullptr || !picture.ok())
    return Fail("cannot make a picture of " + std::to_string(size.cx) + "x" +
                std::to_string(size.cy));
  const RECT rect{0, 0, size.cx, size.cy};
  std::string image_error;
  if (preview) {
    // The page frame of the orientation in force, then the preview over it.
    const bool landscape = StgGetValue(ctx, kStgIdOrientation) == kLandscape;
    // The frame follows the orientation and goes to the preview calls separately from rect, which
    // covers the whole picture whatever its size.
    const LONG fw = landscape ? kUiLandscapeFrameWidth : kUiPortraitFrameWidth;
    const LONG fh = landscape ? kUiLandscapeFrameHeight : kUiPortraitFrameHeight;
    block->paint_dc = picture.dc;
    UiBeginPicture(ctx);
    UiPlacePictureLayer(ctx, page, control, nullptr, &rect, landscape ? 6002 : 6001, kUiLayerOver, TRUE);
    UiPreviewResult result;
    if (*preview == "watermark") {
      UiRunWatermarkPreview(ctx, control, fw, fh, &rect, &result);
    } else if (*preview == "overlay") {
      // As the page picture draws it: over the stamp's preview, which has
      // nothing to draw for an overlay.
      UiRunWatermarkPreview(ctx, control, fw, fh, &rect, &result);
      UiRunOverlayPreview(ctx, control, fw, fh, &rect, &result);
    } else {
      UiRunCopyGuardPreview(ctx, control, fw, fh, &rect, &result);
    }
    UiEndPicture(ctx, nullptr, &rect);
    // Handed back before WhitePicture's destructor deletes the DC on return.
    block->paint_dc = nullptr;
    std::printf("picture %ld %ld\n", static_cast<long>(size.cx), static_cast<long>(size.cy));
    if (result.placements > 0) {
      const RECT& t = result.text_box;
      // The box is relative to the page frame, so the frame's origin is added; the size is the
      // difference of the edges. With the frame at 10 and a box from 5 to 45, the line shows 15
      // and a width of 40.
      std::printf("text %ld %ld %ld %ld %d\n", static_cast<long>(result.frame.x + t.left),
                  static_cast<long>(result.frame.y + t.top), static_cast<long>(t.right - t.left),
                  static_cast<long>(t.bottom - t.top), result.angle);
    }
    if (result.tiles > 0)
      std::printf(
          "image %ld %ld %ld %ld tiles %d\n", static_cast<long>(result.frame.x + result.image_at.x),
          static_cast<long>(result.frame.y + result.image_at.y), static_cast<long>(result.image.cx),
          static_cast<long>(result.image.cy), result.tiles);
    // Kept for later instead of failing here, so the picture is written even when the watermark's
    // image could not be used.
    if (!result.image_error.empty()) {
      WCHAR path[kStgPathChars] = {};
      const StgItemRow* row = nullptr;
      // Called for the row it hands out, which the string read below needs; the value itself is
      // dropped.
      StgGetValue(ctx, UiWatermarkSetting(control, 8), &row);
      StgGetStringValue(ctx, row, path, std::size(path));
      image_error = Utf16ToUtf8(path) + ": " + result.image_error;
    }
  } else {
    UiDrawControlPicture(ctx, page, control, picture.dc, &rect);
    std::printf("picture %ld %ld\n", static_cast<long>(size.cx), static_cast<long>(size.cy));
  }
  if (block->preview_bitmap != nullptr) {
    // The state block may hold a bitmap left by the drawing. It is released here and the field
    // cleared, so no later user of the block meets a deleted handle.
    DeleteObject(block->preview_bitmap);
    block->preview_bitmap = nullptr;
  }
  if (std::string error = WritePicture(picture.dc, *args.Get("output")); !error.empty())
    return Fail(error);
  // Comes after the PNG is written: the command fails, but the output file is there to look at.
  if (!image_error.empty()) return Fail(image_error);
  return checked.refused.empty() ? kExitOk : kExitFailure;
}

}  // namespace

// Checks the whole command line before it opens the printer, so a usage error never depends on the
// printer's state.
int CmdUiPicture(const Args& args) {
  if (args.Has("preview") || args.Has("control")) {
    if (args.Has("layer"))
      return UsageError("ui picture", "--layer does not go with --preview or --control");
    if (args.Has("background"))
      return UsageError("ui picture", "--background does not go with --preview or --control");
    // 0x0 stands for "not given", and each road then picks its own default.
    SIZE size{0, 0};
    if (auto text = args.Get("size"); text && !ParseSize(*text, &size))
      return UsageError("ui picture", "a size is WxH, each 1 to 4096: '" + *text + "'");
    return PreviewPicture(args, size);
  }
  // These options have an effect only on the preview and control road, so here they are refused
  // instead of being silently ignored.
  for (const char* option : {"page", "devmode", "set"}) {
    if (args.Has(option))
      return UsageError("ui picture", std::string("--") + option + " needs --preview or --control");
  }
  std::vector<LayerArg> layers;
  for (const std::string& arg : args.All("layer")) {
    LayerArg layer;
    if (!ParseLayer(arg, &layer))
      return UsageError("ui picture", "a layer is SRC[:FLAGS]: '" + arg + "'");
    layers.push_back(layer);
  }
  if (layers.empty())
    return UsageError("ui picture", "give at least one --layer, or --preview or --control");
  SIZE size{0, 0};
  if (auto text = args.Get("size"); text && !ParseSize(*text, &size))
    return UsageError("ui picture", "a size is WxH, each 1 to 4096: '" + *text + "'");
  COLORREF background = RGB(255, 255, 255);
  if (auto text = args.Get("background"); text && !ParseColour(*text, &background))
    return UsageError("ui picture", "a background is RRGGBB: '" + *text + "'");

  PrinterSession session;
  const std::string printer = *args.Get("printer");
  if (std::string error = session.OpenHandle(printer); !error.empty()) return Fail(error);
  // Declared after the session, so it ends before the session does; the context is destroyed by
  // hand earlier still.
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
    // Only a missing picture id stops the command. A file or name that cannot be loaded is kept
    // and shows up as "module none" in the report.
    if (modules.back() == "none" && layer.id != 0) {
      status = Fail("no picture " + std::to_string(layer.id));
      break;
    }
  }
  // The first layer's own size becomes the picture's size. It has not been through ParseSize, so
  // the limits are checked again: a bitmap 5000 wide is refused, as is the 0x0 of one that cannot
  // be loaded.
  if (status == kExitOk && size.cx == 0) {
    size = SizeOfLayer(ctx, layers.front());
    if (size.cx <= 0 || size.cy <= 0 || size.cx > kMaxPictureSide || size.cy > kMaxPictureSide)
      status = Fail("no size: give --size WxH");
  }
  if (status == kExitOk) {
    status = Compose(ctx, layers, size, background, *args.Get("output"));
    // The report is printed only once the PNG has been written.
    if (status == kExitOk) {
      std::printf("picture %ld %ld layers %zu\n", static_cast<long>(size.cx),
                  static_cast<long>(size.cy), layers.size());
      for (size_t i = 0; i < layers.size(); ++i)
        std::printf("layer %s module %s\n", layers[i].text.c_str(), modules[i].c_str());
    }
  }
  // Once the context exists, failures are carried in status instead of returning early, so every
  // path reaches this call.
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
  // Besides the size, the loader reports the bit depth, and on failure the reason that goes into
  // the error line.
  HBITMAP bitmap = UiLoadBitmapFile(path.c_str(), &w, &h, &why, &bits);
  if (bitmap == nullptr) return Fail(file + ": " + why);
  DeleteObject(bitmap);
  std::printf("bitmap %ld %ld %u\n", static_cast<long>(w), static_cast<long>(h), bits);
  return kExitOk;
}

}  // namespace tavo_cli
