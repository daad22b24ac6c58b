#include "gr64/device/gr_document.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/dsc/capabilities.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/queries.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/format/job_stream_format.h"
#include "common/stg/setting_ids.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_devinfo.h"
#include "gr64/base/gr_fonts.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/base/gr_settings.h"
#include "gr64/device/gr_device.h"
#include "gr64/stream/gr_glyph_cache.h"
#include "gr64/stream/gr_job_settings.h"
#include "gr64/stream/gr_output_blocks.h"
#include "gr64/stream/gr_output_library.h"
#include "gr64/stream/gr_record_chunks.h"
#include "gr64/stream/gr_records.h"
#include "platform/base/last_error.h"
#include "platform/spool/spooler.h"
#include "platform/system/codepage.h"

namespace {

constexpr WCHAR kPrnMethodKey[] = u"PrnMethod";
constexpr size_t kNotificationBytes = 37;

GrPdev* Validate(SURFOBJ* so) {
  GrPdev* pdev = GrPdevOfSurface(so);
  if (!GrIsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return pdev;
}

uint32_t Get(const GrPdev* pdev, uint32_t id) {
  return static_cast<uint32_t>(StgGetValue(pdev->ctx, id));
}

// The first page of a pass-through job carries the application's bytes
// in place of the page's framing.
bool RawFirstPage(const GrPdev* pdev) { return pdev->pass_through != 0 && pdev->page_count == 1; }

void FreeDocumentName(GrPdev* pdev) {
  GrPoolFree(pdev->pool, pdev->document_name);
  pdev->document_name = nullptr;
  pdev->document_name_length = 0;
}

// The print method the private INI remembers for the printer differs from
// the one in force: the settings of another method must be merged again.
bool PrintMethodChanged(GrPdev* pdev) {
  LPWSTR ini = EnvGetPrivateIniPath(pdev->ctx);
  LPCWSTR section = EnvGetPrinterName(pdev->ctx);
  const INT stored =
      ini != nullptr && section != nullptr ? EnvIniReadInt(section, kPrnMethodKey, 0, ini) : 0;
  return static_cast<uint32_t>(stored) != Get(pdev, kStgIdPrnMethod);
}

// The spooler's name of the job, when it has one.
std::u16string SpoolerDocumentName(const GrPdev* pdev) {
  DWORD needed = 0;
  GetJobW(pdev->printer, pdev->job_id, 2, nullptr, 0, &needed);
  if (needed < sizeof(JOB_INFO_2W)) return {};
  std::vector<uint64_t> block((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  if (!GetJobW(pdev->printer, pdev->job_id, 2, reinterpret_cast<LPBYTE>(block.data()),
               static_cast<DWORD>(block.size() * sizeof(uint64_t)), &needed))
    return {};
  const auto* info = reinterpret_cast<const JOB_INFO_2W*>(block.data());
  return info->pDocument != nullptr ? std::u16string(info->pDocument) : std::u16string();
}

// The document's 8-bit name into pool memory.
void KeepDocumentName(GrPdev* pdev, LPWSTR given) {
  std::u16string spooler;
  const WCHAR* name = given;
  if (pdev->emf_spool != 0) {
    spooler = SpoolerDocumentName(pdev);
    if (!spooler.empty()) name = spooler.c_str();
  }
  if (name == nullptr) return;
  const size_t chars = GrWideLength(name);
  size_t capacity = (chars + 1) * 2;
  if (capacity > kGrDocumentNameMaxBytes + 1) capacity = kGrDocumentNameMaxBytes + 1;
  auto* bytes = static_cast<char*>(GrPoolAlloc(pdev->pool, capacity));
  if (bytes == nullptr) return;
  const size_t n = GrToMultiByte(bytes, capacity - 1, name, 2 * chars);
  bytes[n] = 0;
  pdev->document_name = bytes;
  pdev->document_name_length = static_cast<int16_t>(n);
}

BOOL WriteBlockHeader(GrOutputContext* out, uint8_t tag, uint32_t length) {
  BYTE header[kGrBlockHeaderSize] = {tag};
  std::memcpy(header + kGrBlockLengthOffset, &length, sizeof(length));
  return GrWriteOutput(out, header, sizeof(header));
}

// The JOBNAME line as its own 0xF3 block, written piece by piece; every
// piece is checked.
BOOL WriteJobName(GrPdev* pdev) {
  const std::string name = GrJobNameBytes(
      std::string_view(pdev->document_name, static_cast<size_t>(pdev->document_name_length)),
      GrGetAnsiCodePage());
  const uint32_t length =
      static_cast<uint32_t>(kGrJobNamePrefixBytes + name.size() + kGrJobNameSuffixBytes);
  GrOutputContext* out = &pdev->out;
  return WriteBlockHeader(out, kGrBlockJobStart, length) &&
         GrWriteOutput(out, kGrJobNamePrefix, kGrJobNamePrefixBytes) &&
         GrWriteOutput(out, name.data(), name.size()) &&
         GrWriteOutput(out, kGrJobNameSuffix, kGrJobNameSuffixBytes);
}

BOOL WriteNotification(GrPdev* pdev) {
  auto word = [&](uint32_t id) { return Get(pdev, id) & 0xFFFF; };
  const uint32_t a =
      word(kStgIdSupportFunc2SelectJobComplete) + 2 * word(kStgIdSupportFunc2SelectJobErr);
  const uint32_t b = word(kStgIdFunc2SelectJobComplete) + 2 * word(kStgIdFunc2SelectJobErr);
  const std::string line = GrNotificationLine(a, b);
  return WriteBlockHeader(&pdev->out, kGrBlockJobStart, static_cast<uint32_t>(line.size())) &&
         GrWriteOutput(&pdev->out, line.data(), line.size());
}

BOOL WriteJobHead(GrPdev* pdev) {
  pdev->flags &= ~kGrFlagTakenOver;
  GrResetRecordChunks(&pdev->out);
  if (!GrWriteJobStartBlock(&pdev->out, pdev->ctx)) return FALSE;
  if (pdev->page_count == 1) {
    if (pdev->document_name != nullptr && pdev->document_name_length > 0 && !WriteJobName(pdev))
      return FALSE;
    if ((GrIsSettingUsable(pdev->ctx, kStgIdFunc2SelectJobComplete, 0) ||
         GrIsSettingUsable(pdev->ctx, kStgIdFunc2SelectJobErr, 0)) &&
        !WriteNotification(pdev))
      return FALSE;
  }
  if (pdev->devmode_block != 0 && !GrWriteDevmodeBlock(&pdev->out, pdev->ctx)) return FALSE;
  return TRUE;
}

void ResetPageCaches(GrPdev* pdev) {
  GrResetClipCache(pdev->clip_cache);
  GrDrawStateCaches& c = pdev->caches;
  c.line.valid = 0;
  c.rop.valid = 0;
  c.back_mode.valid = 0;
  c.pattern.valid = 0;
  c.brush_color.valid = 0;
  c.text.valid = 0;
}

}  // namespace

std::string GrJobNameBytes(std::string_view name, UINT code_page) {
  const std::string safe = StgJobTextValue(name, true);
  std::string out;
  for (size_t i = 0; i < safe.size() && out.size() < kGrJobNameMaxBytes; ++i) {
    const auto b = static_cast<BYTE>(safe[i]);
    if (IsDBCSLeadByteEx(code_page, b)) {
      // A pair is copied whole or not at all.
      if (i + 1 >= safe.size() || out.size() + 2 > kGrJobNameMaxBytes) break;
      out += safe[i];
      out += safe[++i];
      continue;
    }
    out += safe[i];
  }
  return out;
}

std::string GrNotificationLine(uint32_t a, uint32_t b) {
  char line[kNotificationBytes + 1];
  std::snprintf(line, sizeof(line), "@PJL COMMENT NOTIFICATION = \"0x%02x\" \r\n", (a & b) & 0xFF);
  return line;
}

BOOL GrIsSettingUsable(StgContext* ctx, uint32_t setting_id, uint32_t option) {
  if (ctx == nullptr || !DscIsSettingDescribed(ctx, 0, setting_id)) return FALSE;
  const DscNode* node = DscFindNode(setting_id, ctx);
  return node != nullptr && DscIsOptionDisabled(node, option, ctx) == 0;
}

BOOL DrvStartDoc(SURFOBJ* so, LPWSTR document_name, DWORD job_id) {
  GrPdev* pdev = Validate(so);
  if (pdev == nullptr) return FALSE;
  if (pdev->ctx == nullptr) {
    // Only an enabled device has its settings.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (job_id != 0) pdev->job_id = job_id;
  const size_t devmode_bytes =
      pdev->devmode != nullptr
          ? static_cast<size_t>(pdev->devmode->dmSize) + pdev->devmode->dmDriverExtra
          : 0;
  GrRefreshJobSettings(pdev->ctx, pdev->devmode, devmode_bytes, kGrDocumentMergeFlags,
                       pdev->printer, pdev->job_id);
  pdev->api_use = Get(pdev, kStgIdAPIUseFlag);
  pdev->devmode_block = DscEvalCondition1420(pdev->ctx, kStgIdJudgeHookCore00) != 0 ? 1 : 0;
  if (pdev->api_use != 0 || pdev->devmode_block != 0) pdev->no_enlargement = 0;
  if (PrintMethodChanged(pdev) && !GrMergeDevmode(pdev->ctx, nullptr, 0, kGrDocumentMergeFlags))
    return FALSE;
  const bool taken_over = (pdev->flags & kGrFlagTakenOver) != 0;
  if (!taken_over && !GrOpenOutputSide(pdev)) return FALSE;
  pdev->flags |= kGrFlagDocumentOpen;
  if (!taken_over) {
    pdev->page_count = 0;
    pdev->flags &= ~kGrFlagPageOpen;
    FreeDocumentName(pdev);
  }
  KeepDocumentName(pdev, document_name);
  return TRUE;
}

BOOL DrvStartPage(SURFOBJ* so) {
  GrPdev* pdev = Validate(so);
  if (pdev == nullptr) return FALSE;
  pdev->start_page_seen = 1;
  GrOutputStartPage(pdev);
  if (pdev->flags & kGrFlagOutputFailed) return FALSE;
  if (pdev->flags & kGrFlagPageOpen) return TRUE;
  pdev->flags |= kGrFlagPageOpen;
  ++pdev->page_count;
  if ((pdev->page_count == 1 || (pdev->flags & kGrFlagTakenOver) != 0) && !WriteJobHead(pdev))
    return FALSE;
  if (!RawFirstPage(pdev) && !GrWritePageStartBlock(&pdev->out, pdev->ctx)) return FALSE;
  ResetPageCaches(pdev);
  if (!RawFirstPage(pdev)) {
    const uint16_t resolution = pdev->resolution != 0 ? pdev->resolution : 600;
    if (GrEmitStartPage(&pdev->out, static_cast<uint32_t>(pdev->printable_width),
                        static_cast<uint32_t>(pdev->printable_length), resolution,
                        resolution) == nullptr)
      return FALSE;
  }
  return TRUE;
}

BOOL DrvSendPage(SURFOBJ* so) {
  GrPdev* pdev = Validate(so);
  if (pdev == nullptr) return FALSE;
  GrClearGlyphHash(pdev);
  if (!GrOutputEndPage(pdev)) return FALSE;
  if (!RawFirstPage(pdev) && GrEmitEndPage(&pdev->out) == nullptr) return FALSE;
  if (!GrFlushRecords(&pdev->out)) return FALSE;
  if (!RawFirstPage(pdev) && !GrWritePageEndBlock(&pdev->out, pdev->ctx)) return FALSE;
  if ((pdev->flags & kGrFlagPageOpen) == 0) ++pdev->page_count;
  pdev->flags &= ~kGrFlagPageOpen;
  return TRUE;
}

BOOL DrvEndDoc(SURFOBJ* so, FLONG /*flags*/) {
  // An aborted document is closed like a finished one.
  GrPdev* pdev = Validate(so);
  if (pdev == nullptr) return FALSE;
  GrCloseOutputSide(pdev);
  FreeDocumentName(pdev);
  pdev->flags &= ~(kGrFlagDocumentOpen | kGrFlagTakenOver);
  return TRUE;
}
