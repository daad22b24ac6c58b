// The settings context: the object every entry point builds first.
//
// A context holds one printer's run-time copy of the setting item and dialog
// tables, the model information, the live settings block (devmode followed
// by two further value areas), the compiled description image, and the work
// record that the subsystems share. It is built by cloning the template
// context and released either into one of the two context caches or freed.
//
// Ownership: everything a context points at is owned by it, except the
// shared vocabulary tables and the description image. A context is used by
// one thread at a time; only the caches (context_cache.h) are shared.
#ifndef COMMON_STG_CONTEXT_H_
#define COMMON_STG_CONTEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/stg/item_table.h"
#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"

struct DscImage;              // the compiled description, shared by the process
struct StgGroupHandler;       // group_handlers.h
struct ApiContextRecord;      // kept by the companion API for its contexts
struct ApiDriverState;        // the companion API's per-handle state
struct EnvJobControlSession;  // the bound job-control library

// --- Settings block ---------------------------------------------------------

inline constexpr size_t kStgPublicDevmodeSize = 220;
inline constexpr size_t kStgPrivateDevmodeSize = 1016;
inline constexpr size_t kStgDevmodeSize = kStgPublicDevmodeSize + kStgPrivateDevmodeSize;
inline constexpr size_t kStgArea2Size = 5264;
inline constexpr size_t kStgArea3Size = 3576;
// Area bases are constants; a header that claims others is not trusted.
inline constexpr size_t kStgArea1Base = 0;
inline constexpr size_t kStgArea2Base = kStgDevmodeSize;
inline constexpr size_t kStgArea3Base = kStgArea2Base + kStgArea2Size;
inline constexpr size_t kStgSettingsBlockSize = kStgArea3Base + kStgArea3Size;

// The four pointer-valued settings (10005, 10007, 10009, 10011) live in
// 64-bit slots at a fixed block offset. They belong to the context: a byte
// copy of a block (snapshot, baseline, defaults, stores) never takes,
// compares or frees them.
inline constexpr size_t kStgPointerSlotOffset = 1584;
inline constexpr size_t kStgPointerSlotCount = 4;
inline constexpr size_t kStgPointerSlotsEnd = kStgPointerSlotOffset + 8 * kStgPointerSlotCount;
enum StgPointerSlot : size_t {
  kStgSlotFontTable = 0,       // 10005, count 10004, 128-byte entries
  kStgSlotDeviceFont = 1,      // 10007, count 10006, 68-byte entries
  kStgSlotOptionFont = 2,      // 10009, count 10008, 68-byte entries
  kStgSlotInstOptionFont = 3,  // 10011, count 10010
};
// Block offsets of the 16-bit entry counts 10004, 10006, 10008, 10010.
inline constexpr size_t kStgFontCountOffset[kStgPointerSlotCount] = {1248, 1256, 1262, 1268};
inline constexpr size_t kStgFontTableEntrySize = 128;
inline constexpr size_t kStgFontListEntrySize = 68;

// --- Private header -----------------------------------------------------
// Devmode offsets of the private header that follows the public part
// (little-endian, unaligned); private_devmode.h describes each field.
inline constexpr size_t kStgDmSignatureOffset = kStgPublicDevmodeSize;  // "TAVO"
inline constexpr size_t kStgDmFolvaneOffset = 224;                      // setting 704, u32
inline constexpr size_t kStgDmIniFileNameOffset = 228;                  // the header texts, ANSI
inline constexpr size_t kStgDmCdcVersionOffset = 244;
inline constexpr size_t kStgDmPjlVersionOffset = 260;
inline constexpr size_t kStgDmHeaderTextSize = 16;
inline constexpr size_t kStgDmKcomMarkOffset = 276;
inline constexpr size_t kStgDmKcomMarkSize = 8;
inline constexpr size_t kStgDmKcomVersionOffset = 284;
inline constexpr size_t kStgDmKcomMemberOffset = 285;
inline constexpr size_t kStgDmKcomCapsOffset = 317;
inline constexpr size_t kStgDmKcomBlockSize = 32;
inline constexpr size_t kStgDmModelIdOffset = 349;        // u32
inline constexpr size_t kStgDmPrivateSizeOffset = 353;    // u32
inline constexpr size_t kStgDmDriverVersionOffset = 357;  // u32
inline constexpr size_t kStgDmArea1OffsetOffset = 361;    // u16 each
inline constexpr size_t kStgDmArea2OffsetOffset = 363;
inline constexpr size_t kStgDmArea3OffsetOffset = 365;
inline constexpr size_t kStgDmMachineIdOffset = 368;   // tdmMachineID, u8
inline constexpr size_t kStgDmDriverTypeOffset = 811;  // tdmDriverType, u8

