/*
 * Forwards wait-window calls to the module's operations table and prepares names and paths for the
 * server sync. A path is built in two steps: the template is expanded into a growing string, then
 * a leading drive macro is replaced, and only a result that fits is left in the caller's buffer.
 * The descriptor walk formats each template this way and passes the path to the descriptor's
 * callback, whose zero result stops the walk.
 */
#include "common/env/setup_services.h"

#include <cstring>
#include <string>

#include "common/env/directories.h"
#include "common/stg/module_ops.h"
#include "common/stg/text_convert.h"
#include "platform/base/wstr.h"

namespace {

constexpr WCHAR kSystemDriveMacro[] = u"%SYSTEMDRIVE%";

// The template with "%ws" replaced by the name and "%%" by "%"; false for
// any other directive.
bool Expand(LPCWSTR path_template, LPCWSTR file_name, std::u16string* out) {
  out->clear();
  for (size_t i = 0; path_template[i] != 0; ++i) {
    if (path_template[i] != u'%') {
      out->push_back(path_template[i]);
      continue;
    }
    // The next character is read before the one after it, so a "%" at the very end meets the
    // terminator and is refused without reading past it.
    if (path_template[i + 1] == u'%') {
      out->push_back(u'%');
      ++i;
    } else if (path_template[i + 1] == u'w' && path_template[i + 2] == u's') {
      // The name is appended as it is; a "%" inside it is not taken as a directive.
      out->append(file_name);
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

HWND InstShowWaitWindow(StgContext* ctx, void* state_record) {
  const StgModuleOps& ops = StgGetModuleOps();
  return ops.show_wait_window != nullptr ? ops.show_wait_window(ctx, state_record) : nullptr;
}

void InstCloseWaitWindow(void* state_record, HWND window) {
  const StgModuleOps& ops = StgGetModuleOps();
  if (window != nullptr && ops.close_wait_window != nullptr)
    ops.close_wait_window(state_record, window);
}

BOOL InstSetSyncName(char (&buffer)[kInstSyncNameBytes], LPCWSTR text) {
  std::memset(buffer, 0, sizeof(buffer));
  if (text == nullptr) return FALSE;
  // Every character takes at least one byte: a longer text cannot fit.
  if (WStrNLen(text, kInstSyncNameBytes) >= kInstSyncNameBytes) return FALSE;
  // Room for the widest conversion, so a cut shows as a full buffer.
  char wide[kInstSyncNameBytes * 4] = {};
  if (EnvWideToAnsi(wide, text, static_cast<int>(sizeof(wide))) == nullptr) return FALSE;
  const size_t n = std::strlen(wide);
  // 200 characters of two bytes each pass the length test above but give 400 bytes, and are
  // refused here rather than cut.
  if (n >= kInstSyncNameBytes) return FALSE;
  std::memcpy(buffer, wide, n);
  buffer[n] = 0;
  return TRUE;
}

BOOL InstFormatSyncPath(LPCWSTR path_template, LPCWSTR file_name, LPWSTR out, size_t capacity) {
  if (out == nullptr || capacity == 0) return FALSE;
  out[0] = 0;
  if (path_template == nullptr || file_name == nullptr) return FALSE;
  std::u16string path;
  if (!Expand(path_template, file_name, &path)) return FALSE;
  const size_t macro = WStrLen(kSystemDriveMacro);
  // Compared after expansion, so a template has to spell the macro "%%SYSTEMDRIVE%%"; with single
  // signs Expand refuses "%S".
  if (path.size() >= macro && WStrNICmp(path.c_str(), kSystemDriveMacro, macro) == 0) {
    WCHAR windows[kEnvPathChars] = {};
    const UINT n = EnvGetWindowsDirectory(windows, kEnvPathChars);
    // The drive is "X:" of a drive path; anything else cannot be placed.
    if (n < 2 || n >= kEnvPathChars || windows[1] != u':') return FALSE;
    path.replace(0, macro, std::u16string(windows, 2));
  }
  if (!WStrCopy(out, capacity, path)) {
    // A failed copy must not leave part of a path for a caller that ignores the result.
    out[0] = 0;
    return FALSE;
  }
  return TRUE;
}

BOOL InstFormatSyncTemplate(LPCWSTR path_template, LPCWSTR file_name, LPWSTR out, size_t capacity) {
  if (out == nullptr || capacity == 0) return FALSE;
  out[0] = 0;
  std::u16string path;
  if (path_template == nullptr || file_name == nullptr || !Expand(path_template, file_name, &path))
    return FALSE;
  if (!WStrCopy(out, capacity, path)) {
    out[0] = 0;
    return FALSE;
  }
  return TRUE;
}

BOOL InstWalkSyncDescriptors(const InstSyncDescriptor* const* descriptors, size_t count,
                             InstServerSyncRecord* record, StgContext* ctx) {
  if (descriptors == nullptr) return TRUE;
  for (size_t d = 0; d < count; ++d) {
    const InstSyncDescriptor* descriptor = descriptors[d];
    if (descriptor == nullptr || descriptor->callback == nullptr) continue;
    for (LPCWSTR path_template : descriptor->path_templates) {
      WCHAR path[kEnvPathChars] = {};
      // A null template fails to format and is skipped, so a descriptor may fill fewer than all
      // its slots.
      if (!InstFormatSyncPath(path_template, descriptor->file_name, path, kEnvPathChars)) continue;
      // The path buffer lives for this pass only; a callback that needs the text later has to copy
      // it.
      if (descriptor->callback(path, record, ctx) == 0) return FALSE;
    }
  }
  return TRUE;
}
