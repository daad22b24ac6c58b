// The compiled printer description: one contiguous, read-only block.
//
// Layout (little-endian, references 8 bytes wide):
//   [0, 15952)      header (DscImageHeader in desc_records.h)
//   [15952, ...)    rule area: Judge programs, then the rows of the Item,
//                   Action, Transact, AlertAction and Alert statements, then
//                   one 72-byte DscRule per Exclusive row (contiguous)
//   ...             node area: for each node, last node first: its option
//                   list or value block (base nodes), its option command,
//                   the 48-byte node record
//   ...             tail area: CommandString texts, the two library names,
//                   the five command trees, the two font lists
// Records are packed without alignment padding (a program is 4 bytes per
// instruction, a paper array 2 per code), so records and the pointers inside
// them are in general NOT aligned: read and write them only with DscLoad /
// DscStore (memcpy), never through a cast pointer. The header at offset 0 is
// aligned and may be read directly. Programs and UTF-16 texts always start
// at even offsets. 8-bit texts are stored with their NUL and padded with
// zeros to a multiple of 8.
//
// Two forms share the bytes. The offset form (what the writer produces and
// the ".BCS" cache file holds) has every reference as a distance from the
// image start (0 = none); references inside the rule area and the condition
// of a command tree are encoded as offset * 16 + 1, and a DscRule's next
// holds a plain offset. The memory form (after DscFixupImage) has absolute
// pointers everywhere (0 = none).
//
// Ownership: an image is one GlobalAlloc block of exactly the size at header
// offset 32, freed with GlobalFree (DscFreeImage). A fixed-up image is
// immutable and may be read by any number of threads.
#ifndef COMMON_DSC_IMAGE_H_
#define COMMON_DSC_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "common/dsc/desc_records.h"
#include "platform/base/win_types.h"

struct DscParseTree;
struct StgContext;

// The image: the header, followed by the three areas.
struct DscImage {
  DscImageHeader header;
};

// Unaligned access to image records. `at` may have any alignment.
template <typename T>
inline T DscLoad(const void* at) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}
template <typename T>
inline void DscStore(void* at, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(at, &value, sizeof(T));
}
// Element i of an unaligned array of T (paper codes, font references...).
template <typename T>
inline T DscLoadAt(const void* array, size_t i) {
  return DscLoad<T>(static_cast<const BYTE*>(array) + i * sizeof(T));
}

// Image size limit: encoded references keep offset * 16 + 1 in 32 bits.
inline constexpr size_t kDscMaxImageSize = size_t{1} << 28;

// Offsets of the header fields, for code that writes or checks the header
// as bytes.
inline constexpr size_t kDscHdrTotalSize = offsetof(DscImageHeader, total_size);
inline constexpr size_t kDscHdrNodeList = offsetof(DscImageHeader, node_list);
inline constexpr size_t kDscHdrUiResDll = offsetof(DscImageHeader, ui_res_dll_name);
inline constexpr size_t kDscHdrExcDepDll = offsetof(DscImageHeader, exc_dep_dll_name);
inline constexpr size_t kDscHdrJobStart = offsetof(DscImageHeader, job_start);
inline constexpr size_t kDscHdrDeviceFonts = offsetof(DscImageHeader, device_fonts);
inline constexpr size_t kDscHdrFontCartridge = offsetof(DscImageHeader, font_cartridge);
inline constexpr size_t kDscHdrRules = offsetof(DscImageHeader, rules);
inline constexpr size_t kDscHdrDeviceFontCount = offsetof(DscImageHeader, device_font_count);
inline constexpr size_t kDscHdrFontCartridgeCount = offsetof(DscImageHeader, font_cartridge_count);
inline constexpr size_t kDscCommandTreeCount = 5;  // JobStart, JobEnd, DocReset, PageStart, PageEnd

