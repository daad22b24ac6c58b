// `tavo print --printer NAME [--devmode FILE] -o JOB INPUT...`: prints page
// descriptions on a printer, playing the application, the spooler and the
// graphics engine: a spooler job is started on the printer, the printer's
// graphics driver is loaded through the module loader and a device enabled
// with the devmode, the document's pages are played into the driver's
// document and page entries, the device is disabled, the job ended, and the
// job's spool file (what the driver's output library handed the spooler)
// is copied to JOB.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/gdi/driver_module.h"
#include "platform/gdi/engine_device.h"
#include "platform/gdi/page_description.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/print_job.h"
#include "platform/spool/spooler.h"
#include "platform/win32.h"
#include "tools/commands.h"
#include "tools/devmode_file.h"
#include "tools/file_io.h"
#include "tools/printer_session.h"

namespace tavo_cli {
namespace {

constexpr size_t kMaxDescriptionBytes = 16u << 20;

struct Input {
  std::string path;
  platform::gdi::PageDescription description;
};

// Named files are read from the description's folder, as regular files
// within the PNG reader's limits.
platform::gdi::ResourceReader ReaderFor(const std::string& input) {
  const std::filesystem::path folder = std::filesystem::path(input).parent_path();
  return [folder](const std::string& name, std::string* bytes, std::string* why) {
    std::optional<std::string> file =
        ReadInputFile((folder / name).string(), platform::gdi::kPngMaxFileBytes, why);
    if (!file) return false;
    *bytes = std::move(*file);
    return true;
  };
}

// The driver's part of the job: load, enable, print, disable. An error
// text, empty on success.
std::string PrintOnDriver(HANDLE printer, const std::u16string& printer_name,
                          const std::optional<std::vector<uint8_t>>& devmode,
                          const std::u16string& document, DWORD job_id,
                          const std::vector<Input>& inputs, size_t* pages,
                          std::vector<size_t>* resets) {
  std::u16string path;
  std::string error = DriverPath(printer, &path);
  if (!error.empty()) return error;
  // The module's platform calls find the machine root as this process's.
  setenv("TAVO_ROOT", platform::MachineRoot().c_str(), 1);
  std::unique_ptr<platform::gdi::DriverModule> driver =
      platform::gdi::DriverModule::Load(path, &error);
  if (driver == nullptr) return error;
  const auto* dm = devmode ? reinterpret_cast<const DEVMODEW*>(devmode->data()) : nullptr;
  std::unique_ptr<platform::gdi::EngineDevice> device =
      platform::gdi::EngineDevice::Enable(*driver, dm, printer, printer_name, &error);
  if (device == nullptr) return error;
  std::vector<platform::gdi::PrintPage> page_list;
  for (const Input& input : inputs)
    for (size_t i = 0; i < input.description.pages.size(); ++i)
      page_list.push_back({&input.description, i, input.path, ReaderFor(input.path)});
  if (!platform::gdi::PrintDocument(*driver, *device, document, job_id, page_list, pages, &error,
                                    resets))
    return error;
  // Disabled in order: surface and device, then the driver.
  device.reset();
  driver.reset();
  return "";
}

}  // namespace

int CmdPrint(const Args& args) {
  const std::string printer = *args.Get("printer");
  const std::string out = *args.Get("output");
  std::optional<std::vector<uint8_t>> devmode;
  std::string error;
  if (auto file = args.Get("devmode")) {
    devmode = ReadDevmode(*file, &error);
    if (!devmode) return Fail(error);
  }
  // Every input is read and checked before the printer sees a job.
  std::vector<Input> inputs(args.positional.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    inputs[i].path = args.positional[i];
    std::optional<std::string> text = ReadInputFile(inputs[i].path, kMaxDescriptionBytes, &error);
    if (!text) return Fail(error);
    if (!platform::gdi::ParsePageDescription(*text, inputs[i].path, &inputs[i].description, &error))
      return Fail(error);
  }
  std::string name = inputs.front().description.name;
  if (name.empty()) name = std::filesystem::path(inputs.front().path).filename().string();

  const std::u16string printer_name = Utf8ToUtf16(printer);
  HANDLE handle = nullptr;
  if (!OpenPrinterW(printer_name.c_str(), &handle, nullptr))
    return Fail("no printer named '" + printer + "'");
  std::u16string document = Utf8ToUtf16(name);
  DOC_INFO_1W doc_info{document.data(), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(handle, 1, reinterpret_cast<LPBYTE>(&doc_info));
  if (job == 0) {
    error = "cannot start a job: " + ErrorText(GetLastError());
    ClosePrinter(handle);
    return Fail(error);
  }
  size_t pages = 0;
  std::vector<size_t> resets;
  error = PrintOnDriver(handle, printer_name, devmode, document, job, inputs, &pages, &resets);
  // The spooler's job is ended whatever the driver did.
  if (!EndDocPrinter(handle) && error.empty())
    error = "cannot end the job: " + ErrorText(GetLastError());
  std::vector<uint8_t> bytes;
  if (error.empty() && !platform::ReadJobSpoolFile(handle, job, &bytes))
    error = "cannot read the job's spool file: " + ErrorText(GetLastError());
  ClosePrinter(handle);
  if (error.empty())
    error = WriteOutputFile(
        out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!error.empty()) return Fail(error);
  std::printf("job %lu\n", static_cast<unsigned long>(job));
  std::printf("document %s\n", name.c_str());
  for (size_t page : resets) std::printf("reset page %zu\n", page);
  std::printf("pages %zu\n", pages);
  std::printf("bytes %zu\n", bytes.size());
  return kExitOk;
}

}  // namespace tavo_cli
