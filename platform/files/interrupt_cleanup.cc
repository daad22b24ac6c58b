#include "platform/files/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace platform {

namespace {

// A slot is free, being filled or emptied, or holds a path.
enum SlotState : int { kFree = 0, kBusy = 1, kHeld = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

// A job's three files and a few temporaries at a time; a spare slot or two
// for the threads of a sheet.
constexpr int kSlots = 32;
Slot g_slots[kSlots];

void OnSignal(int sig) {
  RemoveInterruptCleanupFiles();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void RegisterInterruptCleanup(const std::string& host_path) {
  if (host_path.empty() || host_path.size() >= PATH_MAX) return;
  for (Slot& slot : g_slots) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kBusy)) continue;
    std::memcpy(slot.path, host_path.c_str(), host_path.size() + 1);
    slot.state.store(kHeld);
    return;
  }
}

void UnregisterInterruptCleanup(const std::string& host_path) {
  for (Slot& slot : g_slots) {
    if (slot.state.load() != kHeld || host_path != slot.path) continue;
    int expected = kHeld;
    if (!slot.state.compare_exchange_strong(expected, kBusy)) continue;
    slot.path[0] = '\0';
    slot.state.store(kFree);
    return;
  }
}

void RemoveInterruptCleanupFiles() {
  for (Slot& slot : g_slots)
    if (slot.state.load() == kHeld) unlink(slot.path);
}

void InstallInterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // One removal at a time: the other signal waits for it.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace platform
