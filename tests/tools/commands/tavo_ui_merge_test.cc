// `tavo ui merge`: a devmode merged as the entries merge it, the common
// block's request in the output, the write-back's capabilities in OUT,
// `tavo devmode dump` of the block, and the refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr size_t kMember = 285;
constexpr size_t kCaps = 317;

class TavoUiMerge : public TavoDemoMachine {
 protected:
  void SetUp() override {
    TavoDemoMachine::SetUp();
    in_ = Scratch("in.dm");
    out_ = Scratch("out.dm");
    const ToolRun r = OnRootInProcess("devmode new --printer \"TAVO Demo\" -o '" + in_ + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    base_ = tavo_test::ReadWholeFile(in_);
    ASSERT_EQ(base_.size(), 1236u);
  }
  // The printer's devmode with a request in its common block.
  void WriteRequest(const std::vector<std::pair<size_t, uint8_t>>& bytes,
                    const std::string& base = "") {
    std::string b = base.empty() ? base_ : base;
    for (const auto& [at, value] : bytes) b[kMember + at] = static_cast<char>(value);
    WriteFile(in_, b);
  }
  ToolRun Merge(const std::string& extra) {
    return OnRootInProcess("ui merge --raw --printer \"TAVO Demo\" --devmode '" + in_ + "' -o '" +
                           out_ + "'" + extra);
  }
  static std::string Changed(const std::string& out, const std::string& member) {
    for (const auto& words : Words(out))
      if (words.size() == 3 && words[0] == member) return words[1] + " " + words[2];
    return "(unchanged)";
  }

  std::string in_, out_, base_;
};

TEST_F(TavoUiMerge, EntriesAndWords) {
  struct Case {
    const char* extra;
    const char* flags;
  };
  const Case cases[] = {
      {"", "flags 0x0200000A"},
      {" --entry docprops", "flags 0x2200000A"},
      {" --entry devsheet", "flags 0x0400000A"},
      {" --entry formcheck", "flags 0x08000008"},
      {" --entry caps", "flags 0x01000008"},
      {" --entry convert", "flags 0x04000008"},
      {" --entry dialogs", "flags 0x0408000C"},
      {" --entry file-load", "flags 0x10000008"},
      {" --flags 0x2000008", "flags 0x02000008"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    const ToolRun r = Merge(c.extra);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.flags);
    EXPECT_EQ(lines[1], "request none");
    EXPECT_EQ(tavo_test::ReadWholeFile(out_).size(), 1236u);
  }
}

TEST_F(TavoUiMerge, RequestIsServedAndShown) {
  // Duplex on with type 2, staple type 67 (the printer's rules disable it:
  // dropped, ?), output paper A3, N-up 4 pages a sheet.
  WriteRequest({{0, 0}, {1, 1}, {2, 3}, {5, 9}, {12, 4}, {13, 1}});
  const ToolRun r = Merge(" --entry docprops");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "flags 0x6200000A");
  EXPECT_EQ(lines[1], "request 0 03 00 00 ? 00 00 00 00 00 00 04 01");
  EXPECT_EQ(Changed(r.out, "tdmFuncSelectDuplex"), "0 1");
  EXPECT_EQ(Changed(r.out, "tdmDuplexType"), "1 2");
  EXPECT_EQ(Changed(r.out, "tdmNUPType"), "1 33");
  EXPECT_EQ(Changed(r.out, "tdmOutPaperSize"), "1024 8");
  EXPECT_EQ(Changed(r.out, "tdmStapleType"), "(unchanged)");
  // The write-back answers the request once: its area is empty in OUT and
  // the capabilities are there.
  const std::string out = tavo_test::ReadWholeFile(out_);
  ASSERT_EQ(out.size(), 1236u);
  EXPECT_EQ(out.substr(kMember, 32), std::string(32, '\0'));
  EXPECT_EQ(static_cast<uint8_t>(out[kCaps + 12]), 0x3F);
  EXPECT_EQ(static_cast<uint8_t>(out[kCaps + 1]), 7);
}

