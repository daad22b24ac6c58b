// Files a process makes and removes again when it is done (the temporary
// of a replaced file, the spool files of a job being written), kept in a
// list an interrupt handler can walk: a Ctrl-C or a kill leaves none of
// them behind. The list is fixed in size and lock-free for the handler; a
// file registered while it is full is only not removed on interrupt.
#ifndef PLATFORM_FILES_INTERRUPT_CLEANUP_H_
#define PLATFORM_FILES_INTERRUPT_CLEANUP_H_

#include <string>

namespace platform {

// Adds or removes a host path of the list.
void RegisterInterruptCleanup(const std::string& host_path);
void UnregisterInterruptCleanup(const std::string& host_path);

// Unlinks every listed file; async-signal-safe.
void RemoveInterruptCleanupFiles();

// SIGINT and SIGTERM remove the listed files, then end the process as the
// signal would have.
void InstallInterruptCleanup();

}  // namespace platform

#endif  // PLATFORM_FILES_INTERRUPT_CLEANUP_H_
