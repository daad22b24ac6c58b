/*
 * Writes two fixed sets of stamp values into a context's live settings and stores each set as a
 * numbered stamp. The values stand in two tables, which one helper applies row by row. The live
 * block serves as scratch space, so it is copied beforehand and put back after each set.
 */
#include "tests/support/demo_stamps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"

namespace stg_testing {
namespace {

// One stamp setting: a number, or a text when `text` is set.
struct StampValue {
  uint32_t id;
  uint64_t number;
  // Null selects `number`; the rows with a text carry 0 there, which is not read.
  const char* text;
};

// Every page (wdmWmPage 0), so its lines have no page range.
const StampValue kTextStamp[] = {
    {kStgIdWmKind, 1, nullptr},
    {kStgIdWmChar, 0, kDemoTextStampText},
    {kStgIdWmCharName, 0, kDemoTextStampName},
    {kStgIdWmFontName, 0, kDemoTextStampFont},
    {kStgIdWmFontPoint, 72, nullptr},
    {kStgIdWmAngle, 45, nullptr},
    {kStgIdWmDensity, 50, nullptr},
    {kStgIdWmColorR, 128, nullptr},
    {kStgIdWmColorG, 128, nullptr},
    {kStgIdWmColorB, 128, nullptr},
    {kStgIdWmPage, 0, nullptr},
};

// The first page only.
const StampValue kImageStamp[] = {
    {kStgIdWmKind, 2, nullptr},
    {kStgIdWmImage, 0, "logo.png"},
    {kStgIdWmImageName, 0, kDemoImageStampName},
    {kStgIdWmFontScale, 100, nullptr},
    {kStgIdWmPage, 1, nullptr},
    {kStgIdWmStartPage, 1, nullptr},
    {kStgIdWmEndPage, 1, nullptr},
};

// Stops at the first row that fails and leaves the rows before it set, so the caller has to
// restore the block.
bool Apply(StgContext* ctx, const StampValue* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const StampValue& v = values[i];
    bool ok = false;
    if (v.text != nullptr) {
      const std::u16string wide = Utf8ToUtf16(v.text);
      ok = StgSetStringValue(ctx, StgFindEntry(&ctx->tables, v.id), wide.c_str()) != nullptr;
    } else {
      ok = StgSetValue(ctx, v.id, v.number) != FALSE;
    }
    if (!ok) {
      ADD_FAILURE() << "cannot set stamp setting " << v.id;
      return false;
    }
  }
  return true;
}

}  // namespace

bool StoreDemoStamps(StgContext* ctx) {
  auto* kept = StgAllocZeroT<StgSettingsBlock>();
  if (ctx == nullptr || kept == nullptr) {
    // Also reached with a null `ctx`, when the copy may already be allocated and must be released.
    StgFreeMem(kept);
    ADD_FAILURE() << "no context for the demo stamps";
    return false;
  }
  StgCopyBlockKeepPointers(kept, ctx->block);
  bool ok = Apply(ctx, kTextStamp, std::size(kTextStamp)) && EnvStoreStamp(ctx, 0);
  // Runs even when stamp 0 failed. Without it the image stamp would be built on a block still
  // holding the text stamp's font, angle and colours.
  StgCopyBlockKeepPointers(ctx->block, kept);
  ok = ok && Apply(ctx, kImageStamp, std::size(kImageStamp)) && EnvStoreStamp(ctx, 1);
  StgCopyBlockKeepPointers(ctx->block, kept);
  StgFreeMem(kept);
  if (!ok) ADD_FAILURE() << "cannot store the demo stamps";
  return ok;
}

}  // namespace stg_testing
