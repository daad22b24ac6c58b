// The device state of the graphics module: one GrPdev per device context
// the engine enables, with the private pool that holds it and all its
// memory, the records embedded in it (output context, drawing-state caches,
// solid-brush slot) and the checks every entry point makes on it.
//
// Ownership: GrPdev lives in its own pool (GrPdev::pool); destroying the
// pool frees the state and every block taken from it. Both magic words are
// cleared before the pool goes, so a disabled state is refused.
//
// Thread safety: one engine thread uses a device state at a time; the pool
// has no lock.
#ifndef GR64_BASE_GR_PDEV_H_
#define GR64_BASE_GR_PDEV_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/surface_types.h"
#include "platform/system/sysinfo.h"

struct StgContext;
struct EnvPluginList;
struct GrPdev;
struct GrFilterInterface;
struct GrFilterLibraries;

// --- Pool -------------------------------------------------------------------

// One block of a pool: the link, then the caller's bytes.
struct GrPoolBlock {
  GrPoolBlock* next;
};
static_assert(sizeof(GrPoolBlock) == 8);

// A singly linked list of global-heap blocks (fixed, not zeroed).
struct GrPool {
  GrPoolBlock* head;
};

// Null when the head cannot be had.
GrPool* GrPoolCreate();
// Bytes behind a new block linked at the head of the list; null when memory
// is short or pool is null. Not zeroed.
void* GrPoolAlloc(GrPool* pool, size_t bytes);
// Unlinks and frees the block whose bytes start at p; a pointer that is not
// in the pool (null included) changes nothing.
void GrPoolFree(GrPool* pool, void* p);
// Frees every block, then the head. Null does nothing.
void GrPoolDestroy(GrPool* pool);

// --- Records embedded in the state ------------------------------------------

// A realized brush as the engine keeps it with its brush object. The pattern
// bits follow this head in the same block (1 bpp: 32 rows of 4 bytes;
// 24 bpp: 32 rows of 96 bytes, blue-green-red). The state's solid-brush slot
// is the head alone, with bits per pixel and pattern size 0.
struct GrRealizedBrush {
  uint16_t kind;  // 0 solid, 2 one-bit pattern, 3 24-bit pattern
  int16_t origin_x;
  int16_t origin_y;
  uint32_t first_color;   // 0x00RRGGBB
  uint32_t second_color;  // colour of the clear bits
  int16_t bits_per_pixel;
  uint16_t pattern_size;
  uint32_t host_icm;
};
static_assert(sizeof(GrRealizedBrush) == 24);
static_assert(offsetof(GrRealizedBrush, first_color) == 8);
static_assert(offsetof(GrRealizedBrush, host_icm) == 20);

// A buffer of drawing records: the header, then the payload up to `end`.
struct GrRecordChunk {
  GrRecordChunk* next;
  BYTE* cursor;  // where the next record is reserved
  BYTE* end;     // one past the payload
};
static_assert(sizeof(GrRecordChunk) == 24);

// Payload bytes of the chunk inside the output context, and the granule of
// every further chunk.
inline constexpr size_t kGrInlineChunkBytes = 10240;

struct GrInlineChunk {
  GrRecordChunk head;
  BYTE payload[kGrInlineChunkBytes];
};
static_assert(offsetof(GrInlineChunk, payload) == sizeof(GrRecordChunk));

// The output library's write: (output handle, bytes, count, out written).
using GrWriteFunction = BOOL (*)(HANDLE output, LPVOID bytes, DWORD count, LPDWORD written);

// The job-stream output of one device.
struct GrOutputContext {
  HANDLE printer;
  GrPdev* state;  // the owning device state
  GrInlineChunk inline_chunk;
  GrRecordChunk* head;     // always the inline chunk
  GrRecordChunk* current;  // where records are reserved
  uint32_t buffered_bytes;
  int32_t record_count;
  HMODULE library;  // output library or first filter, or null
  HANDLE output;    // spool or filter handle of the open document
  GrWriteFunction write;
  uint32_t flush_count;  // flushes so far: a record spanning one cannot be taken back
};

// The last line attributes written on the page.
struct GrLineCache {
  int16_t valid;
  int16_t dash_unit;
  int16_t join;
  int16_t cap;
  int16_t width;
  uint8_t dash_offset;  // the byte the dash-offset record carries
  uint32_t miter_limit;
  uint32_t dash_mask;
};

struct GrRopCache {
  int16_t valid;
  uint8_t rop3;
};

struct GrBackModeCache {
  int16_t valid;
  uint8_t mode;
};

struct GrPatternCache {
  int16_t valid;
  uint16_t kind;
  int16_t origin_x;
  int16_t origin_y;
};

struct GrBrushColorCache {
  int16_t valid;
  int16_t back_mode;
  int16_t third_flag;
  uint32_t back_color;
  uint32_t fore_color;
  uint32_t third_color;
  int16_t drawing_kind;
  uint32_t host_icm;
};

// The font of the last font record of the page.
struct GrTextState {
  int16_t valid;
  uint32_t font_number;
  uint8_t glyph_index_mode;
};

// What the page's state records last said; every valid flag is cleared at
// each page start and in a new state.
struct GrDrawStateCaches {
  GrLineCache line;
  GrRopCache rop;
  GrBackModeCache back_mode;
  GrPatternCache pattern;
  GrBrushColorCache brush_color;
  GrTextState text;
};

