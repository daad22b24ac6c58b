/*
 * Exercises loading modules and resource libraries by Windows path, the binary resource format,
 * and the resource compiler. The format tests stay in memory: a writer builds a file, the parser
 * reads it back, and damaged copies must be refused. The loading tests put host files under a
 * machine root and then go through LoadLibraryW and the calls that take its handle; derived
 * fixtures add a loaded code module or resource library and free it before the base fixture cleans
 * up. The compiler tests run the real program as a child process and parse what it writes.
 */
#include "platform/system/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/gdi/gdi_types.h"
#include "platform/spool/spooler.h"
#include "platform/system/resource_file.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"
#include "tests/support/whole_file.h"

namespace {

using platform::res::ResourceFile;
using platform::res::ResourceWriter;
using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Stores v least significant byte first whatever the host's byte order, so 0x30 becomes 30 00 00
// 00. The caller must make sure that four bytes exist from at onwards.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// For tests that need only the verdict; the reason for a refusal is dropped.
std::optional<ResourceFile> Parse(Bytes b) { return ResourceFile::Parse(std::move(b), nullptr); }

// ---------------------------------------------------------------------------
// The resource file format.

TEST(ResourceFile, ExactBytesOfATinyFile) {
  ResourceWriter w;
  ASSERT_TRUE(w.AddString(5, 0, u"Hi"));
  auto bytes = w.Build();
  ASSERT_TRUE(bytes);
  // The offsets follow from the sizes: a 24-byte header, then one 20-byte directory entry ending
  // at 44 (0x2C), where the payload starts, and 4 bytes of text ending the file at 48 (0x30).
  const Bytes expected = {
      'T',  'V',  'R',  'E',  'S', 0x1A, 0x0D, 0x0A,  // magic
      0x01, 0x00, 0x00, 0x00,                         // version
      0x01, 0x00, 0x00, 0x00,                         // entry count
      0x18, 0x00, 0x00, 0x00,                         // directory at 24
      0x30, 0x00, 0x00, 0x00,                         // file size 48
      0x06, 0x00, 0x00, 0x00,                         // type: string
      0x05, 0x00, 0x00, 0x00,                         // id
      0x00, 0x00, 0x00, 0x00,                         // language: neutral
      0x2C, 0x00, 0x00, 0x00,                         // payload at 44
      0x04, 0x00, 0x00, 0x00,                         // payload size
      'H',  0x00, 'i',  0x00,                         // UTF-16LE, no terminator
  };
  EXPECT_EQ(*bytes, expected);
  auto file = Parse(expected);
  ASSERT_TRUE(file);
  // The file holds no entry for language 1033, so the neutral one answers.
  EXPECT_EQ(file->String(5, 1033), u"Hi");
}

TEST(ResourceFile, RoundTrip) {
  ResourceWriter w;
  // Added out of order, with an empty and an odd-sized payload.
  const Bytes blob = {1, 2, 3, 4, 5};
  ASSERT_TRUE(w.Add(10, 7, 0, blob));
  ASSERT_TRUE(w.AddString(153, 0, u"mm"));
  ASSERT_TRUE(w.AddString(2, 0, u""));
  ASSERT_TRUE(w.AddString(3, 1031, u"Gr\u00f6\u00dfe"));
  ASSERT_TRUE(w.AddString(3, 0, u"Size"));
  ASSERT_TRUE(w.Add(10, 8, 0, Bytes{9}));
  EXPECT_FALSE(w.AddString(153, 0, u"again")) << "duplicate key";
  // Strings are stored as type 6, so this raw entry has the key of string 153 and is a duplicate
  // too.
  EXPECT_FALSE(w.Add(6, 153, 0, Bytes{0, 0}));
  auto bytes = w.Build();
  ASSERT_TRUE(bytes);
  std::string why;
  auto file = ResourceFile::Parse(*bytes, &why);
  ASSERT_TRUE(file) << why;

  // Four strings and two binary entries; the two refused adds left nothing behind.
  ASSERT_EQ(file->entries().size(), 6u);
  // The blob is 5 bytes long, so the writer has to pad before whatever payload comes after it.
  for (const auto& e : file->entries()) EXPECT_EQ(e.offset % 4, 0u);
  EXPECT_EQ(file->String(153, 0), u"mm");
  EXPECT_EQ(file->String(2, 0), u"");
  EXPECT_EQ(file->String(3, 1031), u"Gr\u00f6\u00dfe");
  EXPECT_EQ(file->String(3, 1033), u"Size") << "falls back to neutral";
  EXPECT_EQ(file->String(4, 0), std::nullopt);
  const auto* e = file->FindExact(10, 7, 0);
  ASSERT_NE(e, nullptr);
  auto payload = file->Payload(*e);
  EXPECT_EQ(Bytes(payload.begin(), payload.end()), blob);
  // FindExact does not fall back to the neutral language as String does.
  EXPECT_EQ(file->FindExact(10, 7, 1033), nullptr);
}

TEST(ResourceFile, FindBestPrefersLanguageThenNeutralThenLowest) {
  ResourceWriter w;
  ASSERT_TRUE(w.AddString(1, 1036, u"fr"));
  ASSERT_TRUE(w.AddString(1, 1031, u"de"));
  ASSERT_TRUE(w.AddString(2, 1031, u"de"));
  ASSERT_TRUE(w.AddString(2, 0, u"neutral"));
  auto file = Parse(*w.Build());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->String(1, 1036), u"fr");
  // Neither 1033 nor a neutral text exists for this ID, so 1031 wins over 1036 even though 1036
  // was added first.
  EXPECT_EQ(file->String(1, 1033), u"de") << "lowest language";
  EXPECT_EQ(file->String(2, 1033), u"neutral");
  EXPECT_EQ(file->String(2, 1031), u"de");
}

// A valid two-entry file: string 1 "Hello" and binary 10/7 of 6 bytes.
Bytes ValidFile() {
  ResourceWriter w;
  EXPECT_TRUE(w.AddString(1, 0, u"Hello"));
  EXPECT_TRUE(w.Add(10, 7, 0, Bytes{1, 2, 3, 4, 5, 6}));
  return *w.Build();
}

TEST(ResourceFile, RefusesEveryTruncation) {
  const Bytes full = ValidFile();
  // The whole file must parse first; otherwise a parser that refused everything would pass the
  // loop below.
  ASSERT_TRUE(Parse(full));
  // Covers each shorter length from the empty input to 83 bytes, so cuts fall inside the header,
  // the directory and the payloads.
  for (size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(Parse(Bytes(full.begin(), full.begin() + n)));
  }
}

