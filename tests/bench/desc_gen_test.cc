// The benchmark's generated description: it compiles whole (nothing
// dropped), it holds what it promises at each scale, and its PPD says the
// same in the same counts.
#include "bench/desc_gen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "common/dsc/desc_parser.h"
#include "common/dsc/image.h"
#include "common/stg/item_table.h"
#include "platform/base/memory.h"

namespace {

using tavo_bench::GenDescription;

// Lines of `text` that start with `prefix`.
size_t CountLines(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.compare(0, prefix.size(), prefix) == 0;
  return n;
}

TEST(DescGen, CountsGrowWithTheScaleUpToTheVocabulary) {
  struct Case {
    int scale;
    size_t members, options, papers, comparisons, groups, rules;
  };
  // Members stop at the identifiers that name a setting; options do not.
  const GenDescription largest = tavo_bench::MakeDescription(16);
  const Case kCases[] = {
      {1, 159, 1217, 40, 1808, 255, 150},
      {2, 318, 2434, 80, 3616, 510, 300},
      {16, largest.members.size(), 1217 * 16, largest.papers.size(), 1808 * 16, 255 * 16, 150 * 16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scale);
    const GenDescription d = c.scale == 16 ? largest : tavo_bench::MakeDescription(c.scale);
    EXPECT_EQ(d.members.size(), c.members);
    EXPECT_EQ(d.OptionCount(), c.options);
    EXPECT_EQ(d.papers.size(), c.papers);
    EXPECT_EQ(d.comparisons.size(), c.comparisons);
    EXPECT_EQ(d.groups.size(), c.groups);
    EXPECT_EQ(d.rules.size(), c.rules);
  }
  EXPECT_LT(largest.members.size(), 159u * 16);
  EXPECT_GT(largest.members.size(), 159u * 2);
  EXPECT_LT(largest.papers.size(), 40u * 16);
  // Options of one member have distinct value codes, so none is dropped.
  for (const tavo_bench::GenMember& m : largest.members) {
    std::set<uint16_t> codes;
    for (const std::string& o : m.options) codes.insert(StgFindSymbolByName(o.c_str())->value);
    ASSERT_EQ(codes.size(), m.options.size()) << m.name;
  }
}

// A PPD keyword or option keyword is at most 40 characters ("*Default"
// and a member's name included), or the PPD is refused.
TEST(DescGen, PpdNamesFitTheirLimit) {
  std::istringstream in(tavo_bench::PpdText(tavo_bench::MakeDescription(16)));
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] != '*' || line.compare(0, 2, "*%") == 0) continue;
    ++lines;
    const size_t keyword_end = line.find_first_of(" :");
    ASSERT_LE(keyword_end - 1, 40u) << line;
    if (line[keyword_end] != ' ') continue;
    const size_t option_end = line.find_first_of("/:", keyword_end + 1);
    ASSERT_LE(option_end - keyword_end - 1, 40u) << line;
  }
  EXPECT_GT(lines, 1808u * 16);
}

TEST(DescGen, DescriptionCompilesWholeAndMatchesThePpd) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const GenDescription d = tavo_bench::MakeDescription(scale);
    const std::string text = tavo_bench::DescriptionText(d);
    EXPECT_EQ(text, tavo_bench::DescriptionText(tavo_bench::MakeDescription(scale)));
    DscParseTree* tree = DscParseText(reinterpret_cast<const BYTE*>(text.data()), text.size());
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->drops.empty())
        << "line " << tree->drops.front().line << ": " << tree->drops.front().reason;
    EXPECT_EQ(tree->node_count, d.members.size() + 1);
    EXPECT_EQ(tree->option_count, d.OptionCount() + d.papers.size());
    EXPECT_EQ(tree->judges.count, d.comparisons.size() + d.groups.size());
    EXPECT_EQ(tree->items.count, d.rules.size());
    EXPECT_EQ(tree->exclusives.count, d.rules.size());
    EXPECT_EQ(std::memcmp(tree->header.file_version, u"7.70", 10), 0);
    size_t size = 0;
    BYTE* image = DscBuildImage(*tree, &size);
    DscFreeParseTree(tree);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(DscFixupImage(image, size), nullptr);
    GlobalFree(image);

    const std::string ppd = tavo_bench::PpdText(d);
    EXPECT_EQ(CountLines(ppd, "*OpenUI "), d.members.size() + 1);
    EXPECT_EQ(CountLines(ppd, "*UIConstraints: "), d.comparisons.size());
    EXPECT_EQ(CountLines(ppd, "*PageSize "), d.papers.size());
    EXPECT_EQ(CountLines(ppd, "*PaperDimension "), d.papers.size());
    size_t choices = 0;
    for (const tavo_bench::GenMember& m : d.members) choices += CountLines(ppd, "*" + m.name + " ");
    EXPECT_EQ(choices, d.OptionCount());
  }
}

}  // namespace
