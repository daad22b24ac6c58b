/*
 * Builds the option-text table from strings of the printer's help-name library and sends it to the
 * graphics module by an escape. The library is loaded on the first string request, kept in the
 * caller's handle for the next ones and freed before the table is sent. A string that cannot be
 * loaded leaves its row's text empty, and the table is sent all the same.
 */
#include "ui64/entry/ui_document_strings.h"

#include <cstring>

#include "common/env/directories.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/system/module.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/setup/inst_services.h"

namespace {

constexpr OptionTextRow kRowKeys[kUiOptionTextRows] = {
    {731, 15000, {}},
    {733, 15001, {}},
    {735, 15002, {}},
};

// The value is read into 520 bytes: 260 characters.
constexpr size_t kHelpNameChars = 260;

// A bare file name: no folder, drive or parent step.
bool IsBareFileName(LPCWSTR name) {
  if (name == nullptr || name[0] == 0) return false;
  for (LPCWSTR p = name; *p != 0; ++p)
    if (*p == u'\\' || *p == u'/' || *p == u':') return false;
  // Two dots in a row are refused anywhere, so "a..b" fails while "a.b.c" passes.
  for (LPCWSTR p = name; p[0] != 0 && p[1] != 0; ++p)
    if (p[0] == u'.' && p[1] == u'.') return false;
  return true;
}

}  // namespace

HMODULE UiLoadHelpModule(HANDLE printer, HMODULE* module) {
  if (module == nullptr) return nullptr;
  // A failed load leaves the handle null, so the next call tries again.
  if (*module != nullptr) return *module;
  WCHAR name[kHelpNameChars] = {};
  if (!InstReadHelpFileNameData(name, sizeof(name), printer) || !IsBareFileName(name))
    return nullptr;
  // The extension becomes "dll" (added when the name has none).
  LPWSTR dot = nullptr;
  // Ends at the last dot: "a.b.hlp" becomes "a.b.dll".
  for (LPWSTR p = name; *p != 0; ++p)
    if (*p == u'.') dot = p;
  if (dot == nullptr) {
    if (!WStrCat(name, kHelpNameChars, u".")) return nullptr;
    // Points at the dot just added: "abc" becomes "abc." with the dot at index 3.
    dot = name + WStrLen(name) - 1;
  }
  dot[1] = 0;
  if (!WStrCat(name, kHelpNameChars, u"dll")) return nullptr;
  WCHAR path[kEnvPathChars] = {};
  EnvGetDriverDirectoryByPrinter(printer, path);
  // With an empty directory the bare name would be left to the loader's own search order.
  if (path[0] == 0 || !WStrCat(path, kEnvPathChars, name)) return nullptr;
  *module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  return *module;
}

int UiLoadHelpModuleString(HANDLE printer, HMODULE* module, UINT id, LPWSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = 0;
  HMODULE library = UiLoadHelpModule(printer, module);
  return library != nullptr ? LoadStringW(library, id, buffer, size) : 0;
}

void UiFreeModule(HMODULE* module) {
  if (module == nullptr || *module == nullptr) return;
  FreeLibrary(*module);
  *module = nullptr;
}

int UiSendDocumentStrings(HANDLE printer, HDC dc) {
  // The extra row stays zeroed and serves as the end row.
  OptionTextRow table[kUiOptionTextRows + 1] = {};
  HMODULE library = nullptr;
  for (size_t i = 0; i < kUiOptionTextRows; ++i) {
    table[i].option_code = kRowKeys[i].option_code;
    table[i].string_id = kRowKeys[i].string_id;
    UiLoadHelpModuleString(printer, &library, table[i].string_id, table[i].text,
                           static_cast<int>(kOptionTextChars + 1));
  }
  // The texts were copied into the table, so the library is no longer needed.
  UiFreeModule(&library);
  const int answer =
      ExtEscape(dc, static_cast<int>(kOptionTextsEscape), static_cast<int>(sizeof(table)),
                reinterpret_cast<LPCSTR>(table), 0, nullptr);
  UiNoteCall("UiSendDocumentStrings -> %d", answer);
  return answer;
}
