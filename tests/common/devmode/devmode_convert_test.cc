// Public devmode conversion: devmodes of every public size and version, of
// other drivers, smaller and larger than this driver's, in both directions,
// and devmodes whose sizes do not fit their buffers.
#include "common/devmode/devmode_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/devmode/private_devmode.h"
#include "platform/base/last_error.h"

namespace {

using Bytes = std::vector<BYTE>;

constexpr WORD kOurDriverVersion = 1024;
constexpr size_t kArea1At = kStgDmArea1OffsetOffset;  // in a 220-byte devmode
constexpr size_t kAreaInPrivate = kStgDmArea1OffsetOffset - kStgPublicDevmodeSize;

void PutU16(Bytes& b, size_t off, uint16_t v) { std::memcpy(b.data() + off, &v, 2); }
uint16_t GetU16(const Bytes& b, size_t off) {
  uint16_t v;
  std::memcpy(&v, b.data() + off, 2);
  return v;
}
DEVMODEW* Dm(Bytes& b) { return reinterpret_cast<DEVMODEW*>(b.data()); }
const DEVMODEW* Dm(const Bytes& b) { return reinterpret_cast<const DEVMODEW*>(b.data()); }

// A devmode of `public_size` + `private_size` bytes whose every byte past
// the size fields is `seed` plus its offset, so that each copied byte can be
// traced to where it came from; names terminated.
Bytes Patterned(WORD public_size, WORD private_size, WORD spec, WORD driver_version, BYTE seed) {
  Bytes b(size_t{public_size} + private_size);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<BYTE>(seed + i * 7);
  PutU16(b, 62, 0);  // dmDeviceName ends in its field
  PutU16(b, 64, spec);
  PutU16(b, 66, driver_version);
  PutU16(b, 68, public_size);
  PutU16(b, 70, private_size);
  if (public_size >= 166) PutU16(b, 164, 0);  // so does dmFormName
  return b;
}

// This driver's scratch devmode: 220 + 1016 bytes, signed.
Bytes OurDevmode() {
  Bytes b = Patterned(kStgPublicDevmodeSize, kStgPrivateDevmodeSize, DM_SPECVERSION,
                      kOurDriverVersion, 0x11);
  StgSignPrivateDevmode(Dm(b), nullptr);
  return b;
}

bool SameRange(const Bytes& a, size_t a_off, const Bytes& b, size_t b_off, size_t n) {
  return std::memcmp(a.data() + a_off, b.data() + b_off, n) == 0;
}

// What a copy must leave in the target: the source's public bytes up to
// `public_length`, the target's own bytes after them, its own size fields
// and driver version, the dmSpecVersion `spec`; the source's private bytes
// up to `private_length`, the target's own after them.
void ExpectCopied(const Bytes& source, const Bytes& before, const Bytes& after,
                  size_t public_length, size_t private_length, WORD spec) {
  const size_t src_public = GetU16(source, 68);
  const size_t dst_public = GetU16(before, 68);
  EXPECT_TRUE(SameRange(after, 0, source, 0, 64)) << "device name";
  EXPECT_EQ(GetU16(after, 64), spec);
  EXPECT_TRUE(SameRange(after, 66, before, 66, 6)) << "driver version and sizes kept";
  EXPECT_TRUE(SameRange(after, 72, source, 72, public_length - 72)) << "public fields";
  EXPECT_TRUE(SameRange(after, public_length, before, public_length, dst_public - public_length))
      << "public bytes past the copy";
  // The area offsets are checked by the callers; compare around them.
  const size_t n = private_length;
  const size_t rest = after.size() - dst_public - n;
  if (n == kStgPrivateDevmodeSize) {
    EXPECT_TRUE(SameRange(after, dst_public, source, src_public, kAreaInPrivate));
    EXPECT_TRUE(SameRange(after, dst_public + kAreaInPrivate + 6, source,
                          src_public + kAreaInPrivate + 6, n - kAreaInPrivate - 6));
  } else {
    EXPECT_TRUE(SameRange(after, dst_public, source, src_public, n)) << "private bytes";
  }
  EXPECT_TRUE(SameRange(after, dst_public + n, before, dst_public + n, rest))
      << "private bytes past the copy";
}

void ExpectAreaOffsets(const Bytes& dm, size_t at) {
  EXPECT_EQ(GetU16(dm, at), kStgArea1Base);
  EXPECT_EQ(GetU16(dm, at + 2), kStgArea2Base);
  EXPECT_EQ(GetU16(dm, at + 4), kStgArea3Base);
}

TEST(DevmodeConvert, SpecVersionByPublicSize) {
  struct Case {
    WORD size;
    WORD field;
    WORD expect;
  } cases[] = {
      {188, 0x0401, 0x0320}, {212, 0x0320, 0x0400}, {220, 0, 0x0401},
      {156, 0x0320, 0x0320}, {300, 0x0500, 0x0500}, {100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes b = Patterned(c.size, 0, c.field, 1, 0);
    EXPECT_EQ(StgDevmodeSpecVersion(Dm(b)), c.expect);
    EXPECT_EQ(StgDevmodeSpecVersion(b.data(), b.size()), c.expect);
  }
  EXPECT_EQ(StgDevmodeSpecVersion(nullptr), 0);
  Bytes b = Patterned(220, 0, DM_SPECVERSION, 1, 0);
  EXPECT_EQ(StgDevmodeSpecVersion(b.data(), 71), 0) << "size fields cut off";
  EXPECT_EQ(StgDevmodeSpecVersion(b.data(), 72), 0x0401);
}

// Incoming devmodes into this driver's scratch devmode, through both entry
// points.
TEST(DevmodeConvert, IncomingDevmodesIntoOurs) {
  struct Case {
    const char* name;
    WORD public_size;
    WORD private_size;
    WORD spec;
    WORD driver_version;
    int copy_result;      // StgCopyDevmode
    size_t copy_private;  // private bytes it takes
    int convert_result;   // StgConvertDevmode alone
  } cases[] = {
      {"188 bytes, 0x320, our private part", 188, 1016, 0x0320, kOurDriverVersion, 188 + 1016, 1016,
       188 + 1016},
      {"156 bytes, 0x320, no private part", 156, 0, 0x0320, 7, 156, 0, 156},
      {"212 bytes, 0x400, our private part", 212, 1016, 0x0400, kOurDriverVersion, 212 + 1016, 1016,
       -1},
      {"220 bytes, a 500-byte private part", 220, 500, 0x0401, kOurDriverVersion, -1, 0, 220 + 500},
      {"220 bytes, ours", 220, 1016, 0x0401, kOurDriverVersion, 220 + 1016, 1016, 220 + 1016},
      {"220 bytes, another driver's 1016 bytes", 220, 1016, 0x0401, 0x0300, -1, 0, 220 + 1016},
      {"220 bytes, a longer private part", 220, 2000, 0x0401, kOurDriverVersion, -1, 0, 220 + 1016},
      {"300 bytes of a later version, our private part", 300, 1016, 0x0500, kOurDriverVersion,
       220 + 1016, 1016, -1},
      {"212 bytes, 0x400, no private part", 212, 0, 0x0400, kOurDriverVersion, -1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes source = Patterned(c.public_size, c.private_size, c.spec, c.driver_version, 0x80);
    const size_t public_length = c.public_size < 220 ? c.public_size : 220;

    const Bytes before = OurDevmode();
    Bytes copied = before;
    EXPECT_EQ(StgCopyDevmode(Dm(source), source.size(), Dm(copied), copied.size()), c.copy_result);
    ExpectCopied(source, before, copied, public_length, c.copy_private, 0x0401);
    if (c.copy_private == kStgPrivateDevmodeSize) ExpectAreaOffsets(copied, kArea1At);

    Bytes converted = before;
    const int result =
        StgConvertDevmode(Dm(source), source.size(), Dm(converted), converted.size());
    EXPECT_EQ(result, c.convert_result);
    if (result < 0) {
      EXPECT_EQ(converted, before) << "a refused conversion copies nothing";
      EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
      continue;
    }
    const size_t private_length = static_cast<size_t>(result) - public_length;
    ExpectCopied(source, before, converted, public_length, private_length, 0x0401);
    // Only a whole private part of this driver's size is re-signed; a
    // shorter one keeps the source's bytes (ExpectCopied compared them).
    if (private_length == kStgPrivateDevmodeSize) ExpectAreaOffsets(converted, kArea1At);
  }
}

// The user-interface direction: this driver's devmode into devmodes whose
// sizes the caller set, smaller than ours.
TEST(DevmodeConvert, OursIntoSmallerDevmodes) {
  const Bytes ours = OurDevmode();
  struct Case {
    const char* name;
    WORD public_size;
    WORD private_size;
    WORD spec;
    int expect;
    WORD expect_spec;
  } cases[] = {
      {"188 bytes, no private part", 188, 0, 0x0320, 188, 0x0320},
      {"212 bytes with room for our private part", 212, 1016, 0x0400, 212 + 1016, 0x0400},
      {"212 bytes, a short private part", 212, 100, 0x0400, 212 + 100, 0x0400},
      {"a 156-byte devmode keeps its own dmSpecVersion", 156, 0, 0x0320, 156, 0x0320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes before = Patterned(c.public_size, c.private_size, c.spec, 0x0333, 0x40);
    Bytes target = before;
    ASSERT_EQ(StgConvertDevmode(Dm(ours), ours.size(), Dm(target), target.size()), c.expect);
    ExpectCopied(ours, before, target, c.public_size, c.private_size, c.expect_spec);
    // The area offsets are rewritten inside the target's own private part.
    if (c.private_size == kStgPrivateDevmodeSize)
      ExpectAreaOffsets(target, c.public_size + kAreaInPrivate);
  }
}

// Sizes that do not fit the buffers given: refused, nothing written.
TEST(DevmodeConvert, SizesBeyondTheBuffersAreRefused) {
  const Bytes ours = OurDevmode();
  Bytes huge_188 = Patterned(188, 0, 0x0320, kOurDriverVersion, 3);
  PutU16(huge_188, 68, 60000);  // a 0x320 devmode claiming a huge public part
  Bytes tiny = Patterned(220, 0, DM_SPECVERSION, kOurDriverVersion, 3);
  PutU16(tiny, 68, 40);
  Bytes no_spec = Patterned(100, 0, 0, kOurDriverVersion, 3);
  struct Case {
    const char* name;
    Bytes source;
    size_t source_size;
    size_t target_size;
    DWORD error;
  } cases[] = {
      {"private part cut off", ours, ours.size() - 1, kStgDevmodeSize, ERROR_INVALID_DATA},
      {"public part cut off", ours, 200, kStgDevmodeSize, ERROR_INVALID_DATA},
      {"huge dmSize of a 0x320 devmode", huge_188, huge_188.size(), kStgDevmodeSize,
       ERROR_INVALID_DATA},
      {"dmSize smaller than the header", tiny, tiny.size(), kStgDevmodeSize, ERROR_INVALID_DATA},
      {"buffer shorter than the header", ours, 60, kStgDevmodeSize, ERROR_INVALID_DATA},
      {"target smaller than its own sizes", ours, ours.size(), kStgDevmodeSize - 1,
       ERROR_INVALID_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes before = OurDevmode();
    Bytes target = before;
    SetLastError(0);
    EXPECT_EQ(StgCopyDevmode(Dm(c.source), c.source_size, Dm(target), c.target_size), -1);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(target, before);
    SetLastError(0);
    EXPECT_EQ(StgConvertDevmode(Dm(c.source), c.source_size, Dm(target), c.target_size), -1);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(target, before);
  }
  // dmSpecVersion 0 is refused by the conversion; a null devmode by both.
  Bytes target = ours;
  EXPECT_EQ(StgConvertDevmode(Dm(no_spec), no_spec.size(), Dm(target), target.size()), -1);
  EXPECT_EQ(target, ours);
  EXPECT_EQ(StgCopyDevmode(nullptr, 0, Dm(target), target.size()), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(StgConvertDevmode(Dm(ours), ours.size(), nullptr, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Unterminated names of an incoming devmode end inside their fields in the
// copy.
TEST(DevmodeConvert, NamesEndInsideTheirFields) {
  Bytes source = Patterned(220, 0, DM_SPECVERSION, 0x0300, 0x41);
  for (size_t i = 0; i < CCHDEVICENAME; ++i) PutU16(source, 2 * i, u'D');
  for (size_t i = 0; i < CCHFORMNAME; ++i) PutU16(source, 102 + 2 * i, u'F');
  Bytes target = OurDevmode();
  ASSERT_EQ(StgConvertDevmode(Dm(source), source.size(), Dm(target), target.size()), 220);
  const DEVMODEW* dm = Dm(target);
  EXPECT_EQ(std::u16string(dm->dmDeviceName), std::u16string(CCHDEVICENAME - 1, u'D'));
  EXPECT_EQ(std::u16string(dm->dmFormName), std::u16string(CCHFORMNAME - 1, u'F'));
  // A terminated name is copied as it is.
  Bytes named = Patterned(220, 0, DM_SPECVERSION, 0x0300, 0x41);
  std::memcpy(named.data(), u"Other Printer", sizeof(u"Other Printer"));
  ASSERT_EQ(StgCopyDevmode(Dm(named), named.size(), Dm(target), target.size()), -1);
  EXPECT_EQ(std::u16string(Dm(target)->dmDeviceName), u"Other Printer");
}

}  // namespace
