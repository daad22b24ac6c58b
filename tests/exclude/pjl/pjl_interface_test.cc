#include "exclude/pjl/pjl_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_devmode.h"
#include "exclude/pjl/pjl_table.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/exclude/api_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/guarded_buffer.h"

namespace {

// A caller buffer with guard bytes; data() as the interface takes it.
struct Guarded : tavo_test::GuardedBuffer {
  using GuardedBuffer::GuardedBuffer;
  char* data() { return chars(); }
};

class PjlInterfaceTest : public api_testing::ApiPrinterTest {
 protected:
  void TearDown() override {
    for (ApiExclusiveHandle* h : open_) ApiFreeExclusive(h);
    platform::test::ClearOverrides();
    api_testing::ApiPrinterTest::TearDown();
  }
  ApiExclusiveHandle* Open(const char* name = "Office") {
    ApiExclusiveHandle* h = ApiGetExclusive(name);
    if (h != nullptr) open_.push_back(h);
    return h;
  }
  // The answer of a list or text call with a buffer of exactly the size.
  Guarded Exact(const std::function<int(int, char*, int*)>& call, int* result) {
    int size = -1;
    EXPECT_EQ(call(0, nullptr, &size) == 1 || size == 0, true);
    Guarded g(static_cast<size_t>(size > 0 ? size : 0));
    int again = -1;
    *result = call(g.length(), g.data(), &again);
    EXPECT_EQ(again, size);
    EXPECT_TRUE(g.GuardsIntact());
    return g;
  }

  std::vector<ApiExclusiveHandle*> open_;
};

// Only handles the interface gave out and has not freed are taken.
TEST_F(PjlInterfaceTest, HandlesAreCheckedAgainstTheLiveSet) {
  const size_t before = ApiLiveExclusiveCountForTest();
  EXPECT_EQ(ApiGetExclusive(nullptr), nullptr);
  EXPECT_EQ(ApiGetExclusive("No such printer"), nullptr);
  ApiExclusiveHandle* h = ApiGetExclusive("Office");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ApiLiveExclusiveCountForTest(), before + 1);
  char buffer[64] = {};
  int size = -7;
  EXPECT_EQ(ApiGetPrinterOption(h, "TRAY", sizeof buffer, buffer, &size), 0);
  EXPECT_GT(size, 0);

  ApiExclusiveHandle forged = *h;  // same fields, not a handle
  EXPECT_EQ(ApiGetPrinterOption(&forged, "TRAY", sizeof buffer, buffer, &size), -1);
  EXPECT_EQ(ApiGetPrinterValue(nullptr, "MULTIPAPER", sizeof buffer, buffer, &size), -1);
  ApiFreeExclusive(&forged);  // ignored: nothing of `h` is freed
  EXPECT_EQ(ApiGetPrinterOption(h, "TRAY", sizeof buffer, buffer, &size), 0);
  ApiFreeExclusive(h);
  EXPECT_EQ(ApiLiveExclusiveCountForTest(), before);
  EXPECT_EQ(ApiGetPrinterOption(h, "TRAY", sizeof buffer, buffer, &size), -1);  // stale
  EXPECT_EQ(ApiGetPrinterValue(h, "MULTIPAPER", sizeof buffer, buffer, &size), -1);
  ApiFreeExclusive(h);  // a second free does nothing
  ApiFreeExclusive(nullptr);
  EXPECT_EQ(ApiLiveExclusiveCountForTest(), before);
}

