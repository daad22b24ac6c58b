// Test switch of the file services: the flushes to disk skipped, for
// machine roots a test throws away after the run, where they cost more
// than the work. Only test programs set it; nothing outside the program
// (no environment variable) reaches it, so a shipped program always syncs.
#ifndef PLATFORM_FILES_SYNC_SWITCH_H_
#define PLATFORM_FILES_SYNC_SWITCH_H_

namespace platform::test {
// While on, every fsync of a written file or its folder is skipped; the
// writes themselves still land whole (temporary and rename).
void SkipSyncs(bool skip);
}  // namespace platform::test

#endif  // PLATFORM_FILES_SYNC_SWITCH_H_
