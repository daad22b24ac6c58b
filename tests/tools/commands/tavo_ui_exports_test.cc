// The commands that call the user-interface module's exports as an
// application does: `tavo caps` through DrvDeviceCapabilities (against the
// library's workers with --library), and `tavo printer docprops` through
// DrvDocumentProperties of the demo printer's TAVOUI.DLL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST_F(TavoUiExports, DocumentPropertiesThroughTheExport) {
  const std::string out = Scratch("out.dm");
  // The printer's settings as they are: nothing changed.
  ToolRun current = OnRoot("printer docprops --printer 'TAVO Demo' -o '" + out + "'");
  ASSERT_EQ(current.code, 0) << current.err;
  EXPECT_EQ(
      Lines(current.out),
      (std::vector<std::string>{"call DrvDocumentProperties 0 result 1236",
                                "call DrvDocumentProperties DM_OUT_BUFFER result 1", "result 1"}));
  EXPECT_EQ(ReadFile(out).size(), 1236u);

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

  // DM_PROMPT has no sheet host yet: refused in words, OUT not written.
  ToolRun prompt =
      OnRoot("printer docprops --printer 'TAVO Demo' --fmode 6 -o '" + Scratch("p.dm") + "'");
  EXPECT_EQ(prompt.code, 1);
  EXPECT_EQ(Lines(prompt.out).back(), "result -1");
  EXPECT_EQ(Lines(prompt.err), (std::vector<std::string>{"tavo: not supported (error 50)"}));
  EXPECT_EQ(ReadFile(Scratch("p.dm")), "");
  // A bad fMode word is a usage error.
  EXPECT_EQ(OnRoot("printer docprops --printer 'TAVO Demo' --fmode x").code, 2);
}

}  // namespace
}  // namespace tavo_cli_test
