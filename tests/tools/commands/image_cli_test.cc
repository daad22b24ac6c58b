// `tavo image` as its users run it: files in a folder, lines on standard
// output, one error line on standard error and an exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/png_builder.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace {

namespace fs = std::filesystem;
using tavo_test::Bytes;

// What one run gave: the exit code, or -1 when the process did not exit normally, and the full
// text of both output streams.
struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Each test works in a temporary folder of its own, so Files() can be compared with the exact set
// of names expected. Tavo starts the built tool through a shell, while InProcess runs the same
// arguments without a new process; both give the same ToolRun.
class ImageCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tavo-image-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

  // Replaces a file that is already there. The stream is closed on return, so the bytes are on
  // disk before the tool is started.
  void Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream f(Path(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }

  // A file that cannot be read gives no bytes, so a missing output shows up as a failed
  // comparison.
  Bytes Read(const std::string& name) const { return tavo_test::ReadWholeFileBytes(Path(name)); }

  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  // Arguments pass through a shell, so a path in args needs its own single quotes, and no path may
  // contain one.
  ToolRun Tavo(const std::string& args) const {
    // popen hands back standard output only, so standard error goes to a file. It lies beside the
    // test's folder, not in it, and so never appears in Files().
    std::string err_file = dir_ + ".err";
    std::string cmd = "'" + std::string(TAVO_TOOL) + "' " + args + " 2>'" + err_file + "'";
    ToolRun r{};
    FILE* p = popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Called after the output has been read to its end: closing the pipe sooner could cut the tool
    // off while it still writes.
    int status = pclose(p);
    // pclose returns a wait status, from which the exit code has to be extracted. -1 lies outside
    // the 0 to 255 of real exit codes, so it matches no expected one.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = tavo_test::ReadWholeFile(err_file);
    fs::remove(err_file);
    return r;
  }
  // The same command line run in this process: for the tables of cases,
  // which are about what the command prints, returns and writes.
  ToolRun InProcess(const std::string& args) const {
    const tavo_cli_test::ToolRun r = tavo_cli_test::TavoInProcess(args);
    return {r.code, r.out, r.err};
  }

  std::string dir_;
};

// A 3 x 2 RGB image and the PPM it stands for.
Bytes RgbPng() {
  tavo_test::PngSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.color_type = tavo_test::kPngRgb;
  // Each inner list is one scan line of 3 pixels x 3 channels, nine samples.
  spec.rows = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {1, 2, 3, 250, 251, 252, 0, 0, 0}};
  return BuildPng(spec);
}
// Written out by hand instead of derived from RgbPng, so the expected bytes do not depend on the
// PNG builder.
Bytes RgbPpm() {
  std::string head = "P6\n3 2\n255\n";
  Bytes ppm(head.begin(), head.end());
  for (int v : {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 250, 251, 252, 0, 0, 0}) {
    ppm.push_back(static_cast<uint8_t>(v));
  }
  return ppm;
}

TEST_F(ImageCommand, WritesPpmAndPngOfThePixels) {
  Write("in.png", RgbPng());
  ToolRun ppm = Tavo("image '" + Path("in.png") + "' -o '" + Path("out.ppm") + "'");
  EXPECT_EQ(ppm.code, 0) << ppm.err;
  // Each line gives width, height and bits a pixel, first of the picture read, then of the one
  // written.
  EXPECT_EQ(ppm.out, "in 3 2 24\nout 3 2 24\n");
  EXPECT_EQ(ppm.err, "");
  EXPECT_EQ(Read("out.ppm"), RgbPpm());

  // A palette image keeps its format through PNG, and its pixels through
  // the PPM of the file written.
  tavo_test::PngSpec spec;
  spec.width = 5;
  spec.height = 1;
  spec.depth = 2;
  spec.color_type = tavo_test::kPngPalette;
  spec.palette = {0x102030, 0xFFEEDD, 0x00FF00};
  // Five pixels of 2 bits take 10 bits, so the scan line runs into a second, partly filled byte.
  spec.rows = {{0, 1, 2, 1, 0}};
  Write("pal.png", BuildPng(spec));
  ToolRun png = Tavo("image '" + Path("pal.png") + "' -o '" + Path("pal2.png") + "'");
  EXPECT_EQ(png.code, 0) << png.err;
  // The 2-bit palette image is reported with 4 bits a pixel, on the way in as well as out.
  EXPECT_EQ(png.out, "in 5 1 4\nout 5 1 4\n");
  Bytes written = Read("pal2.png");
  // An assertion that ends the test, because the next line indexes into the bytes.
  ASSERT_GE(written.size(), 8u);
  EXPECT_EQ(written[1], 'P');
  // The written PNG is turned into a PPM so that its pixels can be compared without fixing how the
  // PNG itself is laid out.
  ToolRun again = Tavo("image '" + Path("pal2.png") + "' -o '" + Path("pal.ppm") + "'");
  EXPECT_EQ(again.code, 0) << again.err;
  std::string head = "P6\n5 1\n255\n";
  Bytes expected(head.begin(), head.end());
  for (int v :
       {0x10, 0x20, 0x30, 0xFF, 0xEE, 0xDD, 0x00, 0xFF, 0x00, 0xFF, 0xEE, 0xDD, 0x10, 0x20, 0x30}) {
    expected.push_back(static_cast<uint8_t>(v));
  }
  EXPECT_EQ(Read("pal.ppm"), expected);
  EXPECT_EQ(Files(), (std::set<std::string>{"in.png", "out.ppm", "pal.png", "pal2.png", "pal.ppm"}))
      << "no temporary file is left";
}

