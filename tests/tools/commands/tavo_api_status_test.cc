// `tavo api status` and `tavo api fields`: status records read and written
// through the module loaded from the demo machine's driver directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kStatus[] = "api status --printer 'TAVO Demo' ";

TEST_F(TavoDemoMachine, ApiStatusGetAndSetCopies) {
  ToolRun r = OnRoot(std::string(kStatus) + "get 9 set 9 dmCopies=3 get 9.1");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{"get 9 result 32", "get 9 last-error 0", "get 9 version 1",
                                      "get 9 dmCopies 1", "set 9 result 0", "set 9 last-error 0",
                                      "set 9 changed", "get 9.1 result 32", "get 9.1 last-error 0",
                                      "get 9.1 version 1", "get 9.1 dmCopies 3"}));
}

// A version the tool has no layout for is still asked for, and the module's
// answer shown; a set of it is refused before anything is sent.
TEST_F(TavoDemoMachine, ApiStatusAsksForAVersionItDoesNotKnow) {
  ToolRun r = OnRoot(std::string(kStatus) + "get 9.2");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"get 9.2 result -1", "get 9.2 last-error 6"}));
  EXPECT_EQ(r.err, "tavo: the module refused get 9.2 (see their result and last-error lines)\n");
  ExpectRefused(OnRoot(std::string(kStatus) + "set 9.2 dmCopies=2"), "no record layout for set 9.2",
                1);
}

// A refused set prints its lines with the last error and the run goes on;
// the exit status says one was refused.
TEST_F(TavoDemoMachine, ApiStatusRefusedSetsAndOptionNames) {
  ToolRun r = OnRoot(std::string(kStatus) +
                     "set 38 tdmAdjustMode=1 set 6 dmOrientation=TDMORIENTATION_LANDSCAPE "
                     "set 23 tdmExtOutputOrderly=0x1 get 6");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "tavo: the module refused set 38, set 23 (see their result and last-error lines)\n");
  const std::vector<std::string> lines = Lines(r.out);
  const std::vector<std::string> expected = {
      // The colour gate: the user macro is described and not at its quality.
      "set 38 result -1", "set 38 last-error 1000", "set 38 changed", "set 6 result 0",
      "set 6 last-error 1000", "set 6 changed",
      // Orderly output is grayed without the finisher.
      "set 23 result -1", "set 23 last-error 7", "set 23 changed", "get 6 result 32",
      "get 6 last-error 7", "get 6 version 1", "get 6 dmOrientation 2"};
  EXPECT_EQ(lines, expected);
}

