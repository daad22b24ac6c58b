// Fuzzes the way the job-control session takes a library's answers: item
// state, the claimed size, the result codes and the bytes of the value, for
// every item of the map, into a hand-made context.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/env/job_control.h"
#include "tests/support/hand_context.h"

namespace {

const uint8_t* g_data = nullptr;
size_t g_left = 0;

uint32_t Take32() {
  uint32_t v = 0;
  const size_t n = g_left < 4 ? g_left : 4;
  std::memcpy(&v, g_data, n);
  g_data += n;
  g_left -= n;
  return v;
}

uint32_t Open(LPCWSTR, EnvJcJob*) { return 1; }
uint32_t Close(EnvJcJob) { return 0; }
uint32_t Get(EnvJcJob, uint32_t, uint32_t, void* buffer, uint32_t size, uint32_t* needed) {
  const uint32_t result = Take32() % 4 == 0 ? 0x20000001 : Take32() % 16;
  *needed = Take32() % (2 * kEnvJcMaxValueBytes);
  // A library writes at most the size it is given.
  if (buffer != nullptr) {
    const size_t n = size < g_left ? size : g_left;
    std::memcpy(buffer, g_data, n);
    g_data += n;
    g_left -= n;
  }
  return result;
}
uint32_t Set(EnvJcJob, uint32_t, uint32_t, const void*, uint32_t) { return 0; }
uint32_t ItemState(EnvJcJob, uint32_t, uint32_t* state) {
  *state = Take32();
  return Take32() % 8 == 0 ? 5 : 0;
}

EnvJobControlApi g_api = {Open, Close, Get, Set, nullptr, nullptr, nullptr, nullptr, ItemState};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_data = data;
  g_left = size;
  stg_testing::HandContext hand;
  EnvJobControlSession session{};
  session.api = &g_api;
  session.job = &session;
  hand.ctx()->ws->job_control = &session;
  for (size_t i = 0; i < kEnvJobControlRowCount; ++i)
    EnvJobControlLoadItem(hand.ctx(), EnvJobControlRows()[i].item);
  hand.ctx()->ws->job_control = nullptr;
  return 0;
}
