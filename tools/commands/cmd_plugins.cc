// `tavo plugins list|check`: the registered plug-ins and the checks made
// with them.
//   list [--kind KIND]      tab-separated KIND ID NAME INSTALLPATH FORCERAW PERPRINTER
//   check --printer NAME    nerimui-assigned, nerimui-path, copy-guard, watermark
//   assign|unassign --printer NAME ID
//                           the printer's plug-in assignment ("PluginIDCount",
//                           "PluginID<n>" in printer data) with ID added or
//                           removed, then what check prints
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/plugins.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/spool/spooler.h"
#include "tools/core/commands.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {

// Without --kind both kinds are listed, UI control first. An unknown kind ends as a usage error
// before anything is loaded.
int CmdPluginsList(const Args& args) {
  std::vector<std::string> kinds = {kEnvPluginKindUiControl, kEnvPluginKindNerimUi};
  if (const auto kind = args.Get("kind")) {
    if (*kind != kEnvPluginKindUiControl && *kind != kEnvPluginKindNerimUi)
      return UsageError("plugins list", "unknown kind: " + *kind);
    kinds = {*kind};
  }
  WCHAR dir[kEnvPathChars] = {};
  EnvGetDriverDirectoryByPrinter(nullptr, dir);
  std::u16string folder = dir;
  // Drops one trailing backslash, so "C:\d\" is passed on as "C:\d". The empty test comes first
  // because back() on an empty string is undefined.
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  const std::string driver_dir = Utf16ToUtf8(folder);
  for (const std::string& kind : kinds) {
    // The list is released through EnvFreePluginList at the end of each pass, so the entries may
    // be used only inside this loop body.
    std::unique_ptr<EnvPluginList, void (*)(EnvPluginList*)> list(
        EnvLoadPluginList(kind.c_str(), driver_dir.c_str()), EnvFreePluginList);
    // A kind without a list is skipped and is no error: the command can print nothing and still
    // return kExitOk.
    if (!list) continue;
    for (const EnvPluginEntry& e : list->entries) {
      // A missing name or install path prints as "-", which keeps the column count the same on
      // each row.
      std::printf("%s\t%s\t%s\t%s\t%u\t%u\n", kind.c_str(), e.id.c_str(),
                  e.name.value_or("-").c_str(), e.install_path.value_or("-").c_str(), e.force_raw,
                  e.per_printer);
    }
  }
  return kExitOk;
}

int CmdPluginsCheck(const Args& args) {
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  char path[kEnvPathChars * 2] = {};
  std::printf("nerimui-assigned %d\n", EnvIsUiPluginAssigned(ctx) ? 1 : 0);
  std::printf("nerimui-path %s\n", EnvFindUiPluginPath(ctx, path, sizeof(path)) ? path : "-");
  // The probe runs before the two settings below are read from the same ctx, so the printed values
  // are those present after it. Keep this order.
  EnvProbeUiControlPlugins(ctx);
  std::printf("copy-guard %u\n",
              static_cast<unsigned>(StgGetValue(ctx, kStgIdFunc2SelectUICtrlCopyGuard)));
  std::printf("watermark %u\n",
              static_cast<unsigned>(StgGetValue(ctx, kStgIdFunc2SelectUICtrlWaterMark)));
  return kExitOk;
}

