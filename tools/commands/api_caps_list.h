// `tavo api caps`: which capability IDs to ask and how to print each
// answer, from the capability table's names and answer forms.
#ifndef TOOLS_COMMANDS_API_CAPS_LIST_H_
#define TOOLS_COMMANDS_API_CAPS_LIST_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo_cli {

using GetCapsCall = int32_t (*)(uint32_t handle, uint32_t id, void* buffer);

// The IDs the words name (decimal, 0x hex or a capability's name), in the
// order given; with no words every ID 1-127, 257-282 and 0x30000. The
// first word that names no capability is returned in `bad`.
std::optional<std::vector<uint32_t>> CapabilityIds(const std::vector<std::string>& words,
                                                   std::string* bad);

// Asks each ID through `get_caps` and prints its lines (see the command's
// help). A list is asked without a buffer, then with an exact buffer
// followed by guard bytes. Returns an error text, empty on success.
std::string PrintCapabilities(GetCapsCall get_caps, uint32_t handle,
                              const std::vector<uint32_t>& ids);

// Builds the all-capabilities record through `get_caps` and prints it (see
// the command's help), then frees it. Returns an error text, empty on
// success.
std::string PrintCapabilityRecord(GetCapsCall get_caps, uint32_t handle);

}  // namespace tavo_cli

#endif  // TOOLS_COMMANDS_API_CAPS_LIST_H_
