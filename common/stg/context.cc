#include "common/stg/context.h"

#include <cstring>

#include "common/stg/context_cache.h"
#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/upper_floor.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file_stamp.h"
#include "platform/system/module.h"
#include "platform/system/sysinfo.h"

namespace {

// --- Built-in model information -------------------------------------------

const StgModelEntry kModelEntries[] = {
    {u"TAVO Office 3506 KX", 0, 0, 0},
    {u"TAVO Office 4506 KX", 0, 0, 0},
    {u"TAVO Office 5506 KX", 0, 0, 0},
    {u"TAVO Office 6506 KX", 0, 0, 0},
    {u"TAVO Office 3506 PCL", 0, 0, 0},
    {u"TAVO Office 4506 PCL", 0, 0, 0},
    // The demo package's driver, so that its printers have a model entry.
    {u"TAVO Demo Driver", 0, 0, 0},
};
static_assert(sizeof(kModelEntries) / sizeof(kModelEntries[0]) == 7);
const StgModelList kModelList = {7, kModelEntries};

const StgModelInfo kBuiltinModel = {
    .spec_version = DM_SPECVERSION,
    .driver_version = 1024,
    .private_ini_name = u"ZO3VE170.ini",
    .resource_library_name = u"ZO3RS170.dll",
    .fields = 0x7F03,
    .orientation = 1,
    .paper_size = 9,
    .paper_length = 0,
    .paper_width = 0,
    .scale = 100,
    .scale_min = 1,
    .scale_max = 1000,
    .copies = 1,
    .copies_min = 1,
    .copies_max = 9999,
    .default_source = 7,
    // DC_ORIENTATION: landscape is portrait turned 90 degrees.
    .capability_flags = 90,
    .print_quality = 600,
    .color = 1,
    .duplex = 1,
    .y_resolution = 600,
    .tt_option = 3,
    .collate = 0,
    .form_name = u"A4",
    .icm_method = 1,
    .icm_intent = 1,
    .media_type = 1,
    .dither_type = 1,
    .reserved28 = {},
    .model_id = 0x00130142,
    .default_driver_name = u"TAVO Office 3506 KX",
    .version = 322,
    .machine_id = 19,
    .driver_type = 0,
    .resolution_x = 600,
    .resolution_y = 600,
    .reserved40 = {},
    .tavo_version = 16,
    .reserved46 = 0,
    .version_text1 = "01.00",
    .version_text2 = "01.00",
    .reserved49 = {},
    .model_ini_name = u"KV3FE172.ini",
    .install_ini_name = u"KVINSTPR.INI",
    .reserved53 = {},
    .file_version = "7.70",
    .output_library_name = u"KV3FC124.DLL",
    .custom_min_width = 3306,
    .custom_max_width = 14030,
    .custom_min_length = 6992,
    .custom_max_length = 20408,
    .reserved63 = 0,
    .model_list = &kModelList,
};

// The template work record: what a new context inherits. Run-time fields
// (job-control session, attribute cache, window objects) stay zero here.
const StgWorkspace kTemplateWorkspace = {};

// Raised by the setup code of the thread that runs it; another thread's
// contexts are not built as setup's.
thread_local bool t_event_switch = false;

// The resource library and the second module belong to the context.
void UnloadResources(StgContext* ctx) {
  if (ctx->resource_library != nullptr) FreeLibrary(ctx->resource_library);
  if (ctx->second_module != nullptr) FreeLibrary(ctx->second_module);
  ctx->resource_library = nullptr;
  ctx->second_module = nullptr;
}

// --- Printer records ------------------------------------------------------

// Texts longer than this are not names the spooler hands out.
constexpr size_t kMaxRecordText = 32767;

size_t TextBytes(LPCWSTR s) {
  if (s == nullptr) return 0;
  return (WStrNLen(s, kMaxRecordText) + 1) * sizeof(WCHAR);
}

// Bytes of a devmode as its header declares them, 0 when the header cannot
// describe a devmode.
size_t DevmodeBytes(const DEVMODEW* dm) {
  if (dm == nullptr) return 0;
  if (dm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || dm->dmSize > sizeof(DEVMODEW))
    return 0;
  return size_t{dm->dmSize} + dm->dmDriverExtra;
}

size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

// Copies `src` into the arena at *cursor; returns the copy or null.
LPWSTR CopyText(BYTE* arena, size_t* cursor, LPCWSTR src) {
  size_t bytes = TextBytes(src);
  if (bytes == 0) return nullptr;
  auto* dst = reinterpret_cast<LPWSTR>(arena + *cursor);
  std::memcpy(dst, src, bytes - sizeof(WCHAR));
  dst[bytes / sizeof(WCHAR) - 1] = 0;
  *cursor += Align8(bytes);
  return dst;
}

LPWSTR PRINTER_INFO_2W::*const kInfo2Texts[] = {
    &PRINTER_INFO_2W::pServerName,     &PRINTER_INFO_2W::pPrinterName,
    &PRINTER_INFO_2W::pShareName,      &PRINTER_INFO_2W::pPortName,
    &PRINTER_INFO_2W::pDriverName,     &PRINTER_INFO_2W::pComment,
    &PRINTER_INFO_2W::pLocation,       &PRINTER_INFO_2W::pSepFile,
    &PRINTER_INFO_2W::pPrintProcessor, &PRINTER_INFO_2W::pDatatype,
    &PRINTER_INFO_2W::pParameters,
};

// One block holding the record, its texts and its devmode.
PRINTER_INFO_2W* CopyPrinterInfo2(const PRINTER_INFO_2W* src) {
  size_t total = Align8(sizeof(PRINTER_INFO_2W));
  for (auto field : kInfo2Texts) total += Align8(TextBytes(src->*field));
  size_t dm_bytes = DevmodeBytes(src->pDevMode);
  total += Align8(dm_bytes);
  auto* arena = static_cast<BYTE*>(StgAllocZero(total));
  if (arena == nullptr) return nullptr;
  auto* out = reinterpret_cast<PRINTER_INFO_2W*>(arena);
  *out = *src;
  out->pSecurityDescriptor = nullptr;
  size_t cursor = Align8(sizeof(PRINTER_INFO_2W));
  for (auto field : kInfo2Texts) out->*field = CopyText(arena, &cursor, src->*field);
  out->pDevMode = nullptr;
  if (dm_bytes != 0) {
    out->pDevMode = reinterpret_cast<DEVMODEW*>(arena + cursor);
    std::memcpy(out->pDevMode, src->pDevMode, dm_bytes);
  }
  return out;
}

LPWSTR DRIVER_INFO_3W::*const kInfo3Texts[] = {
    &DRIVER_INFO_3W::pName,        &DRIVER_INFO_3W::pEnvironment,     &DRIVER_INFO_3W::pDriverPath,
    &DRIVER_INFO_3W::pDataFile,    &DRIVER_INFO_3W::pConfigFile,      &DRIVER_INFO_3W::pHelpFile,
    &DRIVER_INFO_3W::pMonitorName, &DRIVER_INFO_3W::pDefaultDataType,
};

// Bytes of a list of texts ended by an empty one, terminators included; 0
// when there is none or it does not end within the bound.
size_t MultiTextBytes(LPCWSTR s) {
  if (s == nullptr) return 0;
  size_t i = 0;
  while (i < kMaxRecordText) {
    if (s[i] == 0) return (i + 1) * sizeof(WCHAR);
    i += WStrNLen(s + i, kMaxRecordText - i) + 1;
  }
  return 0;
}

DRIVER_INFO_3W* CopyDriverInfo3(const DRIVER_INFO_3W* src) {
  size_t total = Align8(sizeof(DRIVER_INFO_3W));
  for (auto field : kInfo3Texts) total += Align8(TextBytes(src->*field));
  size_t dep_bytes = MultiTextBytes(src->pDependentFiles);
  total += Align8(dep_bytes);
  auto* arena = static_cast<BYTE*>(StgAllocZero(total));
  if (arena == nullptr) return nullptr;
  auto* out = reinterpret_cast<DRIVER_INFO_3W*>(arena);
  *out = *src;
  size_t cursor = Align8(sizeof(DRIVER_INFO_3W));
  for (auto field : kInfo3Texts) out->*field = CopyText(arena, &cursor, src->*field);
  out->pDependentFiles = nullptr;
  if (dep_bytes != 0) {
    out->pDependentFiles = reinterpret_cast<LPWSTR>(arena + cursor);
    std::memcpy(out->pDependentFiles, src->pDependentFiles, dep_bytes);
  }
  return out;
}

// PRINTER_INFO_2 of the handle, one block freed with StgFreeMem; null when
// the spooler cannot answer.
PRINTER_INFO_2W* ReadPrinterInfo2(HANDLE printer) {
  if (printer == nullptr) return nullptr;
  DWORD needed = 0;
  if (GetPrinterW(printer, 2, nullptr, 0, &needed) || needed == 0) return nullptr;
  auto* buffer = static_cast<BYTE*>(StgAllocZero(needed));
  if (buffer == nullptr) return nullptr;
  if (!GetPrinterW(printer, 2, buffer, needed, &needed)) {
    StgFreeMem(buffer);
    return nullptr;
  }
  return reinterpret_cast<PRINTER_INFO_2W*>(buffer);
}

void CurrentUser(LPWSTR out, size_t capacity) {
  out[0] = 0;
  DWORD cch = static_cast<DWORD>(capacity);
  if (!GetUserNameW(out, &cch)) out[0] = 0;
}

// --- Tables ---------------------------------------------------------------

BOOL CloneTables(StgContext* ctx) {
  const StgTableSet* tmpl = StgGetStaticContext();
  ctx->tables = *tmpl;
  ctx->tables.items = {0, nullptr};
  ctx->tables.dialogs = {0, nullptr};

  auto* rows = static_cast<StgItemRow*>(StgAllocZero(sizeof(StgItemRow) * kStgItemCount));
  if (rows == nullptr) return FALSE;
  StgCloneItemRows(rows, kStgItemCount);
  // A new row starts with the static category flags and no derived bits;
  // the side blocks are read-only and shared with the template.
  for (size_t i = 0; i < kStgItemCount; ++i) rows[i].derived_mask = 0;
  ctx->tables.items = {static_cast<uint16_t>(kStgItemCount), rows};

  // The graphics module shows no pages: its contexts read the template's.
  if (StgGetModuleOps().share_template_page_table) {
    ctx->tables.dialogs = tmpl->dialogs;
    return TRUE;
  }
  const size_t dialog_count = tmpl->dialogs.count;
  auto* dialogs = static_cast<StgDialogDef*>(StgAllocZero(sizeof(StgDialogDef) * dialog_count));
  if (dialogs == nullptr) return FALSE;
  std::memcpy(dialogs, tmpl->dialogs.rows, sizeof(StgDialogDef) * dialog_count);
  for (size_t d = 0; d < dialog_count; ++d) dialogs[d].controls = nullptr;
  ctx->tables.dialogs = {static_cast<uint16_t>(dialog_count), dialogs};
  for (size_t d = 0; d < dialog_count; ++d) {
    const StgDialogDef& src = tmpl->dialogs.rows[d];
    if (src.control_count == 0 || src.controls == nullptr) continue;
    auto* controls =
        static_cast<StgControlDef*>(StgAllocZero(sizeof(StgControlDef) * src.control_count));
    if (controls == nullptr) return FALSE;
    std::memcpy(controls, src.controls, sizeof(StgControlDef) * src.control_count);
    dialogs[d].controls = controls;
  }
  return TRUE;
}

void FreeTables(StgContext* ctx) {
  auto* dialogs = const_cast<StgDialogDef*>(ctx->tables.dialogs.rows);
  // A context that shares the template's page table owns none.
  if (dialogs != nullptr && dialogs != StgGetStaticContext()->dialogs.rows) {
    for (size_t d = 0; d < ctx->tables.dialogs.count; ++d)
      StgFreeMem(const_cast<StgControlDef*>(dialogs[d].controls));
    StgFreeMem(dialogs);
  }
  StgFreeMem(const_cast<StgItemRow*>(ctx->tables.items.rows));
  ctx->tables.items = {0, nullptr};
  ctx->tables.dialogs = {0, nullptr};
}

// --- Font tables ----------------------------------------------------------

int16_t FontCount(const StgSettingsBlock* b, size_t slot) {
  int16_t n = 0;
  std::memcpy(&n, b->bytes + kStgFontCountOffset[slot], sizeof(n));
  return n;
}

size_t FontEntrySize(size_t slot) {
  return slot == kStgSlotFontTable ? kStgFontTableEntrySize : kStgFontListEntrySize;
}

// The three font tables of a block (slots 0-2).
void FreeBlockFontTables(StgSettingsBlock* b) {
  if (b == nullptr) return;
  for (size_t slot = kStgSlotFontTable; slot <= kStgSlotOptionFont; ++slot) {
    StgFreeFontTable(StgGetBlockPointer(b, slot));
    StgSetBlockPointer(b, slot, nullptr);
  }
}

// --- Destruction ----------------------------------------------------------

void FreeContextNow(StgContext* ctx, uint32_t mode) {
  StgWorkspace* ws = ctx->ws;
  // Handlers see event 2 while the context is still whole.
  if (ws != nullptr) StgTermGroupHandlers(ctx);
  // A bound job-control library is unloaded with its context.
  if (ws != nullptr && ws->job_control != nullptr) {
    if (const StgUpperFloor* floor = StgGetUpperFloor()) floor->release_job_control(ctx);
  }

  if (ws != nullptr) {
    StgFreeBaselineSettings(ctx);
    // Copies of the settings hold their passwords and keys: wiped as freed.
    StgFreeWiped(ws->baseline);
    StgFreeWiped(ws->defaults);
    ws->baseline = ws->defaults = nullptr;
  }
  // The stores own the live tables; what they leave (a release that keeps
  // them) is not freed with the changes' cancel tables below.
  if (mode == 0 && ctx->block != nullptr) {
    if (const StgUpperFloor* floor = StgGetUpperFloor()) {
      floor->free_font_buffers(ctx);
    } else {
      FreeBlockFontTables(ctx->block);  // a context outliving the library's attach
    }
  }
  void* live_font = StgGetBlockPointer(ctx->block, kStgSlotFontTable);

  const StgModuleOps& ops = StgGetModuleOps();
  if (ops.on_context_destroyed != nullptr) ops.on_context_destroyed(ctx);
  // A resource library loaded for a text on demand is freed in every
  // module, also in one that never asks for it by name.
  UnloadResources(ctx);
  if (ws != nullptr) {
    StgFreeMem(ws->eval_stack);
    ws->eval_stack = nullptr;
  }

  FreeTables(ctx);
  StgFreeMem(ctx->model);
  StgFreeWiped(ctx->block);
  ctx->model = nullptr;
  ctx->block = nullptr;
  if (ws != nullptr) {
    for (size_t i = 0; i < kStgSnapshotDepth; ++i) {
      StgFreeWiped(ws->ring.blocks[i]);
      // Tables kept for cancel by changes still open belong to the context;
      // the live one is freed (or kept) above.
      if (ws->ring.cancel_font_table[i] != live_font)
        StgFreeFontTable(ws->ring.cancel_font_table[i]);
    }
    StgFreeMem(ws->supplied_printer);
    StgFreeMem(ws->supplied_driver);
    StgFreeMem(ws);
  }
  StgFreeMem(ctx);
}

// Builds a new context; null (last error set) when it cannot be completed.
StgContext* BuildContext(HANDLE printer, HANDLE printer2, uint32_t flags, uint32_t mode,
                         uint32_t extra_arg, const PRINTER_INFO_2W* info2, bool info2_given,
                         const DRIVER_INFO_3W* info3, LPCWSTR cache_name, LPCWSTR user) {
  const uint32_t kind = flags & kStgKindMask;
  const bool full = kind <= kStgLastFullKind;
  const StgUpperFloor& floor = *StgGetUpperFloor();
  auto fail = [](StgContext* ctx, DWORD error) -> StgContext* {
    if (ctx != nullptr) FreeContextNow(ctx, 0);
    SetLastError(error);
    return nullptr;
  };

  StgContext* ctx = StgAllocZeroT<StgContext>();
  if (ctx == nullptr) return fail(nullptr, ERROR_NOT_ENOUGH_MEMORY);
  ctx->printer = printer;
  ctx->printer2 = printer2;
  ctx->ws = StgAllocZeroT<StgWorkspace>();
  if (ctx->ws == nullptr) return fail(ctx, ERROR_NOT_ENOUGH_MEMORY);
  StgWorkspace* ws = ctx->ws;
  *ws = kTemplateWorkspace;

  if (!CloneTables(ctx)) return fail(ctx, ERROR_NOT_ENOUGH_MEMORY);
  ctx->model = StgAllocZeroT<StgModelInfo>();
  if (ctx->model == nullptr) return fail(ctx, ERROR_NOT_ENOUGH_MEMORY);
  *ctx->model = kBuiltinModel;

  WStrCopy(ws->cache_name, kStgNameChars, cache_name);
  WStrCopy(ws->user_name, kStgNameChars, user);
  if (info2_given) {
    ws->supplied_printer = CopyPrinterInfo2(info2);
    if (ws->supplied_printer == nullptr) return fail(ctx, ERROR_NOT_ENOUGH_MEMORY);
  }
  if (info3 != nullptr) {
    ws->supplied_driver = CopyDriverInfo3(info3);
    if (ws->supplied_driver == nullptr) return fail(ctx, ERROR_NOT_ENOUGH_MEMORY);
  }
  floor.cache_printer_info(ctx, info2);

  // Snapshot buffers only serve a context with a block.
  if (full) {
    for (auto& snapshot : ws->ring.blocks) {
      snapshot = StgAllocZeroT<StgSettingsBlock>();
      if (snapshot == nullptr) return fail(ctx, ERROR_NOT_ENOUGH_MEMORY);
    }
  }
  ws->use_mutex = (flags & kStgFlagNoMutex) ? FALSE : TRUE;
  ws->check_admin = (flags & kStgFlagNoAdminCheck) ? FALSE : TRUE;
  ws->kind = kind;
  ws->creation_flags = flags;
  ws->mode = mode;
  ws->extra_arg = extra_arg;

  const bool named_kind = kind == 0 || kind == 1 || kind == 3;
  if (named_kind && ws->driver_name[0] == 0)
    WStrCopy(ws->driver_name, kStgNameChars, ctx->model->default_driver_name);
  if (named_kind || StgGetModuleOps().every_kind_language_code) {
    const StgModelEntry* entry = StgFindModelEntryByName(ctx, ws->driver_name);
    ws->model_flags = entry != nullptr ? entry->flags : 0;
    if (StgGetModuleOps().store_language_code != nullptr) {
      StgGetModuleOps().store_language_code(ctx);
    } else {
      floor.store_help_language(ctx);
    }
  }

  if (full) {
    ws->baseline = StgAllocZeroT<StgSettingsBlock>();
    ws->defaults = StgAllocZeroT<StgSettingsBlock>();
    if (ws->baseline == nullptr || ws->defaults == nullptr)
      return fail(ctx, ERROR_NOT_ENOUGH_MEMORY);
  }
  if (!StgInitGroupHandlers(ctx)) return fail(ctx, ERROR_NOT_ENOUGH_MEMORY);

  if (!full) return ctx;

  if (!floor.get_image(ctx))
    return fail(ctx, GetLastError() != 0 ? GetLastError() : ERROR_INVALID_DATA);
  ws->eval_stack = static_cast<int32_t*>(StgAllocZero(256 * sizeof(int32_t)));
  if (ws->eval_stack == nullptr) return fail(ctx, ERROR_NOT_ENOUGH_MEMORY);
  ws->eval_depth = 0;

  ctx->block = StgAllocZeroT<StgSettingsBlock>();
  if (ctx->block == nullptr) return fail(ctx, ERROR_NOT_ENOUGH_MEMORY);
  if (!floor.create_default_settings(ctx))
    return fail(ctx, GetLastError() != 0 ? GetLastError() : ERROR_INVALID_DATA);
  const StgModuleOps& ops = StgGetModuleOps();
  if (kind == 0 || (flags & kStgFlagLoadPrinterSettings)) {
    if (ops.load_printer_settings != nullptr) {
      ops.load_printer_settings(ctx);
    } else {
      floor.load_printer_settings(ctx);
    }
  }
  if (kind == 0 && ops.on_context_created != nullptr) ops.on_context_created(ctx);
  if (!StgSaveBaselineSettings(ctx)) return fail(ctx, ERROR_NOT_ENOUGH_MEMORY);
  return ctx;
}

}  // namespace

