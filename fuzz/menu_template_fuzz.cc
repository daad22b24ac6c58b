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

#include "fuzz/resource_source_road.h"
#include "platform/user/menu_template.h"

namespace {

void CheckPayload(std::span<const uint8_t> payload) {
  ReadAndWriteBack(payload, platform::user::ReadMenuTemplate, platform::user::WriteMenuTemplate);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzTemplateInput(data, size, 4, CheckPayload, CheckPayload);
}