// The clip last written on the page.
struct GrClipCache {
  uint32_t valid;
  uint32_t clip_id;  // the clip object's unique number
  uint64_t result;   // the clip record written
  int32_t kind;      // 0 no clip, 1 rectangle, 3 path
  int32_t left, top, right, bottom;
};
static_assert(offsetof(GrClipCache, result) == 8);
static_assert(sizeof(GrClipCache) == 40);

// Buckets of the page's downloaded glyphs.
inline constexpr size_t kGrGlyphHashBuckets = 1024;
struct GrGlyphNode;

// --- Device state -----------------------------------------------------------

inline constexpr uint32_t kGrPdevMagic = 0x19651013;

// GrPdev::flags bits.
inline constexpr uint32_t kGrFlagDocumentOpen = 0x4;
inline constexpr uint32_t kGrFlagOutputFailed = 0x8;
inline constexpr uint32_t kGrFlagPageOpen = 0x8000;
inline constexpr uint32_t kGrFlagTakenOver = 0x100000;

struct GrPdev {
  uint32_t magic;
  StgContext* ctx;
  GrPool* pool;
  HANDLE printer;
  HDEV hdev;  // stored by DrvCompletePDEV
  HSURF surface;
  HPALETTE palette;
  uint32_t flags;
  uint32_t paper_width, paper_length;                   // dots (settings 41, 40)
  int32_t printable_width, printable_length;            // dots (43, 42)
  int32_t printable_width_mm10, printable_length_mm10;  // 0.1 mm
  int32_t offset_x, offset_y;                           // dots (44, 45)
  int32_t page_count;
  HMODULE module;
  int16_t copies;           // 12
  int16_t image_print;      // 174; 0 in pass-through mode: banding
  int16_t color_process;    // 175; may become 2
  uint16_t resolution;      // 14; 0 taken as 600
  int16_t language;         // 169
  int16_t pass_through;     // bit 0 of 704
  uint32_t color_machine;   // 234
  uint32_t emf_spool;       // 193; 1 in the print host
  uint32_t color;           // 15: 1 monochrome, 2 colour
  int16_t print_area;       // 173
  uint32_t default_font;    // 353
  uint32_t text_switch;     // 364, or 348 bit 0x80
  uint32_t skip_drawing;    // 367
  int16_t engine_halftone;  // 379
  int16_t no_stretch_rop;   // 354
  uint32_t large_path;      // 458
  char* document_name;      // 8-bit, pool memory
  int16_t document_name_length;
  void* font_tables;
  GrClipCache* clip_cache;
  GrRealizedBrush solid_brush;
  GrOutputContext out;
  GrDrawStateCaches caches;
  int32_t band_x, band_y;
  int32_t band_count;
  int32_t surface_width, surface_height;
  const WCHAR* output_library_name;
  HANDLE color_transform, color_profile;
  uint8_t color_matching;  // 130
  uint8_t icm_type;        // 131
  uint32_t text_bitmap;    // 167 when 166 is on, else 375
  GrGlyphNode* glyph_hash[kGrGlyphHashBuckets];
  int16_t download_generation;
  uint32_t print_method;  // 209
  DEVMODEW* devmode;      // copy in pool memory, or null
  uint32_t job_id;
  uint32_t start_page_seen;
  uint32_t take_over;       // 10356
  uint32_t api_use;         // 243, read at document start
  uint32_t devmode_block;   // 1420, computed at document start
  uint32_t print_method_7;  // 209 == 7
  OSVERSIONINFOW os_version;
  uint32_t no_enlargement;
  uint32_t filters_in_use;
  EnvPluginList* plugins;  // kind "iTAVOFilter"
  GrFilterLibraries* filter_libraries;  // GrListFilterDlls
  uint32_t force_raw;
  GrFilterInterface* filter;
  void* get_interface;
  void* dispose_interface;
  uint32_t tail_pad;  // keeps the second magic word the state's last word
  uint32_t magic_end;
};
static_assert(offsetof(GrPdev, magic) == 0);
static_assert(offsetof(GrPdev, magic_end) + sizeof(uint32_t) == sizeof(GrPdev),
              "the second magic word is the state's last word");

// A new zero-filled state in a new pool: both magic words, the pool, the
// printer handle (also in the output context, whose state pointer is set)
// and the module handle stored. Null when memory is short (nothing left).
GrPdev* GrNewPdev(HANDLE printer, HMODULE module);
// Clears both magic words, then destroys the pool with the state in it.
void GrFreePdev(GrPdev* pdev);

// A live state: not null and both magic words intact.
BOOL GrIsValidPdev(const GrPdev* pdev);
// The device state of a surface the engine hands in (its dhpdev), or null.
GrPdev* GrPdevOfSurface(const SURFOBJ* so);

// What a drawing entry does before its work.
enum class GrDrawGate {
  kDraw,  // go on
  kSkip,  // the device skips drawing: answer TRUE
  kFail,  // answer FALSE (invalid state: ERROR_INVALID_PARAMETER is set)
};
// The drawing preamble: an invalid state fails with ERROR_INVALID_PARAMETER,
// a skip-drawing value answers TRUE at once, a failed output FALSE.
GrDrawGate GrDrawingPreamble(const GrPdev* pdev);
// The preamble of an entry that answers BOOL: true when the entry answers
// without drawing, with its answer in `*answer`; false when it draws.
inline bool GrDrawingAnswered(const GrPdev* pdev, BOOL* answer) {
  const GrDrawGate gate = GrDrawingPreamble(pdev);
  *answer = gate == GrDrawGate::kSkip ? TRUE : FALSE;
  return gate != GrDrawGate::kDraw;
}

#endif  // GR64_BASE_GR_PDEV_H_
