// The desktop's device context and the font families it enumerates from
// the machine's registered fonts.
#include "platform/user/desktop_dc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/files/machine.h"
#include "platform/store/registry.h"
#include "platform/user/installed_fonts.h"
#include "tests/support/test_root.h"

namespace {

// One callback call as Collect saw it. The face is copied into a string of its own, so the records
// stay usable after the enumeration returns.
struct Seen {
  std::u16string face;
  DWORD type;
  BYTE charset;
};

// The wider views of `font` and `metric` work because ENUMLOGFONTEXW and NEWTEXTMETRICEXW begin
// with the plain structures. Returning 1 keeps the enumeration going, and Enumerate expects that
// same 1 back as its result.
int CALLBACK Collect(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD type, LPARAM lparam) {
  auto* seen = reinterpret_cast<std::vector<Seen>*>(lparam);
  const auto* elf = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
  const auto* ntm = reinterpret_cast<const NEWTEXTMETRICEXW*>(metric);
  // This also holds for a face cut to fit lfFaceName: the full name carries the same cut text.
  EXPECT_EQ(std::u16string(elf->elfFullName), std::u16string(font->lfFaceName));
  EXPECT_EQ(ntm->ntmTm.tmCharSet, font->lfCharSet);
  seen->push_back({font->lfFaceName, type, font->lfCharSet});
  return 1;
}

// Counts its calls through `lparam` and returns 0 to end the enumeration, so a count of 1 proves
// that no second family was offered.
int CALLBACK StopAtFirst(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lparam) {
  ++*reinterpret_cast<int*>(lparam);
  return 0;
}

class DesktopDc : public ::testing::Test {
 protected:
  // Writes one value of the Fonts key as it is.
  void SetValue(const std::u16string& name, DWORD type, const std::u16string& data) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, platform::kFontsRegistryKey, 0,
                                             nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    // The size counts the terminator in bytes. A REG_DWORD written with u"x" is therefore (1 + 1)
    // * 2 = 4 bytes, a full DWORD, and only its type sets it apart.
    ASSERT_EQ(
        ERROR_SUCCESS,
        RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(char16_t))));
    RegCloseKey(key);
  }
  // The faces a request for `face` and `charset` enumerates.
  std::vector<Seen> Enumerate(const std::u16string& face, BYTE charset = DEFAULT_CHARSET) {
    std::vector<Seen> seen;
    HDC dc = GetDC(nullptr);
    EXPECT_NE(nullptr, dc);
    LOGFONTW request = {};
    request.lfCharSet = charset;
    // Copies at most 31 characters into the zeroed request, so the name stays terminated. An empty
    // face leaves it blank, which asks for every family.
    face.copy(request.lfFaceName, LF_FACESIZE - 1);
    EXPECT_EQ(1, EnumFontFamiliesExW(dc, &request, Collect, reinterpret_cast<LPARAM>(&seen), 0));
    EXPECT_EQ(1, ReleaseDC(nullptr, dc));
    return seen;
  }

  tavo_test::TestRoot root_;
};

TEST_F(DesktopDc, ContextsAreGivenForTheDesktopOnlyAndReleasedOnce) {
  // Counts are compared with this starting value, so contexts left open elsewhere in the process
  // do not matter.
  const size_t live = platform::test::LiveDcCount();
  HDC a = GetDC(nullptr);
  HDC b = GetDC(nullptr);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_NE(a, b);
  EXPECT_EQ(live + 2, platform::test::LiveDcCount());
  EXPECT_EQ(1, ReleaseDC(nullptr, a));
  // A second release of the same context answers 0 and must not lower the live count again, which
  // the last count check confirms.
  EXPECT_EQ(0, ReleaseDC(nullptr, a));
  EXPECT_EQ(1, ReleaseDC(nullptr, b));
  EXPECT_EQ(live, platform::test::LiveDcCount());

  // Any address that is not null will do as a window here, since only the desktop, passed as null,
  // gets a context.
  int window = 0;
  SetLastError(0);
  EXPECT_EQ(nullptr, GetDC(&window));
  EXPECT_EQ(ERROR_INVALID_WINDOW_HANDLE, GetLastError());

  platform::test::OverrideFact("DesktopDcFails", u"1");
  EXPECT_EQ(nullptr, GetDC(nullptr));
  EXPECT_EQ(live, platform::test::LiveDcCount());
}

