// The security calls of the administrator test: impersonation, tokens,
// SIDs, ACLs, security descriptors and AccessCheck.
//
// Security is collapsed to the identity the calling thread acts as
// (platform/files/identity.h): the caller, a member of the built-in
// Administrators group exactly when its "IsAdmin" is not 0, or SYSTEM while a
// driver called by the spooler has reverted to the spooler's account; read
// when a token is opened. Security
// descriptors, ACLs and SIDs have the Windows binary layout so the caller's
// size arithmetic holds; they are checked against their own size fields
// before use.
//
// Thread safety: every function may be called from any thread; the
// impersonation state is per thread.
#ifndef PLATFORM_SYSTEM_SECURITY_H_
#define PLATFORM_SYSTEM_SECURITY_H_

#include "platform/base/win_types.h"

using PSID = void*;
using ACCESS_MASK = DWORD;
using PSECURITY_DESCRIPTOR = void*;
using SECURITY_DESCRIPTOR_CONTROL = WORD;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;
inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY = {{0, 0, 0, 0, 0, 5}};
inline constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
inline constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;

// The header of an ACL; ACEs follow it inside AclSize bytes.
struct ACL {
  BYTE AclRevision;
  BYTE Sbz1;
  WORD AclSize;
  WORD AceCount;
  WORD Sbz2;
};
static_assert(sizeof(ACL) == 8);
using PACL = ACL*;
inline constexpr DWORD ACL_REVISION = 2;
inline constexpr DWORD ACL_REVISION_DS = 4;

struct ACE_HEADER {
  BYTE AceType;
  BYTE AceFlags;
  WORD AceSize;
};
inline constexpr BYTE ACCESS_ALLOWED_ACE_TYPE = 0;

// The SID starts at SidStart and runs to the end of the ACE.
struct ACCESS_ALLOWED_ACE {
  ACE_HEADER Header;
  ACCESS_MASK Mask;
  DWORD SidStart;
};
static_assert(sizeof(ACCESS_ALLOWED_ACE) == 12);

// Absolute form only (no SE_SELF_RELATIVE).
struct SECURITY_DESCRIPTOR {
  BYTE Revision;
  BYTE Sbz1;
  SECURITY_DESCRIPTOR_CONTROL Control;
  PSID Owner;
  PSID Group;
  PACL Sacl;
  PACL Dacl;
};
static_assert(sizeof(SECURITY_DESCRIPTOR) == 40);
inline constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
inline constexpr DWORD SECURITY_DESCRIPTOR_MIN_LENGTH = sizeof(SECURITY_DESCRIPTOR);
inline constexpr SECURITY_DESCRIPTOR_CONTROL SE_OWNER_DEFAULTED = 0x0001;
inline constexpr SECURITY_DESCRIPTOR_CONTROL SE_GROUP_DEFAULTED = 0x0002;
inline constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_PRESENT = 0x0004;
inline constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_DEFAULTED = 0x0008;
inline constexpr SECURITY_DESCRIPTOR_CONTROL SE_SELF_RELATIVE = 0x8000;

struct GENERIC_MAPPING {
  ACCESS_MASK GenericRead;
  ACCESS_MASK GenericWrite;
  ACCESS_MASK GenericExecute;
  ACCESS_MASK GenericAll;
};

struct LUID {
  DWORD LowPart;
  LONG HighPart;
};
struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};
struct PRIVILEGE_SET {
  DWORD PrivilegeCount;
  DWORD Control;
  LUID_AND_ATTRIBUTES Privilege[1];
};
static_assert(sizeof(PRIVILEGE_SET) == 20);
using PPRIVILEGE_SET = PRIVILEGE_SET*;

enum SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous = 0,
  SecurityIdentification = 1,
  SecurityImpersonation = 2,
  SecurityDelegation = 3,
};

inline constexpr DWORD TOKEN_DUPLICATE = 0x0002;
inline constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD TOKEN_ALL_ACCESS = 0x000F01FF;

// Pseudo handles of the calling process and thread; they need no closing
// and are accepted only by the token functions below.
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();

