/*
 * Translates between Windows security descriptors and the owner and DACL kept in file records,
 * where SIDs are text and ACLs are lists of entries. On the way in, Split reduces the absolute and
 * the self-relative form to the same set of pointers, ReadDescriptor validates and converts them,
 * and SetFileSecurityW merges the requested parts into the record. On the way out,
 * GetFileSecurityW turns the effective security back into binary parts, which SelfRelative packs
 * into one block. MakeSelfRelativeSD shares that packing step, and the two getters at the end need
 * only Split.
 */
#include "platform/system/file_security.h"

#include <cstring>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/files/file.h"

namespace platform {
namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// A SID starts with its revision, its sub-authority count and a six-byte authority; the 4-byte
// sub-authorities follow.
constexpr size_t kSidHeader = 8;
constexpr BYTE kSidRevision = 1;
constexpr size_t kAceSidOffset = offsetof(ACCESS_ALLOWED_ACE, SidStart);

// Reads the count in byte 1, so at least two bytes must be readable at sid. A count of 2 gives 8 +
// 4 * 2 = 16 bytes.
size_t SidBytes(const void* sid) { return kSidHeader + 4u * static_cast<const BYTE*>(sid)[1]; }

// SID text to its binary form; empty for text that is not a SID.
std::vector<BYTE> SidBinary(const std::string& text) {
  if (!IsSidText(text)) return {};
  std::vector<uint64_t> numbers;
  size_t pos = 4;  // after "S-1-"
  // "S-1-5-32-544" yields 5, 32 and 544. The last number has no dash after it, so dash becomes the
  // text size and pos moves one past it, which ends the loop.
  while (pos <= text.size()) {
    size_t dash = text.find('-', pos);
    if (dash == std::string::npos) dash = text.size();
    numbers.push_back(std::stoull(text.substr(pos, dash - pos)));
    pos = dash + 1;
  }
  // The first number is the authority and lives in the header; only the rest take 4 bytes each, so
  // 5, 32, 544 makes 16 bytes.
  std::vector<BYTE> sid(kSidHeader + 4 * (numbers.size() - 1));
  sid[0] = kSidRevision;
  sid[1] = static_cast<BYTE>(numbers.size() - 1);
  // The authority is stored with its high byte first, unlike the sub-authorities: 5 becomes five
  // zero bytes and then 5. SidText reads it back in the same order.
  for (int i = 0; i < 6; ++i) sid[2 + i] = static_cast<BYTE>(numbers[0] >> (8 * (5 - i)));
  for (size_t i = 1; i < numbers.size(); ++i) {
    const auto sub = static_cast<DWORD>(numbers[i]);
    std::memcpy(sid.data() + kSidHeader + 4 * (i - 1), &sub, 4);
  }
  return sid;
}

// Whether a valid ACL lies at acl, each entry an allow or deny entry with a
// SID that fits it.
bool ReadAcl(const ACL* acl, std::vector<AceRecord>* out) {
  if (acl == nullptr || acl->AclRevision < ACL_REVISION || acl->AclRevision > ACL_REVISION_DS ||
      acl->AclSize < sizeof(ACL))
    return false;
  const auto* base = reinterpret_cast<const BYTE*>(acl);
  size_t pos = sizeof(ACL);
  for (WORD i = 0; i < acl->AceCount; ++i) {
    ACE_HEADER h;
    // The entry header must lie inside the ACL before it is read, since AceCount alone does not
    // prove that the entries fit.
    if (pos + sizeof(h) > acl->AclSize) return false;
    std::memcpy(&h, base + pos, sizeof(h));
    // The minimum size guarantees that the SID's revision and count bytes belong to this entry
    // before they are read below. It also keeps pos moving forward on each round.
    if (h.AceSize < kAceSidOffset + kSidHeader || h.AceSize % 4 != 0 ||
        pos + h.AceSize > acl->AclSize)
      return false;
    if (h.AceType != ACCESS_ALLOWED_ACE_TYPE && h.AceType != ACCESS_DENIED_ACE_TYPE) return false;
    const BYTE* sid = base + pos + kAceSidOffset;
    // The sub-authority count comes from the input, so the full SID is measured against the entry
    // before SidText walks it. An entry may be longer than its SID needs.
    if (sid[0] != kSidRevision || kAceSidOffset + SidBytes(sid) > h.AceSize) return false;
    AceRecord ace;
    ace.deny = h.AceType == ACCESS_DENIED_ACE_TYPE;
    std::memcpy(&ace.mask, base + pos + offsetof(ACCESS_ALLOWED_ACE, Mask), 4);
    std::optional<std::string> text = SidText(const_cast<BYTE*>(sid));
    if (!text) return false;
    ace.sid = *text;
    ace.flags = h.AceFlags;
    // Entries read before a later one fails stay in out, so a caller must discard the list when
    // the result is false.
    out->push_back(ace);
    pos += h.AceSize;
  }
  return true;
}

// The parts of either form of descriptor; false for a bad one.
struct Parts {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL sacl = nullptr;
  PACL dacl = nullptr;
};

bool Split(PSECURITY_DESCRIPTOR p, Parts* out) {
  if (p == nullptr) return false;
  const auto* head = static_cast<const BYTE*>(p);
  if (head[0] != SECURITY_DESCRIPTOR_REVISION) return false;
  SECURITY_DESCRIPTOR_CONTROL control;
  // Both forms keep the revision and the control word at the same place, so the control can be
  // read before the form is known.
  std::memcpy(&control, head + 2, sizeof(control));
  out->control = control;
  // The absolute form holds real pointers, which are passed on as they are; the self-relative form
  // holds offsets from its own start.
  if ((control & SE_SELF_RELATIVE) == 0) {
    const auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(p);
    *out = {control, sd->Owner, sd->Group, sd->Sacl, sd->Dacl};
    return true;
  }
  SECURITY_DESCRIPTOR_RELATIVE rel;
  std::memcpy(&rel, head, sizeof(rel));
  // Offset 0 means that the part is absent and must become null, not a pointer to the header.
  auto at = [&](DWORD offset) -> void* {
    return offset == 0 ? nullptr : const_cast<BYTE*>(head) + offset;
  };
  // Offsets inside the header would read the header as a SID or an ACL.
  for (DWORD offset : {rel.Owner, rel.Group, rel.Sacl, rel.Dacl})
    if (offset != 0 && offset < sizeof(rel)) return false;
  *out = {control, at(rel.Owner), at(rel.Group), static_cast<PACL>(at(rel.Sacl)),
          static_cast<PACL>(at(rel.Dacl))};
  return true;
}

// The owner and DACL of a descriptor into a record; false for a bad one.
bool ReadDescriptor(const void* p, FileRecord* out) {
  Parts parts;
  if (!Split(const_cast<void*>(p), &parts)) return false;
  // A missing owner is not an error here: out->owner is left as it was, and SetFileSecurityW
  // refuses it only if the owner was asked for.
  if (parts.owner != nullptr) {
    std::optional<std::string> owner = SidText(parts.owner);
    if (!owner) return false;
    out->owner = *owner;
  }
  // The control flag decides whether there is a DACL at all. With the flag set, a null pointer is
  // a null DACL, which grants everyone access, while an ACL without entries grants nobody;
  // null_dacl keeps the two apart.
  if ((parts.control & SE_DACL_PRESENT) != 0) {
    out->has_dacl = true;
    out->null_dacl = parts.dacl == nullptr;
    if (parts.dacl != nullptr && !ReadAcl(parts.dacl, &out->dacl)) return false;
  }
  return true;
}

// The binary ACL of entries.
std::vector<BYTE> AclBinary(const std::vector<AceRecord>& aces) {
  std::vector<BYTE> acl(sizeof(ACL));
  for (const AceRecord& ace : aces) {
    std::vector<BYTE> sid = SidBinary(ace.sid);
    // Kept as an offset because the resize may move the storage.
    const size_t at = acl.size();
    acl.resize(at + kAceSidOffset + sid.size());
    ACE_HEADER h = {ace.deny ? ACCESS_DENIED_ACE_TYPE : ACCESS_ALLOWED_ACE_TYPE, ace.flags,
                    static_cast<WORD>(kAceSidOffset + sid.size())};
    std::memcpy(acl.data() + at, &h, sizeof(h));
    std::memcpy(acl.data() + at + offsetof(ACCESS_ALLOWED_ACE, Mask), &ace.mask, 4);
    std::memcpy(acl.data() + at + kAceSidOffset, sid.data(), sid.size());
  }
  // The header goes in last, over the space reserved at the start, since the total size is known
  // only after all entries are appended.
  ACL head = {ACL_REVISION, 0, static_cast<WORD>(acl.size()), static_cast<WORD>(aces.size()), 0};
  std::memcpy(acl.data(), &head, sizeof(head));
  return acl;
}

// Lays out a self-relative descriptor: header, owner, group, SACL, DACL.
std::vector<BYTE> SelfRelative(SECURITY_DESCRIPTOR_CONTROL control, const std::vector<BYTE>& owner,
                               const std::vector<BYTE>& group, const std::vector<BYTE>& sacl,
                               const std::vector<BYTE>& dacl) {
  std::vector<BYTE> out(sizeof(SECURITY_DESCRIPTOR_RELATIVE));
  SECURITY_DESCRIPTOR_RELATIVE rel = {
      SECURITY_DESCRIPTOR_REVISION,
      0,
      static_cast<SECURITY_DESCRIPTOR_CONTROL>(control | SE_SELF_RELATIVE),
      0,
      0,
      0,
      0};
  // Appends a part and records where it starts. After the 20-byte header, a 16-byte owner lands at
  // 20 and the next part at 36. An empty part keeps offset 0, which Split reads as absent.
  auto place = [&](const std::vector<BYTE>& part, DWORD* offset) {
    if (part.empty()) return;
    *offset = static_cast<DWORD>(out.size());
    out.insert(out.end(), part.begin(), part.end());
  };
  place(owner, &rel.Owner);
  place(group, &rel.Group);
  place(sacl, &rel.Sacl);
  place(dacl, &rel.Dacl);
  // Must follow the place calls, which fill in the offsets in rel.
  std::memcpy(out.data(), &rel, sizeof(rel));
  return out;
}

std::vector<BYTE> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n);
}

// The file calls below this room record creation descriptors through it.
[[maybe_unused]] const bool kReaderSet = [] {
  // Runs during static initialization, so no caller has to register the reader.
  SetDescriptorReader(&ReadDescriptor);
  return true;
}();

}  // namespace

std::optional<std::string> SidText(PSID sid) {
  if (!IsValidSid(sid)) return std::nullopt;
  const auto* b = static_cast<const BYTE*>(sid);
  uint64_t authority = 0;
  // Folds the six bytes in from the highest to the lowest, the reverse of SidBinary.
  for (int i = 0; i < 6; ++i) authority = (authority << 8) | b[2 + i];
  std::string text = "S-1-" + std::to_string(authority);
  for (BYTE i = 0; i < b[1]; ++i) {
    DWORD sub;
    // Copied bytewise because a SID inside a packed descriptor or ACL need not be aligned for a
    // DWORD.
    std::memcpy(&sub, b + kSidHeader + 4 * i, 4);
    text += "-" + std::to_string(sub);
  }
  return text;
}

}  // namespace platform

BOOL SetFileSecurityW(LPCWSTR file_name, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR sd) {
  using platform::Fail;
  if (GetFileAttributesW(file_name) == INVALID_FILE_ATTRIBUTES) return FALSE;
  platform::FileRecord given;
  if (!platform::ReadDescriptor(sd, &given)) {
    platform::Parts parts;
    // ReadDescriptor reports only failure, so the descriptor is split again to pick the error: one
    // that does not split is a bad descriptor, one that splits and carries a DACL is reported as a
    // bad ACL.
    const bool split = platform::Split(sd, &parts);
    return Fail(split && parts.dacl != nullptr ? ERROR_INVALID_ACL : ERROR_INVALID_SECURITY_DESCR);
  }
  if ((info & OWNER_SECURITY_INFORMATION) && !given.owner) return Fail(ERROR_INVALID_OWNER);
  // A request for only the group or SACL succeeds without storing anything, though the descriptor
  // has been validated by now.
  if ((info & (OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION)) == 0) return TRUE;
  DWORD error = 0;
  // The callback changes only the parts named in info; the rest of the record stays as it was.
  const bool ok = platform::UpdateRecord(
      file_name,
      [&](platform::FileRecord& r) {
        if (info & OWNER_SECURITY_INFORMATION) r.owner = given.owner;
        if (info & DACL_SECURITY_INFORMATION) {
          // A descriptor without a DACL stands for a null one.
          r.has_dacl = true;
          r.null_dacl = !given.has_dacl || given.null_dacl;
          r.dacl = r.null_dacl ? std::vector<platform::AceRecord>{} : given.dacl;
        }
      },
      &error);
  return ok ? TRUE : Fail(error);
}

BOOL GetFileSecurityW(LPCWSTR file_name, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR sd,
                      DWORD length, LPDWORD needed) {
  using platform::Fail;
  if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD attributes = GetFileAttributesW(file_name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  const platform::FileSecurity sec =
      platform::EffectiveSecurity(file_name, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  std::vector<BYTE> owner, group, dacl;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  if (info & OWNER_SECURITY_INFORMATION) {
    owner = platform::SidBinary(sec.owner);
    if (sec.owner_defaulted) control |= SE_OWNER_DEFAULTED;
  }
  // The group is the same for every file; SetFileSecurityW does not store one.
  if (info & GROUP_SECURITY_INFORMATION) group = platform::SidBinary(platform::kSidUsers);
  if (info & DACL_SECURITY_INFORMATION) {
    control |= SE_DACL_PRESENT;
    // For a null DACL the part stays empty, so the result has SE_DACL_PRESENT with offset 0, which
    // Split and ReadDescriptor turn back into a null DACL.
    if (!sec.null_dacl) dacl = platform::AclBinary(sec.dacl);
  }
  const std::vector<BYTE> bytes = platform::SelfRelative(control, owner, group, {}, dacl);
  *needed = static_cast<DWORD>(bytes.size());
  // The needed size is already stored at this point, so a call with a null buffer works as a size
  // query.
  if (sd == nullptr || length < bytes.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(sd, bytes.data(), bytes.size());
  return TRUE;
}

BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR relative,
                        LPDWORD length) {
  using platform::Fail;
  if (length == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!IsValidSecurityDescriptor(absolute)) return FALSE;  // also refuses the self-relative form
  const auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(absolute);
  auto sid = [](PSID p) {
    return p == nullptr ? std::vector<BYTE>{} : platform::Bytes(p, platform::SidBytes(p));
  };
  auto acl = [](const ACL* p) {
    // Copies the ACL's full declared size, including any unused space after its last entry.
    return p == nullptr ? std::vector<BYTE>{} : platform::Bytes(p, p->AclSize);
  };
  const std::vector<BYTE> bytes = platform::SelfRelative(
      sd->Control, sid(sd->Owner), sid(sd->Group), acl(sd->Sacl), acl(sd->Dacl));
  const DWORD size = static_cast<DWORD>(bytes.size());
  // length is both input and output: a short or null buffer gets the required size back and
  // nothing is written to relative.
  if (relative == nullptr || *length < size) {
    *length = size;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  *length = size;
  std::memcpy(relative, bytes.data(), bytes.size());
  return TRUE;
}

BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR sd, PSID* owner, BOOL* defaulted) {
  platform::Parts parts;
  if (owner == nullptr || defaulted == nullptr) return platform::Fail(ERROR_INVALID_PARAMETER);
  // The owner handed out points into the caller's descriptor or is the pointer stored there, so it
  // is not a copy to be freed. On failure the outputs are untouched.
  if (!platform::Split(sd, &parts)) return platform::Fail(ERROR_INVALID_SECURITY_DESCR);
  *owner = parts.owner;
  *defaulted = (parts.control & SE_OWNER_DEFAULTED) != 0;
  return TRUE;
}

BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, BOOL* present, PACL* dacl,
                               BOOL* defaulted) {
  platform::Parts parts;
  if (present == nullptr || dacl == nullptr || defaulted == nullptr)
    return platform::Fail(ERROR_INVALID_PARAMETER);
  // When present comes back TRUE with a null dacl, the descriptor has a null DACL; when it is
  // FALSE, dacl is null whatever the descriptor holds.
  if (!platform::Split(sd, &parts)) return platform::Fail(ERROR_INVALID_SECURITY_DESCR);
  *present = (parts.control & SE_DACL_PRESENT) != 0;
  *dacl = *present ? parts.dacl : nullptr;
  *defaulted = (parts.control & SE_DACL_DEFAULTED) != 0;
  return TRUE;
}