TEST(ResourceFile, RefusesCorruptFields) {
  // Layout of ValidFile(): header 24, directory 24..64 (string entry first),
  // string payload at 64 (10 bytes), binary payload at 76 (6 bytes), size 84.
  const Bytes valid = ValidFile();
  ASSERT_EQ(valid.size(), 84u);
  // The patches are plain function pointers, so the lambdas in the table cannot capture anything.
  struct Case {
    const char* name;
    void (*patch)(Bytes&);
  };
  // An entry is five 32-bit fields: type, ID, language, payload offset and payload size. With
  // entries at 24 and 44, 24 + 12 is the first payload offset and 24 + 20 + 16 the second payload
  // size. Setting that size to 9 ends the payload at 76 + 9 = 85, one byte past the file.
  const Case cases[] = {
      {"magic", [](Bytes& b) { b[5] = 0; }},
      {"version", [](Bytes& b) { Put32(b, 8, 2); }},
      {"count too big", [](Bytes& b) { Put32(b, 12, 3); }},
      {"count huge", [](Bytes& b) { Put32(b, 12, 0xffffffff); }},
      {"directory misaligned", [](Bytes& b) { Put32(b, 16, 26); }},
      {"directory in header", [](Bytes& b) { Put32(b, 16, 20); }},
      {"directory past end", [](Bytes& b) { Put32(b, 16, 84); }},
      {"size larger", [](Bytes& b) { Put32(b, 20, 85); }},
      {"trailing byte", [](Bytes& b) { b.push_back(0); }},
      {"payload misaligned", [](Bytes& b) { Put32(b, 24 + 12, 66); }},
      {"payload past end", [](Bytes& b) { Put32(b, 24 + 20 + 16, 9); }},
      {"payload offset wraps",
       [](Bytes& b) {
         // In 32 bits 0xfffffffc + 8 wraps to 4, which would pass a simple comparison with the
         // file size. The offset is a multiple of 4 and the size is even, so neither the alignment
         // rule nor the string rule explains the refusal.
         Put32(b, 24 + 12, 0xfffffffc);
         Put32(b, 24 + 16, 8);
       }},
      {"payload over header", [](Bytes& b) { Put32(b, 24 + 12, 16); }},
      {"payload over directory", [](Bytes& b) { Put32(b, 24 + 12, 40); }},
      {"odd string size", [](Bytes& b) { Put32(b, 24 + 16, 9); }},
      {"unsorted",
       [](Bytes& b) { std::swap_ranges(b.begin() + 24, b.begin() + 44, b.begin() + 44); }},
      {"duplicate key",
       [](Bytes& b) {
         // Gives the second entry type 6 and ID 1; its language is already 0, so its key equals
         // the first one's. Its size of 6 is even, as a string's must be.
         Put32(b, 44, 6);
         Put32(b, 48, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so one patch cannot hide behind another.
    Bytes b = valid;
    c.patch(b);
    std::string why;
    EXPECT_FALSE(ResourceFile::Parse(b, &why));
    // A refusal must also say why.
    EXPECT_FALSE(why.empty());
  }
}

// ---------------------------------------------------------------------------
// Loading modules.

// Installs a host file into the machine root and restores the test module's
// environment switches afterwards.
class ModuleTest : public ::testing::Test {
 protected:
  // The test module is steered through environment variables. They belong to the whole process, so
  // a failure switch already set there is removed before any load, and both variables are removed
  // again in TearDown.
  void SetUp() override {
    log_ = root_.Host("testmod.log");
    setenv("TAVO_TESTMOD_LOG", log_.c_str(), 1);
    unsetenv("TAVO_TESTMOD_FAIL_ATTACH");
  }
  void TearDown() override {
    unsetenv("TAVO_TESTMOD_LOG");
    unsetenv("TAVO_TESTMOD_FAIL_ATTACH");
  }

  // The relative path starts with the drive letter as a folder: c/drivers/testmod.dll is what the
  // tests load as C:\drivers\testmod.dll. The copy throws if the destination already exists.
  void Install(const std::string& host_source, const std::string& rel) {
    std::filesystem::path dst = root_.Host(rel);
    std::filesystem::create_directories(dst.parent_path());
    std::filesystem::copy_file(host_source, dst);
  }
  void InstallBytes(const Bytes& b, const std::string& rel) {
    root_.WriteHostFile(rel, std::string(b.begin(), b.end()));
  }
  // What DllMain has recorded so far; tests compare it with "" to show that no DllMain ran.
  std::string Log() const { return tavo_test::ReadWholeFile(log_); }

  tavo_test::TestRoot root_;
  std::string log_;
};

using AnswerFn = int (*)();
using InstanceFn = HINSTANCE (*)();

// Returns an empty string both on failure and when the name fills the whole buffer, because a
// result equal to the capacity means that the name was cut.
std::u16string FileName(HMODULE h) {
  WCHAR buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(h, buf, MAX_PATH);
  return std::u16string(buf, n < MAX_PATH ? n : 0);
}

TEST_F(ModuleTest, LoadsByWindowsPathWhateverTheCase) {
  Install(TAVO_HOST_TESTMOD, "c/Windows/System32/spool/drivers/x64/3/TESTMOD.DLL");
  HMODULE h = LoadLibraryW(u"c:\\windows\\SYSTEM32\\spool\\Drivers\\x64\\3\\testmod.dll");
  ASSERT_NE(h, nullptr) << GetLastError();
  auto answer = reinterpret_cast<AnswerFn>(GetProcAddress(h, "TestModAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // The reported name keeps the caller's spelling, with the drive letter in upper case, and not
  // the spelling of the file on disk.
  EXPECT_EQ(FileName(h), u"C:\\windows\\SYSTEM32\\spool\\Drivers\\x64\\3\\testmod.dll");

  // Any other spelling of the same file is the same module.
  HMODULE again = LoadLibraryW(u"C:/Windows/System32/spool/drivers/x64/3/../3/TESTMOD.DLL");
  EXPECT_EQ(again, h);
  // Two successful loads, so two FreeLibrary calls are needed before the module goes.
  EXPECT_EQ(platform::test::ModuleLoadCount(h), 2);
  EXPECT_EQ(GetModuleHandleW(u"TestMod.dll"), h);
  EXPECT_EQ(platform::test::ModuleLoadCount(h), 2) << "GetModuleHandleW does not count";

  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(platform::test::ModuleLoadCount(h), 1);
  EXPECT_EQ(answer(), 42) << "still loaded";
  // This is the last reference. The answer pointer leads into the module's code, so it must not be
  // called after this line.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(platform::test::ModuleLoadCount(h), 0);

  // The stale handle is refused everywhere.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(h, "TestModAnswer"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(FreeLibrary(h));
  EXPECT_EQ(GetModuleHandleW(u"TestMod.dll"), nullptr);
  WCHAR buf[8];
  EXPECT_EQ(GetModuleFileNameW(h, buf, 8), 0u);
}

// The load count decides when DllMain runs: the second load and the first free add nothing to the
// log.
TEST_F(ModuleTest, DllMainSeesAttachOnceAndDetachAtLastFree) {
  Install(TAVO_HOST_TESTMOD, "c/drivers/testmod.dll");
  HMODULE h = LoadLibraryW(u"C:\\drivers\\testmod.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Log(), "attach\n");
  auto instance = reinterpret_cast<InstanceFn>(GetProcAddress(h, "TestModInstance"));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance(), h) << "DllMain receives the module's own handle";
  ASSERT_EQ(LoadLibraryW(u"C:\\drivers\\testmod.dll"), h);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), "attach\n");
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), "attach\ndetach\n");
}

TEST_F(ModuleTest, RefusedAttachFailsTheLoad) {
  Install(TAVO_HOST_TESTMOD, "c/drivers/testmod.dll");
  setenv("TAVO_TESTMOD_FAIL_ATTACH", "1", 1);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"C:\\drivers\\testmod.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  // A refused attach is followed by a detach call, so the module can undo what it had begun.
  EXPECT_EQ(Log(), "attach\ndetach\n");
  unsetenv("TAVO_TESTMOD_FAIL_ATTACH");
  HMODULE h = LoadLibraryW(u"C:\\drivers\\testmod.dll");
  ASSERT_NE(h, nullptr);
  // A count of 1 shows that the failed attempt left no reference behind.
  EXPECT_EQ(platform::test::ModuleLoadCount(h), 1);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(ModuleTest, ModuleWithoutDllMainLoads) {
  Install(TAVO_HOST_TESTMOD_PLAIN, "c/drivers/plain.dll");
  HMODULE h = LoadLibraryW(u"C:\\drivers\\plain.dll");
  ASSERT_NE(h, nullptr);
  auto instance = reinterpret_cast<InstanceFn>(GetProcAddress(h, "TestModInstance"));
  ASSERT_NE(instance, nullptr);
  // With no DllMain to call, nothing hands the module its own handle, so its accessor still gives
  // null.
  EXPECT_EQ(instance(), nullptr);
  EXPECT_EQ(GetProcAddress(h, "DllMain"), nullptr);
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(ModuleTest, GetProcAddressFindsOnlyTheModulesOwnExports) {
  Install(TAVO_HOST_TESTMOD, "c/drivers/testmod.dll");
  HMODULE h = LoadLibraryW(u"C:\\drivers\\testmod.dll");
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* name;
    bool found;
  };
  // The malloc row matters because a plain dlsym on a library handle also searches the libraries
  // it depends on; such a hit must not be reported as the module's export.
  const Case cases[] = {
      {"TestModAnswer", true},
      {"DllMain", true},
      {"TestModMissing", false},
      {"testmodanswer", false},  // exports are case-sensitive
      {"malloc", false},         // a library the module uses
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    FARPROC fn = GetProcAddress(h, c.name);
    EXPECT_EQ(fn != nullptr, c.found);
    if (!c.found) {
      EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }
  }
  SetLastError(0);
  // A small integer in place of the name means an ordinal. It has to be recognised before it is
  // read as text, since address 1 cannot be read.
  EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(1)), nullptr) << "ordinal";
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(h));
}

