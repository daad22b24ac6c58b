// Words for the Windows error numbers this platform hands out, so that a
// message names what went wrong instead of a bare number. One table serves
// the platform's own diagnostics and every program above it.
//
// Thread safety: pure.
#ifndef PLATFORM_BASE_ERROR_TEXT_H_
#define PLATFORM_BASE_ERROR_TEXT_H_

#include <cstddef>
#include <string>

#include "platform/base/win_types.h"

namespace platform {

// The words for an error number ("access denied"); a number without a row
// reads "system error N".
std::string ErrorText(DWORD error);

// The table's rows, for its consistency test.
struct ErrorTextRow {
  DWORD code;
  const char* text;
};
const ErrorTextRow* ErrorTextRows(size_t* count);

}  // namespace platform

#endif  // PLATFORM_BASE_ERROR_TEXT_H_
