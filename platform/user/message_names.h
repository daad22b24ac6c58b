// Names of messages and of WM_COMMAND notification codes, for traces.
#ifndef PLATFORM_USER_MESSAGE_NAMES_H_
#define PLATFORM_USER_MESSAGE_NAMES_H_

#include <string>

#include "platform/user/user_types.h"

namespace platform::user {

// "WM_COMMAND", ...; "WM_USER+N" and "WM_APP+N" in those ranges; else
// "0xNNNN".
std::string MessageName(UINT message);
// The name of a WM_COMMAND notification from a control of `class_name`
// ("BN_CLICKED", "STN_DBLCLK", ...); the number when not known.
std::string NotificationName(const std::string& class_name, WORD code);
// The code of WM_HSCROLL / WM_VSCROLL from a control of `class_name`
// ("SB_LINEDOWN", or "TB_..." from a trackbar); the number when not known.
std::string ScrollCodeName(const std::string& class_name, WORD code);
// The code of a WM_NOTIFY ("TCN_SELCHANGE", ...); the signed number when
// not known.
std::string NotifyCodeName(UINT code);

}  // namespace platform::user

#endif  // PLATFORM_USER_MESSAGE_NAMES_H_
