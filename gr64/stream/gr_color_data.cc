/*
 * Works out which colour profile file a job names and appends that name to the job text.
 * GrEmitColorDataFileName picks one of two builders by the entry's value kind, and both read their
 * choices from the settings context at each call. Kind 101 turns model group, media type and mode
 * into a cell; kind 102 looks the matching value up in a table or takes the user's own profile
 * path. Both write nothing when the colour machine setting is 0 or the choice names no file, yet
 * still answer 1.
 */
#include "gr64/stream/gr_color_data.h"

#include <iterator>

#include "common/devmode/color_matching_list.h"
#include "common/dsc/image.h"
#include "common/env/directories.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "gr64/stream/gr_job_commands.h"

namespace {

constexpr uint32_t kKindByMode = 101;
constexpr uint32_t kKindByMatching = 102;
constexpr size_t kPathBytes = 260;
// The colour-matching value that names no file by mode (nor does 0).
constexpr uint32_t kNoFile = 131;

// The colour-matching selection a node's sub-key picks: 0 text, 1 and 2
// line, anything else image; with the code that tells the user's list to
// select its entry.
struct Selection {
  uint32_t setting;
  uint16_t list_code;
};
uint16_t SubKeyOf(const DscNode* node) {
  // A missing node counts as sub-key 0, so it is treated as text.
  return node != nullptr ? DscLoad<DscNode>(node).alternative : 0;
}
Selection SelectionOf(const DscNode* node) {
  const uint16_t sub_key = SubKeyOf(node);
  if (sub_key == 0) return {kStgIdColorMatchingText, 's'};
  if (sub_key == 1 || sub_key == 2) return {kStgIdColorMatchingLine, 't'};
  return {kStgIdColorMatchingImage, 'u'};
}
bool PicksImage(const DscNode* node) {
  return SelectionOf(node).setting == kStgIdColorMatchingImage;
}

uint32_t Get(const StgContext* ctx, uint32_t id) {
  return static_cast<uint32_t>(StgGetValue(ctx, id));
}
bool AdjustsPerObject(const StgContext* ctx) { return Get(ctx, kStgIdAdjustMode) == 1; }
bool IsColourValue(uint32_t c) { return c == 1 || c == 128 || c == 130; }

uint32_t ModelOf(const StgContext* ctx) {
  return ctx->model != nullptr ? static_cast<uint32_t>(ctx->model->machine_id) : 0;
}

// Callers join the file name straight on with no separator, so the directory text has to end in
// its own. Without a directory the bare file name is sent.
std::string DriverDirectory(StgContext* ctx) {
  const WCHAR* dir = EnvGetDriverDirectory(ctx);
  return dir != nullptr ? GrToAnsiText(dir, kPathBytes + 1) : std::string();
}

std::string FileName(const char* chars, const char* cell) {
  // Characters "99" and cell "C152" give "KV99C152.kcm".
  return std::string("KV") + chars + cell + ".kcm";
}

// The value by object type: the selection the sub-key picks while the
// adjustment is per object, else 2 for the image selection of a value
// other than 0 and 1.
uint32_t ByObjectType(const StgContext* ctx, const DscNode* node, uint32_t mode) {
  if (AdjustsPerObject(ctx)) return Get(ctx, SelectionOf(node).setting);
  // Mode 130 on an image node becomes 2, which is no colour value, so a kObject model gets C152 or
  // C154 where text would get C151 or C153.
  if (PicksImage(node) && mode != 1 && mode != 0) return 2;
  return mode;
}

// The cell kind 101 names, or null for no file.
const char* CellByMode(const StgContext* ctx, const DscNode* node, uint32_t model) {
  const uint32_t mode = Get(ctx, kStgIdColorMatchingMode);
  const bool media2 = Get(ctx, kStgIdTdmMediaType) == 2;
  const GrColorModel* row = GrFindColorModel(model);
  switch (row != nullptr ? row->group : GrColorGroup::kOther) {
    case GrColorGroup::kPair:
      // This group goes by the mode alone: neither the node nor the per-object adjustment changes
      // its cell.
      if (media2) return mode == 1 ? "C153" : "C154";
      return mode == 1 ? "C151" : "C152";
    case GrColorGroup::kObject: {
      const uint32_t c = ByObjectType(ctx, node, mode);
      if (c == 0 || c == kNoFile) return nullptr;
      if (media2) return IsColourValue(c) ? "C153" : "C154";
      return IsColourValue(c) ? "C151" : "C152";
    }
    case GrColorGroup::kSingle: {
      // No file is defined for other values: nothing is written rather
      // than the directory alone.
      const uint32_t c = ByObjectType(ctx, node, mode);
      return IsColourValue(c) ? "C151" : nullptr;
    }
    case GrColorGroup::kOther:
      break;
  }
  // The no-file test runs before the image override here, so mode 131 on an image node names no
  // file. For kObject, ByObjectType has already turned that 131 into 2 and a file is named.
  uint32_t c = AdjustsPerObject(ctx) ? Get(ctx, SelectionOf(node).setting) : mode;
  if (c == 0 || c == kNoFile) return nullptr;
  if (PicksImage(node)) c = 2;
  if (IsColourValue(c)) return media2 ? "C153" : "C151";
  return media2 ? "C154" : "C152";
}

// The profile path of the user's colour-matching entry the list selects.
std::string ProfilePath(StgContext* ctx, uint16_t list_code) {
  // The list has to switch to this selection before the control's entry is read, or the path would
  // belong to whichever entry was selected earlier.
  StgNotifySettingChanged(ctx, list_code);
  const StgItemRow* row = StgGetControlKeySetting(ctx, StgFindCmmFileControl(ctx));
  // An empty path is not held back: GrColorDataNameByMatching appends it as the value all the
  // same.
  if (row == nullptr) return {};
  WCHAR path[kStgCmmTextChars + 1] = {};
  if (StgGetStringValue(ctx, row, path, kStgCmmTextChars + 1) == nullptr) return {};
  return GrToAnsiText(path, kPathBytes + 1);
}

}  // namespace

