// Fuzzes the way the job-control session takes a library's answers: item
// state, the claimed size, the result codes and the bytes of the value, for
// every item of the map, into a hand-made context.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/env/job_control.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/hand_context.h"

using fuzz_input::Fill;
using fuzz_input::Take32;

namespace {

uint32_t Open(LPCWSTR, EnvJcJob*) { return 1; }
uint32_t Close(EnvJcJob) { return 0; }
uint32_t Get(EnvJcJob, uint32_t, uint32_t, void* buffer, uint32_t size, uint32_t* needed) {
  const uint32_t result = Take32() % 4 == 0 ? 0x20000001 : Take32() % 16;
  *needed = Take32() % (2 * kEnvJcMaxValueBytes);
  Fill(buffer, size);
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
  fuzz_input::Start(data, size);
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
