/*
 * Answers who a thread acts as: its reverted flag wins, then the process-wide override, then the
 * machine's facts. The override sits behind a mutex; the flag and call depth are thread-local.
 * ClientCallScope saves and resets that thread state around a driver call.
 */
#include "platform/files/identity.h"

#include <mutex>

#include "platform/files/machine.h"

namespace platform {
namespace {

struct CallerOverride {
  std::mutex mu;
  std::optional<std::u16string> user;
  std::optional<bool> admin;
};

CallerOverride& Override() {
  static CallerOverride* o = new CallerOverride();
  return *o;
}

thread_local int t_call_depth = 0;
thread_local bool t_reverted = false;

}  // namespace

Identity CallerIdentity() {
  CallerOverride& o = Override();
  std::optional<std::u16string> user;
  std::optional<bool> admin;
  {
    // Copied out so the lock is released before MachineFact takes the machine state's lock:
    // MachineFact can call ThreadUserOverride, which takes these in the opposite order, and could
    // deadlock.
    std::lock_guard<std::mutex> lock(o.mu);
    user = o.user;
    admin = o.admin;
  }
  Identity id;
  id.user = user ? *user : MachineFact("UserName");
  id.admin = admin ? *admin : MachineFactInt("IsAdmin") != 0;
  return id;
}

void SetCallerOverride(std::optional<std::u16string> user, std::optional<bool> admin) {
  CallerOverride& o = Override();
  std::lock_guard<std::mutex> lock(o.mu);
  o.user = std::move(user);
  o.admin = admin;
}

Identity ThreadIdentity() {
  if (t_reverted) return Identity{kSystemAccount, true};
  return CallerIdentity();
}

std::optional<std::u16string> ThreadUserOverride() {
  if (t_reverted) return std::u16string(kSystemAccount);
  CallerOverride& o = Override();
  std::lock_guard<std::mutex> lock(o.mu);
  return o.user;
}

ClientCallScope::ClientCallScope() : saved_reverted_(t_reverted), saved_depth_(t_call_depth) {
  ++t_call_depth;
  t_reverted = false;
}

ClientCallScope::~ClientCallScope() {
  // Saved values go back whatever the driver did: a thread reverted at depth 1 enters at 2
  // unreverted, and leaves at 1 reverted.
  t_call_depth = saved_depth_;
  t_reverted = saved_reverted_;
}

bool ClientCallScope::LeftReverted() const { return t_reverted; }

bool ThreadInClientCall() { return t_call_depth > 0; }
bool ThreadReverted() { return t_reverted; }
void SetThreadReverted(bool reverted) { t_reverted = reverted; }

}  // namespace platform
