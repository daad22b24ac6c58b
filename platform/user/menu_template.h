// Menu templates: the payload of an RT_MENU (type 4) resource, a layout of
// our own (not the system's template format). Every integer little-endian,
// texts UTF-16LE without terminator:
//
//   offset  size  field
//   0       4     magic 'T' 'M' 'N' 'U'
//   4       2     version, 1
//   6       2     item count, every level (1 to kMaxMenuItems)
//   8             the items, depth first: a pop-up's items follow it
//   each item:
//     0     2     flags: kMenuPopup, kMenuSeparator or none, and kMenuGrayed
//     2     2     command id (0 for a pop-up or a separator)
//     4     2     depth (0 at the top; one more than its pop-up's)
//     6     2     text length in UTF-16 units (at most kMaxMenuText; 0 for a
//                 separator)
//     8           text, then a zero unit when the length is odd
//   and nothing after the last item. The first item is at depth 0; an item
//   one level deeper than the one before follows a pop-up; depths stay
//   below kMaxMenuDepth.
#ifndef PLATFORM_USER_MENU_TEMPLATE_H_
#define PLATFORM_USER_MENU_TEMPLATE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::user {

inline constexpr uint8_t kMenuMagic[4] = {'T', 'M', 'N', 'U'};
inline constexpr uint16_t kMenuVersion = 1;
inline constexpr size_t kMenuHeaderSize = 8;
inline constexpr size_t kMenuItemHeaderSize = 8;
inline constexpr uint16_t kMaxMenuItems = 1024;
inline constexpr uint16_t kMaxMenuText = 256;
inline constexpr uint16_t kMaxMenuDepth = 4;
// The item flags share their values with MF_GRAYED, MF_POPUP and MF_SEPARATOR.
inline constexpr uint16_t kMenuGrayed = 0x0001;
inline constexpr uint16_t kMenuPopup = 0x0010;
inline constexpr uint16_t kMenuSeparator = 0x0800;

struct MenuItemTemplate {
  uint16_t flags = 0;
  uint16_t id = 0;
  std::u16string text{};
  std::vector<MenuItemTemplate> items{};  // a pop-up's
};

// The top level of a menu bar or of a menu whose pop-ups a caller takes.
using MenuTemplate = std::vector<MenuItemTemplate>;

// Checks every field against the payload; nullopt and a short reason for
// anything out of place.
std::optional<MenuTemplate> ReadMenuTemplate(std::span<const uint8_t> payload, std::string* why);
// The payload of a template; nullopt when a field is out of the ranges above.
std::optional<std::vector<uint8_t>> WriteMenuTemplate(const MenuTemplate& menu, std::string* why);

}  // namespace platform::user

#endif  // PLATFORM_USER_MENU_TEMPLATE_H_
