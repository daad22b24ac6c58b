// Private to the spooler (spooler*.cc): limits, test switches, the escaped
// text of its files, folder keys, host files and the machine-wide lock,
// paths, "Name=Value" records and devmode copies. The files themselves are
// described in platform/spooler.h.
#ifndef PLATFORM_SPOOL_SPOOLER_STORE_H_
#define PLATFORM_SPOOL_SPOOLER_STORE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/files/state_file.h"

namespace platform::spool {

// Limits. Everything read back from disk or taken from a caller is held to
// these before it is used.
inline constexpr size_t kMaxPrinterNameChars = 220;

inline constexpr size_t kMaxNameChars = 255;   // data keys, value names, drivers
inline constexpr size_t kMaxTextChars = 4096;  // comments, locations, parameters
inline constexpr size_t kMaxValueBytes = size_t{1} << 20;

inline constexpr size_t kMaxDataFileBytes = size_t{64} << 20;

inline constexpr size_t kMaxRecordFileBytes = size_t{64} << 10;

inline constexpr size_t kMaxDevmodeFileBytes = 2 * 0xFFFF;
inline constexpr size_t kMaxKeyBytes = 200;
inline constexpr size_t kKeyCutBytes = 160;
inline constexpr size_t kMaxFormNameChars = CCHFORMNAME - 1;
inline constexpr size_t kMaxMultiSzChars = 32768;

// A devmode must at least reach dmFields to say which fields it carries.
inline constexpr size_t kMinDevmodeSize = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
inline constexpr std::u16string_view kDriverDataKey = u"PrinterDriverData";
inline constexpr std::u16string_view kDsSpoolerKey = u"DsSpooler";
inline constexpr std::u16string_view kEnvironment = u"Windows x64";
inline constexpr DWORD kDriverVersion = 3;

// The test switches of platform::test; Fail sets the last error.
std::optional<DWORD> TakeInjectedFailure();
bool PrinterGone();
bool WriteDenied();
// True for the one data write FailPrinterDataWriteAt chose (counts writes).
bool TakeDataWriteFailure();
BOOL Fail(DWORD error);

// Text.

// UTF-16 that survives the trip through UTF-8: no NUL, no lone surrogate.
bool IsStorableText(std::u16string_view s);

// A caller's terminated text of at most max characters; nullopt when it is
// longer (it is never read past max + 1 characters) or cannot be stored.
// A null pointer gives an empty text.
std::optional<std::u16string> BoundedText(LPCWSTR s, size_t max);

inline constexpr char kHexDigits[] = "0123456789ABCDEF";
void AppendHexByte(std::string* out, unsigned char b);
// The value of a hex digit (either case), -1 for anything else.
int HexValue(char c);

// Texts in the files: UTF-8 with '%', control characters and DEL as %XX,
// so a value can hold tabs and line breaks.
std::string Escape(std::u16string_view s);

// Inverse of Escape; nullopt for a bad escape or bytes that are not UTF-8.
std::optional<std::u16string> Unescape(std::string_view s);

// Numbers in the files; nullopt for anything but digits of base up to max.
std::optional<uint64_t> ParseUnsigned(std::string_view s, uint64_t max, int base = 10);
std::optional<int64_t> ParseSigned(std::string_view s, int64_t min, int64_t max);
// 16 upper-case hex digits.
std::string Hex64(uint64_t v);

// The folder (file) key of a printer or driver name; see the header.
std::string FolderKey(std::u16string_view name);
// The bytes of a REG_SZ value: the text and its NUL.
std::vector<uint8_t> TextBytes(std::u16string_view s);

// Host files.

enum class ReadStatus { kOk, kMissing, kError };

// The whole file, if it holds at most max bytes.
ReadStatus ReadHostFile(const std::string& path, size_t max, std::string* out);

// Appends data to an open spool file.
bool WriteAll(int fd, const char* data, size_t size);

bool PathExists(const std::string& path);
// The names in a folder, sorted, without those starting with '.'.
std::vector<std::string> ListFolder(const std::string& path);
void RemoveTree(const std::string& path);
// A random non-zero id.
uint64_t NewId();

// The machine-wide spooler lock; all calls of every process take it around
// the files they read or change. Not re-entrant: public calls take it once.
class SpoolLock {
 public:
  SpoolLock(const std::string& spool_dir, bool exclusive)
      : lock_(spool_dir + "/.lock",
              exclusive ? StateFileLock::Mode::kExclusive : StateFileLock::Mode::kShared) {}
  bool ok() const { return lock_.ok(); }

 private:
  StateFileLock lock_;
};

// <root>/spooler, or "" without a machine root, and the paths inside it.
std::string SpoolDir();
std::string PrintersDir(const std::string& spool);
std::string PrinterDir(const std::string& spool, const std::string& key);
std::string DriverFile(const std::string& spool, std::u16string_view name);
std::string JobsDir(const std::string& spool);
std::string JobFile(const std::string& spool, DWORD id, const char* ext);

// "Name=Value" records; lines starting with '#' are comments.
using Fields = std::map<std::string, std::string>;
Fields ParseFields(std::string_view text);
std::u16string FieldText(const Fields& f, const char* name);
DWORD FieldNumber(const Fields& f, const char* name, DWORD fallback = 0);
void PutText(std::string* out, const char* name, std::u16string_view v);
void PutNumber(std::string* out, const char* name, uint64_t v);

// Devmodes.

// Copies a caller's devmode: dmSize + dmDriverExtra bytes.
bool CopyCallerDevmode(const DEVMODEW* dm, std::vector<uint8_t>* out);
// A stored devmode whose own sizes fit the bytes stored; empty when they
// do not (or there is none).
std::vector<uint8_t> LoadDevmodeFile(const std::string& path);
bool SaveDevmodeFile(const std::string& path, const std::vector<uint8_t>& dm);

}  // namespace platform::spool

#endif  // PLATFORM_SPOOL_SPOOLER_STORE_H_
