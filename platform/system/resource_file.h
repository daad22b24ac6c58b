// Resource files: the texts and binary resources of a resource library.
//
// A resource library is a plain file in this format (not an executable); the
// module loader recognises it by its magic and serves LoadStringW and
// FindResourceW from it. Layout, version 1, every integer little-endian:
//
//   offset  size  field
//   0       8     magic 'T' 'V' 'R' 'E' 'S' 1A 0D 0A (the 1A 0D 0A bytes
//                 catch text-mode copies that would mangle the payloads)
//   8       4     version, 1
//   12      4     entry count
//   16      4     directory offset: 4-aligned, at or after byte 24
//   20      4     size of the whole file in bytes
//   directory     entry count records of 20 bytes, strictly ascending by
//                 (type, id, language), so no key appears twice:
//                   u32 type, u32 id, u32 language, u32 offset, u32 size
//   payloads      each at a 4-aligned offset, outside the header and the
//                 directory; the gaps between them are zero bytes
//
// String resources have type 6 (kTypeString), the string ID as id, and the
// UTF-16LE text without terminator as payload (so the size is even). Other
// types carry raw bytes. Language 0 is neutral.
//
// The reader checks every field against the real buffer before anything is
// used: a truncated or corrupt file is refused as a whole.
#ifndef PLATFORM_SYSTEM_RESOURCE_FILE_H_
#define PLATFORM_SYSTEM_RESOURCE_FILE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::res {

inline constexpr uint8_t kMagic[8] = {'T', 'V', 'R', 'E', 'S', 0x1A, 0x0D, 0x0A};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kHeaderSize = 24;
inline constexpr uint32_t kEntrySize = 20;
inline constexpr uint32_t kAlign = 4;
// Files above this size are refused before they are read.
inline constexpr uint64_t kMaxFileSize = 256u << 20;

inline constexpr uint32_t kTypeString = 6;
inline constexpr uint32_t kLanguageNeutral = 0;

struct ResourceEntry {
  uint32_t type;
  uint32_t id;
  uint32_t language;
  uint32_t offset;
  uint32_t size;
};

// True when the first bytes of a file are the resource magic.
bool HasResourceMagic(std::span<const uint8_t> head);

// A validated resource file held in memory. Payload views stay valid as long
// as the object lives (moving it keeps them valid). Read-only after Parse, so
// concurrent readers are safe.
class ResourceFile {
 public:
  // Validates and takes the bytes. On failure returns nullopt and, when why
  // is given, a short reason ("truncated directory", ...).
  static std::optional<ResourceFile> Parse(std::vector<uint8_t> bytes, std::string* why);

  const std::vector<ResourceEntry>& entries() const { return entries_; }

  // The entry with exactly this key, or null.
  const ResourceEntry* FindExact(uint32_t type, uint32_t id, uint32_t language) const;
  // The entry of this type and id in the preferred language, else the
  // neutral one, else the one with the lowest language; null when none.
  const ResourceEntry* FindBest(uint32_t type, uint32_t id, uint32_t preferred_language) const;

  // The payload of an entry of this file.
  std::span<const uint8_t> Payload(const ResourceEntry& e) const;
  // The text of a string resource, chosen as FindBest does.
  std::optional<std::u16string_view> String(uint32_t id, uint32_t preferred_language) const;

 private:
  ResourceFile() = default;

  std::vector<uint8_t> bytes_;
  std::vector<ResourceEntry> entries_;
};

// Collects resources and lays them out in the format above.
class ResourceWriter {
 public:
  // Adds a resource; false when the key is already taken or the payload is
  // too big for the format.
  [[nodiscard]] bool Add(uint32_t type, uint32_t id, uint32_t language,
                         std::span<const uint8_t> payload);
  [[nodiscard]] bool AddString(uint32_t id, uint32_t language, std::u16string_view text);
  bool Contains(uint32_t type, uint32_t id, uint32_t language) const;

  // The file bytes; nullopt when the whole would exceed the 32-bit offsets.
  std::optional<std::vector<uint8_t>> Build() const;

 private:
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::vector<uint8_t>> items_;
};

}  // namespace platform::res

#endif  // PLATFORM_SYSTEM_RESOURCE_FILE_H_