void StgCopyBlockKeepPointers(StgSettingsBlock* to, const StgSettingsBlock* from) {
  if (to == nullptr || from == nullptr || to == from) return;
  std::memcpy(to->bytes, from->bytes, kStgPointerSlotOffset);
  std::memcpy(to->bytes + kStgPointerSlotsEnd, from->bytes + kStgPointerSlotsEnd,
              kStgSettingsBlockSize - kStgPointerSlotsEnd);
}

void StgFreeFontTable(void* table) { StgFreeMem(table); }

const StgModelInfo& StgGetBuiltinModelInfo() { return kBuiltinModel; }

void StgSetEventSwitch(BOOL raised) { t_event_switch = raised != FALSE; }
BOOL StgIsEventSwitchRaised() { return t_event_switch ? TRUE : FALSE; }

StgContext* StgCreateContextFull(HANDLE printer, HANDLE printer2, LPCWSTR /*printer_name*/,
                                 uint32_t flags, uint32_t mode, uint32_t extra_arg,
                                 const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3) {
  // The printer's files are checked once for the whole build, which asks
  // for them hundreds of times.
  const platform::StampScope files_checked_once;
  // Without the floors above the core there is no description and no
  // defaults: no context rather than an empty one.
  const StgUpperFloor* floor = StgGetUpperFloor();
  if (floor == nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  flags &= 0xffff;
  if (StgIsEventSwitchRaised()) mode |= kStgModeEventSwitch;
  if (StgGetModuleOps().rename_exact_rendering_mode) {
    if (mode == kStgModeRenderingIn) mode = kStgModeRendering;
  } else if (mode & kStgModeRenderingIn) {
    mode = (mode & ~kStgModeRenderingIn) | kStgModeRendering;
  }

  const bool info2_given = info2 != nullptr;
  PRINTER_INFO_2W* fetched = nullptr;
  if (!info2_given) {
    fetched = ReadPrinterInfo2(printer);
    info2 = fetched;
  }

  // The key: the printer's own name, normalised, and the calling user.
  WCHAR name[kStgNameChars] = {};
  if (info2 != nullptr && info2->pPrinterName != nullptr) {
    floor->normalize_name(printer, info2->pPrinterName, name, kStgNameChars);
    name[kStgNameChars - 1] = 0;
  }
  WCHAR user[kStgNameChars] = {};
  CurrentUser(user, kStgNameChars);

  StgCacheKey key{printer, printer2, flags, mode, extra_arg, name, user};
  StgContext* ctx = StgFindCachedContext(key);
  if (ctx == nullptr)
    ctx = BuildContext(printer, printer2, flags, mode, extra_arg, info2, info2_given, info3, name,
                       user);
  StgFreeMem(fetched);
  return ctx;
}

StgContext* StgCreateContextEx(HANDLE printer, HANDLE printer2, LPCWSTR printer_name,
                               uint32_t flags, uint32_t mode, uint32_t extra_arg,
                               const PRINTER_INFO_2W* info2) {
  return StgCreateContextFull(printer, printer2, printer_name, flags, mode, extra_arg, info2,
                              nullptr);
}

StgContext* StgCreateContext(HANDLE printer, HANDLE printer2, LPCWSTR printer_name, uint32_t mode) {
  return StgCreateContextEx(printer, printer2, printer_name, 0, mode, 0, nullptr);
}

void StgDestroyContext(StgContext* ctx, uint32_t mode) {
  if (ctx == nullptr) return;
  if (mode == kStgReleaseFreeNow) {
    mode = 0;
  } else {
    StgContext* to_free = StgCacheContext(ctx, mode);
    if (to_free != ctx) {
      // Parked; an evicted older context is freed here, outside the cache.
      if (to_free != nullptr) FreeContextNow(to_free, 0);
      return;
    }
    if (mode == kStgReleaseToCache1) mode = 0;
  }
  FreeContextNow(ctx, mode);
}

void StgReleaseContext(StgContext* ctx) { StgDestroyContext(ctx, kStgReleaseToCache2); }

BOOL StgSaveBaselineSettings(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr || ctx->ws->baseline == nullptr)
    return FALSE;
  StgSettingsBlock* base = ctx->ws->baseline;
  StgCopyBlockKeepPointers(base, ctx->block);
  for (size_t slot = kStgSlotFontTable; slot <= kStgSlotOptionFont; ++slot) {
    void* kept = StgGetBlockPointer(base, slot);
    const void* live = StgGetBlockPointer(ctx->block, slot);
    const int16_t count = FontCount(ctx->block, slot);
    const size_t bytes =
        live != nullptr && count > 0 ? static_cast<size_t>(count) * FontEntrySize(slot) : 0;
    // The baseline is saved again on every status set: a copy of the same
    // size from the last save is written over rather than made anew.
    if (kept != nullptr && (bytes == 0 || GlobalSize(kept) != bytes)) {
      StgFreeFontTable(kept);
      StgSetBlockPointer(base, slot, nullptr);
      kept = nullptr;
    }
    if (bytes == 0) continue;
    void* copy = kept != nullptr ? kept : StgAllocZero(bytes);
    if (copy == nullptr) {
      StgFreeBaselineSettings(ctx);
      return FALSE;
    }
    // The count is a setting; never read past the table actually held, and
    // what the table lacks reads as zero.
    const size_t held = GlobalSize(const_cast<void*>(live));
    const size_t taken = held < bytes ? held : bytes;
    std::memcpy(copy, live, taken);
    if (taken < bytes) std::memset(static_cast<BYTE*>(copy) + taken, 0, bytes - taken);
    StgSetBlockPointer(base, slot, copy);
  }
  return TRUE;
}

void StgFreeBaselineSettings(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  FreeBlockFontTables(ctx->ws->baseline);
}

size_t StgGetModelCount(const StgContext* ctx) {
  if (ctx == nullptr || ctx->model == nullptr || ctx->model->model_list == nullptr) return 0;
  return ctx->model->model_list->count;
}

const StgModelEntry* StgGetModelEntry(const StgContext* ctx, size_t i) {
  if (i >= StgGetModelCount(ctx)) return nullptr;
  return &ctx->model->model_list->entries[i];
}

const StgModelEntry* StgFindModelEntryByName(const StgContext* ctx, LPCWSTR driver_name) {
  if (driver_name == nullptr) return nullptr;
  const size_t n = StgGetModelCount(ctx);
  for (size_t i = 0; i < n; ++i) {
    const StgModelEntry& e = ctx->model->model_list->entries[i];
    if (e.driver_name != nullptr && WStrCmp(e.driver_name, driver_name) == 0) return &e;
  }
  return nullptr;
}