TEST_F(ImageCommand, ADamagedFileIsOneErrorLineAndChangesNothing) {
  Bytes bad = RgbPng();
  // The file ends with the 12 bytes of the empty IEND chunk, so the 13th byte from the end is the
  // last one of the IDAT checksum.
  bad[bad.size() - 13] ^= 1;  // the pixel chunk's checksum
  Write("bad.png", bad);
  // An older output is put in place to show that a failed run neither empties nor replaces it.
  Write("out.ppm", Bytes{'o', 'l', 'd'});
  ToolRun r = Tavo("image '" + Path("bad.png") + "' -o '" + Path("out.ppm") + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // rfind with position 0 can match only at the start, which makes this a test for the prefix.
  EXPECT_EQ(r.err.rfind("tavo: " + Path("bad.png") + ": bad PNG: ", 0), 0u) << r.err;
  // The first newline is also the last character. For empty text both sides would be npos and
  // agree, so the prefix check above is what rules out silence.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
  EXPECT_EQ(Read("out.ppm"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(Files(), (std::set<std::string>{"bad.png", "out.ppm"}));

  ToolRun missing = Tavo("image '" + Path("none.png") + "' -o '" + Path("x.png") + "'");
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "tavo: cannot read '" + Path("none.png") + "': no such file\n");
  ToolRun nowhere =
      Tavo("image '" + Path("bad.png") + "' -o '" + Path("no/such/folder/x.png") + "'");
  EXPECT_EQ(nowhere.code, 1);
}

TEST_F(ImageCommand, UsageErrors) {
  Write("in.png", RgbPng());
  // No arguments at all, no output, no input, and two inputs.
  const std::string rows[] = {
      "image",
      "image '" + Path("in.png") + "'",
      "image -o '" + Path("out.png") + "'",
      "image '" + Path("in.png") + "' '" + Path("in.png") + "' -o '" + Path("out.png") + "'",
  };
  for (const std::string& args : rows) {
    SCOPED_TRACE(args);
    ToolRun r = InProcess(args);
    // 2 stands for a command line that cannot be used; a run that fails at its work, as with the
    // damaged file, gives 1.
    EXPECT_EQ(r.code, 2);
    // One line that says what is wrong and how the command is used.
    EXPECT_EQ(r.err.rfind("tavo: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(usage: tavo image -o OUT [--bpp N] [--size WxH] [--mirror x|y|xy] "
                         "[--rop HHHH] [--pattern RRGGBB|hatch:N|FILE.png] IN.png)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  EXPECT_EQ(Files(), (std::set<std::string>{"in.png"}));
}

// A PPM of w x h pixels from 0xRRGGBB values, row by row.
Bytes Ppm(int w, int h, const std::vector<uint32_t>& pixels) {
  std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  Bytes ppm(head.begin(), head.end());
  for (uint32_t p : pixels) {
    ppm.push_back(static_cast<uint8_t>(p >> 16));
    ppm.push_back(static_cast<uint8_t>(p >> 8));
    ppm.push_back(static_cast<uint8_t>(p));
  }
  return ppm;
}

// The engine's copy, stretch, mirror and blit as the options ask, on the
// 3 x 2 image red, green, blue / (1,2,3), (250,251,252), black.
TEST_F(ImageCommand, ConvertsStretchesMirrorsAndBlits) {
  Write("in.png", RgbPng());
  const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, D = 0x010203, L = 0xFAFBFC, K = 0,
                 W = 0xFFFFFF;
  // args is added after the input and output paths, lines is the whole standard output and ppm the
  // whole file written.
  struct Case {
    const char* name;
    std::string args;
    std::string lines;
    Bytes ppm;
  };
  // Some results by hand: pure red lies 255 from black but further from white, with two channels
  // off by 255, so it turns black in monochrome. Inverting 0x010203 gives 0xFEFDFC. Stretched to 3
  // x 4 and mirrored, each row appears twice with the lower one first. The PNG pattern is the
  // source picture itself, and a value ANDed with itself stays the same.
  const Case kCases[] = {
      {"to monochrome: the nearer of black and white", "--bpp 1", "in 3 2 24\nout 3 2 24\n",
       Ppm(3, 2, {K, K, K, K, W, K})},
      // 5-6-5: the primaries survive; (250,251,252) becomes red 30/31, green
      // 62/63, blue 31/31, that is 247, 251, 255; (1,2,3) rounds to black.
      {"to 5-6-5", "--bpp 16", "in 3 2 24\nout 3 2 24\n", Ppm(3, 2, {R, G, B, K, 0xF7FBFF, K})},
      // The nearest grey by distance: a primary's is a third of its channel.
      {"to 256 greys", "--bpp 8", "in 3 2 24\nout 3 2 24\n",
       Ppm(3, 2, {0x555555, 0x555555, 0x555555, 0x020202, 0xFBFBFB, K})},
      {"mirror x", "--mirror x", "in 3 2 24\nout 3 2 24\n", Ppm(3, 2, {B, G, R, K, L, D})},
      {"mirror xy", "--mirror xy", "in 3 2 24\nout 3 2 24\n", Ppm(3, 2, {K, L, D, B, G, R})},
      // One row from two: the row under its centre is the second.
      {"stretch to 6 x 1", "--size 6x1", "in 3 2 24\nout 6 1 24\n", Ppm(6, 1, {D, D, L, L, K, K})},
      {"stretch and mirror y", "--size 3x4 --mirror y", "in 3 2 24\nout 3 4 24\n",
       Ppm(3, 4, {D, L, K, D, L, K, R, G, B, R, G, B})},
      {"source copy", "--rop CCCC", "in 3 2 24\nout 3 2 24\n", Ppm(3, 2, {R, G, B, D, L, K})},
      {"inverted source", "--rop 3333", "in 3 2 24\nout 3 2 24\n",
       Ppm(3, 2, {0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFEFDFC, 0x050403, W})},
      {"destination inverted: white becomes black", "--rop 5555", "in 3 2 24\nout 3 2 24\n",
       Ppm(3, 2, {K, K, K, K, K, K})},
      {"a colour brush", "--rop F0F0 --pattern 00FF00", "in 3 2 24\nout 3 2 24\n",
       Ppm(3, 2, {G, G, G, G, G, G})},
      {"a vertical hatch", "--rop F0F0 --pattern hatch:1", "in 3 2 24\nout 3 2 24\n",
       Ppm(3, 2, {K, W, W, K, W, W})},
      {"the source ANDed with a PNG pattern", "--rop C0C0 --pattern '" + Path("in.png") + "'",
       "in 3 2 24\nout 3 2 24\n", Ppm(3, 2, {R, G, B, D, L, K})},
  };
  // Every case writes the same out.ppm. Neighbouring cases expect different pictures, so a run
  // that wrote nothing would fail on the one left by the case before.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ToolRun r = InProcess("image '" + Path("in.png") + "' -o '" + Path("out.ppm") + "' " + c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.lines);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Read("out.ppm"), c.ppm);
  }
  // A PNG written at the asked depth says so.
  ToolRun png = Tavo("image '" + Path("in.png") + "' -o '" + Path("out.png") + "' --bpp 4");
  EXPECT_EQ(png.code, 0) << png.err;
  EXPECT_EQ(png.out, "in 3 2 24\nout 3 2 4\n");
}

TEST_F(ImageCommand, BadOptionsAreOneLineAndWriteNothing) {
  Write("in.png", RgbPng());
  // code is 2 for options that are malformed or do not go together and 1 for well-formed ones that
  // cannot be carried out; says may stand anywhere in the error text.
  struct Case {
    const char* name;
    std::string args;
    int code;
    std::string says;
  };
  // The two rows beyond the limits differ in kind: 70000 is refused as a size, while 65535x2000
  // passes that check and fails as a bitmap, at 32 bits a pixel 524,280,000 bytes. AACC has two
  // different bytes, unlike the codes accepted without a mask in the test above, such as CCCC.
  const Case kCases[] = {
      {"depth", "--bpp 3", 2, "bad --bpp: 3"},
      {"size shape", "--size 12", 2, "bad --size: 12"},
      {"size zero", "--size 0x4", 2, "bad --size: 0x4"},
      {"size beyond the limits", "--size 70000x1", 1, "--size 70000x1 is beyond"},
      {"bitmap beyond the limits", "--size 65535x2000 --bpp 32", 1, "bits a pixel is beyond"},
      {"mirror", "--mirror z", 2, "bad --mirror: z"},
      {"rop shape", "--rop CC", 2, "bad --rop: CC"},
      {"rop not hex", "--rop CCXX", 2, "bad --rop: CCXX"},
      {"a masked rop", "--rop AACC", 1, "needs a mask"},
      {"a pattern rop without a pattern", "--rop 5A5A", 2, "reads a pattern: give --pattern"},
      {"a pattern without a rop", "--pattern FF0000", 2, "--pattern needs --rop"},
      {"hatch style", "--rop F0F0 --pattern hatch:6", 2, "bad --pattern: hatch:6"},
      {"pattern file missing", "--rop F0F0 --pattern '" + Path("none.png") + "'", 1, "cannot read"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ToolRun r = InProcess("image '" + Path("in.png") + "' -o '" + Path("out.png") + "' " + c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Empty text would pass this comparison too; the search for says in the line before excludes
    // it.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  // One check after the loop covers all the cases, since nothing in the loop removes a file that a
  // case might have left.
  EXPECT_EQ(Files(), (std::set<std::string>{"in.png"}));
}

}  // namespace
