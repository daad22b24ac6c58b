// The side store of file attributes and access rights: what the host's file
// system cannot hold for a Windows path (the hidden, system and archive
// bits, the owner and the DACL) kept in one file of the machine root,
// "file_records", one line per path:
//
//   PATH<TAB>attr=hsa<TAB>owner=SID<TAB>dacl=ENTRY,ENTRY...
//
// PATH is the normalised Windows path ("C:\_tavo"), found again without
// regard to case. Every field is optional; a path without fields has no
// line. attr holds the letters h, s, a; owner a SID as text ("S-1-5-32-544");
// dacl is "null" (a null DACL: everyone may do everything), empty (nobody
// may do anything) or entries "allow:0x1301bf:S-1-1-0:oi+ci" (kind, mask,
// SID, flags joined by '+': oi, ci, np, io, inh; "-" for none). Lines
// starting with '#' are comments.
//
// Writes take the lock file "file_records.lock" and replace the store whole
// (platform/files/state_file.h). The store is outside input: a line that
// cannot be read is left out (the other paths keep their records), named in
// FileRecordDiagnostics as "FILE:LINE: reason", and appended to
// "file_records.corrupt" at the next write, never lost. A store that cannot
// be read at all is never written over (ERROR_INVALID_DATA).
//
// Records are evaluated, never enforced: the file calls run as the one host
// account whatever a DACL says. A path without its own DACL reads with what
// it inherits from the nearest folder above it that has one (object-inherit
// entries reach files, container-inherit entries folders, marked inherited);
// a drive or share root without a record has the default DACL below. A path
// without a recorded owner is owned by Administrators (host-made files thus
// read like those an administrator made); one a plain user or SYSTEM
// creates or copies to records that account as owner.
//
// Thread safety: every function may be called from any thread; other
// processes on the same root are kept out by the lock file.
#ifndef PLATFORM_FILES_FILE_RECORDS_H_
#define PLATFORM_FILES_FILE_RECORDS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

// ACE flags, as the system's access lists carry them.
inline constexpr BYTE OBJECT_INHERIT_ACE = 0x01;
inline constexpr BYTE CONTAINER_INHERIT_ACE = 0x02;
inline constexpr BYTE NO_PROPAGATE_INHERIT_ACE = 0x04;
inline constexpr BYTE INHERIT_ONLY_ACE = 0x08;
inline constexpr BYTE INHERITED_ACE = 0x10;

// File access rights.
inline constexpr DWORD FILE_READ_DATA = 0x0001;
inline constexpr DWORD FILE_WRITE_DATA = 0x0002;
inline constexpr DWORD DELETE = 0x00010000;
inline constexpr DWORD READ_CONTROL = 0x00020000;
inline constexpr DWORD WRITE_DAC = 0x00040000;
inline constexpr DWORD WRITE_OWNER = 0x00080000;
inline constexpr DWORD FILE_GENERIC_READ = 0x00120089;
inline constexpr DWORD FILE_GENERIC_WRITE = 0x00120116;
inline constexpr DWORD FILE_GENERIC_EXECUTE = 0x001200A0;
inline constexpr DWORD FILE_ALL_ACCESS = 0x001F01FF;