// Allocated through StgAllocZero, so 16-byte aligned.
struct StgSettingsBlock {
  BYTE bytes[kStgSettingsBlockSize];
};
static_assert(sizeof(StgSettingsBlock) == kStgSettingsBlockSize);

inline void* StgGetBlockPointer(const StgSettingsBlock* block, size_t slot) {
  void* p = nullptr;
  if (block != nullptr && slot < kStgPointerSlotCount)
    std::memcpy(&p, block->bytes + kStgPointerSlotOffset + 8 * slot, sizeof(p));
  return p;
}
inline void StgSetBlockPointer(StgSettingsBlock* block, size_t slot, void* p) {
  if (block != nullptr && slot < kStgPointerSlotCount)
    std::memcpy(block->bytes + kStgPointerSlotOffset + 8 * slot, &p, sizeof(p));
}
// Copies a whole block except the pointer slots of `to`, which stay.
void StgCopyBlockKeepPointers(StgSettingsBlock* to, const StgSettingsBlock* from);
// Frees a font table a block's pointer slot held (null is ignored); the
// stores allocate them with StgAllocZero.
void StgFreeFontTable(void* table);

// --- Model information --------------------------------------------------

// One model-list entry: {wide driver name, a second word, u32 flag word}.
struct StgModelEntry {
  const WCHAR* driver_name;
  uint64_t second;
  uint32_t flags;
  uint32_t reserved;
};
struct StgModelList {
  uint16_t count;
  const StgModelEntry* entries;
};

// The driver's model record, 65 words; the context holds a copy. The word
// number of each field is given; words not named are zero.
struct StgModelInfo {
  uint64_t spec_version;                          // 0: dmSpecVersion
  uint64_t driver_version;                        // 1: dmDriverVersion
  const WCHAR* private_ini_name;                  // 2: "ZO3VE170.ini"
  const WCHAR* resource_library_name;             // 3
  uint64_t fields;                                // 4: dmFields
  uint64_t orientation;                           // 5
  uint64_t paper_size;                            // 6
  uint64_t paper_length;                          // 7
  uint64_t paper_width;                           // 8
  uint64_t scale, scale_min, scale_max;           // 9-11
  uint64_t copies, copies_min, copies_max;        // 12-14
  uint64_t default_source;                        // 15
  uint64_t capability_flags;                      // 16: taken as a 32-bit word
  uint64_t print_quality;                         // 17
  uint64_t color;                                 // 18
  uint64_t duplex;                                // 19
  uint64_t y_resolution;                          // 20
  uint64_t tt_option;                             // 21
  uint64_t collate;                               // 22
  const WCHAR* form_name;                         // 23
  uint64_t icm_method;                            // 24
  uint64_t icm_intent;                            // 25
  uint64_t media_type;                            // 26
  uint64_t dither_type;                           // 27
  uint64_t reserved28[5];                         // 28-32
  uint64_t model_id;                              // 33: written into the private header
  const WCHAR* default_driver_name;               // 34
  uint64_t version;                               // 35: major * 100 + minor
  uint64_t machine_id;                            // 36: tdmMachineID
  uint64_t driver_type;                           // 37: 0 or 1
  uint64_t resolution_x, resolution_y;            // 38-39
  uint64_t reserved40[5];                         // 40-44
  uint64_t tavo_version;                          // 45: what the repair of 233 writes
  uint64_t reserved46;                            // 46
  const char* version_text1;                      // 47
  const char* version_text2;                      // 48
  uint64_t reserved49[2];                         // 49-50
  const WCHAR* model_ini_name;                    // 51: "KV3FE172.ini"
  const WCHAR* install_ini_name;                  // 52: "KVINSTPR.INI", driver dir
  uint64_t reserved53[4];                         // 53-56
  const char* file_version;                       // 57: what the description must match
  const WCHAR* output_library_name;               // 58: spool-side library, "KV3FC124.DLL"
  uint64_t custom_min_width, custom_max_width;    // 59-60, 1200-dpi dots
  uint64_t custom_min_length, custom_max_length;  // 61-62
  uint64_t reserved63;                            // 63
  const StgModelList* model_list;                 // 64
};
static_assert(sizeof(StgModelInfo) == 65 * 8);
static_assert(offsetof(StgModelInfo, model_id) == 33 * 8);
static_assert(offsetof(StgModelInfo, machine_id) == 36 * 8);
static_assert(offsetof(StgModelInfo, tavo_version) == 45 * 8);
static_assert(offsetof(StgModelInfo, model_ini_name) == 51 * 8);
static_assert(offsetof(StgModelInfo, install_ini_name) == 52 * 8);
static_assert(offsetof(StgModelInfo, file_version) == 57 * 8);
static_assert(offsetof(StgModelInfo, output_library_name) == 58 * 8);
static_assert(offsetof(StgModelInfo, custom_min_width) == 59 * 8);
static_assert(offsetof(StgModelInfo, model_list) == 64 * 8);

