/*
 * Builds an in-memory printer description from the names in the item table, then prints it in two
 * syntaxes. MakeDescription picks members, options and papers first, then rules, and last the
 * comparisons and groups, which refer to the earlier parts by index. DescriptionText and PpdText
 * only read that result, so both texts carry the same members, papers and constraints. No clock or
 * global random state is used, so a scale gives the same content on every run with the same item
 * table.
 */
#include "bench/desc_gen.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>

#include "common/stg/item_table.h"

namespace tavo_bench {
namespace {

// Counts at scale 1, from a real office printer's description.
constexpr size_t kMembers = 159;
// Spread evenly over the members: 1217 over 159 is 7 each with 104 left over, so the first 104
// members get 8 options.
constexpr size_t kOptions = 1217;
constexpr size_t kPapers = 40;
constexpr size_t kComparisons = 1808;
// The first kRules groups serve the Item rows, one each; the other 105 disable whole members for
// the first 105 rules. The indexing needs this to stay between kRules and twice kRules.
constexpr size_t kGroups = 255;
constexpr size_t kRules = 150;

constexpr char kPaperMember[] = "TVX_IDC_PRESET_CHOICE_PAPERSIZE";
// Keeps the paper setting's rows out of the ordinary members and options; PaperVocabulary takes
// exactly these rows instead.
constexpr uint32_t kPaperSetting = 8;
// A PPD keyword or choice is at most 40 characters; a member's name is
// also written after "Default".
constexpr size_t kMaxPpdName = 40;
// "Default" takes 7 characters, which leaves 33 for the member's own name.
constexpr size_t kMaxPpdMember = kMaxPpdName - 7;

// A fixed linear congruential sequence: the same description every time.
class Sequence {
 public:
  // Returns a value from 0 to bound - 1; bound must not be zero. The high bits are used because
  // the low bits of a generator modulo a power of two repeat after short periods.
  size_t Next(size_t bound) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<size_t>((state_ >> 33) % bound);
  }

 private:
  uint64_t state_ = 20240601;
};

bool Fits(const char* name, size_t limit = kMaxPpdName) { return std::strlen(name) <= limit; }

// Keeps the table's order, so a larger scale extends the member list of a smaller one instead of
// reshuffling it.
std::vector<std::string> MemberVocabulary() {
  std::vector<std::string> names;
  for (const StgIdentName& row : kStgIdents)
    if (row.setting_id != 0 && row.setting_id != kPaperSetting && Fits(row.name, kMaxPpdMember))
      names.emplace_back(row.name);
  return names;
}

// Pointers to the table's rows rather than names, because TakeOptions also needs each row's value
// code to reject duplicates. Rows of all settings but the paper size are mixed, so a member's
// options need not belong to its own setting.
std::vector<const StgSymbol*> OptionVocabulary() {
  std::vector<const StgSymbol*> rows;
  for (const StgSymbol& row : kStgValueNames)
    if (row.setting_id != kPaperSetting && Fits(row.name)) rows.push_back(&row);
  return rows;
}

std::vector<std::string> PaperVocabulary() {
  std::vector<std::string> names;
  for (const StgSymbol& row : kStgValueNames)
    if (row.setting_id == kPaperSetting && Fits(row.name)) names.emplace_back(row.name);
  return names;
}

// Options of one member: the next names of the vocabulary whose value codes
// the member does not hold yet (a repeated code would not be added).
std::vector<std::string> TakeOptions(const std::vector<const StgSymbol*>& pool, size_t* cursor,
                                     size_t count) {
  std::vector<std::string> options;
  std::set<uint16_t> codes;
  for (size_t tries = 0; options.size() < count && tries < pool.size(); ++tries) {
    // The cursor is shared by all members and moves on even when a row is rejected, so the next
    // member starts where this one stopped. It wraps at the pool's end, and the bound on tries
    // stops the search after one full round.
    const StgSymbol* row = pool[(*cursor)++ % pool.size()];
    if (codes.insert(row->value).second) options.emplace_back(row->name);
  }
  assert(options.size() == count && "the vocabulary holds enough distinct codes");
  return options;
}

// Parts left out are empty and add nothing. The views may point into temporary strings of the
// call, which live until the call's statement ends; they must not be kept.
void Line(std::string& out, std::string_view a, std::string_view b = {}, std::string_view c = {},
          std::string_view d = {}, std::string_view e = {}, std::string_view f = {}) {
  for (std::string_view part : {a, b, c, d, e, f}) out.append(part);
  out.push_back('\n');
}

std::string Num(size_t n) { return std::to_string(n); }

// The display text of a paper: its name after the setting's prefix.
std::string PaperText(const std::string& name) {
  const size_t bar = name.find('_');
  return "Paper " + (bar == std::string::npos ? name : name.substr(bar + 1));
}

// PostScript points of a length in 0.1 mm.
std::string Points(int tenths) { return std::to_string(tenths * 72 / 254); }

}  // namespace

