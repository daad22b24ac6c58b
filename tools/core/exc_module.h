// One of the printer's modules (TAVOEXC.DLL as a companion tool loads it,
// TAVOUI.DLL as an application does): from the printer's driver directory,
// its exports found by name, and caller buffers followed by guard bytes
// that must be unchanged after each call.
#ifndef TOOLS_CORE_EXC_MODULE_H_
#define TOOLS_CORE_EXC_MODULE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/win32.h"

namespace tavo_cli {

class ExcModule {
 public:
  ExcModule() = default;
  ExcModule(const ExcModule&) = delete;
  ExcModule& operator=(const ExcModule&) = delete;
  ~ExcModule();

  // Loads `module_name` of `printer`'s driver directory; an error text,
  // empty on success.
  std::string Load(const std::string& printer, const char16_t* module_name = u"TAVOEXC.DLL");
  // Points `out` at the export `name`; the first missing one is remembered.
  template <typename Fn>
  void Find(const char* name, Fn* out) {
    static_assert(std::is_pointer_v<Fn>);
    *out = reinterpret_cast<Fn>(GetProcAddress(module_, name));
    if (*out == nullptr && missing_.empty()) missing_ = name;
  }
  // An error text naming the first missing export, empty when none is.
  std::string MissingExport() const;

 private:
  HMODULE module_ = nullptr;
  std::u16string path_;
  std::string missing_;
};

// A caller buffer of `size` zeroed bytes followed by guard bytes.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size);
  uint8_t* data() { return bytes_.data(); }
  char* chars() { return reinterpret_cast<char*>(bytes_.data()); }
  size_t size() const { return size_; }
  int length() const { return static_cast<int>(size_); }
  bool GuardsIntact() const;

 private:
  size_t size_;
  std::vector<uint8_t> bytes_;
};

// `utf8` in the ANSI code page, as tools hand names to the module.
std::string AnsiName(const std::string& utf8);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_EXC_MODULE_H_
