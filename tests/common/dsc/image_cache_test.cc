// The description image cache: cache-file names, the in-process list, the
// cache file's freshness, damaged cache files, failed writes, the
// FileVersion agreement and two processes sharing one cache file.
#include "common/dsc/image_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/dsc/desc_parser.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/sys_locks.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/system/sysinfo.h"
#include "tests/support/demo_context.h"
#include "tests/support/demo_printer.h"
#include "tests/support/image_dump.h"
#include "tests/support/test_root.h"

namespace {

using Bytes = std::vector<BYTE>;

constexpr char16_t kData[] = u"C:\\drv\\TAVODEMO.DSC";
constexpr char kDataHost[] = "c/drv/TAVODEMO.DSC";
constexpr char kCacheHost[] = "c/drv/TAVODEMO.BCS";

std::string Reference() { return stg_testing::DemoDescriptionText(); }

// A small description of the given FileVersion and paper default.
std::string Small(const std::string& version, const std::string& paper = "TDMPAPERSIZE_A4") {
  return "*FileVersion: " + version +
         "\n*OpenUI *TVX_IDC_PRESET_CHOICE_PAPERSIZE: PickPage\n"
         "*TVX_IDC_PRESET_CHOICE_PAPERSIZE " +
         paper +
         ": \"paper\"\n"
         "*CloseUI: *TVX_IDC_PRESET_CHOICE_PAPERSIZE\n";
}

Bytes OffsetForm(const std::string& text) {
  std::unique_ptr<DscParseTree, void (*)(DscParseTree*)> tree(
      DscParseText(reinterpret_cast<const BYTE*>(text.data()), text.size()), DscFreeParseTree);
  EXPECT_NE(tree, nullptr);
  size_t size = 0;
  BYTE* image = tree ? DscBuildImage(*tree, &size) : nullptr;
  if (image == nullptr) return {};
  Bytes bytes(image, image + size);
  GlobalFree(image);
  return bytes;
}

std::string Dump(const DscImage* image) { return tavo_test::ImageDump(image).Run(); }

// The dump of an image compiled from text, for comparison.
std::string DumpOf(const std::string& text) {
  Bytes bytes = OffsetForm(text);
  DscImage* image = DscFixupImage(bytes.data(), bytes.size());
  EXPECT_NE(image, nullptr);
  return image != nullptr ? Dump(image) : "";
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Sets a file's last-write time (100-ns units).
void SetWriteTime(LPCWSTR path, uint64_t time) {
  HANDLE h =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME ft{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);
}

constexpr uint64_t kSecond = 10000000;
constexpr uint64_t kTextTime = 133000000000000000ull;

class ImageCache : public ::testing::Test {
 protected:
  void SetUp() override {
    DscPurgeImageCache();
    // The module keeps its global-mutex handle; one opened by an earlier
    // test lives in that test's removed machine root and guards nothing.
    EnvFreeCacheLocks();
  }
  void TearDown() override {
    DscPurgeImageCache();
    EnvFreeCacheLocks();
    platform::test::ClearFileFaults();
  }

  void WriteData(const std::string& text, uint64_t time = kTextTime) {
    root_.WriteHostFile(kDataHost, text);
    SetWriteTime(kData, time);
  }
  void WriteCache(const std::string& bytes, uint64_t time) {
    root_.WriteHostFile(kCacheHost, bytes);
    SetWriteTime(u"C:\\drv\\TAVODEMO.BCS", time);
  }
  std::string Cache() const {
    return root_.HostExists(kCacheHost) ? root_.ReadHostFile(kCacheHost) : std::string("<none>");
  }
  // Names in the data file's folder.
  std::vector<std::string> Folder() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(u"C:\\drv\\*", &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(Utf16ToUtf8(found.cFileName));
    while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
  }

  tavo_test::TestRoot root_;
};

TEST(ImageCacheName, ExtensionOfTheFileNameOnly) {
  struct Case {
    std::u16string path;
    std::u16string name;  // empty: refused
  };
  const std::u16string long_name(250, u'x');
  const Case cases[] = {
      {u"C:\\drv\\TAVODEMO.DSC", u"C:\\drv\\TAVODEMO.BCS"},
      {u"C:\\DRV.X\\TAVO", u"C:\\DRV.X\\TAVO.BCS"},  // never C:\DRV.BCS
      {u"C:\\drv\\a.b.dsc", u"C:\\drv\\a.b.BCS"},
      {u"C:\\drv\\x.", u"C:\\drv\\x.BCS"},
      {u"TAVO", u"TAVO.BCS"},
      {u"C:TAVO.DSC", u"C:TAVO.BCS"},
      {u"C:\\drv\\", u""},
      {u"C:\\" + long_name + u".DSC", u"C:\\" + long_name + u".BCS"},  // 257 characters
      {u"C:\\" + long_name + u"yyyy", u""},                            // 262 characters
      // A data file with the cache's own extension has no cache name.
      {u"C:\\drv\\TAVODEMO.BCS", u""},
      {u"C:\\drv\\tavodemo.bcs ", u""},  // the space is not part of the name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    WCHAR out[kDscCacheNameChars] = {u'?'};
    BOOL ok = DscGetBinaryCacheName(out, kDscCacheNameChars, c.path.c_str());
    EXPECT_EQ(ok != FALSE, !c.name.empty());
    if (ok) {
      EXPECT_EQ(std::u16string(out), c.name);
    }
  }
}

TEST_F(ImageCache, ADataFileWithTheCacheExtensionIsNeverOverwritten) {
  const std::string text = Reference();
  root_.WriteHostFile("c/drv/PRINTER.BCS", text);
  DscImage* image = DscGetImageForFile(nullptr, u"C:\\drv\\PRINTER.BCS");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(root_.ReadHostFile("c/drv/PRINTER.BCS"), text);
  DscPurgeImageCache();
  ASSERT_NE(DscGetImageForFile(nullptr, u"C:\\drv\\PRINTER.BCS"), nullptr);
  EXPECT_EQ(root_.ReadHostFile("c/drv/PRINTER.BCS"), text);
}

TEST_F(ImageCache, CompilesOnceWritesTheCacheFileAndKeysOnTheFullPath) {
  WriteData(Reference());
  DscImage* first = DscGetImageForFile(nullptr, kData);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Cache(), AsString(OffsetForm(Reference())));
  EXPECT_EQ(Dump(first), DumpOf(Reference()));

  // The list answers without the files, under any case of the same path.
  root_.WriteHostFile(kDataHost, Small("\"other\""));
  EXPECT_EQ(DscGetImageForFile(nullptr, kData), first);
  EXPECT_EQ(DscGetImageForFile(nullptr, u"c:\\DRV\\tavodemo.dsc"), first);
  EXPECT_EQ(DscCacheFind(u"C:\\Drv\\TavoDemo.Dsc"), first);

  // The same file name in another folder is another printer's description.
  root_.WriteHostFile("c/drv2/TAVODEMO.DSC", Small("\"2.0\""));
  DscImage* second = DscGetImageForFile(nullptr, u"C:\\drv2\\TAVODEMO.DSC");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(Dump(second), DumpOf(Small("\"2.0\"")));
  // A short path enters the list too.
  root_.WriteHostFile("c/A.DSC", Small("\"3\""));
  DscImage* short_path = DscGetImageForFile(nullptr, u"C:\\A.DSC");
  ASSERT_NE(short_path, nullptr);
  EXPECT_EQ(DscCacheFind(u"C:\\A.DSC"), short_path);
}

// A cache file is used when it is not older than the data file. To tell a
// used cache file from a compile, it holds another (valid) description of
// the same FileVersion.
TEST_F(ImageCache, FreshnessByFileTime) {
  struct Case {
    const char* name;
    int64_t cache_offset;  // seconds relative to the data file
    bool used;
  };
  const Case cases[] = {
      {"equal times", 0, true}, {"newer", 5, true}, {"a second older", -1, false}};
  const std::string text = Small("\"1.0\"", "TDMPAPERSIZE_A4");
  const std::string other = Small("\"1.0\"", "TDMPAPERSIZE_A3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DscPurgeImageCache();
    WriteData(text);
    WriteCache(AsString(OffsetForm(other)), kTextTime + c.cache_offset * int64_t{kSecond});
    DscImage* image = DscGetImageForFile(nullptr, kData);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Dump(image), DumpOf(c.used ? other : text));
    // A stale cache file is replaced by the compile's.
    EXPECT_EQ(Cache(), AsString(OffsetForm(c.used ? other : text)));
  }
}

