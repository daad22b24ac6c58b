// Profiles (INI and settings files) this process did not use: a file past
// the size bound or damaged, which its readers answer from as if it were
// empty, and a write refused because the file would have grown past the
// bound or a section that did not fit the buffer it is copied through.
//
// Each refusal is named once on the debug output (kEnvIniRefusalLead and
// its text: each module keeps its own copy of this library, and the debug
// journal is where a program hears what the modules it loaded refused) and
// kept until a program takes it, so that it can tell its user which file
// was not used and why (`tavo` names every refusal of a command on
// standard error).
//
// Thread safety: any thread. The kept list is shared (at most
// kEnvMaxKeptIniRefusals, later ones are only named); the newest refusal
// is also kept per thread, for a caller that explains its own failure.
#ifndef COMMON_ENV_INI_REFUSALS_H_
#define COMMON_ENV_INI_REFUSALS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

struct EnvIniRefusal {
  std::u16string file;  // as the caller named it
  uint32_t line = 0;    // the 1-based line at fault; 0 for the file as a whole
  std::string reason;   // what is wrong: "larger than 1048576 bytes"
  std::string outcome;  // what was done: "refused as damaged", "not written"
  DWORD error = 0;      // the last error the refusal set

  // "FILE: REASON: OUTCOME", with ":LINE" after FILE when there is one.
  std::string Text() const;
};

// What a refusal's debug line starts with; its text follows.
inline constexpr char kEnvIniRefusalLead[] = "TAVO refused: ";

// Refusals a program has not taken yet; a driver process that never takes
// them keeps no more than this.
inline constexpr size_t kEnvMaxKeptIniRefusals = 64;

// Names the refusal on the debug output (once a process for each text)
// and keeps it for EnvTakeIniRefusals and this thread's
// EnvIniRefusalWords. The last error is kept.
void EnvNoteIniRefusal(const EnvIniRefusal& refusal);

// The refusals noted since the last call, oldest first, each text once.
std::vector<EnvIniRefusal> EnvTakeIniRefusals();

// The text of this thread's newest refusal when that refusal set `error`,
// so that a failure can be told in words; empty otherwise.
std::string EnvIniRefusalWords(DWORD error);

#endif  // COMMON_ENV_INI_REFUSALS_H_
