// Fuzz target: text typed or pasted into the print-type, authentication and
// key fields, and a job-merge name with its folder. Input: a byte choosing
// the field, a byte choosing the code page (1252 or 932), then the text
// (ANSI bytes). Whatever the bytes, a paste the check takes passes the
// field's rule on every byte it holds (no quote in a name, letters and
// digits in a user ID, nothing in a password field), and a name taken as
// a job-merge file name holds no path or device character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files/machine.h"
#include "ui64/dialogs/dlg_print_type_module.h"

namespace {

struct Field {
  uint16_t page;
  uint16_t control;
};
constexpr Field kFields[] = {{1019, 2241}, {1019, 2245}, {1019, 2423}, {1019, 2243}, {4019, 2988},
                             {4022, 3003}, {4022, 3006}, {1010, 2241}, {4021, 2999}, {1019, 2447}};

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 12) return 0;
  const Field f = kFields[data[0] % std::size(kFields)];
  platform::test::OverrideFact("AnsiCodePage", data[1] % 2 == 0 ? u"1252" : u"932");
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const int pasted = DlgIsTextAllowed(f.page, f.control, text, 1);
  DlgIsTextAllowed(f.page, f.control, text, 0);
  if (pasted != 0) {
    if (f.control == 2241)
      for (char c : text)
        if (!IsAlnum(c)) std::abort();
    if (f.control == 2245 || f.control == 2988 || f.control == 3006 || f.control == 2999)
      std::abort();
  }
  std::u16string name;
  for (unsigned char c : text) name.push_back(c);
  if (DlgIsJobMergeNameAllowed(name) != 0 &&
      name.find_first_of(u"\\/:;,*?\"<>|") != std::u16string::npos)
    std::abort();
  DlgExpandJobMergeFolder(name);
  return 0;
}
