// `tavo api`: the companion tool of this platform. It loads TAVOEXC.DLL from
// the printer's driver directory as a tool does and speaks the driver
// interface: check the level, enable a handle, init at the tool's level,
// the operation, disable, unload. Every buffer handed to the module is
// followed by guard bytes that must be unchanged after each call.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "exclude/api_exports.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/system/codepage.h"
#include "platform/system/module.h"
#include "platform/win32.h"
#include "tools/commands/api_caps_list.h"
#include "tools/commands/api_status_ops.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/exc_module.h"
#include "tools/core/file_io.h"
#include "tools/core/number_words.h"
#include "tools/core/printer_session.h"
#include "tools/core/printer_wide.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// The level given to init unless `--level` names another.
constexpr int32_t kToolLevel = 16;

// The exports' own types, from the module's header: a call through a
// pointer of another type is refused by the compiler's function-type check.
using CheckApiVerFn = decltype(&TAVODrvCheckAPIVer);
using EnableFn = decltype(&TAVODrvEnable);
using InitFn = decltype(&TAVODrvInit);
using HandleFn = decltype(&TAVODrvDisable);
using GetCapsFn = decltype(&TAVODrvGetCaps);
using GetDevmodeFn = decltype(&TAVODrvGetDevmode);
using GetDevmodeExFn = decltype(&TAVODrvGetDevmodeEx);
using GetStatusFn = decltype(&TAVODrvGetStatus);
using SetStatusFn = decltype(&TAVODrvSetStatus);
// One pointer type serves four exports. Should one of their signatures change, the build stops
// here instead of a call going through the wrong type.
static_assert(std::is_same_v<HandleFn, decltype(&TAVODrvGetLastError)> &&
              std::is_same_v<HandleFn, decltype(&TAVODrvSaveQualityData)> &&
              std::is_same_v<HandleFn, decltype(&TAVODrvRestoreQualityData)>);

// The devmode the driver interface hands out: public 220 + private 1016.
constexpr size_t kDevmodeBytes = 1236;
// TAVODrvGetDevmode's modifier that runs the bidirectional refresh.
constexpr int32_t kBidiModifier = 0x10;

// The module loaded from the driver directory with its exports.
class ApiModule {
 public:
  // An error text, empty on success.
  std::string Load(const std::string& printer) {
    // The lookups are not checked one by one: MissingExport answers for all of them at the end.
    // Each name must stay paired with the member of its own type, and a new export needs both a
    // line here and a member below.
    if (std::string error = module_.Load(printer); !error.empty()) return error;
    module_.Find("TAVODrvCheckAPIVer", &check_api_ver);
    module_.Find("TAVODrvEnable", &enable);
    module_.Find("TAVODrvInit", &init);
    module_.Find("TAVODrvDisable", &disable);
    module_.Find("TAVODrvGetLastError", &get_last_error);
    module_.Find("TAVODrvGetCaps", &get_caps);
    module_.Find("TAVODrvGetDevmode", &get_devmode);
    module_.Find("TAVODrvGetDevmodeEx", &get_devmode_ex);
    module_.Find("TAVODrvGetStatus", &get_status);
    module_.Find("TAVODrvSetStatus", &set_status);
    module_.Find("TAVODrvSaveQualityData", &save_quality);
    module_.Find("TAVODrvRestoreQualityData", &restore_quality);
    return module_.MissingExport();
  }

  // Null until Load has run. RunApi hands the object to an operation only after Load returned an
  // empty text, so the operations call these without a test.
  CheckApiVerFn check_api_ver = nullptr;
  EnableFn enable = nullptr;
  InitFn init = nullptr;
  HandleFn disable = nullptr;
  HandleFn get_last_error = nullptr;
  GetCapsFn get_caps = nullptr;
  GetDevmodeFn get_devmode = nullptr;
  GetDevmodeExFn get_devmode_ex = nullptr;
  GetStatusFn get_status = nullptr;
  SetStatusFn set_status = nullptr;
  HandleFn save_quality = nullptr;
  HandleFn restore_quality = nullptr;

 private:
  // Kept beside the pointers taken from it, so that the two share one lifetime.
  ExcModule module_;
};

