/*
 * Reads and writes the resource file format. Parse checks the header, then each directory record,
 * and fills entries_ in strictly ascending key order; the binary searches in FindExact and
 * FindBest depend on that order. Payload and String then hand out views into bytes_ without checks
 * of their own, relying on the bounds Parse established. ResourceWriter gathers payloads in a map
 * with the same key order, and Build sizes the file in one pass and fills it in a second.
 */
#include "platform/system/resource_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::res {
namespace {

static_assert(std::endian::native == std::endian::little,
              "string payloads are handed out in place as UTF-16LE");

uint32_t ReadU32(const uint8_t* p) {
  // Each byte is widened before the shift, because a top byte of 0x80 or more shifted by 24 would
  // not fit an int.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
  out[at + 2] = static_cast<uint8_t>(v >> 16);
  out[at + 3] = static_cast<uint8_t>(v >> 24);
}

// Rounds up to a multiple of kAlign: 69 becomes 72, and 72 stays 72.
uint64_t AlignUp(uint64_t v) { return (v + kAlign - 1) / kAlign * kAlign; }

// The tuple holds references into e, so e must outlive it. Offset and size take no part in
// ordering or equality.
auto Key(const ResourceEntry& e) { return std::tie(e.type, e.id, e.language); }

}  // namespace

bool HasResourceMagic(std::span<const uint8_t> head) {
  return head.size() >= sizeof(kMagic) && std::memcmp(head.data(), kMagic, sizeof(kMagic)) == 0;
}

std::optional<ResourceFile> ResourceFile::Parse(std::vector<uint8_t> bytes, std::string* why) {
  auto fail = [why](const char* reason) -> std::optional<ResourceFile> {
    if (why != nullptr) *why = reason;
    return std::nullopt;
  };
  const uint64_t n = bytes.size();
  if (n > kMaxFileSize) return fail("file too large");
  if (n < kHeaderSize) return fail("truncated header");
  const uint8_t* p = bytes.data();
  if (!HasResourceMagic(bytes)) return fail("bad magic");
  if (ReadU32(p + 8) != kVersion) return fail("unsupported version");
  const uint64_t count = ReadU32(p + 12);
  const uint64_t dir = ReadU32(p + 16);
  const uint64_t declared = ReadU32(p + 20);
  if (declared != n) {
    return fail(declared > n ? "truncated file" : "trailing bytes");
  }
  if (dir < kHeaderSize || dir % kAlign != 0) return fail("bad directory offset");
  // 64-bit arithmetic: count * 20 cannot overflow.
  const uint64_t dir_end = dir + count * kEntrySize;
  if (dir_end > n) return fail("truncated directory");

  ResourceFile file;
  // The directory is known to fit in the file by now, so count is at most n / 20 and a bogus count
  // cannot force a huge reservation.
  file.entries_.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* r = p + dir + i * kEntrySize;
    ResourceEntry e{ReadU32(r), ReadU32(r + 4), ReadU32(r + 8), ReadU32(r + 12), ReadU32(r + 16)};
    const uint64_t begin = e.offset;
    const uint64_t end = begin + e.size;
    if (begin % kAlign != 0) return fail("misaligned payload");
    if (end > n) return fail("payload outside the file");
    const bool clear_of_header = begin >= kHeaderSize;
    // With dir 24 and two entries, dir_end is 64: a payload must end by 24 or start at 64 or
    // later.
    const bool clear_of_directory = end <= dir || begin >= dir_end;
    // An empty payload covers no bytes, so its offset may be any aligned position within the file.
    if (e.size != 0 && (!clear_of_header || !clear_of_directory)) {
      return fail("payload overlaps the header or directory");
    }
    if (e.type == kTypeString && e.size % 2 != 0) {
      return fail("odd-sized string");
    }
    // Comparing with the previous entry is enough: strict ascent at each step rules out duplicates
    // over the whole directory.
    if (!file.entries_.empty() && !(Key(file.entries_.back()) < Key(e))) {
      return fail("directory not sorted or duplicate key");
    }
    file.entries_.push_back(e);
  }
  // p points into bytes, so the move comes after the last read.
  file.bytes_ = std::move(bytes);
  return file;
}

