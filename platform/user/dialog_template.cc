#include "platform/user/dialog_template.h"

#include <cstring>

#include "platform/user/window.h"

namespace platform::user {
namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
size_t Pad4(size_t n) { return (n + 3) & ~size_t{3}; }

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
void PutText(std::vector<uint8_t>& out, const std::u16string& s) {
  for (char16_t c : s) Put16(out, c);
}
void PadOut(std::vector<uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// Reads texts in order from `at`, then checks the padding to a multiple of 4
// is zero bytes; false when any of it lies outside the payload.
bool ReadTexts(std::span<const uint8_t> p, size_t* at, std::initializer_list<uint16_t> lengths,
               std::initializer_list<std::u16string*> outs, std::string* why) {
  auto out = outs.begin();
  for (uint16_t n : lengths) {
    if (p.size() - *at < size_t{n} * 2) {
      *why = "text outside the payload";
      return false;
    }
    (*out)->resize(n);
    for (size_t i = 0; i < n; ++i) (**out)[i] = U16(p.data() + *at + 2 * i);
    *at += size_t{n} * 2;
    ++out;
  }
  const size_t end = Pad4(*at);
  if (end > p.size()) {
    *why = "padding outside the payload";
    return false;
  }
  for (size_t i = *at; i < end; ++i)
    if (p[i] != 0) {
      *why = "padding not zero";
      return false;
    }
  *at = end;
  return true;
}

}  // namespace

std::optional<DialogTemplate> ReadDialogTemplate(std::span<const uint8_t> p, std::string* why) {
  std::string local;
  if (why == nullptr) why = &local;
  auto fail = [&](const char* reason) -> std::optional<DialogTemplate> {
    *why = reason;
    return std::nullopt;
  };
  if (p.size() < kDialogHeaderSize) return fail("truncated dialog header");
  if (std::memcmp(p.data(), kDialogMagic, 4) != 0) return fail("bad dialog magic");
  if (U16(p.data() + 4) != kDialogVersion) return fail("unsupported dialog version");
  const uint16_t count = U16(p.data() + 6);
  if (count > kMaxControls) return fail("too many controls");
  DialogTemplate d;
  d.style = U32(p.data() + 8);
  d.ex_style = U32(p.data() + 12);
  d.cx = U16(p.data() + 16);
  d.cy = U16(p.data() + 18);
  d.font_size = U16(p.data() + 20);
  const uint16_t caption = U16(p.data() + 22), face = U16(p.data() + 24);
  if (U16(p.data() + 26) != 0) return fail("reserved field not zero");
  if (d.cx == 0 || d.cy == 0 || d.cx > kMaxDialogUnits || d.cy > kMaxDialogUnits)
    return fail("dialog size out of range");
  if (caption > kMaxText || face > kMaxText) return fail("text too long");
  if ((face == 0) != (d.font_size == 0)) return fail("font face and size disagree");
  size_t at = kDialogHeaderSize;
  if (!ReadTexts(p, &at, {caption, face}, {&d.caption, &d.font_face}, why)) return std::nullopt;
  d.controls.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    if (p.size() - at < kControlHeaderSize) return fail("truncated control");
    const uint8_t* c = p.data() + at;
    ControlTemplate ct;
    ct.style = U32(c);
    ct.ex_style = U32(c + 4);
    ct.id = U16(c + 8);
    ct.x = static_cast<int16_t>(U16(c + 10));
    ct.y = static_cast<int16_t>(U16(c + 12));
    ct.cx = U16(c + 14);
    ct.cy = U16(c + 16);
    const uint16_t cls = U16(c + 18), text = U16(c + 20);
    if (U16(c + 22) != 0) return fail("reserved field not zero");
    if (!(ct.style & WS_CHILD)) return fail("control without WS_CHILD");
    if (ct.cx > kMaxDialogUnits || ct.cy > kMaxDialogUnits)
      return fail("control size out of range");
    if (ct.x < -static_cast<int>(kMaxDialogUnits) || ct.x > kMaxDialogUnits ||
        ct.y < -static_cast<int>(kMaxDialogUnits) || ct.y > kMaxDialogUnits)
      return fail("control position out of range");
    if (cls == 0 || cls > kMaxClass) return fail("bad class name length");
    if (text > kMaxText) return fail("text too long");
    at += kControlHeaderSize;
    if (!ReadTexts(p, &at, {cls, text}, {&ct.class_name, &ct.text}, why)) return std::nullopt;
    for (char16_t ch : ct.class_name)
      if (ch <= 0x20 || ch >= 0x7F) return fail("class name not printable ASCII");
    d.controls.push_back(std::move(ct));
  }
  if (at != p.size()) return fail("trailing bytes after the last control");
  return d;
}