// Counts the options of ordinary members only; papers are not included.
size_t GenDescription::OptionCount() const {
  size_t n = 0;
  for (const GenMember& m : members) n += m.options.size();
  return n;
}

// A scale below 1 is treated as 1.
GenDescription MakeDescription(int scale) {
  const auto s = static_cast<size_t>(std::max(scale, 1));
  GenDescription d;
  d.scale = static_cast<int>(s);

  const std::vector<std::string> names = MemberVocabulary();
  const std::vector<const StgSymbol*> pool = OptionVocabulary();
  const size_t member_count = std::min(kMembers * s, names.size());
  // Not capped like the member count, so once the names run out the same members share more
  // options.
  const size_t option_count = kOptions * s;
  size_t cursor = 0;
  for (size_t i = 0; i < member_count; ++i) {
    const size_t count = option_count / member_count + (i < option_count % member_count ? 1 : 0);
    d.members.push_back({names[i], TakeOptions(pool, &cursor, count)});
  }

  d.paper_member = kPaperMember;
  const std::vector<std::string> papers = PaperVocabulary();
  for (size_t i = 0; i < std::min(kPapers * s, papers.size()); ++i) {
    // Widths run from 1000 to 2999 and lengths exceed them by at least 500, so every paper is
    // portrait. Paper 0 is 1000 x 1500, paper 1 is 1037 x 1590.
    const int width = 1000 + static_cast<int>((i * 37) % 2000);
    d.papers.push_back({papers[i], width, width + 500 + static_cast<int>((i * 53) % 1500)});
  }

  const size_t rules = kRules * s;
  const size_t groups = kGroups * s;
  const size_t comparisons = kComparisons * s;
  for (size_t r = 0; r < rules; ++r) {
    const size_t member = r % member_count;
    const size_t option = (r / member_count + r) % d.members[member].options.size();
    // At scale 1, rule 0 gets item group 0 and member group 150, rule 104 gets 104 and 254, and
    // rule 105 onwards has no member group.
    d.rules.push_back({member, option, r, rules + r < groups ? rules + r : GenRule::kNone});
  }
  // Consecutive runs of one-comparison Judges make up each combining Judge;
  // none of them compares the member its Judge constrains.
  Sequence sequence;
  d.groups.resize(groups);
  for (size_t g = 0; g < groups; ++g) {
    // Undoes the numbering given to the rules above: groups below `rules` belong to the rule of
    // that index, later ones to rule g - rules. PpdText repeats this mapping, so the two must
    // change together.
    const size_t target = d.rules[g < rules ? g : g - rules].member;
    // The rounded-down bounds meet exactly, so each comparison falls in one group. At scale 1
    // group 0 takes 0 to 6 and group 1 takes 7 to 13.
    for (size_t i = g * comparisons / groups; i < (g + 1) * comparisons / groups; ++i) {
      size_t member = sequence.Next(member_count);
      if (member == target) member = (member + 1) % member_count;
      d.comparisons.push_back({member, sequence.Next(d.members[member].options.size())});
      // Valid as an index because i rises by one with each comparison pushed, across group borders
      // too.
      d.groups[g].push_back(i);
    }
  }
  return d;
}