// Numbers whose bits are set, as ranges: "1-36,38-43".
std::string Ranges(const uint8_t* bitmap, size_t bytes) {
  // Bit numbers start at 1 with the top bit of the first byte. For the single byte 0xB0 (1011
  // 0000) bit 1 stands alone and bits 3 and 4 form a run, giving "1,3-4".
  std::string out;
  const uint32_t last = static_cast<uint32_t>(bytes * 8);
  for (uint32_t n = 1; n <= last; ++n) {
    // The bound comes first, so a run that reaches the last bit ends there instead of reading the
    // byte after the bitmap.
    auto has = [&](uint32_t k) {
      return k <= last && (bitmap[(k - 1) / 8] & (0x80u >> ((k - 1) % 8))) != 0;
    };
    if (!has(n)) continue;
    uint32_t end = n;
    while (has(end + 1)) ++end;
    if (!out.empty()) out += ",";
    out += end == n ? std::to_string(n) : std::to_string(n) + "-" + std::to_string(end);
    // The loop's own step then skips `end + 1`, which is known to be clear.
    n = end;
  }
  // With no bit set a dash is returned, so the printed line still has a value.
  return out.empty() ? "-" : out;
}

// One `tavo api` run: load, check the level, enable, init, the operation,
// disable. The operation prints its lines and returns an error text; the
// requested and tool levels are printed first when `print_levels` is set.
int RunApi(const char* path, const Args& args, bool print_levels,
           const std::function<std::string(ApiModule&, uint32_t)>& operation) {
  // The option is read without a test, so the command must require `--printer`.
  const std::string printer = *args.Get("printer");
  int64_t tool_level = kToolLevel;
  if (auto level = args.Get("level")) {
    // Read before the module is loaded, so a bad number costs no driver call. The range is that of
    // the 32-bit level, which makes the later casts exact.
    if (int rc = ReadNumberWord(path, "--level", *level, INT32_MIN, INT32_MAX, &tool_level);
        rc != kExitOk)
      return rc;
  }
  ApiModule api;
  if (std::string error = api.Load(printer); !error.empty()) return Fail(error);
  // The module's calls take the printer name as narrow text, while OpenPrinterW below needs it
  // wide.
  const std::string name = AnsiName(printer);
  const int32_t requested = api.check_api_ver(name.c_str());
  const uint32_t handle = api.enable(name.c_str());
  // There is no handle to disable on this path, so it returns directly. Everything after it must
  // reach `disable` below.
  if (handle == 0) {
    // The printer's data file missing is the common cause: say so.
    std::string why;
    HANDLE h = nullptr;
    const std::u16string wide = Utf8ToUtf16(printer);
    // The search for a cause is optional: if the printer cannot be opened or no file is missing,
    // the message goes out without a reason.
    if (OpenPrinterW(wide.c_str(), &h, nullptr)) {
      if (std::string file = MissingDataFile(h, ERROR_FILE_NOT_FOUND); !file.empty())
        why = ": " + file + ": " + ErrorText(ERROR_FILE_NOT_FOUND);
      ClosePrinter(h);
    }
    return Fail("the module cannot enable a handle for '" + printer + "'" + why);
  }
  // The init record is copied into a guarded buffer because a plain local would have no guard
  // bytes to test after the call.
  GuardedBuffer info(sizeof(ApiInitInfo));
  const ApiInitInfo given{0, static_cast<int32_t>(tool_level)};
  std::memcpy(info.data(), &given, sizeof given);
  api.init(1, reinterpret_cast<ApiInitInfo*>(info.data()));
  // A damaged guard skips the operation but still falls through to `disable`.
  std::string error = info.GuardsIntact() ? "" : "the module wrote past the init record";
  if (error.empty()) {
    if (print_levels) {
      std::printf("requested %d\n", requested);
      std::printf("tool-level %d\n", static_cast<int32_t>(tool_level));
    }
    error = operation(api, handle);
  }
  // Reached whether the operation worked or not. Operations therefore return their error text
  // rather than leaving the process, and it is reported only after the handle is given up.
  api.disable(handle);
  return error.empty() ? kExitOk : Fail(error);
}

}  // namespace

