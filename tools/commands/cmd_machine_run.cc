// `tavo machine run`, `tavo machine log` and `tavo machine leftovers`: a
// program started as setup starts one, the journals that record such starts
// and setup's failed steps, and what killed processes left behind.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/files/journal.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/sync/process.h"
#include "tools/core/commands.h"
#include "tools/core/file_io.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

// A word of a Windows command line that SplitCommandLine gives back as it
// is.
std::u16string Quoted(const std::u16string& word) {
  if (!word.empty() && word.find_first_of(u" \t\"") == std::u16string::npos) return word;
  std::u16string out = u"\"";
  size_t slashes = 0;
  for (char16_t c : word) {
    if (c == u'\\') {
      ++slashes;
    } else if (c == u'"') {
      out.append(slashes + 1, u'\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    out.push_back(c);
  }
  out.append(slashes, u'\\');  // before the closing quote
  out.push_back(u'"');
  return out;
}

// The wait's bound: --timeout, else the fact ProgramWaitMs (its default when
// it is no usable number).
std::optional<DWORD> WaitBound(const Args& args) {
  if (auto word = args.Get("timeout")) {
    char* end = nullptr;
    const unsigned long long ms = std::strtoull(word->c_str(), &end, 10);
    if (word->empty() || (*word)[0] < '0' || (*word)[0] > '9' || *end != 0 || ms >= INFINITE)
      return std::nullopt;
    return static_cast<DWORD>(ms);
  }
  const int64_t fact = platform::MachineFactInt("ProgramWaitMs");
  return fact > 0 && fact < static_cast<int64_t>(INFINITE) ? static_cast<DWORD>(fact) : 600000u;
}

}  // namespace

int CmdMachineRun(const Args& args) {
  const std::string& program = args.positional[0];
  const std::optional<DWORD> bound = WaitBound(args);
  if (!bound)
    return UsageError("machine run",
                      "--timeout '" + *args.Get("timeout") + "' is not a number of milliseconds");
  for (const std::string& path : {program, args.Get("cwd").value_or("C:\\")})
    if (!IsDrivePath(path))
      return Fail("'" + path + "' is not a drive path of the machine (such as C:\\Tools\\x.sh)");
  std::u16string line = Quoted(Utf8ToUtf16(program));
  for (size_t i = 1; i < args.positional.size(); ++i)
    line += u" " + Quoted(Utf8ToUtf16(args.positional[i]));
  const std::u16string application = Utf8ToUtf16(program);
  if (const std::optional<std::string> host = platform::MapPath(application)) {
    if (std::string error = FolderRefusal("start", program, *host); !error.empty())
      return Fail(error);
  }
  const std::optional<std::u16string> folder =
      args.Has("cwd") ? std::optional(Utf8ToUtf16(*args.Get("cwd"))) : std::nullopt;
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder ? folder->c_str() : nullptr, &si, &pi)) {
    const DWORD error = GetLastError();
    return Fail("cannot start '" + program + "': error " + std::to_string(error) + " (" +
                platform::ErrorText(error) + ")");
  }
  const DWORD waited = WaitForSingleObject(pi.hProcess, *bound);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (waited != WAIT_OBJECT_0) {
    std::printf("timeout\n");
    std::fprintf(stderr, "tavo: '%s' is still running (process %lu), left to run\n",
                 program.c_str(), static_cast<unsigned long>(pi.dwProcessId));
    return kExitFailure;
  }
  std::printf("exit %lu\n", static_cast<unsigned long>(code));
  return kExitOk;
}

int CmdMachineLog(const Args& args) {
  const std::string& which = args.positional[0];
  if (which != "debug" && which != "processes")
    return UsageError("machine log", "'" + which + "' is not a journal (debug, processes)");
  const std::optional<std::string> path = platform::JournalPath(which + ".log");
  if (!path) return Fail("no machine root");
  std::optional<std::string> text = platform::ReadWholeFile(*path);
  if (!text && GetLastError() != ERROR_FILE_NOT_FOUND)
    return Fail("cannot read " + *path + ": " + platform::ErrorText(GetLastError()));
  if (!text) return kExitOk;  // nothing journalled yet
  std::fwrite(text->data(), 1, text->size(), stdout);
  return kExitOk;
}

int CmdMachineLeftovers(const Args& args) {
  const std::string root = platform::MachineRoot();
  if (root.empty()) return Fail("no machine root");
  const bool purge = args.Has("purge");
  bool kept = false;
  // A line says "removed" only of a file that is gone; one the clean-up
  // could not remove is still listed, with the reason on standard error.
  auto report = [&](const std::string& line, const std::string& what, int remove_error) {
    const bool removed = purge && remove_error == 0;
    std::printf("%s%s\n", removed ? "removed " : "", line.c_str());
    if (purge && remove_error != 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "tavo: cannot remove %s: %s\n", what.c_str(),
                   FolderWriteRefusal(remove_error).c_str());
      kept = true;
    }
  };
  // An interrupted tavo removes these itself; a killed one cannot.
  DWORD unseen = 0;
  for (const platform::AbandonedJob& job : platform::AbandonedJobs(purge, &unseen))
    report("job " + std::to_string(job.id) + " " + std::to_string(job.bytes) + " " + job.spool_file,
           "job " + std::to_string(job.id) + " ('" + job.spool_file + "')", job.remove_error);
  DWORD removals_unseen = 0;
  if (unseen == 0)
    for (const platform::LeftRemoval& r : platform::LeftRemovals(purge, &removals_unseen))
      report("removal " + std::to_string(r.bytes) + " " + r.folder,
             "folder '" + r.folder + "' of a printer's removal", r.remove_error);
  for (const platform::LeftTemporary& t : platform::LeftTemporariesUnder(root, purge))
    report("temporary " + std::to_string(t.bytes) + " " + t.path, "temporary '" + t.path + "'",
           t.remove_error);
  // A spooler folder that could not be looked at is no folder without
  // leftovers.
  if (unseen != 0) return Fail("cannot look for the spooler's jobs: " + ErrorText(unseen));
  if (removals_unseen != 0)
    return Fail("cannot look for the spooler's left printer removals: " +
                ErrorText(removals_unseen));
  return kept ? kExitFailure : kExitOk;
}

}  // namespace tavo_cli
