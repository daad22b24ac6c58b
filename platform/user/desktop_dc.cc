/*
 * Hands out device contexts and lists the installed fonts through them. When a paint provider is
 * present, it creates, checks and releases the contexts, and only a count of the desktop ones is
 * kept here; otherwise a context is a number remembered in a set. The provider is looked up on
 * each call, so it may appear between a GetDC and its ReleaseDC. One mutex guards the set, the
 * next key and the count, and is not held during calls to the provider's functions or the font
 * callback.
 */
#include "platform/user/desktop_dc.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/user/installed_fonts.h"
#include "platform/user/paint_provider.h"

namespace {

std::mutex g_mutex;
std::set<uintptr_t> g_live;
// Starts above zero so that a key is not mistaken for the null of a failed GetDC.
uintptr_t g_next = 0x10;
size_t g_provider_dcs = 0;  // desktop contexts the drawing layer gave

bool IsLive(HDC dc) {
  if (const auto* provider = platform::user::CurrentPaintProvider()) return provider->is_dc(dc);
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_live.count(reinterpret_cast<uintptr_t>(dc)) != 0;
}

// Fields not set here stay zero, the heights and widths among them, so a callback can't take sizes
// from these records.
void Describe(const platform::InstalledFont& font, ENUMLOGFONTEXW* elf, NEWTEXTMETRICEXW* ntm) {
  *elf = {};
  *ntm = {};
  LOGFONTW& lf = elf->elfLogFont;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfOutPrecision = font.truetype ? OUT_STROKE_PRECIS : 0;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_DONTCARE;
  WStrCopy(lf.lfFaceName, std::size(lf.lfFaceName), font.face);
  WStrCopy(elf->elfFullName, std::size(elf->elfFullName), font.face);
  WStrCopy(elf->elfStyle, std::size(elf->elfStyle), u"Regular");
  WStrCopy(elf->elfScript, std::size(elf->elfScript), u"Western");
  NEWTEXTMETRICW& tm = ntm->ntmTm;
  tm.tmWeight = FW_NORMAL;
  tm.tmCharSet = ANSI_CHARSET;
  tm.tmPitchAndFamily = font.truetype ? (TMPF_VECTOR | TMPF_TRUETYPE) : 0;
  tm.ntmFlags = NTM_REGULAR;
  ntm->ntmFontSig.fsCsb[0] = 1;  // Latin 1
}

}  // namespace

HDC GetDC(HWND window) {
  if (window == nullptr && platform::MachineFactInt("DesktopDcFails") != 0) return nullptr;
  if (const auto* provider = platform::user::CurrentPaintProvider()) {
    HDC dc = provider->get_dc(window, false);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (dc != nullptr && window == nullptr) ++g_provider_dcs;
    return dc;
  }
  if (window != nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  const uintptr_t key = g_next;
  g_next += 0x10;
  g_live.insert(key);
  return reinterpret_cast<HDC>(key);
}

int ReleaseDC(HWND window, HDC dc) {
  if (const auto* provider = platform::user::CurrentPaintProvider()) {
    // A key given before the drawing layer came keeps its way out.
    {
      // The inner block drops the lock before the provider is called and it is taken again below;
      // std::mutex can't be locked twice by one thread.
      std::lock_guard<std::mutex> lock(g_mutex);
      if (g_live.erase(reinterpret_cast<uintptr_t>(dc)) != 0) return 1;
    }
    const int released = provider->release_dc(window, dc);
    std::lock_guard<std::mutex> lock(g_mutex);
    // The count is unsigned and would wrap below zero.
    if (released != 0 && window == nullptr && g_provider_dcs > 0) --g_provider_dcs;
    return released;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_live.erase(reinterpret_cast<uintptr_t>(dc)) != 0 ? 1 : 0;
}

int EnumFontFamiliesExW(HDC dc, LOGFONTW* request, FONTENUMPROCW proc, LPARAM lparam,
                        DWORD /*flags*/) {
  if (!IsLive(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (request == nullptr || proc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (request->lfCharSet != DEFAULT_CHARSET && request->lfCharSet != ANSI_CHARSET) return 1;
  const WCHAR* asked = request->lfFaceName;
  // The search stops at LF_FACESIZE, so a name that fills the array without a terminator isn't
  // read past its end.
  const std::u16string_view face(asked, std::find(asked, asked + LF_FACESIZE, u'\0') - asked);
  int result = 1;
  for (const platform::InstalledFont& font : platform::InstalledFonts()) {
    if (!face.empty() && !WStrIEqual(face, font.face)) continue;
    ENUMLOGFONTEXW elf;
    NEWTEXTMETRICEXW ntm;
    Describe(font, &elf, &ntm);
    // Both casts hold because the larger records begin with the fields of the smaller ones. The
    // records last for one turn of the loop, so a callback has to copy what it keeps.
    result =
        proc(reinterpret_cast<const LOGFONTW*>(&elf), reinterpret_cast<const TEXTMETRICW*>(&ntm),
             font.truetype ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE, lparam);
    if (result == 0) break;
  }
  return result;
}

namespace platform::test {
size_t LiveDcCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_live.size() + g_provider_dcs;
}
}  // namespace platform::test
