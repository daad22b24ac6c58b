// `tavo print --printer NAME [--devmode FILE] -o JOB INPUT...`: prints page
// descriptions on a printer, playing the application, the spooler and the
// graphics engine: a spooler job is started on the printer, the printer's
// graphics driver is loaded through the module loader and a device enabled
// with the devmode, the document's pages are played into the driver's
// document and page entries, the device is disabled, the job ended, and the
// job's spool file (what the driver's output library handed the spooler)
// is renamed to JOB, which leaves no job in the spooler. A PNG input is a page of its own: the
// image fitted into the printable area, its aspect kept, from the area's top-left.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/device_info.h"
#include "platform/gdi/driver_module.h"
#include "platform/gdi/engine_device.h"
#include "platform/gdi/page_description.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/print_job.h"
#include "platform/gdi/surface.h"
#include "platform/spool/driver_calls.h"
#include "platform/spool/spooler.h"
#include "platform/win32.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/file_io.h"
#include "tools/core/print_inputs.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

// The decoded pixels of a PNG input for its page, which names the file as
// FitPngPage does.
platform::gdi::DecodedImages DecodedFor(const PrintInput& input, size_t index, PagePixels* pixels) {
  if (!input.is_png) return nullptr;
  return [pixels, index, name = std::filesystem::path(input.path).filename().string()](
             const std::string& file) -> const platform::gdi::EngineImage* {
    return file == name ? pixels->For(index) : nullptr;
  };
}

// The page of a PNG input on the device: one image statement whose box is
// the printable area (width x height pixels at `dpi`) narrowed to the
// image's aspect.
void FitPngPage(PrintInput* input, ULONG width, ULONG height, ULONG dpi) {
  const double area_w = width * 72.0 / dpi, area_h = height * 72.0 / dpi;
  const double scale = std::min(area_w / input->png.cx, area_h / input->png.cy);
  platform::gdi::PdStatement image;
  image.kind = platform::gdi::PdKind::kImage;
  image.line = 1;
  image.box[2] = input->png.cx * scale;
  image.box[3] = input->png.cy * scale;
  image.file = std::filesystem::path(input->path).filename().string();
  input->description.pages.assign(1, {image});
}

// Named files are read from the description's folder, as regular files
// within the PNG reader's limits. The page of a PNG input has its pixels
// from `pixels`: asked for the file, the reader gives why they failed.
platform::gdi::ResourceReader ReaderFor(const PrintInput& input, const PagePixels* pixels) {
  const std::filesystem::path folder = std::filesystem::path(input.path).parent_path();
  const std::string png =
      input.is_png ? std::filesystem::path(input.path).filename().string() : std::string();
  return [folder, png, pixels](const std::string& name, std::string* bytes, std::string* why) {
    if (!png.empty() && name == png) {
      *why = pixels->Failure().empty() ? "cannot decode '" + name + "'" : pixels->Failure();
      return false;
    }
    std::optional<std::string> file =
        ReadInputFile((folder / name).string(), platform::gdi::kPngMaxFileBytes, why);
    if (!file) return false;
    *bytes = std::move(*file);
    return true;
  };
}

// An escape's output as the command shows it: the text of a text output
// (bytes outside 0x20-0x7E as '?'), the decimal numbers of the others;
// empty when the escape wrote nothing it documents.
std::string EscapeOutputText(const platform::gdi::EscapeAnswer& a) {
  if (a.result == 0 || !a.has_output) return "";
  auto numbers = [&](size_t width, size_t count, bool is_signed) {
    std::string text;
    for (size_t i = 0; i < count && (i + 1) * width <= a.output.size(); ++i) {
      uint32_t v = 0;
      std::memcpy(&v, a.output.data() + i * width, width);
      if (!text.empty()) text += ' ';
      text += is_signed ? std::to_string(static_cast<int32_t>(v)) : std::to_string(v);
    }
    return text;
  };
  switch (a.escape) {
    case 17:
      return numbers(4, 1, false);
    case 42:
      return numbers(4, 4, true);
    case 119:
    case 120:
    case 126:
      return numbers(2, 1, false);
    case 20:
    case 140:
    case 141: {
      std::string text = a.output.substr(0, a.output.find('\0'));
      for (char& c : text)
        if (c < 0x20 || c > 0x7E) c = '?';
      return text;
    }
    default:
      return "";
  }
}

