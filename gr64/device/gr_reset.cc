/*
 * Hands an open print job from one device state to the state that replaces it. DrvResetPDEV drives
 * the work: it flushes the old state's buffered records, moves the output handles, copies the
 * document name, moves the colour transform and then, if the switch is on, merges the two
 * devmodes. The merge is table-driven: each row names a setting, PlaceOf turns it into an offset
 * and width, and CopyMember copies those bytes after a bounds check on both devmodes. The flush
 * has to come before the move, because the move takes away the write function the old state
 * flushes through.
 */
#include "gr64/device/gr_reset.h"

#include <algorithm>
#include <cstring>

#include "common/env/plugins.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/stream/gr_glyph_cache.h"
#include "gr64/stream/gr_output_library.h"
#include "gr64/stream/gr_record_chunks.h"
#include "platform/base/last_error.h"

namespace {

using Take = GrResetTake;
using When = GrResetWhen;

// The page-level members a kept devmode takes from the new one. The source
// paper's output group is taken only while the kept job prints on the
// source paper (output paper 1024).
constexpr GrResetMember kMembers[] = {
    {kStgIdExtPrintArea, Take::kMember, When::kAlways},
    {kStgIdOrientation, Take::kMember, When::kAlways},
    {kStgIdPaperSize, Take::kMember, When::kAlways},
    {kStgIdCopies, Take::kMember, When::kAlways},
    {kStgIdScaleH, Take::kMember, When::kAlways},
    {kStgIdScaleV, Take::kMember, When::kAlways},
    {kStgIdOutPaperSize, Take::kMember, When::kSourcePaperOutput},
    {kStgIdDefaultSource, Take::kMember, When::kSourcePaperOutput},
    {kStgIdDmMediaType, Take::kMember, When::kSourcePaperOutput},
    {kStgIdTdmMediaType, Take::kMember, When::kSourcePaperOutput},
    {kStgIdOutputTrayID, Take::kMember, When::kSourcePaperOutput},
    {kStgIdImagePrint, Take::kMember, When::kAlways},
    {kStgIdColorProcess, Take::kMember, When::kAlways},
    {kStgIdExtOutputEMFSpool, Take::kBit, When::kAlways},
    {kStgIdColorMatching, Take::kMember, When::kAlways},
    {kStgIdColorMatchingMode, Take::kMember, When::kAlways},
    {kStgIdICMType, Take::kMember, When::kAlways},
    {kStgIdTdmICMIntent, Take::kMember, When::kAlways},
    {kStgIdAdjustMode, Take::kMember, When::kAlways},
    {kStgIdAdjustObject, Take::kMember, When::kAlways},
    {kStgIdColorMode, Take::kMember, When::kAlways},
    {kStgIdCharBlack, Take::kMember, When::kAlways},
    {kStgIdAutoCorrectPhoto, Take::kMember, When::kAlways},
    {kStgIdTdmDitherType, Take::kMember, When::kAlways},
    {kStgIdBrightness, Take::kMember, When::kAlways},
    {kStgIdContrast, Take::kMember, When::kAlways},
    {kStgIdSaturation, Take::kMember, When::kAlways},
    {kStgIdColorBalanceR, Take::kMember, When::kAlways},
    {kStgIdColorBalanceG, Take::kMember, When::kAlways},
    {kStgIdColorBalanceB, Take::kMember, When::kAlways},
    // The byte of the eight plane bits (144-151).
    {kStgIdPlaneUseCMYKCyan, Take::kMember, When::kAlways},
    {kStgIdDstResolutionBoth, Take::kMember, When::kAlways},
    // The word of the sixteen quality bits (153-168).
    {kStgIdQualityFunc168Line, Take::kMember, When::kAlways},
    {kStgIdUseUserMacro, Take::kMember, When::kAlways},
    {kStgIdPrintMacro, Take::kMember, When::kAlways},
    {kStgIdBalanceMacro, Take::kMember, When::kAlways},
    {kStgIdUserPrintMacro, Take::kMember, When::kAlways},
    {kStgIdTTFont, Take::kMember, When::kAlways},
    {kStgIdResBorder, Take::kMember, When::kAlways},
    {kStgIdSmoothing, Take::kMember, When::kAlways},
    {kStgIdExtOutputprinterSide, Take::kBit, When::kAlways},
    {kStgIdCosmeticLine, Take::kMember, When::kAlways},
    {kStgIdFuncSelectTonerSave, Take::kBit, When::kAlways},
    {kStgIdTonerSave, Take::kMember, When::kAlways},
    {kStgIdTdmTonerSaveDensityType, Take::kMember, When::kAlways},
    {kStgIdTonerSaveDensityText, Take::kMember, When::kAlways},
    {kStgIdTonerSaveDensityLine, Take::kMember, When::kAlways},
    {kStgIdTonerSaveDensityImage, Take::kMember, When::kAlways},
};
// The count is derived from the table and pinned by the assertion, so adding or dropping a row
// stops the build until the number below is changed too.
constexpr size_t kMemberCount = sizeof(kMembers) / sizeof(kMembers[0]);
static_assert(kMemberCount == 48);

// The user and job texts carried in banding mode, in order; the last three
// only where the authentication feature is (kind 0: always).
constexpr uint32_t kJobFields[] = {kStgIdUserCode, kStgIdOwnerName,     kStgIdJOBPassword,
                                   kStgIdUserID,   kStgIdDocumentName,  kStgIdTelNo,
                                   kStgIdTelLine,  kStgIdStoredPassword};
constexpr uint32_t kAuthenticationFields[] = {
    kStgIdAuthenticationUserName, kStgIdAuthenticationNetworkKey, kStgIdAuthenticationPassword};

// The size a devmode claims for itself, public part plus driver part: 220 and 1000 give 1220. Both
// fields are 16 bits wide, so the sum cannot overflow. The bounds checks here rest on this number,
// so the block behind the pointer must really be that long.
size_t DevmodeBytes(const DEVMODEW* devmode) {
  return static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra;
}

// Where a devmode member lies: its offset and width inside the devmode.
struct Place {
  // Counted in bytes from the start of the DEVMODEW, so a place may fall in the public part or in
  // the driver's extra bytes.
  size_t offset = 0;
  // For a bit row this is the width of the whole word that holds the bit.
  size_t size = 0;
  uint32_t bit = 0;  // bit rows: the bit of the word
  bool is_bit = false;
};

// The member's place; false for a row outside the devmode area.
bool PlaceOf(uint32_t id, Place* place) {
  // The row comes from the static table, not from a device's context, so one place serves for the
  // old and the new devmode alike.
  const StgItemRow* row = StgFindEntry(StgGetStaticContext(), id);
  if (row == nullptr || StgTypeArea(row->type) != 1) return false;
  place->offset = row->offset;
  place->size = StgTypeSize(row->type);
  place->is_bit = StgIsBitCode(StgTypeCode(row->type));
  // Bit type codes start at 16 for bit 0, so code 21 means bit 5 of the word.
  place->bit = place->is_bit ? StgTypeCode(row->type) - 16 : 0;
  // A type without a width is refused, so callers do not go on to compare or copy zero bytes.
  return place->size != 0;
}

// The member's bytes inside the devmode, or null when it lies outside.
const BYTE* MemberIn(const DEVMODEW* devmode, const Place& place) {
  // A member that ends exactly at the end still fits: offset 216 with size 4 is inside a devmode
  // of 220 bytes, offset 218 is not.
  if (place.offset + place.size > DevmodeBytes(devmode)) return nullptr;
  return reinterpret_cast<const BYTE*>(devmode) + place.offset;
}

// Leaves the value untouched when it answers false, so callers must test the answer or preset the
// value.
bool ReadMember(const DEVMODEW* devmode, uint32_t id, uint32_t* value) {
  Place place;
  if (!PlaceOf(id, &place)) return false;
  const BYTE* bytes = MemberIn(devmode, place);
  if (bytes == nullptr) return false;
  uint32_t word = 0;
  // A byte copy, since a member need not be aligned. The word starts at zero, so a two-byte member
  // is widened with zeros; of a member longer than four bytes only the first four are read.
  std::memcpy(&word, bytes, std::min(place.size, sizeof(word)));
  *value = place.is_bit ? (word >> place.bit) & 1 : word;
  return true;
}

// Does nothing when the setting has no place or lies outside either devmode; the kept value then
// stays.
void CopyMember(DEVMODEW* kept, const DEVMODEW* fresh, const GrResetMember& m) {
  Place place;
  if (!PlaceOf(m.id, &place)) return;
  // The cast only takes off the const that MemberIn adds; the kept devmode itself is writable.
  auto* to = const_cast<BYTE*>(MemberIn(kept, place));
  const BYTE* from = MemberIn(fresh, place);
  if (to == nullptr || from == nullptr) return;
  if (m.take == Take::kBit) {
    // Finds the one byte that holds the bit: bit 13 is in byte 1 under mask 0x20. The neighbouring
    // bits belong to other settings and must not change.
    const size_t byte = place.bit / 8;
    const auto mask = static_cast<BYTE>(1u << (place.bit % 8));
    // The XOR shows whether the two bits differ; if they do, flipping the kept bit makes it equal
    // to the new one.
    if (((to[byte] ^ from[byte]) & mask) != 0) to[byte] ^= mask;
    return;
  }
  if (std::memcmp(to, from, place.size) != 0) std::memcpy(to, from, place.size);
}

// The parts of the open document the new state takes; the old state's
// fields are cleared so that nothing is released twice.
void MoveOutput(GrPdev* from, GrPdev* to) {
  // Only the library, the output handle and the write function leave the old output context.
  // Records still buffered there would have no way out after this, so the caller flushes first.
  to->out.library = from->out.library;
  to->out.output = from->out.output;
  to->out.write = from->out.write;
  from->out.library = nullptr;
  from->out.output = nullptr;
  from->out.write = nullptr;
  to->filters_in_use = from->filters_in_use;
  to->filter = from->filter;
  to->get_interface = from->get_interface;
  to->dispose_interface = from->dispose_interface;
  from->filter = nullptr;
  from->get_interface = nullptr;
  from->dispose_interface = nullptr;
  // The filter keeps the library list it was opened with: the list goes
  // with the filter, and the new state's own lists give way.
  if (to->filter_libraries != from->filter_libraries) GrFreeFilterLibraries(to->filter_libraries);
  to->filter_libraries = from->filter_libraries;
  from->filter_libraries = nullptr;
  // The comparison protects a list both states share: freeing it here would leave the new state
  // holding a dead pointer after the assignment below.
  if (to->plugins != from->plugins) EnvFreePluginList(to->plugins);
  to->plugins = from->plugins;
  from->plugins = nullptr;
}

// The text is copied and not moved, because the new state's name has to be a block of its own
// pool, where the previous name is also freed.
void CarryDocumentName(const GrPdev* from, GrPdev* to) {
  GrPoolFree(to->pool, to->document_name);
  to->document_name = nullptr;
  // Pointer and length are cleared together before the early returns, so a missing name or a
  // failed allocation leaves a null name of length 0.
  to->document_name_length = 0;
  if (from->document_name == nullptr || from->document_name_length <= 0) return;
  const auto length = static_cast<size_t>(from->document_name_length);
  // One byte more for the terminator, which the stored length does not count: a name of 6
  // characters takes 7 bytes and keeps length 6.
  auto* name = static_cast<char*>(GrPoolAlloc(to->pool, length + 1));
  if (name == nullptr) return;  // no name: no JOBNAME line can follow
  std::memcpy(name, from->document_name, length);
  name[length] = 0;
  to->document_name = name;
  to->document_name_length = from->document_name_length;
}

void MoveColorTransform(GrPdev* from, GrPdev* to) {
  to->color_transform = from->color_transform;
  to->color_profile = from->color_profile;
  from->color_transform = nullptr;
  from->color_profile = nullptr;
}

// The row is looked up in the receiving context's tables, so a setting that context does not have
// is skipped.
void CarryField(StgContext* to, const StgContext* from, uint32_t id) {
  const StgItemRow* row = StgFindEntry(&to->tables, id);
  if (row == nullptr) return;
  StgWriteMember(to, row, StgGetValue(from, id));
}

}  // namespace