int CmdApiDevmode(const Args& args) {
  const bool merge = args.Has("merge");
  // The default depends on the call made below: 8 for get_devmode_ex with an input devmode, 4 for
  // get_devmode. A given `--flags` replaces it whole, it is not added.
  int32_t flags = merge ? 8 : 4;
  if (auto given = args.Get("flags")) {
    // Decimal or 0x hex, 32 bits: a mask as large as 0xFFFFFFFF stays one.
    int64_t n = 0;
    if (int rc = ReadNumberWord("api devmode", "--flags", *given, INT32_MIN, UINT32_MAX, &n,
                                NumberForm::kDecimalOrHex);
        rc != kExitOk)
      return rc;
    // Going through the unsigned type keeps the bit pattern: 0xFFFFFFFF is read as 4294967295 and
    // becomes -1, the same flags as a typed -1.
    flags = static_cast<int32_t>(static_cast<uint32_t>(n));
  }
  // The file is read before RunApi, so an unreadable devmode fails without loading the module.
  std::vector<uint8_t> input;
  if (merge) {
    std::string error;
    auto read = ReadDevmode(*args.Get("merge"), &error);
    if (!read) return Fail(error);
    input = std::move(*read);
  }
  const std::string out = *args.Get("output");
  // The bidi modifier refreshes the printer's configuration.
  std::optional<RefreshReport> refresh;
  // Neither default has this bit; `--flags 0x14` (4 + 0x10) does. The object is made before the
  // module runs and lives until the command returns, so it spans the whole call.
  if ((flags & kBidiModifier) != 0) refresh.emplace(*args.Get("printer"), args.Has("raw"));
  return RunApi("api devmode", args, false, [&](ApiModule& api, uint32_t handle) -> std::string {
    GuardedBuffer devmode(kDevmodeBytes);
    int32_t result = 0;
    if (merge) {
      // The input gets guards of its own, tested while the buffer still exists; the output's are
      // tested below for both calls.
      GuardedBuffer in(input.size());
      std::memcpy(in.data(), input.data(), input.size());
      result = api.get_devmode_ex(handle, flags, devmode.data(),
                                  reinterpret_cast<const DEVMODEW*>(in.data()));
      if (!in.GuardsIntact()) return "the module wrote past the devmode handed in";
    } else {
      result = api.get_devmode(handle, flags, devmode.data());
    }
    if (!devmode.GuardsIntact()) return "the module wrote past the devmode buffer";
    const int32_t last_error = api.get_last_error(handle);
    // Printed and flushed before the result is judged, so the numbers are seen for a refused call
    // too.
    std::printf("result %d\n", result);
    std::printf("last-error %d\n", last_error);
    std::fflush(stdout);
    if (result == -1)
      return "the module refused flags " + std::to_string(flags) + " (last error " +
             std::to_string(last_error) + ")";
    // Success is the full size, 1236. Any other answer ends here, so the output file is written
    // only from a complete devmode.
    if (result != static_cast<int32_t>(kDevmodeBytes))
      return "the module answered " + std::to_string(result) + " instead of the devmode size";
    return WriteOutputFile(
        out, std::string_view(reinterpret_cast<const char*>(devmode.data()), kDevmodeBytes));
  });
}

int CmdApiLevel(const Args& args) {
  return RunApi("api level", args, true, [](ApiModule& api, uint32_t handle) -> std::string {
    // Capability 0 is asked twice: with no buffer for its size, then with a buffer of that size.
    const int32_t size = api.get_caps(handle, 0, nullptr);
    // The answer sizes a buffer, so it is held to 1 to 64 bytes, at most 512 status numbers.
    if (size <= 0 || size > 64) return "capability 0 answered " + std::to_string(size);
    GuardedBuffer bitmap(static_cast<size_t>(size));
    const int32_t again = api.get_caps(handle, 0, bitmap.data());
    if (!bitmap.GuardsIntact()) return "the module wrote past the status bitmap";
    // A second answer that differs from the first would leave it unclear how much of the bitmap
    // was filled.
    if (again != size) return "capability 0 answered " + std::to_string(again);
    std::printf("status-bitmap %d\n", size);
    std::printf("status %s\n", Ranges(bitmap.data(), bitmap.size()).c_str());
    std::printf("last-error %d\n", api.get_last_error(handle));
    return "";
  });
}

int CmdApiCaps(const Args& args) {
  // The record form is a mode of its own: it takes no IDs and prints no level lines.
  if (args.Has("record")) {
    if (!args.positional.empty()) return UsageError("api caps", "--record takes no IDs");
    return RunApi("api caps", args, false, [&](ApiModule& api, uint32_t handle) {
      return PrintCapabilityRecord(api.get_caps, handle);
    });
  }
  std::string bad;
  // The IDs are settled before the module is loaded; `bad` receives the word to name in the usage
  // error.
  const std::optional<std::vector<uint32_t>> ids = CapabilityIds(args.positional, &bad);
  if (!ids) return UsageError("api caps", "no capability '" + bad + "'");
  return RunApi("api caps", args, true, [&](ApiModule& api, uint32_t handle) {
    // `ids` is captured by reference, which holds because RunApi calls the operation before it
    // returns.
    return PrintCapabilities(api.get_caps, handle, *ids);
  });
}

