// Variants of the reference description for edge cases: each routine
// changes one block or rule of a description text and returns the new
// text. A block is a member's lines from "*OpenUI *NAME" through
// "*CloseUI: *NAME". What a routine cannot find is a test failure (the
// text comes back unchanged), so a variant never silently equals the
// reference.
#ifndef TESTS_SUPPORT_DESC_VARIANT_H_
#define TESTS_SUPPORT_DESC_VARIANT_H_

#include <string>

namespace stg_testing {

// Without the member's block.
std::string DropBlock(const std::string& text, const std::string& member);
// With the first line that starts with `line_start` replaced by `line`.
std::string ReplaceLine(const std::string& text, const std::string& line_start,
                        const std::string& line);
// With `lines` (complete lines, each ending in a line break) added at the
// end, where rules and further blocks may stand.
std::string AddLines(const std::string& text, const std::string& lines);

}  // namespace stg_testing

#endif  // TESTS_SUPPORT_DESC_VARIANT_H_