std::string DescriptionText(const GenDescription& d) {
  std::string out;
  out.reserve(300 * 1024 * static_cast<size_t>(d.scale));
  Line(out, "*% Generated description for benchmarks, scale ", Num(static_cast<size_t>(d.scale)));
  Line(out, "*FileVersion: 7.70");

  const std::string& pm = d.paper_member;
  Line(out, "*OpenUI *", pm, ": PickPage");
  if (!d.papers.empty()) Line(out, "*Default", pm, ": ", d.papers.front().name);
  for (const GenPaper& p : d.papers) {
    Line(out, "*", pm, " ", p.name, ": \"" + PaperText(p.name) + "\"");
    Line(out, "*PageMMValue ", pm, " ", p.name,
         ": \"" + std::to_string(p.width) + " " + std::to_string(p.length) + "\"");
    // The setting's lengths in 0.1 mm are doubled here, with 99 units kept free on each side:
    // paper 0 gives "99 99 1802 2802 2000 3000".
    Line(out, "*PageValue ", pm, " ", p.name,
         ": 600 TDMORIENTATION_PORTRAIT \"99 99 " + std::to_string(p.width * 2 - 198) + " " +
             std::to_string(p.length * 2 - 198) + " " + std::to_string(p.width * 2) + " " +
             std::to_string(p.length * 2) + "\"");
  }
  Line(out, "*CloseUI: *", pm);

  for (const GenMember& m : d.members) {
    Line(out, "*OpenUI *", m.name, ": PickOne");
    Line(out, "*Default", m.name, ": ", m.options.front());
    for (size_t i = 0; i < m.options.size(); ++i)
      Line(out, "*", m.name, " ", m.options[i], ": \"Option " + Num(i + 1) + "\"");
    Line(out, "*OptionCommand: {\"@PJL SET ", m.name, "=\" \"\"}");
    Line(out, "*CloseUI: *", m.name);
  }

  for (size_t i = 0; i < d.comparisons.size(); ++i) {
    const GenMember& m = d.members[d.comparisons[i].member];
    Line(out, "*Judge " + Num(i + 1) + "=J" + Num(i + 1) + ": ", m.name,
         " == ", m.options[d.comparisons[i].option]);
  }
  for (size_t g = 0; g < d.groups.size(); ++g) {
    std::string expression;
    // J names count from 1 while the stored indexes count from 0; group 0 at scale 1 becomes "J1
    // || J2 || ... || J7".
    for (size_t i : d.groups[g]) expression += (expression.empty() ? "J" : " || J") + Num(i + 1);
    // Judge numbers continue after the one-comparison Judges, but C names count from 0 so that a
    // rule's group index can be printed unchanged. At scale 1 group 0 is Judge 1809, named C0.
    Line(out, "*Judge " + Num(d.comparisons.size() + g + 1) + "=C" + Num(g) + ": ", expression);
  }
  for (size_t r = 0; r < d.rules.size(); ++r) {
    const GenRule& rule = d.rules[r];
    Line(out, "*Item " + Num(r + 1) + "=I" + Num(r + 1) + ": {",
         d.members[rule.member].options[rule.option], " C" + Num(rule.item_group), " NULL NULL}");
  }
  Line(out, "*Exclusive: {");
  for (size_t r = 0; r < d.rules.size(); ++r) {
    const GenRule& rule = d.rules[r];
    const std::string disable =
        rule.member_group != GenRule::kNone ? "C" + Num(rule.member_group) : "NULL";
    // Each row names its Item by the same r + 1 used above. Rule 0 at scale 1 refers to C150 and
    // I1; a rule without a member group has NULL in the first place and disables only its option.
    Line(out, "{", d.members[rule.member].name, " " + disable + " NULL I" + Num(r + 1),
         " NULL NULL NULL NULL}");
  }
  Line(out, "}");
  return out;
}