// Damaged or disagreeing cache files are deleted and the data file is
// compiled (and a new cache file written); one that agrees is used.
TEST_F(ImageCache, DamagedCacheFilesAreRejectedAndRecompiled) {
  const std::string text = Reference();
  const Bytes good = OffsetForm(text);
  ASSERT_GT(good.size(), kDscHeaderSize + 64);
  auto patched = [&](size_t at, uint64_t value) {
    Bytes b = good;
    DscStore<uint64_t>(b.data() + at, value);
    return AsString(b);
  };
  std::string header_only(kDscHeaderSize, '\0');
  DscStore<uint32_t>(header_only.data() + 32, kDscHeaderSize);
  Bytes other_version = good;
  std::memcpy(other_version.data(), u"\"7.71\"", 12);
  Bytes same_version = OffsetForm(Small("7.70"));
  struct Case {
    const char* name;
    std::string cache;
    bool used;
  };
  const Case cases[] = {
      {"truncated", AsString(good).substr(0, good.size() - 100), false},
      {"truncated with its size field fixed",
       [&] {
         std::string s = AsString(good).substr(0, good.size() - 100);
         DscStore<uint32_t>(s.data() + 32, static_cast<uint32_t>(s.size()));
         return s;
       }(),
       false},
      {"only a header", header_only, false},
      {"node list outside the file", patched(kDscHdrNodeList, good.size() + 64), false},
      {"rule list into the header", patched(kDscHdrRules, 64), false},
      {"another FileVersion", AsString(other_version), false},
      {"garbage", std::string(good.size(), '\x5a'), false},
      {"the same FileVersion", AsString(same_version), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DscPurgeImageCache();
    WriteData(text);
    WriteCache(c.cache, kTextTime + kSecond);
    DscImage* image = DscGetImageForFile(nullptr, kData);
    ASSERT_NE(image, nullptr);
    if (c.used) {
      EXPECT_EQ(Dump(image), DumpOf(Small("7.70")));
      EXPECT_EQ(Cache(), c.cache);
    } else {
      EXPECT_EQ(Dump(image), DumpOf(text));
      EXPECT_EQ(Cache(), AsString(good));
    }
  }
  // FileVersions that differ in letter case only agree.
  DscPurgeImageCache();
  WriteData(Small("v7.70"));
  const std::string upper = AsString(OffsetForm(Small("V7.70", "TDMPAPERSIZE_A3")));
  WriteCache(upper, kTextTime + kSecond);
  DscImage* image = DscGetImageForFile(nullptr, kData);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Dump(image), DumpOf(Small("V7.70", "TDMPAPERSIZE_A3")));
  EXPECT_EQ(Cache(), upper);
}

