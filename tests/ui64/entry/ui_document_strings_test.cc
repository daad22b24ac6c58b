// The option texts handed to the graphics module at the start of a
// document: the whole table by escape 122, its texts from the help-name
// library when the printer names a safe one.
#include "ui64/entry/ui_document_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "common/env/directories.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/gdi/dc.h"
#include "platform/spool/spooler.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "tests/ui64/ui_fixture.h"

namespace {

// Checks the option texts sent to a device context and the helpers that load them. Setup writes a
// small resource library with three strings into the printer's driver directory and hooks the
// context with a handler that keeps each escape code and the last data received. The tests then
// set or delete the printer's HelpFileName value, make the call and read the rows back from those
// bytes.
class UiDocumentStrings : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    ui_testing::UiPrinterTest::SetUp();
    // The help-name library of the driver directory, strings 15000-15002.
    platform::res::ResourceWriter writer;
    ASSERT_TRUE(writer.AddString(15000, 0, u"Staple guide"));
    ASSERT_TRUE(writer.AddString(15001, 0, u"Punch guide"));
    // 300 characters are more than a row holds, so this string shows the cut to kOptionTextChars.
    ASSERT_TRUE(writer.AddString(15002, 0, std::u16string(300, u'x')));
    auto bytes = writer.Build();
    ASSERT_TRUE(bytes.has_value());
    WCHAR dir[kEnvPathChars] = {};
    EnvGetDriverDirectoryByPrinter(printer_, dir);
    ASSERT_NE(dir[0], 0);
    // The file ends in .dll while the tests store TAVOHus.chm in the printer, so the lookup has to
    // swap the extension.
    auto host = platform::MapPath(std::u16string(dir) + u"TAVOHus.dll");
    ASSERT_TRUE(host.has_value() && platform::EnsureParentDirs(*host));
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test loads it.
    std::ofstream(*host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    dc_ = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc_, nullptr);
    // The handler writes to this fixture's members and must not outlive it; TearDown deletes the
    // context. Its 1 is also the answer the test expects from the sender.
    platform::gdi::SetEscapeHandler(dc_, [this](int escape, const std::string& in, std::string*) {
      escapes_.push_back(escape);
      received_ = in;
      return 1;
    });
  }
  void TearDown() override {
    if (dc_ != nullptr) DeleteDC(dc_);
    ui_testing::UiPrinterTest::TearDown();
  }
  // The byte count includes the terminator: TAVOHus.chm has 11 characters, so 12 * 2 = 24 bytes.
  void SetHelpName(const std::u16string& name) {
    ASSERT_EQ(SetPrinterDataW(printer_, u"HelpFileName", REG_SZ,
                              reinterpret_cast<const BYTE*>(name.c_str()),
                              static_cast<DWORD>((name.size() + 1) * sizeof(char16_t))),
              0u);
  }
  // Copied out because the bytes of a string carry no alignment promise for the row type. The
  // index must lie within the received data.
  OptionTextRow Row(size_t i) const {
    OptionTextRow row{};
    std::memcpy(&row, received_.data() + i * sizeof(row), sizeof(row));
    return row;
  }

  HDC dc_ = nullptr;
  std::vector<int> escapes_;
  std::string received_;
};

TEST_F(UiDocumentStrings, RowsCarryTheHelpLibrarysTexts) {
  struct Case {
    const char* name = "";
    std::u16string help_name{};  // empty: no value
    std::u16string texts[3]{};
  };
  const std::u16string long_text(kOptionTextChars, u'x');
  const Case cases[] = {
      {.name = "library",
       .help_name = u"TAVOHus.chm",
       .texts = {u"Staple guide", u"Punch guide", long_text}},
      {.name = "no value", .texts = {}},
      {.name = "missing library", .help_name = u"TAVOHjp.chm", .texts = {}},
      {.name = "parent step", .help_name = u"..\\TAVOHus.chm", .texts = {}},
      {.name = "folder", .help_name = u"C:\\Windows\\TAVOHus.chm", .texts = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row sets or deletes the value itself, since one stored by the row before would still be
    // there.
    if (!c.help_name.empty()) SetHelpName(c.help_name);
    if (c.help_name.empty()) DeletePrinterDataW(printer_, u"HelpFileName");
    escapes_.clear();
    EXPECT_EQ(UiSendDocumentStrings(printer_, dc_), 1);
    // Exactly one escape, so the whole table travels in a single call.
    ASSERT_EQ(escapes_, std::vector<int>{122});
    ASSERT_EQ(received_.size(), 2104u);
    // Codes and string numbers are sent even when no library supplies texts, and a row of zeros
    // ends the table. Four rows of 526 bytes make the 2104 checked above.
    const uint16_t codes[][2] = {{731, 15000}, {733, 15001}, {735, 15002}, {0, 0}};
    for (size_t i = 0; i < 4; ++i) {
      const OptionTextRow row = Row(i);
      EXPECT_EQ(row.option_code, codes[i][0]);
      EXPECT_EQ(row.string_id, codes[i][1]);
      const std::u16string text(row.text);
      EXPECT_EQ(text, i < 3 ? c.texts[i] : u"");
    }
  }
  // The library does not stay loaded.
  EXPECT_EQ(GetModuleHandleW(u"TAVOHus.dll"), nullptr);
}

TEST_F(UiDocumentStrings, HelpModuleIsLoadedOnceAndFreed) {
  SetHelpName(u"TAVOHus.chm");
  HMODULE module = nullptr;
  HMODULE first = UiLoadHelpModule(printer_, &module);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(UiLoadHelpModule(printer_, &module), first);
  // The second call found the handle already in module and returned it without raising the load
  // count, so one free is enough.
  EXPECT_EQ(platform::test::ModuleLoadCount(first), 1);
  WCHAR buffer[8] = {u'z'};
  // Room for 8 characters leaves 7 and the terminator, so the text is cut to "Punch g".
  EXPECT_EQ(UiLoadHelpModuleString(printer_, &module, 15001, buffer, 8), 7);
  EXPECT_EQ(std::u16string(buffer), u"Punch g");
  EXPECT_EQ(UiLoadHelpModuleString(printer_, &module, 14999, buffer, 8), 0);
  EXPECT_EQ(buffer[0], 0);
  UiFreeModule(&module);
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(platform::test::ModuleLoadCount(first), 0);
  // Freeing again after the handle was cleared, or passing no handle at all, does nothing.
  UiFreeModule(&module);
  UiFreeModule(nullptr);
  // Without a value: nothing, and the buffer is emptied.
  DeletePrinterDataW(printer_, u"HelpFileName");
  // Set to a visible character, so that the empty buffer checked below must come from the call.
  buffer[0] = u'z';
  EXPECT_EQ(UiLoadHelpModuleString(printer_, &module, 15000, buffer, 8), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(module, nullptr);
}

}  // namespace
