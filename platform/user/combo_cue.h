// The cue of a drop-down list: the grey text its field shows while nothing
// is selected. CB_SETCUEBANNER (lparam the text, copied) answers 1;
// CB_GETCUEBANNER copies it into wparam, a buffer of lparam characters,
// and answers 1, or 0 without a cue.
#ifndef PLATFORM_USER_COMBO_CUE_H_
#define PLATFORM_USER_COMBO_CUE_H_

#include <cstddef>
#include <string>

#include "platform/base/win_types.h"

inline constexpr UINT CB_SETCUEBANNER = 0x1703;
inline constexpr UINT CB_GETCUEBANNER = 0x1704;

namespace platform::user {

// A cue is read up to this many characters.
inline constexpr size_t kMaxCueLength = 255;

// The combo's cue, read through CB_GETCUEBANNER as an application reads it
// (cut to kMaxCueLength characters); empty when it has none.
std::u16string ComboCue(HWND combo);

}  // namespace platform::user

#endif  // PLATFORM_USER_COMBO_CUE_H_
