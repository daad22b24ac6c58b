/*
 * Finds out what a printer is called, which driver it uses and whether it is a server connection,
 * by asking the spooler and keeping the answers in the context's workspace. The getters look at
 * their workspace field first and read a printer record only when it is still unset.
 * EnvCachePrinterInfo then fills the unset fields from that one record, so a single read can serve
 * several getters. Records come from ReadBlock and are freed by the function that read them,
 * whereas records supplied by a caller are left alone.
 */
#include "common/env/printer_names.h"

#include <string_view>

#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"

namespace {

// Returned when there is no workspace, so the name getters give a readable string and not null.
constexpr WCHAR kEmpty[] = u"";
constexpr WCHAR kClusterPrefix[] = u"\\\\CSR|";
constexpr size_t kClusterPrefixChars = 6;
// DsSpooler texts are read into buffers of this many bytes.
constexpr DWORD kDsBufferBytes = 260;
// No spooler name is longer; a scan stops here.
constexpr size_t kMaxNameScan = 32767;

// The spooler's two-call protocol: a size probe that must fail with
// ERROR_INSUFFICIENT_BUFFER, then the real call into a zero-filled block.
template <typename Call>
void* ReadBlock(Call call) {
  DWORD needed = 0;
  // The last error has to be read directly after the probe, before another call can change it. A
  // probe that succeeds has no size to offer and counts as a failure too.
  if (call(nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) {
    return nullptr;
  }
  void* block = StgAllocZero(needed);
  if (block == nullptr) return nullptr;
  DWORD again = 0;
  // The record may have grown since the probe, in which case this call fails and the block is
  // released. On success the block belongs to the caller, who frees it with StgFreeMem.
  if (!call(static_cast<LPBYTE>(block), needed, &again)) {
    StgFreeMem(block);
    return nullptr;
  }
  return block;
}

PRINTER_INFO_2W* ReadPrinter2(HANDLE printer) {
  return static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(printer, 2));
}

// A DsSpooler text of the printer. The value is read into 260 bytes as the
// spooler is asked to; a value that fills them is not trusted to carry its
// terminator, so one is kept behind the buffer.
bool ReadDsText(HANDLE printer, LPCWSTR value, WCHAR (&text)[kDsBufferBytes / 2 + 1]) {
  // The array has 131 characters and the spooler is offered 130 of them (260 bytes), so index 130
  // is always free for the terminator.
  for (WCHAR& c : text) c = 0;
  DWORD type = 0;
  DWORD needed = 0;
  const DWORD rc = GetPrinterDataExW(printer, kEnvDsSpoolerKey, value, &type,
                                     reinterpret_cast<LPBYTE>(text), kDsBufferBytes, &needed);
  if (rc != ERROR_SUCCESS) {
    text[0] = 0;
    return false;
  }
  text[kDsBufferBytes / 2] = 0;
  // An empty text counts as missing, so callers do not build a name with an empty part.
  return text[0] != 0;
}

// "\\" + server + "\" + printer into name when it fits cch characters.
bool ComposeConnection(LPWSTR name, size_t cch, std::u16string_view server,
                       std::u16string_view printer) {
  // The 3 covers the two leading backslashes and the separator, and >= leaves room for the
  // terminator. "SRV1" and "Laser" make 12 characters and need cch of at least 13. When it does
  // not fit, name stays unchanged.
  if (server.size() + printer.size() + 3 >= cch) return false;
  std::u16string built = u"\\\\";
  built.append(server);
  built.push_back(u'\\');
  built.append(printer);
  return WStrCopy(name, cch, built);
}

// Copies src into an empty workspace field.
void FillField(WCHAR (&field)[kStgNameChars], LPCWSTR src) {
  // The first value wins: a field that is already filled is not overwritten by a later record.
  if (field[0] == 0 && src != nullptr) WStrCopy(field, kStgNameChars, src);
}

StgWorkspace* Ws(StgContext* ctx) { return ctx != nullptr ? ctx->ws : nullptr; }

}  // namespace

// The texts of the record lie inside the returned block, so its string pointers end with it and
// must be copied before the block is freed.
void* EnvGetPrinterInfo(HANDLE printer, DWORD level) {
  return ReadBlock([&](LPBYTE buffer, DWORD cb, LPDWORD needed) {
    return GetPrinterW(printer, level, buffer, cb, needed);
  });
}

void* EnvGetPrinterDriverInfo(HANDLE printer, DWORD level) {
  return ReadBlock([&](LPBYTE buffer, DWORD cb, LPDWORD needed) {
    // The null environment asks for the driver of the caller's own environment.
    return GetPrinterDriverW(printer, nullptr, level, buffer, cb, needed);
  });
}

