// A generated printer description of a real office printer's size, at a
// scale factor, written both as a driver data file and as the equivalent
// PPD, so that the description compiler and a PPD library can be timed on
// the same content.
//
// At scale 1: 159 PickOne members (1,217 options, each member with an
// option command) and a paper member of 40 papers with their sizes and
// printable areas; 1,808 one-comparison Judges ("member == option") and 255
// Judges that combine them by name; 150 Item rows and one Exclusive of 150
// rows. Every count grows with the scale; members and papers stop at the
// item table's vocabulary (the identifiers that name a setting and fit a PPD
// keyword, the paper size names), so at the larger scales members hold more
// options instead.
//
// The PPD says the same: one OpenUI per member and for PageSize with an
// ImageableArea and PaperDimension per paper, an invocation per option, and
// one UIConstraints line per one-comparison Judge: "*A x *B y" when its
// combining Judge disables option y of B through an Item row, "*A x *B" when
// it disables the member B through the Exclusive row itself.
//
// Everything is deterministic: the same scale gives the same texts.
#ifndef BENCH_DESC_GEN_H_
#define BENCH_DESC_GEN_H_

#include <cstddef>
#include <string>
#include <vector>

namespace tavo_bench {

struct GenMember {
  std::string name;                  // identifier of a setting
  std::vector<std::string> options;  // value names, distinct value codes
};

struct GenPaper {
  std::string name;  // paper size value name
  int width;         // 0.1 mm
  int length;
};

// "member == option": a one-comparison Judge.
struct GenComparison {
  size_t member;
  size_t option;
};

// One Exclusive row with its Item: the row's member, the option its Item row
// disables, the combining Judge of that Item row, and the combining Judge
// that disables the whole member (none for the later rows).
struct GenRule {
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t member;
  size_t option;
  size_t item_group;
  size_t member_group;
};

struct GenDescription {
  int scale = 0;
  std::vector<GenMember> members;
  std::string paper_member;
  std::vector<GenPaper> papers;
  std::vector<GenComparison> comparisons;  // Judge i + 1
  // Combining Judges: indexes into `comparisons`, ORed in order.
  std::vector<std::vector<size_t>> groups;
  std::vector<GenRule> rules;

  size_t OptionCount() const;
};

// The content at `scale` (1 or more).
GenDescription MakeDescription(int scale);

// The driver data file's text (FileVersion 7.70, the demo model's).
std::string DescriptionText(const GenDescription& d);

// The equivalent PPD.
std::string PpdText(const GenDescription& d);

}  // namespace tavo_bench

#endif  // BENCH_DESC_GEN_H_
