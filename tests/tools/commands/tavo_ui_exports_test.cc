// The commands that call the user-interface module's exports as an
// application does: `tavo caps` through DrvDeviceCapabilities (against the
// library's workers with --library), `tavo printer docprops` through
// DrvDocumentProperties and `tavo printer default-devmode|convert` through
// DrvConvertDevMode of the demo printer's TAVOUI.DLL.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

class TavoUiExports : public TavoDemoMachine {
 protected:
  ToolRun Caps(const std::string& what, bool library = false) {
    return OnRoot("caps --printer 'TAVO Demo' " + what + (library ? " --library" : ""));
  }
};

TEST_F(TavoUiExports, CapsOfTheModuleAgreeWithTheWorkersForTheirNames) {
  for (const char* what : {"bins", "binnames", "papers", "papernames", "papersizes", "minextent",
                           "maxextent", "resolutions"}) {
    SCOPED_TRACE(what);
    ToolRun module = Caps(what);
    ToolRun library = Caps(what, true);
    ASSERT_EQ(module.code, 0) << module.err;
    ASSERT_EQ(library.code, 0) << library.err;
    EXPECT_FALSE(module.out.empty());
    EXPECT_EQ(module.out, library.out);
  }
}

TEST_F(TavoUiExports, CapsByNameAndNumber) {
  struct Case {
    std::string what;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {.what = "size", .out = {"220"}},
      {.what = "8", .out = {"220"}},
      {.what = "extra", .out = {"1016"}},
      {.what = "version", .out = {"1025"}},
      {.what = "driver", .out = {"1024"}},
      {.what = "copies", .out = {"9999"}},
      {.what = "filedependencies", .out = {"0"}},
      {.what = "printrateunit", .out = {"1"}},
      {.what = "printrate", .out = {"0"}},
      {.what = "personality", .out = {"TAVO"}},
      {.what = "nup", .out = {"1", "2", "4", "9", "16"}},
      {.what = "0", .out = {"-1"}},
      {.what = "34", .out = {"-1"}},
      {.what = "23", .out = {"-1"}},
      {.what = "65535", .out = {"-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolRun r = Caps(c.what);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out), c.out);
  }
  // A number names its list as the name does.
  EXPECT_EQ(Caps("2").out, Caps("papers").out);
  for (const char* what : {"truetype", "collate", "staple", "fields", "mediaready"}) {
    SCOPED_TRACE(what);
    ToolRun r = Caps(what);
    EXPECT_EQ(r.code, 0) << r.err;
  }
  for (const char* bad : {"colour", "65536", "-1", "1x"}) {
    SCOPED_TRACE(bad);
    ToolRun r = Caps(bad);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("unknown capability"), std::string::npos) << r.err;
  }
  // The workers know only their own names.
  EXPECT_EQ(Caps("personality", true).code, 2);
}

// The driver's default devmode is the one the printer stores (the spooler
// asked the driver for it when init added the printer): it names the
// printer and marks its form. A conversion keeps the caller's settings; a
// devmode the driver refuses writes nothing.
TEST_F(TavoUiExports, DefaultDevmodeAndConversionThroughTheExport) {
  const std::string probe = "call DrvConvertDevMode CDM_DRIVER_DEFAULT result 0 size 1236";
  const std::string fill = "call DrvConvertDevMode CDM_DRIVER_DEFAULT result 1 size 1236";
  const std::string fresh = Scratch("default.dm"), stored = Scratch("stored.dm");
  ToolRun dd = OnRoot("printer default-devmode --printer 'TAVO Demo' -o '" + fresh + "'");
  ASSERT_EQ(dd.code, 0) << dd.err;
  EXPECT_EQ(Lines(dd.out), (std::vector<std::string>{probe, fill, "size 1236"}));
  ASSERT_EQ(OnRoot("devmode new --printer 'TAVO Demo' -o '" + stored + "'").code, 0);
  // The model's bundle marks the printer batch-installed, so the driver
  // answers with its built-in defaults: the public part is the stored one's,
  // the locale-derived private settings setup chose are not.
  const std::string fresh_bytes = tavo_test::ReadWholeFile(fresh),
                    stored_bytes = tavo_test::ReadWholeFile(stored);
  ASSERT_EQ(fresh_bytes.size(), stored_bytes.size());
  EXPECT_EQ(fresh_bytes.substr(0, 220), stored_bytes.substr(0, 220));
  const std::string dump = Tavo("devmode dump '" + fresh + "'").out;
  EXPECT_NE(dump.find("dmDeviceName=TAVO Demo\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("dmFields=98051\n"), std::string::npos) << dump;  // with DM_FORMNAME
  EXPECT_NE(dump.find("dmFormName=A4\n"), std::string::npos) << dump;

  const std::string three = Scratch("three.dm"), out = Scratch("converted.dm");
  ASSERT_EQ(OnRoot("settings set --printer 'TAVO Demo' -o '" + three + "' dmCopies=3").code, 0);
  struct Case {
    const char* mode = "";
    std::string call;
    size_t size = 0;
  };
  const Case cases[] = {
      {.mode = "convert",
       .call = "call DrvConvertDevMode CDM_CONVERT result 1 size 1236",
       .size = 1236},
      {.mode = "convert351",
       .call = "call DrvConvertDevMode CDM_CONVERT351 result 1 size 1204",
       .size = 1204},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::filesystem::remove(out);
    ToolRun r = OnRoot("printer convert --printer 'TAVO Demo' --devmode '" + three + "' --mode " +
                       c.mode + " -o '" + out + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "size " + std::to_string(c.size));
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.call), lines.end()) << r.out;
    EXPECT_EQ(tavo_test::ReadWholeFile(out).size(), c.size);
    EXPECT_NE(Tavo("devmode dump '" + out + "'").out.find("dmCopies=3\n"), std::string::npos);
  }

  // dmSize 200 with the extra grown to match: whole, but not this driver's.
  std::string odd = tavo_test::ReadWholeFile(three);
  odd[68] = static_cast<char>(200);
  odd[70] = static_cast<char>(1036 & 0xff);
  odd[71] = static_cast<char>(1036 >> 8);
  const std::string bad = Scratch("odd.dm");
  WriteFile(bad, odd);
  std::filesystem::remove(out);
  ToolRun refused =
      OnRoot("printer convert --printer 'TAVO Demo' --devmode '" + bad + "' -o '" + out + "'");
  EXPECT_EQ(refused.code, 1);
  ASSERT_FALSE(Lines(refused.out).empty());
  EXPECT_EQ(Lines(refused.out).back(), "call DrvConvertDevMode CDM_CONVERT result 0 size 1236");
  // The driver's reason, not one the spooler put in its place.
  EXPECT_NE(refused.err.find("did not convert the devmode"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("(error 87)"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(TavoUiExports, DocumentPropertiesThroughTheExport) {
  const std::string out = Scratch("out.dm");
  // The printer's settings as they are: nothing changed.
  ToolRun current = OnRoot("printer docprops --printer 'TAVO Demo' -o '" + out + "'");
  ASSERT_EQ(current.code, 0) << current.err;
  EXPECT_EQ(
      Lines(current.out),
      (std::vector<std::string>{"call DrvDocumentProperties 0 result 1236",
                                "call DrvDocumentProperties DM_OUT_BUFFER result 1", "result 1"}));
  EXPECT_EQ(tavo_test::ReadWholeFile(out).size(), 1236u);

  // A devmode with three copies merged: the driver takes them, so nothing
  // changed against IN, and OUT holds them.
  const std::string copies = Scratch("copies.dm");
  ToolRun set = OnRoot("settings set --printer 'TAVO Demo' -o '" + copies + "' dmCopies=3");
  ASSERT_EQ(set.code, 0) << set.err;
  ToolRun merged =
      OnRoot("printer docprops --printer 'TAVO Demo' --devmode '" + copies + "' -o '" + out + "'");
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(Lines(merged.out),
            (std::vector<std::string>{
                "call DrvDocumentProperties 0 result 1236",
                "call DrvDocumentProperties DM_IN_BUFFER|DM_OUT_BUFFER result 1", "result 1"}));
  ToolRun shown = OnRoot("settings show --printer 'TAVO Demo' --devmode '" + out + "' dmCopies");
  ASSERT_EQ(shown.code, 0) << shown.err;
  EXPECT_EQ(Lines(shown.out), std::vector<std::string>{"dmCopies=3"});

  // With the same IN but DM_OUT_BUFFER alone the printer's copies come
  // back: the change against IN is shown.
  ToolRun unmerged = OnRoot("printer docprops --printer 'TAVO Demo' --devmode '" + copies +
                            "' --fmode 2 -o '" + out + "'");
  ASSERT_EQ(unmerged.code, 0) << unmerged.err;
  EXPECT_EQ(LinesStartingWith(unmerged.out, "dmCopies "), std::vector<std::string>{"dmCopies 3 1"});

  // DM_PROMPT in the fMode word opens the driver's sheet; without --prompt
  // no script plays it and it ends at once with Cancel, which the demo
  // printer (it holds bidirectional results, written out even on Cancel)
  // answers with IDOK.
  ToolRun prompt =
      OnRoot("printer docprops --printer 'TAVO Demo' --fmode 6 -o '" + Scratch("p.dm") + "'");
  EXPECT_EQ(prompt.code, 0) << prompt.err;
  EXPECT_EQ(LinesStartingWith(prompt.out, "result "), std::vector<std::string>{"result 1"});
  EXPECT_EQ(tavo_test::ReadWholeFile(Scratch("p.dm")).size(), 1236u);
  // A bad fMode word is a usage error.
  EXPECT_EQ(OnRoot("printer docprops --printer 'TAVO Demo' --fmode x").code, 2);
}

}  // namespace
}  // namespace tavo_cli_test