// The colour-matching codes on the demo. Capabilities 276-282 answer from
// its description; codes 265-268 set and read once the colour gate lets
// them (the user-macro quality, through code 262). The ICM type and intent
// need matching on, and take only what the description offers. Code 269's
// gate is open on the demo, whose matching choice always offers "None";
// it wants matching off and a mode below 200 + the profile count.
TEST_F(TavoDemoMachine, ApiColourMatchingCodes) {
  ToolRun caps = OnRoot("api caps --printer 'TAVO Demo' 276 277 278 279 280 281");
  ASSERT_EQ(caps.code, 0) << caps.err;
  EXPECT_EQ(
      Lines(caps.out),
      (std::vector<std::string>{
          "requested 16", "tool-level 16", "276 colour-matching 1", "277 icm-types 2",
          "277 icm-types[0] 0", "277 icm-types[1] 1", "278 icm-intents 4", "278 icm-intents[0] 1",
          "278 icm-intents[1] 2", "278 icm-intents[2] 3", "278 icm-intents[3] 4",
          "279 icm-intent-names 4", "279 icm-intent-names[0] Saturation",
          "279 icm-intent-names[1] Perceptual", "279 icm-intent-names[2] Relative colorimetric",
          "279 icm-intent-names[3] Absolute colorimetric", "280 printer-side 1",
          "281 matching-modes 1", "281 matching-modes[0] 0"}));

  auto without_changes = [](const std::string& out) {
    std::vector<std::string> lines = Lines(out);
    std::erase_if(lines,
                  [](const std::string& l) { return l.find(" changed") != std::string::npos; });
    return lines;
  };
  const std::string macro = "set 262 tdmUseUserMacro=1 tdmUserPrintMacro=160 ";
  ToolRun r = OnRoot(std::string(kStatus) + "set 265 tdmColorMatching=1 " + macro +
                     "set 266 tdmICMType=1 set 265 tdmColorMatching=TDMCOLORMATCHING_ON "
                     "set 266 tdmICMType=1 set 266 tdmICMType=2 set 267 tdmICMIntent=3 "
                     "set 267 tdmICMIntent=5 set 268 tdmExtOutputprinterSide=1 "
                     "get 265 get 266 get 267 get 268 get 269");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "tavo: the module refused set 265, set 266, set 266, set 267 (see their result and "
            "last-error lines)\n");
  EXPECT_EQ(
      without_changes(r.out),
      (std::vector<std::string>{
          // The colour gate: the user macro is described and not at its quality.
          "set 265 result -1", "set 265 last-error 1000", "set 262 result 0",
          "set 262 last-error 1000",
          // The ICM type while matching is off.
          "set 266 result -1", "set 266 last-error 7", "set 265 result 0", "set 265 last-error 7",
          "set 266 result 0", "set 266 last-error 7",
          // Type 2 and intent 5 are not offered.
          "set 266 result -1", "set 266 last-error 7", "set 267 result 0", "set 267 last-error 7",
          "set 267 result -1", "set 267 last-error 7", "set 268 result 0", "set 268 last-error 7",
          "get 265 result 32", "get 265 last-error 7", "get 265 version 1",
          "get 265 tdmColorMatching 1", "get 266 result 32", "get 266 last-error 7",
          "get 266 version 1", "get 266 tdmICMType 1", "get 267 result 32", "get 267 last-error 7",
          "get 267 version 1", "get 267 tdmICMIntent 3", "get 267 wdmICMIntentText 0",
          "get 267 wdmICMIntentLine 0", "get 267 wdmICMIntentImage 0", "get 268 result 32",
          "get 268 last-error 7", "get 268 version 1", "get 268 tdmExtOutputprinterSide 1",
          // No colour profile: the matching choice offers "None" alone.
          "get 269 result 32", "get 269 last-error 7", "get 269 version 1",
          "get 269 tdmColorMatchingMode 0", "get 269 wdmColorMatchingText 0",
          "get 269 wdmColorMatchingLine 0", "get 269 wdmColorMatchingImage 0"}));

  AddColourProfiles({"Vivid"});
  if (HasFatalFailure()) return;
  ToolRun modes = OnRoot("api caps --printer 'TAVO Demo' 281 282");
  ASSERT_EQ(modes.code, 0) << modes.err;
  EXPECT_EQ(Lines(modes.out),
            (std::vector<std::string>{"requested 16", "tool-level 16", "281 matching-modes 2",
                                      "281 matching-modes[0] 0", "281 matching-modes[1] 200",
                                      "282 matching-mode-names 2", "282 matching-mode-names[0] None",
                                      "282 matching-mode-names[1] Vivid"}));
  ToolRun profile = OnRoot(std::string(kStatus) + macro +
                           "get 269 set 269 tdmColorMatchingMode=201 set 265 tdmColorMatching=1 "
                           "set 269 tdmColorMatchingMode=200");
  EXPECT_EQ(profile.code, 1);
  EXPECT_EQ(
      without_changes(profile.out),
      (std::vector<std::string>{
          "set 262 result 0", "set 262 last-error 0", "get 269 result 32", "get 269 last-error 0",
          "get 269 version 1", "get 269 tdmColorMatchingMode 0", "get 269 wdmColorMatchingText 0",
          "get 269 wdmColorMatchingLine 0", "get 269 wdmColorMatchingImage 0",
          // Past the one profile; then a profile while matching is on.
          "set 269 result -1", "set 269 last-error 7", "set 265 result 0", "set 265 last-error 7",
          "set 269 result -1", "set 269 last-error 7"}));
}

TEST_F(TavoDemoMachine, ApiStatusWritesTheDevmodeAfterTheSets) {
  const std::string out = root_ + "/after.dm";
  ToolRun r = OnRoot(std::string(kStatus) + "set 9 dmCopies=4 -o " + out);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string bytes = tavo_test::ReadWholeFile(out);
  ASSERT_EQ(bytes.size(), 1236u);
  // dmCopies: 16-bit at byte 86 of the public devmode.
  EXPECT_EQ(static_cast<uint8_t>(bytes[86]) | (static_cast<uint8_t>(bytes[87]) << 8), 4);
}

