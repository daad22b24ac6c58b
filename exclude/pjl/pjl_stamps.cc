#include "exclude/pjl/pjl_stamps.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/env/ini_paths.h"
#include "common/env/settings_file.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "common/stg/no_trace.h"
#include "common/stg/pjl_command_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/pjl/pjl_table.h"

namespace {

// Stamp numbers stop below the uncounted stamp (tdmWmID holds one byte): a
// larger "StampCount" in the private INI is outside input and is read as
// this many, so a crafted count cannot keep the call loading stamps.
constexpr uint32_t kMaxListedStamps = kEnvUncountedStamp;

// The stamp kinds (tdmWmKind) whose lines a list gives.
constexpr uint8_t kTextStampKind = 1;
constexpr uint8_t kImageStampKind = 2;

// Appends `text` without its first (`drop_first`) or last byte when that is
// a double quote.
int AppendTrimmed(ApiTextBuffer* buffer, const char* text, bool drop_first) {
  std::string part = text;
  if (!part.empty()) {
    if (drop_first && part.front() == '"') part.erase(0, 1);
    if (!drop_first && part.back() == '"') part.pop_back();
  }
  return ApiTextAppend(buffer, part.c_str());
}

// The line of one table row; nothing for a setting without a node, a node
// without a command text or a value without text.
int AppendSettingLine(ApiTextBuffer* buffer, const StgContext* ctx, const ApiStampLineEntry& row) {
  const auto id = static_cast<uint32_t>(row.setting_id);
  const DscNode* node = ApiFindCommandNode(ctx, id, 0);
  const char* prefix = nullptr;
  const char* suffix = nullptr;
  if (!ApiGetNodeCommand(node, &prefix, &suffix)) return 0;
  const auto code = static_cast<int64_t>(StgGetOptionCode(ctx, id));
  const int size = ApiFormatNodeValue(ctx, node, code, row.kind, 0, nullptr);
  if (size <= 0) return 0;
  std::string value(static_cast<size_t>(size), '\0');
  ApiFormatNodeValue(ctx, node, code, row.kind, size, value.data());
  if (AppendTrimmed(buffer, prefix, false) != 0 || ApiTextAppend(buffer, value.c_str()) != 0 ||
      AppendTrimmed(buffer, suffix, true) != 0)
    return -1;
  return 0;
}

int AppendRow(ApiTextBuffer* buffer, const StgContext* ctx, const ApiStampLineEntry& row) {
  if (row.kind != kApiStampFixedLine) return AppendSettingLine(buffer, ctx, row);
  const char* name = ApiGetStampLineName(static_cast<uint32_t>(row.setting_id));
  const char* value = ApiGetStampLineName(static_cast<uint32_t>(row.setting_id) + 1);
  return name != nullptr && value != nullptr ? ApiAppendSetLine(buffer, name, value) : 0;
}

// Stamp n has its section in the private INI: every stored stamp carries
// "KstVersion". Loading a missing section succeeds and changes nothing, so
// without this test it would read as whatever the settings hold.
bool StampStored(StgContext* ctx, uint32_t n) {
  WCHAR section[kEnvSectionChars];
  if (!EnvFormatStampSection(section, kEnvSectionChars, n, ctx)) return false;
  const LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  if (ini == nullptr || ini[0] == 0) return false;
  WCHAR version[16] = {};
  EnvIniReadString(section, kEnvVersionKey, u"", version, 16, ini);
  return version[0] != 0;
}

// The settings block as it was, put back with the change marks, the
// modified flag and the pending updates when the saver goes: the stamps are
// loaded into the context only to be read.
class SettingsSaver {
 public:
  explicit SettingsSaver(StgContext* ctx)
      : ctx_(ctx), no_trace_(ctx), kept_(StgAllocZeroT<StgSettingsBlock>()) {
    if (kept_ != nullptr) StgCopyBlockKeepPointers(kept_, ctx_->block);
  }
  ~SettingsSaver() {
    if (kept_ != nullptr) StgCopyBlockKeepPointers(ctx_->block, kept_);
    StgFreeMem(kept_);
  }
  SettingsSaver(const SettingsSaver&) = delete;
  SettingsSaver& operator=(const SettingsSaver&) = delete;
  bool ok() const { return kept_ != nullptr; }
  void Reset() { StgCopyBlockKeepPointers(ctx_->block, kept_); }

 private:
  StgContext* ctx_;
  StgNoTrace no_trace_;
  StgSettingsBlock* kept_;
};

}  // namespace

int ApiAppendStampLines(ApiTextBuffer* buffer, const StgContext* ctx, uint32_t stamp_key) {
  const int32_t start = buffer->length;
  const ApiStampLineTable* table = ApiGetStampLineTable();
  for (uint64_t i = 0; i < table->count; ++i) {
    const ApiStampLineEntry& row = table->rows[i];
    if (row.stamp_key != stamp_key && row.stamp_key != kApiStampBoth) continue;
    if (AppendRow(buffer, ctx, row) != 0) {
      buffer->length = start;
      buffer->bytes[start] = '\0';
      return -1;
    }
    if (row.skip > 0 && StgGetValue(ctx, static_cast<uint32_t>(row.setting_id)) == 0)
      i += static_cast<uint64_t>(row.skip);
  }
  if (buffer->length == start) return 0;
  if (ApiTextAppendByte(buffer, '\0') == 0) return 0;
  buffer->length = start;
  buffer->bytes[start] = '\0';
  return -1;
}

int ApiGetWaterMarkList(ApiExclusiveHandle* handle, int kind, int capacity, char* buffer,
                        int* size) {
  if (size != nullptr) *size = 0;
  if (!ApiIsLiveExclusive(handle)) return -1;
  StgContext* ctx = handle->context;
  ApiTextBuffer text;
  if (ApiTextInit(&text) != 0) return -1;
  int result = 0;
  {
    SettingsSaver saver(ctx);
    if (!saver.ok()) result = -1;
    const uint32_t count = result == 0 ? std::min(EnvGetStampCount(ctx), kMaxListedStamps) : 0;
    const uint8_t wanted = kind == 0 ? kTextStampKind : kImageStampKind;
    const uint32_t stamp_key = kind == 0 ? kApiStampText : kApiStampImage;
    for (uint32_t n = 0; result == 0 && n < count; ++n) {
      // A stamp without a section, or one that cannot be read, is left
      // out; each stamp loads over the settings as they were, so a key its
      // section lacks never comes from the stamp before it.
      if (!StampStored(ctx, n)) continue;
      saver.Reset();
      if (!EnvLoadStamp(ctx, n)) continue;
      if (static_cast<uint8_t>(StgGetValue(ctx, kStgIdWmKind)) != wanted) continue;
      result = ApiAppendStampLines(&text, ctx, stamp_key);
    }
  }
  if (result == 0 && text.length != 0 && ApiTextAppendByte(&text, '\0') != 0) result = -1;
  if (result == 0)
    result = ApiAnswerBytes(text.bytes, static_cast<size_t>(text.length), capacity, buffer, size);
  ApiTextFree(&text);
  return result;
}