// This driver's built-in model information.
const StgModelInfo& StgGetBuiltinModelInfo();

// --- Work record --------------------------------------------------------

inline constexpr size_t kStgNameChars = 261;  // 260 characters + terminator
inline constexpr size_t kStgPathChars = 260;
inline constexpr size_t kStgScratchChars = 1025;
inline constexpr size_t kStgEntryCacheSlots = 97;
inline constexpr size_t kStgPresetSlots = 16;
inline constexpr size_t kStgFreeSizeSlots = 12;
inline constexpr size_t kStgSnapshotDepth = 3;

// One cached custom size (the user sizes 0-9, the devmode's 10, print 11).
struct EnvFreeSizeSlot {
  char name[64];
  char default_name[64];
  char user_name[64];
  int32_t width;
  int32_t length;
  int16_t tray;
  int16_t orientation;
};

// Change snapshots: three block copies, newest first, and four change words
// (0-2 saved with the snapshots, 3 the live pending word). `depth` counts the
// open changes; an end without a begin is refused.
struct StgSnapshotRing {
  StgSettingsBlock* blocks[kStgSnapshotDepth];
  uint32_t words[kStgSnapshotDepth + 1];
  uint32_t depth;
  // The font table saved for cancel at each open level (newest first); a
  // level may have saved "no table".
  void* cancel_font_table[kStgSnapshotDepth];
  int16_t cancel_font_count[kStgSnapshotDepth];
  uint8_t cancel_saved[kStgSnapshotDepth];
};

// Output-paper values saved while a job substitutes them (graphics
// module): the saved flag, then tdmOutPaperSize (46), tdmFuncSelectScale
// (55) and tdmScaleType (87).
struct StgPaperSubstitutionSet {
  uint32_t saved;
  uint32_t out_paper_size;
  uint32_t scale;
  uint32_t scale_type;
};

// The work record: one per context, plain data. Fields are grouped by the
// unit that fills them; a field no unit has filled is zero.
struct StgWorkspace {
  // Creation (context.cc).
  uint32_t kind;                      // low byte of the creation flags
  uint32_t creation_flags;            // as given
  uint32_t mode;                      // mode word, part of the cache key
  uint32_t extra_arg;                 // fMode of a document-properties call
  BOOL use_mutex;                     // flag 0x100 clear
  BOOL check_admin;                   // flag 0x200 clear
  WCHAR cache_name[kStgNameChars];    // normalised printer name, the cache key
  WCHAR user_name[kStgNameChars];     // the user that built the context
  uint32_t model_flags;               // model-list flag word of this driver
  PRINTER_INFO_2W* supplied_printer;  // deep copy of the creator's record
  DRIVER_INFO_3W* supplied_driver;    // deep copy of the creator's record

