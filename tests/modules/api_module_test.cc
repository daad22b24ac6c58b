// The companion interface as a tool meets it: TAVOEXC.DLL loaded from the
// printer-driver directory, its exports found by name and called with
// guard bytes after every buffer handed over.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "exclude/api_exports.h"
#include "platform/base/handle.h"
#include "platform/base/low_memory.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/system/module.h"
#include "tests/support/demo_printer.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/test_root.h"

namespace {

constexpr char16_t kModule[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TAVOEXC.DLL";

// The exports are called through their declared types: a look-alike type
// would make the pointer's type differ from the function's.
using InitInfo = ApiInitInfo;

// A caller buffer with guard bytes.
struct Guarded : tavo_test::GuardedBuffer {
  using GuardedBuffer::GuardedBuffer;
  uint8_t* data() { return bytes.data(); }
  const DEVMODEW* devmode() const { return reinterpret_cast<const DEVMODEW*>(bytes.data()); }
};

bool Bit(const uint8_t* bitmap, uint32_t n) {
  return (bitmap[(n - 1) / 8] & (0x80u >> ((n - 1) % 8))) != 0;
}

class ApiModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(u"C:\\_tavo\\x")));
    printer_ = stg_testing::InstallPrinter(
        {.name = u"Office", .data_text = stg_testing::DemoDescriptionText()});
    ASSERT_NE(printer_, nullptr);
    const std::string dir = *platform::MapPath(kModule);
    std::filesystem::copy_file(TAVO_EXC_MODULE, dir);
    ASSERT_TRUE(platform::WriteFileAtomic(
        std::filesystem::path(dir).replace_filename("KV3FE172.ini").string(),
        "[TAVOAPI]\r\nTAVOAPIVer=16\r\nTAVOAPIFunc1=519\r\n"));
    module_ = LoadLibraryW(kModule);
    ASSERT_NE(module_, nullptr);
    check_ = Find<decltype(&TAVODrvCheckAPIVer)>("TAVODrvCheckAPIVer");
    enable_ = Find<decltype(&TAVODrvEnable)>("TAVODrvEnable");
    init_ = Find<decltype(&TAVODrvInit)>("TAVODrvInit");
    disable_ = Find<decltype(&TAVODrvDisable)>("TAVODrvDisable");
    last_error_ = Find<decltype(&TAVODrvGetLastError)>("TAVODrvGetLastError");
    caps_ = Find<decltype(&TAVODrvGetCaps)>("TAVODrvGetCaps");
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  template <typename Fn>
  Fn Find(const char* name) {
    auto fn = reinterpret_cast<Fn>(GetProcAddress(module_, name));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
  int32_t Init(int32_t level) {
    Guarded info(sizeof(InitInfo));
    const InitInfo given{0, level};
    std::memcpy(info.data(), &given, sizeof given);
    const int32_t r = init_(1, reinterpret_cast<InitInfo*>(info.data()));
    EXPECT_TRUE(info.GuardsIntact());
    return r;
  }

  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  HMODULE module_ = nullptr;
  decltype(&TAVODrvCheckAPIVer) check_ = nullptr;
  decltype(&TAVODrvEnable) enable_ = nullptr;
  decltype(&TAVODrvInit) init_ = nullptr;
  decltype(&TAVODrvDisable) disable_ = nullptr;
  decltype(&TAVODrvGetLastError) last_error_ = nullptr;
  decltype(&TAVODrvGetCaps) caps_ = nullptr;
};

