// The fixture of the settings-file tests: the demo context on a machine
// with the data directory and a folder for the users' files, and helpers
// that read files and sections and build file text.
#ifndef TESTS_COMMON_ENV_SETTINGS_FILE_FIXTURE_H_
#define TESTS_COMMON_ENV_SETTINGS_FILE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_engine.h"
#include "common/env/settings_file_text.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/upper_floor.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "tests/support/demo_context.h"
#include "tests/support/whole_file.h"

namespace settings_file_test {

// SetUp makes the folder but not the file, so a test has to put or save it first.
inline constexpr char16_t kFile[] = u"C:\\Files\\office.ksd";

// Keeps the low byte of each unit, so text above U+00FF is not preserved: U+0141 comes out as 'A'
// (0x41).
inline std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(static_cast<char>(c));
  return out;
}
inline std::u16string Wide(std::string_view s) {
  std::u16string out;
  // The unsigned char step stops sign extension where char is signed: byte 0xE9 becomes U+00E9,
  // not U+FFE9.
  for (char c : s) out.push_back(static_cast<unsigned char>(c));
  return out;
}

class SettingsFileTest : public stg_testing::DemoContextTest {
 protected:
  // EnsureParentDirs makes the parents only, so the "x" at the end of each path is a dummy leaf
  // that gives C:\Files and its like.
  void SetUp() override {
    // The data directory and a folder for the users' files, as setup
    // leaves them.
    for (const char16_t* folder : {u"C:\\_tavo\\x", u"C:\\Files\\x", u"C:\\Info\\x"})
      ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(folder)));
    DemoContextTest::SetUp();
  }
  // The faults and overrides are set through free functions and would outlive the fixture.
  // Clearing them here keeps a test that stops at a failed ASSERT from passing them on to the next
  // one.
  void TearDown() override {
    platform::test::ClearFileFaults();
    platform::test::ClearOverrides();
    stg_test::ClearFeatureOverrides();
    DemoContextTest::TearDown();
  }

  std::string Printer() { return Narrow(EnvGetPrinterName(ctx_)); }
  std::string Language() { return Narrow(EnvLookupLanguageCode(ctx_)); }
  // An empty result means the ID has no member name; AllNumbers and FindNumber skip such rows.
  std::string Member(uint32_t id) {
    LPCWSTR m = StgGetMemberName(&ctx_->tables, id);
    return m != nullptr ? Narrow(m) : std::string();
  }
  const StgItemRow* Row(uint32_t id) { return StgFindEntry(&ctx_->tables, id); }

  // The bytes of a Windows file, or "<none>".
  std::string Bytes(const char16_t* path) {
    auto host = platform::MapPath(path);
    if (!host || !std::filesystem::exists(*host)) return "<none>";
    return tavo_test::TryReadWholeFile(*host).value_or("<unreadable>");
  }
  // A failed ASSERT_TRUE returns from this helper only; the calling test runs on.
  void Put(const char16_t* path, const std::string& bytes) {
    ASSERT_TRUE(platform::WriteFileAtomic(*platform::MapPath(path), bytes));
  }
  // The keys of a section, in file order.
  std::map<std::string, std::string> Section(const char16_t* path, const std::string& section) {
    std::vector<WCHAR> buffer(1 << 20);
    GetPrivateProfileSectionW(Wide(section).c_str(), buffer.data(),
                              static_cast<DWORD>(buffer.size()), path);
    std::map<std::string, std::string> out;
    // The buffer holds NUL-terminated lines with one more NUL after the last, as in
    // "a=1\0b=2\0\0". It starts zeroed, so a section with no lines gives an empty map.
    for (const WCHAR* p = buffer.data(); *p != 0; p += std::char_traits<char16_t>::length(p) + 1) {
      std::string line = Narrow(p);
      const size_t eq = line.find('=');
      // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". A repeated key keeps
      // its last value.
      out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
  }
  std::string Header(uint32_t version = 0, uint32_t machine = 0) {
    return "KstVersion=" +
           std::to_string(version != 0 ? version : static_cast<uint32_t>(ctx_->model->version)) +
           "\r\nKstMachine=" +
           std::to_string(machine != 0 ? machine : static_cast<uint32_t>(ctx_->model->machine_id)) +
           "\r\nKstLanguage=" + std::to_string(StgGetValue(ctx_, kStgIdLanguageID)) +
           "\r\nKstOSKind=2\r\n";
  }
  // Every number setting of the context by member name, current values.
  std::string AllNumbers() {
    std::string out;
    for (size_t i = 0; i < ctx_->tables.items.count; ++i) {
      const StgItemRow* row = &ctx_->tables.items.rows[i];
      const uint32_t code = StgTypeCode(row->type);
      const std::string m = Member(static_cast<uint32_t>(row->id));
      if (m.empty() || StgIsTextCode(code) || code == 0 || code > 47 ||
          StgIsPointerSetting(static_cast<uint32_t>(row->id)))
        continue;
      const uint64_t v = StgReadMember(ctx_, row);
      // Codes 1 to 3 are written signed and the rest unsigned: 0xFFFFFFFF gives -1 or 4294967295.
      out += m + "=" +
             std::to_string(code <= 3 ? static_cast<int64_t>(static_cast<int32_t>(v))
                                      : static_cast<int64_t>(static_cast<uint32_t>(v))) +
             "\r\n";
    }
    return out;
  }
  // Call this before a read whose marks ReadIds is to collect, or earlier marks are counted too.
  // The other state bits stay, since FindNumber selects by them.
  void ClearStates() {
    for (size_t i = 0; i < ctx_->tables.items.count; ++i)
      const_cast<StgItemRow*>(&ctx_->tables.items.rows[i])->state &= ~kStgChangeStateMask;
  }
  // Takes rows whose change state is exactly 1; other nonzero states are left out.
  std::set<uint32_t> ReadIds() {
    std::set<uint32_t> out;
    for (size_t i = 0; i < ctx_->tables.items.count; ++i)
      if ((ctx_->tables.items.rows[i].state & kStgChangeStateMask) == 1)
        out.insert(static_cast<uint32_t>(ctx_->tables.items.rows[i].id));
    return out;
  }
  // The first number setting with a member name in IDs 35-1249 (no
  // state byte, stamp, password or lock summary) whose row category has
  // (want) or lacks (!want) `marks`.
  uint32_t FindNumber(uint64_t marks, bool want, uint32_t area = 0) {
    for (uint32_t id = 35; id <= 1249; ++id) {
      if ((id >= 697 && id <= 914) || (id >= 1022 && id <= 1032) || (id >= 1113 && id <= 1216))
        continue;
      const StgItemRow* row = Row(id);
      if (row == nullptr || Member(id).empty() || StgIsTextCode(StgTypeCode(row->type))) continue;
      if ((row->state & kStgCategorySecret) != 0) continue;
      if (area != 0 && StgTypeArea(row->type) != area) continue;
      // One shared bit is enough to have `marks`: a row with 0x10 matches 0x30. To lack them, a
      // row must have none of the bits.
      if (((row->state & marks) != 0) == want) return id;
    }
    // Zero lies below the scanned IDs, so it can only mean that no row matched.
    return 0;
  }
  // Returns a copy, so a block taken before a call can be compared with one taken after it. Fields
  // in ctx_->ws, such as modified, need a check of their own.
  std::vector<BYTE> Block() {
    return std::vector<BYTE>(ctx_->block->bytes, ctx_->block->bytes + kStgSettingsBlockSize);
  }
};

}  // namespace settings_file_test

#endif  // TESTS_COMMON_ENV_SETTINGS_FILE_FIXTURE_H_