void EnvCachePrinterInfo(const PRINTER_INFO_2W* info, StgContext* ctx) {
  StgWorkspace* ws = Ws(ctx);
  if (info == nullptr || ws == nullptr) return;
  // Three states: 0 not yet known, 1 a server connection, 2 none.
  if (ws->server_connection == 0) ws->server_connection = info->pServerName != nullptr ? 1 : 2;
  if (ws->printer_name[0] == 0 && info->pPrinterName != nullptr) {
    WStrCopy(ws->printer_name, kStgNameChars, info->pPrinterName);
    // Only printer_name is normalized. The raw field filled below keeps the spooler's own
    // spelling, so the two can differ for a connection.
    EnvNormalizeConnectionName(ctx->printer, ws->printer_name, kStgNameChars);
  }
  FillField(ws->driver_name, info->pDriverName);
  // A separate flag is needed because 0 is a possible attribute word and cannot mean "unknown".
  if (!ws->attributes_known) {
    ws->attributes = info->Attributes;
    ws->attributes_known = TRUE;
  }
  FillField(ws->raw_printer_name, info->pPrinterName);
}

LPCWSTR EnvGetPrinterNameEx(StgContext* ctx, const PRINTER_INFO_2W* info) {
  StgWorkspace* ws = Ws(ctx);
  if (ws == nullptr) return kEmpty;
  if (ws->printer_name[0] == 0) {
    // A record is read only when the caller brought none, so the free below never touches the
    // caller's record.
    PRINTER_INFO_2W* read = info == nullptr ? ReadPrinter2(ctx->printer) : nullptr;
    const PRINTER_INFO_2W* rec = info != nullptr ? info : read;
    if (rec != nullptr && rec->pPrinterName != nullptr) EnvCachePrinterInfo(rec, ctx);
    StgFreeMem(read);
  }
  return ws->printer_name;
}

LPCWSTR EnvGetPrinterName(StgContext* ctx) { return EnvGetPrinterNameEx(ctx, nullptr); }

LPCWSTR EnvGetRawPrinterName(StgContext* ctx) {
  StgWorkspace* ws = Ws(ctx);
  if (ws == nullptr) return kEmpty;
  if (ws->raw_printer_name[0] == 0) {
    PRINTER_INFO_2W* read = ReadPrinter2(ctx->printer);
    if (read != nullptr && read->pPrinterName != nullptr) EnvCachePrinterInfo(read, ctx);
    StgFreeMem(read);
  }
  return ws->raw_printer_name;
}

LPWSTR EnvBuildConnectionName(HANDLE printer, LPWSTR buffer, size_t cch,
                              const PRINTER_INFO_2W* info) {
  if (buffer == nullptr) return nullptr;
  PRINTER_INFO_2W* read = info == nullptr ? ReadPrinter2(printer) : nullptr;
  const PRINTER_INFO_2W* rec = info != nullptr ? info : read;
  if (rec == nullptr || rec->pPrinterName == nullptr) {
    StgFreeMem(read);
    return nullptr;
  }
  // This is a view into the record, so the record must not be freed until the node has been used.
  std::u16string_view name(rec->pPrinterName, WStrNLen(rec->pPrinterName, kMaxNameScan));
  if (rec->pServerName != nullptr && name.size() >= kClusterPrefixChars &&
      WStrNICmp(rec->pPrinterName, kClusterPrefix, kClusterPrefixChars) == 0 &&
      EnvIsVistaOrLater()) {
    // The node is the text behind the first "|" up to the next "\".
    const size_t bar = name.find(u'|');
    // The search starts behind the bar, as the leading backslashes would match otherwise. In
    // "\\CSR|NODE1\Queue" the bar is at 5 and the slash at 11, which gives the 5 characters
    // "NODE1".
    const size_t slash = name.find(u'\\', bar + 1);
    WCHAR ds_printer[kDsBufferBytes / 2 + 1];
    if (slash != std::u16string_view::npos) {
      std::u16string_view node = name.substr(bar + 1, slash - bar - 1);
      if (!node.empty() && ReadDsText(printer, kEnvPrinterNameValue, ds_printer)) {
        ComposeConnection(buffer, cch, node, ds_printer);
      }
    }
  }
  StgFreeMem(read);
  // The buffer is returned even when nothing was composed, and its contents are then unchanged.
  // Null means only that there was no buffer or no usable record, so callers test the text as
  // well.
  return buffer;
}

LPWSTR EnvGetConnectionNameOrPrinter(HANDLE printer, LPWSTR buffer, size_t cch,
                                     const PRINTER_INFO_2W* info) {
  if (buffer == nullptr || cch == 0) return buffer;
  // Must be cleared before the build, because an empty buffer afterwards is the sign that the
  // printer has no cluster name and its plain name is to be used.
  buffer[0] = 0;
  PRINTER_INFO_2W* read = info == nullptr ? ReadPrinter2(printer) : nullptr;
  const PRINTER_INFO_2W* rec = info != nullptr ? info : read;
  if (rec != nullptr && EnvBuildConnectionName(printer, buffer, cch, rec) != nullptr &&
      buffer[0] == 0) {
    WStrCopy(buffer, cch, rec->pPrinterName);
  }
  StgFreeMem(read);
  return buffer;
}

