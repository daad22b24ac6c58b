// The demo context with the bidi library installed in the driver folder, a
// device file, the model INI and the data folders: what the bidi tests
// share.
#ifndef TESTS_COMMON_ENV_BIDI_FIXTURE_H_
#define TESTS_COMMON_ENV_BIDI_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/env/bidi.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/sys_services.h"
#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/module_ops.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "tests/support/demo_context.h"
#include "tests/support/whole_file.h"

namespace bidi_testing {

// The demo printer's driver and a device model its model INI names.
inline constexpr char kDriver[] = "TAVO Demo";
inline constexpr char kModel[] = "Demo 5000";

class BidiTest : public stg_testing::DemoContextTest {
 protected:
  void SetUp() override {
    for (const char16_t* folder : {u"C:\\_tavo\\x", u"C:\\Info\\x"})
      ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(folder)));
    DemoContextTest::SetUp();
    auto host = platform::MapPath(EnvGetDriverDirectory(ctx_));
    ASSERT_TRUE(host);
    folder_ = *host;
    std::filesystem::create_directories(folder_);
    InstallLibrary();
    WriteModelIni(std::string("[Models]\n") + kDriver + "=" + kModel + "\n");
    WriteDevice(std::string("Model=") + kModel + "\n");
    SetBidiAttribute(true);
    ctx_->ws->api_driver_state = &state_;
  }
  void TearDown() override {
    if (ctx_ != nullptr) ctx_->ws->api_driver_state = nullptr;
    env_test::SetBidiReadStep(nullptr);
    stg_test::ClearFeatureOverrides();
    stg_test::ResetWaitWindowCalls();
    platform::test::ClearOverrides();
    DemoContextTest::TearDown();
  }

  // A new file each time, never rewritten in place: a loaded copy may still
  // be mapped.
  void InstallLibrary(const std::string& source = TAVO_HOST_DU4RER64) {
    RemoveLibrary();
    std::filesystem::copy_file(source, folder_ / "du4rer64.dll");
  }
  void RemoveLibrary() { std::filesystem::remove(folder_ / "du4rer64.dll"); }

  // The device file with a traced section for the demo printer "Office".
  void WriteDevice(const std::string& section, const std::string& more = "") {
    std::ofstream(folder_ / "bidi-device.ini", std::ios::trunc) << "Trace=1\n[Office]\n"
                                                                << section << more;
    std::filesystem::remove(folder_ / "bidi-device.trace");
  }
  void WriteModelIni(const std::string& text) {
    std::ofstream(folder_ / "KV3FE172.ini", std::ios::trunc) << text;
  }
  std::string Trace() const { return tavo_test::ReadWholeFile(folder_ / "bidi-device.trace"); }

  void SetBidiAttribute(bool on) {
    ctx_->ws->attributes_known = TRUE;
    ctx_->ws->attributes = on ? PRINTER_ATTRIBUTE_ENABLE_BIDI : 0;
  }
  // A key of the private INI's language section.
  void SetPrivateFlag(const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(
        EnvIniWriteString(EnvGetLanguageSectionName(ctx_), key, value, EnvGetPrivateIniPath(ctx_)));
  }

  std::filesystem::path folder_;
  ApiDriverState state_{};
};

}  // namespace bidi_testing

#endif  // TESTS_COMMON_ENV_BIDI_FIXTURE_H_
