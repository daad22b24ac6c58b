// The exclusive handle keeps its context between bases: what it gives must
// be what a context built anew gives, and a changed printer file must be
// read again.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/dsc/desc_parser.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/pjl/pjl_engine.h"
#include "exclude/pjl/pjl_exclusive.h"
#include "exclude/pjl/pjl_interface.h"
#include "platform/base/memory.h"
#include "platform/files/file.h"
#include "platform/files/file_stamp.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"
#include "tests/exclude/api_fixture.h"
#include "tests/support/whole_file.h"

namespace {

std::string Line(const std::string& name, const std::string& value) {
  return "@PJL SET " + name + " = " + value + " \r\n";
}

std::string Required(const std::string& size = "A4", const std::string& tray = "TRAY1") {
  return Line("APLPAGESIZE", size) + Line("APLPAGELAYOUT", "PORTRAIT") + Line("PAPER", "SAME") +
         Line("TRAY", tray);
}

// What a base gives: its result, the change and base texts, and the
// settings block the context ends with (its pointer slots left out).
struct Outcome {
  int result = 0;
  int change_size = 0;
  std::string change;
  std::string base;
  std::vector<BYTE> block;
};

std::string Text(const std::function<int(int, char*, int*)>& get) {
  int size = 0;
  get(0, nullptr, &size);
  if (size <= 0) return {};
  std::vector<char> buffer(static_cast<size_t>(size));
  EXPECT_EQ(get(size, buffer.data(), &size), 0);
  return std::string(buffer.data());
}

Outcome Apply(ApiExclusiveHandle* handle, const std::string& text) {
  Outcome out;
  out.result = ApiSetCommandBase(handle, text.c_str(), &out.change_size);
  if (out.result < 0 || handle->context == nullptr) return out;
  out.change = Text([&](int n, char* b, int* s) { return ApiGetCommandChange(handle, n, b, s); });
  out.base = Text([&](int n, char* b, int* s) { return ApiGetCommandBase(handle, n, b, s); });
  const BYTE* bytes = handle->context->block->bytes;
  out.block.assign(bytes, bytes + kStgPointerSlotOffset);
  out.block.insert(out.block.end(), bytes + kStgPointerSlotsEnd, bytes + kStgSettingsBlockSize);
  return out;
}

void ExpectSame(const Outcome& kept, const Outcome& fresh) {
  EXPECT_EQ(kept.result, fresh.result);
  EXPECT_EQ(kept.change_size, fresh.change_size);
  EXPECT_EQ(kept.change, fresh.change);
  EXPECT_EQ(kept.base, fresh.base);
  EXPECT_TRUE(kept.block == fresh.block) << "the settings blocks differ";
}

class PjlReuseTest : public api_testing::ApiPrinterTest {
 protected:
  void SetUp() override {
    api_testing::ApiPrinterTest::SetUp();
    // Files written by the test moments ago count as settled, so that what
    // was read from them is kept; each change below replaces a file.
    platform::test::TrustFreshSpoolerFiles(true);
    handle_ = ApiGetExclusive("Office");
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    ApiFreeExclusive(handle_);
    platform::test::SetPrinterGone(false);
    platform::test::TrustFreshSpoolerFiles(false);
    api_testing::ApiPrinterTest::TearDown();
  }
  // The base on a handle opened for it alone.
  static Outcome Fresh(const std::string& text) {
    ApiExclusiveHandle* fresh = ApiGetExclusive("Office");
    EXPECT_NE(fresh, nullptr);
    if (fresh == nullptr) return {};
    Outcome out = Apply(fresh, text);
    ApiFreeExclusive(fresh);
    return out;
  }
  // Context builds the base on the kept handle took.
  size_t BuildsFor(const std::string& text, Outcome* out = nullptr) {
    const size_t before = ApiExclusiveBuildsForTest();
    Outcome got = Apply(handle_, text);
    if (out != nullptr) *out = got;
    return ApiExclusiveBuildsForTest() - before;
  }
  std::string HostOf(LPCWSTR win_path) { return platform::MapPath(win_path).value_or(""); }
  std::string PrivateIni() {
    char path[260] = {};
    int size = 0;
    EXPECT_EQ(ApiGetIniFileName("Office", sizeof path, path, &size), 0);
    std::u16string wide(path, path + std::strlen(path));
    return platform::MapPath(std::u16string_view(wide)).value_or("");
  }
  std::string Description() {
    WCHAR* path = DscGetDataFileName(printer_);
    std::string host = path != nullptr ? HostOf(path) : std::string();
    GlobalFree(path);
    return host;
  }

