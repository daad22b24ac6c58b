/*
 * Loads a module from a printer's driver directory and gives a caller what it needs to use it:
 * export pointers, guarded buffers and names in the ANSI code page. Load must succeed first; Find
 * then fills each pointer, and MissingExport reports the first that was absent. The object frees
 * the module when destroyed, so pointers from Find must not outlive it.
 */
#include "tools/core/exc_module.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/system/codepage.h"
#include "platform/system/module.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

constexpr size_t kGuardBytes = 16;
constexpr uint8_t kGuard = 0xA5;

}  // namespace

ExcModule::~ExcModule() {
  if (module_ != nullptr) FreeLibrary(module_);
}

std::string ExcModule::Load(const std::string& printer, const char16_t* module_name) {
  const std::u16string name = Utf8ToUtf16(printer);
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.c_str(), &h, nullptr)) return CannotOpenPrinter(printer, GetLastError());
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  // Rounded up to whole 64-bit words, which align the structure's pointers, plus a spare one: 100
  // bytes needed give 14 words, 112 bytes.
  std::vector<uint64_t> block((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1);
  const bool read = needed >= sizeof(DRIVER_INFO_3W) &&
                    GetPrinterDriverW(h, nullptr, 3, reinterpret_cast<LPBYTE>(block.data()),
                                      static_cast<DWORD>(block.size() * sizeof(uint64_t)), &needed);
  ClosePrinter(h);
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  if (!read || info->pDriverPath == nullptr)
    return "cannot read the driver of '" + printer + "': " + ErrorText(GetLastError());
  path_ = info->pDriverPath;
  // Without a backslash rfind gives npos, and npos + 1 is 0, so only the module name is left.
  path_ = path_.substr(0, path_.rfind(u'\\') + 1) + module_name;
  // The module's platform calls find the machine root as this process's.
  setenv("TAVO_ROOT", platform::MachineRoot().c_str(), 1);
  module_ = LoadLibraryW(path_.c_str());
  if (module_ == nullptr)
    return "cannot load " + Utf16ToUtf8(path_) + ": " + ErrorText(GetLastError());
  return "";
}

std::string ExcModule::MissingExport() const {
  return missing_.empty() ? "" : Utf16ToUtf8(path_) + " has no export " + missing_;
}

// The whole vector starts as guard bytes; zeroing the first `size` leaves the guards behind them.
GuardedBuffer::GuardedBuffer(size_t size) : size_(size), bytes_(size + kGuardBytes, kGuard) {
  std::memset(bytes_.data(), 0, size);
}

bool GuardedBuffer::GuardsIntact() const {
  for (size_t i = size_; i < bytes_.size(); ++i)
    if (bytes_[i] != kGuard) return false;
  return true;
}

std::string AnsiName(const std::string& utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  std::string out(wide.size() * 2 + 1, '\0');
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, out.data(),
                                    static_cast<int>(out.size()), nullptr, nullptr);
  // The count includes the terminating NUL, hence the - 1; a failed conversion gives an empty
  // name.
  out.resize(n > 0 ? static_cast<size_t>(n) - 1 : 0);
  return out;
}

}  // namespace tavo_cli