TEST_F(TavoDemoMachine, ApiStatusSettingsFileTexts) {
  // No such file: the path is refused with last error 10, the text printed
  // as a quoted field.
  ToolRun r = OnRoot(std::string(kStatus) + "get 1 'path=C:\\_tavo\\none.ksd'");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"get 1 result -1", "get 1 last-error 10"}));
  // A path past its field is refused by the tool before the module sees it.
  ToolRun long_path = OnRoot(std::string(kStatus) + "get 1 path=" + std::string(300, 'a'));
  ExpectRefused(long_path, "path does not fit its 260 bytes", 1);
}

TEST_F(TavoDemoMachine, ApiFieldsPrintsTheLayouts) {
  ToolRun r = OnRoot("api fields 35");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{
                "0 4 u32 version", "4 4 u32 tdmPlaneUseCMYKCyan", "8 4 u32 tdmPlaneUseCMYKMagenta",
                "12 4 u32 tdmPlaneUseCMYKYellow", "16 4 u32 tdmPlaneUseCMYKBlack"}));
  ToolRun file = OnRoot("api fields 1.1");
  ASSERT_EQ(file.code, 0) << file.err;
  EXPECT_EQ(Lines(file.out), (std::vector<std::string>{"0 4 u32 version", "4 260 text path",
                                                       "264 37 text wdmPresetName",
                                                       "301 513 text wdmPresetComment"}));
}

// Version 0 of the paper code: the get answers 0 with the version-1 fields
// and the version field reads the driver's 2; the set starts from the
// driver's version all the same.
TEST_F(TavoDemoMachine, ApiStatusPaperAtVersionZero) {
  ToolRun r = OnRoot(std::string(kStatus) + "set 7 dmPaperSize=8 get 7 get 7.1");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(
      Lines(r.out),
      (std::vector<std::string>{
          "set 7 result 0", "set 7 last-error 0", "set 7 changed", "get 7 result 0",
          "get 7 last-error 0", "get 7 version 2", "get 7 dmPaperSize 8", "get 7 dmPaperWidth 2970",
          "get 7 dmPaperLength 4200", "get 7 tdmPaperFreeSizeOrient 0", "get 7.1 result 32",
          "get 7.1 last-error 0", "get 7.1 version 1", "get 7.1 dmPaperSize 8",
          "get 7.1 dmPaperWidth 2970", "get 7.1 dmPaperLength 4200"}));
}

// Every versioned code reads version 0 as the paper code does, whatever
// the level: output sizes (8, newest version at level 12) at level 11 and
// chapters (67, newest at level 15) at level 13 answer 0 with the version-1
// fields and no error; version 1 answers its size.
TEST_F(TavoDemoMachine, ApiStatusVersionZeroBelowTheNewestLevel) {
  struct Case {
    const char* level;
    const char* code;
    const char* v1_size;
  };
  for (const Case& c : {Case{"11", "8", "32"}, Case{"13", "67", "36"}}) {
    SCOPED_TRACE(c.code);
    const std::string code = c.code;
    const ToolRun r = OnRoot(std::string(kStatus) + "--level " + c.level + " get " + code +
                             " get " + code + ".1");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    for (const std::string& line : {"get " + code + " result 0", "get " + code + " last-error 0",
                                    "get " + code + ".1 result " + c.v1_size})
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.out;
  }
}

