#include "exclude/driver/api_reimport_keep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/env/ini_paths.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/context_keep.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/files/file.h"
#include "platform/files/file_stamp.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"
#include "tests/exclude/status/api_status_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"
#include "tests/support/machine_files.h"

namespace api_testing {
namespace {

using tavo_test::HostFile;
using tavo_test::WriteMachineWord;

constexpr uint32_t kCopies = 9;

// What a set leaves that a caller or a later call can see: the settings
// block (the pointer slots name the context's own tables), the status the
// set wrote, and the private INI.
struct Outcome {
  std::vector<BYTE> block;
  std::vector<BYTE> copies;
  std::string ini;
  bool operator==(const Outcome&) const = default;
};

// Stamps of files written moments before count at once, so that what a set
// read can be kept within a test.
class FreshFilesTrusted {
 public:
  FreshFilesTrusted() { platform::test::TrustFreshFiles(true); }
  ~FreshFilesTrusted() { platform::test::TrustFreshFiles(false); }
};

class ReimportKeep : public StatusTest {
 protected:
  void TearDown() override {
    api_test::KeepReimports(true);
    StatusTest::TearDown();
  }

  // The copies set to what they hold: a set that changes nothing.
  void SetUnchanged() {
    const uint32_t copies = static_cast<uint32_t>(Value(kStgIdCopies));
    Bitmap bitmap;
    ASSERT_EQ(SetValue(kCopies, copies, &bitmap), 0) << LastError();
  }

  Outcome Capture() {
    Outcome o;
    o.block.assign(ctx_->block->bytes, ctx_->block->bytes + sizeof(StgSettingsBlock));
    std::fill(o.block.begin() + kStgPointerSlotOffset, o.block.begin() + kStgPointerSlotsEnd, 0);
    Record record(kCopies, 1);
    EXPECT_EQ(ApiGetStatus(handle_, kCopies, record.data(), 1), 32);
    o.copies.assign(record.bytes.begin(), record.bytes.begin() + 32);
    o.ini = HostFile(EnvGetPrivateIniPath(ctx_));
    return o;
  }

  // Sets until the re-import is answered from what it kept (a first set
  // after enable may still settle things); false when it never is.
  bool ReachKeptReimport() {
    for (int i = 0; i < 4; ++i) {
      const size_t used = api_test::KeptReimportsUsed();
      SetUnchanged();
      if (api_test::KeptReimportsUsed() > used) return true;
    }
    return false;
  }
};

void SetLockedDuplexType(HANDLE printer, uint32_t type) {
  ASSERT_EQ(SetPrinterDataW(printer, u"LockDuplexTypeData", REG_BINARY,
                            reinterpret_cast<const BYTE*>(&type), sizeof type),
            ERROR_SUCCESS);
}

// An input of the re-import changed between two sets that change nothing:
// the second set must give what a set without the shortcut gives, and
// where the re-import reads the input, its change must show.
TEST_F(ReimportKeep, AChangedInputBetweenTwoSetsIsSeenByTheSecond) {
  const FreshFilesTrusted trusted;
  struct Case {
    const char* name;
    std::function<void()> prepare;  // before the first set
    std::function<void()> change;   // between the sets
    bool seen;  // the re-import reads the input: its change reaches the settings
  };
  const Case cases[] = {
      {"the companion tool's registry key",
       {},
       [] { WriteMachineWord(u"Software\\HALVO\\Omnivel\\Folvane", u"INSTALL_COUNT", 1); },
       true},
      {"a setting of area 1 in the private INI",
       {},
       [this] {
         // The store gets another print method; the context keeps its own.
         const StgItemRow* row = StgFindEntry(&ctx_->tables, kStgIdPrnMethod);
         ASSERT_NE(row, nullptr);
         const uint64_t method = Value(kStgIdPrnMethod);
         ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnMethod, method == 0 ? 1 : 0));
         ASSERT_TRUE(EnvWriteSetting(printer_, ctx_, row, EnvGetPrivateIniPath(ctx_)));
         ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnMethod, method));
       },
       true},
      {"the administrator's lock in printer data",
       [this] {
         ASSERT_TRUE(StgSetValue(ctx_, kStgIdLock000InfoBitDuplex, 1));
         SetLockedDuplexType(printer_, 2);
       },
       [this] { SetLockedDuplexType(printer_, 3); }, true},
      // The handle's context keeps the description it was built with.
      {"the description",
       {},
       [this] {
         ASSERT_TRUE(platform::WriteFileAtomic(
             DriverFile("TAVODEMO.DSC"),
             stg_testing::AddLines(stg_testing::DemoDescriptionText(),
                                   "*Action 230=ProofOff: {{TVX_IDC_FINISH_CONTROL17 0}}\n")));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseHandle("Office");
    if (c.prepare) c.prepare();
    ASSERT_TRUE(ReachKeptReimport()) << "the shortcut is taken while nothing changes";
    const Outcome before = Capture();

    c.change();
    const size_t used = api_test::KeptReimportsUsed();
    SetUnchanged();
    const Outcome kept = Capture();
    if (c.seen) {
      EXPECT_EQ(api_test::KeptReimportsUsed(), used) << "the re-import runs again";
      EXPECT_NE(kept.block, before.block) << "the change reached the settings";
    }
    api_test::KeepReimports(false);
    SetUnchanged();
    const Outcome full = Capture();
    api_test::KeepReimports(true);
    EXPECT_TRUE(kept == full);
    EXPECT_EQ(kept.block, full.block);
    EXPECT_EQ(kept.ini, full.ini);
  }
}

