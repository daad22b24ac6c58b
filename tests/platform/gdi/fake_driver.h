// The small printer graphics driver the engine's device tests enable: what
// a test sets before loading it, and what it records of the engine's calls.
// The driver exports FakeDriverStateOf, which returns its one state record.
#ifndef TESTS_PLATFORM_GDI_FAKE_DRIVER_H_
#define TESTS_PLATFORM_GDI_FAKE_DRIVER_H_

#include <string>
#include <vector>

#include "platform/gdi/ddi.h"

struct FakeDriverConfig {
  DWORD query_kind = 1;  // DrvQueryDriverInfo's answer (1: user mode)
  BOOL enable_driver_ok = TRUE;
  ULONG driver_version = DDI_DRIVER_VERSION_NT5_01_SP1;
  ULONG omit_index = 0xFFFF;       // a row left out of the table
  ULONG duplicate_index = 0xFFFF;  // a row given twice
  bool enable_pdev_fails = false;
  bool palette_is_stale = false;  // hpalDefault names a deleted palette
  bool device_surface = false;    // a device surface instead of a band bitmap
  FLONG hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT;
  bool associate = true;  // DrvEnableSurface associates its surface
  BOOL realize_ok = TRUE;
  ULONG realize_bytes = 64;  // 0: DrvRealizeBrush takes no block
  BOOL copy_bits_ok = TRUE;
  bool print_entries = false;  // the document entries, DrvFillPath, escapes and transforms
  BOOL start_doc_ok = TRUE;
  BOOL send_page_ok = TRUE;
  BOOL fill_path_ok = TRUE;
  // DrvStrokePath's answer: TRUE drew it, FALSE declines it, DDI_ERROR.
  BOOL stroke_path_answer = TRUE;
  // The band bitmap's rows (a banding device), and a band loop that never
  // answers the last band.
  LONG band_rows = 40;
  bool bands_never_end = false;
  BOOL reset_pdev_ok = TRUE;  // DrvResetPDEV's answer (a print entry)
};

// DrvCopyBits to or from the device surface.
struct FakeCopyCall {
  bool to_device = false;
  RECTL dest{};
  POINTL src{};
};

struct FakeRealizeCall {
  BRUSHOBJ* brush = nullptr;
  SURFOBJ* target = nullptr;
  SURFOBJ* pattern = nullptr;
  SURFOBJ* mask = nullptr;
  XLATEOBJ* xlate = nullptr;
  ULONG hatch = 0;
  HSURF target_handle = nullptr;
  HSURF pattern_handle = nullptr;
  HSURF mask_handle = nullptr;
  PVOID block = nullptr;
};

struct FakeDriverState {
  FakeDriverConfig config;
  std::vector<std::string> calls;  // entry names in call order
  // DrvEnableDriver
  ULONG engine_version = 0;
  ULONG enable_data_size = 0;
  // DrvEnablePDEV
  bool had_devmode = false;
  WORD devmode_size = 0;
  LPWSTR logical_address = nullptr;
  ULONG pattern_count = 0;
  bool patterns_zeroed = false;
  ULONG gdiinfo_size = 0;
  ULONG devinfo_size = 0;
  bool gdiinfo_zeroed = false;
  HDEV enable_hdev = nullptr;
  std::u16string device_name;
  HANDLE printer = nullptr;
  DHPDEV dhpdev = nullptr;
  // DrvCompletePDEV
  DHPDEV complete_dhpdev = nullptr;
  HDEV complete_hdev = nullptr;
  // DrvEnableSurface / DrvDisableSurface / DrvDisablePDEV
  DHPDEV surface_dhpdev = nullptr;
  HSURF surface = nullptr;
  HPALETTE palette = nullptr;
  DHPDEV disable_surface_dhpdev = nullptr;
  DHPDEV disable_pdev_dhpdev = nullptr;
  // DrvRealizeBrush
  std::vector<FakeRealizeCall> realizations;
  // DrvCopyBits: the device surface's pixels (kFakeHorzRes x kFakeVertRes,
  // row by row, filled by the test), and the calls.
  std::vector<ULONG> device_pixels;
  std::vector<FakeCopyCall> copies;
  // DrvStartDoc, DrvFillPath (its last call) and DrvStrokePath
  std::u16string document_name;
  DWORD job_id = 0;
  HSURF fill_surface = nullptr;
  FLONG fill_options = 0;
  RECTFX fill_bounds{};
  ULONG stroke_flags = 0;  // the LINEATTRS fl of the last stroke
  // DrvEscape (its last call), DrvIcmCreateColorTransform and
  // DrvIcmDeleteColorTransform
  HSURF escape_surface = nullptr;
  std::string escape_input;
  ULONG escape_out_size = 0;  // 0xFFFFFFFF: no output
  std::string profile;
  DWORD color_space_size = 0;
  std::vector<HANDLE> deleted_transforms;
  // DrvStartBanding and DrvNextBand: the bands put together into a page of
  // kFakeHorzRes x kFakeVertRes pixels, row by row, and the band origins
  // handed out.
  std::vector<ULONG> band_page;
  std::vector<POINTL> band_origins;
};

using FakeDriverStateOfFn = FakeDriverState* (*)();

// Values the driver reports in GDIINFO.
inline constexpr ULONG kFakeHorzRes = 96;
inline constexpr ULONG kFakeVertRes = 40;
inline constexpr ULONG kFakeDpi = 600;

#endif  // TESTS_PLATFORM_GDI_FAKE_DRIVER_H_
