// The table generator as the build runs it: the header of setting IDs it
// writes, and its refusal of data that would give two settings one name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class GenTables : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = fs::temp_directory_path() / "tavo-gen-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    fs::copy(TAVO_STG_DATA_DIR, dir_ / "data", fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Ids() const { return dir_ / "setting_ids.h"; }

  // Runs the generator on the copied data; returns the exit code and keeps
  // standard error.
  int Run() {
    const std::string cmd = "'" + std::string(TAVO_GEN_TABLES) + "' '" + (dir_ / "data").string() +
                            "' '" + (dir_ / "table.cc").string() + "' '" + Ids().string() +
                            "' 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(cmd.c_str());
    err_ = Read(dir_ / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Replaces the member_names.txt line starting with `from` by `to`; returns
  // its line number.
  int EditMember(const std::string& from, const std::string& to) {
    const fs::path path = dir_ / "data" / "member_names.txt";
    std::istringstream in(Read(path));
    std::string out;
    int found = 0, n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      if (line.rfind(from, 0) == 0) {
        line = to;
        found = n;
      }
      out += line + "\n";
    }
    std::ofstream(path, std::ios::binary) << out;
    return found;
  }

  fs::path dir_;
  std::string err_;
};

TEST_F(GenTables, NamesTheSettingsByMember) {
  ASSERT_EQ(Run(), 0) << err_;
  const std::string ids = Read(Ids());
  for (const char* line : {
           " kStgIdPaperSize = 8;",
           " kStgIdCustomFunc31 = 1493;",
           " kStgIdLockDstResolutionBoth = 10434;",
           // A state setting, named by its identifier.
           " kStgIdFolvane = 704;",
           // dmMediaType and tdmMediaType keep their families ...
           " kStgIdDmMediaType = 29;",
           " kStgIdTdmMediaType = 54;",
       }) {
    EXPECT_NE(ids.find(line), std::string::npos) << line;
  }
  // ... and the bare name names neither.
  EXPECT_EQ(ids.find("kStgIdMediaType "), std::string::npos);
  // Unnamed rows without an identifier get no constant.
  EXPECT_EQ(ids.find(" = 723;"), std::string::npos);
}

TEST_F(GenTables, RefusesNamesItCannotKeepApart) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    size_t reported;  // the edit whose line the error names
    std::string message;
  };
  const Case kCases[] = {
      {"a member without a family",
       {{"12 dmCopies", "12 Copies"}},
       0,
       "member name 'Copies' has no dm, tdm or wdm family"},
      // tdmCopyX and wdmCopyX keep their families; the first then meets
      // dmTdmCopyX.
      {"a name still shared behind the families",
       {{"11 dmScale", "11 dmTdmCopyX"},
        {"12 dmCopies", "12 tdmCopyX"},
        {"13 dmDefaultSource", "13 wdmCopyX"}},
       1,
       "kStgIdTdmCopyX would name both dmTdmCopyX and tdmCopyX"},
      {"names that differ only in case",
       {{"11 dmScale", "11 dmCOPIES"}, {"12 dmCopies", "12 dmCopies"}},
       1,
       "kStgIdDmCopies would name both dmCOPIES and dmCopies"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<int> lines;
    for (const auto& [from, to] : c.edits) lines.push_back(EditMember(from, to));
    ASSERT_NE(lines[c.reported], 0);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(err_, (dir_ / "data" / "member_names.txt").string() + ":" +
                        std::to_string(lines[c.reported]) + ": " + c.message + "\n");
    EXPECT_FALSE(fs::exists(Ids()));
  }
}

// The build sees no change, and rebuilds nothing, when the names stay.
TEST_F(GenTables, AnUnchangedHeaderIsLeftAlone) {
  ASSERT_EQ(Run(), 0) << err_;
  struct stat first {};
  ASSERT_EQ(stat(Ids().c_str(), &first), 0);
  ASSERT_EQ(Run(), 0) << err_;
  struct stat second {};
  ASSERT_EQ(stat(Ids().c_str(), &second), 0);
  EXPECT_EQ(second.st_ino, first.st_ino);

  EditMember("12 dmCopies", "12 dmCopyCount");
  ASSERT_EQ(Run(), 0) << err_;
  struct stat third {};
  ASSERT_EQ(stat(Ids().c_str(), &third), 0);
  EXPECT_NE(third.st_ino, first.st_ino);
  EXPECT_NE(Read(Ids()).find(" kStgIdCopyCount = 12;"), std::string::npos);
}

}  // namespace