// Codes whose record has no field of its own can be sent all the same:
// 36 and the macro codes 258-261 have a row but no handler (a set fails
// with last error 100, a get answers -1 and leaves the last error); 37 and
// 44 are never offered (last error 2).
TEST_F(TavoDemoMachine, ApiStatusCodesWithoutFields) {
  ToolRun r = OnRoot(std::string(kStatus) +
                     "set 36 get 36 set 37 get 44 set 9 dmCopies=2 get 259 set 260 get 36");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "tavo: the module refused set 36, get 36, set 37, get 44, get 259, set 260, get 36 (see "
            "their result and last-error lines)\n");
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{
                "set 36 result -1",    "set 36 last-error 100",  "set 36 changed",
                "get 36 result -1",    "get 36 last-error 100",  "set 37 result -1",
                "set 37 last-error 2", "set 37 changed",         "get 44 result -1",
                "get 44 last-error 2", "set 9 result 0",         "set 9 last-error 2",
                "set 9 changed",       "get 259 result -1",      "get 259 last-error 2",
                "set 260 result -1",   "set 260 last-error 100", "set 260 changed",
                "get 36 result -1",    "get 36 last-error 100"}));
  for (const char* code : {"36", "37", "44", "258"}) {
    ToolRun fields = OnRoot(std::string("api fields ") + code);
    ASSERT_EQ(fields.code, 0) << code << ": " << fields.err;
    EXPECT_EQ(Lines(fields.out), std::vector<std::string>{"0 4 u32 version"}) << code;
  }
}

// Print method 1 with a user ID and a job password: every password field
// prints as <secret>, and the password itself never appears.
TEST_F(TavoDemoMachine, ApiStatusPrintMethodKeepsPasswordsSecret) {
  ToolRun r = OnRoot(std::string(kStatus) +
                     "set 10 tdmPrnMethod=1 flags=3 tdmUserID=Demo01 tdmJOBPassword=4711 get 10.3");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  for (const char* line :
       {"set 10 result 0", "get 10.3 tdmPrnMethod 1", "get 10.3 tdmUserID \"Demo01\"",
        "get 10.3 tdmJOBPassword <secret>", "get 10.3 tdmJOBPassword8 <secret>",
        "get 10.3 tdmStoredPassword-m10 <secret>", "get 10.3 flags 32761"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
  }
  EXPECT_EQ(r.out.find("4711"), std::string::npos);
  ToolRun fields = OnRoot("api fields 10.2");
  ASSERT_EQ(fields.code, 0) << fields.err;
  EXPECT_NE(fields.out.find("390 9 text tdmJOBPassword8"), std::string::npos);
  ToolRun colour = OnRoot("api fields 40");
  EXPECT_NE(colour.out.find("10 2 i16 wdmBrightnessText"), std::string::npos);
}

// The job identity, the bypass tray and folding turned off, as the main job
// shows them; user names, passwords and keys print <secret>.
TEST_F(TavoDemoMachine, ApiStatusIdentityTrayFoldingAndSecrets) {
  ToolRun r = OnRoot(std::string(kStatus) +
                     "get 50 subcode=0 get 63 tray=4 set 79 tdmFoldingType=255 get 79 "
                     "set 60 state=1 set 59 wdmAuthenticationUserName=alice "
                     "wdmAuthenticationPassword=pw get 59");
  EXPECT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  for (const char* line :
       {"get 50 result 300", R"(get 50 text1 "7.70")", R"(get 50 text2 "6.654")",
        "get 63 result 56", "get 63 kind1-0 1701", "get 63 kind2-1 583", "set 79 result 0",
        "get 79 tdmFoldingType 255", "set 60 result 0", "set 59 result 0",
        "get 59 wdmAuthenticationUserName <secret>", "get 59 wdmAuthenticationPassword <secret>"}) {
    EXPECT_TRUE(has(line)) << line << "\n" << r.out;
  }
  EXPECT_EQ(r.out.find("alice"), std::string::npos);
  ToolRun fields = OnRoot("api fields 60");
  ASSERT_EQ(fields.code, 0) << fields.err;
  EXPECT_EQ(Lines(fields.out), (std::vector<std::string>{"0 4 u32 version", "4 4 u32 state",
                                                         "8 33 text wdmAuthenticationNetworkKey"}));
}

// Load share: the demo judges no mode usable (tdmLoadShare cannot be
// described), so its handler refuses every mode; the record shows the mode.
TEST_F(TavoDemoMachine, ApiStatusLoadShareWithoutUsableModes) {
  ToolRun r = OnRoot(std::string(kStatus) + "set 61 mode=1");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"set 61 result -1", "set 61 last-error 7",
                                                    "set 61 changed"}));
  ToolRun fields = OnRoot("api fields 61");
  ASSERT_EQ(fields.code, 0) << fields.err;
  EXPECT_EQ(Lines(fields.out), (std::vector<std::string>{"0 4 u32 version", "4 4 u32 mode"}));
}

}  // namespace
}  // namespace tavo_cli_test
