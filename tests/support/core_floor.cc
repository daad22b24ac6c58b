/*
 * Builds the table of callbacks that the settings core expects from the layers above it, and
 * installs or removes it. Several callbacks do nothing or just report success; others fill a
 * settings block from the model record, cache the printer record in the workspace or pass on to
 * the environment functions. The default settings take the device name from the workspace, where
 * caching a printer record puts it. Building a table also uninstalls the current one, so a table
 * is built first and installed after, as the scope class does.
 */
#include "tests/support/core_floor.h"

#include <cstring>

#include "common/devmode/group_answers.h"
#include "common/env/font_tables.h"
#include "common/env/free_sizes.h"
#include "common/env/job_control.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "platform/base/wstr.h"

namespace tavo_test {
namespace {

// Reports success but sets nothing, so the context keeps the image pointer it had.
BOOL NoImage(StgContext*) { return TRUE; }

// The value is copied bytewise because a member's offset need not be aligned for its type. The
// offset plus the value's size must stay inside the block.
void PutU16(StgSettingsBlock* b, size_t off, uint16_t v) { std::memcpy(b->bytes + off, &v, 2); }
void PutU32(StgSettingsBlock* b, size_t off, uint32_t v) { std::memcpy(b->bytes + off, &v, 4); }
// ANSI text into a member; the texts here are plain ASCII.
void PutText(StgSettingsBlock* b, size_t off, size_t size, const char* text) {
  // A null text leaves the member as it was; not even a terminator is written.
  if (text == nullptr) return;
  // One byte is kept for the terminator: with a size of 8, a text of 10 characters is cut to 7 and
  // the zero lands at off + 7. The size must be at least 1, or size - 1 wraps around.
  size_t n = strnlen(text, size - 1);
  std::memcpy(b->bytes + off, text, n);
  b->bytes[off + n] = 0;
}
// Unlike PutText, a null text gives an empty string here. A unit of 0x80 or above becomes one '?',
// so a surrogate pair becomes two.
void PutWideAsAscii(StgSettingsBlock* b, size_t off, size_t size, LPCWSTR text) {
  size_t i = 0;
  // The test i + 1 < size leaves room for the zero: with a size of 4, "abcdef" is stored as "abc".
  for (; text != nullptr && text[i] != 0 && i + 1 < size; ++i)
    b->bytes[off + i] = text[i] < 0x80 ? static_cast<BYTE>(text[i]) : '?';
  b->bytes[off + i] = 0;
}

// A signed block with the model's public defaults and the private header, as
// a core without description makes it.
BOOL CoreDefaultSettings(StgContext* ctx) {
  // The block, the model and the workspace must all be set in the context before this runs.
  StgSettingsBlock* b = ctx->block;
  const StgModelInfo& m = *ctx->model;
  DEVMODEW dm = {};
  WStrCopy(dm.dmDeviceName, CCHDEVICENAME, ctx->ws->printer_name);
  dm.dmSpecVersion = static_cast<WORD>(m.spec_version);
  dm.dmDriverVersion = static_cast<WORD>(m.driver_version);
  // dmSize counts the public part alone and dmDriverExtra the private part behind it; readers add
  // the two to find the end of the devmode.
  dm.dmSize = static_cast<WORD>(kStgPublicDevmodeSize);
  dm.dmDriverExtra = static_cast<WORD>(kStgPrivateDevmodeSize);
  dm.dmFields = static_cast<DWORD>(m.fields);
  dm.dmOrientation = static_cast<SHORT>(m.orientation);
  dm.dmPaperSize = static_cast<SHORT>(m.paper_size);
  dm.dmPaperLength = static_cast<SHORT>(m.paper_length);
  dm.dmPaperWidth = static_cast<SHORT>(m.paper_width);
  dm.dmScale = static_cast<SHORT>(m.scale);
  dm.dmCopies = static_cast<SHORT>(m.copies);
  dm.dmDefaultSource = static_cast<SHORT>(m.default_source);
  dm.dmPrintQuality = static_cast<SHORT>(m.print_quality);
  dm.dmColor = static_cast<SHORT>(m.color);
  dm.dmDuplex = static_cast<SHORT>(m.duplex);
  dm.dmYResolution = static_cast<SHORT>(m.y_resolution);
  dm.dmTTOption = static_cast<SHORT>(m.tt_option);
  dm.dmCollate = static_cast<SHORT>(m.collate);
  WStrCopy(dm.dmFormName, CCHFORMNAME, m.form_name);
  dm.dmICMMethod = static_cast<DWORD>(m.icm_method);
  dm.dmICMIntent = static_cast<DWORD>(m.icm_intent);
  dm.dmMediaType = static_cast<DWORD>(m.media_type);
  dm.dmDitherType = static_cast<DWORD>(m.dither_type);
  // The public part is copied before the private header is written, so the header's values win
  // wherever the two would meet. Bytes that neither step writes keep what the block held before.
  std::memcpy(b->bytes, &dm, sizeof(dm));

  // Four bytes without a terminator.
  std::memcpy(b->bytes + kStgDmSignatureOffset, "TAVO", 4);
  PutU32(b, kStgDmFolvaneOffset, 0);
  PutWideAsAscii(b, kStgDmIniFileNameOffset, kStgDmHeaderTextSize, m.private_ini_name);
  PutText(b, kStgDmCdcVersionOffset, kStgDmHeaderTextSize, m.version_text1);
  PutText(b, kStgDmPjlVersionOffset, kStgDmHeaderTextSize, m.version_text2);
  PutU32(b, kStgDmModelIdOffset, static_cast<uint32_t>(m.model_id));
  PutU32(b, kStgDmPrivateSizeOffset, static_cast<uint32_t>(kStgPrivateDevmodeSize));
  PutU32(b, kStgDmDriverVersionOffset, static_cast<uint32_t>(m.version));
  // The area bases are stored in 16 bits, so each must stay below 65536 to survive the cast.
  PutU16(b, kStgDmArea1OffsetOffset, static_cast<uint16_t>(kStgArea1Base));
  PutU16(b, kStgDmArea2OffsetOffset, static_cast<uint16_t>(kStgArea2Base));
  PutU16(b, kStgDmArea3OffsetOffset, static_cast<uint16_t>(kStgArea3Base));
  b->bytes[kStgDmMachineIdOffset] = static_cast<BYTE>(m.machine_id);
  b->bytes[kStgDmDriverTypeOffset] = static_cast<BYTE>(m.driver_type);
  return TRUE;
}

void CachePrinterRecord(StgContext* ctx, const PRINTER_INFO_2W* info2) {
  StgWorkspace* ws = ctx->ws;
  if (info2 == nullptr) {
    // Without a record the connection gets the same value as a printer without a server name; the
    // names and attributes_known stay as they were.
    ws->server_connection = 2;
    return;
  }
  WStrCopy(ws->raw_printer_name, kStgNameChars, info2->pPrinterName);
  // This name comes from the workspace's cache_name, not from the record, so cache_name must be
  // filled before this call.
  WStrCopy(ws->printer_name, kStgNameChars, ws->cache_name);
  WStrCopy(ws->driver_name, kStgNameChars, info2->pDriverName);
  ws->server_connection = info2->pServerName != nullptr && info2->pServerName[0] != 0 ? 1 : 2;
  ws->attributes = info2->Attributes;
  ws->attributes_known = TRUE;
}

// The handle is ignored: the spooler is not asked for another spelling of the name.
void CopyName(HANDLE, LPCWSTR name, LPWSTR out, size_t capacity) { WStrCopy(out, capacity, name); }

void NoPaper(StgContext*, uint32_t, int) {}

}  // namespace

StgUpperFloor CoreFloor() {
  StgUpperFloor floor{};
  floor.get_image = NoImage;
  floor.create_default_settings = CoreDefaultSettings;
  floor.cache_printer_info = CachePrinterRecord;
  floor.normalize_name = CopyName;
  floor.store_help_language = [](StgContext*) {};
  floor.apply_paper = NoPaper;
  floor.release_job_control = EnvJobControlRelease;
  floor.free_font_buffers = EnvFreeFontBuffers;
  // The core has no devmode floor: nothing to convert, import or refresh.
  floor.convert_settings_version = [](StgContext*, uint32_t, uint32_t) {};
  floor.apply_locale_country = [](StgContext*) {};
  floor.reimport_own_devmode = [](StgContext*, uint32_t) {};
  floor.refresh_public_fields = [](StgContext*) {};
  floor.load_free_size_slot = [](StgContext* ctx, uint32_t n) {
    EnvLoadFreeSizeSlot(ctx, static_cast<int>(n));
  };
  // Nothing stored for the printer.
  floor.load_printer_settings = [](StgContext*) -> BOOL { return TRUE; };
  // Without a floor the core's own rows answer nothing.
  StgInstallUpperFloor(nullptr);
  // Has to come after the uninstall above, since the table fetched depends on what is installed. A
  // caller with a floor in place loses it by calling this function.
  floor.group_handler_rows = StgGetGroupHandlerTable(nullptr);
  return floor;
}

StgUpperFloor GroupAnswerFloor() {
  // Only the rows differ from the core floor; any installed floor is already removed when this
  // returns.
  StgUpperFloor floor = CoreFloor();
  floor.group_handler_rows = StgGetGroupAnswerRows();
  return floor;
}

// CoreFloor() runs as the argument, so its uninstall is over before the other constructor installs
// the result.
CoreFloorScope::CoreFloorScope() : CoreFloorScope(CoreFloor()) {}

CoreFloorScope::CoreFloorScope(const StgUpperFloor& floor) { StgInstallUpperFloor(&floor); }

// Removes the floor outright instead of bringing back an earlier one, so scopes do not nest: once
// an inner scope ends, the outer one has no floor left.
CoreFloorScope::~CoreFloorScope() { StgInstallUpperFloor(nullptr); }

}  // namespace tavo_test