LPCWSTR EnvGetConnectionName(StgContext* ctx) {
  StgWorkspace* ws = Ws(ctx);
  if (ws == nullptr) return kEmpty;
  if (ws->connection_name[0] != 0) return ws->connection_name;
  if (EnvBuildConnectionName(ctx->printer, ws->connection_name, kStgNameChars,
                             ws->supplied_printer) == nullptr) {
    return ws->connection_name;  // no printer record: stays empty
  }
  // Still empty here means an ordinary printer. The field is left empty, so the next call tries
  // the build again before falling back to the raw name.
  if (ws->connection_name[0] != 0) return ws->connection_name;
  return EnvGetRawPrinterName(ctx);
}

void EnvNormalizeConnectionName(HANDLE printer, LPWSTR name, size_t cch) {
  if (name == nullptr || cch == 0 || name[0] != u'\\' || name[1] != u'\\') return;
  if (!EnvIsVistaOrLater()) return;
  WCHAR server[kDsBufferBytes / 2 + 1];
  WCHAR queue[kDsBufferBytes / 2 + 1];
  // Both texts are fetched before name is touched, so a missing one leaves it as it was. With the
  // texts "PRINT01" and "Laser", the name becomes "\\PRINT01\Laser".
  if (!ReadDsText(printer, kEnvShortServerNameValue, server)) return;
  if (!ReadDsText(printer, kEnvPrinterNameValue, queue)) return;
  ComposeConnection(name, cch, server, queue);
}

LPCWSTR EnvGetDriverName(StgContext* ctx) {
  StgWorkspace* ws = Ws(ctx);
  if (ws == nullptr) return kEmpty;
  if (ws->driver_name[0] == 0) {
    // A record supplied with the workspace takes precedence and spares the call to the spooler.
    PRINTER_INFO_2W* read = ws->supplied_printer == nullptr ? ReadPrinter2(ctx->printer) : nullptr;
    const PRINTER_INFO_2W* rec = ws->supplied_printer != nullptr ? ws->supplied_printer : read;
    if (rec != nullptr && rec->pDriverName != nullptr) EnvCachePrinterInfo(rec, ctx);
    StgFreeMem(read);
  }
  // The model's default is stored in the same field, so later calls return it without asking the
  // spooler again.
  if (ws->driver_name[0] == 0 && ctx->model != nullptr &&
      ctx->model->default_driver_name != nullptr) {
    WStrCopy(ws->driver_name, kStgNameChars, ctx->model->default_driver_name);
  }
  return ws->driver_name;
}

BOOL EnvTestPrinterAttributes(DWORD mask, StgContext* ctx) {
  StgWorkspace* ws = Ws(ctx);
  if (ws == nullptr) return FALSE;
  if (!ws->attributes_known) {
    PRINTER_INFO_2W* read = ReadPrinter2(ctx->printer);
    // A failed read is not remembered, so the next call asks the spooler again.
    if (read == nullptr) return FALSE;
    ws->attributes = read->Attributes;
    ws->attributes_known = TRUE;
    EnvCachePrinterInfo(read, ctx);
    StgFreeMem(read);
  }
  // One common bit is enough: mask 3 against attributes 2 gives TRUE.
  return (mask & ws->attributes) != 0 ? TRUE : FALSE;
}

BOOL EnvIsBidiEnabled(StgContext* ctx) {
  return EnvTestPrinterAttributes(PRINTER_ATTRIBUTE_ENABLE_BIDI, ctx);
}

BOOL EnvIsServerConnection(StgContext* ctx) {
  StgWorkspace* ws = Ws(ctx);
  if (ws == nullptr) return FALSE;
  if (ws->server_connection == 0) {
    PRINTER_INFO_2W* read = ReadPrinter2(ctx->printer);
    if (read == nullptr) {
      // Here a failed read is remembered as "no connection", so later calls do not repeat it.
      ws->server_connection = 2;
    } else {
      EnvCachePrinterInfo(read, ctx);
      ws->server_connection = read->pServerName != nullptr ? 1 : 2;
      StgFreeMem(read);
    }
  }
  return ws->server_connection == 1 ? TRUE : FALSE;
}

BOOL EnvIsServerConnectionByPrinter(HANDLE printer) {
  PRINTER_INFO_2W* read = ReadPrinter2(printer);
  // A failed read arrives as null and gives FALSE. The test must run before the free, since it
  // looks into the record.
  const BOOL yes = EnvIsServerConnectionInfo(read);
  StgFreeMem(read);
  return yes;
}

BOOL EnvIsServerConnectionInfo(const PRINTER_INFO_2W* info) {
  return info != nullptr && info->pServerName != nullptr ? TRUE : FALSE;
}
