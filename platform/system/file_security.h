// Owners and access lists of files and folders: the security calls over the
// side store of platform/files/file_records.h. Records are evaluated, never
// enforced (the file calls run as the one host account); EffectiveAccess
// there answers what a user could do.
//
// Descriptors come in the absolute form of platform/system/security.h or
// the self-relative form (SE_SELF_RELATIVE, offsets from its start, as
// MakeSelfRelativeSD and GetFileSecurityW make it):
//   0  BYTE Revision (1)   1 BYTE Sbz1   2 WORD Control
//   4  DWORD owner offset  8 DWORD group offset
//   12 DWORD SACL offset   16 DWORD DACL offset   (0: none)
// followed by the SIDs and ACLs. Access lists may hold access-allowed and
// access-denied entries.
//
// Thread safety: any thread.
#ifndef PLATFORM_SYSTEM_FILE_SECURITY_H_
#define PLATFORM_SYSTEM_FILE_SECURITY_H_

#include <optional>
#include <string>

#include "platform/base/win_types.h"
#include "platform/files/file_records.h"
#include "platform/system/security.h"

using SECURITY_INFORMATION = DWORD;
inline constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x1;
inline constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x2;
inline constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x4;
inline constexpr SECURITY_INFORMATION SACL_SECURITY_INFORMATION = 0x8;

inline constexpr BYTE ACCESS_DENIED_ACE_TYPE = 1;

inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_WORLD_SID_AUTHORITY = {{0, 0, 0, 0, 0, 1}};
inline constexpr DWORD SECURITY_WORLD_RID = 0;
inline constexpr DWORD SECURITY_LOCAL_SYSTEM_RID = 18;
inline constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;

struct SECURITY_DESCRIPTOR_RELATIVE {
  BYTE Revision;
  BYTE Sbz1;
  SECURITY_DESCRIPTOR_CONTROL Control;
  DWORD Owner;
  DWORD Group;
  DWORD Sacl;
  DWORD Dacl;
};
static_assert(sizeof(SECURITY_DESCRIPTOR_RELATIVE) == 20);

// Records the owner (OWNER_SECURITY_INFORMATION; the descriptor must hold
// one, else ERROR_INVALID_OWNER) and the DACL (DACL_SECURITY_INFORMATION: a
// DACL that is absent or null records a null DACL) of an existing path.
// Group and SACL are accepted and not kept. Fails with the file error of a
// missing path, ERROR_INVALID_SECURITY_DESCR, ERROR_INVALID_ACL (an entry
// other than allow or deny), ERROR_INVALID_DATA when the side store cannot
// be read.
BOOL SetFileSecurityW(LPCWSTR file_name, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR sd);
// A self-relative descriptor of what the path reads with: the owner
// (OWNER_), the group (GROUP_: always Users) and the DACL with its
// inherited entries (DACL_). *needed receives the size; a buffer of fewer
// bytes (length) fails with ERROR_INSUFFICIENT_BUFFER and is not touched.
BOOL GetFileSecurityW(LPCWSTR file_name, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR sd,
                      DWORD length, LPDWORD needed);
// Absolute to self-relative. *length in: the buffer's size; out: the size
// needed (ERROR_INSUFFICIENT_BUFFER when the buffer is smaller).
BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR relative,
                        LPDWORD length);
// The owner and DACL of either form; pointers into the descriptor.
BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR sd, PSID* owner, BOOL* defaulted);
BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, BOOL* present, PACL* dacl, BOOL* defaulted);

namespace platform {
// A SID as text ("S-1-5-32-544"); nullopt for an invalid one.
std::optional<std::string> SidText(PSID sid);
}  // namespace platform

#endif  // PLATFORM_SYSTEM_FILE_SECURITY_H_
