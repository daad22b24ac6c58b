// The capability answers asked as a tool asks them, on the reference
// description (or a variant) with the demo printer's English strings, and
// command tables of the tests' own for the offered values. Every buffer is
// followed by guard bytes.
#ifndef TESTS_EXCLUDE_CAPS_API_CAP_FIXTURE_H_
#define TESTS_EXCLUDE_CAPS_API_CAP_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/dsc/upper_floor.h"
#include "common/env/resource_strings.h"
#include "common/stg/api_command_table.h"
#include "exclude/caps/api_cap_answers.h"
#include "exclude/caps/api_caps.h"
#include "exclude/driver/api_levels.h"
#include "platform/system/module.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/reference_context.h"
#include "tests/support/test_root.h"

namespace api_testing {

// A caller buffer with 32 guard bytes, read back as codes or names.
struct Guarded : tavo_test::GuardedBuffer {
  explicit Guarded(size_t size) : GuardedBuffer(size, 32) {}
  void* data() { return bytes.data(); }
  std::vector<uint32_t> U32(size_t n) const {
    std::vector<uint32_t> v(n);
    if (n != 0) std::memcpy(v.data(), bytes.data(), n * sizeof(uint32_t));
    return v;
  }
  std::string Name(size_t i, size_t width) const {
    const char* at = reinterpret_cast<const char*>(bytes.data()) + i * width;
    return std::string(at, strnlen(at, width));
  }
};

// Asks a capability as a tool does: without a buffer, then with an exact
// one. Fails the test on a changed guard or a second count that differs.
struct Asked {
  int32_t count = 0;
  Guarded buffer{0};
};
// Asks through `query` (a capability with or without a buffer).
template <typename Query>
Asked AskThrough(Query query, uint32_t id, size_t entry_bytes) {
  Asked a;
  a.count = query(nullptr);
  const size_t n = a.count > 0 ? static_cast<size_t>(a.count) : 0;
  a.buffer = Guarded(n * entry_bytes);
  const int32_t again = query(a.buffer.data());
  EXPECT_EQ(again, a.count) << "capability " << id;
  EXPECT_TRUE(a.buffer.GuardsIntact()) << "capability " << id << " wrote past its entries";
  return a;
}
// On a context (no level, no printer opened).
inline Asked Ask(StgContext* ctx, uint32_t id, size_t entry_bytes) {
  return AskThrough([&](void* out) { return ApiAnswerOnContext(ctx, id, out); }, id, entry_bytes);
}
// Through a handle, as the export asks.
inline Asked Ask(uint32_t handle, uint32_t id, size_t entry_bytes) {
  return AskThrough([&](void* out) { return ApiQueryCapability(handle, id, out); }, id,
                    entry_bytes);
}

// A command-table row offering `values` of one setting, none conditioned.
class CommandTable {
 public:
  CommandTable(uint32_t setting_id, std::vector<uint64_t> values) {
    for (uint64_t v : values) values_.push_back({0, v, "", nullptr, nullptr});
    row_ = {setting_id, 0, kApiMaskCommand, nullptr, {values_.size(), values_.data()}, nullptr};
    table_ = {1, &row_};
    ApiSetCommandTable(&table_);
  }
  // The table that was installed before (the driver's own after a library
  // attach) comes back.
  ~CommandTable() { ApiSetCommandTable(before_); }
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;

 private:
  const ApiCommandTable* before_ = ApiGetCommandTable(nullptr);
  std::vector<ApiCommandValue> values_;
  ApiCommandDef row_ = {};
  ApiCommandTable table_ = {};
};

// The reference description (or a variant) with the demo printer's English
// strings.
class Families : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.Host("c/drivers"));
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
    DscUpperFloor floor{};
    floor.load_string = EnvLoadString;
    DscInstallUpperFloor(&floor);
    Load(stg_testing::DemoDescriptionText());
  }
  void TearDown() override {
    Unload();
    DscInstallUpperFloor(nullptr);
    ApiResetLevelState();
  }
  void Load(const std::string& text) {
    Unload();
    ref_ = std::make_unique<stg_testing::ReferenceContext>();
    ASSERT_TRUE(ref_->LoadText(text));
    ctx()->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx()->resource_library, nullptr);
  }
  void Unload() {
    if (ref_ != nullptr && ctx()->resource_library != nullptr) FreeLibrary(ctx()->resource_library);
    ref_.reset();
  }
  StgContext* ctx() { return ref_->ctx(); }

  tavo_test::TestRoot root_;
  std::unique_ptr<stg_testing::ReferenceContext> ref_;
};

}  // namespace api_testing

#endif  // TESTS_EXCLUDE_CAPS_API_CAP_FIXTURE_H_