std::optional<std::vector<uint8_t>> WriteDialogTemplate(const DialogTemplate& d, std::string* why) {
  std::string local;
  if (why == nullptr) why = &local;
  auto fail = [&](const char* reason) -> std::optional<std::vector<uint8_t>> {
    *why = reason;
    return std::nullopt;
  };
  if (d.controls.size() > kMaxControls) return fail("too many controls");
  if (d.cx == 0 || d.cy == 0 || d.cx > kMaxDialogUnits || d.cy > kMaxDialogUnits)
    return fail("dialog size out of range");
  if (d.caption.size() > kMaxText || d.font_face.size() > kMaxText) return fail("text too long");
  if (d.font_face.empty() != (d.font_size == 0)) return fail("font face and size disagree");
  std::vector<uint8_t> out(kDialogMagic, kDialogMagic + 4);
  Put16(out, kDialogVersion);
  Put16(out, static_cast<uint16_t>(d.controls.size()));
  Put32(out, d.style);
  Put32(out, d.ex_style);
  Put16(out, d.cx);
  Put16(out, d.cy);
  Put16(out, d.font_size);
  Put16(out, static_cast<uint16_t>(d.caption.size()));
  Put16(out, static_cast<uint16_t>(d.font_face.size()));
  Put16(out, 0);
  PutText(out, d.caption);
  PutText(out, d.font_face);
  PadOut(out);
  for (const ControlTemplate& c : d.controls) {
    if (!(c.style & WS_CHILD)) return fail("control without WS_CHILD");
    if (c.cx > kMaxDialogUnits || c.cy > kMaxDialogUnits) return fail("control size out of range");
    if (c.x < -static_cast<int>(kMaxDialogUnits) || c.x > kMaxDialogUnits ||
        c.y < -static_cast<int>(kMaxDialogUnits) || c.y > kMaxDialogUnits)
      return fail("control position out of range");
    if (c.class_name.empty() || c.class_name.size() > kMaxClass)
      return fail("bad class name length");
    for (char16_t ch : c.class_name)
      if (ch <= 0x20 || ch >= 0x7F) return fail("class name not printable ASCII");
    if (c.text.size() > kMaxText) return fail("text too long");
    Put32(out, c.style);
    Put32(out, c.ex_style);
    Put16(out, c.id);
    Put16(out, static_cast<uint16_t>(c.x));
    Put16(out, static_cast<uint16_t>(c.y));
    Put16(out, c.cx);
    Put16(out, c.cy);
    Put16(out, static_cast<uint16_t>(c.class_name.size()));
    Put16(out, static_cast<uint16_t>(c.text.size()));
    Put16(out, 0);
    PutText(out, c.class_name);
    PutText(out, c.text);
    PadOut(out);
  }
  return out;
}

}  // namespace platform::user

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (rect == nullptr || !IsWindow(dialog)) return FALSE;
  rect->left = platform::user::DluToPixelsX(rect->left);
  rect->right = platform::user::DluToPixelsX(rect->right);
  rect->top = platform::user::DluToPixelsY(rect->top);
  rect->bottom = platform::user::DluToPixelsY(rect->bottom);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  return static_cast<LONG>(MAKELONG(platform::user::kBaseUnitX, platform::user::kBaseUnitY));
}