// The table is constant and lives as long as the module, so the caller must not free it. The count
// pointer may be null.
const GrResetMember* GrResetMembers(size_t* count) {
  if (count != nullptr) *count = kMemberCount;
  return kMembers;
}

void GrCopyResetMembers(DEVMODEW* kept, const DEVMODEW* fresh) {
  if (kept == nullptr || fresh == nullptr) return;
  uint32_t out_paper = 0;
  // Decided once, because the output paper is itself the first row of the conditional group. With
  // 1024 kept and 9 in the new devmode, a test per row would see 9 after that first copy and drop
  // the other four rows. An unreadable output paper counts as not 1024.
  const bool source_paper = ReadMember(kept, kStgIdOutPaperSize, &out_paper) &&
                            (out_paper & 0xFFFF) == kStgPaperSameAsSource;
  for (const GrResetMember& m : kMembers) {
    if (m.when == When::kSourcePaperOutput && !source_paper) continue;
    CopyMember(kept, fresh, m);
  }
}

BOOL GrIsResetCompatible(const DEVMODEW* a, const DEVMODEW* b) {
  if (a == nullptr || b == nullptr) return FALSE;
  for (uint32_t id : {kStgIdColor, kStgIdPrintQuality, kStgIdFuncSelectDuplex}) {
    uint32_t va = 0;
    uint32_t vb = 0;
    // A member that cannot be read in either devmode counts as a difference, so a devmode too
    // short for the check is never merged.
    if (!ReadMember(a, id, &va) || !ReadMember(b, id, &vb) || va != vb) return FALSE;
  }
  return TRUE;
}

