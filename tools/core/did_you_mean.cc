/*
 * Finds the known name nearest to a mistyped one by edit distance. ClosestName derives a limit
 * from the word's length, and Distance gives up once that limit cannot be kept.
 */
#include "tools/core/did_you_mean.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace tavo_cli {
namespace {

// The cast matters: tolower is undefined for a negative char other than EOF.
char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edit distance without case, counting a swap of neighbours as one edit;
// anything above `limit` comes back as limit + 1.
size_t Distance(std::string_view a, std::string_view b, size_t limit) {
  const size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  std::vector<size_t> before(m + 1), row(m + 1), current(m + 1);
  for (size_t j = 0; j <= m; ++j) row[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    current[0] = i;
    size_t best = current[0];
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = Fold(a[i - 1]) == Fold(b[j - 1]) ? 0 : 1;
      size_t d = std::min({row[j] + 1, current[j - 1] + 1, row[j - 1] + cost});
      // "Papre" against "Paper" costs 1 here instead of 2 replacements.
      if (i > 1 && j > 1 && Fold(a[i - 1]) == Fold(b[j - 2]) && Fold(a[i - 2]) == Fold(b[j - 1]))
        d = std::min(d, before[j - 2] + 1);
      current[j] = d;
      best = std::min(best, d);
    }
    // Costs never fall from row to row, so no later row can get back under the limit.
    if (best > limit) return limit + 1;
    before.swap(row);
    row.swap(current);
  }
  return std::min(row[m], limit + 1);
}

}  // namespace

std::string ClosestName(std::string_view word, const std::vector<std::string_view>& candidates) {
  if (word.empty()) return "";
  // 5 letters allow 1 edit, 8 allow 2, 12 or more allow 3.
  const size_t limit = std::clamp<size_t>(word.size() / 4, 1, 3);
  std::string_view best;
  size_t best_distance = limit + 1;
  for (std::string_view c : candidates) {
    // This comparison heeds case, so a word wrong only in case has distance 0 and is still
    // suggested.
    if (c == word) return "";
    const size_t d = Distance(word, c, limit);
    if (d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  return std::string(best);
}

std::string DidYouMean(std::string_view word, const std::vector<std::string_view>& candidates) {
  const std::string name = ClosestName(word, candidates);
  return name.empty() ? "" : " (did you mean " + name + "?)";
}

}  // namespace tavo_cli