// Papers go under the standard PageSize keyword here, not under paper_member, since a PPD reader
// looks for page sizes there.
std::string PpdText(const GenDescription& d) {
  std::string out;
  out.reserve(300 * 1024 * static_cast<size_t>(d.scale));
  for (const char* line :
       {"*PPD-Adobe: \"4.3\"", "*FormatVersion: \"4.3\"", "*FileVersion: \"7.70\"",
        "*LanguageVersion: English", "*LanguageEncoding: ISOLatin1", "*PCFileName: \"TAVOGEN.PPD\"",
        "*Manufacturer: \"TAVO\"", "*Product: \"(TAVO Generated)\"",
        "*ModelName: \"TAVO Generated\"", "*ShortNickName: \"TAVO Generated\"",
        "*NickName: \"TAVO Generated\"", "*PSVersion: \"(3010.000) 0\"", "*LanguageLevel: \"3\"",
        "*ColorDevice: True", "*DefaultColorSpace: CMYK", "*TTRasterizer: Type42"})
    Line(out, line);

  Line(out, "*OpenUI *PageSize/Media Size: PickOne");
  Line(out, "*OrderDependency: 10 AnySetup *PageSize");
  if (!d.papers.empty()) Line(out, "*DefaultPageSize: ", d.papers.front().name);
  for (const GenPaper& p : d.papers)
    Line(out, "*PageSize ", p.name, "/" + PaperText(p.name) + ": \"<</PageSize[",
         Points(p.width) + " " + Points(p.length), "]/ImagingBBox null>>setpagedevice\"");
  Line(out, "*CloseUI: *PageSize");
  if (!d.papers.empty()) Line(out, "*DefaultImageableArea: ", d.papers.front().name);
  // The 42 taken off is 4.2 mm, about 12 points, to match the lower left corner. Paper 0 is 283 x
  // 425 points and its area ends at 271 413.
  for (const GenPaper& p : d.papers)
    Line(out, "*ImageableArea ", p.name, "/" + PaperText(p.name) + ": \"12 12 ",
         Points(p.width - 42) + " " + Points(p.length - 42), "\"");
  if (!d.papers.empty()) Line(out, "*DefaultPaperDimension: ", d.papers.front().name);
  for (const GenPaper& p : d.papers)
    Line(out, "*PaperDimension ", p.name, "/" + PaperText(p.name) + ": \"",
         Points(p.width) + " " + Points(p.length), "\"");

  for (const GenMember& m : d.members) {
    Line(out, "*OpenUI *", m.name, "/", m.name, ": PickOne");
    Line(out, "*OrderDependency: 20 AnySetup *", m.name);
    Line(out, "*Default", m.name, ": ", m.options.front());
    for (size_t i = 0; i < m.options.size(); ++i)
      Line(out, "*", m.name, " ", m.options[i],
           "/Option " + Num(i + 1) + ": \"<</" + m.name + " " + Num(i) + ">>setpagedevice\"");
    Line(out, "*CloseUI: *", m.name);
  }

  // One constraint per one-comparison Judge, on what its combining Judge
  // disables.
  for (size_t g = 0; g < d.groups.size(); ++g) {
    // Groups of Item rows constrain a single option; the later groups constrain the whole member,
    // so their target is written without an option.
    const bool item = g < d.rules.size();
    const GenRule& rule = d.rules[item ? g : g - d.rules.size()];
    const GenMember& target = d.members[rule.member];
    const std::string what =
        item ? "*" + target.name + " " + target.options[rule.option] : "*" + target.name;
    // The OR of a group becomes separate lines, since one constraint line names just one pair.
    // Group 0 at scale 1 gives 7 lines with the same target.
    for (size_t i : d.groups[g]) {
      const GenMember& m = d.members[d.comparisons[i].member];
      Line(out, "*UIConstraints: *", m.name, " ", m.options[d.comparisons[i].option], " ", what);
    }
  }
  return out;
}

}  // namespace tavo_bench