  // Printer and driver names (name cache, filled lazily).
  WCHAR printer_name[kStgNameChars];
  WCHAR raw_printer_name[kStgNameChars];
  WCHAR connection_name[kStgNameChars];
  WCHAR driver_name[kStgNameChars];
  uint32_t server_connection;  // 0 unknown, 1 connection, 2 not
  BOOL attributes_known;
  DWORD attributes;
  WCHAR spare_name[kStgNameChars];

  // Paths and INI files.
  WCHAR private_ini_path[kStgPathChars];
  // A path a caller set for this context (EnvSetPrivateIniPath); empty
  // when the path is built.
  WCHAR private_ini_override[kStgPathChars];
  WCHAR model_ini_path[kStgPathChars];
  WCHAR driver_directory[kStgPathChars];
  // The driver directory and a language library not found, kept for one
  // stamp scope (platform/files/file_stamp.h): a context build asks for
  // them with every text default.
  uint64_t kept_directory_scope;
  HANDLE kept_directory_printer;
  WCHAR kept_directory[kStgPathChars];
  uint64_t missing_library_scope;
  DWORD missing_library_error;
  WCHAR missing_library[kStgPathChars];
  // The data folder the private INI lies in, kept for one stamp scope with
  // what it was worked out for: the printer, the machine facts' generation
  // and the thread's user (a status set asks for the path several times).
  uint64_t kept_data_scope;
  HANDLE kept_data_printer;
  uint64_t kept_data_facts;
  DWORD kept_data_chars;
  WCHAR kept_data_user[kStgNameChars];
  WCHAR kept_data_folder[kStgPathChars];
  WCHAR language[3];
  WCHAR models_value[34];  // the "Models" value, at most 33 characters

  // Typed access and devmode import.
  BOOL modified;
  uint32_t import_flags;
  StgSettingsBlock* baseline;
  StgSettingsBlock* defaults;
  // The defaults copy holds the printer's stored defaults (read or synced);
  // until then it is empty and nothing is reset from it.
  BOOL defaults_filled;
  // Row index + 1 in this context's own item table per cached setting;
  // 0 empty. Indexes, not addresses, so a copied record reads no other table.
  uint16_t entry_cache[kStgEntryCacheSlots];
  WCHAR scratch_text[kStgScratchChars];

  // Change snapshots and pending updates.
  StgSnapshotRing ring;
  uint32_t transfer_result;

  // Regional defaults.
  uint32_t default_paper_size;
  uint32_t default_unit;
  uint32_t locale_id;

  // Group handlers and their data.
  StgGroupHandler* handler_rows;
  uint32_t handler_count;
  void* chapter_array;        // StgChapterEntry[chapter_capacity + 1]
  uint32_t chapter_capacity;  // entries the array may hold (chapter_list.h)
  BOOL chapter_limits_loaded;
  uint32_t chapter_count_before;
  uint8_t cmm_saved_values[4];  // settings 133, 961, 962, 963
  uint8_t cmm_saved_flags;
  void* preset_slots[kStgPresetSlots];
  EnvFreeSizeSlot free_sizes[kStgFreeSizeSlots];
  BOOL free_sizes_loaded;

  // Rule evaluator.
  int16_t eval_depth;
  int32_t* eval_stack;  // 256 entries
  uint64_t eval_memo[2];

  // Companion API and job control.
  ApiContextRecord* api_record;
  ApiDriverState* api_driver_state;
  uint32_t capability_count;  // what capability 268 reported, 0 until filled
  EnvJobControlSession* job_control;

  // The graphics module's output-paper substitutions of a job.
  StgPaperSubstitutionSet fit_set;
  StgPaperSubstitutionSet regional_set;

  // User-interface module objects.
  HWND ui_window;
  void* ui_objects;
};

// --- Context ------------------------------------------------------------