// The document events the print system raises in the printer's
// configuration module (a module without DrvDocumentEvent is skipped), on
// a context whose escapes reach the graphics driver's DrvEscape on the
// surface it prints on then.
class DocumentEvents {
 public:
  DocumentEvents(HANDLE printer, const platform::gdi::DriverModule& driver)
      : printer_(printer), dc_(CreateCompatibleDC(nullptr)) {
    using PFN_DrvEscape = ULONG (*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
    auto escape = reinterpret_cast<PFN_DrvEscape>(driver.Function(INDEX_DrvEscape));
    platform::gdi::SetEscapeHandler(
        dc_, [this, escape](int number, const std::string& in, std::string* out) -> int {
          if (escape == nullptr || so_ == nullptr) return 0;
          std::string input = in;
          return static_cast<int>(
              escape(so_, static_cast<ULONG>(number), static_cast<ULONG>(input.size()),
                     input.empty() ? nullptr : input.data(), static_cast<ULONG>(out->size()),
                     out->empty() ? nullptr : out->data()));
        });
  }
  ~DocumentEvents() {
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  DocumentEvents(const DocumentEvents&) = delete;
  DocumentEvents& operator=(const DocumentEvents&) = delete;

  void Raise(int event, SURFOBJ* so) {
    if (dc_ == nullptr) return;
    so_ = so;
    int answer = 0;
    platform::DocumentEventWithDriver(printer_, dc_, event, &answer);
    so_ = nullptr;
  }

 private:
  HANDLE printer_;
  HDC dc_;
  SURFOBJ* so_ = nullptr;
};

// The driver's part of the job: load, enable, print, disable. An error
// text, empty on success.
std::string PrintOnDriver(HANDLE printer, const std::u16string& printer_name,
                          const std::optional<std::vector<uint8_t>>& devmode,
                          const std::u16string& document, DWORD job_id,
                          std::vector<PrintInput>& inputs, size_t* pages,
                          platform::gdi::DeviceAnswers* answers, std::vector<size_t>* resets) {
  std::u16string path;
  std::string error = DriverPath(printer, &path);
  if (!error.empty()) return error;
  // The first picture's rows start decoding now, while the driver loads
  // and the device is enabled.
  PagePixels pixels(inputs);
  for (size_t k = 0; k < inputs.size(); ++k) {
    if (!inputs[k].is_png) continue;
    pixels.For(k);
    break;
  }
  // The module's platform calls find the machine root as this process's.
  setenv("TAVO_ROOT", platform::MachineRoot().c_str(), 1);
  std::unique_ptr<platform::gdi::DriverModule> driver =
      platform::gdi::DriverModule::Load(path, &error);
  if (driver == nullptr) return error;
  const auto* dm = devmode ? reinterpret_cast<const DEVMODEW*>(devmode->data()) : nullptr;
  std::unique_ptr<platform::gdi::EngineDevice> device =
      platform::gdi::EngineDevice::Enable(*driver, dm, printer, printer_name, &error);
  if (device == nullptr) return NameFileAtFault(printer, error, GetLastError());
  const GDIINFO& gdi = device->gdiinfo();
  for (PrintInput& input : inputs)
    if (input.is_png) FitPngPage(&input, gdi.ulHorzRes, gdi.ulVertRes, gdi.ulLogPixelsX);
  std::vector<platform::gdi::PrintPage> page_list;
  for (size_t k = 0; k < inputs.size(); ++k)
    for (size_t i = 0; i < inputs[k].description.pages.size(); ++i)
      page_list.push_back({&inputs[k].description, i, inputs[k].path, ReaderFor(inputs[k], &pixels),
                           DecodedFor(inputs[k], k, &pixels)});
  DocumentEvents events(printer, *driver);
  if (!platform::gdi::PrintDocument(*driver, *device, document, job_id, page_list, pages, &error,
                                    answers, resets,
                                    [&events](int event, SURFOBJ* so) { events.Raise(event, so); }))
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
  std::vector<std::string> inputs_named = args.positional;
  if (auto file = args.Get("devmode")) inputs_named.push_back(*file);
  if (std::string refused = RefuseOutputOverInput(out, inputs_named); !refused.empty())
    return Fail(refused);
  std::optional<std::vector<uint8_t>> devmode;
  std::string error;
  if (auto file = args.Get("devmode")) {
    devmode = ReadDevmode(*file, &error);
    if (!devmode) return Fail(error);
  }
  std::vector<PrintInput> inputs;
  error = ReadPrintInputs(args.positional, &inputs);
  if (!error.empty()) return Fail(error);
  std::string name = inputs.front().description.name;
  if (name.empty()) name = std::filesystem::path(inputs.front().path).filename().string();

  const std::u16string printer_name = Utf8ToUtf16(printer);
  HANDLE handle = nullptr;
  if (!OpenPrinterW(printer_name.c_str(), &handle, nullptr))
    return Fail(CannotOpenPrinter(printer, GetLastError()));
  std::u16string document = Utf8ToUtf16(name);
  DOC_INFO_1W doc_info{document.data(), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(handle, 1, reinterpret_cast<LPBYTE>(&doc_info));
  if (job == 0) {
    const DWORD why = GetLastError();
    const std::string folder = platform::JobsFolder(handle);
    error = "cannot start a job" + (folder.empty() ? "" : " in " + folder) + ": " + ErrorText(why);
    ClosePrinter(handle);
    return Fail(error);
  }
  size_t pages = 0;
  platform::gdi::DeviceAnswers answers;
  std::vector<size_t> resets;
  error = PrintOnDriver(handle, printer_name, devmode, document, job, inputs, &pages, &answers,
                        &resets);
  // The spooler's job is ended whatever the driver did. A write of the job
  // the disk refused ("the disk is full") is why a driver's step failed
  // after it: that reason comes first, with the folder of the job's files.
  if (!EndDocPrinter(handle)) {
    const DWORD why = GetLastError();
    if (why != ERROR_INVALID_HANDLE) {
      const std::string lost = "cannot write job " + std::to_string(job) + " in " +
                               platform::JobsFolder(handle) + ": " + ErrorText(why);
      error = error.empty() ? lost : lost + " (" + error + ")";
    } else if (error.empty()) {
      error = "cannot end the job: " + ErrorText(why);
    }
  }
  // The spool file becomes JOB (renamed, or copied inside the kernel from
  // another file system: a job of images runs to hundreds of megabytes),
  // and the job is gone from the spooler, as once it has printed; a job
  // that failed goes at once.
  uint64_t bytes = 0;
  if (error.empty())
    error = WriteOutputFileWith(out, [&](const std::string& host) {
      return platform::TakeJobSpoolFile(handle, job, host, &bytes);
    });
  if (!error.empty()) platform::DeleteJob(handle, job);
  ClosePrinter(handle);
  if (!error.empty()) return Fail(error);
  std::printf("job %lu\n", static_cast<unsigned long>(job));
  std::printf("document %s\n", name.c_str());
  for (size_t page : resets) std::printf("reset page %zu\n", page);
  std::printf("pages %zu\n", pages);
  std::printf("bytes %llu\n", static_cast<unsigned long long>(bytes));
  for (const platform::gdi::EscapeAnswer& a : answers.escapes) {
    const std::string output = EscapeOutputText(a);
    std::printf("escape %lu result %lu%s%s\n", static_cast<unsigned long>(a.escape),
                static_cast<unsigned long>(a.result), output.empty() ? "" : " ", output.c_str());
  }
  return kExitOk;
}

}  // namespace tavo_cli