// The offered words of the printer options follow the installed options;
// names of other rows, unknown names and lower case give nothing.
TEST_F(PjlInterfaceTest, PrinterOptionsListTheOfferedWords) {
  ApiExclusiveHandle* h = Open();
  ASSERT_NE(h, nullptr);
  auto option = [&](const char* name) {
    int result = -9;
    Guarded g = Exact([&](int length, char* buffer,
                          int* size) { return ApiGetPrinterOption(h, name, length, buffer, size); },
                      &result);
    EXPECT_EQ(result, 0) << name;
    return g;
  };
  StgSetValue(h->context, kStgIdSourceOptionTypeLCT1, 0);
  StgSetValue(h->context, kStgIdSourceOptionTypeDuplex, 1);
  EXPECT_EQ(option("TRAY").Words(), (std::vector<std::string>{"ALL", "TRAY1", "TRAY2", "MULTI"}));
  EXPECT_EQ(option("TRAY").size, std::string("ALL TRAY1 TRAY2 MULTI ").size() + 1);
  EXPECT_EQ(option("DUPLEX").Words(), (std::vector<std::string>{"ON", "OFF"}));
  StgSetValue(h->context, kStgIdSourceOptionTypeLCT1, 1);
  StgSetValue(h->context, kStgIdSourceOptionTypeDuplex, 0);
  EXPECT_EQ(option("TRAY").Words().back(), "LCT");
  EXPECT_EQ(option("DUPLEX").Words(), (std::vector<std::string>{"OFF"}));
  // PAPER: the visible words, A6 only without the large-capacity tray, the
  // hidden custom sizes never.
  const std::vector<std::string> paper = option("PAPER").Words();
  EXPECT_EQ(paper.size(), 15u);
  EXPECT_EQ(paper.front(), "SAME");
  EXPECT_EQ(paper.back(), "CUSTOM");
  for (const char* none : {"APLPAGESIZE", "MEMORYSIZE", "tray", "NOSUCH", ""}) {
    SCOPED_TRACE(none);
    int size = -1;
    char buffer[8] = {};
    EXPECT_EQ(ApiGetPrinterOption(h, none, sizeof buffer, buffer, &size), 0);
    EXPECT_EQ(size, 0);
  }
  // One byte short: 1 with the size, nothing copied.
  const Guarded whole = option("DUPLEX");
  Guarded short_one(whole.size - 1);
  int size = -1;
  EXPECT_EQ(ApiGetPrinterOption(h, "DUPLEX", short_one.length(), short_one.data(), &size), 1);
  EXPECT_EQ(size, static_cast<int>(whole.size));
  EXPECT_TRUE(short_one.Untouched());
}

// Printer values: the word of the stored value, or the description node's
// text; nothing for a value without a word.
TEST_F(PjlInterfaceTest, PrinterValues) {
  ApiExclusiveHandle* h = Open();
  ASSERT_NE(h, nullptr);
  auto value = [&](const char* name) -> std::string {
    int result = -9;
    Guarded g = Exact([&](int length, char* buffer,
                          int* size) { return ApiGetPrinterValue(h, name, length, buffer, size); },
                      &result);
    EXPECT_EQ(result, 0) << name;
    return g.size == 0 ? "<none>" : g.data();
  };
  StgSetValue(h->context, kStgIdTray1Paper, 70);
  StgSetValue(h->context, kStgIdTray29PaperMulti, 70);
  StgSetValue(h->context, kStgIdTray2Paper, 9);
  StgSetValue(h->context, kStgIdTrayOrient1, 1);
  EXPECT_EQ(value("TRAYPAPER1"), "<none>");
  EXPECT_EQ(value("MULTIPAPER"), "A6");
  EXPECT_EQ(value("TRAYPAPER2"), "A4");
  EXPECT_EQ(value("TRAYPAPERORIENT2"), "LANDSCAPE");
  EXPECT_EQ(value("TRAY"), "<none>");  // not a printer value
  EXPECT_EQ(value("multipaper"), "<none>");
  Guarded short_one(2);
  int size = -1;
  EXPECT_EQ(ApiGetPrinterValue(h, "MULTIPAPER", short_one.length(), short_one.data(), &size), 1);
  EXPECT_EQ(size, 3);
  EXPECT_TRUE(short_one.Untouched());
}