int CmdApiStatus(const Args& args) {
  std::string error;
  // The cheap checks come first: words, mode, devmode file, session, then the field values. The
  // module is loaded only when all of them have passed.
  const auto ops = ParseStatusOps(args.positional, &error);
  if (!ops) return UsageError("api status", error);
  // Passed to each set of the run; gets and the quality operations do not use it.
  int64_t mode = 1;
  // The mode is the call's 32-bit signed argument: a number past it would wrap.
  if (auto given = args.Get("set-mode")) {
    if (int rc = ReadNumberWord("api status", "--set-mode", *given, INT32_MIN, INT32_MAX, &mode);
        rc != kExitOk)
      return rc;
  }
  std::vector<uint8_t> input;
  if (auto in = args.Get("devmode")) {
    auto read = ReadDevmode(*in, &error);
    if (!read) return Fail(error);
    input = std::move(*read);
  }
  // The printer's settings in this process name the options of field values.
  PrinterSession session;
  if (std::string open = session.Open(*args.Get("printer")); !open.empty()) return Fail(open);
  // Uses the same settings context as the run below, so an option name resolves the same way both
  // times.
  if (std::string bad = CheckStatusOps(*ops, session.ctx()); !bad.empty()) return Fail(bad);
  std::vector<std::string> refused;
  const int code =
      RunApi("api status", args, false, [&](ApiModule& api, uint32_t handle) -> std::string {
        // The devmode goes to the handle ahead of the first operation. The merged result is tested
        // for its guards and then dropped. Only -1 stops the run here; the size is not compared as
        // in CmdApiDevmode.
        if (!input.empty()) {
          GuardedBuffer in(input.size());
          std::memcpy(in.data(), input.data(), input.size());
          GuardedBuffer merged(kDevmodeBytes);
          const int32_t result = api.get_devmode_ex(handle, 8, merged.data(),
                                                    reinterpret_cast<const DEVMODEW*>(in.data()));
          if (!in.GuardsIntact() || !merged.GuardsIntact())
            return "the module wrote past a devmode buffer";
          if (result == -1)
            return "the module refused the devmode (last error " +
                   std::to_string(api.get_last_error(handle)) + ")";
        }
        // Filled by position, so the order must follow the members of StatusCalls. Several of them
        // share one type, and a swap would compile.
        const StatusCalls calls{api.get_status, api.set_status, api.save_quality,
                                api.restore_quality, api.get_last_error};
        std::string failed =
            RunStatusOps(calls, handle, *ops, static_cast<int32_t>(mode), session.ctx(), &refused);
        // An error text skips the output, but a refusal does not: `failed` is empty then, and the
        // devmode is still written.
        if (!failed.empty() || !args.Has("output")) return failed;
        GuardedBuffer devmode(kDevmodeBytes);
        const int32_t result = api.get_devmode(handle, 4, devmode.data());
        if (!devmode.GuardsIntact()) return "the module wrote past the devmode buffer";
        if (result != static_cast<int32_t>(kDevmodeBytes))
          return "the module answered " + std::to_string(result) + " for the devmode";
        return WriteOutputFile(
            *args.Get("output"),
            std::string_view(reinterpret_cast<const char*>(devmode.data()), kDevmodeBytes));
      });
  // RunApi has already reported this failure, so the refused operations are not named on top of
  // it.
  if (code != kExitOk) return code;
  // Refusals are judged last: the command can fail here although every operation was tried and the
  // output file written.
  if (refused.empty()) return kExitOk;
  // Which ones, as typed; their lines above give the last error.
  std::string named;
  // Joined with commas, for example "get 9.1, set 8".
  for (const std::string& label : refused) named += (named.empty() ? "" : ", ") + label;
  return Fail("the module refused " + named + " (see their result and last-error lines)");
}

int CmdApiFields(const Args& args) {
  // Reads the first word without a test, so the command must require one.
  const std::string error = PrintStatusFields(args.positional[0]);
  // Searching backwards from position 0 tests for the prefix alone; 6 is the length of "usage:".
  if (error.rfind("usage:", 0) == 0) return UsageError("api fields", error.substr(6));
  return error.empty() ? kExitOk : Fail(error);
}

}  // namespace tavo_cli
