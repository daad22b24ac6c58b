/*
 * Builds and takes down the surroundings of a driver-interface test: emptied caches, an installed
 * printer, the attached settings library and the started interface. Teardown goes from the enabled
 * handles down through the interface and the library to the printer handle, which is closed last.
 */
#include "tests/exclude/api_fixture.h"

#include <filesystem>

#include "common/devmode/library_attach.h"
#include "common/dsc/image_cache.h"
#include "common/env/sys_services.h"
#include "common/stg/context_cache.h"
#include "common/stg/module_ops.h"
#include "exclude/driver/api_driver.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_printer.h"

namespace api_testing {

// The x in the path stands for a file that is not created; only the directories above it are made.
void ApiPrinterTest::SetUp() {
  StgResetContextCache();
  DscPurgeImageCache();
  // The data directory, as setup leaves it: the private INI lives there.
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(u"C:\\_tavo\\x")));
  printer_ = stg_testing::InstallPrinter(
      {.name = u"Office", .data_text = stg_testing::DemoDescriptionText()});
  ASSERT_NE(printer_, nullptr);
  ASSERT_TRUE(StgLibraryAttach(nullptr, &kStgSettingsModuleOps));
  ApiStartDriverInterface();
}

void ApiPrinterTest::TearDown() {
  for (uint32_t h : handles_) ApiDisable(h);
  // What a test left enabled otherwise goes as at module detach.
  ApiStopDriverInterface();
  // The interface is left started when the test ends, the state SetUp also brings it to.
  ApiStartDriverInterface();
  StgLibraryDetach();
  StgResetContextCache();
  DscPurgeImageCache();
  env_test::ResetSystemCaches();
  platform::test::ResetSpoolerFaults();
  if (printer_ != nullptr) ClosePrinter(printer_);
}

std::string ApiPrinterTest::DriverFile(const std::string& name) const {
  return root_.Host("c/Windows/System32/spool/drivers/x64/3/" + name);
}

void ApiPrinterTest::WriteModelIni(std::optional<std::string> level,
                                   std::optional<std::string> func1) {
  const std::string path = DriverFile("KV3FE172.ini");
  // No file at all is a different case from a section without keys, so the file is removed.
  if (!level && !func1) {
    std::filesystem::remove(path);
    return;
  }
  std::string text = "[TAVOAPI]\r\n";
  if (level) text += "TAVOAPIVer=" + *level + "\r\n";
  if (func1) text += "TAVOAPIFunc1=" + *func1 + "\r\n";
  ASSERT_TRUE(platform::EnsureParentDirs(path));
  ASSERT_TRUE(platform::WriteFileAtomic(path, text));
}

uint32_t ApiPrinterTest::Enable(const char* name) {
  const uint32_t h = ApiEnable(name);
  // 0 means that no handle was given, so there is nothing to disable at teardown.
  if (h != 0) handles_.push_back(h);
  return h;
}

}  // namespace api_testing
