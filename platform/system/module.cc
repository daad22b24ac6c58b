#include "platform/system/module.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/system/resource_file.h"
#include "platform/system/shell.h"
#include "platform/system/sysinfo.h"

// One loaded (or once loaded) module. Records are never freed, so a stale
// HMODULE is recognised instead of dereferenced; a file loaded again reuses
// its record.
struct ModuleRecord {
  enum class Kind { kImage, kData, kBuiltin, kProgram };
  Kind kind = Kind::kData;
  std::u16string win_path;  // the path it was first loaded by
  std::u16string name;      // built-ins: the registered name
  bool permanent = false;   // built-ins and the program: never unloaded
  int count = 0;            // 0: unloaded
  void* dl = nullptr;       // images
  std::optional<platform::res::ResourceFile> resources;  // resource libraries
  // Resource libraries: the file the resources were read from; they are
  // kept past the last free while it exists, for a load of the same file.
  platform::FileStamp stamp;
  // Data modules: their file, held open while they are loaded so that its
  // inode, the module's key, cannot pass to another file meanwhile (an
  // image's mapping holds it already).
  int held = -1;
  platform::BuiltinExports exports;  // built-ins
};

namespace platform {
namespace {

using DllMainFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);
using FileKey = std::tuple<int, dev_t, ino_t>;  // kind, device, inode

constexpr DWORD kKnownFlags = LOAD_LIBRARY_AS_DATAFILE | LOAD_WITH_ALTERED_SEARCH_PATH |
                              LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;
constexpr DWORD kDataFlags =
    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;
// Freed resource libraries whose resources are kept, at most.
constexpr size_t kMaxKeptResources = 16;
// Longest Windows path the API accepts.
constexpr size_t kMaxWinPath = 32767;
constexpr uint8_t kElfMagic[4] = {0x7f, 'E', 'L', 'F'};

struct Loader {
  std::recursive_mutex mu;  // the loader lock, held across DllMain
  std::map<FileKey, ModuleRecord*> files;
  std::vector<ModuleRecord*> builtins;
  std::set<const ModuleRecord*> all;
  ModuleRecord* program = nullptr;
  std::deque<ModuleRecord*> kept;  // freed, resources kept; oldest first
};

Loader& RawLoader() {
  static Loader* l = new Loader();  // used from detach paths at exit
  return *l;
}

// The loader with the system's built-in modules registered. Registration
// itself goes through RawLoader, so it cannot recurse into this.
Loader& L() {
  static const bool seeded = [] {
    RegisterSysinfoModules();
    RegisterShellModules();
    return true;
  }();
  (void)seeded;
  return RawLoader();
}

ModuleRecord* NewRecord(Loader& l) {
  auto* r = new ModuleRecord();
  l.all.insert(r);
  return r;
}

// A loaded module of this layer, or null with ERROR_MOD_NOT_FOUND.
ModuleRecord* Live(Loader& l, HMODULE h) {
  if (h == nullptr || l.all.count(h) == 0 || h->count == 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return h;
}

bool IsBareName(std::u16string_view name) {
  return name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

ModuleRecord* FindBuiltin(Loader& l, std::u16string_view name) {
  for (ModuleRecord* r : l.builtins)
    if (WStrIEqual(r->name, name)) return r;
  return nullptr;
}

// A built-in module callers can reach: one whose every export was withdrawn
// stands for none (its record stays, so no handle ever dangles).
ModuleRecord* FindLiveBuiltin(Loader& l, std::u16string_view name) {
  ModuleRecord* r = FindBuiltin(l, name);
  return r != nullptr && !r->exports.empty() ? r : nullptr;
}

std::u16string BaseName(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// Whether sym lies in the object dl itself rather than in a library it uses.
bool IsOwnSymbol(void* dl, void* sym) {
  link_map* own = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return false;
  Dl_info info;
  link_map* where = nullptr;
  if (dladdr1(sym, &info, reinterpret_cast<void**>(&where), RTLD_DL_LINKMAP) == 0) return false;
  return where == own;
}

void* OwnSymbol(void* dl, const char* name) {
  void* sym = dlsym(dl, name);
  return sym != nullptr && IsOwnSymbol(dl, sym) ? sym : nullptr;
}

// Runs a module's entry point; an exception thrown out of it counts as
// failure and goes no further.
BOOL CallDllMain(ModuleRecord* r, DWORD reason) {
  void* sym = OwnSymbol(r->dl, "DllMain");
  if (sym == nullptr) return TRUE;
  auto fn = reinterpret_cast<DllMainFn>(sym);
  try {
    return fn(r, reason, nullptr);
  } catch (...) {
    return FALSE;
  }
}

DWORD OpenError(int e) {
  switch (e) {
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    default:
      return ERROR_MOD_NOT_FOUND;
  }
}

bool ReadAll(int fd, size_t size, std::vector<uint8_t>* out) {
  out->resize(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, out->data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Loads a file as the given kind into r (count still 0). On failure r is
// left unloaded and the last error is set.
// An image's ELF header and program headers lie inside the file, and so
// does every segment the loader maps: the loader maps past a cut file's end
// and the first touch of such a page is a bus error.
bool ImageFitsFile(int fd, const struct stat& st) {
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  ElfW(Ehdr) eh;
  if (pread(fd, &eh, sizeof(eh), 0) != static_cast<ssize_t>(sizeof(eh))) return false;
  if (eh.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) return false;
  if (eh.e_phentsize != sizeof(ElfW(Phdr)) || eh.e_phnum == 0 || eh.e_phnum > 4096) return false;
  const uint64_t table = uint64_t{eh.e_phnum} * sizeof(ElfW(Phdr));
  if (eh.e_phoff > size || table > size - eh.e_phoff) return false;
  std::vector<ElfW(Phdr)> ph(eh.e_phnum);
  if (pread(fd, ph.data(), table, static_cast<off_t>(eh.e_phoff)) != static_cast<ssize_t>(table))
    return false;
  for (const ElfW(Phdr) & p : ph) {
    if (p.p_type != PT_LOAD && p.p_type != PT_DYNAMIC) continue;
    if (p.p_offset > size || p.p_filesz > size - p.p_offset) return false;
  }
  return true;
}

bool LoadInto(ModuleRecord* r, const std::string& host, int fd, const struct stat& st) {
  if (r->kind == ModuleRecord::Kind::kData) {
    uint8_t head[sizeof(res::kMagic)] = {};
    ssize_t n = pread(fd, head, sizeof(head), 0);
    if (n == static_cast<ssize_t>(sizeof(head)) && res::HasResourceMagic(head)) {
      std::vector<uint8_t> bytes;
      if (static_cast<uint64_t>(st.st_size) > res::kMaxFileSize ||
          !ReadAll(fd, static_cast<size_t>(st.st_size), &bytes)) {
        SetLastError(ERROR_BAD_FORMAT);
        return false;
      }
      auto parsed = res::ResourceFile::Parse(std::move(bytes), nullptr);
      if (!parsed) {
        SetLastError(ERROR_BAD_FORMAT);
        return false;
      }
      r->resources = std::move(parsed);
    } else {
      r->resources.reset();  // a data file without resources
    }
    const FileStamp stamp = StampOf(st);
    r->stamp = stamp.Settled(StampNow()) ? stamp : FileStamp{};
    r->count = 1;
    return true;
  }
  if (!ImageFitsFile(fd, st)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return false;
  }
  void* dl = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  r->dl = dl;
  r->count = 1;  // the module may ask about itself from DllMain
  if (!CallDllMain(r, DLL_PROCESS_ATTACH)) {
    // As Windows does after a refused attach: detach, then unload.
    CallDllMain(r, DLL_PROCESS_DETACH);
    dlclose(dl);
    r->dl = nullptr;
    r->count = 0;
    SetLastError(ERROR_DLL_INIT_FAILED);
    return false;
  }
  return true;
}

void Forget(ModuleRecord* r) {
  r->resources.reset();
  r->stamp = FileStamp{};
}

// A resource library's resources stay for the next load of its file, as a
// process that loads it for every piece of work would otherwise parse it
// each time; the oldest kept go first.
void Unload(Loader& l, ModuleRecord* r) {
  if (r->held >= 0) {
    close(r->held);
    r->held = -1;
  }
  if (r->kind == ModuleRecord::Kind::kImage && r->dl != nullptr) {
    CallDllMain(r, DLL_PROCESS_DETACH);
    dlclose(r->dl);
    r->dl = nullptr;
  }
  if (r->kind != ModuleRecord::Kind::kData || !r->stamp.exists) return Forget(r);
  l.kept.push_back(r);
  if (l.kept.size() > kMaxKeptResources) {
    Forget(l.kept.front());
    l.kept.pop_front();
  }
}

// Takes a freed record's kept resources when its file is as it was read.
bool Revive(Loader& l, ModuleRecord* r, const struct stat& st) {
  auto at = std::find(l.kept.begin(), l.kept.end(), r);
  if (at == l.kept.end()) return false;
  l.kept.erase(at);
  if (!(r->stamp == StampOf(st))) {
    Forget(r);
    return false;
  }
  r->count = 1;
  return true;
}

ModuleRecord* Program(Loader& l) {
  if (l.program == nullptr) {
    l.program = NewRecord(l);
    l.program->kind = ModuleRecord::Kind::kProgram;
    l.program->permanent = true;
    l.program->count = 1;
    l.program->win_path = MachineFact("ProgramPath");
  }
  return l.program;
}

std::u16string FileNameOf(const ModuleRecord* r) {
  if (r->kind == ModuleRecord::Kind::kBuiltin)
    return MachineFact("SystemDirectory") + u"\\" + r->name;
  // A test may play another host program at any time.
  if (r->kind == ModuleRecord::Kind::kProgram) return MachineFact("ProgramPath");
  return r->win_path;
}

// Numeric resource type or name: MAKEINTRESOURCE or "#123".
std::optional<uint32_t> ResourceNumber(LPCWSTR p) {
  if (p == nullptr) return std::nullopt;
  if (IS_INTRESOURCE(p)) return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(p));
  size_t len = WStrNLen(p, 7);
  if (len < 2 || len > 6 || p[0] != u'#') return std::nullopt;
  uint32_t v = 0;
  for (size_t i = 1; i < len; ++i) {
    if (p[i] < u'0' || p[i] > u'9') return std::nullopt;
    v = v * 10 + (p[i] - u'0');
  }
  if (v > 0xffff) return std::nullopt;
  return v;
}

uint32_t UserLanguage() { return static_cast<uint32_t>(MachineFactInt("Lcid")); }

// The resources of a loaded module, or null with the last error set.
const res::ResourceFile* ResourcesOf(Loader& l, HMODULE h) {
  ModuleRecord* r = Live(l, h);
  if (r == nullptr) return nullptr;
  if (!r->resources) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return &*r->resources;
}

// The entry behind an HRSRC of module h, checked to be one of its entries.
const res::ResourceEntry* EntryOf(Loader& l, HMODULE h, HRSRC hr) {
  const res::ResourceFile* file = ResourcesOf(l, h);
  if (file == nullptr) return nullptr;
  const auto& entries = file->entries();
  auto p = reinterpret_cast<uintptr_t>(hr);
  auto begin = reinterpret_cast<uintptr_t>(entries.data());
  auto end = begin + entries.size() * sizeof(res::ResourceEntry);
  if (hr == nullptr || p < begin || p >= end || (p - begin) % sizeof(res::ResourceEntry) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &entries[(p - begin) / sizeof(res::ResourceEntry)];
}

HRSRC FindResourceIn(HMODULE h, LPCWSTR type, LPCWSTR name, std::optional<uint32_t> language) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  const res::ResourceFile* file = ResourcesOf(l, h);
  if (file == nullptr) return nullptr;
  auto type_id = ResourceNumber(type);
  auto name_id = ResourceNumber(name);
  bool type_known = false;
  if (type_id) {
    for (const auto& e : file->entries()) type_known = type_known || e.type == *type_id;
  }
  if (!type_known) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const res::ResourceEntry* e = nullptr;
  if (name_id) {
    e = language ? file->FindExact(*type_id, *name_id, *language)
                 : file->FindBest(*type_id, *name_id, UserLanguage());
  }
  if (e == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<res::ResourceEntry*>(e));
}

}  // namespace

void RegisterBuiltinModule(std::u16string_view name, const BuiltinExports& exports) {
  if (name.empty() || !IsBareName(name)) return;
  Loader& l = RawLoader();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  ModuleRecord* r = FindBuiltin(l, name);
  if (r == nullptr) {
    r = NewRecord(l);
    r->kind = ModuleRecord::Kind::kBuiltin;
    r->name = std::u16string(name);
    r->permanent = true;
    r->count = 1;
    l.builtins.push_back(r);
  }
  for (const auto& [export_name, fn] : exports) {
    if (fn != nullptr)
      r->exports[export_name] = fn;
    else
      r->exports.erase(export_name);
  }
}

HMODULE LoadBuiltinModule(std::u16string_view name) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  ModuleRecord* r = IsBareName(name) ? FindLiveBuiltin(l, name) : nullptr;
  if (r == nullptr) SetLastError(ERROR_MOD_NOT_FOUND);
  return r;
}

HMODULE LoadResourceLibraryFromBytes(std::vector<uint8_t> bytes) {
  auto parsed = res::ResourceFile::Parse(std::move(bytes), nullptr);
  if (!parsed) {
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  ModuleRecord* r = NewRecord(l);
  r->kind = ModuleRecord::Kind::kData;
  r->resources = std::move(parsed);
  r->count = 1;
  return r;
}

namespace test {
int ModuleLoadCount(HMODULE module) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  return l.all.count(module) != 0 ? module->count : 0;
}
}  // namespace test

}  // namespace platform

using platform::L;
using platform::Loader;

HMODULE LoadLibraryW(LPCWSTR file_name) { return LoadLibraryExW(file_name, nullptr, 0); }

HMODULE LoadLibraryExW(LPCWSTR file_name, HANDLE file, DWORD flags) {
  if (file_name == nullptr || file != nullptr || (flags & ~platform::kKnownFlags) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t len = WStrNLen(file_name, platform::kMaxWinPath + 1);
  if (len == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (len > platform::kMaxWinPath) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  std::u16string_view name(file_name, len);
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);

  std::u16string win_path(name);
  if (platform::IsBareName(name)) {
    if (ModuleRecord* b = platform::FindLiveBuiltin(l, name)) {
      ++b->count;
      return b;
    }
    win_path = platform::MachineFact("SystemDirectory") + u"\\" + win_path;
  }
  auto normal = platform::NormalizeWinPath(win_path);
  // A work that asks for a missing library again and again (a resource
  // library per string) looks for it once.
  std::string missing_key;
  if (normal) {
    std::u16string folded = *normal;
    for (char16_t& c : folded) c = WCharLower(c);
    missing_key = "missing module:" + Utf16ToUtf8(folded);
    if (platform::CheckedInScope(missing_key)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  }
  const uint64_t writes = platform::StoreWrites();
  auto host = platform::MapPath(win_path);
  if (!normal || !host) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Without blocking: a named pipe would wait for a writer (checked below).
  platform::Fd fd(open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT) platform::MarkCheckedInScope(missing_key, writes);
    SetLastError(platform::OpenError(error));
    return nullptr;
  }
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }

  uint8_t head[8] = {};
  ssize_t got = pread(fd.get(), head, sizeof(head), 0);
  ModuleRecord::Kind kind;
  if ((flags & platform::kDataFlags) != 0) {
    kind = ModuleRecord::Kind::kData;
  } else if (got >= 4 && std::memcmp(head, platform::kElfMagic, 4) == 0) {
    kind = ModuleRecord::Kind::kImage;
  } else if (got == static_cast<ssize_t>(sizeof(head)) && platform::res::HasResourceMagic(head)) {
    kind = ModuleRecord::Kind::kData;
  } else {
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }

  platform::FileKey key{static_cast<int>(kind), st.st_dev, st.st_ino};
  ModuleRecord*& slot = l.files[key];
  if (slot != nullptr && slot->count > 0) {
    ++slot->count;
    return slot;
  }
  ModuleRecord* r = slot != nullptr ? slot : platform::NewRecord(l);
  slot = r;
  r->kind = kind;
  r->win_path = *normal;
  if (!platform::Revive(l, r, st) && !platform::LoadInto(r, *host, fd.get(), st)) return nullptr;
  if (kind == ModuleRecord::Kind::kData) r->held = fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
  return r;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  ModuleRecord* r = platform::Live(l, module);
  if (r == nullptr) return nullptr;
  // Values below 64K are ordinals, which these modules do not export.
  if ((reinterpret_cast<uintptr_t>(proc_name) >> 16) == 0) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC fn = nullptr;
  if (r->kind == ModuleRecord::Kind::kBuiltin) {
    auto it = r->exports.find(proc_name);
    if (it != r->exports.end()) fn = it->second;
  } else if (r->kind == ModuleRecord::Kind::kImage) {
    fn = reinterpret_cast<FARPROC>(platform::OwnSymbol(r->dl, proc_name));
  }
  if (fn == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return fn;
}

BOOL FreeLibrary(HMODULE module) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  ModuleRecord* r = platform::Live(l, module);
  if (r == nullptr) return FALSE;
  if (r->permanent) return TRUE;
  if (--r->count == 0) platform::Unload(l, r);
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD cch) {
  if (buffer == nullptr && cch > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text;
  {
    Loader& l = L();
    std::lock_guard<std::recursive_mutex> lock(l.mu);
    ModuleRecord* r = module == nullptr ? platform::Program(l) : platform::Live(l, module);
    if (r == nullptr) return 0;
    text = platform::FileNameOf(r);
  }
  if (text.size() + 1 > cch) {
    if (cch > 0) WStrCopy(buffer, cch, text);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return cch;
  }
  WStrCopy(buffer, cch, text);
  return static_cast<DWORD>(text.size());
}

HMODULE GetModuleHandleW(LPCWSTR module_name) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  if (module_name == nullptr) return platform::Program(l);
  size_t len = WStrNLen(module_name, platform::kMaxWinPath + 1);
  if (len == 0 || len > platform::kMaxWinPath) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::u16string_view name(module_name, len);
  if (platform::IsBareName(name)) {
    if (ModuleRecord* b = platform::FindLiveBuiltin(l, name)) return b;
    for (const auto& [key, r] : l.files)
      if (r->count > 0 && WStrIEqual(platform::BaseName(r->win_path), name)) return r;
  } else if (auto host = platform::MapPath(name)) {
    struct stat st;
    if (stat(host->c_str(), &st) == 0) {
      for (const auto& [key, r] : l.files)
        if (r->count > 0 && std::get<1>(key) == st.st_dev && std::get<2>(key) == st.st_ino)
          return r;
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int cch) {
  if (buffer == nullptr || cch < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cch > 0) buffer[0] = 0;
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  std::optional<std::u16string_view> text;
  if (const auto* file = platform::ResourcesOf(l, instance)) {
    text = file->String(id, platform::UserLanguage());
    if (!text) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  if (cch == 0) {
    // The caller receives a pointer into the loaded library, as Windows
    // gives; the buffer need not be aligned for a pointer.
    const WCHAR* p = text ? text->data() : nullptr;
    std::memcpy(buffer, &p, sizeof(p));
    return text ? static_cast<int>(text->size()) : 0;
  }
  if (!text) return 0;
  size_t n = std::min(text->size(), static_cast<size_t>(cch) - 1);
  // A cut between the halves of a surrogate pair would leave half a
  // character.
  if (n < text->size() && n > 0 && (*text)[n - 1] >= 0xD800 && (*text)[n - 1] <= 0xDBFF) --n;
  std::memcpy(buffer, text->data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<int>(n);
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return platform::FindResourceIn(module, type, name, std::nullopt);
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  return platform::FindResourceIn(module, type, name, language);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  const auto* e = platform::EntryOf(l, module, resource);
  if (e == nullptr) return nullptr;
  auto payload = module->resources->Payload(*e);
  return const_cast<uint8_t*>(payload.data());
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  const auto* e = platform::EntryOf(l, module, resource);
  return e == nullptr ? 0 : e->size;
}
