/*
 * Converts menu templates between a tree of items and a flat byte payload. Both directions pass
 * every item through the same field check, and stop at the first problem with a short reason. The
 * reader rebuilds the nesting from each item's depth with a stack of open pop-ups, while the
 * writer recurses through the tree and fills in the item count last.
 */
#include "platform/user/menu_template.h"

#include <algorithm>

namespace platform::user {
namespace {

// Does no bounds check: the caller must know that `at` + 1 lies inside the span. Bytes 34 12 give
// 0x1234.
uint16_t Get16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

// The constant false lets a check refuse in one return statement; ReadMenuTemplate follows it with
// a comma and nullopt. A null `why` drops the reason.
bool Refuse(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// The item's own fields, whatever its place.
bool ItemFits(const MenuItemTemplate& item, std::string* why) {
  // Zero here means a plain command; the grayed bit is left out because it may go with any kind.
  const uint16_t kind = item.flags & (kMenuPopup | kMenuSeparator);
  if ((item.flags & ~(kMenuPopup | kMenuSeparator | kMenuGrayed)) != 0)
    return Refuse(why, "unknown item flags");
  if (kind == (kMenuPopup | kMenuSeparator))
    return Refuse(why, "an item both pop-up and separator");
  if (kind != 0 && item.id != 0) return Refuse(why, "a pop-up or separator with a command id");
  if (kind == 0 && item.id == 0) return Refuse(why, "a command with id 0");
  if (kind == kMenuSeparator && !item.text.empty()) return Refuse(why, "a separator with text");
  if (item.text.size() > kMaxMenuText) return Refuse(why, "item text too long");
  if (kind != kMenuPopup && !item.items.empty()) return Refuse(why, "items under a non-pop-up");
  return true;
}

bool WriteItems(const MenuTemplate& items, uint16_t depth, std::vector<uint8_t>* out, size_t* count,
                std::string* why) {
  if (depth >= kMaxMenuDepth) return Refuse(why, "menu nested too deep");
  for (const MenuItemTemplate& item : items) {
    if (!ItemFits(item, why)) return false;
    // One counter runs through all levels, so the limit holds for the whole tree, pop-ups and
    // separators included.
    if (++*count > kMaxMenuItems) return Refuse(why, "too many menu items");
    Put16(out, item.flags);
    Put16(out, item.id);
    Put16(out, depth);
    Put16(out, static_cast<uint16_t>(item.text.size()));
    for (char16_t c : item.text) Put16(out, c);
    // Keeps every item a multiple of four bytes long: three units take 8 + 6 + 2 = 16.
    if (item.text.size() % 2 != 0) Put16(out, 0);
    if (!WriteItems(item.items, static_cast<uint16_t>(depth + 1), out, count, why)) return false;
  }
  return true;
}

}  // namespace

std::optional<MenuTemplate> ReadMenuTemplate(std::span<const uint8_t> payload, std::string* why) {
  // Must come first: the magic comparison and the header reads below do not check the length
  // themselves.
  if (payload.size() < kMenuHeaderSize) return Refuse(why, "menu header cut short"), std::nullopt;
  if (!std::equal(std::begin(kMenuMagic), std::end(kMenuMagic), payload.begin()))
    return Refuse(why, "not a menu template"), std::nullopt;
  if (Get16(payload, 4) != kMenuVersion)
    return Refuse(why, "unknown menu template version"), std::nullopt;
  const uint16_t count = Get16(payload, 6);
  if (count == 0 || count > kMaxMenuItems)
    return Refuse(why, "menu item count out of range"), std::nullopt;
  MenuTemplate menu;
  // The open pop-ups from the top: where the next deeper item goes.
  std::vector<MenuTemplate*> levels{&menu};
  size_t at = kMenuHeaderSize;
  for (uint16_t n = 0; n < count; ++n) {
    // `at` never passes the end of the payload, so this subtraction cannot wrap.
    if (payload.size() - at < kMenuItemHeaderSize)
      return Refuse(why, "menu item outside the payload"), std::nullopt;
    MenuItemTemplate item;
    item.flags = Get16(payload, at);
    item.id = Get16(payload, at + 2);
    const uint16_t depth = Get16(payload, at + 4);
    const uint16_t length = Get16(payload, at + 6);
    at += kMenuItemHeaderSize;
    if (length > kMaxMenuText) return Refuse(why, "item text too long"), std::nullopt;
    const size_t units = length + length % 2u;
    // Covers the padding unit too: a length of 5 needs 6 units, 12 bytes.
    if ((payload.size() - at) / 2 < units)
      return Refuse(why, "item text outside the payload"), std::nullopt;
    for (uint16_t i = 0; i < length; ++i) item.text.push_back(Get16(payload, at + 2 * i));
    if (length % 2 != 0 && Get16(payload, at + 2 * length) != 0)
      return Refuse(why, "non-zero padding after an item text"), std::nullopt;
    at += 2 * units;
    // Nested items are not attached yet, so the rule about items under a non-pop-up can fail only
    // when writing.
    if (!ItemFits(item, why)) return std::nullopt;
    if (depth >= kMaxMenuDepth) return Refuse(why, "menu nested too deep"), std::nullopt;
    // After a pop-up at depth 1 there are three levels and depths 0 to 2 may follow; after a
    // command at depth 1, only 0 and 1. The first item must be at depth 0.
    if (depth >= levels.size())
      return Refuse(why, "an item deeper than a pop-up before it"), std::nullopt;
    // Only ever shrinks. Deeper pointers have to go before the push_back below, which may move the
    // items they point into.
    levels.resize(depth + 1);
    MenuTemplate* level = levels[depth];
    level->push_back(std::move(item));
    if ((level->back().flags & kMenuPopup) != 0) levels.push_back(&level->back().items);
  }
  if (at != payload.size()) return Refuse(why, "bytes after the last menu item"), std::nullopt;
  return menu;
}

std::optional<std::vector<uint8_t>> WriteMenuTemplate(const MenuTemplate& menu, std::string* why) {
  std::vector<uint8_t> out(std::begin(kMenuMagic), std::end(kMenuMagic));
  Put16(&out, kMenuVersion);
  // Holds the place of the count, known only after the walk.
  Put16(&out, 0);
  size_t count = 0;
  if (!WriteItems(menu, 0, &out, &count, why)) return std::nullopt;
  if (count == 0) return Refuse(why, "a menu without items"), std::nullopt;
  // The count is at most 1024 and fits two bytes; 300 is stored as 2C 01.
  out[6] = static_cast<uint8_t>(count);
  out[7] = static_cast<uint8_t>(count >> 8);
  return out;
}

}  // namespace platform::user