const GrColorModel* GrFindColorModel(uint32_t code) {
  for (const GrColorModel& row : kGrColorModels)
    if (row.code == code) return &row;
  return nullptr;
}

const char* GrColorModelChars(uint32_t code) {
  const GrColorModel* row = GrFindColorModel(code);
  return row != nullptr ? row->chars : "99";
}

std::string GrColorMatchingFile(uint32_t code, uint32_t c) {
  const GrColorMatching* own = nullptr;
  const GrColorMatching* fallback = nullptr;
  // The table must hold a row with code 0, because a model without its own row dereferences
  // fallback. A code of 0 also goes there, and the last of several matching rows wins.
  for (const GrColorMatching& row : kGrColorMatchings) {
    if (row.code == 0) fallback = &row;
    if (code != 0 && row.code == code) own = &row;
  }
  const GrColorMatching& row = own != nullptr ? *own : *fallback;
  if (row.file != nullptr) return row.file;
  // Starts at the last cell, which serves every value not listed: 32 is at index 2 and takes cell
  // 2, while 1 is not listed and takes cell 5.
  size_t cell = kGrColorMatchingCells - 1;
  for (size_t i = 0; i < std::size(kGrColorMatchingValues); ++i)
    if (kGrColorMatchingValues[i] == c) cell = i;
  // A model without its own row takes the characters 99 here.
  return FileName(own != nullptr ? GrColorModelChars(code) : "99", row.cells[cell]);
}

int GrEmitColorDataFileName(StgContext* ctx, const StgItemRow* row, uint64_t value,
                            const DscNode* node, GrTextWriter& out) {
  if (ctx == nullptr || row == nullptr) return 0;
  if (row->value_kind == kKindByMode) return GrColorDataNameByMode(value, node, out, ctx);
  if (row->value_kind == kKindByMatching) return GrColorDataNameByMatching(value, node, out, ctx);
  return 0;
}

// The entry's value is ignored; the mode is read from the context instead.
int GrColorDataNameByMode(uint64_t, const DscNode* node, GrTextWriter& out, StgContext* ctx) {
  if (ctx == nullptr || Get(ctx, kStgIdMachineTypeColor) == 0) return 1;
  const uint32_t model = ModelOf(ctx);
  const char* cell = CellByMode(ctx, node, model);
  if (cell == nullptr) return 1;
  GrAppendValue(node, DriverDirectory(ctx) + FileName(GrColorModelChars(model), cell), out);
  return 1;
}

int GrColorDataNameByMatching(uint64_t, const DscNode* node, GrTextWriter& out, StgContext* ctx) {
  if (ctx == nullptr || Get(ctx, kStgIdMachineTypeColor) == 0) return 1;
  uint32_t c = 0;
  // The code sent to the user's list when the adjustment is not per object; otherwise SelectionOf
  // supplies it.
  uint16_t list_code = 'r';
  if (AdjustsPerObject(ctx)) {
    const Selection s = SelectionOf(node);
    c = Get(ctx, s.setting);
    list_code = s.list_code;
  } else {
    c = Get(ctx, kStgIdColorMatchingMode);
    const uint16_t sub_key = SubKeyOf(node);
    // Maps the modes 128 to 131 to table values by sub-key; other modes pass unchanged. Mode 130
    // gives 6 for sub-key 0, 1 for sub-keys 1 and 2, and 2 for sub-key 3. Mode 129 gives 2 for
    // every sub-key, and 131 gives 0 except for sub-key 3.
    if (c >= 128 && c <= 131) {
      if (sub_key == 3 || c == 129) {
        c = 2;
      } else if ((sub_key == 1 || sub_key == 2) && (c == 128 || c == 130)) {
        c = 1;
      } else if (sub_key == 0 && (c == 128 || c == 130)) {
        c = 6;
      } else {
        c = 0;
      }
    }
  }
  if (c == 0) return 1;
  // Each user entry has its own value in this half-open range, so it must be caught before the
  // table lookup, which would give it the last cell.
  if (c >= kStgCmmListValueBase && c < kStgCmmListValueBase + kStgCmmMaxEntries) {
    // The user's own profile stands alone, without the driver directory.
    GrAppendValue(node, ProfilePath(ctx, list_code), out);
    return 1;
  }
  GrAppendValue(node, DriverDirectory(ctx) + GrColorMatchingFile(ModelOf(ctx), c), out);
  return 1;
}
