// `tavo api caps`: the capability answers of a printer as a companion tool
// sees them, one line per ID and one per list entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exclude/caps/api_caps.h"
#include "exclude/caps/api_record_table.h"
#include "exclude/driver/api_tables.h"
#include "platform/base/wstr.h"
#include "platform/system/codepage.h"
#include "tools/commands/api_caps_list.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// Asks a printer module for its capabilities through the caller's get_caps function, and prints
// the answers from one of two sources. CapabilityIds turns command words into table IDs.
// PrintCapabilities then asks for each ID with a null buffer and, where the form has entries,
// again with a buffer sized from the first answer. PrintCapabilityRecord instead has the module
// build one record, reads it in place by the offsets in kApiRecordFields and hands its address
// back for freeing. Both print functions return an empty string on success and an error text
// otherwise.
constexpr size_t kGuardBytes = 16;
constexpr uint8_t kGuard = 0xA5;

// Bytes per entry of a form; 0 when the form has no buffer.
size_t EntryBytes(const ApiCapabilityEntry& row) {
  // The result sizes the buffer of the second call, so a kPairList answer of 3 needs 3 * 8 = 24
  // bytes. A result of 0 makes PrintCapabilities stop after the first call.
  switch (row.form) {
    case ApiCapabilityForm::kU32List:
      return sizeof(uint32_t);
    case ApiCapabilityForm::kNames:
      return row.width;
    case ApiCapabilityForm::kPairList:
      return 2 * sizeof(int32_t);
    case ApiCapabilityForm::kU16Pair:
      return 2 * sizeof(uint16_t);
    case ApiCapabilityForm::kI32Pair:
      return 2 * sizeof(int32_t);
    case ApiCapabilityForm::kValue:
      break;
  }
  return 0;
}

// The answer for a pair is not a count, so PrintCapabilities allots one entry for it whatever the
// number says.
bool IsPair(const ApiCapabilityEntry& row) {
  return row.form == ApiCapabilityForm::kU16Pair || row.form == ApiCapabilityForm::kI32Pair;
}

std::string IdText(uint32_t id) {
  // 65535 prints in decimal, 65536 as 0x10000.
  if (id <= 0xFFFF) return std::to_string(id);
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", id);
  return text;
}

// An entry's name, from the machine's ANSI code page to one line of UTF-8.
std::string NameText(const uint8_t* entry, size_t width) {
  // A name that fills its whole slot has no terminator, so the search is bounded by the width.
  const size_t n = strnlen(reinterpret_cast<const char*>(entry), width);
  if (n == 0) return "";
  std::u16string wide(n * 2 + 1, u'\0');
  // The explicit length n keeps the terminator out of the result, so got counts only name
  // characters. A failed conversion returns 0 and prints as an empty name.
  const int got =
      MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(entry), static_cast<int>(n),
                          wide.data(), static_cast<int>(wide.size()));
  wide.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return OneLine(Utf16ToUtf8(wide));
}

template <typename T>
T Read(const uint8_t* at) {
  // The bytes are copied because an entry or record field need not be aligned for T.
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void PrintEntries(const ApiCapabilityEntry& row, const std::string& head, const uint8_t* bytes,
                  size_t entries) {
  const size_t size = EntryBytes(row);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* at = bytes + i * size;
    const std::string label = head + "[" + std::to_string(i) + "] ";
    switch (row.form) {
      case ApiCapabilityForm::kU32List:
        std::printf("%s%u\n", label.c_str(), Read<uint32_t>(at));
        break;
      case ApiCapabilityForm::kNames:
        std::printf("%s%s\n", label.c_str(), NameText(at, size).c_str());
        break;
      case ApiCapabilityForm::kPairList:
        std::printf("%s%d %d\n", label.c_str(), Read<int32_t>(at), Read<int32_t>(at + 4));
        break;
      default:
        break;
    }
  }
}

// A pair's halves as entries [0] and [1].
void PrintHalves(const ApiCapabilityEntry& row, const std::string& head, const uint8_t* bytes) {
  for (int i = 0; i < 2; ++i) {
    // Halves are read as signed numbers, so 0xFFFF in a 16-bit pair prints as -1.
    const long v = row.form == ApiCapabilityForm::kU16Pair
                       ? static_cast<long>(Read<int16_t>(bytes + 2 * i))
                       : static_cast<long>(Read<int32_t>(bytes + 4 * i));
    std::printf("%s[%d] %ld\n", head.c_str(), i, v);
  }
}

}  // namespace

std::optional<std::vector<uint32_t>> CapabilityIds(const std::vector<std::string>& words,
                                                   std::string* bad) {
  std::vector<uint32_t> ids;
  if (words.empty()) {
    for (const ApiCapabilityEntry& r : kApiCapabilityLow) ids.push_back(r.id);
    for (const ApiCapabilityEntry& r : kApiCapabilityHigh) ids.push_back(r.id);
    for (const ApiCapabilityEntry& r : kApiCapabilitySpecial) ids.push_back(r.id);
    return ids;
  }
  for (const std::string& w : words) {
    const ApiCapabilityEntry* row = ApiCapabilityRowByName(w.c_str());
    if (row == nullptr && !w.empty() && w[0] >= '0' && w[0] <= '9') {
      char* end = nullptr;
      // Base 0 accepts 16, 0x10 and 020 as the same ID. The digit test above keeps out a leading
      // sign or blank, which strtoull would otherwise take.
      const unsigned long long v = std::strtoull(w.c_str(), &end, 0);
      // The whole word must be a number. An overflow yields the largest unsigned long long, which
      // the range test refuses before the cast could cut it down.
      if (*end == '\0' && v <= UINT32_MAX) row = ApiCapabilityRowOf(static_cast<uint32_t>(v));
    }
    if (row == nullptr) {
      *bad = w;
      return std::nullopt;
    }
    ids.push_back(row->id);
  }
  return ids;
}

