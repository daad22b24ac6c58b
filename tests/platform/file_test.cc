#include "platform/files/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/refused_folder.h"
#include "platform/files/sync_switch.h"
#include "platform/files/state_file.h"
#include "tests/support/test_root.h"

namespace {

using platform::LiveHandleCount;

// Security attributes and the template handle are null here, so a test that needs others calls
// CreateFileW itself. The result may be INVALID_HANDLE_VALUE; a handle that did open belongs to
// the caller, and forgetting to close it fails the test in TearDown.
HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition,
            DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, attributes, nullptr);
}

// True only when the call succeeds and takes all the bytes, so a short write counts as a failure
// too.
bool Put(HANDLE h, std::string_view bytes) {
  DWORD written = 0;
  return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// Makes a single ReadFile call, so the result may be shorter than max. A failed read returns a
// marker text instead of an empty string, because an empty string already means a successful read
// at the end of the file.
std::string Get(HANDLE h, DWORD max = 4096) {
  std::string buf(max, '\0');
  DWORD got = 0;
  if (!ReadFile(h, buf.data(), max, &got, nullptr)) return "<read failed>";
  // Cuts the buffer to what was read: 6 bytes read with max 100 give a string of length 6, not 94
  // trailing zeros.
  buf.resize(got);
  return buf;
}

// Names in a host folder, sorted; shows leftover temporaries.
std::vector<std::string> HostListing(const std::string& dir) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, the same as an empty folder.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  // readdir promises no order. The sort compares bytes, so capitals come before small letters;
  // that is why the expected lists put "FINAL.txt" before "moved".
  std::sort(names.begin(), names.end());
  return names;
}

