/*
 * Implements the Win32 token, SID, ACL and access-check calls on top of one fact about the caller:
 * whether it is an administrator. Token objects take that flag when they are created, and the
 * thread's impersonation state decides whether OpenThreadToken gives one out. The SID, ACL and
 * descriptor functions validate their inputs with SidFits, AclValid and AbsoluteSd, and
 * AccessCheck weighs a finished descriptor against an impersonation token. A typical path is
 * ImpersonateSelf, OpenThreadToken, AccessCheck, then RevertToSelf. RevertToPrinterSelf and
 * ImpersonatePrinterClient form a pair that suspends and resumes acting as a client.
 */
#include "platform/system/security.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/files/file_records.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"

namespace platform {
namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Per thread, so ImpersonateSelf on one thread gives no token to another. It is separate from the
// client-call state behind ThreadInClientCall and ThreadReverted.
thread_local bool t_impersonating = false;

// A snapshot: the admin flag and access mask are fixed at construction, so a later change of the
// thread's identity does not alter an open token.
class TokenObject : public KernelObject {
 public:
  TokenObject(bool impersonation, bool admin, DWORD access, bool client = false)
      : impersonation_(impersonation), admin_(admin), access_(access), client_(client) {}
  bool impersonation() const { return impersonation_; }
  // A token RevertToPrinterSelf handed out: the client the thread acted as.
  bool client() const { return client_; }
  bool admin() const { return admin_; }
  // One of these bits is enough. A token opened with access 0 can be held but not used for checks.
  bool CanQuery() const {
    return (access_ & (TOKEN_QUERY | GENERIC_READ | GENERIC_ALL | MAXIMUM_ALLOWED)) != 0;
  }