TEST_F(ApiModule, ToolCallingOrderWithGuardedBuffers) {
  ASSERT_NE(caps_, nullptr);
  EXPECT_EQ(check_("Office"), 16);
  EXPECT_EQ(check_(nullptr), 0);
  EXPECT_EQ(enable_("Nobody"), 0u);
  const uint32_t h = enable_("Office");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(init_(1, nullptr), 0);
  EXPECT_EQ(Init(16), 1);

  EXPECT_EQ(caps_(h, 0, nullptr), 64);
  Guarded bitmap(64);
  EXPECT_EQ(caps_(h, 0, bitmap.data()), 64);
  EXPECT_TRUE(bitmap.GuardsIntact());
  for (uint32_t code : {1u, 36u, 38u, 79u, 257u, 264u, 269u})
    EXPECT_TRUE(Bit(bitmap.data(), code)) << code;
  for (uint32_t code : {37u, 44u, 80u, 256u, 263u, 270u})
    EXPECT_FALSE(Bit(bitmap.data(), code)) << code;
  // Capabilities disabled or never offered: 0. A value answer (1, 0x30000,
  // 19) writes nothing either.
  struct Case {
    uint32_t id;
    int32_t answer;
  };
  for (const Case c :
       {Case{1, 1}, Case{0x30000, 1}, Case{58, 0}, Case{273, 0}, Case{600, 0}, Case{19, 1}}) {
    SCOPED_TRACE(c.id);
    Guarded out(64);
    EXPECT_EQ(caps_(h, c.id, out.data()), c.answer);
    EXPECT_TRUE(out.Untouched());
  }
  // The all-capabilities record: its address in the answer (the buffer is
  // not used), read in place, handed back through the buffer argument.
  if (Low32Supported()) {
    Guarded unused(64);
    const auto record = static_cast<uint32_t>(caps_(h, 0x80000001u, unused.data()));
    ASSERT_NE(record, 0u);
    EXPECT_TRUE(unused.Untouched());
    int32_t first = 0;
    std::memcpy(&first, reinterpret_cast<const uint8_t*>(uintptr_t{record}) + 8, sizeof first);
    EXPECT_EQ(first, 1) << "capability 1 at offset 8";
    EXPECT_EQ(caps_(h, 0x80000002u, reinterpret_cast<void*>(uintptr_t{record})), 1);
  }
  // A list as a tool asks it: the count, then an exact buffer; the paper
  // sources come from the driver's own command table.
  const int32_t sources = caps_(h, 2, nullptr);
  ASSERT_GT(sources, 0);
  Guarded codes(static_cast<size_t>(sources) * sizeof(uint32_t));
  EXPECT_EQ(caps_(h, 2, codes.data()), sources);
  EXPECT_TRUE(codes.GuardsIntact());
  EXPECT_EQ(caps_(h, 3, nullptr), sources);
  Guarded names(static_cast<size_t>(sources) * 24);
  EXPECT_EQ(caps_(h, 3, names.data()), sources);
  EXPECT_TRUE(names.GuardsIntact());
  // Each name ends inside its entry (this printer has no resource library,
  // so the names are empty).
  for (int32_t i = 0; i < sources; ++i)
    EXPECT_LT(strnlen(reinterpret_cast<const char*>(names.data()) + 24 * i, 24), 24u);
  EXPECT_EQ(last_error_(h), 0);

  // Level 5: the small bitmap, exactly 32 bytes written.
  EXPECT_EQ(Init(5), 1);
  Guarded small(32);
  EXPECT_EQ(caps_(h, 0, small.data()), 32);
  EXPECT_TRUE(small.GuardsIntact());
  EXPECT_TRUE(Bit(small.data(), 36));
  EXPECT_EQ(last_error_(h), -1);
  EXPECT_EQ(disable_(h), 1);

  // Handle 0, the disabled handle and one never issued answer alike and
  // touch nothing.
  EXPECT_EQ(Init(16), 1);
  for (uint32_t bad : {0u, h, h + 1000}) {
    SCOPED_TRACE(bad);
    Guarded out(64);
    EXPECT_EQ(caps_(bad, 0, out.data()), -1);
    EXPECT_TRUE(out.Untouched());
    EXPECT_EQ(last_error_(bad), -1);
    EXPECT_EQ(disable_(bad), 1);
  }
}