// The user code of the job-control library reaches 203 in at most 8 ANSI
// bytes, cut at a character boundary; the library absent leaves it alone.
TEST_F(PjlInterfaceTest, UserCodeFromTheJobControlLibrary) {
  platform::test::OverrideFact("AnsiCodePage", u"932");
  ApiExclusiveHandle* h = Open();
  ASSERT_NE(h, nullptr);
  const std::string untouched(reinterpret_cast<const char*>(
      StgMemberAddress(h->context, StgFindEntry(&h->context->tables, kStgIdUserCode))));
  ApiFreeExclusive(h);
  open_.clear();

  std::filesystem::copy_file(TAVO_HOST_ZIVOD64, DriverFile("ZIVOD64.DLL"));
  const struct {
    const char* name;
    std::string code;  // UTF-8
    std::string ansi;  // in code page 932
  } cases[] = {
      {"ascii", "U1", "U1"},
      {"eight ascii", "12345678", "12345678"},
      // Five double-byte characters are ten bytes; four fit.
      {"cut between characters", "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82",
       "\x82\xA0\x82\xA0\x82\xA0\x82\xA0"},
      // "A" and four double-byte characters: nine bytes; the last goes whole.
      {"no half character", "A\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82",
       "A\x82\xA0\x82\xA0\x82\xA0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(DriverFile("ZIVOD64.state"), std::ios::trunc)
        << "value\tOffice\t1\t" << c.code << "\n";
    ApiExclusiveHandle* with_code = ApiGetExclusive("Office");
    ASSERT_NE(with_code, nullptr);
    const char* member = reinterpret_cast<const char*>(StgMemberAddress(
        with_code->context, StgFindEntry(&with_code->context->tables, kStgIdUserCode)));
    EXPECT_EQ(std::string(member), c.ansi);
    ApiFreeExclusive(with_code);
  }
  std::filesystem::remove(DriverFile("ZIVOD64.DLL"));
  EXPECT_EQ(untouched, "");
}

// The private INI path by printer name, all or nothing.
TEST_F(PjlInterfaceTest, IniFileName) {
  int result = -9;
  Guarded path = Exact([](int length, char* buffer,
                          int* size) { return ApiGetIniFileName("Office", length, buffer, size); },
                       &result);
  EXPECT_EQ(result, 0);
  const std::string text = path.data();
  EXPECT_EQ(path.size, text.size() + 1);
  EXPECT_NE(text.find("ZO3VE170.ini"), std::string::npos) << text;
  Guarded short_one(path.size - 1);
  int size = -1;
  EXPECT_EQ(ApiGetIniFileName("Office", short_one.length(), short_one.data(), &size), 1);
  EXPECT_EQ(size, static_cast<int>(path.size));
  EXPECT_TRUE(short_one.Untouched());
  EXPECT_EQ(ApiGetIniFileName("No such printer", 260, short_one.data(), &size), -1);
  EXPECT_EQ(ApiGetIniFileName(nullptr, 260, short_one.data(), &size), -1);
}

// The ANSI devmode: sizes first, mode 1 only, then field by field against
// the wide devmode the same request fills.
TEST_F(PjlInterfaceTest, DriverDevmode) {
  Guarded dm(kApiAnsiDevmodeBytes);
  int size = -1;
  EXPECT_EQ(ApiGetDriverDevmode("Office", 2, dm.length(), dm.data(), &size), -1);
  EXPECT_EQ(size, 1172);
  Guarded short_one(kApiAnsiDevmodeBytes - 1);
  size = -1;
  EXPECT_EQ(ApiGetDriverDevmode("Office", 1, short_one.length(), short_one.data(), &size), 1);
  EXPECT_EQ(size, 1172);
  EXPECT_TRUE(short_one.Untouched());
  EXPECT_EQ(ApiGetDriverDevmode("Office", 1, 4096, nullptr, &size), 1);
  EXPECT_EQ(ApiGetDriverDevmode("No such printer", 1, dm.length(), dm.data(), &size), -1);
  EXPECT_TRUE(dm.Untouched());

  ASSERT_EQ(ApiGetDriverDevmode("Office", 1, dm.length(), dm.data(), &size), 0);
  EXPECT_EQ(size, 1172);
  EXPECT_TRUE(dm.GuardsIntact());

  // The wide devmode of the same request.
  std::vector<BYTE> wide(kApiDevmodeBytes);
  StgContext* ctx = StgCreateContext(printer_, printer_, nullptr, kStgModePjl);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(ApiFillDevmode(ctx, kApiDevmodePrinter, wide.data()), 1236);
  StgReleaseContext(ctx);
  const auto* w = reinterpret_cast<const DEVMODEW*>(wide.data());
  const auto* a = reinterpret_cast<const ApiDevmodeA*>(dm.data());
  EXPECT_STREQ(a->dmDeviceName, "Office");
  EXPECT_EQ(a->dmSize, 156);
  EXPECT_EQ(w->dmSize, 220);
  EXPECT_EQ(a->dmDriverExtra, w->dmDriverExtra);
  EXPECT_EQ(a->dmSize + a->dmDriverExtra, 1172);
  EXPECT_EQ(a->dmSpecVersion, w->dmSpecVersion);
  EXPECT_EQ(a->dmDriverVersion, w->dmDriverVersion);
  EXPECT_EQ(a->dmFields, w->dmFields);
  EXPECT_EQ(std::memcmp(a->dmPosition, &w->dmOrientation, sizeof a->dmPosition), 0);
  EXPECT_EQ(a->dmColor, w->dmColor);
  EXPECT_EQ(a->dmCollate, w->dmCollate);
  std::string form;
  for (const WCHAR* c = w->dmFormName; *c != 0 && c < w->dmFormName + 32; ++c)
    form += static_cast<char>(*c);
  EXPECT_EQ(std::string(a->dmFormName), form);
  EXPECT_FALSE(form.empty());
  EXPECT_EQ(a->dmLogPixels, w->dmLogPixels);
  // Everything from dmLogPixels on, the private part included.
  EXPECT_EQ(std::memcmp(dm.data() + 102, wide.data() + 166, 1172 - 102), 0);
}

// A printer name longer than the device name field is cut to 31 bytes.
TEST_F(PjlInterfaceTest, DriverDevmodeCutsTheDeviceName) {
  const std::u16string long_name = u"Office printer on the second floor east";
  HANDLE other = stg_testing::InstallPrinter(
      {.name = long_name.c_str(), .data_text = stg_testing::DemoDescriptionText()});
  ASSERT_NE(other, nullptr);
  Guarded dm(kApiAnsiDevmodeBytes);
  int size = 0;
  ASSERT_EQ(ApiGetDriverDevmode("Office printer on the second floor east", 1, dm.length(),
                                dm.data(), &size),
            0);
  const auto* a = reinterpret_cast<const ApiDevmodeA*>(dm.data());
  EXPECT_EQ(std::string(a->dmDeviceName), "Office printer on the second fl");
  EXPECT_EQ(std::strlen(a->dmDeviceName), 31u);
  ClosePrinter(other);
}

// The reference description gives the description-driven commands their
// texts: prefix, the value by its kind, suffix make one PJL line.
TEST_F(PjlInterfaceTest, ReferenceDescriptionCommandTexts) {
  ApiExclusiveHandle* h = Open();
  ASSERT_NE(h, nullptr);
  StgContext* ctx = h->context;
  StgSetValue(ctx, kStgIdCopies, 3);
  StgSetValue(ctx, kStgIdScaleType, 0);
  StgSetValue(ctx, kStgIdScaleH, 150);
  StgSetValue(ctx, kStgIdScaleV, 75);
  StgSetValue(ctx, kStgIdDstResolutionW, 600);
  StgSetValue(ctx, kStgIdMarginOdd, 2400);
  StgSetValue(ctx, kStgIdMarginEven, static_cast<uint32_t>(-600));
  StgWriteMember(ctx, StgFindEntry(&ctx->tables, kStgIdUserCode),
                 reinterpret_cast<uintptr_t>("4711"));
  const struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"COPIES", "@PJL SET COPIES = 3 \r\n"},
      {"PAPERSCALEW", "@PJL SET PAPERSCALEW = 150 \r\n"},
      {"PAPERSCALEH", "@PJL SET PAPERSCALEH = 75 \r\n"},
      // 2400 dots of 1200 dpi are 1200 device dots at 600 dpi.
      {"MARGINODD", "@PJL SET MARGINODD = 1200 \r\n"},
      {"MARGINEVEN", "@PJL SET MARGINEVEN = -300 \r\n"},
      {"USERCODE", "@PJL SET USERCODE = \"4711\" \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ApiCommandDef* row = ApiFindCommandByName(h, c.name, 7);
    ASSERT_NE(row, nullptr);
    const DscNode* node = ApiFindCommandNode(ctx, row->setting_id, row->sub_key);
    ASSERT_NE(node, nullptr);
    const void* command = DscRefAddress(DscLoad<DscNode>(node).command);
    ASSERT_NE(command, nullptr);
    const auto texts = DscLoad<DscOptionCommand>(command);
    char value[32] = {};
    const auto code = static_cast<int64_t>(
        row->kind == kApiKindNumber
            ? static_cast<int32_t>(StgGetValue(ctx, static_cast<uint32_t>(row->setting_id)))
            : 0);
    ASSERT_GT(ApiFormatNodeValue(ctx, node, code, row->kind, sizeof value, value), 0);
    EXPECT_EQ(std::string(texts.first) + value + texts.second, c.line);
    if (row->kind == kApiKindNumber) {
      EXPECT_EQ(ApiParseNodeValue(ctx, node, row->kind, value), code);
    }
  }
  char text[16] = {};
  int size = 0;
  EXPECT_EQ(ApiGetPrinterValue(h, "USERCODE", sizeof text, text, &size), 0);
  EXPECT_EQ(std::string(text), "\"4711\"");
  EXPECT_EQ(size, 7);
}

}  // namespace