// A set answered from the kept re-import leaves what the full one leaves;
// a set that changes a value is never answered so.
TEST_F(ReimportKeep, TheShortcutGivesWhatTheFullReimportGives) {
  const FreshFilesTrusted trusted;
  ASSERT_TRUE(ReachKeptReimport());
  size_t used = api_test::KeptReimportsUsed();
  SetUnchanged();
  EXPECT_EQ(api_test::KeptReimportsUsed(), used + 1);
  const Outcome kept = Capture();
  api_test::KeepReimports(false);
  SetUnchanged();
  EXPECT_TRUE(Capture() == kept);
  api_test::KeepReimports(true);

  used = api_test::KeptReimportsUsed();
  const uint32_t copies = static_cast<uint32_t>(Value(kStgIdCopies));
  ASSERT_EQ(SetValue(kCopies, copies + 1), 0);
  EXPECT_EQ(Value(kStgIdCopies), copies + 1);
  EXPECT_EQ(api_test::KeptReimportsUsed(), used);
}

// Freed copies seen through the keep's observer.
std::vector<std::vector<BYTE>>* g_freed = nullptr;
void Gather(const BYTE* bytes, size_t size) {
  if (g_freed != nullptr) g_freed->emplace_back(bytes, bytes + size);
}

bool Holds(const std::vector<BYTE>& bytes, const std::vector<BYTE>& pattern) {
  return std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) != bytes.end();
}

// The password as the member holds it.
std::vector<BYTE> MemberBytes(StgContext* ctx, uint32_t id) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, id);
  const BYTE* member = StgMemberAddress(ctx, row);
  std::vector<BYTE> bytes(member, member + StgTypeSize(row->type));
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  return bytes;
}

// The kept copies hold the job password: the copies freed with the handle
// are wiped first, the copy of a later set taken over the old one.
TEST_F(ReimportKeep, ASecretInAKeptCopyIsWipedWhenFreed) {
  const FreshFilesTrusted trusted;
  const StgItemRow* row = StgFindEntry(&ctx_->tables, kStgIdJOBPassword);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->state & kStgCategorySecret, 0u);
  ASSERT_NE(StgSetStringValue(ctx_, row, u"Fj3kq8Zp"), nullptr);
  const std::vector<BYTE> first = MemberBytes(ctx_, kStgIdJOBPassword);
  ASSERT_GE(first.size(), 4u);
  ASSERT_TRUE(ReachKeptReimport());

  // Another password: the next set keeps anew.
  ASSERT_NE(StgSetStringValue(ctx_, row, u"Wq7mR2xv"), nullptr);
  const std::vector<BYTE> second = MemberBytes(ctx_, kStgIdJOBPassword);
  SetUnchanged();
  EXPECT_TRUE(
      Holds(std::vector<BYTE>(ctx_->block->bytes, ctx_->block->bytes + sizeof(StgSettingsBlock)),
            second));
  std::vector<std::vector<BYTE>> freed;
  g_freed = &freed;
  stg_test::ObserveKeptCopyFrees(Gather);
  ApiDisable(handle_);
  handles_.clear();
  stg_test::ObserveKeptCopyFrees(nullptr);
  g_freed = nullptr;

  size_t bytes = 0;
  for (const std::vector<BYTE>& copy : freed) {
    bytes += copy.size();
    EXPECT_FALSE(Holds(copy, first));
    EXPECT_FALSE(Holds(copy, second));
  }
  EXPECT_GE(bytes, 2 * sizeof(StgSettingsBlock)) << "the settings copies were among them";
}

}  // namespace
}  // namespace api_testing
