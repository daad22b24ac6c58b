/*
 * Brings a server printer's settings, INI files and lists to this machine through a library loaded
 * at run time, and applies the downloaded lists when the sheet opens. Each flow owns one
 * InstSyncBlock with the module, its exports, the connection handle and the exchanged texts; a
 * sync asks the type, clears the save information, connects, reads the version, downloads and
 * disconnects. Server values go into the context at once but wait in ProviderState, and
 * StoreFromServer writes them to printer data near the end. The extended sync leaves flag 1 in the
 * downloaded private INI; InstSyncServerConfigOnOpen acts on that flag and raises it to 2.
 */
#include "ui64/setup/inst_server_sync.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/env/setup_services.h"
#include "common/env/stamps.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/system/module.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/setup/inst_lists.h"
#include "ui64/setup/inst_log.h"
#include "ui64/setup/inst_upgrade.h"

namespace {

// Folder of the basic sync under the data directory; the extended sync uses one named after the
// printer instead.
constexpr WCHAR kDownloadFolder[] = u"tavo";
// Handed to KMSetDevmode by name, together with the path of the module that has to export it.
constexpr WCHAR kConvertExport[] = u"DrvConvertDevMode";
// The largest file the library may announce: a bidi INI, a private INI or
// a settings file is far smaller; a larger size is not believed.
constexpr uint32_t kMaxDownloadBytes = 16u << 20;
// Store class and read mode of the printer-wide settings taken from the
// server printer's printer data.
constexpr int kPrinterWideClass = 2;
// The exports the basic sync leaves unresolved.
constexpr size_t kBasicSkips[] = {kSyncSetDevmode, kSyncSaveDevmodeClear, kSyncConnectEx};
constexpr char kDriverPathPrefix[] = "%Driver%";

// The cast is unchecked, so `Fn` has to be the type that belongs to `which`. The block must come
// from a load that succeeded, and after a basic load the exports in kBasicSkips are null and must
// not be called.
template <typename Fn>
Fn Entry(const InstSyncBlock* block, InstSyncExport which) {
  return reinterpret_cast<Fn>(block->entries[which]);
}

bool Skipped(size_t i, bool basic) {
  if (!basic) return false;
  for (size_t s : kBasicSkips)
    if (s == i) return true;
  return false;
}

// All or nothing: TRUE means the module is loaded and each export that is not skipped was found.
// The block is wiped first, so one that still holds a library must be freed before it is passed in
// again.
BOOL Load(InstSyncBlock* block, bool basic) {
  if (block == nullptr) return FALSE;
  std::memset(block, 0, sizeof(*block));
  WCHAR path[kEnvPathChars] = {};
  if (!EnvGetServerSyncDllPath(path, kEnvPathChars, nullptr)) return FALSE;
  block->module = LoadLibraryW(path);
  if (block->module == nullptr) {
    InstLogLine("server sync: the sync library cannot be loaded");
    return FALSE;
  }
  // kEnvSyncExportNames and `entries` share one index, the InstSyncExport value, so the name table
  // has to keep the order of the enum. A skipped slot keeps the null of the memset.
  for (size_t i = 0; i < kEnvSyncExportCount; ++i) {
    if (Skipped(i, basic)) continue;
    block->entries[i] = GetProcAddress(block->module, kEnvSyncExportNames[i]);
    if (block->entries[i] == nullptr) {
      InstLogLine("server sync: the sync library lacks %s", kEnvSyncExportNames[i]);
      InstFreeSyncLibrary(block);
      return FALSE;
    }
  }
  return TRUE;
}

// The flow's block, zero-filled, freed with its library.
struct BlockDeleter {
  // The library goes first because its module handle lives in the block. This does not disconnect
  // from the server: Close has to run before the block is dropped, while the exports can still be
  // called.
  void operator()(InstSyncBlock* block) const {
    InstFreeSyncLibrary(block);
    delete block;
  }
};
using BlockPtr = std::unique_ptr<InstSyncBlock, BlockDeleter>;
// Null when memory runs out, so a flow tests the pointer before it loads the library.
BlockPtr NewBlock() { return BlockPtr(new (std::nothrow) InstSyncBlock{}); }

// KMGetServerType into the block with its texts terminated: the type as
// the flows take it (19 becomes 17, `stop` set), 0 for a printer no server
// serves.
uint8_t AskServerType(InstSyncBlock* block, LPCWSTR printer_name, bool* stop) {
  *stop = false;
  auto ask = Entry<KMGetServerTypeFn>(block, kSyncGetServerType);
  uint8_t type = ask(printer_name, kEnvSyncServerNameBytes, kEnvSyncSecondTextBytes,
                     block->server_name, block->second_text);
  // The first size is in bytes but server_name holds two-byte characters, hence the division by
  // two; second_text is a byte text and uses its size directly. Terminating both here keeps later
  // reads inside the fields, whatever the library wrote.
  block->server_name[kEnvSyncServerNameBytes / 2 - 1] = 0;
  block->second_text[kEnvSyncSecondTextBytes - 1] = 0;
  if (type == kEnvServerTypeStop) {
    *stop = true;
    type = kEnvServerType17;
  }
  // Stored before the check below, so the block keeps the library's type even when the answer is
  // 0; InstSyncPullServerDevmode hands that value to its caller.
  block->server_type = type;
  if (type != kEnvServerType17 && type != kEnvServerType18) return 0;
  return type;
}

// Fills server_name_ansi, the form in which later library calls take the server printer's name.
// AskServerType has to run first, as it supplies server_name.
bool ServerNameAnsi(InstSyncBlock* block) {
  char(&name)[kInstSyncNameBytes] = block->server_name_ansi;
  if (block->server_name[0] == 0 || !InstSetSyncName(name, block->server_name)) {
    InstLogLine("server sync: the server printer's name is empty or too long");
    return false;
  }
  return true;
}

// The start both syncs share: type, save information cleared, the
// connection and the server's version. False at the first refusal (and at
// the stop of type 19, after the clear).
bool Open(InstSyncBlock* block, StgContext* ctx, bool extended) {
  LPCWSTR printer_name = ctx->ws->printer_name;
  bool stop = false;
  if (AskServerType(block, printer_name, &stop) == 0) return false;
  if (!ServerNameAnsi(block)) return false;
  auto clear = Entry<KMSaveInformationClearFn>(block, kSyncSaveInformationClear);
  if (clear(printer_name, block->server_type) != 0) {
    InstLogLine("server sync: KMSaveInformationClear failed");
    return false;
  }
  if (stop) return false;
  uint32_t code = 0;
  // `extended` needs a block from a full load: the basic one leaves KMPrintConfigConnectEx
  // unresolved, and this call would go through a null pointer.
  if (extended) {
    uint32_t unused = 0;
    code = Entry<KMPrintConfigConnectExFn>(block, kSyncConnectEx)(
        block->server_type, &block->handle, block->connection, block->second_text, &unused);
  } else {
    code = Entry<KMPrintConfigConnectFn>(block, kSyncConnect)(block->server_type, &block->handle,
                                                              block->connection);
  }
  block->connection[kEnvSyncConnectionBytes - 1] = 0;
  // A zero handle counts as a refusal even with code 0, because Close reads 0 as "no connection".
  // If a handle was set along with an error code it stays in the block, and the Close of the
  // calling flow still gives it back.
  if (code != 0 || block->handle == 0) {
    InstLogLine("server sync: the connection was refused (code %u)", static_cast<unsigned>(code));
    return false;
  }
  // By the Win32 convention the structure states its own size, so the field is set before the call
  // fills the rest.
  block->server_version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  if (Entry<KMClientOSTypeFn>(block, kSyncClientOSType)(block->handle, block->server_type,
                                                        &block->server_version) != 0) {
    InstLogLine("server sync: KMClientOSType failed");
    return false;
  }
  block->server_version.szCSDVersion[127] = 0;
  return true;
}

// Closes a connection that was made: the library's code, 0 without one.
uint32_t Close(InstSyncBlock* block) {
  // The handle is zeroed after the disconnect, so a second Close makes no call and answers 0. That
  // lets the flows call it whether Open succeeded, failed early or failed after connecting.
  if (block->handle == 0) return 0;
  const uint32_t code = Entry<KMPrintConfigDisConnectFn>(block, kSyncDisConnect)(
      block->handle, block->connection, block->server_type);
  block->handle = 0;
  return code;
}

// The server's path of `file_name` for its version (the bidi INI's
// templates: version 5 or later, then platform 1, then the rest).
bool ServerPath(const InstSyncBlock* block, LPCWSTR file_name, LPWSTR out) {
  // The version is tested before the platform: 10.0 takes template 0 on any platform, 4.x on
  // platform 1 takes template 1, and 4.0 on platform 2 takes template 2. Needs the server_version
  // that Open fills. The bidi INI's row serves the private INI as well.
  const InstSyncDescriptor& row = kEnvBidiIniSyncDescriptor;
  size_t which = 2;
  if (block->server_version.dwMajorVersion >= 5) {
    which = 0;
  } else if (block->server_version.dwPlatformId == 1) {
    which = 1;
  }
  return InstFormatSyncTemplate(row.path_templates[which], file_name, out, kInstSyncPathChars) !=
         FALSE;
}

bool EndsWithSeparator(const std::u16string& s) {
  return !s.empty() && (s.back() == u'\\' || s.back() == u'/');
}

// The data directory with a trailing "\".
bool DataFolder(StgContext* ctx, std::u16string* folder) {
  WCHAR dir[kEnvPathChars] = {};
  // A length of 0 is the failure answer; `folder` is left unchanged then.
  if (EnvGetDataDirectory(dir, kEnvPathChars, ctx) == 0) return false;
  *folder = dir;
  if (!EndsWithSeparator(*folder)) *folder += u'\\';
  return true;
}

// Makes only the last component, so the parent has to exist. Trailing separators are cut from a
// copy first, and the caller's text keeps them.
bool MakeFolder(const std::u16string& folder) {
  std::u16string f = folder;
  while (EndsWithSeparator(f)) f.pop_back();
  if (CreateDirectoryW(f.c_str(), nullptr)) return true;
  // CreateDirectoryW also fails for a folder that is there already, which is the normal case on a
  // repeated sync. The attributes tell that case from a plain file of the same name, which is
  // refused.
  const DWORD attributes = GetFileAttributesW(f.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// One file from the server into `local`: the size query, then the
// transfer; a bidi INI of size 0 leaves an empty local file.
bool Download(InstSyncBlock* block, LPCWSTR server, LPCWSTR local, LPCWSTR file_name) {
  // Both paths travel as byte texts in fixed fields of the block; one that does not fit ends the
  // download before the library is called.
  if (!InstSetSyncName(block->server_path, server) || !InstSetSyncName(block->local_path, local)) {
    InstLogLine("server sync: a download path does not fit");
    return false;
  }
  // Only a path that starts with exactly "%Driver%", case included, is asked for together with the
  // server printer's name; for others the library gets null.
  const char* printer =
      StartsWith(block->server_path, kDriverPathPrefix) ? block->server_name_ansi : nullptr;
  uint32_t size = 0;
  if (Entry<KMRegFileGetSizeFn>(block, kSyncRegFileGetSize)(
          block->handle, block->server_type, block->server_path, 1, printer, &size) != 0) {
    InstLogLine("server sync: KMRegFileGetSize failed");
    return false;
  }
  // Checked before the transfer, so a refused size leaves the local file as it was. Exactly 16 MiB
  // (16u << 20 = 16777216 bytes) still passes.
  if (size > kMaxDownloadBytes) {
    InstLogLine("server sync: a download of %u bytes is refused", static_cast<unsigned>(size));
    return false;
  }
  if (size != 0) {
    if (Entry<KMGetDataFileFn>(block, kSyncGetDataFile)(block->handle, block->server_type,
                                                        block->server_path, block->local_path, 0, 0,
                                                        size) != 0) {
      InstLogLine("server sync: KMGetDataFile failed");
      return false;
    }
    return true;
  }
  // For a file other than the bidi INI a size of 0 is a success without a transfer, and nothing is
  // written locally.
  if (WStrICmp(file_name, EnvBidiIni) != 0) return true;
  // OPEN_ALWAYS keeps the contents of a file that exists, so it is the delete that makes the new
  // bidi INI empty and drops the text of an earlier sync.
  DeleteFileW(local);
  HANDLE file =
      CreateFileW(local, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// The printer-data source of the store's read pass: the server printer's
// values through the library. Each value read is held back, not stored:
// the flow stores them all only once it has succeeded.
struct PendingValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> bytes;
};
// `block` is borrowed and has to outlive the reads; `pending` owns copies, so StoreFromServer can
// still use it after the disconnect. The order of the reads is the order of the stores.
struct ProviderState {
  InstSyncBlock* block;
  std::vector<PendingValue> pending;
};

// `user` is the InstSyncBlock that ProviderGet puts into `api.connection`. The unnamed text is
// ignored, because the open handle in the block already identifies the server.
uint32_t ProviderSize(void* user, const char*, const char* printer, const char* key,
                      const char* value_name, uint32_t* size) {
  const auto* block = static_cast<const InstSyncBlock*>(user);
  return Entry<KMGetPrinterDataSizeFn>(block, kSyncGetPrinterDataSize)(
      block->handle, block->server_type, printer, key, value_name, size);
}

uint32_t ProviderRead(void* user, const char*, const char* printer, const char* key,
                      const char* value_name, uint32_t size, void* buffer) {
  const auto* block = static_cast<const InstSyncBlock*>(user);
  return Entry<KMGetPrinterDataFn>(block, kSyncGetPrinterData)(
      block->handle, block->server_type, printer, key, value_name, size, buffer);
}

// Here `user` is the ProviderState, not the block as in ProviderSize and ProviderRead. A value
// that cannot be read is not queued, so the flow's end leaves its printer data alone.
BOOL ProviderGet(void* user, LPCWSTR name, DWORD expected_type, BYTE* data, DWORD size,
                 DWORD* read) {
  auto* state = static_cast<ProviderState*>(user);
  InstServerSyncApi api{};
  api.size = ProviderSize;
  api.read = ProviderRead;
  api.server_kind = nullptr;  // the type travels in the block
  api.printer = state->block->server_name_ansi;
  api.connection = state->block;
  if (!EnvReadServerPrinterData(name, data, size, read, &api)) return FALSE;
  // The bytes are copied because the caller's buffer need not outlive this call. The type stored
  // later is the one the caller expected.
  state->pending.push_back({name, expected_type, std::vector<BYTE>(data, data + size)});
  return TRUE;
}

// The server printer's printer-wide settings into the context; the values
// read wait in `state` for the flow's end.
void RefreshStoreFromServer(ProviderState* state, StgContext* ctx) {
  // EnvReadSettingsFromStore calls back into ProviderGet, which asks the server for each value, so
  // this has to run while the connection is open. `state` fills up as the context does.
  const EnvValueProvider provider{ProviderGet, state};
  EnvReadSettingsFromStore(ctx->printer, ctx, kPrinterWideClass, kEnvReadFromProvider, &provider);
}

// A printer-data value as it was before the flow stored over it.
struct PriorValue {
  std::u16string name;
  // False tells Restore to delete the value rather than write it back.
  bool present = false;
  DWORD type = 0;
  std::vector<BYTE> bytes;
};

PriorValue ReadPrior(HANDLE printer, const std::u16string& name) {
  PriorValue prior{name, false, 0, {}};
  DWORD needed = 0;
  // The first call passes no buffer and only learns the size: a four-byte value answers
  // ERROR_MORE_DATA with `needed` 4, and the second call reads it. A value without data succeeds
  // at once and counts as present with no bytes.
  DWORD rc = GetPrinterDataW(printer, name.c_str(), &prior.type, nullptr, 0, &needed);
  if (rc == ERROR_MORE_DATA && needed != 0) {
    prior.bytes.resize(needed);
    rc = GetPrinterDataW(printer, name.c_str(), &prior.type, prior.bytes.data(), needed, &needed);
  }
  prior.present = rc == ERROR_SUCCESS;
  return prior;
}

// Puts back what can be put back: results are not checked, because the sync has failed already and
// its answer does not change.
void Restore(HANDLE printer, const std::vector<PriorValue>& priors) {
  for (const PriorValue& p : priors) {
    if (p.present) {
      // The const_cast only meets the signature; SetPrinterDataW reads the buffer and does not
      // write to it.
      SetPrinterDataW(printer, p.name.c_str(), p.type, const_cast<BYTE*>(p.bytes.data()),
                      static_cast<DWORD>(p.bytes.size()));
    } else {
      DeletePrinterDataW(printer, p.name.c_str());
    }
  }
}

// The values held back, then the refresh marks: all of them or, when one
// cannot be stored, none (those stored already are put back).
bool StoreFromServer(const ProviderState& state, StgContext* ctx) {
  std::vector<PriorValue> priors;
  for (const PendingValue& v : state.pending) {
    // Read before the store, and listed before it is known whether the store works, so the failing
    // value is put back too. With three values and a failure at the second, `priors` holds two
    // entries and the third value was never touched.
    priors.push_back(ReadPrior(ctx->printer, v.name));
    if (!EnvSetPrinterDataTyped(ctx->printer, v.bytes.data(), static_cast<DWORD>(v.bytes.size()),
                                v.type, v.name.c_str())) {
      // The error code is taken before Restore, whose spooler calls may replace it.
      InstLogLine("server sync: a printer-wide value cannot be stored (error %u)",
                  static_cast<unsigned>(GetLastError()));
      Restore(ctx->printer, priors);
      return false;
    }
  }
  // Noted before the marks are written, so that a failure there can undo the preset mark along
  // with the settings.
  priors.push_back(ReadPrior(ctx->printer, kEnvPresetRefreshValue));
  if (EnvWritePresetRefreshMarkers(ctx)) return true;
  InstLogLine("server sync: the refresh marks cannot be written (error %u)",
              static_cast<unsigned>(GetLastError()));
  Restore(ctx->printer, priors);
  return false;
}

// The row's handler on the downloaded bidi INI, the section named as the
// server names the printer.
// The local paths are the data directory's already: nothing to expand.
bool ApplyBidiIni(const InstSyncBlock* block, StgContext* ctx, LPCWSTR path) {
  InstServerSyncRecord record{};
  WStrCopy(record.section_name, kStgNameChars, std::u16string_view(block->server_name));
  // The handler answers nonzero for success, the opposite of the library's exports, where 0 is
  // success. The record is zero apart from the section name.
  if (kEnvBidiIniSyncDescriptor.callback(path, &record, ctx) != 0) return true;
  InstLogLine("server sync: the downloaded bidi INI could not be applied");
  return false;
}

// Stores the four raw bytes of the integer, the size InstReadVoskerIni asks for when it reads the
// value back.
bool WriteValue(HANDLE printer, LPCWSTR name, uint32_t value) {
  return EnvSetPrinterDataBinary(printer, &value, sizeof(value), name) != FALSE;
}

// The last path component of a server-supplied list path; false for an
// empty, "." or ".." one.
bool ListFileName(const std::u16string& server_path, std::u16string* name) {
  // Callers append the name to a local folder, so no drive or directory part of the server's path
  // is kept. "C:\lists\a.kst" gives "a.kst", a name without separators is taken whole, and
  // "C:\lists\" leaves an empty name and is refused.
  const size_t slash = server_path.find_last_of(u"\\/:");
  *name = slash == std::u16string::npos ? server_path : server_path.substr(slash + 1);
  return !name->empty() && *name != u"." && *name != u"..";
}

// Builds the INI keys of list entries: stem "PresetList", number 12 and tail "Name" give
// "PresetList12Name". The digits are plain ASCII, so widening them one by one is enough.
std::u16string Numbered(LPCWSTR stem, uint32_t n, LPCWSTR tail = u"") {
  std::u16string key = stem;
  for (char c : std::to_string(n)) key += static_cast<char16_t>(c);
  return key + tail;
}

// The lists the server printer's private INI names, each into `folder`.
bool DownloadLists(InstSyncBlock* block, const std::u16string& folder, LPCWSTR ini) {
  const struct {
    LPCWSTR count_key;
    LPCWSTR stem;
    uint32_t limit;
  } lists[] = {{kEnvPresetCountKey, u"PresetList", kEnvPresetLimit},
               {kEnvQualityCountKey, u"QualityList", kEnvQualityLimit}};
  for (const auto& list : lists) {
    const INT count = EnvIniReadInt(block->server_name, list.count_key, 0, ini);
    // The sign is tested before the cast, because -1 as an unsigned number would pass as a huge
    // count. Entries are numbered from 0, and a count above the limit is cut to it.
    for (uint32_t n = 0; count > 0 && n < static_cast<uint32_t>(count) && n < list.limit; ++n) {
      WCHAR value[kEnvPathChars] = {};
      EnvIniReadString(block->server_name, Numbered(list.stem, n).c_str(), u"", value,
                       kEnvPathChars, ini);
      std::u16string name;
      if (!ListFileName(value, &name)) {
        InstLogLine("server sync: a list path without a file name is refused");
        return false;
      }
      // The server is asked for its own full path, while the local copy gets just the last
      // component. A failure stops the remaining entries; files fetched before it stay in the
      // folder.
      if (!Download(block, value, (folder + name).c_str(), name.c_str())) return false;
    }
  }
  return true;
}

// The downloads of the extended sync, in order, stopping at the first
// failure: the bidi INI, the private INI, then the lists it names.
bool DownloadFilesEx(InstSyncBlock* block, StgContext* ctx) {
  WCHAR folder_text[kInstSyncPathChars] = {};
  if (!InstGetSyncDownloadFolder(ctx, folder_text)) return false;
  const std::u16string folder = folder_text;
  if (!MakeFolder(folder)) {
    InstLogLine("server sync: the download folder cannot be made");
    return false;
  }
  const LPCWSTR private_ini = ctx->model->private_ini_name;
  // The cast gives both items the same type, which a braced list in a range-for needs. The private
  // INI has to be on disk when the loop ends, because DownloadLists reads its counts and paths
  // from it.
  for (LPCWSTR file : {static_cast<LPCWSTR>(EnvBidiIni), private_ini}) {
    WCHAR server[kInstSyncPathChars] = {};
    if (!ServerPath(block, file, server)) return false;
    if (!Download(block, server, (folder + file).c_str(), file)) return false;
  }
  return DownloadLists(block, folder, (folder + private_ini).c_str());
}

// The full path of this module's file as the printer's driver names it.
bool ModulePath(StgContext* ctx, std::u16string* path) {
  // The returned block belongs to this function. The path is copied out before StgFreeMem, since
  // the strings of a DRIVER_INFO_3W lie in the memory that is being freed.
  auto* info3 = static_cast<DRIVER_INFO_3W*>(EnvGetPrinterDriverInfo(ctx->printer, 3));
  const bool found =
      info3 != nullptr && info3->pConfigFile != nullptr && info3->pConfigFile[0] != 0;
  if (found) *path = info3->pConfigFile;
  StgFreeMem(info3);
  return found;
}

}  // namespace

BOOL InstLoadSyncLibrary(InstSyncBlock* block, StgContext*) { return Load(block, false); }
BOOL InstLoadSyncLibraryNoContext(InstSyncBlock* block) { return Load(block, false); }
BOOL InstLoadSyncLibraryBasic(InstSyncBlock* block, StgContext*) { return Load(block, true); }

// May be called again, or after a failed load: without a module it does nothing. The entries are
// not cleared, so none may be called afterwards.
void InstFreeSyncLibrary(InstSyncBlock* block) {
  if (block == nullptr || block->module == nullptr) return;
  FreeLibrary(block->module);
  block->module = nullptr;
}

BOOL InstCanSyncWithServer(StgContext* ctx) {
  return ctx != nullptr && EnvIsTerminalServer(ctx->printer) && EnvIsServerSyncEnabled(ctx) ? TRUE
                                                                                            : FALSE;
}

// For callers that have only a printer handle; the enabled check then runs with a null context.
BOOL InstCanSyncWithServerNoContext(HANDLE printer) {
  return EnvIsTerminalServer(printer) && EnvIsServerSyncEnabled(nullptr) ? TRUE : FALSE;
}

namespace {

int SyncBasic(StgContext* ctx) {
  // 0: nothing can be synced; 1: synced already, nothing to do.
  const int state = EnvGetServerSyncState(ctx);
  // States 0 and 1 are already the answers this function gives; only state 2 starts a sync.
  if (state != 2) return state;
  BlockPtr block = NewBlock();
  if (!block || !InstLoadSyncLibraryBasic(block.get(), ctx)) return 0;
  std::u16string data;
  WCHAR server[kInstSyncPathChars] = {};
  // The order matters: ServerPath chooses its template by the server version, which is known only
  // after Open. The chain stops at the first refusal, and the later steps are skipped through
  // `ok`.
  bool ok = Open(block.get(), ctx, false) && DataFolder(ctx, &data) &&
            MakeFolder(data + kDownloadFolder) && ServerPath(block.get(), EnvBidiIni, server);
  const std::u16string local = data + kDownloadFolder + u"\\" + EnvBidiIni;
  ProviderState reads{block.get(), {}};
  // The settings read from the server are taken back when the sync fails.
  const bool bracket = StgBeginChange(ctx) >= 0;
  ok = ok && Download(block.get(), server, local.c_str(), EnvBidiIni);
  if (ok) RefreshStoreFromServer(&reads, ctx);
  // Runs even when `ok` is false, since Open can fail after the connection was made. Its code is
  // ignored here, whereas the extended sync treats it as a failure.
  Close(block.get());
  // Neither step needs the server any more: one works on the local file, the other on the values
  // held back. Printer data is stored last, so a bidi INI that cannot be applied leaves it
  // unchanged.
  ok = ok && ApplyBidiIni(block.get(), ctx, local.c_str()) && StoreFromServer(reads, ctx);
  // 0 keeps the settings read from the server, 1 takes them back. Called only when StgBeginChange
  // accepted the bracket, so that begin and end stay paired.
  if (bracket) StgEndChange(ctx, ok ? 0 : 1);
  block.reset();
  // The connection mark is written last, so it is set only by a sync whose other steps all worked;
  // if the mark itself cannot be stored, the answer is 0.
  return ok && WriteValue(ctx->printer, kEnvServerConnectionValue, 1) ? 1 : 0;
}

int SyncExtended(StgContext* ctx) {
  const int state = EnvGetServerSyncState(ctx);
  if (state != 2) return state;
  BlockPtr block = NewBlock();
  if (!block || !InstLoadSyncLibrary(block.get(), ctx)) return 0;
  ProviderState reads{block.get(), {}};
  // The settings read from the server are taken back when the sync fails.
  const bool bracket = StgBeginChange(ctx) >= 0;
  bool ok = Open(block.get(), ctx, true) && DownloadFilesEx(block.get(), ctx);
  if (ok) RefreshStoreFromServer(&reads, ctx);
  // Called in any case, to give back a connection left by a failed step. A failed disconnect fails
  // the whole sync, and nothing held back is then stored.
  if (Close(block.get()) != 0) {
    InstLogLine("server sync: KMPrintConfigDisConnect failed");
    ok = false;
  }
  std::u16string module;
  // Works after the disconnect because KMSetDevmode takes the server type and printer name, not
  // the handle. The library has to stay loaded until this call is done, so the block is released
  // further down.
  if (ok && (!ModulePath(ctx, &module) || Entry<KMSetDevmodeFn>(block.get(), kSyncSetDevmode)(
                                              block->server_type, ctx->ws->printer_name,
                                              module.c_str(), kConvertExport, 0, 0) != 0)) {
    InstLogLine("server sync: KMSetDevmode failed");
    ok = false;
  }
  ok = ok && StoreFromServer(reads, ctx);
  if (bracket) StgEndChange(ctx, ok ? 0 : 1);
  block.reset();
  if (!ok) return 0;
  WCHAR folder[kInstSyncPathChars] = {};
  if (!InstGetSyncDownloadFolder(ctx, folder)) return 0;
  const std::u16string ini = std::u16string(folder) + ctx->model->private_ini_name;
  // Flag 1 means "downloaded, not yet applied" and is what InstSyncServerConfigOnOpen looks for,
  // together with connection value 1. Each write happens only if the one before it worked, and the
  // INI comes first.
  const bool stored =
      EnvIniWriteString(kInstVoskerSection, kInstVoskerFlagKey, u"1", ini.c_str()) &&
      WriteValue(ctx->printer, kEnvServerConnectionValue, 1) && InstWriteVoskerIni(ctx->printer, 1);
  return stored ? 1 : 0;
}

}  // namespace

int InstSyncServerConfig(StgContext* ctx) {
  const int answer = SyncBasic(ctx);
  UiNoteCall("InstSyncServerConfig -> %d", answer);
  return answer;
}

int InstSyncServerConfigEx(StgContext* ctx) {
  const int answer = SyncExtended(ctx);
  UiNoteCall("InstSyncServerConfigEx -> %d", answer);
  return answer;
}

BOOL InstSyncPullServerDevmode(StgContext* ctx, DEVMODEW* devmode, uint8_t* server_type) {
  if (devmode == nullptr || !InstCanSyncWithServer(ctx)) return FALSE;
  BlockPtr block = NewBlock();
  if (!block || !InstLoadSyncLibrary(block.get(), ctx)) return FALSE;
  bool stop = false;
  const uint8_t type = AskServerType(block.get(), ctx->ws->printer_name, &stop);
  // Reported as soon as it is known, so the caller gets the type even when FALSE follows, for
  // example 17. The returns above leave `*server_type` untouched.
  if (server_type != nullptr) *server_type = block->server_type;
  if (type != kEnvServerType18 || stop || !ServerNameAnsi(block.get())) return FALSE;
  uint32_t unused = 0;
  // Connects directly instead of through Open, because pulling a devmode must not clear the save
  // information and does not need the server's version.
  bool ok = Entry<KMPrintConfigConnectExFn>(block.get(), kSyncConnectEx)(
                block->server_type, &block->handle, block->connection, block->second_text,
                &unused) == 0 &&
            block->handle != 0;
  uint32_t size = 0;
  ok = ok && Entry<KMDevmodeSizeFn>(block.get(), kSyncDevmodeSize)(
                 block->handle, block->server_type, block->server_name_ansi, &size) == 0;
  // Only a devmode of this module's size is taken, straight into the
  // caller's buffer of that size.
  ok = ok && size == StgGetDevmodeSize() &&
       Entry<KMDevmodeFn>(block.get(), kSyncDevmode)(block->handle, block->server_type,
                                                     block->server_name_ansi, size, devmode) == 0;
  // Reached on failures too, so a connection is given back when the size does not match or the
  // devmode cannot be read.
  Close(block.get());
  return ok ? TRUE : FALSE;
}

BOOL InstClearServerSaveInformation(StgContext* ctx) {
  if (!InstCanSyncWithServer(ctx)) return FALSE;
  BlockPtr block = NewBlock();
  if (!block || !InstLoadSyncLibrary(block.get(), ctx)) return FALSE;
  bool stop = false;
  // AskServerType answers 17 for type 19 as well, so only `stop` tells the two apart. A printer no
  // server serves returns without any clear.
  if (AskServerType(block.get(), ctx->ws->printer_name, &stop) == 0 || stop) {
    // Type 19 is cleared too, but does not count as cleared.
    if (stop)
      Entry<KMSaveInformationClearFn>(block.get(), kSyncSaveInformationClear)(ctx->ws->printer_name,
                                                                              block->server_type);
    return FALSE;
  }
  return Entry<KMSaveInformationClearFn>(block.get(), kSyncSaveInformationClear)(
             ctx->ws->printer_name, block->server_type) == 0
             ? TRUE
             : FALSE;
}

// TRUE means the library was asked, not that a server serves the printer; the type in the record
// has to be checked as well. On FALSE the record is left as it was.
BOOL InstQueryServerType(HANDLE printer, LPCWSTR printer_name, InstServerTypeRecord* record) {
  if (record == nullptr || printer_name == nullptr || !InstCanSyncWithServerNoContext(printer))
    return FALSE;
  BlockPtr block = NewBlock();
  if (!block || !InstLoadSyncLibraryNoContext(block.get())) return FALSE;
  // The export is called directly, not through AskServerType, so type 19 reaches the record as it
  // is and is not turned into 17.
  record->server_type = Entry<KMGetServerTypeFn>(block.get(), kSyncGetServerType)(
      printer_name, kEnvSyncServerNameBytes, kEnvSyncSecondTextBytes, block->server_name,
      block->second_text);
  return TRUE;
}

// Only type 17 counts. A printer of type 18 or 19 answers FALSE, as does one whose type cannot be
// asked.
BOOL InstIsServedPrinter(HANDLE printer, LPCWSTR printer_name) {
  InstServerTypeRecord record{};
  const BOOL served =
      InstQueryServerType(printer, printer_name, &record) && record.server_type == kEnvServerType17
          ? TRUE
          : FALSE;
  UiNoteCall("InstIsServedPrinter -> %d", served);
  return served;
}

BOOL InstWriteVoskerConnection(HANDLE printer, uint32_t value) {
  return WriteValue(printer, kEnvServerConnectionValue, value) ? TRUE : FALSE;
}

BOOL InstReadVoskerIni(HANDLE printer, uint32_t* value) {
  return value != nullptr &&
                 EnvGetPrinterDataExact(printer, value, sizeof(*value), kInstVoskerIniValue)
             ? TRUE
             : FALSE;
}

BOOL InstWriteVoskerIni(HANDLE printer, uint32_t value) {
  return WriteValue(printer, kInstVoskerIniValue, value) ? TRUE : FALSE;
}

// Works in place: `out` never passes `i`, so the text can only get shorter. "\\srv\P1:x" becomes
// "srvP1x". A name made only of refused characters ends up empty and still answers TRUE, so
// callers have to test for that.
BOOL InstStripFileNameChars(LPWSTR text, size_t limit) {
  if (text == nullptr) return FALSE;
  // Without a terminator inside `limit` the text is refused unchanged, because the loop below runs
  // until it meets one.
  if (WStrNLen(text, limit) >= limit) return FALSE;
  constexpr char16_t kRefused[] = u"\"*/:<>?\\|";
  size_t out = 0;
  for (size_t i = 0; text[i] != 0; ++i) {
    if (std::u16string_view(kRefused).find(text[i]) == std::u16string_view::npos)
      text[out++] = text[i];
  }
  text[out] = 0;
  return TRUE;
}

// With data directory "D:\data" and printer "\\srv\P1" the result is "D:\data\srvP1\". The
// trailing separator is part of the contract, as callers append file names directly. `folder`
// needs room for kInstSyncPathChars characters and is emptied first, so an early refusal leaves an
// empty text. The folder itself is not created here.
BOOL InstGetSyncDownloadFolder(StgContext* ctx, LPWSTR folder) {
  if (folder == nullptr) return FALSE;
  folder[0] = 0;
  std::u16string data;
  if (ctx == nullptr || ctx->ws == nullptr || !DataFolder(ctx, &data)) return FALSE;
  WCHAR name[kInstSyncPathChars] = {};
  if (!WStrCopy(name, kInstSyncPathChars, std::u16string_view(ctx->ws->printer_name)) ||
      !InstStripFileNameChars(name, kInstSyncPathChars) || name[0] == 0)
    return FALSE;
  const std::u16string path = data + name + u"\\";
  return WStrCopy(folder, kInstSyncPathChars, path) ? TRUE : FALSE;
}

// --- Refresh at sheet open ------------------------------------------------------

namespace {

// Counts read from the downloaded INI are outside input: no more than the
// printer keeps (ten user paper sizes), and no absurd stamp count.
constexpr uint32_t kFreeSizeLimit = 10;
constexpr uint32_t kStampLimit = 255;
constexpr WCHAR kKstVersionKey[] = u"KstVersion";
constexpr WCHAR kFreeSizeCountKey[] = u"FreeSizeCount";
constexpr WCHAR kStampCountKey[] = u"StampCount";
// Settings whose member names key a paper size's and a stamp's section.
constexpr uint32_t kFreeSizeMembers[] = {915, 916, 917, 918, 919};
constexpr uint32_t kStampMembers[] = {117, 935, 936, 937, 938, 939, 940, 941,  942,
                                      943, 944, 118, 945, 946, 947, 948, 949,  950,
                                      951, 952, 929, 930, 931, 932, 933, 1081, 1098};
// Load flags of a downloaded preset and of a quality set.
constexpr uint32_t kPresetLoadFlags = 0x8004;
constexpr uint32_t kQualityLoadFlags = 16;
constexpr DWORD kKeyTextChars = 1024;

struct IniPair {
  LPCWSTR source;
  LPCWSTR target;
};

// One key from the source's section to the target's; `skip_empty` leaves
// an empty value alone. False when the value does not fit or the write
// fails.
bool CopyKey(const IniPair& ini, LPCWSTR from_section, LPCWSTR to_section, LPCWSTR key,
             bool skip_empty) {
  WCHAR value[kKeyTextChars] = {};
  const DWORD n = EnvIniReadString(from_section, key, u"", value, kKeyTextChars, ini.source);
  // A read that fills the buffer cannot be told from a cut one, so 1023 characters are refused and
  // 1022 is the longest value copied.
  if (n >= kKeyTextChars - 1) return false;  // never a cut value
  // Leaves the target's own value in place. Without `skip_empty`, a key that is empty or absent in
  // the source overwrites the target with an empty value.
  if (skip_empty && n == 0) return true;
  return EnvIniWriteString(to_section, key, value, ini.target) != FALSE;
}

// The count key copied into the same section of the target; the count.
uint32_t CopyCount(const IniPair& ini, LPCWSTR from, LPCWSTR to, LPCWSTR key, uint32_t limit) {
  // The result limits the callers' loops: with a limit of 10, a count of 14 answers 10, while 0 or
  // -1 answers 0 before anything is written. A count that could not be copied also answers 0, so
  // no entries follow a count the target lacks.
  const INT count = EnvIniReadInt(from, key, 0, ini.source);
  if (count <= 0) return 0;
  if (!CopyKey(ini, from, to, key, true)) return 0;
  return static_cast<uint32_t>(count) < limit ? static_cast<uint32_t>(count) : limit;
}

// The version key is copied only if the source has one, but members are copied even when empty, so
// old values of the target do not survive beside new ones. Items without a row or member name are
// passed over, and a failed key does not stop the rest.
void CopyMembers(StgContext* ctx, const IniPair& ini, LPCWSTR section, const uint32_t* ids,
                 size_t count) {
  CopyKey(ini, section, section, kKstVersionKey, true);
  for (size_t i = 0; i < count; ++i) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, ids[i]);
    if (row != nullptr && row->side != nullptr && row->side->member != nullptr)
      CopyKey(ini, section, section, row->side->member, false);
  }
}

// Paper sizes and stamps keep their section names, so source and target sections are the same
// here, unlike in CopyList. The counts sit in the section of the language code, and entries are
// numbered from 0.
void CopyPaperAndStamps(StgContext* ctx, const IniPair& ini) {
  const LPCWSTR code = EnvGetLanguageCode(ctx);
  WCHAR section[kEnvPathChars] = {};
  const uint32_t sizes = CopyCount(ini, code, code, kFreeSizeCountKey, kFreeSizeLimit);
  for (uint32_t n = 0; n < sizes; ++n) {
    if (EnvFormatFreeSizeSection(section, kEnvPathChars, static_cast<int>(n), ctx))
      CopyMembers(ctx, ini, section, kFreeSizeMembers, std::size(kFreeSizeMembers));
  }
  const uint32_t stamps = CopyCount(ini, code, code, kStampCountKey, kStampLimit);
  for (uint32_t n = 0; n < stamps; ++n) {
    if (EnvFormatStampSection(section, kEnvPathChars, n, ctx))
      CopyMembers(ctx, ini, section, kStampMembers, std::size(kStampMembers));
  }
}

struct ListKind {
  LPCWSTR count_key;
  LPCWSTR stem;
  uint32_t limit;
  // Does two jobs: it makes CopyList carry the "Comment" key, and it makes StoreListFiles write a
  // preset file rather than a quality file.
  bool comment;
};
constexpr ListKind kPresetLists = {kEnvPresetCountKey, u"PresetList", kEnvPresetLimit, true};
constexpr ListKind kQualityLists = {kEnvQualityCountKey, u"QualityList", kEnvQualityLimit, false};

// One list's count and entries from the server printer's section into
// this printer's list section, each file now in the data directory. The
// count taken; -1 at a path without a file name.
int CopyList(const InstSyncBlock* block, StgContext* ctx, const IniPair& ini,
             const std::u16string& data, const ListKind& kind) {
  const LPCWSTR target = EnvGetListSectionName(ctx);
  const uint32_t count = CopyCount(ini, block->server_name, target, kind.count_key, kind.limit);
  for (uint32_t n = 0; n < count; ++n) {
    const std::u16string key = Numbered(kind.stem, n);
    WCHAR value[kEnvPathChars] = {};
    EnvIniReadString(block->server_name, key.c_str(), u"", value, kEnvPathChars, ini.source);
    std::u16string name;
    // -1 stands apart from 0, which means an empty list and is fine. Entries copied before the
    // refused one stay in the target INI.
    if (!ListFileName(value, &name)) {
      InstLogLine("server sync: a list path without a file name is refused");
      return -1;
    }
    // The server's path becomes one in this machine's data directory: "C:\srv\a.kst" is stored as
    // the data folder followed by "a.kst". The downloaded file is still in the download folder,
    // where StoreListFiles picks it up.
    EnvIniWriteString(target, key.c_str(), (data + name).c_str(), ini.target);
    CopyKey(ini, block->server_name, target, (key + u"Name").c_str(), false);
    if (kind.comment) CopyKey(ini, block->server_name, target, (key + u"Comment").c_str(), false);
  }
  return static_cast<int>(count);
}

// Each list entry's downloaded file loaded under the server printer's
// name and stored into this printer's entry.
void StoreListFiles(const InstSyncBlock* block, StgContext* ctx, const std::u16string& folder,
                    const ListKind& kind, int count, uint32_t flags) {
  const LPCWSTR section = EnvGetListSectionName(ctx);
  const LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  StgWorkspace* ws = ctx->ws;
  for (int n = 0; n < count; ++n) {
    const std::u16string key = Numbered(kind.stem, static_cast<uint32_t>(n));
    WCHAR value[kEnvPathChars] = {};
    // Reads back the entry CopyList wrote, so that has to run first. Only the file name is used,
    // joined to the download folder.
    EnvIniReadString(section, key.c_str(), u"", value, kEnvPathChars, ini);
    std::u16string name;
    if (!ListFileName(value, &name)) continue;
    // The settings file is loaded with the server printer's name in the workspace, so the own name
    // waits in spare_name, whose old content is lost. It has to be back before the write calls
    // below, which store under this printer.
    WStrCopy(ws->spare_name, kStgNameChars, std::u16string_view(ws->printer_name));
    WStrCopy(ws->printer_name, kStgNameChars, std::u16string_view(block->server_name));
    InstLoadSettingsFile(ctx->printer, (folder + name).c_str(), flags, ctx);
    WStrCopy(ws->printer_name, kStgNameChars, std::u16string_view(ws->spare_name));
    if (kind.comment) {
      InstWritePresetFile(ctx, key.c_str());
    } else {
      InstWriteQualityFile(ctx, key.c_str());
    }
  }
}

}  // namespace

// `block` must already hold the server printer's name, because the lists are read from the section
// of that name. No connection is needed: the work is done on files already downloaded.
BOOL InstApplyServerListsOnOpen(InstSyncBlock* block, StgContext* ctx) {
  if (block == nullptr || ctx == nullptr || ctx->ws == nullptr) return FALSE;
  WCHAR folder_text[kInstSyncPathChars] = {};
  std::u16string data;
  if (!InstGetSyncDownloadFolder(ctx, folder_text) || !DataFolder(ctx, &data)) return FALSE;
  const std::u16string folder = folder_text;
  const std::u16string source = folder + ctx->model->private_ini_name;
  const LPCWSTR target = EnvGetPrivateIniPath(ctx);
  if (target == nullptr || target[0] == 0) return FALSE;
  // With the same file on both sides there is nothing to carry over, and the lists count as
  // applied.
  if (WStrICmp(source.c_str(), target) == 0) return TRUE;
  const IniPair ini{source.c_str(), target};
  CopyPaperAndStamps(ctx, ini);
  const int presets = CopyList(block, ctx, ini, data, kPresetLists);
  // A refused preset path skips the quality lists too, and no settings file is loaded after either
  // refusal.
  const int qualities = presets < 0 ? -1 : CopyList(block, ctx, ini, data, kQualityLists);
  if (qualities < 0) return FALSE;
  StgBeginChange(ctx);
  StoreListFiles(block, ctx, folder, kPresetLists, presets, kPresetLoadFlags);
  StoreListFiles(block, ctx, folder, kQualityLists, qualities, kQualityLoadFlags);
  // The context only serves to carry each file from the download folder to its list entry. Ending
  // with 1 takes the loaded settings back, so the open sheet keeps the values it had.
  StgEndChange(ctx, 1);
  return TRUE;
}

BOOL InstSyncServerConfigOnOpen(StgContext* ctx, const PRINTER_INFO_2W* info2,
                                const DRIVER_INFO_3W* info3) {
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  uint16_t stamps = 0;
  if (!InstCompareInstallStamps(ctx->printer, &stamps, info2)) return FALSE;
  // Current stamps pass directly. When only the user's stamp is missing, the upgrade check has to
  // answer 1 first; other stamp states end here.
  if (stamps != kInstStampsCurrent &&
      !(stamps == kInstStampsUserMissing && InstCheckUpgrade(ctx->printer, 0, info2, info3) == 1))
    return FALSE;
  if (!InstCanSyncWithServer(ctx)) return FALSE;
  WCHAR folder_text[kInstSyncPathChars] = {};
  if (!InstGetSyncDownloadFolder(ctx, folder_text)) return FALSE;
  const std::u16string folder = folder_text;
  const std::u16string ini = folder + ctx->model->private_ini_name;
  // 0 means nothing was downloaded, 1 downloaded and waiting, 2 applied.
  const INT flag = EnvIniReadInt(kInstVoskerSection, kInstVoskerFlagKey, 0, ini.c_str());
  HANDLE printer = ctx->printer;
  uint32_t connection = 0;
  // The printer lacks the connection mark, but the downloaded INI may show that a sync took place;
  // the printer data is then rebuilt from it. With flag 2 both values are written and the function
  // returns, as nothing waits to be applied; with flag 1 it goes on.
  if (!EnvGetServerConnectionFlag(printer, &connection, ctx) || connection != 1) {
    if (flag != 0) {
      InstWriteVoskerConnection(printer, 1);
      InstWriteVoskerIni(printer, static_cast<uint32_t>(flag));
    }
    if (flag != 1) return FALSE;
  }
  uint32_t mirrored = 0;
  // Brings the printer-data copy of the flag in line with the INI when it is missing or 0; another
  // value is kept.
  if ((!InstReadVoskerIni(printer, &mirrored) || mirrored == 0) && flag != 0)
    InstWriteVoskerIni(printer, static_cast<uint32_t>(flag));
  if (flag != 1) return FALSE;
  BlockPtr block = NewBlock();
  if (!block || !InstLoadSyncLibrary(block.get(), ctx)) return FALSE;
  bool stop = false;
  // The library is asked only for the type and the server printer's name, which names the sections
  // to read; no connection is opened. The name has to be in the block before the lists are
  // applied.
  if (AskServerType(block.get(), ctx->ws->printer_name, &stop) == 0 ||
      !ServerNameAnsi(block.get()) || !InstApplyServerListsOnOpen(block.get(), ctx))
    return FALSE;
  const std::u16string bidi = folder + EnvBidiIni;
  if (!ApplyBidiIni(block.get(), ctx, bidi.c_str())) return FALSE;
  block.reset();
  // Set to 2 only after lists and bidi INI are in place. A failure before this leaves 1 in the
  // INI, so a later open applies everything again.
  return InstWriteVoskerIni(printer, 2) &&
                 EnvIniWriteString(kInstVoskerSection, kInstVoskerFlagKey, u"2", ini.c_str())
             ? TRUE
             : FALSE;
}