// The demo's output trays through the block: the default always, the
// inner tray (code 3, tray 13) only while no finisher takes its place; the
// write-back reports them in capability byte 7 (0x02 always, 0x01 the
// default, 0x04 the inner tray).
TEST_F(TavoUiMerge, OutputTrayRequestsFollowTheFinisher) {
  struct Case {
    const char* name = "";
    const char* finisher = "";
    const char* line = "";
    const char* changed = "";
    uint8_t trays = 0;
  };
  const Case cases[] = {
      {"with the finisher", "TDMOUTPUTOPTION2TYPE2STEP_ON",
       "request 0 00 00 00 00 ? 00 00 00 00 00 00 00", "(unchanged)", 0x03},
      {"without it", "TDMOUTPUTOPTION2TYPE2STEP_OFF",
       "request 0 00 00 00 00 03 00 00 00 00 00 00 00", "0 13", 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(OnRootInProcess(
                  std::string("printer set --printer 'TAVO Demo' tdmOutputOption2Type2Step=") +
                  c.finisher)
                  .code,
              0);
    WriteRequest({{0, 0}, {1, 1}, {6, 3}});
    const ToolRun r = Merge(" --entry docprops");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_GE(Lines(r.out).size(), 2u);
    EXPECT_EQ(Lines(r.out)[1], c.line);
    EXPECT_EQ(Changed(r.out, "tdmOutputTrayID"), c.changed);
    const std::string out = tavo_test::ReadWholeFile(out_);
    ASSERT_EQ(out.size(), 1236u);
    EXPECT_EQ(static_cast<uint8_t>(out[kCaps + 7]), c.trays);
  }
}

// The refetch asks the device quietly; a device that does not answer
// fails the request.
TEST_F(TavoUiMerge, RefetchThatCannotBeServedSaysSo) {
  struct Case {
    const char* name = "";
    bool answers = false;
    const char* line = "";
  };
  const Case cases[] = {
      {"the device answers", true, "request 3 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"the device does not answer", false, "request 3 00 00 00 00 00 00 00 00 00 00 00 00 failed"},
  };
  const std::string device = root_ + "/c/Windows/System32/spool/drivers/x64/3/bidi-device.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the printer's section the device does not answer.
    if (!c.answers) std::ofstream(device, std::ios::trunc) << "[Other]\n";
    WriteRequest({{0, 3}, {1, 1}});
    const ToolRun r = Merge("");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out)[1], c.line);
  }
}

TEST_F(TavoUiMerge, DumpShowsTheCommonBlock) {
  // A devmode of the user-interface module carries the mark.
  std::string marked = base_;
  std::memcpy(marked.data() + 276, "KCOMMON", 8);
  marked[284] = 5;
  WriteRequest({{0, 0}, {1, 1}, {2, 3}}, marked);
  ToolRun r = OnRootInProcess("devmode dump '" + in_ + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ValueOf(r.out, "tdmKcomMark"), "KCOMMON");
  EXPECT_EQ(ValueOf(r.out, "tdmKcomMember"), "0001030000000000" + std::string(48, '0'));
  EXPECT_EQ(ValueOf(r.out, "tdmKcomCaps"), std::string(64, '0'));
  // Without the mark the block is not in use.
  std::string unmarked = tavo_test::ReadWholeFile(in_);
  std::memset(unmarked.data() + 276, 0, 8);
  WriteFile(in_, unmarked);
  r = OnRootInProcess("devmode dump '" + in_ + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ValueOf(r.out, "tdmKcomMember"), "-");
  EXPECT_EQ(ValueOf(r.out, "tdmKcomCaps"), "-");
}

// Sizes that lie: what lies inside the file and dmSize is taken; nothing
// at all is refused and OUT is not written.
TEST_F(TavoUiMerge, DevmodesWhoseSizesLie) {
  std::string a3 = base_;
  const uint16_t paper = 8, fields_low = 0x2;
  std::memcpy(a3.data() + 78, &paper, 2);
  std::memcpy(a3.data() + 72, &fields_low, 2);
  struct Case {
    const char* name;
    std::string bytes;
    bool refused = false;
  };
  std::string past_end = a3.substr(0, 600);
  std::string short_size = a3;
  const uint16_t sixty = 60;
  std::memcpy(short_size.data() + 68, &sixty, 2);
  const Case cases[] = {
      {.name = "private part past the end", .bytes = past_end},
      {.name = "dmSize below dmFields", .bytes = short_size, .refused = true},
      {.name = "shorter than the size fields", .bytes = a3.substr(0, 40), .refused = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(in_, c.bytes);
    std::remove(out_.c_str());
    const ToolRun r = Merge("");
    if (c.refused) {
      ExpectRefused(r, "cannot take in '" + in_ + "': level 0: ", 1);
      EXPECT_EQ(tavo_test::ReadWholeFile(out_), "");
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Changed(r.out, "dmPaperSize"), "9 8");
  }
}

TEST_F(TavoUiMerge, UsageErrors) {
  for (const char* extra : {" --entry nosuch", " --flags zz", " --flags -1",
                            " --entry docsheet --flags 0x8", " --entry upgrade"}) {
    SCOPED_TRACE(extra);
    const ToolRun r = Merge(extra);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace tavo_cli_test