TEST_F(DesktopDc, FamiliesComeFromTheRegisteredFonts) {
  EXPECT_TRUE(Enumerate(u"").empty());  // no Fonts key yet
  ASSERT_TRUE(platform::RegisterTrueTypeFont(u"DejaVu Sans", u"DejaVuSans.ttf"));
  ASSERT_TRUE(platform::RegisterTrueTypeFont(u"@DejaVu Sans", u"DejaVuSans.ttf"));
  SetValue(u"Modern (Plotter)", REG_SZ, u"modern.fon");
  SetValue(u"Roman", REG_SZ, u"roman.fon");
  // Faces are compared without case and without the bracketed suffix. The first registration wins,
  // so "DejaVu Sans" stays a TrueType face with its own file.
  SetValue(u"dejavu sans (All res)", REG_SZ, u"other.fon");  // the same face again
  SetValue(u"Broken (TrueType)", REG_DWORD, u"x");           // not text
  SetValue(u" (TrueType)", REG_SZ, u"noname.ttf");           // no face
  const std::u16string long_face(40, u'L');
  SetValue(long_face + u" (TrueType)", REG_SZ, u"long.ttf");

  const std::vector<Seen> seen = Enumerate(u"");
  struct Want {
    std::u16string face;
    DWORD type;
  };
  // Eight values are written and three drop out: the repeat, the one that is not text and the one
  // without a face. The rest come in the order written. A suffix other than "(TrueType)", or none,
  // gives a raster type, and 40 letters are cut to 31.
  const Want want[] = {
      {u"DejaVu Sans", TRUETYPE_FONTTYPE},
      {u"@DejaVu Sans", TRUETYPE_FONTTYPE},
      {u"Modern", RASTER_FONTTYPE},
      {u"Roman", RASTER_FONTTYPE},
      {long_face.substr(0, LF_FACESIZE - 1), TRUETYPE_FONTTYPE},
  };
  ASSERT_EQ(std::size(want), seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(want[i].face, seen[i].face);
    EXPECT_EQ(want[i].type, seen[i].type);
    EXPECT_EQ(ANSI_CHARSET, seen[i].charset);
  }
  const std::vector<platform::InstalledFont> fonts = platform::InstalledFonts();
  ASSERT_EQ(5u, fonts.size());
  EXPECT_EQ(u"DejaVuSans.ttf", fonts[0].file);
}

TEST_F(DesktopDc, RequestsNarrowByFaceAndCharacterSet) {
  ASSERT_TRUE(platform::RegisterTrueTypeFont(u"DejaVu Sans", u"DejaVuSans.ttf"));
  ASSERT_TRUE(platform::RegisterTrueTypeFont(u"DejaVu Serif", u"DejaVuSerif.ttf"));
  struct Case {
    const char* name;
    std::u16string face;
    BYTE charset;
    size_t count;
  };
  // A face must match as a whole, so "DejaVu" finds neither family although both begin with it.
  const Case cases[] = {
      {"every face", u"", DEFAULT_CHARSET, 2},
      {"ANSI asked", u"", ANSI_CHARSET, 2},
      {"another character set", u"", 128, 0},
      {"one face", u"DejaVu Serif", DEFAULT_CHARSET, 1},
      {"one face without case", u"dejavu serif", DEFAULT_CHARSET, 1},
      {"a face not installed", u"DejaVu", DEFAULT_CHARSET, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.count, Enumerate(c.face, c.charset).size());
  }
}

TEST_F(DesktopDc, EnumerationStopsWhenAskedAndRefusesBadCalls) {
  ASSERT_TRUE(platform::RegisterTrueTypeFont(u"DejaVu Sans", u"DejaVuSans.ttf"));
  ASSERT_TRUE(platform::RegisterTrueTypeFont(u"DejaVu Serif", u"DejaVuSerif.ttf"));
  HDC dc = GetDC(nullptr);
  ASSERT_NE(nullptr, dc);
  LOGFONTW request = {};
  request.lfCharSet = DEFAULT_CHARSET;
  int calls = 0;
  // The result is the last value the callback returned, here 0.
  EXPECT_EQ(0, EnumFontFamiliesExW(dc, &request, StopAtFirst, reinterpret_cast<LPARAM>(&calls), 0));
  EXPECT_EQ(1, calls);

  SetLastError(0);
  EXPECT_EQ(0, EnumFontFamiliesExW(dc, nullptr, StopAtFirst, 0, 0));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_EQ(0, EnumFontFamiliesExW(dc, &request, nullptr, 0, 0));
  ASSERT_EQ(1, ReleaseDC(nullptr, dc));
  SetLastError(0);
  // The context is already released, so the call must fail before reaching the callback; `calls`
  // staying at 1 shows that it does.
  EXPECT_EQ(0, EnumFontFamiliesExW(dc, &request, StopAtFirst, reinterpret_cast<LPARAM>(&calls), 0));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_EQ(1, calls);
}

}  // namespace