BOOL GrMergeResetDevmode(const DEVMODEW* old_copy, GrPool* pool, DEVMODEW** new_copy) {
  if (old_copy == nullptr || new_copy == nullptr || *new_copy == nullptr) return FALSE;
  if (!GrIsResetCompatible(old_copy, *new_copy)) return FALSE;
  const size_t old_bytes = DevmodeBytes(old_copy);
  const size_t new_bytes = DevmodeBytes(*new_copy);
  // The scratch holds the new devmode; zero-filled past it, so members the
  // new devmode lacks read as zero.
  const size_t scratch_bytes = std::max({old_bytes, new_bytes, StgGetDevmodeSize()});
  // The new devmode needs a second home, because its own block is about to be overwritten or freed
  // while its page-level members are still wanted.
  auto* scratch = static_cast<DEVMODEW*>(GrPoolAlloc(pool, scratch_bytes));
  if (scratch == nullptr) return FALSE;
  std::memset(scratch, 0, scratch_bytes);
  std::memcpy(scratch, *new_copy, new_bytes);
  // The new copy takes the old devmode's size before the old one is copied
  // over it.
  DEVMODEW* merged = *new_copy;
  // Blocks of equal size are reused. With 1500 old and 1200 new bytes a block of 1500 is
  // allocated, as the old devmode would not fit the present one.
  if (old_bytes != new_bytes) {
    merged = static_cast<DEVMODEW*>(GrPoolAlloc(pool, old_bytes));
    if (merged == nullptr) {
      GrPoolFree(pool, scratch);
      return FALSE;
    }
    // Freed only once the replacement exists, so the failure above still leaves the caller its
    // intact copy.
    GrPoolFree(pool, *new_copy);
    *new_copy = merged;
  }
  // This brings along the old size fields, which now match the block again and bound the member
  // copies that follow.
  std::memcpy(merged, old_copy, old_bytes);
  GrCopyResetMembers(merged, scratch);
  GrPoolFree(pool, scratch);
  return TRUE;
}