// Answers 7 where the test module answers 42, so the two cannot be mistaken for each other.
int BuiltinAnswer() { return 7; }

TEST_F(ModuleTest, BareNamesFindBuiltinsThenTheSystemDirectory) {
  platform::RegisterBuiltinModule(u"TavoTestSys.dll",
                                  {{"TavoTestFn", reinterpret_cast<FARPROC>(&BuiltinAnswer)}});
  HMODULE b = LoadLibraryW(u"TAVOTESTSYS.DLL");
  ASSERT_NE(b, nullptr);
  auto fn = reinterpret_cast<AnswerFn>(GetProcAddress(b, "TavoTestFn"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 7);
  EXPECT_EQ(GetProcAddress(b, "Other"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"tavotestsys.dll"), b);
  // A built-in is not loaded from a file, so its path is made up from the system directory and the
  // spelling used at registration, not the one used to load it.
  EXPECT_EQ(FileName(b), platform::MachineFact("SystemDirectory") + u"\\TavoTestSys.dll");
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(GetProcAddress(b, "TavoTestFn"), reinterpret_cast<FARPROC>(&BuiltinAnswer))
      << "built-ins stay loaded";

  // No built-in is registered under this name, so the search goes on to the system directory.
  Install(TAVO_HOST_TESTMOD, "c/Windows/System32/TestMod.dll");
  HMODULE s = LoadLibraryW(u"testmod.DLL");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(FileName(s), u"C:\\Windows\\System32\\testmod.DLL");
  EXPECT_TRUE(FreeLibrary(s));

  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"NoSuchModule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  // Its exports withdrawn, the built-in is found by no lookup, as before it
  // was registered; the handle handed out stays a module.
  platform::RegisterBuiltinModule(u"TavoTestSys.dll", {{"TavoTestFn", nullptr}});
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"TavoTestSys.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(platform::LoadBuiltinModule(u"TavoTestSys.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"TavoTestSys.dll"), nullptr);
  EXPECT_EQ(GetProcAddress(b, "TavoTestFn"), nullptr);
  // Registered again, it is back.
  platform::RegisterBuiltinModule(u"TavoTestSys.dll",
                                  {{"TavoTestFn", reinterpret_cast<FARPROC>(&BuiltinAnswer)}});
  // The same handle as before, so code that kept it across the withdrawal can use it again.
  EXPECT_EQ(platform::LoadBuiltinModule(u"TavoTestSys.dll"), b);
  // The registration would outlast this test, so it is withdrawn once more.
  platform::RegisterBuiltinModule(u"TavoTestSys.dll", {{"TavoTestFn", nullptr}});
}

