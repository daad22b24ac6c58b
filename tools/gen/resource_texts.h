// A table of translated texts applied to a resource source's dialogs: the
// Japanese library compiles the English page templates with their captions
// and control texts swapped, so the layout is written once.
//
// The table is UTF-8 text, one entry a line, '#' starting a comment line:
//
//   "ENGLISH" "TRANSLATION"
//
// with the escapes of the resource source (\n \t \\ \"). Each English text
// appears once.
//
// Applying it to a source replaces the quoted text of every DIALOG,
// CONTROL, POPUP and MENUITEM line whose text has an entry. It is an error
// when a shown text (a caption, a menu's, or a control's laid out visible:
// not "NOT WS_VISIBLE" and not of size 0) has no entry, when a translated label is wider than its
// control, and when an entry is used by no line (stale). Errors read
// "FILE:LINE: message", all of them reported, not only the first.
#ifndef TOOLS_GEN_RESOURCE_TEXTS_H_
#define TOOLS_GEN_RESOURCE_TEXTS_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavo_gen {

struct TextEntry {
  std::string translation;
  int line = 0;
  bool used = false;
};

struct TextTable {
  std::string file;
  std::map<std::string, TextEntry> entries;  // by English text, unescaped
};

// Reads the table `text` of `file` into `table`; false with the errors in
// `errors`.
bool ReadTextTable(std::string_view text, const std::string& file, TextTable* table,
                   std::vector<std::string>* errors);

// The width of `text` in the templates' 8-point dialog font, in dialog
// units: about 8 for a full-width character, 4 for any other; an
// accelerator's '&' is not drawn.
int TextWidthDlu(std::string_view text);

// Writes `source` (of `file`) with the table's texts into `out`, line for
// line so the compiler's line numbers still point into `file`; marks the
// entries used. False with the errors in `errors`.
bool ApplyTextTable(std::string_view source, const std::string& file, TextTable* table,
                    std::string* out, std::vector<std::string>* errors);

// The errors of the entries no source used.
void ReportStaleEntries(const TextTable& table, std::vector<std::string>* errors);

}  // namespace tavo_gen

#endif  // TOOLS_GEN_RESOURCE_TEXTS_H_