 private:
  bool impersonation_;
  bool admin_;
  DWORD access_;
  bool client_;
};

HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

bool IsAdminFact() { return ThreadIdentity().admin; }

// Sets the last error itself, so callers return FALSE on null without using Fail, which would
// replace the code.
TokenObject* LookupToken(HANDLE h) {
  auto* tok = LookupHandleAs<TokenObject>(h);
  if (tok == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return tok;
}

// SID layout: revision (1), sub-authority count, 6-byte authority, then
// the sub-authorities as 32-bit values.
constexpr size_t kSidHeader = 8;
constexpr BYTE kSidRevision = 1;
constexpr BYTE kSidMaxSubAuthorities = 15;

// Whether a valid SID lies within avail bytes at p.
bool SidFits(const void* p, size_t avail) {
  // The size test comes first because the two bytes read below lie in the header. A count of 2
  // needs 8 + 4 * 2 = 16 bytes.
  if (p == nullptr || avail < kSidHeader) return false;
  const auto* b = static_cast<const BYTE*>(p);
  return b[0] == kSidRevision && b[1] <= kSidMaxSubAuthorities && kSidHeader + 4u * b[1] <= avail;
}

// SidFits or IsValidSid must have accepted p first, since the count byte is used as it stands.
size_t SidLength(const void* p) { return kSidHeader + 4u * static_cast<const BYTE*>(p)[1]; }

// Matches only the built-in Administrators group, S-1-5-32-544: exactly two sub-authorities under
// the NT authority.
bool IsAdminsSid(const void* p, size_t avail) {
  if (!SidFits(p, avail)) return false;
  const auto* b = static_cast<const BYTE*>(p);
  if (b[1] != 2 || std::memcmp(b + 2, SECURITY_NT_AUTHORITY.Value, 6) != 0) return false;
  DWORD sub[2];
  std::memcpy(sub, b + kSidHeader, sizeof(sub));
  return sub[0] == SECURITY_BUILTIN_DOMAIN_RID && sub[1] == DOMAIN_ALIAS_RID_ADMINS;
}

struct SidRegistry {
  // Guards live, which holds the SIDs handed out by AllocateAndInitializeSid and not yet freed.
  std::mutex mu;
  std::set<void*> live;
};

SidRegistry& Sids() {
  // Never deleted, so FreeSid still works from destructors that run at exit.
  static SidRegistry* r = new SidRegistry();
  return *r;
}

bool ValidAclRevision(DWORD revision) {
  return revision >= ACL_REVISION && revision <= ACL_REVISION_DS;
}

// Walks the ACEs of acl inside its AclSize; false when one does not fit or
// an access-allowed ACE holds no valid SID. *end receives the first free
// byte.
bool AclValid(const ACL* acl, size_t* end) {
  if (acl == nullptr || !ValidAclRevision(acl->AclRevision) || acl->AclSize < sizeof(ACL))
    return false;
  const auto* base = reinterpret_cast<const BYTE*>(acl);
  size_t pos = sizeof(ACL);
  for (WORD i = 0; i < acl->AceCount; ++i) {
    if (pos + sizeof(ACE_HEADER) > acl->AclSize) return false;
    ACE_HEADER h;
    std::memcpy(&h, base + pos, sizeof(h));
    // The minimum size also guarantees that pos advances, and the multiple of 4 keeps later ACEs
    // aligned relative to the ACL.
    if (h.AceSize < sizeof(ACE_HEADER) || h.AceSize % 4 != 0 || pos + h.AceSize > acl->AclSize)
      return false;
    // The fixed part must fit first, or the subtraction that gives the room for the SID would
    // wrap.
    if (h.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        (h.AceSize < offsetof(ACCESS_ALLOWED_ACE, SidStart) ||
         !SidFits(base + pos + offsetof(ACCESS_ALLOWED_ACE, SidStart),
                  h.AceSize - offsetof(ACCESS_ALLOWED_ACE, SidStart))))
      return false;
    pos += h.AceSize;
  }
  if (end != nullptr) *end = pos;
  return true;
}

// The descriptor when it is an initialised absolute one; else null with the
// last error set.
SECURITY_DESCRIPTOR* AbsoluteSd(PSECURITY_DESCRIPTOR p) {
  if (p == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(p);
  if (sd->Revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(ERROR_UNKNOWN_REVISION);
    return nullptr;
  }
  // A self-relative descriptor stores offsets where the functions here expect pointers.
  if ((sd->Control & SE_SELF_RELATIVE) != 0) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return nullptr;
  }
  return sd;
}

// Replaces generic bits by the specific rights of the mapping. With GenericRead 0x1, a mask of
// GENERIC_READ | 0x4 becomes 0x5.
ACCESS_MASK MapGeneric(ACCESS_MASK mask, const GENERIC_MAPPING& m) {
  if (mask & GENERIC_READ) mask |= m.GenericRead;
  if (mask & GENERIC_WRITE) mask |= m.GenericWrite;
  if (mask & GENERIC_EXECUTE) mask |= m.GenericExecute;
  if (mask & GENERIC_ALL) mask |= m.GenericAll;
  return mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

}  // namespace

bool TokenAllowsQuery(HANDLE token) {
  TokenObject* tok = LookupToken(token);
  if (tok == nullptr) return false;
  if (!tok->CanQuery()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

}  // namespace platform

using platform::Fail;

HANDLE GetCurrentProcess() { return platform::kCurrentProcess; }
HANDLE GetCurrentThread() { return platform::kCurrentThread; }

BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level) {
  if (level < SecurityAnonymous || level > SecurityDelegation) return Fail(ERROR_INVALID_PARAMETER);
  platform::t_impersonating = true;
  return TRUE;
}

BOOL RevertToSelf() {
  // Ends only what ImpersonateSelf began; during a client call OpenThreadToken can still succeed.
  platform::t_impersonating = false;
  return TRUE;
}

BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL /*open_as_self*/, HANDLE* token) {
  if (token == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *token = nullptr;
  if (thread != platform::kCurrentThread) return Fail(ERROR_INVALID_HANDLE);
  // A thread serving a client counts as impersonating until RevertToPrinterSelf; after that, only
  // ImpersonateSelf makes a token available.
  const bool client = platform::ThreadInClientCall() && !platform::ThreadReverted();
  if (!platform::t_impersonating && !client) return Fail(ERROR_NO_TOKEN);
  *token =
      platform::RegisterHandle(new platform::TokenObject(true, platform::IsAdminFact(), access));
  return TRUE;
}

// Yields a token with impersonation false, which CheckTokenMembership and AccessCheck refuse with
// ERROR_NO_IMPERSONATION_TOKEN.
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  if (token == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *token = nullptr;
  if (process != platform::kCurrentProcess) return Fail(ERROR_INVALID_HANDLE);
  *token =
      platform::RegisterHandle(new platform::TokenObject(false, platform::IsAdminFact(), access));
  return TRUE;
}

// Builds the SID in a malloc block that the caller gives back through FreeSid. Only the first
// count sub-authorities are copied: with count 2 the block is 16 bytes and sub2 to sub7 are
// ignored.
BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD sub0,
                              DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5,
                              DWORD sub6, DWORD sub7, PSID* sid) {
  if (sid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *sid = nullptr;
  if (authority == nullptr || count < 1 || count > 8) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  size_t length = platform::kSidHeader + 4u * count;
  auto* p = static_cast<BYTE*>(std::malloc(length));
  if (p == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  p[0] = platform::kSidRevision;
  p[1] = count;
  std::memcpy(p + 2, authority->Value, 6);
  std::memcpy(p + platform::kSidHeader, subs, 4u * count);
  platform::SidRegistry& r = platform::Sids();
  {
    std::lock_guard<std::mutex> lock(r.mu);
    r.live.insert(p);
  }
  *sid = p;
  return TRUE;
}

PSID FreeSid(PSID sid) {
  platform::SidRegistry& r = platform::Sids();
  {
    std::lock_guard<std::mutex> lock(r.mu);
    // The erase under the lock decides which of two racing calls owns the block, so it is freed
    // once. A null sid is not in the set and comes back as null.
    if (r.live.erase(sid) == 0) return sid;  // not ours (or freed already)
  }
  std::free(sid);
  return nullptr;
}

BOOL IsValidSid(PSID sid) {
  // The buffer size is unknown here, so the limit is the largest possible and only the revision
  // and count are really tested.
  return platform::SidFits(sid, std::numeric_limits<size_t>::max()) ? TRUE : FALSE;
}

DWORD GetLengthSid(PSID sid) {
  if (!IsValidSid(sid)) {
    SetLastError(ERROR_INVALID_SID);
    return 0;
  }
  return static_cast<DWORD>(platform::SidLength(sid));
}

// The return value tells whether the check ran; the answer is in is_member. A valid SID other than
// Administrators yields FALSE there, even for an administrator.
BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* is_member) {
  if (sid == nullptr || is_member == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *is_member = FALSE;
  bool admin;
  // Without a token the calling thread's identity is used, and neither impersonation nor query
  // access is required.
  if (token == nullptr) {
    admin = platform::IsAdminFact();
  } else {
    platform::TokenObject* tok = platform::LookupToken(token);
    if (tok == nullptr) return FALSE;
    if (!tok->impersonation()) return Fail(ERROR_NO_IMPERSONATION_TOKEN);
    if (!tok->CanQuery()) return Fail(ERROR_ACCESS_DENIED);
    admin = tok->admin();
  }
  if (!IsValidSid(sid)) return Fail(ERROR_INVALID_SID);
  *is_member = admin && platform::IsAdminsSid(sid, platform::SidLength(sid)) ? TRUE : FALSE;
  return TRUE;
}

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR sd, DWORD revision) {
  if (sd == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (revision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
  // Zeroing leaves no owner, group or ACLs, and a clear SE_SELF_RELATIVE bit marks the descriptor
  // as absolute.
  std::memset(sd, 0, sizeof(SECURITY_DESCRIPTOR));
  static_cast<SECURITY_DESCRIPTOR*>(sd)->Revision = SECURITY_DESCRIPTOR_REVISION;
  return TRUE;
}

// Stores the pointer, not a copy, so the ACL must outlive its use through the descriptor. A
// present but null dacl differs from an empty ACL: AccessCheck treats the first as no restriction,
// while the second grants nothing.
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR p, BOOL present, PACL dacl, BOOL defaulted) {
  SECURITY_DESCRIPTOR* sd = platform::AbsoluteSd(p);
  if (sd == nullptr) return FALSE;
  // Checked before anything changes, so a bad ACL leaves the descriptor as it was.
  if (present && dacl != nullptr && !platform::AclValid(dacl, nullptr))
    return Fail(ERROR_INVALID_ACL);
  sd->Control &= ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED);
  sd->Dacl = nullptr;
  if (present) {
    sd->Control |= SE_DACL_PRESENT;
    if (defaulted) sd->Control |= SE_DACL_DEFAULTED;
    sd->Dacl = dacl;
  }
  return TRUE;
}

namespace {

// Keeps the SID by pointer, so it must stay alive. A null sid clears the field, but AccessCheck
// needs both owner and group.
BOOL SetSdSid(PSECURITY_DESCRIPTOR p, PSID sid, BOOL defaulted, bool owner) {
  SECURITY_DESCRIPTOR* sd = platform::AbsoluteSd(p);
  if (sd == nullptr) return FALSE;
  if (sid != nullptr && !IsValidSid(sid)) return Fail(ERROR_INVALID_SID);
  SECURITY_DESCRIPTOR_CONTROL bit = owner ? SE_OWNER_DEFAULTED : SE_GROUP_DEFAULTED;
  (owner ? sd->Owner : sd->Group) = sid;
  sd->Control =
      static_cast<SECURITY_DESCRIPTOR_CONTROL>(defaulted ? sd->Control | bit : sd->Control & ~bit);
  return TRUE;
}

}  // namespace

BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR sd, PSID owner, BOOL defaulted) {
  return SetSdSid(sd, owner, defaulted, true);
}

BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR sd, PSID group, BOOL defaulted) {
  return SetSdSid(sd, group, defaulted, false);
}

BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR p) {
  SECURITY_DESCRIPTOR* sd = platform::AbsoluteSd(p);
  if (sd == nullptr) return FALSE;
  bool ok = (sd->Owner == nullptr || IsValidSid(sd->Owner)) &&
            (sd->Group == nullptr || IsValidSid(sd->Group)) &&
            (sd->Dacl == nullptr || platform::AclValid(sd->Dacl, nullptr)) &&
            (sd->Sacl == nullptr || platform::AclValid(sd->Sacl, nullptr));
  return ok ? TRUE : Fail(ERROR_INVALID_SECURITY_DESCR);
}

BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) {
  if (acl == nullptr || !platform::ValidAclRevision(revision)) return Fail(ERROR_INVALID_PARAMETER);
  if (length < sizeof(ACL)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (length > 0xFFFF) return Fail(ERROR_INVALID_PARAMETER);
  acl->AclRevision = static_cast<BYTE>(revision);
  acl->Sbz1 = 0;
  // AclSize is 16 bits wide, hence the limit above. Rounding down matches the ACE sizes: a length
  // of 35 gives 32.
  acl->AclSize = static_cast<WORD>(length & ~3u);
  acl->AceCount = 0;
  acl->Sbz2 = 0;
  return TRUE;
}

BOOL AddAccessAllowedAce(PACL acl, DWORD revision, DWORD mask, PSID sid) {
  return AddAccessAllowedAceEx(acl, revision, 0, mask, sid);
}

BOOL AddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD flags, DWORD mask, PSID sid) {
  constexpr DWORD kAceFlags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE |
                              NO_PROPAGATE_INHERIT_ACE | INHERIT_ONLY_ACE | INHERITED_ACE;
  if ((flags & ~kAceFlags) != 0) return Fail(ERROR_INVALID_FLAGS);
  if (acl == nullptr || !platform::ValidAclRevision(revision)) return Fail(ERROR_INVALID_PARAMETER);
  size_t end = 0;
  // This walk also finds end, where the new ACE goes.
  if (!platform::AclValid(acl, &end)) return Fail(ERROR_INVALID_ACL);
  if (!IsValidSid(sid)) return Fail(ERROR_INVALID_SID);
  size_t sid_length = platform::SidLength(sid);
  // An Administrators SID takes 16 bytes, so its ACE takes 8 + 16 = 24, and an empty ACL needs 32
  // bytes in all to hold it.
  size_t ace_size = offsetof(ACCESS_ALLOWED_ACE, SidStart) + sid_length;
  if (end + ace_size > acl->AclSize) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  auto* at = reinterpret_cast<BYTE*>(acl) + end;
  ACE_HEADER h = {ACCESS_ALLOWED_ACE_TYPE, static_cast<BYTE>(flags), static_cast<WORD>(ace_size)};
  std::memcpy(at, &h, sizeof(h));
  std::memcpy(at + offsetof(ACCESS_ALLOWED_ACE, Mask), &mask, sizeof(mask));
  std::memcpy(at + offsetof(ACCESS_ALLOWED_ACE, SidStart), sid, sid_length);
  // Counted once the ACE is complete; the failures above return with the ACL unchanged.
  ++acl->AceCount;
  return TRUE;
}

