// Fuzz target: RT_DIALOG payloads from outside read by the template reader,
// and the dialog made from every one it takes. Whatever the bytes, the
// reader answers or refuses with a reason, never reading outside them;
// a payload it takes is written back byte for byte (the layout has one
// spelling), and a dialog made from it is torn down leaving no window.
// The first byte chooses the payload as it is or compiled from the rest as
// resource source text, so the compiler's DIALOG statements are fed too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/resource_source_road.h"
#include "platform/user/dialog.h"
#include "platform/user/dialog_template.h"
#include "platform/user/message_queue.h"
#include "platform/user/resource_source.h"
#include "platform/user/window.h"

namespace {

INT_PTR CALLBACK Proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

void CheckPayload(std::span<const uint8_t> payload) {
  if (!ReadAndWriteBack(payload, platform::user::ReadDialogTemplate,
                        platform::user::WriteDialogTemplate))
    return;
  // No input source: the modal loop ends at once with its cancel value.
  const size_t before = platform::user::LiveWindowCount();
  const INT_PTR result = platform::user::DialogBoxFromPayload(payload, 1, nullptr, Proc, 0);
  if (result != IDCANCEL && result != -1) std::abort();
  platform::user::DestroyThreadWindows();
  platform::user::ResetThreadQueue();
  if (platform::user::LiveWindowCount() != before) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzTemplateInput(data, size, 5, CheckPayload, [](std::span<const uint8_t> payload) {
    std::string why;
    if (!platform::user::ReadDialogTemplate(payload, &why)) std::abort();
  });
}
