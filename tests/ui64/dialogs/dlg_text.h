// Text helpers the dialog modules' fixtures share: UTF-8 in the tests,
// UTF-16 in the module.
#ifndef TESTS_UI64_DIALOGS_DLG_TEXT_H_
#define TESTS_UI64_DIALOGS_DLG_TEXT_H_

#include <string>
#include <string_view>

#include "platform/base/wstr.h"

namespace dlg_testing {

inline std::u16string U(const std::string& s) { return Utf8ToUtf16(s); }
inline std::string N(std::u16string_view s) { return Utf16ToUtf8(std::u16string(s)); }

}  // namespace dlg_testing

#endif  // TESTS_UI64_DIALOGS_DLG_TEXT_H_
