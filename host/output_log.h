// The call log and programmable answers the output-library stand-ins share.
//
// Answers come from machine facts of the process's machine root (tests set
// them in memory, a user in the root's machine.conf):
//   OutputLibraryLog       a Windows path: every call of the spool-side
//                          library and of the filter appends one line there
//   SplStartDocFails       1: the spool-side library's start gives no handle
//   SplWriteFailsAt N      the Nth write of a document answers FALSE
//   SplWriteShortAt N      the Nth write of a document takes one byte less
//   FilterOpenFails        1: the filter's open answers FALSE
//   FilterEndPageFailsAt N the filter's Nth end page of a document fails
//   FilterVersion N        the one interface version the filter grants
//                          (default 256)
#ifndef HOST_OUTPUT_LOG_H_
#define HOST_OUTPUT_LOG_H_

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/machine.h"

namespace host_output {

// The host path of the log the machine names; empty without one.
inline std::string LogPath() {
  const std::u16string path = platform::MachineFact("OutputLibraryLog");
  if (path.empty()) return "";
  std::optional<std::string> host = platform::MapPath(path);
  return host ? *host : "";
}

// Appends one line to the log at host_path; nothing when it is empty.
inline void Append(const std::string& host_path, const std::string& line) {
  if (!host_path.empty()) std::ofstream(host_path, std::ios::app) << line << '\n';
}

// Appends one line to the log the machine names; nothing without one.
inline void Log(const std::string& line) { Append(LogPath(), line); }

// A numeric fact, 0 when it is not set.
inline int64_t Fact(std::string_view name) { return platform::MachineFactInt(name); }

}  // namespace host_output

#endif  // HOST_OUTPUT_LOG_H_