TEST_F(ApiModule, DevmodeAndQualityDataWithGuardedBuffers) {
  auto get = Find<decltype(&TAVODrvGetDevmode)>("TAVODrvGetDevmode");
  auto get_ex = Find<decltype(&TAVODrvGetDevmodeEx)>("TAVODrvGetDevmodeEx");
  auto save = Find<decltype(&TAVODrvSaveQualityData)>("TAVODrvSaveQualityData");
  auto restore = Find<decltype(&TAVODrvRestoreQualityData)>("TAVODrvRestoreQualityData");
  ASSERT_TRUE(get != nullptr && get_ex != nullptr && save != nullptr && restore != nullptr);
  const uint32_t h = enable_("Office");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Init(16), 1);
  constexpr size_t kDevmode = 1236;
  Guarded current(kDevmode);
  for (int32_t flags : {1, 2, 4}) {
    SCOPED_TRACE(flags);
    Guarded out(kDevmode);
    EXPECT_EQ(get(h, flags, out.data()), 1236);
    EXPECT_TRUE(out.GuardsIntact());
    EXPECT_EQ(std::memcmp(out.data() + 220, "TAVO", 4), 0);
    EXPECT_EQ(last_error_(h), 0);
    if (flags == 4) current.bytes = out.bytes;
  }
  // A merge reads the tool's devmode and leaves it as it was.
  const std::vector<uint8_t> given = current.bytes;
  Guarded merged(kDevmode);
  EXPECT_EQ(get_ex(h, 8, merged.data(), current.devmode()), 1236);
  EXPECT_TRUE(merged.GuardsIntact());
  EXPECT_EQ(current.bytes, given);
  // Refusals touch no buffer.
  Guarded untouched(kDevmode);
  EXPECT_EQ(get(h, 0x10, untouched.data()), -1);
  EXPECT_EQ(last_error_(h), 1);
  EXPECT_EQ(get_ex(h, 8, untouched.data(), nullptr), -1);
  EXPECT_EQ(last_error_(h), 5);
  EXPECT_EQ(get_ex(h, 0x18, untouched.data(), current.devmode()), -1);
  EXPECT_EQ(last_error_(h), 1);
  EXPECT_TRUE(untouched.Untouched());
  EXPECT_EQ(get(h, 4, nullptr), 1236);

  EXPECT_EQ(save(h), 1);
  EXPECT_EQ(restore(h), 1);
  EXPECT_EQ(save(0), 0);
  EXPECT_EQ(restore(0), 0);
  EXPECT_EQ(disable_(h), 1);
  for (uint32_t bad : {0u, h}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(get(bad, 1, untouched.data()), -1);
    EXPECT_EQ(get_ex(bad, 8, untouched.data(), current.devmode()), -1);
    EXPECT_EQ(save(bad), 0);
    EXPECT_EQ(restore(bad), 0);
    EXPECT_TRUE(untouched.Untouched());
  }
}

TEST_F(ApiModule, UnloadFreesHandlesAToolLeftEnabled) {
  ASSERT_NE(enable_, nullptr);
  const size_t handles = platform::LiveHandleCount();
  ASSERT_NE(enable_("Office"), 0u);
  ASSERT_NE(enable_("Office"), 0u);
  // The contexts and what the interface hung on them go with the module
  // (the sanitizer build checks that nothing leaks).
  EXPECT_TRUE(FreeLibrary(module_));
  module_ = nullptr;
  EXPECT_EQ(platform::LiveHandleCount(), handles);
}

TEST_F(ApiModule, AModelIniWithoutTheKeyAsksForLevel3) {
  ASSERT_NE(check_, nullptr);
  const std::string ini =
      std::filesystem::path(*platform::MapPath(kModule)).replace_filename("KV3FE172.ini").string();
  std::filesystem::remove(ini);
  EXPECT_EQ(check_("Office"), 3);
  const uint32_t h = enable_("Office");
  ASSERT_NE(h, 0u);
  // Level 3 is in force at once, whatever the tool speaks.
  EXPECT_EQ(caps_(h, 0, nullptr), 32);
  EXPECT_EQ(Init(16), 1);
  EXPECT_EQ(caps_(h, 0, nullptr), 32);
  EXPECT_EQ(disable_(h), 1);
}

}  // namespace
