// Quality data of a driver handle: a snapshot of the live settings block and
// its restore (the quality-marked settings, then the macro choices), and the
// wipe of secrets from settings-block copies before they are freed.
// Thread safety: a handle and its context belong to one thread at a time.
#ifndef EXCLUDE_DRIVER_API_QUALITY_H_
#define EXCLUDE_DRIVER_API_QUALITY_H_

#include <cstddef>
#include <cstdint>

struct StgContext;
struct StgSettingsBlock;

// Copies the live block into the handle's quality copy: 1, or 0 for handle 0,
// a handle that is not live, or one without a copy.
int32_t ApiSaveQualityData(uint32_t handle);
// Writes every quality-marked setting (category bits 0x30) from the copy into
// the live block, then 177, 178 and 176 in that order: 1, or 0 as above.
int32_t ApiRestoreQualityData(uint32_t handle);

// Zeroes the members of every secret setting (passwords and keys) in a copy
// of the context's settings block.
void ApiWipeSecrets(const StgContext* ctx, StgSettingsBlock* block);
// The same for the first `size` bytes of a block copy (a devmode copy is
// its first 1236): a member that does not lie wholly inside is left alone.
void ApiWipeSecretBytes(const StgContext* ctx, uint8_t* bytes, size_t size);

#endif  // EXCLUDE_DRIVER_API_QUALITY_H_
