// The resource source language of tavo_rescomp, compiled into a resource
// file (platform/system/resource_file.h). `tavo ui template` compiles a
// source in memory with the same code.
//
// UTF-8 text (an optional byte-order mark is skipped), one statement per
// line, lines may end in CR LF, '#' starts a comment line:
//
//   STRING ID "TEXT"
//   DIALOG ID W H "CAPTION" [STYLE] [FONT "FACE" SIZE]
//   CONTROL ID CLASS "TEXT" X Y W H [STYLE] [EXSTYLE STYLE]
//   ITEMS "TEXT" ...
//   RANGE MIN MAX
//   END
//   MENU ID
//   POPUP "TEXT" [GRAYED]
//   MENUITEM ID "TEXT" [GRAYED]
//   MENUITEM SEPARATOR
//   ICON ID "FILE"
//
// STRING: ID 0-65535, once each. DIALOG opens a template (RT_DIALOG, ID
// 1-65535, once each; W and H in dialog units, 1-4096) that its CONTROL
// lines fill and END closes. CONTROL: ID -1 (no id) to 65535, unique in its
// dialog except -1; CLASS a window class name (BUTTON, STATIC, ...); X Y
// from -4096 to 4096, W H 0-4096. A STYLE is names and hexadecimal numbers
// joined by '|', "NOT NAME" taking a bit away: WS_, DS_, BS_, SS_, ES_,
// LBS_, CBS_, SBS_, TBS_, TCS_ and TVS_ names (and WS_EX_ ones after
// EXSTYLE).
//
// MENU opens a menu (RT_MENU, ID 1-65535, once each) that END closes; POPUP
// opens a pop-up of the level it is on, up to its own END, at most
// kMaxMenuDepth levels deep; MENUITEM adds a command (ID 1-65535) or a
// separator; GRAYED starts the item greyed. At most kMaxMenuItems items and
// kMaxMenuText characters a text (menu_template.h).
//
// ICON: an icon (RT_ICON, ID 1-65535, once each) from the image file FILE,
// named relative to the source's folder. The compiler's image reader turns
// the file into the icon's payload (a packed DIB whose colour rows are
// followed by its AND mask, platform/gdi/dib_check.h); a compiler without
// one refuses ICON.
//
// ITEMS and RANGE are fixtures for tests (the driver's templates have
// none): ITEMS adds items (at most kMaxItems in all) to the LISTBOX,
// COMBOBOX, SysTabControl32 or SysTreeView32 control just above, and may
// come again; RANGE MIN MAX (at most 999999999 either way, MIN <= MAX, once)
// sets the range of the SCROLLBAR or msctls_trackbar32 just above. After a
// control of another class they are an error. A dialog without STYLE is WS_POPUP|WS_CAPTION|
// WS_SYSMENU|DS_MODALFRAME; FONT adds DS_SETFONT. Every control is
// WS_CHILD|WS_VISIBLE plus its STYLE.
//
// Texts are enclosed in double quotes and may use \n \t \\ \"; other
// control characters must be escaped; only blanks may follow the closing
// quote.
#ifndef PLATFORM_USER_RESOURCE_SOURCE_H_
#define PLATFORM_USER_RESOURCE_SOURCE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/resource_file.h"

namespace platform::user {

// Adds the resources of `source` to `out`; false after the first error,
// described as "FILE:LINE: message" in `error`.
bool CompileResourceSource(std::string_view source, const std::string& file,
                           platform::res::ResourceWriter* out, std::string* error);

// Reads the image file `name` (as written in the source) into an icon's
// payload; false with a one-line reason in `why`.
using IconReader =
    std::function<bool(const std::string& name, std::vector<uint8_t>* payload, std::string* why)>;
// The same with an image reader for ICON.
bool CompileResourceSource(std::string_view source, const std::string& file,
                           platform::res::ResourceWriter* out, std::string* error,
                           const IconReader& icons);

// Reads the quoted text at the front of `rest` (blanks before it are
// skipped) with the escapes above; `rest` is then past the closing quote.
// False with a one-line reason in `why`.
bool ReadQuotedText(std::string_view& rest, std::string* utf8, std::string* why);

}  // namespace platform::user

#endif  // PLATFORM_USER_RESOURCE_SOURCE_H_
