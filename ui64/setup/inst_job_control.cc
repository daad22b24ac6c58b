#include "ui64/setup/inst_job_control.h"

#include "common/env/job_control.h"

uint32_t InstJobControlRefreshFlags(StgContext* ctx) {
  return EnvJobControlEvent(ctx, kEnvJcEventClearState, 0);
}

uint32_t InstJobControlOpen(StgContext* ctx) { return EnvJobControlEvent(ctx, kEnvJcEventOpen, 0); }

uint32_t InstJobControlClose(StgContext* ctx) {
  return EnvJobControlEvent(ctx, kEnvJcEventClose, 0);
}

uint32_t InstJobControlLoadItems(StgContext* ctx, uint32_t mask) {
  return EnvJobControlEvent(ctx, kEnvJcEventLoad, mask);
}

uint32_t InstJobControlStoreItems(StgContext* ctx, uint32_t mask) {
  return EnvJobControlEvent(ctx, kEnvJcEventStore, mask);
}

uint32_t InstJobControlClearAndStore(StgContext* ctx, uint32_t mask) {
  return EnvJobControlEvent(ctx, kEnvJcEventErase, mask);
}