// Header offset of the node slot of a setting ID, 0 outside the three slot
// ranges (1-696, 10001-10434, 697-1543).
size_t DscSlotOffset(uint32_t setting_id);

// --- Sizes and writers ---------------------------------------------------------

// Bytes each area needs for the tree (the writers never write more).
size_t DscSizeRuleArea(const DscParseTree& tree);
size_t DscSizeNodeArea(const DscParseTree& tree);
size_t DscSizeTailArea(const DscParseTree& tree);
// 15952 + the three areas; 0 when that exceeds kDscMaxImageSize.
size_t DscImageSize(const DscParseTree& tree);

// What the rule area hands on to the node area: the offset of each
// Exclusive row's DscRule, in text order (empty when no rule was written).
struct DscRuleOffsets {
  struct Row {
    uint16_t number;  // the rule number (description key of the member)
    uint32_t offset;
  };
  std::vector<Row> rows;
};

// The three area writers, called in this order on a zero-filled block of
// `size` bytes (the computed size). Each takes the offset to start at and
// returns the next free one; 0 when the block is too small (a broken size
// function: nothing beyond the block is written).
size_t DscWriteRuleArea(BYTE* image, size_t size, size_t start, const DscParseTree& tree,
                        DscRuleOffsets* rules);
size_t DscWriteNodeArea(BYTE* image, size_t size, size_t start, const DscParseTree& tree,
                        const DscRuleOffsets& rules);
size_t DscWriteTailArea(BYTE* image, size_t size, size_t start, const DscParseTree& tree);

// Writes the three areas and the header into `image` (zero-filled, `size`
// bytes = DscImageSize(tree)), in offset form. FALSE when the writers do not
// fit the size (never for a size from DscImageSize). The tree is not
// changed; the caller frees it.
BOOL DscSerializeImage(BYTE* image, size_t size, const DscParseTree& tree);

// Lays the tree out as a new GlobalAlloc'ed image in offset form; `*size`
// gets its size. Null when memory runs out or the image would be too large.
BYTE* DscBuildImage(const DscParseTree& tree, size_t* size);

// Turns the offset form of `size` bytes at `image` into the memory form in
// place, after checking everything a reader can reach: the header's size
// field, the FileVersion terminator, every offset and encoded reference
// inside [15952, size) with its whole record, every text terminated inside
// the image, every program ending with its return instruction and passing
// DscCheckProgram, list walks free of cycles, records that do not overlap,
// counts that fit. Nothing is changed unless everything passes. Null (last
// error ERROR_INVALID_DATA) when a check fails; else the image.
DscImage* DscFixupImage(BYTE* image, size_t size);

// Compiles the data file at `path` into a new image in memory form, or null
// (last error set). When `allow_write` is TRUE and either ctx is null or the
// image's FileVersion equals the FileVersion of ctx's model (without case),
// the offset form is first written to the cache file (DscWriteBinaryCache;
// a failed write is not an error of the compile). An image without areas
// (15952 bytes) is never written: the loader would refuse it anyway. The caller holds the
// global mutex and owns the result (DscFreeImage).
DscImage* DscCompileImage(const StgContext* ctx, LPCWSTR path, BOOL allow_write);

// Writes `size` bytes of an offset-form image to the cache file of the data
// file `path`: to a temporary file in the same folder that is then renamed
// over the cache file. On any failure no temporary is left, the cache file
// is removed, and FALSE is returned with the last error set.
BOOL DscWriteBinaryCache(const BYTE* image, size_t size, LPCWSTR path);

void DscFreeImage(DscImage* image);

// TRUE when ctx has a model whose FileVersion equals `file_version` without
// case; FALSE without a context or model.
bool DscModelFileVersionMatches(const StgContext* ctx, const WCHAR* file_version);

// The image's FileVersion (at most 14 characters, terminated).
inline const WCHAR* DscImageFileVersion(const DscImage* image) {
  return image->header.file_version;
}

#endif  // COMMON_DSC_IMAGE_H_
