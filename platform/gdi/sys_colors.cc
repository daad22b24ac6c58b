/*
 * Keeps the current system colours and one solid brush for each in a single process-wide table,
 * built from the classic values on first use. Callers get the table from Colors() and then hold
 * its mutex while they read or change it. A change writes into the existing brush object as well
 * as the colour array, so a brush handle handed out earlier stays the same and takes on the new
 * colour.
 */
#include "platform/gdi/sys_colors.h"

#include <mutex>

#include "platform/gdi/gdi_objects.h"

namespace platform::gdi {
namespace {

// The classic look: grey faces, navy selection, black text.
constexpr COLORREF kClassic[kSysColorCount] = {
    RGB(192, 192, 192),  // COLOR_SCROLLBAR
    RGB(0, 128, 128),    // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(192, 192, 192),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),        // COLOR_3DDKSHADOW
    RGB(223, 223, 223),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
};

struct Table {
  std::mutex mu;
  COLORREF colors[kSysColorCount];
  // An entry is null if its brush could not be made; the colour itself still works.
  GdiObject* brushes[kSysColorCount] = {};
};

Table& Colors() {
  // C++ runs this initializer once even when threads race here. The table is never freed, so code
  // running at process exit can still use it.
  static Table* table = [] {
    auto* t = new Table;
    for (int i = 0; i < kSysColorCount; ++i) {
      t->colors[i] = kClassic[i];
      // Made as stock objects: DeleteObject keeps them.
      HBRUSH b = CreateSolidBrush(kClassic[i]);
      t->brushes[i] = LookupObject(b, OBJ_BRUSH);
      if (t->brushes[i] != nullptr) t->brushes[i]->stock = true;
    }
    return t;
  }();
  return *table;
}

}  // namespace

namespace test {
void ResetSysColors() {
  Table& t = Colors();
  std::lock_guard<std::mutex> lock(t.mu);
  for (int i = 0; i < kSysColorCount; ++i) {
    t.colors[i] = kClassic[i];
    if (t.brushes[i] != nullptr) t.brushes[i]->brush.lbColor = kClassic[i];
  }
}
}  // namespace test

}  // namespace platform::gdi

DWORD GetSysColor(int index) {
  // Black is 0 too, so the result alone does not tell a bad index from a black entry.
  if (index < 0 || index >= kSysColorCount) return 0;
  auto& t = platform::gdi::Colors();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.colors[index];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kSysColorCount) return nullptr;
  auto& t = platform::gdi::Colors();
  std::lock_guard<std::mutex> lock(t.mu);
  return reinterpret_cast<HBRUSH>(t.brushes[index]);
}

// Pairs are applied in order: an index outside the table is skipped without failing the call, and
// of two pairs for one index the later wins.
BOOL SetSysColors(int count, const int* indices, const COLORREF* colors) {
  if (count < 0 || (count > 0 && (indices == nullptr || colors == nullptr))) return FALSE;
  auto& t = platform::gdi::Colors();
  std::lock_guard<std::mutex> lock(t.mu);
  for (int i = 0; i < count; ++i) {
    if (indices[i] < 0 || indices[i] >= kSysColorCount) continue;
    // The high byte is dropped: 0x02102030 is stored as 0x00102030.
    t.colors[indices[i]] = colors[i] & 0xFFFFFF;
    if (t.brushes[indices[i]] != nullptr)
      t.brushes[indices[i]]->brush.lbColor = colors[i] & 0xFFFFFF;
  }
  return TRUE;
}