namespace {

// Each assignment entry is a text of at most this many bytes.
constexpr size_t kAssignmentBytes = 260;
// Bounds both sides: reading stops after 64 entries whatever count is stored, and assigning a new
// id to a list of 64 is refused.
constexpr size_t kAssignmentLimit = 64;

std::u16string EntryName(size_t i) { return u"PluginID" + Utf8ToUtf16(std::to_string(i)); }

// The printer's assignment as stored: the ids up to the first that cannot
// be read.
std::vector<std::u16string> ReadAssignment(HANDLE printer) {
  std::vector<std::u16string> ids;
  DWORD count = 0;
  DWORD type = 0;
  DWORD needed = 0;
  // If the count cannot be read, the result is an empty list, the same as for a printer with
  // nothing assigned.
  if (GetPrinterDataW(printer, u"PluginIDCount", &type, reinterpret_cast<LPBYTE>(&count),
                      sizeof(count), &needed) != ERROR_SUCCESS)
    return ids;
  for (DWORD i = 0; i < count && i < kAssignmentLimit; ++i) {
    // 260 / 2 + 1 gives 131 characters, while the call below may fill only 130. The last one stays
    // zero, so the text ends even when the stored data has no NUL.
    WCHAR value[kAssignmentBytes / 2 + 1] = {};
    if (GetPrinterDataW(printer, EntryName(i).c_str(), &type, reinterpret_cast<LPBYTE>(value),
                        kAssignmentBytes, &needed) != ERROR_SUCCESS)
      break;
    ids.emplace_back(value);
  }
  return ids;
}

// Rewrites the assignment as `ids`; an error text, or "".
std::string WriteAssignment(HANDLE printer, const std::vector<std::u16string>& ids, size_t old) {
  const auto failed = [](DWORD error) {
    return "cannot write the printer's plug-in assignment: " + ErrorText(error);
  };
  for (size_t i = 0; i < ids.size(); ++i) {
    // The size is in bytes and includes the ending NUL: "abc" gives (3 + 1) * 2 = 8.
    const DWORD bytes = static_cast<DWORD>((ids[i].size() + 1) * sizeof(WCHAR));
    if (DWORD e = SetPrinterDataW(printer, EntryName(i).c_str(), REG_SZ,
                                  reinterpret_cast<const BYTE*>(ids[i].c_str()), bytes);
        e != ERROR_SUCCESS)
      return failed(e);
  }
  // Removes entries left over from a longer list: going from 3 ids to 2 deletes PluginID2. When
  // the list grew or kept its length, the loop does nothing. The result of the delete is not
  // checked.
  for (size_t i = ids.size(); i < old; ++i) DeletePrinterDataW(printer, EntryName(i).c_str());
  const DWORD count = static_cast<DWORD>(ids.size());
  // The count is written last, so a failure on an entry above returns with the stored count
  // unchanged.
  if (DWORD e = SetPrinterDataW(printer, u"PluginIDCount", REG_DWORD,
                                reinterpret_cast<const BYTE*>(&count), sizeof(count));
      e != ERROR_SUCCESS)
    return failed(e);
  return "";
}

int ChangeAssignment(const Args& args, bool assign) {
  const char* path = assign ? "plugins assign" : "plugins unassign";
  const std::u16string id = Utf8ToUtf16(args.positional[0]);
  // The limit counts UTF-16 units plus the NUL: 129 characters take 130 * 2 = 260 bytes, just what
  // ReadAssignment can read back.
  if (id.empty() || (id.size() + 1) * sizeof(WCHAR) > kAssignmentBytes)
    return UsageError(path, "the plug-in id must have 1 to 129 characters");
  {
    // The inner block closes this session before CmdPluginsCheck opens its own for the same
    // printer.
    PrinterSession session;
    if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
    std::vector<std::u16string> ids = ReadAssignment(session.handle());
    // The length is taken before the change, as WriteAssignment needs it to find the leftover
    // entries.
    const size_t old = ids.size();
    // Ids are compared exactly, including case. Assigning one that is present, or removing one
    // that is not, leaves the list as read, but it is still written back.
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (assign && found == ids.end()) {
      if (ids.size() >= kAssignmentLimit) return Fail("the printer has too many plug-ins assigned");
      ids.push_back(id);
    } else if (!assign && found != ids.end()) {
      // Later ids move down one place, so the stored numbers stay without gaps: removing B from A,
      // B, C stores A as PluginID0 and C as PluginID1.
      ids.erase(found);
    }
    if (std::string error = WriteAssignment(session.handle(), ids, old); !error.empty())
      return Fail(error);
  }
  // The exit code comes from the check. If that fails, the new assignment has already been stored
  // and stays.
  return CmdPluginsCheck(args);
}

}  // namespace

int CmdPluginsAssign(const Args& args) { return ChangeAssignment(args, true); }
int CmdPluginsUnassign(const Args& args) { return ChangeAssignment(args, false); }

}  // namespace tavo_cli
