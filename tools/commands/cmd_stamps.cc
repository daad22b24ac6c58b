// `tavo stamps`: the printer's stamp list in the private INI, through the
// stores' stamp load and save. Removal has no step of its own: the later
// stamps are loaded and saved one place down.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/validation.h"
#include "common/env/ini_paths.h"
#include "common/env/settings_file.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "tools/core/commands.h"
#include "tools/core/number_words.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// Stamp numbers: the list's own and the one stored apart (256).
constexpr int64_t kLastStampNumber = kEnvUncountedStamp;

// The settings as the session built them, put back before each load so a
// stamp without a section shows the defaults, not the stamp before it.
class Baseline {
 public:
  explicit Baseline(StgContext* ctx) : ctx_(ctx), kept_(StgAllocZeroT<StgSettingsBlock>()) {
    if (kept_ != nullptr) StgCopyBlockKeepPointers(kept_, ctx_->block);
  }
  ~Baseline() { StgFreeMem(kept_); }
  Baseline(const Baseline&) = delete;
  Baseline& operator=(const Baseline&) = delete;
  bool ok() const { return kept_ != nullptr; }
  void Reset() { StgCopyBlockKeepPointers(ctx_->block, kept_); }

 private:
  StgContext* ctx_;
  StgSettingsBlock* kept_;
};

std::string CannotRead(uint32_t n) {
  return "cannot read stamp " + std::to_string(n) + ": the private INI is missing or damaged";
}

// A stamp number; kExitOk, or the exit status after the error line.
int ReadStampNumber(const char* path, const char* what, const std::string& text, uint32_t* out) {
  int64_t n = 0;
  const int rc = ReadNumberWord(path, what, text, 0, kLastStampNumber, &n);
  *out = static_cast<uint32_t>(n);
  return rc;
}

}  // namespace

int CmdStampsList(const Args& args) {
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  Baseline baseline(ctx);
  if (!baseline.ok()) return Fail("out of memory");
  const uint32_t count = EnvGetStampCount(ctx);
  std::vector<std::string> lines;
  const StgItemRow* kind = StgFindEntry(&ctx->tables, kStgIdWmKind);
  const StgItemRow* text = StgFindEntry(&ctx->tables, kStgIdWmChar);
  for (uint32_t n = 0; n < count; ++n) {
    baseline.Reset();
    if (!EnvLoadStamp(ctx, n)) return Fail(CannotRead(n));
    lines.push_back(std::to_string(n) + "\t" + ValueText(ctx, kind, TextStyle::kPlain) + "\t" +
                    ValueText(ctx, text, TextStyle::kPlain));
  }
  std::printf("count %u\n", count);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return kExitOk;
}

int CmdStampsAdd(const Args& args) {
  uint32_t n = 0;
  const std::optional<std::string> number = args.Get("number");
  if (number) {
    if (int rc = ReadStampNumber("stamps add", "--number", *number, &n); rc != kExitOk) return rc;
  }
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  EnvMarkStampEntries(ctx);
  std::vector<Assignment> assignments(args.positional.size());
  for (size_t i = 0; i < args.positional.size(); ++i) {
    bool usage = false;
    std::string error = Resolve(ctx, args.positional[i], &assignments[i], &usage);
    if (usage) return UsageError("stamps add", error);
    if (!error.empty()) return Fail(error);
    if (!EnvIsStampEntry(assignments[i].row))
      return UsageError("stamps add",
                        MemberName(ctx, assignments[i].row) + " is not a stamp setting");
  }
  std::vector<std::string> refused;
  for (const Assignment& a : assignments) {
    Outcome outcome;
    if (std::string error = ApplyUndescribed(ctx, a, &outcome); !error.empty()) return Fail(error);
    if (outcome.result != kStgValueAccepted) refused.push_back(RefusalLine(a, outcome));
  }
  // The stamp list knows text, image and overlay stamps; a stamp of any
  // other kind could be neither shown nor printed.
  const StgItemRow* kind = StgFindEntry(&ctx->tables, kStgIdWmKind);
  const std::string kind_text = ValueText(ctx, kind, TextStyle::kPlain);
  if (kind_text != "1" && kind_text != "2" && kind_text != "3")
    refused.push_back("refused tdmWmKind=" + kind_text + " " + std::to_string(kStgValueRefused) +
                      " a stamp is a text (1), image (2) or overlay (3) stamp");
  if (!refused.empty()) {
    for (const std::string& line : refused) std::printf("%s\n", line.c_str());
    return kExitFailure;
  }
  // The count read and raised under the mutex: concurrent adds each get
  // their own number.
  EnvGlobalMutexHold hold(ctx);
  if (!number) n = EnvGetStampCount(ctx);
  if (n > kLastStampNumber) return Fail("the stamp list is full");
  if (!EnvStoreStamp(ctx, n)) return Fail(WriteFailure("stamp " + std::to_string(n)));
  std::printf("stamp %u\ncount %u\n", n, EnvGetStampCount(ctx));
  return kExitOk;
}

int CmdStampsRemove(const Args& args) {
  uint32_t n = 0;
  if (int rc = ReadStampNumber("stamps remove", "N", args.positional[0], &n); rc != kExitOk)
    return rc;
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  EnvGlobalMutexHold hold(ctx);
  const uint32_t count = EnvGetStampCount(ctx);
  if (n >= count)
    return Fail("no stamp " + std::to_string(n) + " (count " + std::to_string(count) + ")");
  Baseline baseline(ctx);
  if (!baseline.ok()) return Fail("out of memory");
  // Each later stamp moves one place down; a failure leaves every stamp
  // readable at its old or its new place.
  for (uint32_t i = n + 1; i < count; ++i) {
    baseline.Reset();
    if (!EnvLoadStamp(ctx, i)) return Fail(CannotRead(i));
    if (!EnvStoreStamp(ctx, i - 1)) return Fail(WriteFailure("stamp " + std::to_string(i - 1)));
  }
  if (!EnvSetStampCount(ctx, count - 1)) return Fail(WriteFailure("the stamp count"));
  WCHAR last[kEnvSectionChars];
  std::u16string ini = EnvGetPrivateIniPath(ctx);
  if (EnvFormatStampSection(last, kEnvSectionChars, count - 1, ctx))
    EnvIniWriteString(last, nullptr, nullptr, ini.c_str());
  std::printf("count %u\n", count - 1);
  return kExitOk;
}

}  // namespace tavo_cli
