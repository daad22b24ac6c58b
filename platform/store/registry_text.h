// Private to the registry: the key tree and the text form of a hive file
// (described in platform/registry.h), written and read as a pair.
#ifndef PLATFORM_STORE_REGISTRY_TEXT_H_
#define PLATFORM_STORE_REGISTRY_TEXT_H_

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::reg {

inline constexpr size_t kMaxKeyName = 255;
inline constexpr size_t kMaxValueName = 16383;
inline constexpr size_t kMaxDepth = 512;

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// The name keys are filed under: case folded.
std::u16string Fold(std::u16string_view s);

struct Key {
  std::u16string name;
  std::vector<Value> values;                               // in the order first set
  std::map<std::u16string, std::unique_ptr<Key>> subkeys;  // by folded name

  Key* Sub(std::u16string_view n) const;
  Value* Find(std::u16string_view n);
};

// The key at path below root, or null.
Key* Walk(Key* root, const std::vector<std::u16string>& path);
// The key at path below root, created with the missing keys above it.
Key* EnsureKey(Key* root, const std::vector<std::u16string>& path);

// The hive file text of the tree at root.
std::string SerializeHive(const Key& root, const char* hive_name);

// Adds the keys and values of a hive file's text to the tree at root. A
// line that is refused is left out and reported in problems as
// "<file_name>:<line>: <reason>"; the other lines still count.
void ParseHive(std::string_view text, const std::string& file_name, Key* root,
               std::vector<std::string>* problems);

}  // namespace platform::reg

#endif  // PLATFORM_STORE_REGISTRY_TEXT_H_