// The model's FileVersion must agree with the text's for a cache file to be
// used or written.
TEST_F(ImageCache, ModelFileVersionGatesTheCacheFile) {
  const std::string text = Small("\"v7.70\"");
  auto ws = std::make_unique<StgWorkspace>();
  ws->use_mutex = TRUE;
  StgModelInfo model{};
  StgContext ctx{};
  ctx.model = &model;
  ctx.ws = ws.get();
  struct Case {
    const char* model_version;
    bool cache_written;
  };
  const Case cases[] = {
      {"\"v7.70\"", true}, {"\"V7.70\"", true}, {"\"v7.7\"", false}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model_version != nullptr ? c.model_version : "none");
    DscPurgeImageCache();
    DeleteFileW(u"C:\\drv\\TAVODEMO.BCS");
    WriteData(text);
    model.file_version = c.model_version;
    ASSERT_NE(DscGetImageForFile(&ctx, kData), nullptr);
    EXPECT_EQ(root_.HostExists(kCacheHost), c.cache_written);
  }
  // A fresh, valid cache file is not used while the model disagrees: it is
  // deleted and the compile does not write a new one.
  DscPurgeImageCache();
  WriteData(text);
  WriteCache(AsString(OffsetForm(Small("\"v7.70\"", "TDMPAPERSIZE_A3"))), kTextTime);
  model.file_version = "\"6.00\"";
  DscImage* image = DscGetImageForFile(&ctx, kData);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Dump(image), DumpOf(text));
  EXPECT_FALSE(root_.HostExists(kCacheHost));
}

