// `tavo ui flags`: the context an entry's bracket builds and its state
// bytes, the system facts behind them, and the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

class TavoUiFlags : public TavoDemoMachine {
 protected:
  ToolRun Flags(const std::string& extra = "") {
    return OnRoot("ui flags --printer \"TAVO Demo\"" + extra);
  }
  // The value of state byte MEMBER in a run's output.
  static std::string State(const std::string& out, const std::string& member) {
    for (const auto& words : Words(out))
      if (words.size() == 4 && words[0] == "state" && words[2] == member) return words[3];
    return "(none)";
  }
};

// Each entry's context as its row gives it; the state bytes follow, one
// each, in devmode byte order.
TEST_F(TavoUiFlags, EachEntryBuildsItsContext) {
  struct Case {
    const char* entry;
    const char* context;
    const char* call_src;
    const char* property_type;
  };
  const Case cases[] = {
      {"", "context kind 0 flags 0x0 mode 0x80000000", "0", "0"},
      {" --entry docsheet", "context kind 0 flags 0x0 mode 0x80000000", "0", "0"},
      {" --entry devsheet", "context kind 0 flags 0x0 mode 0x80000000", "1", "1"},
      {" --entry docprops", "context kind 0 flags 0x0 mode 0x2000000", "0", nullptr},
      {" --entry formcheck", "context kind 0 flags 0x0 mode 0x80000000", nullptr, nullptr},
      {" --entry caps", "context kind 0 flags 0x0 mode 0x1000000", nullptr, nullptr},
      {" --entry convert-default", "context kind 0 flags 0x1b00 mode 0x80000000", nullptr, nullptr},
      {" --entry convert", "context kind 0 flags 0x300 mode 0x80000000", nullptr, nullptr},
      {" --entry upgrade", "context kind 0 flags 0x0 mode 0x80000000", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const ToolRun r = Flags(c.entry);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u + 18u);
    EXPECT_EQ(lines[0], c.context);
    const std::vector<std::string> language = Words(r.out)[1];
    ASSERT_EQ(language.size(), 3u);
    EXPECT_EQ(language[0], "language");
    for (size_t i = 0; i < 18; ++i) {
      const std::vector<std::string> words = Words(r.out)[2 + i];
      ASSERT_EQ(words.size(), 4u) << lines[2 + i];
      EXPECT_EQ(words[0], "state");
      EXPECT_EQ(words[1], std::to_string(1218 + i));
    }
    EXPECT_EQ(Words(r.out)[2][2], "tdmVistrelInstalled");
    EXPECT_EQ(Words(r.out)[3][2], "tdmCallSrc");
    if (c.call_src != nullptr) {
      EXPECT_EQ(State(r.out, "tdmCallSrc"), c.call_src);
    }
    if (c.property_type != nullptr) {
      EXPECT_EQ(State(r.out, "tdmPropertyType"), c.property_type);
    }
  }
}

// Windows 2000 before SP4 forces a document sheet's call source and OS
// kind; on SP4 only the Explorer keeps a user-default call printer-wide.
TEST_F(TavoUiFlags, Windows2000RowsAreReachedThroughTheFacts) {
  ASSERT_EQ(OnRoot("machine facts OsMajor=5 OsMinor=0 OsServicePackMajor=3").code, 0);
  ToolRun r = Flags();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(State(r.out, "tdmCallSrc"), "1");
  EXPECT_EQ(State(r.out, "tdmOSKind"), "2");
  ASSERT_EQ(OnRoot("machine facts OsMajor=6 OsMinor=1 OsServicePackMajor=0").code, 0);
  r = Flags();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(State(r.out, "tdmCallSrc"), "0");
}

TEST_F(TavoUiFlags, RefusesWhatItCannotUse) {
  ExpectRefused(Flags(" --entry sheet"), "unknown entry 'sheet'", 2);
  ExpectRefused(OnRoot("ui flags --printer Nobody"), "no printer named 'Nobody'", 1);
  const std::string good = Scratch("good.dm");
  ASSERT_EQ(OnRoot("devmode new --printer \"TAVO Demo\" -o " + good).code, 0);
  const ToolRun taken = Flags(" --devmode " + good);
  EXPECT_EQ(taken.code, 0) << taken.err;
  // Another model's private part (model ID at byte 349), another driver's
  // (no signature) and one without a private part: the entry's merge takes
  // their public fields as it takes any other driver's, so the context is
  // built.
  std::string bytes = tavo_test::ReadWholeFile(good);
  ASSERT_GT(bytes.size(), 353u);
  const auto foreign_with = [&](const char* name, const std::function<void(std::string&)>& edit) {
    std::string b = tavo_test::ReadWholeFile(good);
    edit(b);
    const std::string path = Scratch(name);
    WriteFile(path, b);
    return path;
  };
  for (const std::string& foreign :
       {foreign_with("model.dm", [](std::string& b) { b.replace(349, 4, "\x01\x02\x03\x04"); }),
        foreign_with("driver.dm", [](std::string& b) { b.replace(220, 4, "XXXX"); }),
        foreign_with("public.dm", [](std::string& b) {
          b.resize(220);
          b[70] = b[71] = 0;  // dmDriverExtra
        })}) {
    SCOPED_TRACE(foreign);
    const ToolRun r = Flags(" --devmode " + foreign);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(LinesStartingWith(r.out, "context kind").size(), 1u) << r.out;
  }
  // A file longer than its devmode is not that devmode.
  const std::string longer = Scratch("longer.dm");
  WriteFile(longer, bytes + "trailing");
  ExpectRefused(Flags(" --devmode " + longer),
                "cannot take in '" + longer + "': its " + std::to_string(bytes.size() + 8) +
                    " bytes are not its dmSize 220 + dmDriverExtra 1016",
                1);
  bytes = tavo_test::ReadWholeFile(good);
  bytes[68] = 16;  // dmSize
  bytes[69] = 0;
  const std::string cut = Scratch("cut.dm");
  WriteFile(cut, bytes);
  ExpectRefused(Flags(" --devmode " + cut), "cannot take in '" + cut + "': level 0: ", 1);
}

// A "HelpFileName" the printer data holds as no text: the language is the
// fallback, key 1 "us".
TEST_F(TavoUiFlags, DamagedHelpFileNameGivesTheFallbackLanguage) {
  platform::SetMachineRoot(root_);
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"TAVO Demo", &printer, nullptr));
  const std::u16string jp = u"TAVOHLJP.CHM";
  ASSERT_EQ(
      SetPrinterDataW(printer, u"HelpFileName", REG_SZ, reinterpret_cast<const BYTE*>(jp.c_str()),
                      static_cast<DWORD>((jp.size() + 1) * 2)),
      ERROR_SUCCESS);
  ToolRun r = Flags();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out)[1], "language 0 jp");
  const DWORD damaged = 0x12345678;
  ASSERT_EQ(SetPrinterDataW(printer, u"HelpFileName", REG_DWORD,
                            reinterpret_cast<const BYTE*>(&damaged), 4),
            ERROR_SUCCESS);
  ClosePrinter(printer);
  r = Flags();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out)[1], "language 1 us");
}

}  // namespace
}  // namespace tavo_cli_test