void GrCarryJobFields(StgContext* new_ctx, const StgContext* old_ctx) {
  if (new_ctx == nullptr || old_ctx == nullptr) return;
  for (uint32_t id : kJobFields) CarryField(new_ctx, old_ctx, id);
  // The new context is asked, not the old one; without the feature its authentication texts stay
  // as they are.
  if (!StgIsFeatureKindSupported(new_ctx, 0)) return;
  for (uint32_t id : kAuthenticationFields) CarryField(new_ctx, old_ctx, id);
}

BOOL DrvResetPDEV(DHPDEV old_dhpdev, DHPDEV new_dhpdev) {
  GrPdev* old_pdev = GrPdevOf(old_dhpdev);
  GrPdev* new_pdev = GrPdevOf(new_dhpdev);
  // The two states must differ: moving the handles of a state onto itself would end with them
  // cleared.
  if (!GrIsValidPdev(old_pdev) || !GrIsValidPdev(new_pdev) || old_pdev == new_pdev) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Without an open document there is nothing to hand over, so the new state keeps its own values
  // and the reset succeeds.
  if ((old_pdev->flags & kGrFlagDocumentOpen) == 0) return TRUE;

  new_pdev->page_count = old_pdev->page_count;
  old_pdev->flags |= kGrFlagTakenOver;
  new_pdev->flags |= kGrFlagTakenOver | kGrFlagDocumentOpen;
  new_pdev->job_id = old_pdev->job_id;
  // A failed flush ends the reset before any handle has moved.
  if (!GrFlushRecords(&old_pdev->out)) return FALSE;

  MoveOutput(old_pdev, new_pdev);
  CarryDocumentName(old_pdev, new_pdev);
  MoveColorTransform(old_pdev, new_pdev);
  // The new state's mode decides here, whatever mode the old one printed in.
  if (new_pdev->image_print != 0) GrCarryJobFields(new_pdev->ctx, old_pdev->ctx);
  GrClearGlyphHash(old_pdev);
  new_pdev->download_generation = old_pdev->download_generation;

  // The switch is inherited from the old state and replaces the new state's own value before it is
  // tested.
  new_pdev->take_over = old_pdev->take_over;
  if (new_pdev->take_over != 0 &&
      GrMergeResetDevmode(old_pdev->devmode, new_pdev->pool, &new_pdev->devmode)) {
    // These two follow only a completed merge. Incompatible devmodes do not fail the reset; the
    // new state then goes on with its own devmode, pass-through setting and print method.
    new_pdev->pass_through = old_pdev->pass_through;
    new_pdev->print_method = old_pdev->print_method;
  }
  return TRUE;
}
