// The smallest byte image the colour-management stand-in takes as an ICC
// profile: a 128-byte header with its size and the 'acsp' signature, and
// an empty tag table.
#ifndef TESTS_SUPPORT_ICC_PROFILE_H_
#define TESTS_SUPPORT_ICC_PROFILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo_test {

inline std::string MinimalIccProfile() {
  std::string bytes(132, '\0');
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(size >> (24 - 8 * i));
  bytes.replace(12, 4, "mntr");
  bytes.replace(16, 4, "RGB ");
  bytes.replace(20, 4, "XYZ ");
  bytes.replace(36, 4, "acsp");
  return bytes;
}

}  // namespace tavo_test

#endif  // TESTS_SUPPORT_ICC_PROFILE_H_
