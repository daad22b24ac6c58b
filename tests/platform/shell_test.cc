/*
 * Checks where known folders are reported to be, with the user name, the folder's place and a
 * forced failure set through overridden machine facts. Most questions go through function pointers
 * fetched from loaded modules, and the rest call the functions directly. Overrides outlast a
 * single call, so the tests clear them before setting their own and again when done.
 */
#include "platform/system/shell.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/files/machine.h"
#include "platform/system/module.h"
#include "tests/support/test_root.h"

namespace {

using platform::test::OverrideFact;

using KnownFolderFn = HRESULT (*)(REFKNOWNFOLDERID, DWORD, HANDLE, LPWSTR*);
using FreeFn = void (*)(LPVOID);

// Asks for the folder as setup does: both modules loaded for the call.
HRESULT AskThroughModules(std::u16string* out,
                          REFKNOWNFOLDERID folder = FOLDERID_LocalAppDataLow) {
  HMODULE shell = LoadLibraryW(u"shell32.dll");
  HMODULE ole = LoadLibraryW(u"ole32.dll");
  EXPECT_NE(shell, nullptr);
  EXPECT_NE(ole, nullptr);
  // Both modules stay loaded until the two fetched functions have been used; the path must be
  // copied out before it is released.
  auto ask = reinterpret_cast<KnownFolderFn>(GetProcAddress(shell, "SHGetKnownFolderPath"));
  auto release = reinterpret_cast<FreeFn>(GetProcAddress(ole, "CoTaskMemFree"));
  EXPECT_NE(ask, nullptr);
  EXPECT_NE(release, nullptr);
  // Starts as a non-null junk address, so a failing call has to clear it: otherwise the copy below
  // would read from address 1.
  LPWSTR path = reinterpret_cast<LPWSTR>(1);
  const HRESULT hr = ask(folder, 0, nullptr, &path);
  if (path != nullptr) *out = path;
  release(path);  // null on failure, which it takes
  FreeLibrary(ole);
  FreeLibrary(shell);
  return hr;
}

TEST(KnownFolders, LocalAppDataLowFollowsTheFacts) {
  tavo_test::TestRoot root;
  struct Case {
    const char* name;
    const char16_t* user;
    const char16_t* folder;  // the LocalAppDataLow fact, null: default
    bool fails;
    HRESULT hr;
    std::u16string path;
  } cases[] = {
      {.name = "default under the profile",
       .user = u"ann",
       .folder = nullptr,
       .fails = false,
       .hr = S_OK,
       .path = u"C:\\Users\\ann\\AppData\\LocalLow"},
      {.name = "set by the machine",
       .user = u"ann",
       .folder = u"D:\\Low",
       .fails = false,
       .hr = S_OK,
       .path = u"D:\\Low"},
      // Longer than any path buffer of the caller: given whole, the caller
      // decides.
      {.name = "too long for a caller's buffer",
       .user = u"ann",
       .folder = nullptr,
       .fails = false,
       .hr = S_OK,
       .path = u"C:\\" + std::u16string(300, u'x')},
      {.name = "failing",
       .user = u"ann",
       .folder = nullptr,
       .fails = true,
       .hr = kHresultFileNotFound,
       .path = u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Facts set by the previous row would otherwise carry over, such as its folder or its forced
    // failure.
    platform::test::ClearOverrides();
    OverrideFact("UserName", c.user);
    if (c.folder != nullptr) OverrideFact("LocalAppDataLow", c.folder);
    // The long row keeps its folder in path instead of folder, because the text is built at run
    // time. It has 3 + 300 = 303 characters, and no other row passes 300.
    if (c.path.size() > 300) OverrideFact("LocalAppDataLow", c.path);
    OverrideFact("KnownFolderFails", c.fails ? u"1" : u"0");
    std::u16string got;
    EXPECT_EQ(AskThroughModules(&got), c.hr);
    EXPECT_EQ(got, c.path);
  }
  platform::test::ClearOverrides();
  // Another folder is not known.
  const KNOWNFOLDERID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Asked directly this time, with an id that matches no folder: an error and a null path are
  // expected.
  LPWSTR path = nullptr;
  EXPECT_EQ(SHGetKnownFolderPath(other, 0, nullptr, &path), E_INVALIDARG);
  EXPECT_EQ(path, nullptr);
}

TEST(KnownFolders, DocumentsLiveInTheUsersProfile) {
  tavo_test::TestRoot root;
  platform::test::ClearOverrides();
  OverrideFact("UserName", u"ann");
  // The LocalAppDataLow fact moves only its own folder.
  OverrideFact("LocalAppDataLow", u"D:\\Low");
  std::u16string got;
  EXPECT_EQ(AskThroughModules(&got, FOLDERID_Documents), S_OK);
  EXPECT_EQ(got, u"C:\\Users\\ann\\Documents");
  OverrideFact("KnownFolderFails", u"1");
  // The helper leaves its output alone on failure, so without this the earlier Documents path
  // would still be there.
  got.clear();
  EXPECT_EQ(AskThroughModules(&got, FOLDERID_Documents), kHresultFileNotFound);
  EXPECT_EQ(got, u"");
  platform::test::ClearOverrides();
}

TEST(KnownFolders, TaskMemoryComesAndGoes) {
  void* p = CoTaskMemAlloc(64);
  ASSERT_NE(p, nullptr);
  CoTaskMemFree(p);
  // Freeing null must be harmless, since AskThroughModules does so whenever the lookup fails.
  CoTaskMemFree(nullptr);
}

}  // namespace