namespace platform {

// Well-known SIDs as text.
inline constexpr char kSidEveryone[] = "S-1-1-0";
inline constexpr char kSidSystem[] = "S-1-5-18";
inline constexpr char kSidAdministrators[] = "S-1-5-32-544";
inline constexpr char kSidUsers[] = "S-1-5-32-545";

// The bits of the attribute word the store keeps.
inline constexpr DWORD kStoredAttributes = 0x2 | 0x4 | 0x20;  // hidden, system, archive

struct AceRecord {
  bool deny = false;
  uint32_t mask = 0;
  std::string sid;
  BYTE flags = 0;
  bool operator==(const AceRecord&) const = default;
};

struct FileRecord {
  DWORD attributes = 0;              // kStoredAttributes bits only
  std::optional<std::string> owner;  // none: Administrators
  bool has_dacl = false;             // false: inherits
  bool null_dacl = false;
  std::vector<AceRecord> dacl;
  bool Empty() const { return attributes == 0 && !owner && !has_dacl; }
};

// What a path reads as: its owner and DACL with the inherited entries.
struct FileSecurity {
  std::string owner;
  bool owner_defaulted = false;  // no owner recorded
  bool null_dacl = false;
  std::vector<AceRecord> dacl;
};

// Whether text is a SID ("S-1-" authority, then 0-15 sub-authorities, each
// a decimal number that fits 32 bits; the authority fits 48 bits).
bool IsSidText(std::string_view text);
// A well-known name (Everyone, SYSTEM, Administrators, Users; any case) or
// SID text as SID text; nullopt otherwise.
std::optional<std::string> SidFromName(std::string_view name);
// The stable SID of a user name: "SYSTEM" is S-1-5-18, any other name a
// machine-domain SID whose last number comes from the name without case.
std::string UserSid(std::u16string_view user);

// The record of a path itself (nullopt when it has none or the path is not
// a Windows path).
std::optional<FileRecord> OwnRecord(std::u16string_view win_path);
// The stored attribute bits of a path (0 when none).
DWORD StoredAttributes(std::u16string_view win_path);
// The owner and DACL the path reads with; is_folder chooses which entries
// it inherits.
FileSecurity EffectiveSecurity(std::u16string_view win_path, bool is_folder);

// Changes the record of a path under the store's lock and writes the store.
// change may leave the record empty (the line goes). False with *error
// (ERROR_INVALID_NAME, ERROR_INVALID_DATA for a store that cannot be read,
// or the write's error); nothing changes then.
[[nodiscard]] bool UpdateRecord(std::u16string_view win_path,
                                const std::function<void(FileRecord&)>& change, DWORD* error);
// Keeping the store in step with the file calls; best effort, as the file
// call has already happened. Drops the records of a path and every path
// under it.
void ForgetRecords(std::u16string_view win_path);
// The records of from and every path under it move to to (to's own records
// are dropped first).
void MoveRecords(std::u16string_view from, std::u16string_view to);
// to takes from's attribute bits; its security comes from its new folder.
void CopyRecordAttributes(std::u16string_view from, std::u16string_view to);

// The access an identity would have to a path by its DACL: the user's SID,
// Everyone, Users (every user but SYSTEM) and Administrators (when admin).
// Generic rights in entries are mapped to file rights; deny entries take
// away what no earlier entry granted; the owner always has READ_CONTROL and
// WRITE_DAC; a null DACL grants FILE_ALL_ACCESS. Evaluated, not enforced.
struct AccessIdentity {
  std::u16string user;
  bool admin = false;
};
// The user the calling thread acts as (platform/files/identity.h).
AccessIdentity MachineIdentity();
DWORD EffectiveAccess(std::u16string_view win_path, const AccessIdentity& who);

// Lines of the store left out when it was read, "FILE:LINE: reason" (or
// "FILE: reason"), each once however often the store was read.
std::vector<std::string> FileRecordDiagnostics();

// The security room's reader of a caller's security descriptor: the owner
// and DACL it holds, into the record. Set once when the platform library is
// loaded; the file calls below the security room record what
// CreateFileW and CreateDirectoryW are given through it.
using DescriptorReader = bool (*)(const void* descriptor, FileRecord* out);
void SetDescriptorReader(DescriptorReader reader);
// The owner a path made now gets when its descriptor names none: the
// thread's user (SYSTEM while reverted); nullopt for an administrator, whose
// new paths belong to Administrators.
std::optional<std::string> CreatorOwner();
// Records the security attributes of a newly made path and its owner
// (CreatorOwner unless the descriptor names one); FALSE-free: a descriptor
// that cannot be read is left out.
void RecordCreatedSecurity(std::u16string_view win_path, const void* security_attributes);

}  // namespace platform

#endif  // PLATFORM_FILES_FILE_RECORDS_H_
