// Suggestions for a mistyped name: the known name closest to it.
#ifndef TOOLS_CORE_DID_YOU_MEAN_H_
#define TOOLS_CORE_DID_YOU_MEAN_H_

#include <string>
#include <string_view>
#include <vector>

namespace tavo_cli {

// The candidate closest to `word` when it is close enough to be the name
// meant: case is ignored, and the edit distance (insertions, deletions,
// replacements and swaps of neighbours) may be at most a quarter of the
// word's length (at least 1, at most 3). The first of equally close names
// wins; an exact match is no suggestion. Empty when none is close.
std::string ClosestName(std::string_view word, const std::vector<std::string_view>& candidates);

// " (did you mean NAME?)" for ClosestName's answer, or empty.
std::string DidYouMean(std::string_view word, const std::vector<std::string_view>& candidates);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_DID_YOU_MEAN_H_