// A cache write that fails leaves neither a cache file (not even the stale
// one it was to replace) nor a temporary; a compile whose write fails still
// gives its image.
TEST_F(ImageCache, FailedWriteLeavesNoFile) {
  struct Case {
    const char* name;
    void (*inject)(const tavo_test::TestRoot& root);
  };
  const Case cases[] = {
      {"disk full",
       [](const tavo_test::TestRoot&) { platform::test::FailNextWrites(1, ERROR_DISK_FULL); }},
      {"temporary not created",
       [](const tavo_test::TestRoot&) {
         platform::test::FailNextCreateFiles(1, ERROR_ACCESS_DENIED);
       }},
  };
  const std::string text = Small("\"1.0\"");
  const Bytes bytes = OffsetForm(text);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteData(text);
    WriteCache("stale", kTextTime - kSecond);
    ASSERT_EQ(Folder().size(), 2u);
    c.inject(root_);
    SetLastError(NO_ERROR);
    EXPECT_FALSE(DscWriteBinaryCache(bytes.data(), bytes.size(), kData));
    EXPECT_NE(GetLastError(), static_cast<DWORD>(NO_ERROR));
    platform::test::ClearFileFaults();
    EXPECT_EQ(Folder(), std::vector<std::string>{"TAVODEMO.DSC"});
  }
  // The rename cannot replace a folder of the cache file's name.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\drv\\TAVODEMO.BCS", nullptr));
  EXPECT_FALSE(DscWriteBinaryCache(bytes.data(), bytes.size(), kData));
  EXPECT_EQ(Folder(), (std::vector<std::string>{"TAVODEMO.BCS", "TAVODEMO.DSC"}));
  ASSERT_TRUE(RemoveDirectoryW(u"C:\\drv\\TAVODEMO.BCS"));

  platform::test::FailNextWrites(-1, ERROR_DISK_FULL);
  DscImage* image = DscCompileImage(nullptr, kData, TRUE);
  platform::test::ClearFileFaults();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Dump(image), DumpOf(text));
  DscFreeImage(image);
  EXPECT_EQ(Folder(), std::vector<std::string>{"TAVODEMO.DSC"});
  // Without faults the same compile writes the file.
  ASSERT_NE(DscGetImageForFile(nullptr, kData), nullptr);
  EXPECT_EQ(Cache(), AsString(bytes));
}

// The temporaries a killed or failed writer left beside the cache file go
// at the next write once they are a minute old; a young one may be another
// writer's at work, and names that are not the writer's are not touched.
TEST_F(ImageCache, AWriteRemovesTheTemporariesAKilledWriterLeft) {
  const std::string text = Small("\"1.0\"");
  const Bytes bytes = OffsetForm(text);
  WriteData(text);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t now_ticks = uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime;
  struct Left {
    const char* name;
    uint64_t age_seconds;
    bool stays;
  } left[] = {
      {"BCS1A2F.TMP", 120, false}, {"bcs00ff.tmp", 61, false},
      {"BCS7777.TMP", 5, true},  // young: maybe a writer at work
      {"BCSXYZW.TMP", 120, true},  {"BCS12345.TMP", 120, true},
      {"ABC1234.TMP", 120, true},
  };
  for (const Left& l : left) {
    root_.WriteHostFile(std::string("c/drv/") + l.name, "left");
    SetWriteTime(Utf8ToUtf16(std::string("C:\\drv\\") + l.name).c_str(),
                 now_ticks - l.age_seconds * kSecond);
  }
  ASSERT_TRUE(DscWriteBinaryCache(bytes.data(), bytes.size(), kData));
  EXPECT_EQ(Cache(), AsString(bytes));
  for (const Left& l : left) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(root_.HostExists(std::string("c/drv/") + l.name), l.stays);
  }
}

