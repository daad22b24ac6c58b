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
// True for the one rename of a printer's removal FailPrinterRemovalRenameAt
// chose (counts renames).
bool TakeRemovalRenameFailure();
// The hook OnSpoolerLockWait set (null: none), for StateFileLock.
void (*LockWaitHook())();
// Calls the hook OnPrinterRemovalMoved set, if any.
void RunRemovalMovedHook();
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

bool PathExists(const std::string& path);
// The names in a folder, sorted, without those starting with '.'.
std::vector<std::string> ListFolder(const std::string& path);
void RemoveTree(const std::string& path);
// A random non-zero id.
uint64_t NewId();

class SpoolReadLock;

// The machine-wide spooler lock; all calls of every process take it around
// the files they read or change. Not re-entrant: public calls take it once.
class SpoolLock {
 public:
  SpoolLock(const std::string& spool_dir, bool exclusive);
  ~SpoolLock();
  SpoolLock(const SpoolLock&) = delete;
  SpoolLock& operator=(const SpoolLock&) = delete;
  bool ok() const { return lock_.ok(); }
  // Why the lock failed: ERROR_WRITE_PROTECT when the spooler's folder
  // cannot be written (a writer's lock, or a reader's without a lock file),
  // else `otherwise`.
  DWORD Why(DWORD otherwise) const { return lock_.read_only() ? ERROR_WRITE_PROTECT : otherwise; }

 private:
  StateFileLock lock_;
  SpoolReadLock* pending_;  // the thread's read lock outside this one
  bool exclusive_;          // a writer: what scopes checked is checked again
};

// The shared spooler lock of a call that only reads printer and driver
// records and printer data. What the process keeps of them is checked
// against their files' stamps without the lock: each file is replaced whole
// by rename and checked one after another, so kept records that all still
// match were whole together when the first was checked. The lock is taken
// the first time a file must be read (HoldSpoolForRead) and held to the end
// of the call.
class SpoolReadLock {
 public:
  explicit SpoolReadLock(const std::string& spool_dir);
  ~SpoolReadLock();
  SpoolReadLock(const SpoolReadLock&) = delete;
  SpoolReadLock& operator=(const SpoolReadLock&) = delete;
  // False once the lock was needed and could not be had.
  bool ok() const { return !lock_ || lock_->ok(); }
  // As SpoolLock::Why.
  DWORD Why(DWORD otherwise) const {
    return lock_ && lock_->read_only() ? ERROR_WRITE_PROTECT : otherwise;
  }
  void Hold();
  // True once after the lock was taken: records checked before it are to
  // be looked up again under it, so that all come from one moment.
  bool JustTaken();

 private:
  std::string path_;
  std::optional<StateFileLock> lock_;
  bool just_taken_ = false;
  SpoolReadLock* outer_;
};

// Takes the calling thread's read lock if it is waiting to be taken; a
// reader of files under the spooler calls it first.
void HoldSpoolForRead();

// <root>/spooler, or "" without a machine root, and the paths inside it.
std::string SpoolDir();
// ERROR_WRITE_PROTECT when the spooler's folder cannot be written (nothing
// in it can change), else 0: a change that calls the driver before it
// writes asks first, so the driver never hears of one that cannot be made.
DWORD SpoolFolderRefusal();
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
// *error (optional) receives the Windows error when it cannot be written.
bool SaveDevmodeFile(const std::string& path, const std::vector<uint8_t>& dm,
                     DWORD* error = nullptr);

}  // namespace platform::spool

#endif  // PLATFORM_SPOOL_SPOOLER_STORE_H_