// Gives the calling thread an impersonation token of its own user (level
// SecurityAnonymous..SecurityDelegation) until RevertToSelf.
BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level);
BOOL RevertToSelf();
// The calling thread's impersonation token (thread = GetCurrentThread());
// ERROR_NO_TOKEN when the thread is not impersonating. Close with
// CloseHandle. *token is null on failure.
BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL open_as_self, HANDLE* token);
// The process's primary token (process = GetCurrentProcess()).
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);

// Allocates a SID of count (1-8) sub-authorities; free with FreeSid, which
// refuses (returns sid) a pointer that AllocateAndInitializeSid did not
// give, and returns null otherwise.
BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD sub0,
                              DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5,
                              DWORD sub6, DWORD sub7, PSID* sid);
PSID FreeSid(PSID sid);
BOOL IsValidSid(PSID sid);
// 8 + 4 per sub-authority; 0 (ERROR_INVALID_SID) for an invalid SID.
DWORD GetLengthSid(PSID sid);
// Whether the token's user (token null: the calling thread's impersonation
// token, else the process) belongs to sid. Only the Administrators SID has
// members (when the thread acts as an administrator, identity.h); a given
// token must be an impersonation token
// (ERROR_NO_IMPERSONATION_TOKEN).
BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* is_member);

// sd points to at least SECURITY_DESCRIPTOR_MIN_LENGTH bytes.
BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR sd, DWORD revision);
// present FALSE removes the DACL; present TRUE with a null DACL grants all.
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, BOOL present, PACL dacl, BOOL defaulted);
BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR sd, PSID owner, BOOL defaulted);
BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR sd, PSID group, BOOL defaulted);
// Revision, and every SID and ACL it points to, valid.
BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR sd);

// acl points to at least length bytes (8 to 65535; kept rounded down to a
// multiple of 4).
BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision);
// Appends an ACE; ERROR_ALLOTTED_SPACE_EXCEEDED when AclSize has no room.
BOOL AddAccessAllowedAce(PACL acl, DWORD revision, DWORD mask, PSID sid);
// The same with ACE flags (OBJECT_INHERIT_ACE, CONTAINER_INHERIT_ACE,
// NO_PROPAGATE_INHERIT_ACE, INHERIT_ONLY_ACE, INHERITED_ACE; others fail
// with ERROR_INVALID_FLAGS).
BOOL AddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD flags, DWORD mask, PSID sid);

// Checks desired access (no generic bits: ERROR_GENERIC_NOT_MAPPED) of the
// impersonation token against sd, which needs an owner and a group. A DACL
// that is absent or null grants everything; otherwise the access-allowed
// ACEs whose SID the token belongs to grant their masks. MAXIMUM_ALLOWED asks
// for all that is granted. Returns TRUE when the check ran: *status tells
// whether access is granted (else ERROR_ACCESS_DENIED is the last error),
// *granted the access. privileges (at least 20 bytes, *privileges_length in
// and out) receives an empty privilege set.
BOOL AccessCheck(PSECURITY_DESCRIPTOR sd, HANDLE token, DWORD desired,
                 const GENERIC_MAPPING* mapping, PPRIVILEGE_SET privileges,
                 LPDWORD privileges_length, LPDWORD granted, BOOL* status);

// The spooler's impersonation, for a driver the spooler calls: inside the
// call RevertToPrinterSelf makes the thread SYSTEM and returns a token of
// the client it acted as; ImpersonatePrinterClient takes that token back
// (and closes it), so the thread is the client again. Outside a call, or
// when already reverted, RevertToPrinterSelf returns null (ERROR_NO_TOKEN);
// a token that is not one of its own is refused (ERROR_INVALID_HANDLE).
HANDLE RevertToPrinterSelf();
BOOL ImpersonatePrinterClient(HANDLE token);

namespace platform {
// Internal to the platform layer: whether token is a token handle opened
// with the right to query it; false with the last error set
// (ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED) otherwise.
bool TokenAllowsQuery(HANDLE token);
}  // namespace platform

#endif  // PLATFORM_SYSTEM_SECURITY_H_
