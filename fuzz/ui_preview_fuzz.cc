// Fuzz target: the watermark, overlay and copy-guard previews over settings taken
// from a devmode (outside input). The bytes give the settings' values in
// turn, then the texts; whatever they say, the previews draw inside their
// frame or not at all, always end, and leave no bitmap or DC behind but
// the one preview bitmap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "fuzz/ui_demo.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/surface.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_preview.h"

namespace {

constexpr uint32_t kNumbers[] = {
    kStgIdFuncSelectWaterMark,
    kStgIdWmKind,
    kStgIdWmFontStyle,
    kStgIdWmEffect,
    kStgIdWmColor,
    kStgIdWmDensity,
    kStgIdWmAngle,
    kStgIdWmFontPoint,
    kStgIdWmFontScale,
    kStgIdWmPosi,
    kStgIdWmPosiTile,
    kStgIdWmOpaque,
    kStgIdDstPaperWidthDot,
    kStgIdDstPaperLengthDot,
    kStgIdDstResolutionW,
    kStgIdFuncSelectCopyProtect,
    kStgIdCopyProtectColor,
    kStgIdCopyProtectDensity,
    kStgIdCopyProtectFuncSelectCopyGuard,
    kStgIdCopyProtectFuncSelectOutline,
    kStgIdCopyProtectFuncSelectRepeat,
    kStgIdCopyProtectFuncSelectReverse,
    kStgIdCopyProtectPosi,
    kStgIdCopyProtectFontPoint,
    kStgIdCopyProtectAngle,
    kStgIdCopyProtectLinePitch,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = fuzz_ui::TheDemo("tavo-fuzz-preview").ctx;
  if (ctx == nullptr || UiEnsureStateBlock(ctx) == nullptr) fuzz_ui::Abort("no demo context");
  size_t at = 0;
  const auto next = [&]() -> uint16_t {
    uint16_t v = 0;
    for (int i = 0; i < 2 && at < size; ++i) v = static_cast<uint16_t>(v << 8 | data[at++]);
    return v;
  };
  for (uint32_t id : kNumbers) StgSetValue(ctx, id, next());
  const LONG fw = 3 + next() % 100;
  const LONG fh = 3 + next() % 100;
  std::u16string text;
  while (at < size && text.size() < 40) text.push_back(static_cast<char16_t>(next()));
  // The overlay's name and option file too: the preview cuts a file name
  // out of the path.
  for (uint32_t id : {kStgIdWmChar, kStgIdCopyProtectChar, kStgIdWmImageName, kStgIdWmImage})
    StgSetStringValue(ctx, StgFindEntry(&ctx->tables, id), text.c_str());

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(110, 110, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  UiStateBlock* block = UiGetStateBlock(ctx);
  const uint16_t record[15] = {8};
  StgControlDef control{};
  control.extra = record;
  const RECT rect{0, 0, 110, 110};
  block->composed_dc = dc;
  const size_t bitmaps = platform::gdi::test::LiveObjectCount(OBJ_BITMAP);
  for (uint16_t id : {uint16_t{2039}, kUiCopyGuardPrintedControl, kUiCopyGuardCopiedControl}) {
    control.control_id = id;
    UiDrawWatermarkPreview(ctx, &control, fw, fh, nullptr, &rect);
    UiDrawOverlayPreview(ctx, &control, fw, fh, nullptr, &rect);
    UiDrawCopyGuardPreview(ctx, &control, fw, fh, nullptr, &rect);
    if (block->preview_bitmap != nullptr) {
      DeleteObject(block->preview_bitmap);
      block->preview_bitmap = nullptr;
    }
  }
  block->composed_dc = nullptr;
  if (platform::gdi::test::LiveObjectCount(OBJ_BITMAP) != bitmaps)
    fuzz_ui::Abort("a preview left a bitmap behind");
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  return 0;
}