  ApiExclusiveHandle* handle_ = nullptr;
};

// A row of bases given one after another on the kept handle, each against
// a handle opened for it alone; the kept handle's own changes in between
// (an update, a value written into its context) must not carry over.
TEST_F(PjlReuseTest, AKeptContextGivesWhatANewOneGives) {
  struct Case {
    const char* name = "";
    std::string text;
  };
  const Case cases[] = {
      {.name = "required only", .text = Required()},
      {.name = "A3 two-sided", .text = Required("A3") + Line("DUPLEX", "ON")},
      {.name = "booklet",
       .text =
           Required("A4") + Line("DUPLEX", "ON") + Line("BINDING", "LEFT") + Line("BOOKLET", "ON")},
      {.name = "n-up and copies",
       .text = Required("A5", "TRAY2") + Line("NUP", "2") + Line("COPIES", "3") +
               Line("COLORSELECT", "MONO")},
      {.name = "scaled",
       .text = Required() + Line("SCALETYPE", "PAPERSCALE") + Line("PAPERSCALEH", "50") +
               Line("PAPERSCALEW", "50")},
      {.name = "unknown names dropped", .text = Required("B5") + Line("NOSUCH", "1")},
      {.name = "missing tray", .text = Line("APLPAGESIZE", "A4")},
      {.name = "required again", .text = Required()},
  };
  ASSERT_EQ(Apply(handle_, Required()).result, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the previous round left in the context must not show.
    ApiUpdateCommand(handle_, Line("DUPLEX", "ON").c_str(), nullptr);
    StgSetValue(handle_->context, kStgIdCopies, 7);
    Outcome kept;
    EXPECT_EQ(BuildsFor(c.text, &kept), 0u);
    ExpectSame(kept, Fresh(c.text));
  }
}

// Each printer file the context was built from is looked at before a base:
// a changed one (replaced, as the stores write) makes the next base build
// the context again, and what it now says is seen; an unchanged set builds
// nothing.
TEST_F(PjlReuseTest, AChangedPrinterFileIsSeenByTheNextBase) {
  struct Case {
    const char* name = "";
    std::function<void()> change;
    std::function<void()> undo = nullptr;
  };
  // A file the build found missing counts as one it read.
  auto append = [](const std::string& path, const std::string& text) {
    ASSERT_FALSE(path.empty());
    const std::string bytes = tavo_test::ReadWholeFile(path);
    ASSERT_TRUE(platform::WriteFileAtomic(path, bytes + text)) << path;
  };
  const Case cases[] = {
      {.name = "nothing changed", .change = nullptr},
      {.name = "private INI", .change = [&] { append(PrivateIni(), "[Other]\r\nKey=1\r\n"); }},
      {.name = "description", .change = [&] { append(Description(), "\n"); }},
      {.name = "printer data",
       .change =
           [&] {
             const DWORD none = 0;
             ASSERT_EQ(SetPrinterDataW(printer_, u"Unrelated", REG_DWORD,
                                       reinterpret_cast<const BYTE*>(&none), sizeof none),
                       static_cast<DWORD>(ERROR_SUCCESS));
           }},
      {.name = "machine registry",
       .change =
           [] {
             HKEY key = nullptr;
             ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other", &key), ERROR_SUCCESS);
             const DWORD one = 1;
             EXPECT_EQ(RegSetValueExW(key, u"Value", 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&one), sizeof one),
                       ERROR_SUCCESS);
             RegCloseKey(key);
           }},
      // What the build read besides files: the machine's facts, as the caller.
      {.name = "a machine fact",
       .change =
           [] {
             platform::test::OverrideFact("ProgramWaitMs", platform::MachineFact("ProgramWaitMs"));
           },
       .undo = [] { platform::test::ClearOverrides(); }},
      {.name = "another user on the thread",
       .change = [] { platform::SetCallerOverride(std::u16string(u"other"), std::nullopt); },
       .undo = [] { platform::SetCallerOverride(std::nullopt, std::nullopt); }},
  };
  const std::string text = Required() + Line("DUPLEX", "ON");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept from here on.
    BuildsFor(text);
    ASSERT_EQ(BuildsFor(text), 0u);
    if (c.change) c.change();
    Outcome kept;
    EXPECT_EQ(BuildsFor(text, &kept), c.change ? 1u : 0u);
    ExpectSame(kept, Fresh(text));
    EXPECT_EQ(BuildsFor(text), 0u);
    if (c.undo) c.undo();
  }
}

// A context that must be built again and cannot be fails the base, and the
// handle holds no context afterwards; while nothing changed, a base needs
// no printer at all.
TEST_F(PjlReuseTest, AFailedRebuildFailsTheBase) {
  const std::string text = Required();
  ASSERT_EQ(Apply(handle_, text).result, 0);
  const std::string ini = PrivateIni();
  platform::test::SetPrinterGone(true);
  EXPECT_EQ(Apply(handle_, text).result, 0);
  std::ofstream(ini, std::ios::app) << "[Other]\r\nKey=2\r\n";
  int size = -1;
  EXPECT_EQ(ApiSetCommandBase(handle_, text.c_str(), &size), -1);
  EXPECT_EQ(handle_->context, nullptr);
  EXPECT_EQ(ApiGetCommandBase(handle_, 0, nullptr, &size), -1);
  platform::test::SetPrinterGone(false);
  EXPECT_EQ(ApiSetCommandBase(handle_, text.c_str(), &size), -1) << "the handle stays closed";
}

}  // namespace
