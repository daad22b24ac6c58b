// The files `tavo` reads and writes: only regular files are read or
// replaced, every output is whole or not there, an input named as the
// output survives, and a devmode that cannot be taken is refused alike by
// every subcommand.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

// A pipe without a writer blocks whoever opens it for reading: the run is
// cut off after a while so that a regression fails instead of hanging.
constexpr char kTimeLimit[] = "timeout -s KILL 30";

class TavoFiles : public TavoDemoMachine {
 protected:
  ToolRun Run(const std::string& args) const {
    return Tavo("--root '" + root_ + "' " + args, kTimeLimit);
  }
  std::string NewDevmode(const std::string& name) const {
    const std::string path = Scratch(name);
    ToolRun r = OnRoot("devmode new --printer 'TAVO Demo' -o '" + path + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    return path;
  }
  mode_t TypeOf(const std::string& path) const {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
  }
};

TEST_F(TavoFiles, InputsThatAreNotFilesAreRefusedWithOneLine) {
  const std::string fifo = Scratch("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = Scratch("folder");
  std::filesystem::create_directory(folder);
  const std::string settings = "settings show --printer 'TAVO Demo' --devmode ";
  const std::string check = "desc check --printer 'TAVO Demo' --devmode ";
  struct Case {
    std::string args;
    const char* expect;
  } cases[] = {
      {"desc parse '" + fifo + "'", "a named pipe"},
      {"desc compile '" + fifo + "' -o '" + Scratch("x.BCS") + "'", "a named pipe"},
      {"devmode check '" + fifo + "'", "a named pipe"},
      {"devmode dump '" + fifo + "'", "a named pipe"},
      {settings + "'" + fifo + "'", "a named pipe"},
      {check + "'" + fifo + "'", "a named pipe"},
      {check + "'" + folder + "'", "a folder"},
      {"devmode dump '" + folder + "'", "a folder"},
      {"desc parse /dev/zero", "a device"},
      {settings + "/dev/zero", "a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ExpectRefused(Run(c.args), c.expect, 1);
  }
}

// Standard input is read up to its bound and no further: a stream that
// never ends is refused, not taken whole first.
TEST_F(TavoFiles, AStandardInputThatNeverEndsIsRefusedAtItsBound) {
  const ToolRun r = Run("pjl --printer 'TAVO Demo' base - </dev/zero");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("tavo: standard input is larger than 1048576 bytes"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(TavoFiles, OutputsThatAreNotFilesAreLeftAsTheyAre) {
  const std::string target = NewDevmode("target.dm");
  const std::string before = tavo_test::ReadWholeFile(target);
  const std::string link = Scratch("link.dm");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string fifo = Scratch("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = Scratch("folder");
  std::filesystem::create_directory(folder);
  // A device node of its own (needs privileges; left out without them).
  const std::string device = Scratch("null");
  const bool have_device = mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  const std::string data = Scratch("small.dsc");
  WriteFile(data, tavo_test::ReadWholeFile(std::string(TAVO_DEMO_DSC)));
  struct Case {
    std::string output;
    mode_t type;
    const char* expect;
  } cases[] = {
      {link, S_IFLNK, "a symbolic link"},
      {fifo, S_IFIFO, "a named pipe"},
      {folder, S_IFDIR, "a folder"},
      {device, S_IFCHR, "a device"},
  };
  for (const Case& c : cases) {
    if (c.type == S_IFCHR && !have_device) continue;
    for (const std::string& args :
         {"devmode new --printer 'TAVO Demo' -o '" + c.output + "'",
          "settings set --printer 'TAVO Demo' dmCopies=2 -o '" + c.output + "'",
          "settings merge --printer 'TAVO Demo' --devmode '" + target + "' -o '" + c.output + "'",
          "desc compile '" + data + "' -o '" + c.output + "'"}) {
      SCOPED_TRACE(args);
      ToolRun r = Run(args);
      EXPECT_EQ(r.code, 1) << r.err;
      EXPECT_NE(r.err.find("cannot write '" + c.output + "': it is " + c.expect), std::string::npos)
          << r.err;
      EXPECT_EQ(TypeOf(c.output), c.type);
    }
  }
  EXPECT_EQ(tavo_test::ReadWholeFile(target), before);
}

// The same file as input and output: the input is read whole before the new
// file replaces it, so the result is the merge of the old contents.
TEST_F(TavoFiles, MergeIntoItsOwnInput) {
  const std::string path = NewDevmode("self.dm");
  ToolRun set = OnRoot("settings set --printer 'TAVO Demo' dmCopies=7 -o '" + path + "'");
  ASSERT_EQ(set.code, 0) << set.err;
  ToolRun r =
      OnRoot("settings merge --printer 'TAVO Demo' --devmode '" + path + "' -o '" + path + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(tavo_test::ReadWholeFile(path).size(), 220u + 1016u);
  EXPECT_EQ(Tavo("devmode check '" + path + "'").out, "level 3\n");
  EXPECT_EQ(ValueOf(Tavo("devmode dump '" + path + "'").out, "dmCopies"), "7");
  // Nothing but the file itself is left in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(Scratch("")))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Killed while it works, the command leaves the old devmode or a whole new
// one, never a cut or empty file.
TEST_F(TavoFiles, AKilledWriterLeavesAWholeDevmode) {
  const std::string path = NewDevmode("killed.dm");
  const std::string old_bytes = tavo_test::ReadWholeFile(path);
  for (const char* after : {"0.01", "0.02", "0.04", "0.06", "0.08", "0.1", "0.15", "0.2"}) {
    SCOPED_TRACE(after);
    Tavo("--root '" + root_ + "' settings set --printer 'TAVO Demo' dmCopies=3 -o '" + path + "'",
         std::string("timeout -s KILL ") + after);
    const std::string now = tavo_test::ReadWholeFile(path);
    ASSERT_EQ(now.size(), old_bytes.size());
    EXPECT_EQ(Tavo("devmode check '" + path + "'").out, "level 3\n");
  }
}

// Every subcommand that takes a devmode judges it first and refuses one it
// cannot take with the same line, never going on with the defaults.
TEST_F(TavoFiles, ADevmodeThatCannotBeTakenIsRefusedEverywhere) {
  const std::string good = NewDevmode("good.dm");
  const std::string bytes = tavo_test::ReadWholeFile(good);
  const std::string empty = Scratch("empty.dm");
  WriteFile(empty, "");
  const std::string cut = Scratch("cut.dm");
  WriteFile(cut, bytes.substr(0, 600));
  const std::string out = Scratch("never.dm");
  for (const std::string& file : {empty, cut}) {
    for (const std::string& args :
         {"desc check --printer 'TAVO Demo' --devmode '" + file + "'",
          "settings show --printer 'TAVO Demo' --devmode '" + file + "'",
          "settings set --printer 'TAVO Demo' --devmode '" + file + "' dmCopies=2 -o '" + out + "'",
          "settings merge --printer 'TAVO Demo' --devmode '" + file + "' -o '" + out + "'"}) {
      SCOPED_TRACE(args);
      ExpectRefused(OnRoot(args), "cannot take in '" + file + "': level 0: ", 1);
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

TEST_F(TavoFiles, RepeatedOptionsAreUsageErrors) {
  const std::string a = Scratch("a.dm");
  const std::string b = Scratch("b.dm");
  struct Case {
    std::string args;
    const char* expect;
  } cases[] = {
      {"--root '" + root_ + "' --root '" + Scratch("other") + "' printer list",
       "--root given twice"},
      {"--root '" + root_ + "' devmode new --printer 'TAVO Demo' -o '" + a + "' -o '" + b + "'",
       "--output given twice"},
      {"--root '" + root_ + "' devmode new --printer 'TAVO Demo' --printer X -o '" + a + "'",
       "--printer given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ExpectRefused(Tavo(c.args), c.expect, 2);
  }
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_FALSE(std::filesystem::exists(b));
  // --set gathers its values as before: the last one counts.
  ToolRun set =
      OnRoot("desc check --printer 'TAVO Demo' --set dmCopies=2 --set dmCopies=3 dmCopies");
  EXPECT_EQ(set.code, 0) << set.err;
  EXPECT_EQ(set.out, "dmCopies 3 3 enabled\n");
}

TEST_F(TavoCli, MachineInitChecksThePackage) {
  const std::string empty = Scratch("empty-package");
  std::filesystem::create_directory(empty);
  const std::string partial = Scratch("partial-package");
  std::filesystem::create_directory(partial);
  WriteFile(partial + "/TAVODEMO.DSC", tavo_test::ReadWholeFile(std::string(TAVO_DEMO_DSC)));
  WriteFile(partial + "/tavogr.dll", "x");
  struct Case {
    std::string package;
    const char* expect;
  } cases[] = {
      {empty, "lacks TAVOGR.DLL, TAVOUI.DLL, TAVODEMO.DSC"},
      {partial, "lacks TAVOUI.DLL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    ExpectRefused(Tavo("machine init '" + root_ + "' --package '" + c.package + "'"), c.expect, 1);
    EXPECT_FALSE(std::filesystem::exists(root_));
  }
}

}  // namespace
}  // namespace tavo_cli_test

namespace tavo_cli_test {
namespace {

// The demo printer's record in the spooler's folder of the machine root.
std::string PrinterRecordFile(const std::string& root) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/spooler"))
    if (entry.path().filename() == "printer.ini") return entry.path().string();
  return "";
}

// Replaces the line starting with `prefix` (and its line end) by `with`.
std::string ReplaceLine(std::string text, const std::string& prefix, const std::string& with) {
  const size_t at = text.find("\n" + prefix);
  if (at == std::string::npos) return text;
  const size_t end = text.find('\n', at + 1);
  return text.replace(at + 1, end == std::string::npos ? std::string::npos : end - at, with);
}

// A printer whose record cannot be read is not listed, but never silently:
// each damaged record is named with its file and line, and a command that
// asks for the printer by name says why it cannot have it.
TEST_F(TavoDemoMachine, ADamagedPrinterRecordIsNamedWithFileAndLine) {
  const std::string file = PrinterRecordFile(root_);
  ASSERT_FALSE(file.empty());
  const std::string good = tavo_test::ReadWholeFile(file);
  ASSERT_NE(good.find("\nId="), std::string::npos) << good;
  ASSERT_NE(good.find("\nName="), std::string::npos) << good;
  struct Case {
    const char* name;
    std::string text;
    std::string where;  // FILE:LINE
    const char* reason;
    bool names_printer;
  } cases[] = {
      {"id not a number", ReplaceLine(good, "Id=", "Id=zz\n"), file + ":2", "Id is not", true},
      {"id zero", ReplaceLine(good, "Id=", "Id=0\n"), file + ":2", "Id is not", true},
      {"no id line", ReplaceLine(good, "Id=", ""), file + ":", "no Id line", true},
      {"name not a printer name", ReplaceLine(good, "Name=", "Name=a,b\n"), file + ":3",
       "Name is not a printer name", false},
      {"empty file", "", file + ":1", "no Id line", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file, c.text);
    ToolRun list = OnRoot("printer list");
    EXPECT_EQ(list.code, 1);
    EXPECT_EQ(list.out.find("TAVO Demo"), std::string::npos) << list.out;
    ASSERT_EQ(Lines(list.err).size(), 1u) << list.err;
    EXPECT_EQ(list.err.rfind("tavo: " + c.where, 0), 0u) << list.err;
    EXPECT_NE(list.err.find(c.reason), std::string::npos) << list.err;
    ToolRun show = OnRoot("settings show --printer 'TAVO Demo' dmCopies");
    if (c.names_printer) {
      ExpectRefused(show, "printer 'TAVO Demo' cannot be read: " + c.where, 1);
    } else {
      ExpectRefused(show, "no printer named 'TAVO Demo'", 1);
    }
  }
  WriteFile(file, good);
  ToolRun list = OnRoot("printer list");
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out, "TAVO Demo\n");
}

// Lines of the registry hives and of machine.conf that cannot be read do
// not take the printer away: it stays listed and usable, and every such line
// is named on standard error with its file and line, once a run.
TEST_F(TavoDemoMachine, DamagedRegistryAndMachineFactLinesAreNamedAndThePrinterStays) {
  std::filesystem::create_directories(root_ + "/registry");
  WriteFile(root_ + "/registry/HKLM.reg", "[SOFTWARE\\Tavo]\n\"Kept\"=dword:1\nwhat is this\n");
  WriteFile(root_ + "/machine.conf", "OsBuild=19045\nOsMajor=ten\n");
  const std::vector<std::string> damage = {
      "tavo: " + root_ + "/registry/HKLM.reg:3: not a key header or a value",
      "tavo: " + root_ + "/machine.conf:2: OsMajor is not a whole number; read as 0",
  };
  ToolRun list = OnRoot("printer list");
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out, "TAVO Demo\n");
  EXPECT_EQ(Lines(list.err), damage);
  ToolRun show = OnRoot("settings show --printer 'TAVO Demo' dmCopies");
  EXPECT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(show.out, "dmCopies=1\n");
  EXPECT_EQ(Lines(show.err), damage);

  WriteFile(root_ + "/registry/HKLM.reg", "[SOFTWARE\\Tavo]\n\"Kept\"=dword:1\n");
  WriteFile(root_ + "/machine.conf", "OsBuild=19045\n");
  show = OnRoot("settings show --printer 'TAVO Demo' dmCopies");
  EXPECT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(show.err, "");
}

// When the settings cannot be built, the message names the object at fault
// and says why in words, never with a bare error number.
TEST_F(TavoDemoMachine, ASettingsBuildThatFailsNamesTheDriverOrDataFile) {
  std::string driver_file;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root_ + "/spooler/drivers"))
    driver_file = entry.path().string();
  ASSERT_FALSE(driver_file.empty());
  const std::string good = tavo_test::ReadWholeFile(driver_file);
  struct Case {
    const char* name;
    std::string record;
    std::string expect;
  } cases[] = {
      {"driver record without its name", ReplaceLine(good, "Name=", "Name=\n"),
       "cannot build the settings of 'TAVO Demo': driver 'TAVO Demo Driver': unknown printer "
       "driver"},
      {"data file missing", ReplaceLine(good, "DataFile=", "DataFile=C:\\nothing.dsc\n"),
       "cannot build the settings of 'TAVO Demo': C:\\nothing.dsc: file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(driver_file, c.record);
    ExpectRefused(OnRoot("settings show --printer 'TAVO Demo' dmCopies"), c.expect, 1);
  }
  WriteFile(driver_file, good);
  EXPECT_EQ(OnRoot("settings show --printer 'TAVO Demo' dmCopies").code, 0);
}

}  // namespace
}  // namespace tavo_cli_test