// Two processes: each child compiles or loads under the global mutex; the
// file they leave is the compile's, and a later process loads it instead of
// compiling (the file is not replaced).
TEST_F(ImageCache, SharedBetweenProcesses) {
  const std::string text = Reference();
  WriteData(text);
  const std::string want = DumpOf(text);
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      DscImage* image = DscGetImageForFile(nullptr, kData);
      _exit(image != nullptr && Dump(image) == want ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ASSERT_EQ(Cache(), AsString(OffsetForm(text)));
  struct stat before {};
  ASSERT_EQ(stat(root_.Host(kCacheHost).c_str(), &before), 0);
  // This process has nothing in its list: it loads the children's file.
  DscImage* image = DscGetImageForFile(nullptr, kData);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Dump(image), want);
  struct stat after {};
  ASSERT_EQ(stat(root_.Host(kCacheHost).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Context creation's step: the printer's data file through the spooler.
TEST_F(ImageCache, ContextStepAttachesThePrintersImage) {
  HANDLE h = stg_testing::InstallPrinter(
      {.name = u"Demo", .port = u"FILE:", .data_text = Small("\"1.0\"")});
  ASSERT_NE(h, nullptr);
  WCHAR* file = DscGetDataFileName(h);
  ASSERT_NE(file, nullptr);

  auto ws = std::make_unique<StgWorkspace>();
  StgContext ctx{};
  ctx.printer = h;
  ctx.ws = ws.get();
  EXPECT_TRUE(DscContextGetImage(&ctx));
  ASSERT_NE(ctx.image, nullptr);
  EXPECT_EQ(Dump(ctx.image), DumpOf(Small("\"1.0\"")));
  EXPECT_EQ(DscCacheFind(file), ctx.image);
  GlobalFree(file);

  StgContext no_printer{};
  no_printer.ws = ws.get();
  EXPECT_FALSE(DscContextGetImage(&no_printer));
  EXPECT_EQ(no_printer.image, nullptr);
  ClosePrinter(h);
}

// The demo printer's description carries the model's FileVersion, so its
// first context writes the cache file and a later process's first context
// loads it instead of compiling. A later process is played by emptying the
// process's image list and context cache. The cache file is marked (one
// option text changed) so that an image read from it tells itself apart
// from a compile.
class DemoPrinterCache : public stg_testing::DemoContextTest {
 protected:
  void SetUp() override {
    stg_testing::DemoContextTest::SetUp();
    WCHAR* data = DscGetDataFileName(printer_);
    ASSERT_NE(data, nullptr);
    WCHAR name[kDscCacheNameChars];
    ASSERT_TRUE(DscGetBinaryCacheName(name, kDscCacheNameChars, data));
    GlobalFree(data);
    cache_ = name;
  }

  Bytes ReadCache() const {
    Bytes bytes(8 << 20);
    DWORD read = 0;
    HANDLE h = CreateFileW(cache_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    EXPECT_TRUE(ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
    CloseHandle(h);
    bytes.resize(read);
    return bytes;
  }
  void WriteCache(const Bytes& bytes) const {
    HANDLE h = CreateFileW(cache_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(h);
  }
  // A context of the demo printer in a process that has no image yet.
  StgContext* ContextOfANewProcess() {
    StgResetContextCache();
    DscPurgeImageCache();
    StgContext* ctx = StgCreateContext(printer_, printer_, nullptr, 0);
    EXPECT_NE(ctx, nullptr);
    if (ctx != nullptr) {
      EXPECT_NE(ctx->image, nullptr);
    }
    return ctx;
  }

  std::u16string cache_;
};

Bytes Marked(Bytes bytes, const std::string& from, const std::string& to) {
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(from + '\0');
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) std::memcpy(bytes.data() + at, to.data(), to.size());
  return bytes;
}

TEST_F(DemoPrinterCache, TheNextProcessLoadsTheCacheFile) {
  const Bytes written = ReadCache();
  ASSERT_EQ(written, OffsetForm(Reference()));
  const Bytes marked = Marked(written, "Not installed", "NOT INSTALLED");
  WriteCache(marked);

  StgContext* ctx = ContextOfANewProcess();
  ASSERT_NE(ctx, nullptr);
  // The image is the marked file's, fixed up.
  Bytes copy = marked;
  ASSERT_NE(DscFixupImage(copy.data(), copy.size()), nullptr);
  EXPECT_EQ(Dump(ctx->image), Dump(reinterpret_cast<const DscImage*>(copy.data())));
  EXPECT_NE(Dump(ctx->image).find("NOT INSTALLED"), std::string::npos);
  EXPECT_EQ(DscImageFileVersion(ctx->image), std::u16string(u"7.70"));
  // Loading leaves the file as it was.
  EXPECT_EQ(ReadCache(), marked);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(DemoPrinterCache, ACacheFileOfAnotherFileVersionIsReplacedByACompile) {
  const Bytes written = ReadCache();
  ASSERT_FALSE(written.empty());
  Bytes other = Marked(written, "Not installed", "NOT INSTALLED");
  std::memcpy(other.data(), u"7.71", 8);
  WriteCache(other);

  StgContext* ctx = ContextOfANewProcess();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(Dump(ctx->image), DumpOf(Reference()));
  EXPECT_EQ(Dump(ctx->image).find("NOT INSTALLED"), std::string::npos);
  // The compile wrote its own cache file in place of the other one.
  EXPECT_EQ(ReadCache(), written);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(ImageCache, MissingDataFileGivesNoImage) {
  EXPECT_EQ(DscGetImageForFile(nullptr, u"C:\\drv\\NONE.DSC"), nullptr);
  EXPECT_EQ(DscCacheFind(u"C:\\drv\\NONE.DSC"), nullptr);
  EXPECT_EQ(DscGetImageForFile(nullptr, nullptr), nullptr);
  EXPECT_EQ(DscGetImage(nullptr), nullptr);
}

}  // namespace
