// Fuzzes the graphics module's one-shot job-control reads: the item reader
// and the password transform over a fake library whose item states, size
// claims, result codes, value bytes and transform outputs come from the
// input. Checks that every text ends inside its buffer and that every
// transform opened is closed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/env/job_control.h"
#include "fuzz/fuzz_input.h"
#include "gr64/stream/gr_job_control.h"

using fuzz_input::Fill;
using fuzz_input::Take32;

namespace {

int g_open_transforms = 0;

uint32_t Get(EnvJcJob, uint32_t, uint32_t, void* buffer, uint32_t size, uint32_t* needed) {
  const uint32_t result = Take32() % 4 == 0 ? kEnvJcBufferTooSmall : Take32() % 16;
  *needed = Take32() % (2 * kEnvJcMaxValueBytes);
  Fill(buffer, size);
  return result;
}
uint32_t ItemState(EnvJcJob, uint32_t, uint32_t* state) {
  *state = Take32();
  return Take32() % 8 == 0 ? 5 : 0;
}
uint32_t TransformOpen(uint32_t, EnvJcJob* handle) {
  if (Take32() % 8 == 0) return 5;
  ++g_open_transforms;
  *handle = &g_open_transforms;
  return 0;
}
uint32_t TransformClose(EnvJcJob) {
  --g_open_transforms;
  return 0;
}
uint32_t SetParameter(EnvJcJob, uint32_t, const void*, uint32_t) { return Take32() % 8 == 0; }
uint32_t Transform(EnvJcJob, const void*, uint32_t, void* output, uint32_t size, uint32_t* needed) {
  const uint32_t result = Take32() % 4 == 0 ? kEnvJcBufferTooSmall : Take32() % 16;
  *needed = Take32() % (2 * kEnvJcMaxValueBytes);
  Fill(output, size);
  return result;
}

EnvJobControlApi g_api = {nullptr, nullptr, Get,     nullptr,  nullptr,
                          nullptr, nullptr, nullptr, ItemState};
EnvJobControlGraphicsApi g_transform = {TransformOpen, TransformClose, SetParameter, Transform};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input::Start(data, size);
  int job = 0;
  for (size_t i = 0; i < kEnvJobControlRowCount; ++i) {
    const EnvJobControlRow& row = EnvJobControlRows()[i];
    const uint32_t bytes = row.chars * 2 + 2;
    char text[512 + 8];
    std::memset(text, 0x7F, sizeof(text));
    uint32_t needed = 0;
    GrReadJobControlItem(&g_api, &job, static_cast<uint16_t>(row.item), 1, bytes, text, &needed);
    if (std::memchr(text, 0, bytes / 2) == nullptr) std::abort();
  }
  char password[kGrAuthPasswordMaxBytes + 1 + 8];
  std::memset(password, 0x7F, sizeof(password));
  GrTransformAuthPassword(nullptr, password, &g_transform, &g_api, &job);
  if (std::memchr(password, 0, kGrAuthPasswordMaxBytes + 1) == nullptr) std::abort();
  if (g_open_transforms != 0) std::abort();
  return 0;
}