// Joins the two halves into one count of 100 ns units. The high half is widened before the shift,
// since shifting a 32-bit value by 32 is undefined. High 1 and low 5 give 4294967301.
uint64_t Ticks(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Sets the access time and the last-write time to the same value, which
// LastWriteTimeKeepsFullPrecision relies on for both. A failing ASSERT here only leaves this
// helper; the calling test goes on.
void SetHostMtime(const std::string& host, time_t sec, long nsec) {
  timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
}

// Gives each test its own root folder and a check for leaked handles. GoogleTest builds a new
// fixture object for each test, so files do not carry over between tests.
class FileTest : public ::testing::Test {
 protected:
  // Takes the count as it stands instead of assuming zero, so handles held elsewhere in the
  // process do not matter.
  void SetUp() override { handles_at_start_ = LiveHandleCount(); }
  void TearDown() override {
    // A test that stops early at an ASSERT may leave a fault armed, which could then strike a
    // later test in the same process.
    platform::test::ClearFileFaults();
    EXPECT_EQ(LiveHandleCount(), handles_at_start_) << "a handle leaked";
  }

  // Creates a file through the host (folders included).
  void HostFile(const std::string& rel, const std::string& bytes) {
    root_.WriteHostFile(rel, bytes);
  }

  // Writes a whole file through CreateFileW.
  void WriteWin(const std::u16string& path, std::string_view bytes) {
    // Share mode 0 means the open fails if another handle to the file is still live. CREATE_ALWAYS
    // drops old content, so the file ends up holding exactly the given bytes. The handle is closed
    // before returning, so callers can open the file again in whatever mode they like.
    HANDLE h = Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_TRUE(Put(h, bytes));
    EXPECT_TRUE(CloseHandle(h));
  }

  tavo_test::TestRoot root_;
  size_t handles_at_start_ = 0;
};

// Runs each creation disposition against a missing and an existing file, and checks the handle,
// the last error and the content left on the host. CREATE_ALWAYS and OPEN_ALWAYS succeed on an
// existing file yet report ERROR_ALREADY_EXISTS, so the last error carries information even when
// the open works.
TEST_F(FileTest, DispositionsOnMissingAndExistingFiles) {
  struct Case {
    const char* name;
    bool exists;
    DWORD disposition;
    bool opens;
    DWORD error;                       // last error after the call
    // An empty string here is a file of length zero, which differs from nullopt: "create new,
    // missing" must leave an empty file, "open existing, missing" must leave none.
    std::optional<std::string> after;  // content afterwards; nullopt = no file
  };
  const Case cases[] = {
      {"create new, missing", false, CREATE_NEW, true, ERROR_SUCCESS, ""},
      {"create new, existing", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {"create always, missing", false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
      {"create always, existing", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"open existing, missing", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, std::nullopt},
      {"open existing, existing", true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
      {"open always, missing", false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {"open always, existing", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {"truncate, missing", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, std::nullopt},
      {"truncate, existing", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
      {"disposition 0", true, 0, false, ERROR_INVALID_PARAMETER, "old"},
      {"disposition 6", false, 6, false, ERROR_INVALID_PARAMETER, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from a known state, as the one before may have left a file. The result is
    // ignored because there may be nothing to remove.
    std::remove(root_.Host("c/f.txt").c_str());
    if (c.exists) HostFile("c/f.txt", "old");
    // An arbitrary value that no case expects. Where ERROR_SUCCESS is expected, it proves that a
    // successful open resets the last error instead of leaving the old one.
    SetLastError(12345);
    HANDLE h = Open(u"C:\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    // Read before CloseHandle, which could replace the value.
    EXPECT_EQ(GetLastError(), c.error);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    EXPECT_EQ(root_.HostExists("c/f.txt"), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(root_.ReadHostFile("c/f.txt"), *c.after);
    }
  }
}

// Covers opens that must fail before they touch a file. A missing parent folder and a file in the
// place of a folder both give ERROR_PATH_NOT_FOUND, while characters that no name may hold give
// ERROR_INVALID_NAME.
TEST_F(FileTest, PathAndArgumentErrors) {
  HostFile("c/dir/file.txt", "x");
  struct Case {
    const char* name;
    const char16_t* path;
    DWORD access;
    DWORD disposition;
    DWORD error;
  };
  const Case cases[] = {
      {"missing folder", u"C:\\nodir\\f.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"create in missing folder", u"C:\\nodir\\f.txt", GENERIC_WRITE, CREATE_ALWAYS,
       ERROR_PATH_NOT_FOUND},
      {"a file used as folder", u"C:\\dir\\file.txt\\x", GENERIC_READ, OPEN_EXISTING,
       ERROR_PATH_NOT_FOUND},
      {"bad character", u"C:\\dir\\a|b", GENERIC_WRITE, CREATE_ALWAYS, ERROR_INVALID_NAME},
      {"wildcard", u"C:\\dir\\*.txt", GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_NAME},
      {"empty path", u"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"null path", nullptr, GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"a folder", u"C:\\dir", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"truncate without write", u"C:\\dir\\file.txt", GENERIC_READ, TRUNCATE_EXISTING,
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls the API directly because Open takes a std::u16string, which cannot be built from the
    // null path in one of the cases.
    HANDLE h = CreateFileW(c.path, c.access, 0, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // The refused TRUNCATE_EXISTING must not have emptied the file, nor may the refused
  // CREATE_ALWAYS have made the missing folder.
  EXPECT_EQ(root_.ReadHostFile("c/dir/file.txt"), "x");
  EXPECT_FALSE(root_.HostExists("c/nodir"));
}

// Lookups ignore case in folders as well as in file names, while a name that is new is stored on
// the host as the caller spelled it.
TEST_F(FileTest, ExistingNamesMatchWithoutCaseAndNewNamesKeepTheirCase) {
  HostFile("c/Data/Printer.INI", "ini");
  HANDLE h = Open(u"c:\\DATA\\printer.ini", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Get(h), "ini");
  CloseHandle(h);
  // On a host that tells case apart, a plain exclusive create would succeed and leave two files
  // that differ only in case. CREATE_NEW therefore has to find Printer.INI first.
  EXPECT_EQ(Open(u"C:\\data\\PRINTER.ini", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

  WriteWin(u"C:\\DATA\\NewName.Txt", "new");
  // The new file lies in the existing "Data" although the path said "DATA", and it keeps its own
  // mixed case.
  EXPECT_EQ(HostListing(root_.Host("c/Data")),
            (std::vector<std::string>{"NewName.Txt", "Printer.INI"}));
}

TEST_F(FileTest, DriveRootsExistOnAFreshMachine) {
  EXPECT_EQ(GetFileAttributesW(u"D:\\"), FILE_ATTRIBUTE_DIRECTORY);
  WriteWin(u"C:\\top.txt", "t");
  EXPECT_EQ(root_.ReadHostFile("c/top.txt"), "t");
}

// One handle goes through the whole test, so each expected value depends on the position the steps
// before it left. Take care when inserting or moving a step.
TEST_F(FileTest, ReadWriteAndSeek) {
  HANDLE h = Open(u"C:\\rw.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Put(h, "hello world"));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_EQ(Get(h, 5), "hello");
  EXPECT_EQ(Get(h, 100), " world");  // short read at the end
  EXPECT_EQ(Get(h, 100), "");        // at the end: success, nothing read

  // The file has 11 bytes, so 5 before the end is 6, and 2 further on is 8. Going back 100 from
  // there would give -92, which is refused.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_CURRENT), 8u);
  EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Bytes 8 to 10 of "hello world".
  EXPECT_EQ(Get(h), "rld");  // failed seeks left the position at 8

  // Writing past the end fills the gap with zeros.
  EXPECT_EQ(SetFilePointer(h, 20, nullptr, FILE_BEGIN), 20u);
  // The old end is 11 and the write starts at 20, so bytes 11 to 19 become nine zeros and the size
  // grows to 21.
  ASSERT_TRUE(Put(h, "X"));
  // Starts at 99 so that the zero checked below must have been written by the call.
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 21u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(root_.ReadHostFile("c/rw.bin"),
            std::string("hello world") + std::string(9, '\0') + "X");

  // Cut at the position.
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  // The current position becomes the new size, so this cuts the file from 21 bytes to 5.
  EXPECT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 5);
  EXPECT_TRUE(FlushFileBuffers(h));

  // Positions past 4 GiB need the high part; without it they are refused.
  LONG move_high = 1;
  // With a high part of 1 the target is 4294967296 + 16. The call returns the low half, 16, and
  // writes the high half back to move_high. Moving the position alone does not make the file
  // longer.
  EXPECT_EQ(SetFilePointer(h, 16, &move_high, FILE_BEGIN), 16u);
  EXPECT_EQ(move_high, 1);
  // Without a high part the distance is a signed 32-bit number: this is one byte before the start,
  // not position 4294967295.
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // From 4294967312 this would lead to 6442450959, which does not fit in the 32-bit result, and
  // there is no high part to take the rest.
  EXPECT_EQ(SetFilePointer(h, 0x7fffffff, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(h);
}

// Checks that the access asked for at the open, not the state of the file, decides what a handle
// may do later. The cases share one file, and each that may write adds one byte to it.
TEST_F(FileTest, HandleRightsLimitTheOperations) {
  HostFile("c/r.txt", "abc");
  struct Case {
    const char* name;
    DWORD access;
    bool can_read;
    bool can_write;
  };
  const Case cases[] = {
      {"read", GENERIC_READ, true, false},
      {"write", GENERIC_WRITE, false, true},
      {"all", GENERIC_ALL, true, true},
      {"attributes only", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An access of 0 still yields a usable handle, one that can only be asked about the file.
    HANDLE h = Open(u"C:\\r.txt", c.access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[4];
    DWORD n = 0;
    EXPECT_EQ(ReadFile(h, buf, 1, &n, nullptr) != FALSE, c.can_read);
    if (!c.can_read) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // Moves to the end so that a permitted write appends. Reading has already moved the position
    // in some cases, so without this the final content would depend on the case.
    SetFilePointer(h, 0, nullptr, FILE_END);
    EXPECT_EQ(WriteFile(h, "d", 1, &n, nullptr) != FALSE, c.can_write);
    if (!c.can_write) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
      EXPECT_FALSE(SetEndOfFile(h));
      EXPECT_FALSE(FlushFileBuffers(h));
      // A value other than zero, since SetFileTime succeeds on zero without changing a thing, and
      // the refusal has to come from the missing right.
      FILETIME ft{1, 1};
      EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &ft));
    }
    // Size and information need no data rights.
    EXPECT_NE(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
  }
  // "abc" plus one "d" each from the "write" and "all" cases; the two refused writes added
  // nothing.
  EXPECT_EQ(root_.ReadHostFile("c/r.txt"), "abcdd");
}

// An open is checked in both directions: the share mode of the first handle must allow the access
// of the second, and the share mode of the second must allow the access the first already has.
TEST_F(FileTest, ShareModesBetweenHandles) {
  constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE;
  constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  struct Case {
    const char* name;
    DWORD access1, share1, access2, share2;
    bool second_opens;
  };
  // In "reader refusing the open writer" the first handle shares everything, yet the second shares
  // reads only while a writer is open, so it fails. An open with access 0 stands outside these
  // checks, so it succeeds next to a handle that shares nothing.
  const Case cases[] = {
      {"readers sharing reads", R, SR, R, SR, true},
      {"writer where reads only are shared", R, SR, W, SR | SW, false},
      {"reader of an exclusive writer", W, 0, R, SR | SW, false},
      {"writer sharing both, reader", R | W, SR | SW, R, SR | SW, true},
      {"reader refusing the open writer", W, SR | SW, R, SR, false},
      {"writer next to a sharing reader", R, SR | SW, W, SR, true},
      {"attribute query of an exclusive file", R | W, 0, 0, SR, true},
  };
  HostFile("c/s.txt", "keep");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE first = Open(u"C:\\s.txt", c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Spelled in another case on purpose: sharing is tracked for the file, not for the text of the
    // path.
    HANDLE second = Open(u"C:\\S.TXT", c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second_opens);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    } else {
      CloseHandle(second);
    }
    CloseHandle(first);
    // Once the first handle is gone the second open works.
    second = Open(u"C:\\s.txt", c.access2, c.share2, OPEN_EXISTING);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(second);
  }

  // A refused CREATE_ALWAYS must not have truncated the file first.
  HANDLE cache = Open(u"C:\\s.txt", W, 0, OPEN_EXISTING);
  ASSERT_NE(cache, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(u"C:\\s.txt", W, SR | SW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(root_.ReadHostFile("c/s.txt"), "keep");
  // Deleting needs delete sharing.
  EXPECT_FALSE(DeleteFileW(u"C:\\s.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(cache);
  // With delete sharing the file can be deleted while this handle is open. The host is looked at
  // only after the close, because on Windows a deleted file goes away when its last handle does.
  HANDLE shared = Open(u"C:\\s.txt", R, SR | FILE_SHARE_DELETE, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFileW(u"C:\\s.txt"));
  CloseHandle(shared);
  EXPECT_FALSE(root_.HostExists("c/s.txt"));
}

// A time set on the host in nanoseconds has to come back in 100 ns units through both GetFileTime
// and GetFileInformationByHandle. The handle is opened with access 0, which is enough for reading
// times.
TEST_F(FileTest, LastWriteTimeKeepsFullPrecision) {
  HostFile("c/t.txt", "t");
  SetHostMtime(root_.Host("c/t.txt"), 1700000000, 123456789);
  HANDLE h = Open(u"C:\\t.txt", 0, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME write{}, access{};
  ASSERT_TRUE(GetFileTime(h, nullptr, &access, &write));
  // 1601 to 1970 is 11644473600 s; 123456789 ns is 1234567 units of 100 ns.
  const uint64_t expected = (1700000000ull + 11644473600ull) * 10000000ull + 1234567ull;
  // The sum is 133444736001234567. The last 89 ns are dropped, not rounded; rounding would end in
  // 568.
  EXPECT_EQ(Ticks(write), expected);
  // SetHostMtime gave both times the same value, and the test has not read the content, which
  // could have moved the access time.
  EXPECT_EQ(Ticks(access), expected);
  BY_HANDLE_FILE_INFORMATION info{};
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  EXPECT_EQ(Ticks(info.ftLastWriteTime), expected);
  EXPECT_EQ(info.nFileSizeLow, 1u);
  // FILE_ATTRIBUTE_NORMAL is reported when no other attribute is set; it is not combined with
  // others.
  EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(info.nNumberOfLinks, 1u);
  CloseHandle(h);
}

// Both files share the same whole second, so only the fraction can decide the order. The closest
// pair is 100 ns apart, a single FILETIME unit: 5000000 against 5000001.
TEST_F(FileTest, TimesOrderBelowOneSecond) {
  struct Case {
    const char* name;
    long first_ns, second_ns;
    LONG order;
  };
  const Case cases[] = {
      {"one millisecond later", 500000000, 501000000, -1},
      {"100 ns later", 500000000, 500000100, -1},
      {"earlier", 900000000, 100000000, 1},
      {"same", 250000000, 250000000, 0},
  };
  HostFile("c/a.txt", "a");
  HostFile("c/b.txt", "b");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetHostMtime(root_.Host("c/a.txt"), 1600000000, c.first_ns);
    SetHostMtime(root_.Host("c/b.txt"), 1600000000, c.second_ns);
    FILETIME ta{}, tb{};
    HANDLE a = Open(u"C:\\a.txt", 0, FILE_SHARE_READ, OPEN_EXISTING);
    HANDLE b = Open(u"C:\\b.txt", 0, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_TRUE(GetFileTime(a, nullptr, nullptr, &ta));
    ASSERT_TRUE(GetFileTime(b, nullptr, nullptr, &tb));
    EXPECT_EQ(CompareFileTime(&ta, &tb), c.order);
    // Swapping the arguments must flip the sign, and equal times must stay 0.
    EXPECT_EQ(CompareFileTime(&tb, &ta), -c.order);
    CloseHandle(a);
    CloseHandle(b);
  }
}

// A program that compares times to see whether a cached file was rewritten must notice a rewrite
// within the same second. Times cut to whole seconds would often make the two equal.
TEST_F(FileTest, RewrittenFileComparesLater) {
  WriteWin(u"C:\\cache.bcs", "one");
  HANDLE h = Open(u"C:\\cache.bcs", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  FILETIME before{};
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &before));
  CloseHandle(h);
  // Longer than the host file clock's tick (at most 10 ms), still well below
  // a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteWin(u"C:\\cache.bcs", "two");
  h = Open(u"C:\\cache.bcs", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  FILETIME after{};
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &after));
  CloseHandle(h);
  EXPECT_EQ(CompareFileTime(&after, &before), 1);
  // 10000000 units are one second. The subtraction is unsigned, so a second time that lay before
  // the first would wrap to a huge number and fail here too.
  EXPECT_LT(Ticks(after) - Ticks(before), 10000000u) << "differ by a second or more";
}

// Sets a last-write time, reads the same value back, and then checks the special values that mean
// "leave this time as it is".
TEST_F(FileTest, SetFileTimeRoundTrips) {
  WriteWin(u"C:\\st.txt", "x");
  HANDLE h = Open(u"C:\\st.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const uint64_t value = 133000000001234567ull;  // 2022, odd 100-ns units
  // The members are low half first, then high half. The cast keeps the low 32 bits, the shift
  // brings down the upper ones.
  FILETIME ft{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  FILETIME back{}, access_before{};
  ASSERT_TRUE(GetFileTime(h, nullptr, &access_before, &back));
  EXPECT_EQ(Ticks(back), value);
  // Null, zero and all-ones leave a time alone.
  FILETIME zero{0, 0}, ones{0xffffffffu, 0xffffffffu};
  // Covers the three special values in one call: null for creation, zero for access and all ones
  // for last write. The call succeeds, and the access and last-write times read back below must
  // not have moved.
  EXPECT_TRUE(SetFileTime(h, nullptr, &zero, &ones));
  FILETIME access_after{};
  ASSERT_TRUE(GetFileTime(h, nullptr, &access_after, &back));
  EXPECT_EQ(Ticks(back), value);
  EXPECT_EQ(Ticks(access_after), Ticks(access_before));
  // The high half sets bit 63, which would make the 64-bit value negative if read as signed.
  // Unlike the all-ones value this is no request to leave the time alone, so it is refused.
  FILETIME too_big{0, 0x80000000u};
  EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &too_big));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(h);
}

// Needs no files, so it uses no fixture. The result has to be exactly -1, 0 or 1.
TEST(CompareFileTime, OrdersByTheWhole64BitValue) {
  struct Case {
    FILETIME a, b;
    LONG order;
  };
  // Each FILETIME is written low half first. In the second case the low halves alone would give
  // the wrong answer: 0xffffffff is larger than 0, but the high halves 1 and 2 decide.
  const Case cases[] = {
      {{5, 1}, {5, 1}, 0},
      {{0xffffffffu, 1}, {0, 2}, -1},  // high dword decides
      {{1, 7}, {0, 7}, 1},
      {{0, 0x80000000u}, {0xffffffffu, 0x7fffffffu}, 1},  // unsigned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.dwHighDateTime << ":" << c.a.dwLowDateTime);
    EXPECT_EQ(CompareFileTime(&c.a, &c.b), c.order);
  }
  FILETIME t{1, 1};
  // A null pointer sorts before a time, and two null pointers count as equal.
  EXPECT_EQ(CompareFileTime(nullptr, &t), -1);
  EXPECT_EQ(CompareFileTime(&t, nullptr), 1);
  EXPECT_EQ(CompareFileTime(nullptr, nullptr), 0);
}

// Follows one file through the life of its read-only attribute: set it, see the changing
// operations refused, clear it, delete the file. Each step needs the attribute left by the one
// before.
TEST_F(FileTest, AttributesAndReadOnlyRefusal) {
  HostFile("c/dir/ro.txt", "keep");
  EXPECT_EQ(GetFileAttributesW(u"C:\\dir"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"C:\\dir\\ro.txt"), FILE_ATTRIBUTE_NORMAL);
  // The error tells which part of the path is missing: the last name gives ERROR_FILE_NOT_FOUND, a
  // folder on the way gives ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetFileAttributesW(u"C:\\dir\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"C:\\nodir\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(SetFileAttributesW(u"C:\\dir\\none.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(SetFileAttributesW(u"C:\\dir\\ro.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\dir\\ro.txt"), FILE_ATTRIBUTE_READONLY);
  struct stat st;
  ASSERT_EQ(stat(root_.Host("c/dir/ro.txt").c_str(), &st), 0);
  // 0222 holds the write bits of owner, group and others. All three must be off, so read-only
  // shows in the host's own permissions as well.
  EXPECT_EQ(st.st_mode & 0222, 0u);

  // Each attempt returns true if the operation went through, and closes a handle it should not
  // have got, so one wrong success is not also reported as a leak.
  struct Refused {
    const char* name;
    std::function<bool()> attempt;
  };
  const Refused refused[] = {
      {"open for writing",
       [] {
         HANDLE h = Open(u"C:\\dir\\ro.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
         if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
         return h != INVALID_HANDLE_VALUE;
       }},
      {"create always",
       [] {
         // Asks only for reading, but CREATE_ALWAYS would empty the file, so it is refused like a
         // write.
         HANDLE h = Open(u"C:\\dir\\ro.txt", GENERIC_READ, 0, CREATE_ALWAYS);
         if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
         return h != INVALID_HANDLE_VALUE;
       }},
      {"delete", [] { return DeleteFileW(u"C:\\dir\\ro.txt") != FALSE; }},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(r.attempt());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(root_.ReadHostFile("c/dir/ro.txt"), "keep");
  }
  HANDLE h = Open(u"C:\\dir\\ro.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);

  // Archive is kept in the side store; clearing read-only restores writing.
  EXPECT_TRUE(SetFileAttributesW(u"C:\\dir\\ro.txt", FILE_ATTRIBUTE_ARCHIVE));
  // Setting attributes replaces the whole set, so asking for archive alone also takes read-only
  // away. That is what lets the delete below succeed.
  EXPECT_EQ(GetFileAttributesW(u"C:\\dir\\ro.txt"), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(DeleteFileW(u"C:\\dir\\ro.txt"));
  // Folders ignore the read-only bit.
  EXPECT_TRUE(SetFileAttributesW(u"C:\\dir", FILE_ATTRIBUTE_READONLY));
  // The call reports success but leaves no trace in the folder's attributes.
  EXPECT_EQ(GetFileAttributesW(u"C:\\dir"), FILE_ATTRIBUTE_DIRECTORY);
}

// The attribute binds later opens, not the handle that creates the file, so a program can create a
// read-only file and still fill it. An implementation that took away the write permission first
// and then opened the file by name could fail here.
TEST_F(FileTest, CreatingWithReadOnlyAttributeStillWritesThroughTheHandle) {
  HANDLE h = Open(u"C:\\new.txt", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Put(h, "data"));
  CloseHandle(h);
  EXPECT_EQ(root_.ReadHostFile("c/new.txt"), "data");
  EXPECT_EQ(GetFileAttributesW(u"C:\\new.txt"), FILE_ATTRIBUTE_READONLY);
}

// Covers fresh copies, the two ways of treating an existing target, refused paths and the
// read-only attribute. The test builds up files as it goes, and the listing at the end accounts
// for all of them.
TEST_F(FileTest, CopyFile) {
  HostFile("c/src.txt", "source");
  SetHostMtime(root_.Host("c/src.txt"), 1650000000, 987654321);
  ASSERT_TRUE(CopyFileW(u"C:\\src.txt", u"C:\\dst.txt", TRUE));
  EXPECT_EQ(root_.ReadHostFile("c/dst.txt"), "source");
  struct stat st;
  ASSERT_EQ(stat(root_.Host("c/dst.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1650000000);  // the copy keeps the last-write time
  // Copied at the host's full precision: a detour through 100 ns units would have turned 987654321
  // into 987654300.
  EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);

  HostFile("c/dst.txt", "other");
  // The last argument TRUE means fail if the target exists, and a name in another case counts as
  // existing. With FALSE, below, the same call replaces the content.
  EXPECT_FALSE(CopyFileW(u"C:\\src.txt", u"C:\\DST.txt", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(root_.ReadHostFile("c/dst.txt"), "other");
  EXPECT_TRUE(CopyFileW(u"C:\\src.txt", u"C:\\DST.txt", FALSE));
  EXPECT_EQ(root_.ReadHostFile("c/dst.txt"), "source");

  struct Case {
    const char* name;
    const char16_t* from;
    const char16_t* to;
    DWORD error;
  };
  const Case cases[] = {
      {"missing source", u"C:\\none.txt", u"C:\\x.txt", ERROR_FILE_NOT_FOUND},
      {"missing target folder", u"C:\\src.txt", u"C:\\nodir\\x.txt", ERROR_PATH_NOT_FOUND},
      {"folder as source", u"C:\\", u"C:\\x.txt", ERROR_ACCESS_DENIED},
      {"onto itself", u"C:\\src.txt", u"C:\\SRC.TXT", ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "onto itself" case names the same file in another case. Comparing the path texts would
    // miss that and could destroy the source.
    EXPECT_FALSE(CopyFileW(c.from, c.to, FALSE));
    EXPECT_EQ(GetLastError(), c.error);
  }

  // The read-only bit travels with the copy; a read-only target is refused.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\src.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CopyFileW(u"C:\\src.txt", u"C:\\ro.txt", FALSE));
  EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt"), FILE_ATTRIBUTE_READONLY);
  // The source is the writable dst.txt, so the refusal can only concern the target.
  EXPECT_FALSE(CopyFileW(u"C:\\dst.txt", u"C:\\ro.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Shows three things at once: no refused copy created x.txt, no temporary was left, and the
  // copies to "DST.txt" kept the existing spelling "dst.txt".
  EXPECT_EQ(HostListing(root_.Host("c")),
            (std::vector<std::string>{"dst.txt", "ro.txt", "src.txt"}));
}

// The first copy has no target yet, the second has one. Afterwards the folder must look as it did
// before in both cases.
TEST_F(FileTest, FailedCopyLeavesNoTarget) {
  HostFile("c/d/src.txt", "source");
  HostFile("c/d/old.txt", "old");
  // The count of 1 is used up by the copy that follows, so the second copy needs a fault of its
  // own. Two different codes show that the cause of the failure is passed on, not replaced by a
  // fixed error.
  platform::test::FailNextWrites(1, ERROR_DISK_FULL);
  EXPECT_FALSE(CopyFileW(u"C:\\d\\src.txt", u"C:\\d\\new.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  platform::test::FailNextWrites(1, ERROR_WRITE_FAULT);
  EXPECT_FALSE(CopyFileW(u"C:\\d\\src.txt", u"C:\\d\\old.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
  EXPECT_EQ(root_.ReadHostFile("c/d/old.txt"), "old");
  EXPECT_EQ(HostListing(root_.Host("c/d")), (std::vector<std::string>{"old.txt", "src.txt"}));
}

// Moves files and folders, with and without replacing, then tries refused moves on what is left.
// From the first successful move on, each step works with the names the previous ones produced.
TEST_F(FileTest, MoveFile) {
  HostFile("c/a.txt", "a");
  HostFile("c/b.txt", "b");
  EXPECT_FALSE(MoveFileExW(u"C:\\a.txt", u"C:\\B.TXT", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(root_.ReadHostFile("c/b.txt"), "b");
  EXPECT_TRUE(MoveFileExW(u"C:\\a.txt", u"C:\\B.TXT", MOVEFILE_REPLACE_EXISTING));
  // The target was given as "B.TXT", but the file being replaced keeps its spelling on the host.
  EXPECT_EQ(HostListing(root_.Host("c")), (std::vector<std::string>{"b.txt"}));
  EXPECT_EQ(root_.ReadHostFile("c/b.txt"), "a");

  // A case-only rename takes the new spelling.
  EXPECT_TRUE(MoveFileExW(u"C:\\b.txt", u"C:\\Final.TXT", 0));
  // Without regard to case the target is the source itself. It must not be taken for an existing
  // file, which would give ERROR_ALREADY_EXISTS, since the flag for replacing is not set.
  EXPECT_TRUE(MoveFileExW(u"C:\\final.txt", u"C:\\FINAL.txt", 0));
  EXPECT_EQ(HostListing(root_.Host("c")), (std::vector<std::string>{"FINAL.txt"}));

  // Folders move with their contents.
  HostFile("c/dir/in.txt", "in");
  EXPECT_TRUE(MoveFileExW(u"C:\\dir", u"C:\\moved", 0));
  EXPECT_EQ(root_.ReadHostFile("c/moved/in.txt"), "in");

  // Opened without FILE_SHARE_DELETE, which blocks the move in one of the cases. It has to stay
  // open until the loop is done.
  HANDLE open = Open(u"C:\\final.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  struct Case {
    const char* name;
    const char16_t* from;
    const char16_t* to;
    DWORD flags;
    DWORD error;
  };
  const Case cases[] = {
      {"missing source", u"C:\\none", u"C:\\x", 0, ERROR_FILE_NOT_FOUND},
      {"missing target folder", u"C:\\moved", u"C:\\no\\x", 0, ERROR_PATH_NOT_FOUND},
      {"open without delete sharing", u"C:\\final.txt", u"C:\\x", 0, ERROR_SHARING_VIOLATION},
      {"file over a folder", u"C:\\moved\\in.txt", u"C:\\moved", MOVEFILE_REPLACE_EXISTING,
       ERROR_ACCESS_DENIED},
      {"drive root", u"C:\\", u"C:\\x", 0, ERROR_ACCESS_DENIED},
      {"no target", u"C:\\moved", nullptr, 0, ERROR_INVALID_PARAMETER},
  };
  // MOVEFILE_REPLACE_EXISTING covers files only: a folder as the target is refused even with the
  // flag.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(MoveFileExW(c.from, c.to, c.flags));
    EXPECT_EQ(GetLastError(), c.error);
  }
  CloseHandle(open);
  // No refused move may have changed anything: the file and the folder are still there under their
  // old names.
  EXPECT_EQ(HostListing(root_.Host("c")), (std::vector<std::string>{"FINAL.txt", "moved"}));
}

// Deletes files only. A folder gives ERROR_ACCESS_DENIED, and a name in another case finds the
// file.
TEST_F(FileTest, DeleteFile) {
  HostFile("c/dir/f.txt", "f");
  EXPECT_FALSE(DeleteFileW(u"C:\\dir\\none.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteFileW(u"C:\\none\\none.txt"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(DeleteFileW(u"C:\\dir"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFileW(u"C:\\DIR\\F.TXT"));
  EXPECT_FALSE(root_.HostExists("c/dir/f.txt"));
}

// Creates and removes folders. CreateDirectoryW makes one level at a time and does not fill in
// missing parents.
TEST_F(FileTest, Directories) {
  EXPECT_TRUE(CreateDirectoryW(u"C:\\Spool", nullptr));
  EXPECT_EQ(GetFileAttributesW(u"C:\\spool"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(CreateDirectoryW(u"C:\\SPOOL", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(u"C:\\none\\sub", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // The subfolder and the file below make C:\spool not empty, which the first refused removal
  // needs.
  EXPECT_TRUE(CreateDirectoryW(u"C:\\spool\\Sub", nullptr));
  WriteWin(u"C:\\spool\\file.txt", "x");

  struct Case {
    const char* name;
    const char16_t* path;
    DWORD error;
  };
  // RemoveDirectoryW tells its refusals apart, so a file in place of a folder gives
  // ERROR_DIRECTORY and not the error for a missing name.
  const Case cases[] = {
      {"not empty", u"C:\\spool", ERROR_DIR_NOT_EMPTY},
      {"a file", u"C:\\spool\\file.txt", ERROR_DIRECTORY},
      {"missing", u"C:\\spool\\none", ERROR_FILE_NOT_FOUND},
      {"drive root", u"C:\\", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(RemoveDirectoryW(c.path));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The contents go first, as a folder can be removed only once it is empty.
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\SPOOL\\sub"));
  EXPECT_TRUE(DeleteFileW(u"C:\\spool\\file.txt"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\spool"));
  EXPECT_FALSE(root_.HostExists("c/Spool"));
}

// Runs patterns over one folder and compares the names, their order and the error that ended the
// search.
TEST_F(FileTest, FindFilesWithWildcards) {
  HostFile("c/f/Alpha.txt", "12345");
  HostFile("c/f/beta.TXT", "");
  HostFile("c/f/gamma.doc", "");
  HostFile("c/f/a.b.c", "");
  HostFile("c/f/sub/inner.txt", "");
  HostFile("c/f/\xff\xfe.txt", "");  // not UTF-8: the driver cannot name it

  // Collects all matches. The error is that of FindFirstFileW if the search never started,
  // otherwise the one that made FindNextFileW stop, so a complete search ends with
  // ERROR_NO_MORE_FILES.
  auto find = [](const std::u16string& pattern, DWORD* error) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
      *error = GetLastError();
      return names;
    }
    do {
      names.push_back(Utf16ToUtf8(data.cFileName));
    } while (FindNextFileW(h, &data));
    *error = GetLastError();
    // The last error was stored before this call, which could change it. Find handles are closed
    // with FindClose, not CloseHandle.
    EXPECT_TRUE(FindClose(h));
    return names;
  };
  using Names = std::vector<std::string>;
  struct Case {
    const char16_t* pattern;
    Names names;
    DWORD error;  // after the last match, or of FindFirstFileW
  };
  // The order ignores case: "a.b.c" comes before "Alpha.txt" because a dot sorts before "l". Plain
  // byte order would put the capital A first. The file whose name is not UTF-8 is left out.
  const Names all = {"a.b.c", "Alpha.txt", "beta.TXT", "gamma.doc", "sub"};
  const Case cases[] = {
      {u"C:\\f\\*", all, ERROR_NO_MORE_FILES},
      {u"C:\\f\\*.*", all, ERROR_NO_MORE_FILES},
      {u"C:\\F\\**", all, ERROR_NO_MORE_FILES},
      {u"c:/f/*.txt", {"Alpha.txt", "beta.TXT"}, ERROR_NO_MORE_FILES},
      {u"C:\\f\\*.T?T", {"Alpha.txt", "beta.TXT"}, ERROR_NO_MORE_FILES},
      {u"C:\\f\\?ETA.*", {"beta.TXT"}, ERROR_NO_MORE_FILES},
      {u"C:\\f\\a*", {"a.b.c", "Alpha.txt"}, ERROR_NO_MORE_FILES},
      {u"C:\\f\\*a*c", {"a.b.c", "gamma.doc"}, ERROR_NO_MORE_FILES},
      {u"C:\\f\\SUB", {"sub"}, ERROR_NO_MORE_FILES},
      {u"C:\\f\\??", {}, ERROR_FILE_NOT_FOUND},
      {u"C:\\f\\nomatch*", {}, ERROR_FILE_NOT_FOUND},
      {u"C:\\f\\", {}, ERROR_FILE_NOT_FOUND},
      {u"C:\\missing\\*", {}, ERROR_PATH_NOT_FOUND},
      {u"C:\\f\\a|*", {}, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.pattern));
    DWORD error = 0;
    EXPECT_EQ(find(c.pattern, &error), c.names);
    EXPECT_EQ(error, c.error);
  }

  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(u"C:\\f\\alpha.TXT", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A pattern without wildcards is a search with a single match, so the next call already reports
  // the end. The size is that of "12345".
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(FindNextFileW(h, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  FindClose(h);
  h = FindFirstFileW(u"C:\\f\\sub", &data);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
}

// Passes unusable handle values to the handle functions one after the other. Each call has to
// refuse with ERROR_INVALID_HANDLE instead of crashing or acting on another object.
TEST_F(FileTest, HandlesOfTheWrongKindOrStateAreRefused) {
  WriteWin(u"C:\\h.txt", "h");
  HANDLE file = Open(u"C:\\h.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"C:\\*", &data);
  // Opened after the other two and closed at once, so its value was valid once and is stale now.
  HANDLE closed = Open(u"C:\\h.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  CloseHandle(closed);
  // Its address has the form of a handle but was never given out, so the calls must look a handle
  // up and not simply follow the pointer.
  int dummy = 0;
  const std::pair<const char*, HANDLE> handles[] = {
      {"null", nullptr},
      {"invalid", INVALID_HANDLE_VALUE},
      {"closed", closed},
      {"stray pointer", &dummy},
  };
  for (const auto& [name, handle] : handles) {
    SCOPED_TRACE(name);
    // A copy the lambdas can capture (clang before 16 captures no binding).
    const HANDLE h = handle;
    char buf[4];
    DWORD n = 0;
    LARGE_INTEGER size;
    FILETIME ft;
    BY_HANDLE_FILE_INFORMATION info;
    // The functions report failure in different ways: FALSE, INVALID_SET_FILE_POINTER,
    // INVALID_FILE_SIZE or a null pointer. Each lambda turns its own into false, so one loop can
    // check them all.
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"ReadFile", [&] { return ReadFile(h, buf, 1, &n, nullptr) != FALSE; }},
        {"WriteFile", [&] { return WriteFile(h, "x", 1, &n, nullptr) != FALSE; }},
        {"SetFilePointer",
         [&] { return SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER; }},
        {"SetEndOfFile", [&] { return SetEndOfFile(h) != FALSE; }},
        {"FlushFileBuffers", [&] { return FlushFileBuffers(h) != FALSE; }},
        {"GetFileSize", [&] { return GetFileSize(h, nullptr) != INVALID_FILE_SIZE; }},
        {"GetFileSizeEx", [&] { return GetFileSizeEx(h, &size) != FALSE; }},
        {"GetFileTime", [&] { return GetFileTime(h, &ft, &ft, &ft) != FALSE; }},
        {"SetFileTime", [&] { return SetFileTime(h, nullptr, nullptr, &ft) != FALSE; }},
        {"GetFileInformationByHandle",
         [&] { return GetFileInformationByHandle(h, &info) != FALSE; }},
        {"FindNextFileW", [&] { return FindNextFileW(h, &data) != FALSE; }},
        {"FindClose", [&] { return FindClose(h) != FALSE; }},
        {"CreateFileMappingW",
         [&] { return CreateFileMappingW(h, nullptr, PAGE_READONLY, 0, 0, nullptr) != nullptr; }},
        {"MapViewOfFile", [&] { return MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0) != nullptr; }},
        {"CloseHandle", [&] { return CloseHandle(h) != FALSE; }},
    };
    for (const auto& [call, attempt] : calls) {
      SCOPED_TRACE(call);
      // Clears the error of the previous call, which was the same code, so that each call has to
      // set it itself.
      SetLastError(0);
      EXPECT_FALSE(attempt());
      EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
  }
  // A live handle of the other kind.
  EXPECT_FALSE(FindNextFileW(file, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindClose(file));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  char buf[4];
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(find, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A file handle is not a mapping object: a view needs the handle that CreateFileMappingW
  // returns.
  EXPECT_EQ(MapViewOfFile(file, FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Both are still usable afterwards.
  EXPECT_EQ(Get(file), "h");
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(FindClose(find));
}

// Maps a file, drops both handles and goes on reading through the views. It then checks that the
// file cannot be emptied until the views are gone.
TEST_F(FileTest, MappingShowsTheFile) {
  // 70000 bytes are enough for a second view that starts at 65536 and still has 4464 bytes to
  // show.
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  HostFile("c/map.bin", bytes);
  HANDLE file = Open(u"C:\\map.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(file, nullptr), bytes.size());
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // A length of 0 means up to the end of the mapping, here the whole file.
  auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // The offset is a multiple of 65536, as views require; MappingRefusals shows that an offset of 1
  // is refused.
  auto* tail = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 0));
  ASSERT_NE(tail, nullptr);
  // The views outlive both handles, as the description reader relies on.
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(std::string(view, bytes.size()), bytes);
  EXPECT_EQ(std::string(tail, bytes.size() - 65536), bytes.substr(65536));

  // The mapped file cannot be cut under the views.
  HANDLE rewrite = Open(u"C:\\map.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  // Both handles are closed by now, so the refusal comes from the views and not from a share mode.
  // Cutting a mapped file would make reads beyond its new end fault.
  EXPECT_EQ(rewrite, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_USER_MAPPED_FILE);
  EXPECT_EQ(std::string(view, 100), bytes.substr(0, 100));

  // Only the address that MapViewOfFile returned is accepted, not one inside the view. The two
  // views are released separately, and releasing one a second time fails.
  EXPECT_FALSE(UnmapViewOfFile(view + 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_TRUE(UnmapViewOfFile(tail));
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_FALSE(UnmapViewOfFile(nullptr));

  // Unmapped, it can be rewritten.
  rewrite = Open(u"C:\\map.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  EXPECT_NE(rewrite, INVALID_HANDLE_VALUE);
  CloseHandle(rewrite);
}

// Goes through the refusals of CreateFileMappingW and MapViewOfFile, then shows that a mapping
// object without views still protects the file.
TEST_F(FileTest, MappingRefusals) {
  HostFile("c/empty.bin", "");
  HostFile("c/small.bin", "0123456789");
  HANDLE empty = Open(u"C:\\empty.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  // Sizes of 0 mean the length of the file. For an empty file that leaves nothing to map, hence an
  // error of its own.
  EXPECT_EQ(CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  CloseHandle(empty);

  HANDLE writer = Open(u"C:\\small.bin", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  // Even a read-only mapping needs a handle with read access, and this one can only write.
  EXPECT_EQ(CreateFileMappingW(writer, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(writer);

  HANDLE file =
      Open(u"C:\\small.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  struct MappingCase {
    const char* name;
    DWORD protect;
    DWORD size_low;
    LPCWSTR name_arg;
    DWORD error;
  };
  // The file has 10 bytes, so asking for 11 would mean growing it, which a read-only mapping
  // cannot do.
  const MappingCase mapping_cases[] = {
      {"writable", 0x04 /* PAGE_READWRITE */, 0, nullptr, ERROR_INVALID_PARAMETER},
      {"larger than the file", PAGE_READONLY, 11, nullptr, ERROR_INVALID_PARAMETER},
      {"named", PAGE_READONLY, 0, u"Local\\m", ERROR_NOT_SUPPORTED},
  };
  for (const MappingCase& c : mapping_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreateFileMappingW(file, nullptr, c.protect, 0, c.size_low, c.name_arg), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }

  // Covers only 4 of the 10 bytes. The view cases below are measured against the mapping, so a
  // view of 5 bytes is too long although the file has them.
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 4, nullptr);
  ASSERT_NE(mapping, nullptr);
  struct ViewCase {
    const char* name;
    DWORD access;
    DWORD offset;
    SIZE_T bytes;
    DWORD error;
  };
  const ViewCase view_cases[] = {
      {"write access", FILE_MAP_READ | 0x2, 0, 0, ERROR_ACCESS_DENIED},
      {"no read access", 0, 0, 0, ERROR_ACCESS_DENIED},
      {"unaligned offset", FILE_MAP_READ, 1, 0, ERROR_MAPPED_ALIGNMENT},
      {"offset past the end", FILE_MAP_READ, 65536, 0, ERROR_ACCESS_DENIED},
      {"longer than the mapping", FILE_MAP_READ, 0, 5, ERROR_ACCESS_DENIED},
  };
  for (const ViewCase& c : view_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MapViewOfFile(mapping, c.access, 0, c.offset, c.bytes), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, 4), "0123");
  // A live mapping object alone also keeps the file from being cut.
  UnmapViewOfFile(view);
  // Allowed because the handle in "file" shares writes. It uses OPEN_EXISTING, since CREATE_ALWAYS
  // would cut the file and be refused at the open.
  HANDLE writer2 = Open(u"C:\\small.bin", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(writer2, INVALID_HANDLE_VALUE);
  SetFilePointer(writer2, 2, nullptr, FILE_BEGIN);
  // Would cut the file at position 2. Once the mapping is closed the same call succeeds with
  // "file" still open, so it was the mapping that stood in the way. The file then holds "01".
  EXPECT_FALSE(SetEndOfFile(writer2));
  EXPECT_EQ(GetLastError(), ERROR_USER_MAPPED_FILE);
  CloseHandle(mapping);
  EXPECT_TRUE(SetEndOfFile(writer2));
  CloseHandle(writer2);
  CloseHandle(file);
  EXPECT_EQ(root_.ReadHostFile("c/small.bin"), "01");
}

TEST_F(FileTest, WriteFileAtomic) {
  const std::string path = root_.Host("c/ini/tavo.ini");
  // WriteFileAtomic does not create folders, as the last lines of this test show, so the parent
  // has to exist first.
  ASSERT_TRUE(platform::EnsureParentDirs(path));
  ASSERT_TRUE(platform::WriteFileAtomic(path, "[a]\r\nk=1\r\n"));
  EXPECT_EQ(platform::ReadWholeFile(path), "[a]\r\nk=1\r\n");
  // The new content arrives as a new file in place of the old one, so the permissions have to be
  // carried over. The unusual mode 0600 shows whether they were.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(platform::WriteFileAtomic(path, "new"));
  EXPECT_EQ(platform::ReadWholeFile(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // permissions kept

  for (DWORD error : {ERROR_DISK_FULL, ERROR_WRITE_FAULT}) {
    SCOPED_TRACE(error);
    platform::test::FailNextWrites(1, error);
    EXPECT_FALSE(platform::WriteFileAtomic(path, "lost"));
    EXPECT_EQ(GetLastError(), error);
    EXPECT_EQ(platform::ReadWholeFile(path), "new");
    // The failed write must also have removed its temporary file.
    EXPECT_EQ(HostListing(root_.Host("c/ini")), std::vector<std::string>{"tavo.ini"});
  }
  // Faults after the first writes: those go through, the next fail.
  platform::test::FailWritesAfter(2, 1, ERROR_DISK_FULL);
  // Two writes pass, then one fails, then the fault is used up: "one" and "two" land, "three"
  // fails, "four" lands. This counts each small atomic write as one write.
  EXPECT_TRUE(platform::WriteFileAtomic(path, "one"));
  EXPECT_TRUE(platform::WriteFileAtomic(path, "two"));
  EXPECT_FALSE(platform::WriteFileAtomic(path, "three"));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_TRUE(platform::WriteFileAtomic(path, "four"));
  EXPECT_EQ(platform::ReadWholeFile(path), "four");
  EXPECT_FALSE(platform::WriteFileAtomic(root_.Host("c/none/x.ini"), "x"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(root_.HostExists("c/none"));
}

// Only the tests' switch skips the syncs: nothing in the environment does,
// not even the variable that once did, so no shipped program or child of a
// test runs without them (fsync of a closed descriptor shows the call was
// made). Writes land whole either way.
TEST_F(FileTest, SyncsAreSkippedOnlyUnderTheTestSwitch) {
  struct Case {
    const char* name;
    bool skip;
    const char* variable;  // TAVO_TEST_NO_SYNC; nullptr: unset
  };
  // The switch and the variable are set against each other. Code that followed the variable would
  // give the wrong answer for "the variable alone" and for the last case.
  const Case cases[] = {{"neither", false, nullptr},
                        {"the variable alone", false, "1"},
                        {"the switch", true, nullptr},
                        {"the switch, the variable off", true, "0"}};
  const std::string path = root_.Host("c/ini/sync.ini");
  ASSERT_TRUE(platform::EnsureParentDirs(path));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.variable != nullptr) {
      setenv("TAVO_TEST_NO_SYNC", c.variable, 1);
    } else {
      unsetenv("TAVO_TEST_NO_SYNC");
    }
    platform::test::SkipSyncs(c.skip);
    EXPECT_EQ(platform::SyncSkipped(), c.skip);
    // Descriptor -1 is never open, so a real sync fails with -1, while a skipped one returns 0.
    EXPECT_EQ(platform::SyncFileData(-1), c.skip ? 0 : -1);
    const std::string bytes = std::string("k=") + c.name;
    EXPECT_TRUE(platform::WriteFileAtomic(path, bytes));
    EXPECT_EQ(platform::ReadWholeFile(path), bytes);
    EXPECT_EQ(HostListing(root_.Host("c/ini")), std::vector<std::string>{"sync.ini"});
  }
  // The switch and the environment belong to the whole process and TearDown touches neither by
  // name, so both are put back here.
  platform::test::SkipSyncs(false);
  unsetenv("TAVO_TEST_NO_SYNC");
}

// Checks the limit of ReadWholeFile and how EnsureParentDirs treats the last part of a path.
TEST_F(FileTest, ReadWholeFileAndParentDirs) {
  // The length is given because the text contains a zero byte, where a plain string would end. The
  // bytes have to come back unchanged.
  std::string bytes("a\0b\xff", 4);
  HostFile("c/bin", bytes);
  EXPECT_EQ(platform::ReadWholeFile(root_.Host("c/none.bin")), std::nullopt);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::ReadWholeFile(root_.Host("c")), std::nullopt);  // a folder
  EXPECT_EQ(platform::ReadWholeFile(root_.Host("c/bin")), bytes);
  // The limit is inclusive: the 4-byte file is refused at 3 and read at 4. It is refused outright,
  // not cut to fit.
  EXPECT_EQ(platform::ReadWholeFile(root_.Host("c/bin"), 3), std::nullopt);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(platform::ReadWholeFile(root_.Host("c/bin"), 4), bytes);

  // Makes every folder above the last name but not the last name itself, which is taken for the
  // file to come.
  EXPECT_TRUE(platform::EnsureParentDirs(root_.Host("x/y/z/file")));
  EXPECT_TRUE(root_.HostExists("x/y/z"));
  EXPECT_FALSE(root_.HostExists("x/y/z/file"));
  EXPECT_TRUE(platform::EnsureParentDirs(root_.Host("x/y/z/file")));    // already there
  EXPECT_FALSE(platform::EnsureParentDirs(root_.Host("c/bin/below")));  // a file in the way
}

// Only regular files are read and replaced: a pipe without a writer would
// block the reader for ever, and a rename would put a plain file in place
// of a device, a folder or a link (leaving the link's target as it was).
TEST_F(FileTest, SpecialFilesAreNeitherReadNorReplaced) {
  HostFile("c/sp/target", "kept");
  const std::string fifo = root_.Host("c/sp/pipe");
  const std::string device = root_.Host("c/sp/null");
  const std::string link = root_.Host("c/sp/link");
  const std::string folder = root_.Host("c/sp/folder");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Creating a device needs privileges, so a failure here is expected for ordinary users and only
  // leaves out the device case.
  const bool have_device = mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  ASSERT_EQ(symlink(root_.Host("c/sp/target").c_str(), link.c_str()), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::string path;
    mode_t type;
  };
  const Case cases[] = {
      {"named pipe", fifo, S_IFIFO},
      {"device", device, S_IFCHR},
      {"symbolic link", link, S_IFLNK},
      {"folder", folder, S_IFDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.type == S_IFCHR && !have_device) continue;  // mknod needs privileges
    // Reading goes through a link to its target, so the link is left out here and is read after
    // the loop instead.
    if (c.type != S_IFLNK) {
      EXPECT_EQ(platform::ReadWholeFile(c.path), std::nullopt);
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_FALSE(platform::WriteFileAtomic(c.path, "written"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Opened again for each case. CopyFileAtomic borrows the descriptor, so closing it stays with
    // the caller.
    const int source = open(root_.Host("c/sp/target").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    EXPECT_FALSE(platform::CopyFileAtomic(source, c.path));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    close(source);
    struct stat st;
    // lstat looks at the entry itself; stat would follow the link and report a regular file.
    ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
  // The link still leads to its file, which kept its bytes; read through
  // the link, the regular file is read.
  EXPECT_EQ(platform::ReadWholeFile(link), "kept");
  EXPECT_EQ(root_.ReadHostFile("c/sp/target"), "kept");
  // No temporary was left beside any of them.
  std::vector<std::string> want = {"folder", "link", "pipe", "target"};
  // Position 2 keeps the list sorted: folder, link, null, pipe, target.
  if (have_device) want.insert(want.begin() + 2, "null");
  EXPECT_EQ(HostListing(root_.Host("c/sp")), want);
}

// The file functions open plain files only. A named pipe put where the
// driver reads or checks a file (a user's own INI, a bundle, a profile)
// would otherwise hold the open until a writer came, with the driver's
// machine-wide lock held. The pipe here has both ends open (so a blocking
// open would return at once and be seen), and a device is refused alike.
TEST_F(FileTest, CreateAndCopyOpenNoPipeNorDevice) {
  HostFile("c/pp/target", "kept");
  const std::string fifo = root_.Host("c/pp/pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for both directions does not wait for a partner on Linux. It has to stay open
  // through the loop, since it is what keeps an open by the tested code from hanging.
  const int both_ends = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(both_ends, 0);
  const std::string device = root_.Host("c/pp/null");
  const bool have_device = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  struct Case {
    const char* name;
    const char16_t* path;
    DWORD access;
    DWORD disposition;
  } cases[] = {
      {"pipe, read", u"C:\\pp\\pipe", GENERIC_READ, OPEN_EXISTING},
      {"pipe, write", u"C:\\pp\\pipe", GENERIC_WRITE, OPEN_EXISTING},
      {"pipe, open always", u"C:\\pp\\pipe", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS},
      {"pipe, attributes only", u"C:\\pp\\pipe", 0, OPEN_EXISTING},
      {"device, read", u"C:\\pp\\null", GENERIC_READ, OPEN_EXISTING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::u16string_view(c.path).ends_with(u"null") && !have_device) continue;
    // Resets the code that the previous case left, which is the same one expected here.
    SetLastError(NO_ERROR);
    HANDLE h = CreateFileW(c.path, c.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // Copying has to refuse such a source as well. The check at the end shows that not even an
    // empty target was created.
    EXPECT_FALSE(CopyFileW(c.path, u"C:\\pp\\copy", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  // _lopen is a second way to open files, so it needs the same refusal.
  EXPECT_EQ(_lopen("C:\\pp\\pipe", OF_READ), HFILE_ERROR);
  close(both_ends);
  // A plain file still opens, for reading and writing.
  HANDLE h = CreateFileW(u"C:\\pp\\target", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char got[8] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(h, got, sizeof(got), &read, nullptr));
  EXPECT_EQ(std::string(got, read), "kept");
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(root_.HostExists("c/pp/copy"));
}

// A writer killed at any moment leaves the old file or the new one, whole.
TEST_F(FileTest, WriteFileAtomicKilledLeavesAWholeFile) {
  const std::string path = root_.Host("c/whole.bin");
  // One MiB makes each write take a while, so a kill has a fair chance of landing in the middle of
  // one.
  constexpr size_t kSize = size_t{1} << 20;
  ASSERT_TRUE(platform::EnsureParentDirs(path));
  // Puts a whole file in place first, so there is an old version to find even if the child is
  // killed before its first write ends.
  ASSERT_TRUE(platform::WriteFileAtomic(path, std::string(kSize, 'a')));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child writes without end, each time a file made of one letter, going from b to z and
      // round again. It leaves through _exit so that it does not run the exit code of the test
      // program it was forked from.
      for (char c = 'b';; c = c == 'z' ? 'b' : static_cast<char>(c + 1))
        if (!platform::WriteFileAtomic(path, std::string(kSize, c))) _exit(1);
    }
    // The wait grows from 500 to 13800 microseconds over the 20 rounds, which spreads the kills
    // over different moments of a write.
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 700 * round));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    // Waits until the child is really gone, so that no write is still under way when the file is
    // read.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";
    std::optional<std::string> now = platform::ReadWholeFile(path);
    ASSERT_TRUE(now.has_value());
    ASSERT_EQ(now->size(), kSize);
    // A file put together from two writes would contain a second letter. The size was checked just
    // before, so taking the first byte is valid.
    EXPECT_EQ(now->find_first_not_of((*now)[0]), std::string::npos);
  }
}

// A writer killed while it filled its temporary leaves it behind; the next
// write of the same target removes it, but never a temporary a live writer
// holds or one written a moment ago, nor another target's.
TEST_F(FileTest, TheNextWriteRemovesTemporariesAKilledWriterLeft) {
  const std::string dir = root_.Host("c/t");
  const std::string path = dir + "/list.ini";
  ASSERT_TRUE(platform::EnsureParentDirs(path));
  const auto make = [&dir](const std::string& name, bool old) {
    const std::string file = dir + "/" + name;
    EXPECT_TRUE(platform::WriteFileAtomic(file, "part"));
    if (old) {
      // Leaves the access time alone and sets the last-write time back by one hour, so the file no
      // longer counts as just written.
      const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
      EXPECT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    return file;
  };
  const std::string left = make(".list.ini.tavo-tmp-AAAAAA", true);
  const std::string fresh = make(".list.ini.tavo-tmp-BBBBBB", false);
  const std::string held = make(".list.ini.tavo-tmp-CCCCCC", true);
  const std::string other = make(".other.ini.tavo-tmp-DDDDDD", true);
  // Named as another program names its temporaries: not tavo's.
  const std::string foreign = make(".list.ini.tmp-FFFFFF", true);
  const int holder = open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // The lock stands for a writer that is still at work. Such a temporary has to stay even though
  // it is old.
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  ASSERT_TRUE(platform::WriteFileAtomic(path, "[a]\r\n"));
  struct Case {
    const std::string* file;
    bool stays;
  };
  // A temporary is removed only if it belongs to this target, carries tavo's mark, is old and is
  // not locked. "left" meets all four conditions, and each of the others misses exactly one.
  for (const Case& c : {Case{&left, false}, Case{&fresh, true}, Case{&held, true},
                        Case{&other, true}, Case{&foreign, true}}) {
    SCOPED_TRACE(*c.file);
    EXPECT_EQ(access(c.file->c_str(), F_OK) == 0, c.stays);
  }
  close(holder);
  // Copies take the same care.
  const std::string copied = make(".copy.ini.tavo-tmp-EEEEEE", true);
  // The copy has its own target name, so it clears the leftover of copy.ini. Its source is the
  // list.ini written above.
  ASSERT_TRUE(CopyFileW(u"C:\\t\\list.ini", u"C:\\t\\copy.ini", FALSE));
  EXPECT_NE(access(copied.c_str(), F_OK), 0);
}

// Bytes in which no stretch repeats soon, so that a piece copied twice, out
// of place or not at all shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 1;
  for (char& c : bytes) {
    // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on each run. The top byte
    // is used because the low bits of such a generator repeat after a short while. The first step
    // gives 0x41C67EA6, hence the byte 0x41.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

// However the host copies, the target gets every byte of a file of many
// pieces: in the kernel, in short pieces, through a buffer when the kernel
// cannot copy the two files, or through a buffer after the kernel stopped
// part way. The source's own position is neither used nor moved.
TEST_F(FileTest, CopyFileAtomicCopiesEveryByteHoweverTheHostCopies) {
  // Four buffers and a tail; 65 short pieces, the last one partial.
  const std::string bytes = Pattern((size_t{4} << 20) + 7);
  HostFile("c/copy/source.bin", bytes);
  HostFile("c/copy/empty.bin", "");
  const std::string target = root_.Host("c/copy/target.bin");
  struct Case {
    const char* name;
    size_t limit;
    int error;
    int after;
  } cases[] = {
      {"in the kernel", 0, 0, 0},
      {"short copies", 65536 + 3, 0, 0},
      {"another file system", 0, EXDEV, 0},
      {"an old kernel", 0, ENOSYS, 0},
      {"files the kernel cannot copy", 0, EINVAL, 0},
      {"not supported", 0, EOPNOTSUPP, 0},
      {"the kernel stops part way", 65536 + 3, EXDEV, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::test::LimitKernelCopies(c.limit);
    // Every case sets both switches, so nothing carries over from the one before. In the last case
    // five pieces of 65539 bytes, 327695 in all, go through before the error, and the rest has to
    // continue from exactly there.
    platform::test::FailKernelCopies(c.error, c.after);
    const int source = open(root_.Host("c/copy/source.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    // Moves the source away from its start. The copy must still begin at byte 0, and the position
    // must be 5 again afterwards.
    ASSERT_EQ(lseek(source, 5, SEEK_SET), 5);
    uint64_t copied = 0;
    EXPECT_TRUE(platform::CopyFileAtomic(source, target, &copied)) << GetLastError();
    EXPECT_EQ(lseek(source, 0, SEEK_CUR), 5);
    close(source);
    EXPECT_EQ(copied, bytes.size());
    const std::string got = root_.ReadHostFile("c/copy/target.bin");
    EXPECT_EQ(got.size(), bytes.size());
    // Compares with == inside EXPECT_TRUE so that a failure prints the place of the first
    // difference and not two strings of 4 MiB.
    EXPECT_TRUE(got == bytes) << "first difference at "
                              << std::mismatch(got.begin(), got.end(), bytes.begin()).first -
                                     got.begin();
    EXPECT_EQ(HostListing(root_.Host("c/copy")),
              (std::vector<std::string>{"empty.bin", "source.bin", "target.bin"}));
  }
  platform::test::ClearFileFaults();
  const int empty = open(root_.Host("c/copy/empty.bin").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(empty, 0);
  // Starts at 99 to show that a copy of nothing still reports its count. The target held the large
  // file until now and has to end up empty.
  uint64_t copied = 99;
  EXPECT_TRUE(platform::CopyFileAtomic(empty, target, &copied));
  close(empty);
  EXPECT_EQ(copied, 0u);
  EXPECT_EQ(root_.ReadHostFile("c/copy/target.bin"), "");
}

// A copy that fails leaves the target as it was, or absent, and no
// temporary, whether it failed at once or after the kernel had copied part.
TEST_F(FileTest, CopyFileAtomicThatFailsLeavesNoTrace) {
  HostFile("c/fail/source.bin", Pattern((size_t{1} << 20) + 1));
  const std::string target = root_.Host("c/fail/target.bin");
  struct Case {
    const char* name;
    int error;
    int after;
    DWORD injected;  // a write fault of the platform's own
    bool readable;   // the source is open for reading
    DWORD expect;
  } cases[] = {
      {"the disk fails", EIO, 0, 0, true, ERROR_WRITE_FAULT},
      {"the disk fills up part way", ENOSPC, 3, 0, true, ERROR_DISK_FULL},
      {"an injected write fault", 0, 0, ERROR_DISK_FULL, true, ERROR_DISK_FULL},
      {"a source open for writing only", 0, 0, 0, false, ERROR_INVALID_HANDLE},
      {"the same through a buffer", EXDEV, 0, 0, false, ERROR_INVALID_HANDLE},
  };
  // The round without a target has to come first: no copy here succeeds, so the target appears
  // only once the second round creates it.
  for (bool existed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (existed ? ", over an old target" : ""));
      if (existed) HostFile("c/fail/target.bin", "old");
      // With pieces of 4096 bytes, the case that fails after 3 of them has already copied 12288
      // bytes, so there is a partial temporary to clear away.
      platform::test::LimitKernelCopies(4096);
      platform::test::FailKernelCopies(c.error, c.after);
      if (c.injected != 0) platform::test::FailNextWrites(1, c.injected);
      // A descriptor open only for writing cannot be read, so the copy fails on the source side.
      // That must be reported as a bad handle and not as a write fault.
      const int source = open(root_.Host("c/fail/source.bin").c_str(),
                              (c.readable ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      ASSERT_GE(source, 0);
      uint64_t copied = 99;
      EXPECT_FALSE(platform::CopyFileAtomic(source, target, &copied));
      EXPECT_EQ(GetLastError(), c.expect);
      close(source);
      platform::test::ClearFileFaults();
      // On failure the count is left alone, so the 99 set above is still there.
      EXPECT_EQ(copied, 99u);
      std::vector<std::string> want = {"source.bin"};
      if (existed) {
        EXPECT_EQ(root_.ReadHostFile("c/fail/target.bin"), "old");
        want.push_back("target.bin");
      }
      EXPECT_EQ(HostListing(root_.Host("c/fail")), want);
    }
  }
}

TEST_F(FileTest, ReadWholeFileRefusesMoreThanItsLimitEvenWhenUnmeasured) {
  // Files of the proc file system report size 0 and hold more: like a file
  // growing while it is read, they must not come back cut short.
  std::optional<std::string> status = platform::ReadWholeFile("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  // Makes sure that the limit of 16 used next really is exceeded.
  ASSERT_GT(status->size(), 16u);
  // The reported size of 0 would pass a check made before reading, so the limit must also hold for
  // the bytes that actually arrive.
  EXPECT_EQ(platform::ReadWholeFile("/proc/self/status", 16), std::nullopt);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

// Tests the fault switches themselves, since other tests here build on them.
TEST_F(FileTest, InjectedCreateFailures) {
  // Armed for two opens: the loop uses up both, and the third open of the same path works.
  platform::test::FailNextCreateFiles(2, ERROR_TOO_MANY_OPEN_FILES);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Open(u"C:\\inj.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_OPEN_FILES);
  }
  // The failed CREATE_ALWAYS must not have left an empty file behind.
  EXPECT_FALSE(root_.HostExists("c/inj.txt"));
  HANDLE h = Open(u"C:\\inj.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  platform::test::FailNextWrites(1, ERROR_DISK_FULL);
  DWORD written = 99;
  EXPECT_FALSE(WriteFile(h, "abc", 3, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  // A failed write reports 0 bytes and does not leave the old 99 in place.
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(Put(h, "abc"));

  // A count of -1 does not run out. The writes keep failing until ClearFileFaults is called.
  platform::test::FailNextWrites(-1, ERROR_WRITE_FAULT);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
  platform::test::ClearFileFaults();
  EXPECT_TRUE(Put(h, "d"));
  CloseHandle(h);
  // Only the two Put calls arrived, one behind the other, so the failed writes did not move the
  // position.
  EXPECT_EQ(root_.ReadHostFile("c/inj.txt"), "abcd");
}

// Works on the text alone: none of these paths exist, and no fixture is used.
TEST(GetFullPathName, Normalises) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
    const char16_t* file_part;  // null: none
  };
  // In the first case the slashes are turned, the drive letter becomes a capital, "." is dropped
  // and ".." cancels "b". Too many ".." stop at the root, so the last case ends at C:\b. For a
  // network path, server and share count as the root.
  const Case cases[] = {
      {u"c:/a/./b/../c.txt", u"C:\\a\\c.txt", u"c.txt"},
      {u"rel\\x", u"C:\\rel\\x", u"x"},
      {u"C:\\dir\\", u"C:\\dir\\", nullptr},
      {u"C:\\", u"C:\\", nullptr},
      {u"\\\\Srv\\share\\x\\..\\y", u"\\\\Srv\\share\\y", u"y"},
      {u"C:\\a\\..\\..\\..\\b", u"C:\\b", u"b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.in));
    WCHAR buf[MAX_PATH];
    LPWSTR part = nullptr;
    DWORD n = GetFullPathNameW(c.in, MAX_PATH, buf, &part);
    EXPECT_EQ(std::u16string(buf), c.out);
    // On success the result is the length without the terminator; when the buffer is too small it
    // is the size needed, terminator included. A caller can therefore tell the two apart by
    // comparing with the buffer size.
    EXPECT_EQ(n, WStrLen(c.out));
    if (c.file_part == nullptr) {
      EXPECT_EQ(part, nullptr);
    } else {
      ASSERT_NE(part, nullptr);
      // The file part is a pointer into the caller's buffer, not a separate string.
      EXPECT_EQ(std::u16string(part), c.file_part);
    }
  }
  // Too small: the needed size with terminator, buffer untouched.
  WCHAR small[6] = {u'z', u'z', u'z', u'z', u'z', u'z'};
  // "C:\abc" has 6 characters, so 7 are needed. A size of 6 is one short, and a size of 0 with a
  // null buffer just asks for the length.
  EXPECT_EQ(GetFullPathNameW(u"C:\\abc", 4, small, nullptr), 7u);
  EXPECT_EQ(GetFullPathNameW(u"C:\\abc", 6, small, nullptr), 7u);  // no room for terminator
  EXPECT_EQ(std::u16string_view(small, 6), u"zzzzzz");
  EXPECT_EQ(GetFullPathNameW(u"C:\\abc", 0, nullptr, nullptr), 7u);
  WCHAR buf[MAX_PATH];
  EXPECT_EQ(GetFullPathNameW(u"C:\\a<b", MAX_PATH, buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_EQ(GetFullPathNameW(nullptr, MAX_PATH, buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// With number 0 the call picks a free number and creates the file. With a number given it only
// builds the name.
TEST_F(FileTest, TempFileNames) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\tmp", nullptr));
  WCHAR first[MAX_PATH], second[MAX_PATH];
  UINT a = GetTempFileNameW(u"C:\\tmp", u"tavo", 0, first);
  // The trailing backslash must not lead to a double one in the result.
  UINT b = GetTempFileNameW(u"C:\\tmp\\", u"tavo", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  WCHAR expected[MAX_PATH];
  // Only the first three letters of the prefix are used, so "tavo" becomes "tav", followed by the
  // number as at least four capital hex digits.
  WFormat(expected, MAX_PATH, u"C:\\tmp\\tav%04X.TMP", a);
  EXPECT_EQ(std::u16string(first), expected);
  EXPECT_EQ(GetFileAttributesW(first), FILE_ATTRIBUTE_NORMAL);  // created empty
  EXPECT_EQ(GetFileAttributesW(second), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(HostListing(root_.Host("c/tmp")).size(), 2u);

  // With a number given nothing is created.
  EXPECT_EQ(GetTempFileNameW(u"C:\\tmp", u"x", 0x1a2b, first), 0x1a2bu);
  EXPECT_EQ(std::u16string(first), u"C:\\tmp\\x1A2B.TMP");
  EXPECT_EQ(HostListing(root_.Host("c/tmp")).size(), 2u);

  EXPECT_EQ(GetTempFileNameW(u"C:\\none", u"x", 0, first), 0u);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // This path has 253 characters. The 10 that a name like "\x0001.TMP" adds would pass MAX_PATH.
  // The folder does not exist either, so the error shows that the length is checked first.
  std::u16string long_dir = u"C:\\" + std::u16string(250, u'd');
  EXPECT_EQ(GetTempFileNameW(long_dir.c_str(), u"x", 0, first), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(FileTest, ByteFunctionsReadABitmapHeader) {
  // A bitmap file header (14 bytes) followed by the info header size 40.
  std::string bmp = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4) + "rest";
  HostFile("c/Images/caf\xc3\xa9.bmp", bmp);            // UTF-8 on the host
  // The host name has a small e with an acute accent in UTF-8, and this one the capital as a
  // single Latin-1 byte. Finding the file takes both a change of encoding and a comparison that
  // ignores the case of accented letters.
  const char* latin1_path = "C:\\images\\CAF\xc9.BMP";  // Latin-1 from the driver

  HFILE hf = _lopen(latin1_path, OF_READ);
  ASSERT_NE(hf, HFILE_ERROR) << GetLastError();
  EXPECT_EQ(_llseek(hf, 14, FILE_BEGIN), 14);
  uint32_t size = 0;
  EXPECT_EQ(_lread(hf, &size, 4), 4u);
  // The bytes 28 00 00 00, read with the lowest byte first, are 40.
  EXPECT_EQ(size, 40u);
  char rest[16];
  EXPECT_EQ(_lread(hf, rest, sizeof rest), 4u);  // short at the end
  EXPECT_EQ(_lread(hf, rest, sizeof rest), 0u);
  EXPECT_EQ(_llseek(hf, 0, FILE_END), static_cast<LONG>(bmp.size()));
  EXPECT_EQ(_llseek(hf, -1, FILE_BEGIN), HFILE_ERROR);
  // The file has 14 + 4 + 4 = 22 bytes. The refused seek left the position at the end, so 2 back
  // gives 20.
  EXPECT_EQ(_llseek(hf, -2, FILE_CURRENT), static_cast<LONG>(bmp.size()) - 2);

  // Exclusive sharing keeps a second open out.
  HFILE other = _lopen(latin1_path, OF_READ | OF_SHARE_EXCLUSIVE);
  EXPECT_EQ(other, HFILE_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(_lclose(hf), 0);
  other = _lopen(latin1_path, OF_READ | OF_SHARE_EXCLUSIVE);
  EXPECT_NE(other, HFILE_ERROR);
  // A number that is not given out again at once keeps the old hf invalid. The "closed" cases
  // below need that, since otherwise they could reach the newer file.
  EXPECT_NE(other, hf);  // numbers are not reused at once
  EXPECT_EQ(_lclose(other), 0);

  struct Case {
    const char* name;
    std::function<bool()> attempt;
    DWORD error;
  };
  char buf[4];
  // The first three cases use hf after its close. _lread returns an unsigned count, so HFILE_ERROR
  // has to be cast before comparing.
  const Case cases[] = {
      {"closed read", [&] { return _lread(hf, buf, 4) != static_cast<UINT>(HFILE_ERROR); },
       ERROR_INVALID_HANDLE},
      {"closed seek", [&] { return _llseek(hf, 0, FILE_BEGIN) != HFILE_ERROR; },
       ERROR_INVALID_HANDLE},
      {"double close", [&] { return _lclose(hf) != HFILE_ERROR; }, ERROR_INVALID_HANDLE},
      {"missing file", [] { return _lopen("C:\\none.bmp", OF_READ) != HFILE_ERROR; },
       ERROR_FILE_NOT_FOUND},
      {"null path", [] { return _lopen(nullptr, OF_READ) != HFILE_ERROR; },
       ERROR_INVALID_PARAMETER},
      {"bad mode", [&] { return _lopen(latin1_path, 3) != HFILE_ERROR; }, ERROR_INVALID_PARAMETER},
      {"bad share", [&] { return _lopen(latin1_path, 0x50) != HFILE_ERROR; },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.attempt());
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// Passes arguments that must be refused on a handle that is otherwise fully usable, so the handle
// cannot be the reason for a failure.
TEST_F(FileTest, ReadAndWriteArgumentChecks) {
  WriteWin(u"C:\\args.txt", "abc");
  HANDLE h = Open(u"C:\\args.txt", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  DWORD n = 7;
  EXPECT_FALSE(ReadFile(h, nullptr, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The count was 7 before the call, so a refused read must set it to 0 and not leave the old
  // value for the caller to trust.
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(WriteFile(h, nullptr, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  char buf[4];
  // buf only serves as a pointer that is not null: overlapped calls are refused, so it is never
  // filled in as an OVERLAPPED.
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, reinterpret_cast<LPOVERLAPPED>(buf)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(ReadFile(h, buf, 0, &n, nullptr));  // zero bytes is fine
  EXPECT_FALSE(GetFileSizeEx(h, nullptr));
  EXPECT_FALSE(GetFileInformationByHandle(h, nullptr));
  CloseHandle(h);
  // The refused WriteFile has to leave the content as WriteWin stored it.
  EXPECT_EQ(root_.ReadHostFile("c/args.txt"), "abc");
}

}  // namespace
