// The printer description parser: finds the driver data file, reads its
// text statement by statement and builds the parse tree (desc_parse_tree.h).
//
// The compile is tolerant: a statement that is invalid, unknown, names
// something unknown or cannot be stored is dropped (and recorded in the
// tree's `drops` with its line and reason) and the parse goes on. Only a
// file that cannot be mapped or a statement buffer that cannot grow fails
// the parse. The text is outside input: the reader never reads beyond the
// bytes it was given.
#ifndef COMMON_DSC_DESC_PARSER_H_
#define COMMON_DSC_DESC_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/dsc/desc_parse_tree.h"
#include "platform/base/win_types.h"

// Reader result codes.
inline constexpr int kDscReadStatement = 0;  // a statement was read
inline constexpr int kDscReadEnd = 1;        // the end of the text
inline constexpr int kDscReadInvalid = 3;    // the statement is invalid
inline constexpr int kDscReadNoMemory = 4;   // a buffer failed to grow

// Reads statements from a byte range that the caller keeps alive. The ANSI
// code page (for lead bytes) is taken when the reader is made.
class DscTextReader {
 public:
  DscTextReader(const BYTE* data, size_t size);

  // Reads the next statement into `st` (cleared first). On kDscReadInvalid
  // `*reason` tells why, and reading resumes after the offending byte. On
  // kDscReadEnd `*reason` is non-empty when the end of the text cut a line
  // that is not blank (a started statement, a comment): the text was cut.
  int Read(DscStatement& st, std::string* reason);

 private:
  int Next();
  int Peek() const { return pos_ < size_ ? data_[pos_] : -1; }
  // Reads past the next line end; false when the end of the data came
  // first and the line (`printed`: its bytes before) held more than blanks.
  bool SkipLine(bool printed);
  void SkipBlanks();
  bool IsLead(int c) const;

  const BYTE* data_;
  size_t size_;
  size_t pos_ = 0;
  uint32_t line_ = 1;
  UINT code_page_;
};

// The driver data file of the printer, as a new GlobalAlloc'ed UTF-16 path
// that the caller frees with GlobalFree; null (last error set) when the
// spooler does not give one.
WCHAR* DscGetDataFileName(HANDLE printer);

// Parses the file at `path`. Null when it cannot be mapped (last error of
// the mapping) or memory runs out (ERROR_NOT_ENOUGH_MEMORY). Free the tree
// with DscFreeParseTree.
DscParseTree* DscParseDescription(LPCWSTR path);
// Parses a text held in memory; the same rules as a mapped file.
DscParseTree* DscParseText(const BYTE* data, size_t size);
void DscFreeParseTree(DscParseTree* tree);

// Reads statements up to the first FileVersion and copies its value as the
// FileVersion statement does into `buffer` (15 units or more). Always 1;
// without a mappable file or a FileVersion the buffer keeps its contents.
int DscReadFileVersion(LPCWSTR path, WCHAR* buffer);

// Hands a statement to its handler: 0 when taken, 3 when not (the reason is
// added to the tree's drops).
int DscDispatchStatement(DscParser& parser, DscStatement& st);

// --- Value readers, from the value's read position -------------------------

// Passes blanks and line ends, drops one leading "*", and returns the run up
// to the next delimiter, which is consumed; *delimiter gets it (-1 at the
// end of the value).
std::string DscReadWord(DscTextBuffer& value, int* delimiter = nullptr);
// Passes blanks and line ends, then reads an optional "-" and decimal digits
// (saturating at the 32-bit limits). *after gets the byte after the number,
// which is not consumed (-1 at the end); *digits whether any digit was read.
int32_t DscReadInt(DscTextBuffer& value, int* after = nullptr, bool* digits = nullptr);
// The next quoted string: line ends dropped, "%" and a byte give the byte,
// "<hex digits>" gives a byte per digit pair. False when there is no quoted
// string or it is empty.
bool DscReadQuoted(DscTextBuffer& value, std::string* text);
// As DscReadQuoted, converted from the ANSI code page.
bool DscReadQuotedWide(DscTextBuffer& value, std::u16string* text);
// Moves past the next `c`; false (at the end) when there is none.
bool DscSkipPast(DscTextBuffer& value, char c);

#endif  // COMMON_DSC_DESC_PARSER_H_
