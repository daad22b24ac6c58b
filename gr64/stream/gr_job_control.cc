#include "gr64/stream/gr_job_control.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/env/directories.h"
#include "common/env/job_control.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/stg/memory.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/spool/spooler.h"
#include "platform/system/sysinfo.h"

namespace {

constexpr size_t kNameChars = 261;
constexpr size_t kUserNameChars = 256;
constexpr WCHAR kUnknownUser[] = u"UNKNOWN";
constexpr WCHAR kSecureModeValue[] = u"AuthenticationSecureMode";
constexpr uint16_t kSubItemText = kEnvJcValueText;

constexpr uint32_t kItemTelLine = 7;
constexpr uint32_t kItemAuthUser = 9;
constexpr uint32_t kItemAuthPassword = 10;
constexpr uint32_t kItemNetworkKey = 11;
// Item 7 is read into 18 bytes; every other item into its row's characters.
constexpr uint32_t kTelLineBytes = 18;
// UTF-16 buffers of the transform: the user name and the key (258 bytes
// each), the password (512 bytes); its outputs are kept to 512 bytes.
constexpr uint32_t kParameterBytes = 258;
constexpr uint32_t kPasswordBytes = 512;
constexpr uint32_t kTransformKeepBytes = 512;

// Passwords and keys must not stay behind in freed memory.
void Wipe(void* p, size_t bytes) {
  volatile auto* b = static_cast<volatile unsigned char*>(p);
  for (size_t i = 0; i < bytes; ++i) b[i] = 0;
}

// A zero-filled byte buffer that is wiped before it goes.
class SecretBuffer {
 public:
  explicit SecretBuffer(size_t bytes) {
    try {
      bytes_.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
      bytes_.clear();
    }
  }
  ~SecretBuffer() { Wipe(bytes_.data(), bytes_.size()); }
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  bool ok() const { return !bytes_.empty(); }
  unsigned char* data() { return bytes_.data(); }
  WCHAR* text() { return reinterpret_cast<WCHAR*>(bytes_.data()); }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<unsigned char> bytes_;
};

// The item's buffer in bytes.
uint32_t ItemBytes(const EnvJobControlRow& row) {
  return row.item == kItemTelLine ? kTelLineBytes : row.chars * sizeof(WCHAR);
}

bool Readable(const EnvJobControlRow& row) { return row.setting != 0 && row.item < 256; }

// Reads a value the size probe announced (`needed` bytes) into `buffer` of
// `size` bytes: a longer value through a buffer of its own size, of which
// only the first `size` bytes are kept. The text ends inside the buffer.
uint32_t ReadCut(const EnvJobControlApi* api, EnvJcJob job, uint32_t item, uint32_t sub_item,
                 WCHAR* buffer, uint32_t size, uint32_t needed) {
  uint32_t again = 0;
  uint32_t result;
  if (needed <= size) {
    result = api->get(job, item, sub_item, buffer, size, &again);
  } else {
    SecretBuffer whole(needed);
    if (!whole.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    result = api->get(job, item, sub_item, whole.data(), needed, &again);
    std::memcpy(buffer, whole.data(), size);
  }
  buffer[size / sizeof(WCHAR) - 1] = 0;
  return result;
}

// The size probe: true with *needed set when the library has a value that
// can be taken (an answer past the bound is not believed).
bool Probe(const EnvJobControlApi* api, EnvJcJob job, uint32_t item, uint32_t sub_item,
           uint32_t* needed) {
  *needed = 0;
  const uint32_t result = api->get(job, item, sub_item, nullptr, 0, needed);
  if (result != kEnvJcOk && result != kEnvJcBufferTooSmall) return false;
  return *needed != 0 && *needed <= kEnvJcMaxValueBytes;
}

// An item read only when its state says it holds a value, into `buffer` of
// `size` bytes: 0, or -1 when it has none or cannot be read.
int32_t ReadStatedItem(const EnvJobControlApi* api, EnvJcJob job, uint32_t item, WCHAR* buffer,
                       uint32_t size) {
  uint32_t state = 0;
  if (api->item_state == nullptr || api->item_state(job, item, &state) != kEnvJcOk ||
      (state & kEnvJcItemAvailable) == 0)
    return -1;
  uint32_t needed = 0;
  if (!Probe(api, job, item, kSubItemText, &needed)) return -1;
  if (ReadCut(api, job, item, kSubItemText, buffer, size, needed) != kEnvJcOk) {
    Wipe(buffer, size);
    return -1;
  }
  return 0;
}

// One transform of `input` (`length` bytes) into `output`, which receives
// at most kTransformKeepBytes bytes and its length in *out_length.
uint32_t TransformBytes(const EnvJobControlGraphicsApi* t, EnvJcJob handle, const void* input,
                        uint32_t length, SecretBuffer* output, uint32_t* out_length) {
  *out_length = 0;
  uint32_t needed = 0;
  uint32_t result = t->transform(handle, input, length, nullptr, 0, &needed);
  if (result != kEnvJcOk && result != kEnvJcBufferTooSmall) return result;
  if (needed > kEnvJcMaxValueBytes) return ERROR_INVALID_DATA;
  SecretBuffer whole(needed + 1);
  if (!whole.ok()) return ERROR_NOT_ENOUGH_MEMORY;
  uint32_t written = 0;
  result = t->transform(handle, input, length, whole.data(), needed + 1, &written);
  if (result != kEnvJcOk) return result;
  if (written > needed) written = needed;
  *out_length = written < kTransformKeepBytes ? written : kTransformKeepBytes;
  std::memcpy(output->data(), whole.data(), *out_length);
  return kEnvJcOk;
}

// Opens a transform of `mode`, runs it over the bytes and closes it.
uint32_t RunTransform(const EnvJobControlGraphicsApi* t, uint32_t mode, const void* input,
                      uint32_t length, SecretBuffer* output, uint32_t* out_length) {
  EnvJcJob handle = nullptr;
  if (const uint32_t r = t->open(mode, &handle); r != kEnvJcOk) return r;
  const uint32_t result = TransformBytes(t, handle, input, length, output, out_length);
  t->close(handle);
  return result;
}

// The user the job belongs to: the job's user unless it is "UNKNOWN", else
// the calling user. Empty when neither is known.
std::u16string JobUserName(HANDLE printer, DWORD job_id) {
  DWORD needed = 0;
  GetJobW(printer, job_id, 1, nullptr, 0, &needed);
  if (needed >= sizeof(JOB_INFO_1W)) {
    std::vector<uint64_t> block((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    if (GetJobW(printer, job_id, 1, reinterpret_cast<LPBYTE>(block.data()),
                static_cast<DWORD>(block.size() * sizeof(uint64_t)), &needed)) {
      const auto* info = reinterpret_cast<const JOB_INFO_1W*>(block.data());
      if (info->pUserName != nullptr && info->pUserName[0] != 0 &&
          std::u16string_view(info->pUserName) != kUnknownUser)
        return info->pUserName;
    }
  }
  WCHAR user[kUserNameChars + 1] = {};
  DWORD chars = kUserNameChars;
  if (!GetUserNameW(user, &chars)) return {};
  return user;
}

// Stores one item's text into its setting.
void StoreItem(StgContext* ctx, const EnvJobControlRow& row, const char* text) {
  if (row.item == kItemTelLine) {
    StgSetValue(ctx, row.setting, static_cast<uint64_t>(std::atoi(text)));
    return;
  }
  StgSetValue(ctx, row.setting, reinterpret_cast<uint64_t>(text));
}

// The items of the mask over an open connection.
void ReadItems(StgContext* ctx, HANDLE printer, const EnvJobControlApi* api, EnvJcJob job,
               const EnvJobControlGraphicsApi* transform, uint32_t mask) {
  for (size_t i = 0; i < kEnvJobControlRowCount; ++i) {
    const EnvJobControlRow& row = EnvJobControlRows()[i];
    if ((row.bit & mask) == 0 || !Readable(row)) continue;
    const uint32_t bytes = ItemBytes(row);
    SecretBuffer text(bytes / 2);
    if (!text.ok()) continue;
    uint32_t needed = 0;
    auto* ansi = reinterpret_cast<char*>(text.data());
    if (!GrReadJobControlItem(api, job, static_cast<uint16_t>(row.item), kSubItemText, bytes, ansi,
                              &needed) ||
        ansi[0] == 0)
      continue;  // an empty value leaves the setting as it was
    if (row.item == kItemAuthPassword) {
      SecretBuffer password(kGrAuthPasswordMaxBytes + 1);
      if (!password.ok()) continue;
      auto* result = reinterpret_cast<char*>(password.data());
      if (GrTransformAuthPassword(printer, result, transform, api, job) != 0) result[0] = 0;
      StoreItem(ctx, row, result);
      continue;
    }
    StoreItem(ctx, row, ansi);
  }
}

}  // namespace

int GrReadJobControlData(StgContext* ctx, HANDLE printer, DWORD job_id) {
  GrReadJobControlItems(ctx, printer, job_id, kGrJobControlMask);
  return 1;
}

int GrReadJobControlItems(StgContext* ctx, HANDLE printer, DWORD job_id, uint32_t mask) {
  if (ctx == nullptr) return 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(EnvAllocPrinterInfo(printer, 2));
  if (info == nullptr) return 0;
  WCHAR name[kNameChars] = {};
  EnvGetConnectionNameOrPrinter(printer, name, kNameChars, info);
  StgFreeMem(info);
  WCHAR path[kEnvPathChars] = {};
  EnvGetDriverDirectoryByPrinter(printer, path);
  if (name[0] == 0 || path[0] == 0 || !WStrCat(path, kEnvPathChars, kEnvJobControlLibraryName))
    return 0;

  EnvJobControlBinding binding;
  if (EnvJobControlBind(path, &binding) != 0) return 0;
  EnvJobControlApi* granted = nullptr;
  const EnvJobControlGraphicsApi* transform = nullptr;
  if (binding.get_interface(kEnvJobControlGraphicsVersion, &granted) == kEnvJcOk &&
      granted != nullptr)
    transform = reinterpret_cast<const EnvJobControlGraphicsApi*>(granted);

  int result = 0;
  EnvJcJob job = nullptr;
  // The plug-in is opened only for a job whose user is known.
  if (!JobUserName(printer, job_id).empty() && binding.api->open(name, &job) == kEnvJcOk &&
      job != nullptr) {
    ReadItems(ctx, printer, binding.api, job, transform, mask);
    binding.api->close(job);
    result = 1;
  }
  if (granted != nullptr) binding.dispose_interface(granted);
  EnvJobControlUnbind(&binding);
  return result;
}

int GrReadJobControlItem(const EnvJobControlApi* api, EnvJcJob job, uint16_t item,
                         uint16_t sub_item, uint32_t buffer_size, char* text, uint32_t* needed) {
  if (text == nullptr || buffer_size < 2) return 0;
  text[0] = 0;
  // A character and its terminator at the least.
  if (buffer_size < 2 * sizeof(WCHAR)) return 0;
  uint32_t asked = 0;
  if (needed != nullptr) *needed = 0;
  if (api == nullptr || api->get == nullptr) return 0;
  const bool has_value = Probe(api, job, item, sub_item, &asked);
  if (needed != nullptr) *needed = asked;
  if (!has_value) return 0;
  SecretBuffer wide(buffer_size);
  if (!wide.ok() || ReadCut(api, job, item, sub_item, wide.text(), buffer_size, asked) != kEnvJcOk)
    return 0;
  EnvWideToAnsi(text, wide.text(), static_cast<int>(buffer_size / 2));
  return 1;
}

int32_t GrTransformAuthPassword(HANDLE printer, char* text,
                                const EnvJobControlGraphicsApi* transform,
                                const EnvJobControlApi* api, EnvJcJob job) {
  if (text == nullptr) return -1;
  text[0] = 0;
  if (transform == nullptr || api == nullptr || transform->open == nullptr ||
      transform->close == nullptr || transform->set_parameter == nullptr ||
      transform->transform == nullptr)
    return -1;
  const uint32_t mode = GrIsAuthSecureMode(printer) == 1 ? kGrTransformSecure : kGrTransformPlain;
  EnvJcJob handle = nullptr;
  if (const uint32_t r = transform->open(mode, &handle); r != kEnvJcOk)
    return static_cast<int32_t>(r);

  if (mode == kGrTransformSecure) {
    SecretBuffer user(kParameterBytes);
    SecretBuffer key(kParameterBytes);
    if (!user.ok() || !key.ok()) {
      transform->close(handle);
      return -1;
    }
    ReadStatedItem(api, job, kItemAuthUser, user.text(), kParameterBytes);
    ReadStatedItem(api, job, kItemNetworkKey, key.text(), kParameterBytes);
    const WCHAR* pair[2] = {user.text(), key.text()};
    const uint32_t r =
        transform->set_parameter(handle, kGrTransformUserParameter, pair, sizeof(pair));
    if (r != kEnvJcOk) {
      transform->close(handle);
      return static_cast<int32_t>(r);
    }
  }

  SecretBuffer password(kPasswordBytes);
  SecretBuffer ansi(kPasswordBytes + 1);
  SecretBuffer first(kTransformKeepBytes);
  if (!password.ok() || !ansi.ok() || !first.ok() ||
      ReadStatedItem(api, job, kItemAuthPassword, password.text(), kPasswordBytes) != 0) {
    transform->close(handle);
    return -1;
  }
  auto* ansi_text = reinterpret_cast<char*>(ansi.data());
  EnvWideToAnsi(ansi_text, password.text(), static_cast<int>(kPasswordBytes));
  uint32_t first_length = 0;
  const uint32_t r =
      TransformBytes(transform, handle, ansi_text, static_cast<uint32_t>(std::strlen(ansi_text)),
                     &first, &first_length);
  transform->close(handle);
  if (r != kEnvJcOk) return static_cast<int32_t>(r);
  if (first_length == 0) return 0;

  SecretBuffer final_bytes(kTransformKeepBytes);
  if (!final_bytes.ok()) return -1;
  uint32_t final_length = 0;
  if (const uint32_t f = RunTransform(transform, kGrTransformFinal, first.data(), first_length,
                                      &final_bytes, &final_length);
      f != kEnvJcOk)
    return static_cast<int32_t>(f);
  // A longer result is cut: the text has room for kGrAuthPasswordMaxBytes.
  const size_t kept =
      final_length < kGrAuthPasswordMaxBytes ? final_length : kGrAuthPasswordMaxBytes;
  std::memcpy(text, final_bytes.data(), kept);
  text[kept] = 0;
  return 0;
}

int GrIsAuthSecureMode(HANDLE printer) {
  uint32_t value = 0;
  DWORD read = 0;
  if (!EnvGetPrinterData(printer, &value, sizeof(value), kSecureModeValue, nullptr, &read) ||
      read != sizeof(value))
    return 0;
  return (value & 1) != 0 ? 1 : 0;
}