const ResourceEntry* ResourceFile::FindExact(uint32_t type, uint32_t id, uint32_t language) const {
  ResourceEntry want{type, id, language, 0, 0};
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), want,
      [](const ResourceEntry& a, const ResourceEntry& b) { return Key(a) < Key(b); });
  if (it == entries_.end() || Key(*it) != Key(want)) return nullptr;
  return &*it;
}

const ResourceEntry* ResourceFile::FindBest(uint32_t type, uint32_t id,
                                            uint32_t preferred_language) const {
  if (const ResourceEntry* e = FindExact(type, id, preferred_language)) return e;
  if (const ResourceEntry* e = FindExact(type, id, kLanguageNeutral)) return e;
  // Lowest language of this type and id: the first entry at or after
  // (type, id, 0) in the sorted directory.
  ResourceEntry want{type, id, 0, 0, 0};
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), want,
      [](const ResourceEntry& a, const ResourceEntry& b) { return Key(a) < Key(b); });
  // When this pair has no entry, lower_bound stops at a later type or id, or at the end.
  if (it == entries_.end() || it->type != type || it->id != id) return nullptr;
  return &*it;
}

std::span<const uint8_t> ResourceFile::Payload(const ResourceEntry& e) const {
  return std::span<const uint8_t>(bytes_.data() + e.offset, e.size);
}

std::optional<std::u16string_view> ResourceFile::String(uint32_t id,
                                                        uint32_t preferred_language) const {
  const ResourceEntry* e = FindBest(kTypeString, id, preferred_language);
  // An empty string resource yields an empty view; nullopt means that no language has the ID.
  if (e == nullptr) return std::nullopt;
  // Parse checked the size is even and the offset 4-aligned; the buffer
  // itself comes from operator new and is aligned for any scalar.
  return std::u16string_view(reinterpret_cast<const char16_t*>(bytes_.data() + e->offset),
                             e->size / 2);
}

bool ResourceWriter::Add(uint32_t type, uint32_t id, uint32_t language,
                         std::span<const uint8_t> payload) {
  if (payload.size() > kMaxFileSize) return false;
  // try_emplace leaves an existing payload untouched, so the first Add for a key wins.
  auto [it, inserted] = items_.try_emplace(std::make_tuple(type, id, language));
  if (!inserted) return false;
  it->second.assign(payload.begin(), payload.end());
  return true;
}

bool ResourceWriter::AddString(uint32_t id, uint32_t language, std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return Add(kTypeString, id, language, bytes);
}

bool ResourceWriter::Contains(uint32_t type, uint32_t id, uint32_t language) const {
  return items_.count(std::make_tuple(type, id, language)) != 0;
}

std::optional<std::vector<uint8_t>> ResourceWriter::Build() const {
  // Header, then the directory, then the payloads in directory order.
  const uint64_t dir = kHeaderSize;
  uint64_t total = dir + items_.size() * uint64_t{kEntrySize};
  // With payloads of 5 and 3 bytes the directory ends at 64, the first payload ends at 69, the
  // second runs from 72 to 75, and the file is padded to 76.
  for (const auto& [key, payload] : items_) total = AlignUp(total) + payload.size();
  total = AlignUp(total);
  // This limit also keeps the 32-bit casts below from losing bits.
  if (total > kMaxFileSize) return std::nullopt;

  std::vector<uint8_t> out(total, 0);
  std::memcpy(out.data(), kMagic, sizeof(kMagic));
  PutU32(out, 8, kVersion);
  PutU32(out, 12, static_cast<uint32_t>(items_.size()));
  PutU32(out, 16, static_cast<uint32_t>(dir));
  PutU32(out, 20, static_cast<uint32_t>(total));
  uint64_t at = dir + items_.size() * uint64_t{kEntrySize};
  size_t row = dir;
  for (const auto& [key, payload] : items_) {
    // Must follow the same steps as the sizing loop above, or the copies could run past the end of
    // out.
    at = AlignUp(at);
    PutU32(out, row, std::get<0>(key));
    PutU32(out, row + 4, std::get<1>(key));
    PutU32(out, row + 8, std::get<2>(key));
    PutU32(out, row + 12, static_cast<uint32_t>(at));
    PutU32(out, row + 16, static_cast<uint32_t>(payload.size()));
    if (!payload.empty()) std::memcpy(out.data() + at, payload.data(), payload.size());
    at += payload.size();
    row += kEntrySize;
  }
  return out;
}

}  // namespace platform::res
