// Driver data files as `tavo desc parse` and `desc compile` read them: the
// parse, and its dropped statements reported in the compiler convention.
//
// The driver itself stays tolerant (it takes what it can and drops the
// rest); the tool reports each drop on standard error as
//   FILE:LINE: dropped: REASON
// followed by " (did you mean NAME?)" when the statement names an unknown
// keyword, member, option or rule name close to a known one.
#ifndef TOOLS_CORE_DESC_DIAGNOSTICS_H_
#define TOOLS_CORE_DESC_DIAGNOSTICS_H_

#include <memory>
#include <string>

#include "common/dsc/desc_parse_tree.h"

namespace tavo_cli {

using ParseTreePtr = std::unique_ptr<DscParseTree, void (*)(DscParseTree*)>;

// Reads and parses a data file. Null with an error text when the file
// cannot be read, is empty (the driver maps the file, and an empty file
// cannot be mapped) or memory runs out.
ParseTreePtr ParseDataFile(const std::string& path, std::string* text, std::string* error);

// Prints one diagnostic line per dropped statement, and one for a member
// the end of the file left open; returns their number.
size_t ReportDrops(const std::string& path, const std::string& text, const DscParseTree& tree);

// Whether the parse left anything to compile: an image with more than its
// header (a description of comments and dropped statements has none).
bool HasContent(const DscParseTree& tree);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_DESC_DIAGNOSTICS_H_