// Returns TRUE once the check has run, even when access is denied; the verdict is in status and
// granted. FALSE means that the inputs were unusable. Generic bits in desired must be mapped
// beforehand.
BOOL AccessCheck(PSECURITY_DESCRIPTOR p, HANDLE token, DWORD desired,
                 const GENERIC_MAPPING* mapping, PPRIVILEGE_SET privileges,
                 LPDWORD privileges_length, LPDWORD granted, BOOL* status) {
  if (mapping == nullptr || privileges_length == nullptr || granted == nullptr || status == nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  *granted = 0;
  *status = FALSE;
  platform::TokenObject* tok = platform::LookupToken(token);
  if (tok == nullptr) return FALSE;
  if (!tok->impersonation()) return Fail(ERROR_NO_IMPERSONATION_TOKEN);
  if (!tok->CanQuery()) return Fail(ERROR_ACCESS_DENIED);
  SECURITY_DESCRIPTOR* sd = platform::AbsoluteSd(p);
  if (sd == nullptr) return FALSE;
  if (sd->Owner == nullptr || sd->Group == nullptr || !IsValidSecurityDescriptor(sd))
    return Fail(ERROR_INVALID_SECURITY_DESCR);
  constexpr DWORD kGeneric = GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL;
  if ((desired & kGeneric) != 0) return Fail(ERROR_GENERIC_NOT_MAPPED);
  if (*privileges_length < sizeof(PRIVILEGE_SET)) {
    *privileges_length = sizeof(PRIVILEGE_SET);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  if (privileges == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  privileges->PrivilegeCount = 0;
  privileges->Control = 0;

  // An absent or null DACL sets no limit. One without ACEs does, because allowed then stays 0.
  bool all = (sd->Control & SE_DACL_PRESENT) == 0 || sd->Dacl == nullptr;
  ACCESS_MASK allowed = 0;
  if (!all) {
    const auto* base = reinterpret_cast<const BYTE*>(sd->Dacl);
    size_t pos = sizeof(ACL);
    for (WORD i = 0; i < sd->Dacl->AceCount; ++i) {  // bounds checked by IsValidSecurityDescriptor
      ACE_HEADER h;
      std::memcpy(&h, base + pos, sizeof(h));
      // An ACE adds its mask only for an admin token and the Administrators SID; an inherit-only
      // ACE does not apply to the object itself.
      if (h.AceType == ACCESS_ALLOWED_ACE_TYPE && (h.AceFlags & INHERIT_ONLY_ACE) == 0 &&
          tok->admin() &&
          platform::IsAdminsSid(base + pos + offsetof(ACCESS_ALLOWED_ACE, SidStart),
                                h.AceSize - offsetof(ACCESS_ALLOWED_ACE, SidStart))) {
        ACCESS_MASK m;
        std::memcpy(&m, base + pos + offsetof(ACCESS_ALLOWED_ACE, Mask), sizeof(m));
        // Generic bits in an ACE are mapped here because want can hold only specific ones.
        allowed |= platform::MapGeneric(m, *mapping);
      }
      pos += h.AceSize;
    }
  }
  ACCESS_MASK want = desired & ~MAXIMUM_ALLOWED;
  bool ok;
  ACCESS_MASK grant;
  // MAXIMUM_ALLOWED asks for whatever is available, but other requested bits stay mandatory. With
  // allowed 0x3, adding 0x1 grants 0x3, and adding 0x4 is denied.
  if ((desired & MAXIMUM_ALLOWED) != 0) {
    grant = all ? (platform::MapGeneric(GENERIC_ALL, *mapping) | want) : allowed;
    ok = grant != 0 && (grant & want) == want;
  } else {
    // Asking for nothing grants nothing.
    grant = want;
    // With allowed 0x3, a desired 0x1 is granted as 0x1, while 0x5 fails because 0x4 is missing.
    ok = want != 0 && (all || (allowed & want) == want);
  }
  if (!ok) {
    SetLastError(ERROR_ACCESS_DENIED);
    return TRUE;
  }
  *granted = grant;
  *status = TRUE;
  return TRUE;
}

// Suspends acting as the client and returns a token that can resume it. A second call without
// ImpersonatePrinterClient in between fails with ERROR_NO_TOKEN.
HANDLE RevertToPrinterSelf() {
  if (!platform::ThreadInClientCall() || platform::ThreadReverted()) {
    SetLastError(ERROR_NO_TOKEN);
    return nullptr;
  }
  const platform::Identity client = platform::CallerIdentity();
  HANDLE token = platform::RegisterHandle(
      new platform::TokenObject(true, client.admin, TOKEN_ALL_ACCESS, /*client=*/true));
  platform::SetThreadReverted(true);
  return token;
}

// Resumes the client by clearing the reverted mark, and uses up the token: it is closed on success
// and left open on failure.
BOOL ImpersonatePrinterClient(HANDLE token) {
  platform::TokenObject* tok = platform::LookupToken(token);
  if (tok == nullptr) return FALSE;
  // Only RevertToPrinterSelf sets client, so tokens from OpenThreadToken and OpenProcessToken are
  // refused.
  if (!tok->client()) return Fail(ERROR_INVALID_HANDLE);
  platform::SetThreadReverted(false);
  CloseHandle(token);
  return TRUE;
}