TEST_F(ModuleTest, SystemModulesAreBuiltIn) {
  // As the driver reaches the profile folder: by bare name, no set-up.
  HMODULE h = LoadLibraryW(u"UserEnv.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_NE(GetProcAddress(h, "GetUserProfileDirectoryW"), nullptr);
  EXPECT_EQ(LoadLibraryW(u"USERENV.DLL"), h);
  // Two frees for the two successful loads above.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(ModuleTest, RefusesWhatIsNotAModule) {
  root_.WriteHostFile("c/drivers/text.dll", "MZ this is not a module\n");
  root_.WriteHostFile("c/drivers/empty.dll", "");
  std::filesystem::create_directories(root_.Host("c/drivers/folder.dll"));
  Bytes truncated = ValidFile();
  // Losing one byte leaves the start of the file intact, so it still looks like a resource file
  // and must fail as a bad format, not as a bad executable.
  truncated.resize(truncated.size() - 1);
  InstallBytes(truncated, "c/drivers/cut.dll");
  Bytes elf_head = {0x7f, 'E', 'L', 'F', 0, 0, 0, 0};
  InstallBytes(elf_head, "c/drivers/fake.dll");
  // A real module cut short: its segments lie past the file's end, which
  // dlopen would map and fault on.
  const std::string module = tavo_test::ReadWholeFile(TAVO_HOST_TESTMOD);
  // Makes sure that the cut at 1000 bytes really removes part of the module.
  ASSERT_GT(module.size(), 4096u);
  root_.WriteHostFile("c/drivers/cut1000.dll", module.substr(0, 1000));
  // 64 bytes is the size of a 64-bit ELF header, so this file has a complete header and nothing
  // that it points to.
  root_.WriteHostFile("c/drivers/head.dll", module.substr(0, 64));
  // Longer than the 32,767 characters that Windows allows for an extended path.
  std::u16string too_long(40000, u'a');
  struct Case {
    const char16_t* path;
    DWORD flags;
    DWORD error;
  };
  // The expected codes separate a file that is not there, one whose content is in no known format,
  // one that starts as an ELF image but cannot be loaded, and a folder. The row with flag 0x100000
  // names a file that is also bad, yet expects the parameter error, so the flags are judged before
  // the content.
  const Case cases[] = {
      {u"C:\\drivers\\missing.dll", 0, ERROR_MOD_NOT_FOUND},
      {u"C:\\nowhere\\missing.dll", 0, ERROR_MOD_NOT_FOUND},
      {u"C:\\drivers\\te*t.dll", 0, ERROR_MOD_NOT_FOUND},
      {u"C:\\drivers\\text.dll", 0, ERROR_BAD_FORMAT},
      {u"C:\\drivers\\empty.dll", 0, ERROR_BAD_FORMAT},
      {u"C:\\drivers\\cut.dll", 0, ERROR_BAD_FORMAT},
      {u"C:\\drivers\\cut.dll", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_FORMAT},
      {u"C:\\drivers\\fake.dll", 0, ERROR_BAD_EXE_FORMAT},
      {u"C:\\drivers\\cut1000.dll", 0, ERROR_BAD_EXE_FORMAT},
      {u"C:\\drivers\\head.dll", 0, ERROR_BAD_EXE_FORMAT},
      {u"C:\\drivers\\folder.dll", 0, ERROR_ACCESS_DENIED},
      {u"C:\\drivers\\text.dll", 0x100000, ERROR_INVALID_PARAMETER},
      {u"", 0, ERROR_INVALID_PARAMETER},
      {too_long.c_str(), 0, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    // Only the first 40 characters are shown, or the overlong path would flood the failure
    // message.
    SCOPED_TRACE(Utf16ToUtf8(std::u16string_view(c.path).substr(0, 40)));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(c.path, nullptr, c.flags), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  // Kept out of the table because the trace line above builds a string view from the path, which
  // null does not allow.
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ModuleTest, DataFileLoadRunsNoCode) {
  Install(TAVO_HOST_TESTMOD, "c/drivers/testmod.dll");
  HMODULE data = LoadLibraryExW(u"C:\\drivers\\testmod.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  // An empty log shows that mapping the file as data did not run DllMain.
  EXPECT_EQ(Log(), "");
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(data, "TestModAnswer"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  WCHAR buf[8];
  EXPECT_EQ(LoadStringW(data, 1, buf, 8), 0);
  // The handle itself is good but the code module carries no resources, so the error speaks of
  // missing data and not of a missing module.
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  HMODULE image = LoadLibraryW(u"C:\\drivers\\testmod.dll");
  ASSERT_NE(image, nullptr);
  // One file loaded as data and as code gives two modules, each with a handle of its own to free.
  EXPECT_NE(image, data);
  EXPECT_TRUE(FreeLibrary(image));
  EXPECT_TRUE(FreeLibrary(data));
}

TEST_F(ModuleTest, GetModuleFileNameCutsToTheBuffer) {
  Install(TAVO_HOST_TESTMOD, "c/d/m.dll");
  HMODULE h = LoadLibraryW(u"C:\\d\\m.dll");  // 10 characters
  ASSERT_NE(h, nullptr);
  struct Case {
    DWORD cch;
    DWORD result;
    const char16_t* text;
    bool cut;
  };
  // The name needs 11 units with its terminator. With room for 10 it is cut to 9 characters and a
  // terminator, and the result is the capacity, 10, rather than the length. The uncut row also
  // returns 10, so a caller has to compare the result with the capacity it passed.
  const Case cases[] = {
      {11, 10, u"C:\\d\\m.dll", false},
      {10, 10, u"C:\\d\\m.dl", true},
      {4, 4, u"C:\\", true},
      {1, 1, u"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cch);
    // Larger than the biggest capacity in the table, so the marker read at buf[c.cch] stays inside
    // the array.
    WCHAR buf[16];
    std::fill(std::begin(buf), std::end(buf), u'#');
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(h, buf, c.cch), c.result);
    EXPECT_EQ(std::u16string(buf), c.text);
    EXPECT_EQ(buf[c.cch], u'#') << "nothing written past the buffer";
    EXPECT_EQ(GetLastError(), c.cut ? ERROR_INSUFFICIENT_BUFFER : 0u);
  }
  EXPECT_TRUE(FreeLibrary(h));
  // The running program has a name too.
  WCHAR buf[MAX_PATH];
  EXPECT_GT(GetModuleFileNameW(nullptr, buf, MAX_PATH), 0u);
  // Null asks for the running program itself, and the answer must not change between calls.
  EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(nullptr));
}

// ---------------------------------------------------------------------------
// One platform layer per process: a loaded module works with its caller's
// handles, last error and machine root.

using PrinterNameFn = BOOL (*)(HANDLE, LPWSTR, DWORD);
using MachineRootFn = DWORD (*)(char*, DWORD);

class SharedPlatformTest : public ModuleTest {
 protected:
  void SetUp() override {
    // Runs first because it sets the log variable, which has to be in place before the load calls
    // DllMain.
    ModuleTest::SetUp();
    Install(TAVO_HOST_TESTMOD, "c/drivers/testmod.dll");
    module_ = LoadLibraryW(u"C:\\drivers\\testmod.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
    printer_name_ = reinterpret_cast<PrinterNameFn>(GetProcAddress(module_, "TestModPrinterName"));
    machine_root_ = reinterpret_cast<MachineRootFn>(GetProcAddress(module_, "TestModMachineRoot"));
    ASSERT_NE(printer_name_, nullptr);
    ASSERT_NE(machine_root_, nullptr);
  }
  void TearDown() override {
    // A failed ASSERT in SetUp skips the test body but not TearDown, so the module may be missing
    // here.
    if (module_ != nullptr) {
      EXPECT_TRUE(FreeLibrary(module_));
    }
    ModuleTest::TearDown();
  }

  // Asks the module, not the caller, which machine root it sees. An answer of 0 becomes an empty
  // string, so the unfilled buffer is not read.
  std::string ModuleRoot() const {
    char seen[4096];
    return machine_root_(seen, sizeof(seen)) > 0 ? std::string(seen) : std::string();
  }

  HMODULE module_ = nullptr;
  PrinterNameFn printer_name_ = nullptr;
  MachineRootFn machine_root_ = nullptr;
};

TEST_F(SharedPlatformTest, ModuleUsesThePrinterHandleItsCallerOpened) {
  HANDLE printer = stg_testing::InstallPrinter({.name = u"Front Office"});
  ASSERT_NE(printer, nullptr);
  WCHAR name[32];
  // The handle was opened on this side, so the module can use it only if both sides share one
  // handle table.
  EXPECT_TRUE(printer_name_(printer, name, 32)) << GetLastError();
  EXPECT_EQ(std::u16string(name), u"Front Office");
  EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SharedPlatformTest, LastErrorSetInTheModuleReachesItsCaller) {
  HANDLE printer = stg_testing::InstallPrinter({.name = u"Front Office"});
  ASSERT_NE(printer, nullptr);
  WCHAR name[32];
  // Set by the module's own code.
  SetLastError(ERROR_SUCCESS);
  // Front Office needs 12 characters and a terminator, so a capacity of 4 has to fail.
  EXPECT_FALSE(printer_name_(printer, name, 4));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // Set by the spooler the module called: the handle was closed here.
  ASSERT_TRUE(ClosePrinter(printer));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(printer_name_(printer, name, 32));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // Still one last error per thread.
  DWORD other_thread = ERROR_SUCCESS;
  // Each thread starts from a value of its own: the worker's failure must reach the worker and
  // leave this thread's ERROR_ACCESS_DENIED alone. The join comes before other_thread is read, so
  // the worker has finished writing it.
  SetLastError(ERROR_ACCESS_DENIED);
  std::thread([&] {
    SetLastError(ERROR_SUCCESS);
    printer_name_(printer, name, 32);
    other_thread = GetLastError();
  }).join();
  EXPECT_EQ(other_thread, ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(SharedPlatformTest, ModuleSeesItsCallersMachineRoot) {
  EXPECT_EQ(ModuleRoot(), root_.path());
  // A root chosen after the load is the module's too.
  platform::SetMachineRoot(root_.Host("second"));
  EXPECT_EQ(ModuleRoot(), root_.Host("second"));
  platform::SetMachineRoot(root_.path());
  EXPECT_EQ(ModuleRoot(), root_.path());
}

TEST_F(SharedPlatformTest, PlatformNamesAreNotTheModulesExports) {
  // dlsym through the module's own handle reaches the platform library it
  // uses; GetProcAddress answers only what the module itself exports.
  void* raw = dlopen(root_.Host("c/drivers/testmod.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(raw, nullptr) << "the module is loaded";
  // C++ names in their mangled form. Finding each one with dlsym first shows that it can be
  // reached through the module, so the refusal that follows is a choice and not a misspelt name.
  for (const char* name :
       {"_Z11GetPrinterWPvjPhjPj", "_Z12GetLastErrorv", "_ZN8platform11MachineRootB5cxx11Ev"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(dlsym(raw, name), nullptr);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetProcAddress(module_, name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  dlclose(raw);
}

// ---------------------------------------------------------------------------
// Resource libraries.

class ResourceLibraryTest : public ModuleTest {
 protected:
  // Writes one library for the tests below. The emoji in string 3 takes two UTF-16 units, making
  // that text four units long. Binary 10/8 exists twice, and its first byte tells the versions
  // apart: 0 for neutral, 1 for language 1031.
  void SetUp() override {
    ModuleTest::SetUp();
    ResourceWriter w;
    ASSERT_TRUE(w.AddString(1, 0, u"Hello"));
    ASSERT_TRUE(w.AddString(2, 0, u""));
    ASSERT_TRUE(w.AddString(3, 0, u"A\U0001F600B"));
    ASSERT_TRUE(w.Add(10, 7, 0, blob_));
    ASSERT_TRUE(w.Add(10, 8, 0, Bytes{0}));
    ASSERT_TRUE(w.Add(10, 8, 1031, Bytes{1, 0}));
    InstallBytes(*w.Build(), "c/drivers/TAVORES_US.DLL");
    // Spelled in another case than the installed file, so the lookup has to ignore case here too.
    lib_ = LoadLibraryW(u"C:\\Drivers\\tavores_us.dll");
    ASSERT_NE(lib_, nullptr);
  }
  void TearDown() override {
    if (lib_ != nullptr) {
      EXPECT_TRUE(FreeLibrary(lib_));
    }
    ModuleTest::TearDown();
  }

  const Bytes blob_ = {0xde, 0xad, 0xbe, 0xef, 0x01};
  HMODULE lib_ = nullptr;
};

TEST_F(ResourceLibraryTest, LoadStringCopiesCutsAndTerminates) {
  struct Case {
    UINT id;
    int cch;
    int result;
    std::u16string text;
  };
  // The capacity includes the terminator. For string 3, a capacity of 4 leaves room for A and the
  // whole pair, so 3 units are copied. A capacity of 3 leaves room for two units, which would
  // split the pair, so only A is copied.
  const Case cases[] = {
      {1, 16, 5, u"Hello"},
      {1, 6, 5, u"Hello"},
      {1, 5, 4, u"Hell"},
      {1, 1, 0, u""},
      {2, 16, 0, u""},  // empty string
      {3, 16, 4, u"A\U0001F600B"},
      {3, 4, 3, u"A\U0001F600"},
      {3, 3, 1, u"A"},   // no half of a surrogate pair
      {99, 16, 0, u""},  // missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " cch " << c.cch);
    // Bigger than the largest capacity used, so the marker just past it can be checked.
    WCHAR buf[24];
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(LoadStringW(lib_, c.id, buf, c.cch), c.result);
    EXPECT_EQ(std::u16string(buf), c.text);
    EXPECT_EQ(buf[c.cch], u'#') << "nothing written past the buffer";
  }
  EXPECT_EQ(GetProcAddress(lib_, "Hello"), nullptr) << "a resource library has no exports";
}

TEST_F(ResourceLibraryTest, LoadStringWithoutCapacityGivesAPointer) {
  WCHAR buf[8] = {};
  // With a capacity of 0 the buffer receives a pointer to the text instead of the text, and the
  // result is its length. Eight WCHARs are 16 bytes, enough for a 64-bit pointer.
  EXPECT_EQ(LoadStringW(lib_, 1, buf, 0), 5);
  const WCHAR* p = nullptr;
  // Copied out with memcpy because an array of WCHAR need not be aligned for a pointer and may not
  // be read as one.
  std::memcpy(&p, buf, sizeof(p));
  ASSERT_NE(p, nullptr);
  // The length is passed explicitly because strings are stored without a terminator.
  EXPECT_EQ(std::u16string_view(p, 5), u"Hello");

  // Filled with a nonzero pattern so that the null pointer below must have been written by the
  // call.
  std::memset(buf, 0x55, sizeof(buf));
  EXPECT_EQ(LoadStringW(lib_, 99, buf, 0), 0);
  std::memcpy(&p, buf, sizeof(p));
  EXPECT_EQ(p, nullptr);
}

TEST_F(ResourceLibraryTest, LoadStringRefusesBadArguments) {
  WCHAR buf[4] = {u'x'};
  SetLastError(0);
  EXPECT_EQ(LoadStringW(lib_, 1, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(LoadStringW(lib_, 1, buf, -1), 0);
  // A negative capacity leaves the buffer alone, whereas a bad module with a good buffer yields an
  // empty string, as checked below.
  EXPECT_EQ(buf[0], u'x');
  SetLastError(0);
  EXPECT_EQ(LoadStringW(nullptr, 1, buf, 4), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ResourceLibraryTest, FindsBinaryResources) {
  HRSRC r = FindResourceW(lib_, MAKEINTRESOURCEW(7), RT_RCDATA);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(lib_, r), blob_.size());
  auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(lib_, r)));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p, p + blob_.size()), blob_);
  // Text of the form #7 stands for the integer ID 7 and leads to the same entry, hence the same
  // handle.
  EXPECT_EQ(FindResourceW(lib_, u"#7", u"#10"), r) << "numbers written as text";

  struct Case {
    LPCWSTR name;
    LPCWSTR type;
    DWORD error;
  };
  // An absent type and an absent name within a known type have separate codes. 70000 does not fit
  // in the 16 bits of an integer ID, so it must not be cut down to some other ID.
  const Case missing[] = {
      {MAKEINTRESOURCEW(9), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {u"NAMED", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {u"#", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {u"#70000", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEW(7), RT_DIALOG, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {MAKEINTRESOURCEW(7), u"RCDATA", ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case& c : missing) {
    SCOPED_TRACE(c.error);
    SetLastError(0);
    EXPECT_EQ(FindResourceW(lib_, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(ResourceLibraryTest, ResourceLanguageFollowsTheMachine) {
  // Gives -1 when nothing was found, which no byte value can equal.
  auto first_byte = [&](HRSRC r) {
    return r == nullptr ? -1 : *static_cast<const uint8_t*>(LoadResource(lib_, r));
  };
  platform::test::OverrideFact("Lcid", u"1031");
  EXPECT_EQ(first_byte(FindResourceW(lib_, MAKEINTRESOURCEW(8), RT_RCDATA)), 1);
  platform::test::OverrideFact("Lcid", u"1033");
  EXPECT_EQ(first_byte(FindResourceW(lib_, MAKEINTRESOURCEW(8), RT_RCDATA)), 0) << "neutral";
  // The machine is still set to 1033, so the language passed here takes precedence over it.
  EXPECT_EQ(first_byte(FindResourceExW(lib_, RT_RCDATA, MAKEINTRESOURCEW(8), 1031)), 1);
  // Asked for a language by number, the call does not fall back, although a neutral version of
  // this resource exists.
  EXPECT_EQ(FindResourceExW(lib_, RT_RCDATA, MAKEINTRESOURCEW(8), 1036), nullptr);
}

TEST_F(ResourceLibraryTest, RefusesForeignResourceHandles) {
  HRSRC r = FindResourceW(lib_, MAKEINTRESOURCEW(7), RT_RCDATA);
  ASSERT_NE(r, nullptr);
  // The same resource library under a second file: its own entries.
  root_.WriteHostFile("c/drivers/other.dll", root_.ReadHostFile("c/drivers/TAVORES_US.DLL"));
  HMODULE other = LoadLibraryW(u"C:\\drivers\\other.dll");
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other, lib_);
  SetLastError(0);
  // The bytes of both libraries are the same, but a resource handle belongs to the module that
  // found it and is refused with another.
  EXPECT_EQ(LoadResource(other, r), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SizeofResource(other, r), 0u);
  auto* inside = reinterpret_cast<HRSRC>(reinterpret_cast<char*>(r) + 1);
  EXPECT_EQ(LoadResource(lib_, inside), nullptr) << "not the start of an entry";
  EXPECT_TRUE(FreeLibrary(other));
}

// Inside a scope a library found missing is not looked for again; the next
// scope, or a load outside any, finds it once it is there.
TEST_F(ModuleTest, AMissingLibraryIsLookedForOnceInAScope) {
  ResourceWriter w;
  ASSERT_TRUE(w.AddString(1, 0, u"here"));
  {
    // While this object lives, a miss is remembered. The second attempt spells the path in another
    // case and still meets the remembered miss, although the file has been written by then.
    const platform::StampScope scope;
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"C:\\Drivers\\Late.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    InstallBytes(*w.Build(), "c/drivers/late.dll");
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"c:\\drivers\\LATE.DLL"), nullptr) << "looked for once";
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  }
  for (const bool scoped : {true, false}) {
    SCOPED_TRACE(scoped ? "the next scope" : "no scope");
    // An optional lets one loop body run both with a scope and without; the scope ends with each
    // pass.
    std::optional<platform::StampScope> scope;
    if (scoped) scope.emplace();
    HMODULE h = LoadLibraryW(u"C:\\Drivers\\Late.dll");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(FreeLibrary(h));
  }
}

// A freed resource library's resources are kept for its next load, but only
// while its file is the file they were read from: a file written again in
// place or replaced is read again, and a freed handle stays refused.
TEST_F(ModuleTest, AFreedResourceLibraryIsReadAgainWhenItsFileChanged) {
  // The fixture does not reset this switch, so the test turns it off itself at the end.
  platform::test::TrustFreshFiles(true);
  const std::string rel = "c/drivers/strings.dll";
  // Changes the library in one of two ways: by writing to the same path, or by writing a second
  // file and renaming it over the first, which puts a different file under the old name.
  auto write = [&](const std::u16string& text, bool in_place) {
    ResourceWriter w;
    ASSERT_TRUE(w.AddString(1, 0, text));
    if (in_place) return InstallBytes(*w.Build(), rel);
    InstallBytes(*w.Build(), rel + ".new");
    ASSERT_EQ(rename(root_.Host(rel + ".new").c_str(), root_.Host(rel).c_str()), 0);
  };
  // Does one full load and free, so the next call starts with the library unloaded. It passes the
  // freed handle out so that the caller can check that it is refused.
  auto loaded_text = [&](HMODULE* freed) {
    HMODULE h = LoadLibraryW(u"C:\\Drivers\\Strings.dll");
    EXPECT_NE(h, nullptr);
    WCHAR buf[32] = {};
    LoadStringW(h, 1, buf, 32);
    EXPECT_TRUE(FreeLibrary(h));
    *freed = h;
    return std::u16string(buf);
  };
  write(u"first", true);
  HMODULE freed = nullptr;
  // This first load is what the unchanged case is measured against: its file is not written again
  // before the second load.
  ASSERT_EQ(loaded_text(&freed), u"first");
  struct Case {
    const char* name = "";
    std::u16string text{};
    bool in_place = false;
    std::u16string seen{};
  };
  const Case cases[] = {
      {.name = "unchanged", .seen = u"first"},
      {.name = "written in place",
       .text = u"second, longer",
       .in_place = true,
       .seen = u"second, longer"},
      {.name = "replaced", .text = u"third", .seen = u"third"},
      {.name = "replaced again", .text = u"fourth", .seen = u"fourth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty text marks the case that leaves the file as it is.
    if (!c.text.empty()) write(c.text, c.in_place);
    EXPECT_EQ(loaded_text(&freed), c.seen);
    WCHAR buf[32] = {};
    SetLastError(0);
    // Resources kept for the next load must not make the old handle work again.
    EXPECT_EQ(LoadStringW(freed, 1, buf, 32), 0) << "the freed handle";
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  }
  platform::test::TrustFreshFiles(false);
}

// A loaded resource library keeps its file's identity while its file is
// deleted: another library written meanwhile (which a file system may give
// the freed inode) is a module of its own, never the loaded one.
TEST_F(ModuleTest, ALoadedLibrarysDeletedFileLendsItsIdentityToNoOtherFile) {
  auto library = [&](const std::string& rel, const std::u16string& text) {
    ResourceWriter w;
    ASSERT_TRUE(w.AddString(1, 0, text));
    InstallBytes(*w.Build(), rel);
  };
  auto text = [](HMODULE h) {
    WCHAR buf[32] = {};
    LoadStringW(h, 1, buf, 32);
    return std::u16string(buf);
  };
  library("c/drivers/first.dll", u"first");
  HMODULE first = LoadLibraryExW(u"C:\\drivers\\first.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(first, nullptr);
  // Removed while the library is still loaded, which frees the name for the file system but must
  // not free the module's identity.
  std::filesystem::remove(root_.Host("c/drivers/first.dll"));
  // Whether a new file gets an old inode number is up to the file system, so several files are
  // tried, each deleted before the next is written.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const std::string name = "other" + std::to_string(i) + ".dll";
    library("c/drivers/" + name, u"other");
    const std::u16string path = u"C:\\drivers\\" + Utf8ToUtf16(name);
    // Asked before the load: an answer here would mean that the new file had been taken for a
    // module already loaded.
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
    HMODULE other = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(text(other), u"other");
    EXPECT_TRUE(FreeLibrary(other));
    std::filesystem::remove(root_.Host("c/drivers/" + name));
  }
  // The first library still answers with its own text after its file has gone.
  EXPECT_EQ(text(first), u"first");
  EXPECT_TRUE(FreeLibrary(first));
}

// ---------------------------------------------------------------------------
// The resource compiler.

struct RescompRun {
  // Stays -1 if the child could not be started or did not exit normally, so it matches neither
  // success nor a reported error.
  int status = -1;
  std::string err;
  std::optional<Bytes> output;
};

// Writes the source, runs the compiler on it in a child process with its error stream sent to a
// file, then gathers exit status, messages and output. The root may be shared by several runs, as
// the file names are the same each time.
RescompRun RunRescomp(const tavo_test::TestRoot& root, const std::string& source) {
  root.WriteHostFile("src.txt", source);
  const std::string in = root.Host("src.txt");
  const std::string out = root.Host("out.res");
  const std::string err = root.Host("err.txt");
  // Output from an earlier run would otherwise be taken for this run's, and checks that an error
  // leaves no output would fail.
  std::filesystem::remove(out);
  RescompRun run;
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit ends the child without running the parent's exit handlers or flushing its copied
    // buffers. The status 127 differs from the 1 that the compiler gives for a bad source.
    if (fd < 0 || dup2(fd, 2) < 0) _exit(127);
    execl(TAVO_RESCOMP, TAVO_RESCOMP, in.c_str(), out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  run.err = tavo_test::ReadWholeFile(err);
  if (std::filesystem::exists(out)) run.output = ToBytes(tavo_test::ReadWholeFile(out));
  return run;
}

TEST(ResourceCompiler, CompilesStringsWithEscapesAndComments) {
  tavo_test::TestRoot root;
  // Besides escapes, this covers a leading byte order mark, CRLF and LF line ends, tabs and
  // trailing blanks. The literal is split after \x9F because a hex escape takes in every hex digit
  // that follows, and the e would have become part of it.
  const std::string source =
      "\xEF\xBB\xBF# unit names\r\n"
      "STRING 153 \"mm\"\r\n"
      "\n"
      "   # indented comment\n"
      "STRING\t154   \"inch\"   \n"
      "STRING 10 \"a\\tb\\nc \\\\ \\\"q\\\"\"\n"
      "STRING 11 \"Gr\xC3\xB6\xC3\x9F"
      "e \xF0\x9F\x98\x80\"\n"
      "STRING 12 \"\"\n"
      "STRING 65535 \"last\"";  // no final newline
  RescompRun run = RunRescomp(root, source);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.output);
  auto file = Parse(*run.output);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->entries().size(), 6u);
  EXPECT_EQ(file->String(153, 0), u"mm");
  EXPECT_EQ(file->String(154, 0), u"inch");
  EXPECT_EQ(file->String(10, 0), u"a\tb\nc \\ \"q\"");
  EXPECT_EQ(file->String(11, 0), u"Gr\u00f6\u00dfe \U0001F600");
  EXPECT_EQ(file->String(12, 0), u"");
  EXPECT_EQ(file->String(65535, 0), u"last");
}

TEST(ResourceCompiler, ReportsErrorsWithTheirLine) {
  tavo_test::TestRoot root;
  struct Case {
    const char* source;
    int line;
    const char* message;
  };
  // Comment and blank lines count towards the line number. In the row ending with an escaped
  // quote, that quote belongs to the text, so the text is never closed. A duplicate is reported at
  // the second definition and names the first.
  const Case cases[] = {
      {"STRING 1 \"a\"\nTEXT 2 \"b\"\n", 2, "unknown statement 'TEXT'"},
      {"# c\n\nSTRING\n", 3, "missing string ID"},
      {"STRING x1 \"a\"\n", 1, "bad string ID"},
      {"STRING -1 \"a\"\n", 1, "bad string ID"},
      {"STRING 65536 \"a\"\n", 1, "above 65535"},
      {"STRING 1 a\n", 1, "expected quoted text"},
      {"STRING 1\n", 1, "expected quoted text"},
      {"STRING 1 \"abc\n", 1, "unterminated text"},
      {"STRING 1 \"abc\\\"\n", 1, "unterminated text"},
      {"STRING 1 \"a\\qb\"\n", 1, "unknown escape"},
      {"STRING 1 \"a\" b\n", 1, "after the closing quote"},
      {"STRING 1 \"a\x01\"\n", 1, "control character"},
      {"STRING 1 \"\xC3\"\n", 1, "not valid UTF-8"},
      {"STRING 1 \"\xC0\xAF\"\n", 1, "not valid UTF-8"},      // overlong '/'
      {"STRING 1 \"\xED\xA0\x80\"\n", 1, "not valid UTF-8"},  // surrogate
      {"STRING 7 \"a\"\n# x\nSTRING 7 \"b\"\n", 3,
       "duplicate string ID 7 (first defined at line 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    RescompRun run = RunRescomp(root, c.source);
    EXPECT_EQ(run.status, 1);
    const std::string where = root.Host("src.txt") + ":" + std::to_string(c.line) + ": ";
    // rfind with position 0 matches only at the start, so the message has to open with the file
    // and line.
    EXPECT_EQ(run.err.rfind(where, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(run.output) << "no output after an error";
  }
}

// ICON: a PNG beside the source becomes an icon's packed DIB, its colour
// rows bottom-up, then the AND mask (1 where the PNG is transparent).
TEST(ResourceCompiler, CompilesAnIconFromAPng) {
  tavo_test::TestRoot root;
  std::filesystem::copy_file(std::string(TAVO_SOURCE_DIR) + "/samples/res/sheet_icon.png",
                             root.Host("sheet_icon.png"));
  RescompRun run = RunRescomp(root, "STRING 1 \"x\"\nICON 64082 \"sheet_icon.png\"\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(run.output);
  auto file = Parse(*run.output);
  ASSERT_TRUE(file);
  // Icons are stored under type 3 with the ID from the source and the neutral language.
  const platform::res::ResourceEntry* icon = file->FindExact(3, 64082, 0);
  ASSERT_NE(icon, nullptr);
  const std::span<const uint8_t> p = file->Payload(*icon);
  BITMAPINFOHEADER h{};
  ASSERT_GE(p.size(), sizeof h);
  std::memcpy(&h, p.data(), sizeof h);
  EXPECT_EQ(h.biWidth, 32);
  EXPECT_EQ(h.biHeight, 64);  // colour rows and mask rows
  EXPECT_EQ(h.biBitCount, 32);
  // A colour row is 32 pixels of 4 bytes, 128 in all, and a mask row is 32 bits, or 4 bytes. With
  // the 40-byte header the payload comes to 40 + 4096 + 128 = 4264 bytes.
  const size_t colour_bytes = 32 * 4 * 32, mask_stride = 4;
  ASSERT_EQ(p.size(), sizeof h + colour_bytes + mask_stride * 32);
  const uint8_t* colour = p.data() + sizeof h;
  const uint8_t* mask = colour + colour_bytes;
  // The picture's top-left corner is transparent: mask bit set, colour
  // black. Its body at (5, 16) is opaque grey (176, 180, 188).
  const size_t top = 31;
  // Rows run from the bottom up, so the picture's top row is the last, index 31. Within a mask
  // byte the leftmost pixel is the highest bit, so 0x80 is column 0 and 0x80 >> 5 is column 5.
  EXPECT_EQ(mask[top * mask_stride] & 0x80, 0x80);
  EXPECT_EQ(colour[top * 128 + 0], 0);
  // Row 16 from the top is row 15 from the bottom, so the pixel at column 5 starts 15 * 128 + 20 =
  // 1940 bytes into the colour rows.
  const size_t body_row = 31 - 16;
  EXPECT_EQ(mask[body_row * mask_stride] & (0x80 >> 5), 0);
  const uint8_t* body = colour + body_row * 128 + 5 * 4;
  // The bytes are stored as blue, green, red, so the grey appears in reverse order.
  EXPECT_EQ((std::vector<uint8_t>{body[0], body[1], body[2]}), (std::vector<uint8_t>{188, 180, 176}));

  struct Case {
    const char* source;
    const char* message;
  };
  // The src.txt row points the compiler at its own source, a file that opens but is not a PNG; the
  // message has to name it.
  const Case cases[] = {
      {"ICON 5\n", "expected quoted text"},
      {"ICON 0 \"sheet_icon.png\"\n", "icon ID below 1"},
      {"ICON 5 \"\"\n", "empty file name"},
      {"ICON 5 \"missing.png\"\n", "cannot open"},
      {"ICON 5 \"src.txt\"\n", "src.txt"},
      {"ICON 5 \"sheet_icon.png\"\nICON 5 \"sheet_icon.png\"\n", "duplicate icon ID 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    RescompRun bad = RunRescomp(root, c.source);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
    EXPECT_FALSE(bad.output);
  }
}

TEST(ResourceCompiler, BuildsTheFixtureLibrary) {
  // Compiled at build time by tavo_add_resource from tests/data/res.
  tavo_test::TestRoot root;
  // copy_file does not create folders, so the target folder has to exist first.
  std::filesystem::create_directories(root.Host("c/drivers"));
  std::filesystem::copy_file(TAVO_TEST_RES_FILE, root.Host("c/drivers/tavo_us.res"));
  // The file ends in .res and loads all the same, so the content and not the extension makes it a
  // resource library.
  HMODULE h = LoadLibraryW(u"C:\\drivers\\tavo_us.res");
  ASSERT_NE(h, nullptr) << GetLastError();
  WCHAR buf[64];
  EXPECT_EQ(LoadStringW(h, 153, buf, 64), 2);
  EXPECT_EQ(std::u16string(buf), u"mm");
  EXPECT_GT(LoadStringW(h, 154, buf, 64), 0);
  EXPECT_EQ(std::u16string(buf), u"inch");
  EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace
