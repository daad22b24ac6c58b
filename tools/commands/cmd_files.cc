// `tavo files attrib` and `tavo files acl`: the attributes, owner and access
// list the machine records for a path, changed and shown as setup leaves
// them.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_records.h"
#include "platform/files/machine.h"
#include "tools/core/commands.h"

namespace tavo_cli {
namespace {

// A drive path of the machine ("C:\..."), normalised, that exists; else
// the reason it cannot be used.
std::optional<std::u16string> MachinePath(const std::string& word, std::string* why) {
  const std::u16string path = Utf8ToUtf16(word);
  // A separator must follow the colon, so "C:" and the drive-relative "C:temp" are refused, while
  // "C:/temp" is taken.
  if (path.size() < 3 || path[1] != u':' || (path[2] != u'\\' && path[2] != u'/')) {
    *why = "'" + word + "' is not a drive path of the machine (such as C:\\_tavo)";
    return std::nullopt;
  }
  std::optional<std::u16string> norm = platform::NormalizeWinPath(path);
  if (!norm) {
    *why = "'" + word + "' is not a valid Windows path";
    return std::nullopt;
  }
  // Spelled as the names are found on the machine; a host link must not
  // carry a change out of the machine.
  const std::optional<std::string> host = platform::MapPath(*norm);
  if (!host) {
    *why = "'" + word + "' leads outside the machine root";
    return std::nullopt;
  }
  // Existence is tested last, on the normalised path, so the system's own error text can be given
  // as the reason.
  if (GetFileAttributesW(norm->c_str()) == INVALID_FILE_ATTRIBUTES) {
    *why = "'" + word + "': " + platform::ErrorText(GetLastError());
    return std::nullopt;
  }
  // The drive's folder on the host is the machine root plus the drive letter in lower case: with a
  // root of /m, drive C: is /m/c.
  const std::string drive_dir =
      platform::MachineRoot() + "/" + static_cast<char>(std::tolower((*norm)[0]));
  // If the host path does not start with the drive's folder, the spelling on disk cannot be
  // derived from it, and the normalised path is used as it is.
  if (host->compare(0, drive_dir.size(), drive_dir) != 0) return norm;
  // Puts the drive back in front of the host's spelling: for C:\WINDOWS\temp found at
  // /m/c/Windows/Temp, "C:" and "/Windows/Temp" are joined, and the loop below turns the slashes
  // into backslashes.
  std::u16string found = norm->substr(0, 2) + Utf8ToUtf16(host->substr(drive_dir.size()));
  for (char16_t& c : found)
    if (c == u'/') c = u'\\';
  // For the drive's root nothing follows the colon, and a bare "C:" would mean the current folder
  // of that drive, so the backslash is added.
  return found.size() == 2 ? found + u"\\" : found;
}

// The side store's damage, one line each; true when there was any (the
// command then changes nothing).
bool ReportDamagedStore() {
  // Both commands call this after their arguments are checked and before their first change; the
  // lines go to standard error.
  const std::vector<std::string> damage = platform::FileRecordDiagnostics();
  for (const std::string& line : damage) std::fprintf(stderr, "tavo: %s\n", line.c_str());
  return !damage.empty();
}

// One attribute as typed and as shown. A letter of 0 marks one that is only shown and cannot be
// set or cleared by a word.
struct AttributeWord {
  char letter;
  DWORD bit;
  const char* name;
};
// In the order the output names them.
constexpr AttributeWord kAttributes[] = {
    {'h', FILE_ATTRIBUTE_HIDDEN, "hidden"},       {'s', FILE_ATTRIBUTE_SYSTEM, "system"},
    {'r', FILE_ATTRIBUTE_READONLY, "readonly"},   {'a', FILE_ATTRIBUTE_ARCHIVE, "archive"},
    {0, FILE_ATTRIBUTE_REPARSE_POINT, "reparse"},
};

// "SID:MASK[:oi,ci,io,np]" of --grant; else the reason.
std::optional<platform::AceRecord> ParseGrant(const std::string& text, std::string* why) {
  *why = "--grant '" + text + "' is not SID:MASK[:oi,ci,io,np]";
  // Cuts at the first two colons: "Users:0x1301bf:oi,ci" gives "Users", "0x1301bf" and "oi,ci".
  // The general reason is already in why at this point and stays there on success, so a caller
  // must judge by the returned optional, not by the text.
  const size_t first = text.find(':');
  if (first == std::string::npos) return std::nullopt;
  const size_t second = text.find(':', first + 1);
  const std::string sid_word = text.substr(0, first);
  const std::string mask_word =
      text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  platform::AceRecord ace;
  std::optional<std::string> sid = platform::SidFromName(sid_word);
  if (!sid) {
    *why = "'" + sid_word + "' is not a SID (S-1-...) or Everyone, SYSTEM, Administrators, Users";
    return std::nullopt;
  }
  ace.sid = *sid;
  char* end = nullptr;
  // The base is chosen here and not left to strtoull, whose automatic choice would read a leading
  // zero as octal: "010" is ten.
  const bool hex = mask_word.compare(0, 2, "0x") == 0 || mask_word.compare(0, 2, "0X") == 0;
  const unsigned long long mask =
      mask_word.empty() ? 0 : std::strtoull(mask_word.c_str(), &end, hex ? 16 : 10);
  // strtoull accepts a sign and wraps negative numbers, so signs are refused by hand. An overflow
  // returns the largest 64-bit value and fails the 32-bit limit, and a lone "0x" stops at the x. A
  // zero mask would grant nothing and is refused too.
  if (mask_word.empty() || mask_word[0] == '-' || mask_word[0] == '+' || end == nullptr ||
      *end != 0 || mask == 0 || mask > 0xFFFFFFFFull) {
    *why = "'" + mask_word + "' is not an access mask (a number such as 0x1301bf)";
    return std::nullopt;
  }
  ace.mask = static_cast<uint32_t>(mask);
  if (second != std::string::npos) {
    // The added comma lets the last word end like the others. "oi,ci" becomes "oi,ci,", with words
    // at 0 and 3, and the loop stops at 6. An empty flag part leaves one empty word, which is
    // refused.
    std::string flags = text.substr(second + 1) + ",";
    for (size_t start = 0; start < flags.size();) {
      const size_t comma = flags.find(',', start);
      const std::string word = flags.substr(start, comma - start);
      start = comma + 1;
      if (word == "oi") {
        ace.flags |= OBJECT_INHERIT_ACE;
      } else if (word == "ci") {
        ace.flags |= CONTAINER_INHERIT_ACE;
      } else if (word == "io") {
        ace.flags |= INHERIT_ONLY_ACE;
      } else if (word == "np") {
        ace.flags |= NO_PROPAGATE_INHERIT_ACE;
      } else {
        *why = "'" + word + "' is not an inheritance flag (oi, ci, io, np)";
        return std::nullopt;
      }
    }
  }
  return ace;
}

// Adds an allowing entry after the path's own entries; one of the same SID
// and flags takes the mask in.
void Grant(platform::FileRecord& r, const platform::AceRecord& ace) {
  // Granting 0x2 where the same SID already has 0x120089 with equal flags leaves one entry of
  // 0x12008B. ParseGrant never sets INHERITED_ACE, so an inherited entry cannot match and is not
  // widened.
  for (platform::AceRecord& have : r.dacl) {
    if (!have.deny && have.sid == ace.sid && have.flags == ace.flags) {
      have.mask |= ace.mask;
      return;
    }
  }
  // Windows expects a path's own entries before the inherited ones and evaluates them in order.
  // The new entry goes in front of the first inherited one, or at the end if there is none.
  auto at = r.dacl.begin();
  while (at != r.dacl.end() && (at->flags & INHERITED_ACE) == 0) ++at;
  r.dacl.insert(at, ace);
}

bool IsFolder(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it is ruled out
  // first; a path that cannot be read counts as no folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// Bits outside the table, such as the directory bit, are not named, so a folder with no other
// attribute shows as "normal".
std::string FileAttributeNames(uint32_t bits) {
  std::string out;
  for (const AttributeWord& a : kAttributes)
    if (bits & a.bit) out += (out.empty() ? "" : ",") + std::string(a.name);
  return out.empty() ? "normal" : out;
}

// "oi,ci" (or "-") and " inherited".
std::string AceFlagWords(uint8_t flags) {
  std::string out;
  const std::pair<BYTE, const char*> names[] = {{OBJECT_INHERIT_ACE, "oi"},
                                                {CONTAINER_INHERIT_ACE, "ci"},
                                                {NO_PROPAGATE_INHERIT_ACE, "np"},
                                                {INHERIT_ONLY_ACE, "io"}};
  for (const auto& [bit, name] : names)
    if (flags & bit) out += (out.empty() ? "" : ",") + std::string(name);
  // The dash stands in for the four flags only, so an inherited entry without them reads "-
  // inherited", while one with oi and ci reads "oi,ci inherited".
  if (out.empty()) out = "-";
  if (flags & INHERITED_ACE) out += " inherited";
  return out;
}

int CmdFilesAttrib(const Args& args) {
  std::string why;
  const std::optional<std::u16string> path = MachinePath(args.positional[0], &why);
  if (!path) return Fail(why);
  // The two masks never share a bit, because each word takes its bit out of the other one. The
  // last word wins: "+h -h" ends as clear.
  DWORD set = 0, clear = 0;
  // Position 0 is the path. All words are checked before anything is written, so one bad word
  // leaves the attributes untouched.
  for (size_t i = 1; i < args.positional.size(); ++i) {
    const std::string& w = args.positional[i];
    const AttributeWord* found = nullptr;
    for (const AttributeWord& a : kAttributes)
      if (w.size() == 2 && a.letter != 0 && w[1] == a.letter) found = &a;
    if (found == nullptr || (w[0] != '+' && w[0] != '-'))
      return UsageError("files attrib", "'" + w + "' is not +h, -h, +s, -s, +r, -r, +a or -a");
    (w[0] == '+' ? set : clear) |= found->bit;
    (w[0] == '+' ? clear : set) &= ~found->bit;
  }
  if (ReportDamagedStore()) return kExitFailure;
  DWORD bits = GetFileAttributesW(path->c_str());
  // Without any words the command only shows the attributes.
  if (set != 0 || clear != 0) {
    // NORMAL alone clears what the word left.
    const DWORD next = (bits & ~clear & ~FILE_ATTRIBUTE_NORMAL) | set;
    if (!SetFileAttributesW(path->c_str(), next == 0 ? FILE_ATTRIBUTE_NORMAL : next))
      return Fail("cannot set the attributes of '" + Utf16ToUtf8(*path) +
                  "': " + platform::ErrorText(GetLastError()));
    // Read back so that the output shows what was recorded, not what was asked for.
    bits = GetFileAttributesW(path->c_str());
  }
  std::printf("%s %s\n", Utf16ToUtf8(*path).c_str(), FileAttributeNames(bits).c_str());
  return kExitOk;
}

// Checks every argument first, then applies --reset, then the owner and the grants, and finally
// prints the resulting security. The reset is a separate update, so it stays in place if the later
// one fails.
int CmdFilesAcl(const Args& args) {
  std::string why;
  const std::optional<std::u16string> path = MachinePath(args.positional[0], &why);
  if (!path) return Fail(why);
  std::optional<std::string> owner;
  if (auto word = args.Get("owner")) {
    owner = platform::SidFromName(*word);
    if (!owner)
      return Fail("'" + *word +
                  "' is not a SID (S-1-...) or Everyone, SYSTEM, Administrators, Users");
  }
  std::vector<platform::AceRecord> grants;
  for (const std::string& g : args.All("grant")) {
    std::optional<platform::AceRecord> ace = ParseGrant(g, &why);
    if (!ace) return Fail(why);
    grants.push_back(*ace);
  }
  if (ReportDamagedStore()) return kExitFailure;
  const bool folder = IsFolder(*path);
  // Applies one edit to the path's record through UpdateRecord. A failure is printed here, so
  // callers only have to return the failure status.
  auto change = [&](const std::function<void(platform::FileRecord&)>& edit) {
    DWORD error = 0;
    if (platform::UpdateRecord(*path, edit, &error)) return true;
    std::fprintf(stderr, "tavo: cannot change the access list of '%s': %s\n",
                 Utf16ToUtf8(*path).c_str(), platform::ErrorText(error).c_str());
    return false;
  };
  // The path inherits again; the changes below start from that.
  if (args.Has("reset") && !change([](platform::FileRecord& r) {
        r.owner.reset();
        // Clearing this flag is what makes the path inherit again; an empty list with the flag set
        // would be a list that lets no one in.
        r.has_dacl = false;
        r.null_dacl = false;
        r.dacl.clear();
      }))
    return kExitFailure;
  if (owner || !grants.empty()) {
    // The entries a path inherits become its own when it is given one.
    const platform::FileSecurity now = platform::EffectiveSecurity(*path, folder);
    // The snapshot above was taken after any reset, so it holds the inherited entries and not the
    // ones just dropped.
    if (!change([&](platform::FileRecord& r) {
          if (owner) r.owner = owner;
          // A change of owner alone stops here, and a path that inherits its access list goes on
          // inheriting it.
          if (grants.empty()) return;
          if (!r.has_dacl || r.null_dacl) {
            r.has_dacl = true;
            r.null_dacl = false;
            // A null list admits everyone, an empty one nobody. When the effective list is null,
            // the path therefore starts from an empty one, and the grants below become the only
            // access it gives.
            r.dacl = now.null_dacl ? std::vector<platform::AceRecord>{} : now.dacl;
          }
          // Entries are added one by one, so two grants with the same SID and flags end as one:
          // 0x1 and 0x2 become 0x3.
          for (const platform::AceRecord& ace : grants) Grant(r, ace);
        }))
      return kExitFailure;
  }
  const platform::FileSecurity sec = platform::EffectiveSecurity(*path, folder);
  std::printf("owner %s\n", sec.owner.c_str());
  // Tells a null list from an empty one, which prints no ace line at all.
  if (sec.null_dacl) std::printf("dacl null\n");
  for (const platform::AceRecord& ace : sec.dacl)
    std::printf("ace %s %s 0x%x %s\n", ace.deny ? "deny" : "allow", ace.sid.c_str(), ace.mask,
                AceFlagWords(ace.flags).c_str());
  if (auto user = args.Get("for")) {
    platform::AccessIdentity who{Utf8ToUtf16(*user), false};
    const platform::AccessIdentity machine = platform::MachineIdentity();
    // The named user counts as an administrator only as SYSTEM, or as the machine's own user when
    // that identity is one. Any other name is evaluated without administrator rights.
    who.admin =
        WStrIEqual(who.user, u"SYSTEM") || (WStrIEqual(who.user, machine.user) && machine.admin);
    std::printf("access %s 0x%x\n", user->c_str(), platform::EffectiveAccess(*path, who));
  }
  return kExitOk;
}

}  // namespace tavo_cli
