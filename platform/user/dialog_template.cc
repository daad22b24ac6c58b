/*
 * Converts a DialogTemplate to and from its little-endian byte payload. ReadDialogTemplate walks
 * the bytes with one offset: a fixed header, the caption and font face, then for each control a
 * fixed header, its texts and its fixture records, with zero padding to a multiple of 4 after the
 * dialog's texts and after each control. WriteDialogTemplate emits the same layout and applies the
 * same limits to sizes, positions and names. Both stop at the first problem, put its reason in
 * `why` and return nullopt. At the end, MapDialogRect converts dialog units to pixels.
 */
#include "platform/user/dialog_template.h"

#include <cstring>

#include "platform/user/window.h"

namespace platform::user {
namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of the address matters:
// bytes 34 12 give 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
size_t Pad4(size_t n) { return (n + 3) & ~size_t{3}; }

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, as U32 reads it: 0x12345678 is written as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
void PutText(std::vector<uint8_t>& out, const std::u16string& s) {
  for (char16_t c : s) Put16(out, c);
}
// Counts from the start of `out`, so it agrees with ReadPadding only while the payload begins at
// the vector's first byte.
void PadOut(std::vector<uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// Reads texts in order from `at`; false when one lies outside the payload.
bool ReadTextsOnly(std::span<const uint8_t> p, size_t* at, std::initializer_list<uint16_t> lengths,
                   std::initializer_list<std::u16string*> outs, std::string* why) {
  auto out = outs.begin();
  for (uint16_t n : lengths) {
    // Relies on *at not being past the end, or the unsigned difference would wrap. Lengths count
    // 16-bit units, so a length of 5 needs 10 bytes.
    if (p.size() - *at < size_t{n} * 2) {
      *why = "text outside the payload";
      return false;
    }
    (*out)->resize(n);
    for (size_t i = 0; i < n; ++i) (**out)[i] = U16(p.data() + *at + 2 * i);
    *at += size_t{n} * 2;
    ++out;
  }
  return true;
}

// Checks the padding from `at` to a multiple of 4 is zero bytes.
bool ReadPadding(std::span<const uint8_t> p, size_t* at, std::string* why) {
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

bool ReadTexts(std::span<const uint8_t> p, size_t* at, std::initializer_list<uint16_t> lengths,
               std::initializer_list<std::u16string*> outs, std::string* why) {
  return ReadTextsOnly(p, at, lengths, outs, why) && ReadPadding(p, at, why);
}

// The fixture records of a control, `size` bytes from `at`.
bool ReadFixture(std::span<const uint8_t> whole, size_t at, size_t size, ControlTemplate* c,
                 std::string* why) {
  if (size > whole.size() - at) {
    *why = "fixture outside the payload";
    return false;
  }
  std::span<const uint8_t> f = whole.subspan(at, size);
  size_t i = 0;
  bool items = false;
  // Records follow each other without padding. The items "A" and "BC" take 4 bytes for tag and
  // count, 2 + 2 for the first text and 2 + 4 for the second, 14 in all, and a range record may
  // start right there.
  while (i < f.size()) {
    if (f.size() - i < 4) {
      *why = "truncated fixture record";
      return false;
    }
    const uint16_t tag = U16(f.data() + i), count = U16(f.data() + i + 2);
    i += 4;
    // One spelling: items (at least one) before the range.
    if (tag == kFixtureItems && !items && !c->range) {
      // Set so that a second items record is refused as a bad record, just as items after a range
      // are.
      items = true;
      if (count == 0) {
        *why = "empty fixture items";
        return false;
      }
      if (count > kMaxItems) {
        *why = "too many fixture items";
        return false;
      }
      for (uint16_t k = 0; k < count; ++k) {
        if (f.size() - i < 2) {
          *why = "truncated fixture item";
          return false;
        }
        const uint16_t n = U16(f.data() + i);
        i += 2;
        if (n > kMaxText) {
          *why = "text too long";
          return false;
        }
        std::u16string text;
        if (!ReadTextsOnly(f, &i, {n}, {&text}, why)) return false;
        c->items.push_back(std::move(text));
      }
    } else if (tag == kFixtureRange && !c->range && count == 0) {
      // The two bounds are signed and stored as 32-bit patterns, so FF FF FF FF reads as -1.
      if (f.size() - i < 8) {
        *why = "truncated fixture range";
        return false;
      }
      c->range = std::pair<int32_t, int32_t>{static_cast<int32_t>(U32(f.data() + i)),
                                             static_cast<int32_t>(U32(f.data() + i + 4))};
      i += 8;
    } else {
      *why = "bad fixture record";
      return false;
    }
  }
  return true;
}

// The fixture records of a control; nullopt when they do not fit.
std::optional<std::vector<uint8_t>> WriteFixture(const ControlTemplate& c) {
  std::vector<uint8_t> out;
  if (!c.items.empty()) {
    if (c.items.size() > kMaxItems) return std::nullopt;
    Put16(out, kFixtureItems);
    Put16(out, static_cast<uint16_t>(c.items.size()));
    for (const std::u16string& item : c.items) {
      if (item.size() > kMaxText) return std::nullopt;
      Put16(out, static_cast<uint16_t>(item.size()));
      PutText(out, item);
    }
  }
  if (c.range) {
    Put16(out, kFixtureRange);
    Put16(out, 0);
    Put32(out, static_cast<uint32_t>(c.range->first));
    Put32(out, static_cast<uint32_t>(c.range->second));
  }
  if (out.size() > kMaxFixtureBytes) return std::nullopt;
  return out;
}

}  // namespace

// Strict on purpose of one layout: padding and the reserved field must be zero, and the last
// control must end exactly at the end of the payload. `why` may be null, and it is written only on
// failure.
std::optional<DialogTemplate> ReadDialogTemplate(std::span<const uint8_t> p, std::string* why) {
  std::string local;
  if (why == nullptr) why = &local;
  auto fail = [&](const char* reason) -> std::optional<DialogTemplate> {
    *why = reason;
    return std::nullopt;
  };
  // Must come first, because the header fields below are read at fixed offsets without further
  // size checks.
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
  // A font needs both a name and a size; CreateFromTemplate takes an empty face to mean that no
  // font is set.
  if ((face == 0) != (d.font_size == 0)) return fail("font face and size disagree");
  size_t at = kDialogHeaderSize;
  if (!ReadTexts(p, &at, {caption, face}, {&d.caption, &d.font_face}, why)) return std::nullopt;
  // The count was checked against kMaxControls above, which bounds this reservation.
  d.controls.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    if (p.size() - at < kControlHeaderSize) return fail("truncated control");
    const uint8_t* c = p.data() + at;
    ControlTemplate ct;
    ct.style = U32(c);
    ct.ex_style = U32(c + 4);
    ct.id = U16(c + 8);
    // Positions are signed, unlike sizes: 0xFFFE becomes -2.
    ct.x = static_cast<int16_t>(U16(c + 10));
    ct.y = static_cast<int16_t>(U16(c + 12));
    ct.cx = U16(c + 14);
    ct.cy = U16(c + 16);
    const uint16_t cls = U16(c + 18), text = U16(c + 20), fixture = U16(c + 22);
    // CreateFromTemplate passes this style to CreateWindowExW with the dialog as parent, so the
    // control has to be a child window.
    if (!(ct.style & WS_CHILD)) return fail("control without WS_CHILD");
    if (ct.cx > kMaxDialogUnits || ct.cy > kMaxDialogUnits)
      return fail("control size out of range");
    if (ct.x < -static_cast<int>(kMaxDialogUnits) || ct.x > kMaxDialogUnits ||
        ct.y < -static_cast<int>(kMaxDialogUnits) || ct.y > kMaxDialogUnits)
      return fail("control position out of range");
    if (cls == 0 || cls > kMaxClass) return fail("bad class name length");
    if (text > kMaxText) return fail("text too long");
    at += kControlHeaderSize;
    if (!ReadTextsOnly(p, &at, {cls, text}, {&ct.class_name, &ct.text}, why) ||
        !ReadFixture(p, at, fixture, &ct, why))
      return std::nullopt;
    // ReadFixture takes the offset by value, so it moves on here; the call has already checked
    // that these bytes exist.
    at += fixture;
    if (!ReadPadding(p, &at, why)) return std::nullopt;
    for (char16_t ch : ct.class_name)
      if (ch <= 0x20 || ch >= 0x7F) return fail("class name not printable ASCII");
    d.controls.push_back(std::move(ct));
  }
  if (at != p.size()) return fail("trailing bytes after the last control");
  return d;
}

// Each length is checked before its cast to 16 bits, so that too long a text is refused and not
// cut. On failure the bytes gathered so far are dropped.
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
  // The reserved field, which ReadDialogTemplate requires to be zero.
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
    const std::optional<std::vector<uint8_t>> fixture = WriteFixture(c);
    if (!fixture) return fail("fixture too large");
    Put32(out, c.style);
    Put32(out, c.ex_style);
    Put16(out, c.id);
    // A negative position is stored as its 16-bit pattern, -2 as 0xFFFE, and the reader's int16_t
    // cast turns it back.
    Put16(out, static_cast<uint16_t>(c.x));
    Put16(out, static_cast<uint16_t>(c.y));
    Put16(out, c.cx);
    Put16(out, c.cy);
    Put16(out, static_cast<uint16_t>(c.class_name.size()));
    Put16(out, static_cast<uint16_t>(c.text.size()));
    Put16(out, static_cast<uint16_t>(fixture->size()));
    PutText(out, c.class_name);
    PutText(out, c.text);
    out.insert(out.end(), fixture->begin(), fixture->end());
    // Padding comes after the fixture and not between it and the texts, which is where
    // ReadDialogTemplate expects it.
    PadOut(out);
  }
  return out;
}

}  // namespace platform::user

// Converts in place with one scale for all dialogs: `dialog` only has to be a window, and its font
// has no effect. On failure the rectangle is left unchanged.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (rect == nullptr || !IsWindow(dialog)) return FALSE;
  rect->left = platform::user::DluToPixelsX(rect->left);
  rect->right = platform::user::DluToPixelsX(rect->right);
  rect->top = platform::user::DluToPixelsY(rect->top);
  rect->bottom = platform::user::DluToPixelsY(rect->bottom);
  return TRUE;
}

// The horizontal unit is in the low word and the vertical one in the high word, for callers to
// split with LOWORD and HIWORD.
LONG GetDialogBaseUnits() {
  return static_cast<LONG>(MAKELONG(platform::user::kBaseUnitX, platform::user::kBaseUnitY));
}