std::string PrintCapabilities(GetCapsCall get_caps, uint32_t handle,
                              const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids) {
    const ApiCapabilityEntry* row = ApiCapabilityRowOf(id);
    if (row == nullptr) return "no capability " + IdText(id);
    const std::string head = IdText(id) + " " + row->name;
    const int32_t answer = get_caps(handle, id, nullptr);
    std::printf("%s %d\n", head.c_str(), answer);
    const size_t size = EntryBytes(*row);
    // 0 and -1 are complete answers here, so no buffer call follows them.
    if (size == 0 || answer == 0 || answer == -1) continue;
    // A list answer below -1 gives no entries, while a pair with the same answer is still fetched.
    const size_t entries = IsPair(*row) ? 1 : static_cast<size_t>(answer > 0 ? answer : 0);
    if (entries == 0) continue;
    // Three kU32List entries give 12 zeroed bytes followed by 16 guard bytes. The zeroes make
    // entries that the module leaves unfilled print as 0 or as an empty name instead of as guard
    // bytes.
    std::vector<uint8_t> buffer(entries * size + kGuardBytes, kGuard);
    std::memset(buffer.data(), 0, entries * size);
    const int32_t filled = get_caps(handle, id, buffer.data());
    for (size_t i = entries * size; i < buffer.size(); ++i)
      if (buffer[i] != kGuard)
        return "the module wrote past the buffer of capability " + IdText(id);
    if (IsPair(*row))
      PrintHalves(*row, head, buffer.data());
    else
      PrintEntries(*row, head, buffer.data(), entries);
    // The entries above follow the first answer, so a differing second answer gets its own line
    // and the run goes on.
    if (filled != answer) std::printf("%s filled %d\n", head.c_str(), filled);
  }
  return "";
}

namespace {

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string text;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    text += two;
  }
  return text;
}

// The field's second offset locates the other half of a pair or, for a list, the pointer to its
// entries. A capability without a table row prints as "?".
void PrintRecordField(const ApiRecordField& f, const uint8_t* record) {
  const ApiCapabilityEntry* row = ApiCapabilityRowOf(f.capability);
  const std::string name = row != nullptr ? row->name : "?";
  const std::string id = std::to_string(f.capability);
  switch (f.kind) {
    case ApiRecordFieldKind::kValue:
      std::printf("%u %s %s %d\n", f.offset, id.c_str(), name.c_str(),
                  Read<int32_t>(record + f.offset));
      break;
    case ApiRecordFieldKind::kPair16:
      std::printf("%u %s %s %d %d\n", f.offset, id.c_str(), name.c_str(),
                  Read<int16_t>(record + f.offset), Read<int16_t>(record + f.second));
      break;
    case ApiRecordFieldKind::kPair32:
      std::printf("%u %s %s %d %d\n", f.offset, id.c_str(), name.c_str(),
                  Read<int32_t>(record + f.offset), Read<int32_t>(record + f.second));
      break;
    case ApiRecordFieldKind::kList: {
      const int32_t count = Read<int32_t>(record + f.offset);
      std::printf("%u %s %s %d\n", f.offset, id.c_str(), name.c_str(), count);
      const auto* entries = Read<const uint8_t*>(record + f.second);
      // The count is already printed. The entries also need the table row, because its form says
      // how to decode them.
      if (row == nullptr || entries == nullptr || count <= 0) break;
      PrintEntries(*row, std::to_string(f.second) + " " + id + " " + name, entries,
                   static_cast<size_t>(count));
      break;
    }
  }
}

}  // namespace

std::string PrintCapabilityRecord(GetCapsCall get_caps, uint32_t handle) {
  // The address arrives as a signed 32-bit answer. The cast to uint32_t keeps one such as
  // 0x80000000 from being sign-extended where pointers are wider.
  const auto address = static_cast<uint32_t>(get_caps(handle, kApiCapabilityAllRecord, nullptr));
  if (address == 0) return "the module built no record";
  const auto* record = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
  std::printf("record %zu\n", kApiRecordBytes);
  const int32_t bitmap_size = get_caps(handle, 0, nullptr);
  const auto* bitmap = Read<const uint8_t*>(record);
  std::printf("bitmap %d %s\n", bitmap_size,
              bitmap != nullptr && bitmap_size > 0
                  ? Hex(bitmap, static_cast<size_t>(bitmap_size)).c_str()
                  : "");
  for (const ApiRecordField& f : kApiRecordFields) PrintRecordField(f, record);
  // The record's address travels in the buffer argument. This call comes after the last read,
  // since the bitmap and the fields are read from the module's own memory.
  const int32_t freed =
      get_caps(handle, kApiCapabilityFreeRecord, reinterpret_cast<void*>(uintptr_t{address}));
  std::printf("freed %d\n", freed);
  return freed == 1 ? "" : "the module did not free the record";
}

}  // namespace tavo_cli