struct StgContext {
  HANDLE printer;            // 1
  HANDLE printer2;           // 2: callers pass the same handle twice
  uint64_t dialog_id;        // 3: the page being handled (user interface)
  StgTableSet tables;        // 4-9: item and dialog rows owned, the rest shared
  StgModelInfo* model;       // 10: owned copy
  StgSettingsBlock* block;   // 11: live block, null in a skeleton context
  const DscImage* image;     // 12: shared, never freed by the context
  StgWorkspace* ws;          // 13: owned
  HMODULE resource_library;  // 14: loaded on demand, freed at release
  HMODULE second_module;     // 15
};

// Creation flags.
inline constexpr uint32_t kStgKindMask = 0xff;
inline constexpr uint32_t kStgFlagNoMutex = 0x100;
inline constexpr uint32_t kStgFlagNoAdminCheck = 0x200;
inline constexpr uint32_t kStgFlagLoadPrinterSettings = 0x400;
inline constexpr uint32_t kStgFlagCacheHitWithFlags = 0x800;
inline constexpr uint32_t kStgFlagAnyHandle = 0x1000;
// Kinds 0-3 build a full context; higher kinds a skeleton.
inline constexpr uint32_t kStgLastFullKind = 3;

// Mode words.
inline constexpr uint32_t kStgModeUi = 0x80000000u;
inline constexpr uint32_t kStgModeCapabilities = 0x1000000;
inline constexpr uint32_t kStgModeMerge = 0x2000000;
inline constexpr uint32_t kStgModePjl = 0x100000;
inline constexpr uint32_t kStgModeDriverInterface = 0x200000;
inline constexpr uint32_t kStgModeRenderingIn = 0x10000;
inline constexpr uint32_t kStgModeRendering = 0x20000000;
inline constexpr uint32_t kStgModeEventSwitch = 0x40000;

// Release modes.
inline constexpr uint32_t kStgReleaseToCache2 = 0;
inline constexpr uint32_t kStgReleaseToCache1 = 4;
inline constexpr uint32_t kStgReleaseFreeNow = 5;
inline constexpr uint32_t kStgReleaseKeepFonts = 1;  // any other value

// Full creation. `printer_name` is not used: the cache key comes from the
// printer's information (`info2`, else read from the spooler). `info2` and
// `info3`, when given, are deep-copied. Returns a ready context or null
// (last error set); a cache hit is returned as it was released.
StgContext* StgCreateContextFull(HANDLE printer, HANDLE printer2, LPCWSTR printer_name,
                                 uint32_t flags, uint32_t mode, uint32_t extra_arg,
                                 const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3);
StgContext* StgCreateContextEx(HANDLE printer, HANDLE printer2, LPCWSTR printer_name,
                               uint32_t flags, uint32_t mode, uint32_t extra_arg,
                               const PRINTER_INFO_2W* info2);
StgContext* StgCreateContext(HANDLE printer, HANDLE printer2, LPCWSTR printer_name, uint32_t mode);

// Release: mode 0 parks in cache 2, 4 in cache 1, 5 frees at once, any
// other value frees but leaves the live block's font tables to the caller.
// A null context is ignored.
void StgDestroyContext(StgContext* ctx, uint32_t mode);
void StgReleaseContext(StgContext* ctx);

// Baseline copy of the live block, with its own copies of the three font
// tables (a copy of the size the table takes now is reused, any other is
// freed). FALSE when the context has no block; when memory is short, FALSE
// with the baseline's tables freed.
BOOL StgSaveBaselineSettings(StgContext* ctx);
void StgFreeBaselineSettings(StgContext* ctx);

// The model list of the context's model information.
size_t StgGetModelCount(const StgContext* ctx);
const StgModelEntry* StgGetModelEntry(const StgContext* ctx, size_t i);
// Exact, case-sensitive compare; entries without a name are skipped.
const StgModelEntry* StgFindModelEntryByName(const StgContext* ctx, LPCWSTR driver_name);

// The module's event switch (raised by the user-interface module around
// the per-printer setup it runs): while raised, the contexts this thread
// creates get mode 0x40000. Per thread: setup on one thread does not mark
// the contexts another thread builds meanwhile.
void StgSetEventSwitch(BOOL raised);
BOOL StgIsEventSwitchRaised();

#endif  // COMMON_STG_CONTEXT_H_
