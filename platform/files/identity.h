// Who the calling thread is: the user whose rights decide the administrator
// test, who may write printer data, HKLM, printers and drivers, and whose
// name and profile folder the system answers with.
//
// The caller of a process is the machine's facts "UserName" and "IsAdmin",
// unless the process names another caller (a run of `tavo --user NAME
// --admin 0|1`); the facts are never changed by that. While the spooler
// calls a driver the thread is the caller; the driver may revert it to the
// spooler's own account, "SYSTEM" (an administrator), and back
// (RevertToPrinterSelf, ImpersonatePrinterClient in security.h).
//
// Thread safety: the caller override is the process's, set before threads
// start; the reverted state is per thread.
#ifndef PLATFORM_FILES_IDENTITY_H_
#define PLATFORM_FILES_IDENTITY_H_

#include <optional>
#include <string>

namespace platform {

struct Identity {
  std::u16string user;
  bool admin = false;
  bool operator==(const Identity&) const = default;
};

inline constexpr char16_t kSystemAccount[] = u"SYSTEM";
// The system account's profile folder, which the fact "UserProfile" names
// while a thread acts as SYSTEM (the spooler's printer events).
inline constexpr char16_t kSystemProfileFolder[] = u"C:\\Windows\\System32\\config\\systemprofile";

// The caller of this process: the override where it names a part, else the
// facts.
Identity CallerIdentity();
// Names the caller of this process (unset parts keep the facts'); both
// unset clears the override.
void SetCallerOverride(std::optional<std::u16string> user, std::optional<bool> admin);
// What the calling thread acts as: SYSTEM while reverted inside a driver
// call, else the caller.
Identity ThreadIdentity();
// The user name the thread acts as when it is not the facts' own (an
// override or SYSTEM); reads no fact, so the fact code may ask it.
std::optional<std::u16string> ThreadUserOverride();

// --- The spooler's side of a driver call ---------------------------------
// The thread enters a call as the caller (not reverted) and the state it
// had is given back when the call ends. Calls nest.
class ClientCallScope {
 public:
  ClientCallScope();
  ~ClientCallScope();
  ClientCallScope(const ClientCallScope&) = delete;
  ClientCallScope& operator=(const ClientCallScope&) = delete;
  // Whether the driver left the thread reverted (read before the scope
  // ends; the scope puts it back).
  bool LeftReverted() const;

 private:
  bool saved_reverted_;
  int saved_depth_;
};

// Internal to the platform layer: the thread state RevertToPrinterSelf and
// ImpersonatePrinterClient switch.
bool ThreadInClientCall();
bool ThreadReverted();
void SetThreadReverted(bool reverted);

}  // namespace platform

#endif  // PLATFORM_FILES_IDENTITY_H_
