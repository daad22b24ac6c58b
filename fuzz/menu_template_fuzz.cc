// Fuzz target: RT_MENU payloads from outside read by the menu template
// reader. Whatever the bytes, the reader answers or refuses with a reason,
// never reading outside them; a payload it takes is written back byte for
// byte (the layout has one spelling). The first byte chooses the payload
// as it is or compiled from the rest as resource source text, so the
// compiler's MENU statements are fed too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "platform/system/resource_file.h"
#include "platform/user/menu_template.h"
#include "platform/user/resource_source.h"

namespace {

void CheckPayload(std::span<const uint8_t> payload) {
  std::string why;
  auto menu = platform::user::ReadMenuTemplate(payload, &why);
  if (!menu) {
    if (why.empty()) std::abort();
    return;
  }
  auto again = platform::user::WriteMenuTemplate(*menu, &why);
  if (!again || !std::equal(again->begin(), again->end(), payload.begin(), payload.end()))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  if (data[0] & 1) {
    CheckPayload(std::span<const uint8_t>(data + 1, size - 1));
    return 0;
  }
  platform::res::ResourceWriter writer;
  std::string error;
  const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!platform::user::CompileResourceSource(source, "f", &writer, &error)) {
    if (error.rfind("f:", 0) != 0) std::abort();  // every error names its line
    return 0;
  }
  auto bytes = writer.Build();
  if (!bytes) return 0;
  auto file = platform::res::ResourceFile::Parse(*bytes, nullptr);
  if (!file) std::abort();  // the compiler writes what the reader takes
  for (const platform::res::ResourceEntry& e : file->entries())
    if (e.type == 4) CheckPayload(file->Payload(e));
  return 0;
}
