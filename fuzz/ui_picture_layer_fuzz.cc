// Fuzz target: bitmap resources (RT_BITMAP payloads) of the resource
// module drawn as picture layers. The first byte picks the layer flags,
// the rest is the payload. Whatever the bytes, a layer draws or is skipped
// without reading out of bounds, and a composition leaves no bitmap or DC
// behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/stg/context.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/surface.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "tests/support/demo_machine.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_picture_positions.h"

namespace {

StgContext* DemoContext() {
  static StgContext* ctx = []() -> StgContext* {
    std::string root;
    HANDLE printer = tavo_support::InstallDemoMachine("tavo-fuzz-layer", u"Office", &root);
    if (printer == nullptr ||
        !UiDllEntry(reinterpret_cast<HINSTANCE>(0x7a00), DLL_PROCESS_ATTACH, nullptr))
      return nullptr;
    StgContext* made = UiCreateSettingsContext(printer, printer, 0, kStgModeUi, nullptr, nullptr);
    if (made == nullptr || UiEnsureStateBlock(made) == nullptr) return nullptr;
    return made;
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = DemoContext();
  if (ctx == nullptr) std::abort();
  if (size < 1) return 0;
  const uint32_t flags = data[0];
  platform::res::ResourceWriter writer;
  if (!writer.Add(2, 6001, 0, std::span<const uint8_t>(data + 1, size - 1))) return 0;
  auto bytes = writer.Build();
  if (!bytes) return 0;
  if (ctx->resource_library != nullptr) FreeLibrary(ctx->resource_library);
  ctx->resource_library = platform::LoadResourceLibraryFromBytes(std::move(*bytes));
  if (ctx->resource_library == nullptr) std::abort();

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(24, 16, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  const size_t bitmaps = platform::gdi::test::LiveObjectCount(OBJ_BITMAP);
  UiStateBlock* block = UiGetStateBlock(ctx);
  block->paint_dc = dc;
  const RECT rect{0, 0, 24, 16};
  UiBeginPicture(ctx);
  UiDrawPictureLayer(ctx, nullptr, nullptr, dc, &rect, 12, 8, MAKEINTRESOURCEW(6001), flags, FALSE);
  UiDrawPictureLayer(ctx, nullptr, nullptr, dc, &rect, 0, 0, MAKEINTRESOURCEW(6001),
                     flags & ~kUiLayerBase, FALSE);
  UiEndPicture(ctx, nullptr, &rect);
  block->paint_dc = nullptr;
  if (block->composed_dc != nullptr || platform::gdi::test::LiveObjectCount(OBJ_BITMAP) != bitmaps)
    std::abort();
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  return 0;
}
