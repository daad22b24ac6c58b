/*
 * Turns the text of a printer description into a parse tree, one statement at a time. The reader
 * splits the bytes into keyword, two name fields and value, checking quotes and nesting; the
 * dispatcher then picks a handler, first by the open member and then by the keyword table, and the
 * handler decodes the value into arena records. Opening a member sets the nodes that later
 * statements write to, and closing it turns the stored default into a position, so the order of
 * statements matters. A refused statement is recorded with its line and the parse goes on.
 */
#include "common/dsc/desc_parser.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "common/dsc/desc_text.h"
#include "common/dsc/map_file.h"
#include "common/dsc/rule_compiler.h"
#include "common/stg/item_table.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/files/file.h"
#include "platform/spool/spooler.h"
#include "platform/system/codepage.h"
#include "platform/system/sysinfo.h"

namespace {

using std::string_view;

// Command blocks nested deeper than this drop their CommandGroup statement,
// so that a crafted file cannot exhaust the stack.
constexpr int kMaxCommandDepth = 32;

string_view View(const DscTextBuffer& b) { return string_view(b.data(), b.size()); }

// The bytes a statement's value is read byte by byte at: line ends, quotes,
// "%", parentheses, braces, and every byte that may lead a double-byte
// character.
constexpr std::array<bool, 256> MakeValueMarks() {
  std::array<bool, 256> marks{};
  // The bytes from 0x80 up are marked below whatever the code page, because which of them lead a
  // character is known at run time, not here.
  for (char c : std::string_view("\r\n\"%(){}")) marks[static_cast<unsigned char>(c)] = true;
  for (int c = 0x80; c < 0x100; ++c) marks[c] = true;
  return marks;
}
constexpr std::array<bool, 256> kValueMarks = MakeValueMarks();

// ---------------------------------------------------------------------------
// Value helpers

int PeekValue(const DscTextBuffer& v) {
  return v.pos < v.size() ? static_cast<unsigned char>(v.data()[v.pos]) : -1;
}

void SkipBlanksAndLineEnds(DscTextBuffer& v) {
  while (v.pos < v.size() &&
         DscIsClass(static_cast<unsigned char>(v.data()[v.pos]), kDscBlank | kDscLineEnd))
    ++v.pos;
}

void SkipBlanks(DscTextBuffer& v) {
  while (v.pos < v.size() && DscIsBlank(static_cast<unsigned char>(v.data()[v.pos]))) ++v.pos;
}

// Optional "-" and leading digits of a text; saturates at the 32-bit limits.
int32_t ParseDecimal(string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  int64_t n = 0;
  for (; i < s.size() && DscIsDigit(static_cast<unsigned char>(s[i])); ++i) {
    n = n * 10 + (s[i] - '0');
    // Clamping to 2147483648, one above the positive limit, keeps the sum from overflowing however
    // many digits follow and still lets a minus sign reach -2147483648; without the sign the last
    // step lowers it to 2147483647.
    if (n > INT32_MAX) n = int64_t{INT32_MAX} + 1;
  }
  if (negative) n = -n;
  if (n > INT32_MAX) n = INT32_MAX;
  return static_cast<int32_t>(n);
}

// Statement number of a name field: digits accumulate, a "-" anywhere makes
// it negative, a blank, "=" or the end stops, other bytes are passed over.
int32_t StatementNumber(string_view s) {
  // Unsigned, so a long run of digits wraps in a defined way. "A1-2" gives -12: the letter is
  // passed over, the digits join and the sign applies to the whole.
  uint32_t n = 0;
  bool negative = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '=') break;
    if (c == '-') negative = true;
    if (DscIsDigit(static_cast<unsigned char>(c))) n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  return static_cast<int32_t>(negative ? 0u - n : n);
}

const StgSymbol* FindOption(const std::string& name) {
  return name.empty() ? nullptr : StgFindSymbolByName(name.c_str());
}

const StgIdentName* FindMember(const std::string& name) {
  return name.empty() ? nullptr : StgFindIdentByName(name.c_str());
}

char* CopyToTree(DscParser& p, const std::string& s) {
  return p.tree->arena.CopyText(s.data(), s.size());
}

WCHAR* WideToTree(DscParser& p, const std::u16string& s) {
  // Keeps the byte count below from wrapping; the terminator comes from the arena's zero fill.
  if (s.size() >= SIZE_MAX / 2) return nullptr;
  auto* w = static_cast<WCHAR*>(p.tree->Alloc((s.size() + 1) * sizeof(WCHAR)));
  if (w != nullptr && !s.empty()) std::memcpy(w, s.data(), s.size() * sizeof(WCHAR));
  return w;
}

bool AnsiToWide(string_view s, std::u16string* out) {
  out->clear();
  if (s.empty()) return true;
  if (s.size() > INT32_MAX) return false;
  // The first call sizes the text and the second must fill exactly that many units; when the
  // second fails the result is false, though the output has already been resized.
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return false;
  out->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out->data(), n) == n;
}

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}

uint16_t MaskedKind(const DscNode* n) { return n->kind & kDscKindMask; }

bool IsListKind(uint16_t kind) { return DscRecordOf(kind).list; }

// ---------------------------------------------------------------------------
// Member and node handlers

bool NeedMember(DscParser& p) {
  if (p.open_member.empty()) return p.Refuse("no member is open");
  if (p.base_node == nullptr) return p.Refuse("the open member has no node");
  return true;
}

// A kind word: up to a blank, a vertical bar or the end of the line.
std::string ReadKindWord(DscTextBuffer& v) {
  // The stopping byte is left unread, so the caller can still look for the "|" that joins two kind
  // words.
  SkipBlanks(v);
  std::string word;
  while (v.pos < v.size()) {
    unsigned char c = static_cast<unsigned char>(v.data()[v.pos]);
    if (DscIsBlank(c) || DscIsLineEnd(c) || c == '|') break;
    word.push_back(static_cast<char>(c));
    ++v.pos;
  }
  return word;
}

int32_t KindOfWord(const std::string& word) {
  if (word.size() > kDscMaxKindWord) return kDscNodeKindWords.fallback;
  return DscLookupWord(kDscNodeKindWords, word);
}

// Creates one node per OpenUI taken. With a second name field and a node already there, it is a
// numbered copy; otherwise the kind is read from the value, and Identity borrows options and
// current position from the other member. All checks and the index entry come before the node is
// linked or the member opened, so a refusal leaves the node list and the header as they were.
bool OnOpenUI(DscParser& p, DscStatement& st) {
  if (!p.open_member.empty()) return p.Refuse("OpenUI while " + p.open_member + " is open");
  string_view first = View(st.name1);
  if (first.empty() || first[0] != '*') return p.Refuse("OpenUI member must start with '*'");
  std::string member(first.substr(1));
  const StgIdentName* ident = FindMember(member);
  if (ident == nullptr) return p.Refuse("unknown member " + member);
  DscParseTree& t = *p.tree;

  DscNode* existing = p.index.FirstNode(ident->key);
  DscNode* node = t.arena.New<DscNode>();
  if (node == nullptr) return p.Refuse("out of memory");
  bool takes_slot = false;
  if (st.name2.size() != 0 && existing != nullptr) {
    // An alternative node: a copy of the member's node under a number.
    *node = *existing;
    // The copy brought the old node's link along; kept, it would tie the end of the list back into
    // its middle.
    node->next = nullptr;
    node->alternative = static_cast<uint16_t>(ParseDecimal(View(st.name2)));
  } else {
    node->key = ident->key;
    node->setting_id = ident->setting_id;
    DscTextBuffer& v = st.value;
    std::string word = ReadKindWord(v);
    int32_t kind = KindOfWord(word);
    if (kind == kDscKindIdentity) {
      SkipBlanks(v);
      if (PeekValue(v) == '*') ++v.pos;
      std::string other_name = ReadKindWord(v);
      const StgIdentName* other = FindMember(other_name);
      if (other == nullptr) return p.Refuse("unknown Identity member " + other_name);
      // For an Identity node this field holds the other member's key rather than a number.
      node->alternative = other->key;
      if (const DscNode* n = p.index.FirstNode(other->key)) {
        // The other member's kind bits join the Identity bits, and its option list is shared, not
        // copied.
        kind |= n->kind;
        node->options = n->options;
        node->current = n->current;
      }
    } else {
      SkipBlanks(v);
      if (PeekValue(v) == '|') {
        ++v.pos;
        kind |= KindOfWord(ReadKindWord(v));
      }
    }
    node->kind = static_cast<uint16_t>(kind);
    takes_slot = true;
  }
  // Indexed before linking: if this fails, neither the slot nor the list has seen the node.
  if (!p.index.AddNode(node)) return p.Refuse("out of memory");
  // An alternative copy leaves the slot alone, so the header goes on pointing at the node that was
  // read with a kind of its own.
  if (DscNode** slot = DscHeaderSlot(&t.header, node->setting_id); slot != nullptr && takes_slot)
    *slot = node;
  if (t.node_tail != nullptr) {
    t.node_tail->next = node;
  } else {
    t.header.node_list = node;
  }
  t.node_tail = node;
  ++t.node_count;

  p.open_member = std::move(member);
  p.open_line = st.line;
  p.open_key = node->key;
  p.open_alternative = node->alternative;
  // The new node is in the list, so both are found.
  p.base_node = p.index.FirstNode(p.open_key);
  // Options go to the first node of the key, while Default and OptionCommand go to this one, the
  // first with the same key and number.
  p.open_node = p.index.FirstNode(p.open_key, p.open_alternative);
  return true;
}

bool OnCloseUI(DscParser& p, DscStatement&) {
  if (p.open_member.empty()) return p.Refuse("CloseUI with no member open");
  DscNode* node = p.open_node;
  if (node != nullptr && (MaskedKind(node) & 1) != 0) {
    // The field holds the default's value code until now; it becomes the
    // option's position.
    const auto* head = static_cast<const DscOption*>(node->options);
    if (const DscParseIndex::OptionAt* at = p.index.FindOption(head, node->current)) {
      // If the default was the third option, its value code becomes 2 here, the number of steps a
      // walk of the list takes to reach it.
      node->current = static_cast<uint16_t>(at->position);
    } else if (!(node->alternative != 0 && node->current < p.index.CountOptions(head))) {
      // An alternative or Identity node may carry a position taken over from its base. That is
      // kept while it lies inside the list: 1 of 3 options stays 1 if no option has the value 1.
      // Anything else that matches no option falls back to the first one.
      node->current = 0;
    }
  }
  p.open_member.clear();
  p.open_key = 0;
  p.open_alternative = 0;
  p.open_node = nullptr;
  p.base_node = nullptr;
  p.keyword_cache = 0;
  return true;
}

// Value block of a Boolean, Numeric or String node, allocated when missing.
template <typename T>
T* ValueBlock(DscParser& p, DscNode* node) {
  // The caller checks the kind first, since the block is cast to T without a test. Null means the
  // arena ran out.
  if (node->options == nullptr) node->options = p.tree->arena.New<T>();
  return static_cast<T*>(node->options);
}

bool OnDefault(DscParser& p, DscStatement& st) {
  DscNode* node = p.open_node;
  if (node == nullptr) return p.Refuse("the open member has no node");
  std::string word = DscReadWord(st.value);
  uint16_t kind = MaskedKind(node);
  if (IsListKind(kind)) {
    const StgSymbol* option = FindOption(word);
    if (option == nullptr) return p.Refuse("unknown default option " + word);
    // This is the value code, not a position yet, so the default may be named before its option is
    // listed; CloseUI looks it up.
    node->current = option->value;
    return true;
  }
  if (kind == kDscKindBoolean) {
    auto* block = ValueBlock<DscBooleanValue>(p, node);
    if (block == nullptr) return p.Refuse("out of memory");
    block->value = word == "True" ? 1 : 0;
    return true;
  }
  if (kind == kDscKindString) {
    const StgSymbol* option = FindOption(word);
    if (option == nullptr) return p.Refuse("unknown default option " + word);
    auto* block = ValueBlock<DscStringValue>(p, node);
    if (block == nullptr) return p.Refuse("out of memory");
    block->value = static_cast<int16_t>(option->value);
    return true;
  }
  return p.Refuse("Default does not apply to this member's kind");
}

// Adds one option to the base node; false (with the reason) when not added.
bool AddOption(DscParser& p, const std::string& name, const std::string* text) {
  DscNode* node = p.base_node;
  const StgSymbol* symbol = FindOption(name);
  if (symbol == nullptr) return p.Refuse("unknown option " + name);
  auto* head = static_cast<DscOption*>(node->options);
  // Options are told apart by value, so two names with one value count as a repeat.
  if (p.index.FindOption(head, symbol->value) != nullptr)
    return p.Refuse("option " + name + " is already in the list");
  // The record size follows the node's kind, because the page, slot and font-table statements
  // later cast the option to their own record type and write its further fields.
  auto* option = static_cast<DscOption*>(p.tree->Alloc(DscRecordOf(node->kind).bytes));
  if (option == nullptr) return p.Refuse("out of memory");
  option->value = symbol->value;
  if (text != nullptr && (option->text = CopyToTree(p, *text)) == nullptr)
    return p.Refuse("out of memory");
  // Fetched before the index entry is made, which turns the new option into the last one; fetched
  // afterwards, the option would be linked to itself and cut off from the list.
  DscOption* last = p.index.LastOption(head);
  if (!p.index.AddOption(head != nullptr ? head : option, option)) return p.Refuse("out of memory");
  if (last != nullptr) {
    last->next = option;
  } else {
    node->options = option;
  }
  ++p.tree->option_count;
  return true;
}

// Takes two forms: with a name in the first field, one option or one Boolean text; without it, an
// IDList of many. Both write to the base node, so options named while an alternative is open join
// the list of the member's first node.
bool OnMemberOption(DscParser& p, DscStatement& st) {
  if (!NeedMember(p)) return false;
  DscNode* node = p.base_node;
  uint16_t kind = MaskedKind(node);
  std::string name(View(st.name1));
  if (!name.empty()) {
    std::string text;
    bool has_text = DscReadQuoted(st.value, &text);
    if (IsListKind(kind)) return AddOption(p, name, has_text ? &text : nullptr);
    // A name other than "True" sets the text for false.
    if (kind == kDscKindBoolean) {
      auto* block = ValueBlock<DscBooleanValue>(p, node);
      if (block == nullptr) return p.Refuse("out of memory");
      char* copy = nullptr;
      if (has_text && (copy = CopyToTree(p, text)) == nullptr) return p.Refuse("out of memory");
      (name == "True" ? block->true_text : block->false_text) = copy;
      return true;
    }
    return p.Refuse("option statement for a member without options");
  }
  if (!IsListKind(kind)) return p.Refuse("option list for a member without options");
  DscTextBuffer& v = st.value;
  int delimiter = -1;
  if (DscReadWord(v, &delimiter) != "IDList") return p.Refuse("option list without IDList");
  // The word reader may have taken the "{" as its delimiter already, as in "IDList{"; after
  // "IDList {" it took the blank and the brace is still ahead.
  if (delimiter != '{' && !DscSkipPast(v, '{')) return p.Refuse("option list without '{'");
  // Entries: a name, or a braced pair of a name and a quoted text. Unknown
  // or repeated names add nothing; the others are added.
  size_t added = 0;
  std::string first_refusal;
  for (;;) {
    SkipBlanksAndLineEnds(v);
    int c = PeekValue(v);
    if (c < 0 || c == '}') break;
    std::string entry;
    std::string text;
    bool has_text = false;
    if (c == '{') {
      ++v.pos;
      int d = -1;
      entry = DscReadWord(v, &d);
      // A "}" here means the braces held a name alone and are already closed; looking for a text
      // would run into the next entry.
      if (d != '}') {
        has_text = DscReadQuoted(v, &text);
        if (!DscSkipPast(v, '}')) break;
      }
    } else {
      const uint32_t before = v.pos;
      entry = DscReadWord(v);
      if (entry.empty()) {
        // A stray delimiter: stepped over once (the word reader may have
        // taken it already, and the next byte may be the list's "}").
        if (v.pos == before) ++v.pos;
        continue;
      }
    }
    // Refuse keeps the first reason it is given, so the reason is set aside and cleared to let
    // each entry report its own.
    std::string saved = std::move(p.pending_reason);
    p.pending_reason.clear();
    if (AddOption(p, entry, has_text ? &text : nullptr)) {
      ++added;
    } else if (first_refusal.empty()) {
      first_refusal = p.pending_reason;
    }
    p.pending_reason = std::move(saved);
  }
  // One accepted entry is enough to take the statement; with none, the first refusal is the one
  // reported.
  if (added == 0) return p.Refuse(first_refusal.empty() ? "empty option list" : first_refusal);
  return true;
}

bool OnNumericValue(DscParser& p, DscStatement& st) {
  if (!NeedMember(p)) return false;
  DscNode* node = p.base_node;
  if (MaskedKind(node) != kDscKindNumeric) return p.Refuse("NumericValue for a non-Numeric member");
  auto* block = ValueBlock<DscNumericValue>(p, node);
  if (block == nullptr) return p.Refuse("out of memory");
  *block = DscNumericValue{};
  DscTextBuffer& v = st.value;
  SkipBlanks(v);
  if (PeekValue(v) != '"') block->before = static_cast<int16_t>(ParseDecimal(DscReadWord(v)));
  if (!DscSkipPast(v, '"')) return true;
  // Numbers left out stay 0. "1,5,0,9" gives first 1, current 5, minimum 0 and maximum 9, and
  // stops at the closing quote with the last four still 0.
  int32_t numbers[8] = {};
  for (int i = 0; i < 8; ++i) {
    int after = -1;
    numbers[i] = DscReadInt(v, &after);
    if (after == '"' || after < 0) break;
    ++v.pos;  // the separator
  }
  // The 16-bit fields keep the low half of their number; current, minimum and maximum keep all 32
  // bits.
  block->first = static_cast<int16_t>(numbers[0]);
  block->current = numbers[1];
  block->minimum = numbers[2];
  block->maximum = numbers[3];
  block->fifth = static_cast<int16_t>(numbers[4]);
  block->sixth = static_cast<int16_t>(numbers[5]);
  block->seventh = static_cast<int16_t>(numbers[6]);
  block->eighth = static_cast<int16_t>(numbers[7]);
  return true;
}

bool OnStringValue(DscParser& p, DscStatement& st) {
  if (!NeedMember(p)) return false;
  DscNode* node = p.base_node;
  if (MaskedKind(node) != kDscKindString) return p.Refuse("StringValue for a non-String member");
  auto* block = ValueBlock<DscStringValue>(p, node);
  if (block == nullptr) return p.Refuse("out of memory");
  DscTextBuffer& v = st.value;
  block->max_length = static_cast<int16_t>(DscReadInt(v));
  int delimiter = -1;
  block->char_type =
      static_cast<int16_t>(DscLookupWord(kDscCharTypeWords, DscReadWord(v, &delimiter)));
  block->display_type = 0;
  // The "|" may have ended the word before or still lie ahead; without one the display type stays
  // 0.
  if (delimiter == '|' || DscSkipPast(v, '|'))
    block->display_type = static_cast<int16_t>(DscLookupWord(kDscDisplayTypeWords, DscReadWord(v)));
  return true;
}

// The option a PageValue, PageMMValue, SlotPaper or TTFS statement names in
// its second field, on a base node of `kind`; null after refusing.
DscOption* NamedOption(DscParser& p, DscStatement& st, uint16_t kind, const char* what) {
  if (!NeedMember(p)) return nullptr;
  // The kind test guards the callers' casts: the option record was allocated at the size of its
  // node's kind.
  if (MaskedKind(p.base_node) != kind) {
    p.Refuse(std::string(what) + " for a member of another kind");
    return nullptr;
  }
  std::string name(View(st.name2));
  if (name.empty()) {
    p.Refuse(std::string(what) + " without an option name");
    return nullptr;
  }
  if (st.value.size() == 0) {
    p.Refuse(std::string(what) + " without a value");
    return nullptr;
  }
  const StgSymbol* symbol = FindOption(name);
  if (symbol == nullptr) {
    p.Refuse("unknown option " + name);
    return nullptr;
  }
  const auto* head = static_cast<const DscOption*>(p.base_node->options);
  if (const DscParseIndex::OptionAt* at = p.index.FindOption(head, symbol->value))
    return at->option;
  p.Refuse("option " + name + " is not in the member's list");
  return nullptr;
}

bool OnPageValue(DscParser& p, DscStatement& st) {
  auto* paper =
      reinterpret_cast<DscPaperOption*>(NamedOption(p, st, kDscKindPickPage, "PageValue"));
  if (paper == nullptr) return false;
  DscTextBuffer& v = st.value;
  // Built on the stack and stored once it has been read, so a refused statement adds no
  // half-filled row to the paper.
  DscPrintableArea row{};
  std::string word = DscReadWord(v);
  const StgSymbol* symbol = FindOption(word);
  // The resolution may be a symbol name or a plain number; a word that is neither reads as 0 and
  // is refused below.
  int32_t resolution = symbol != nullptr ? symbol->value : ParseDecimal(word);
  if (resolution == 0) return p.Refuse("PageValue without a resolution");
  row.resolution = static_cast<uint16_t>(resolution);
  word = DscReadWord(v);
  symbol = FindOption(word);
  if (symbol == nullptr) return p.Refuse("PageValue with unknown orientation " + word);
  row.orientation = symbol->value;
  SkipBlanksAndLineEnds(v);
  // Anything before the quote is the optional condition: a member, then an option name or True. A
  // second word that is neither gives the value 0.
  if (PeekValue(v) != '"') {
    word = DscReadWord(v);
    const StgIdentName* member = FindMember(word);
    if (member == nullptr) return p.Refuse("PageValue with unknown member " + word);
    row.condition_key = member->key;
    word = DscReadWord(v);
    symbol = FindOption(word);
    row.condition_value = symbol != nullptr ? symbol->value : word == "True" ? 1 : 0;
  }
  if (DscSkipPast(v, '"')) {
    for (int i = 0; i < 6; ++i) {
      int after = -1;
      row.numbers[i] = DscReadInt(v, &after);
      if (after == '"' || after < 0) break;
      ++v.pos;
    }
  }
  auto* stored = p.tree->arena.New<DscPrintableArea>();
  if (stored == nullptr) return p.Refuse("out of memory");
  *stored = row;
  // Rows join at the end and so keep text order; several PageValue statements may serve one paper.
  DscPrintableArea** tail = &paper->areas;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = stored;
  return true;
}

bool OnPageMMValue(DscParser& p, DscStatement& st) {
  auto* paper =
      reinterpret_cast<DscPaperOption*>(NamedOption(p, st, kDscKindPickPage, "PageMMValue"));
  if (paper == nullptr) return false;
  DscTextBuffer& v = st.value;
  if (!DscSkipPast(v, '"')) return p.Refuse("PageMMValue without quoted numbers");
  int after = -1;
  paper->width = DscReadInt(v, &after);
  // With a single number the length keeps what it had, which is 0 in a new record.
  if (after != '"' && after >= 0) {
    ++v.pos;
    paper->length = DscReadInt(v);
  }
  return true;
}

bool OnSlotPaper(DscParser& p, DscStatement& st) {
  auto* tray = reinterpret_cast<DscTrayOption*>(NamedOption(p, st, kDscKindPickSlot, "SlotPaper"));
  if (tray == nullptr) return false;
  DscTextBuffer& v = st.value;
  if (!DscSkipPast(v, '{')) return p.Refuse("SlotPaper without '{'");
  // Words are separated by blanks and line ends and end at "}".
  std::vector<std::string> words;
  std::string word;
  // Read byte by byte rather than with the word reader, so that blanks, line ends and "}" alone
  // part the names.
  for (; v.pos < v.size(); ++v.pos) {
    unsigned char c = static_cast<unsigned char>(v.data()[v.pos]);
    if (c == '}') break;
    if (DscIsBlank(c) || DscIsLineEnd(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(static_cast<char>(c));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (words.size() > INT32_MAX / 2) return p.Refuse("SlotPaper list too long");
  // An empty list asks for 0 bytes and still gets a pointer, so null here means out of memory.
  auto* papers = static_cast<uint16_t*>(p.tree->Alloc(words.size() * sizeof(uint16_t)));
  if (papers == nullptr) return p.Refuse("out of memory");
  for (size_t i = 0; i < words.size(); ++i) {
    const StgSymbol* symbol = FindOption(words[i]);
    // One unknown paper refuses the whole list. The tray is written after the loop, so a list from
    // an earlier statement stays in place.
    if (symbol == nullptr) return p.Refuse("SlotPaper with unknown paper " + words[i]);
    papers[i] = symbol->value;
  }
  tray->count = static_cast<int32_t>(words.size());
  tray->papers = words.empty() ? nullptr : papers;
  return true;
}

// Brace groups directly inside the block that starts at the read position
// (just after its "{"), up to its closing "}".
size_t CountGroups(const DscTextBuffer& v) {
  // For the block content {"a" {x}} {"b"} } the answer is 2: the inner group opens at depth 2 and
  // is not counted. The read position does not move, so the caller then reads the same groups.
  size_t groups = 0;
  int depth = 1;
  for (size_t i = v.pos; i < v.size() && depth > 0; ++i) {
    char c = v.data()[i];
    if (c == '{') {
      if (depth == 1) ++groups;
      ++depth;
    } else if (c == '}') {
      --depth;
    }
  }
  return groups;
}

bool OnTTFS(DscParser& p, DscStatement& st) {
  auto* option = reinterpret_cast<DscFontTableOption*>(NamedOption(p, st, kDscKindFontTbl, "TTFS"));
  if (option == nullptr) return false;
  DscTextBuffer& v = st.value;
  int delimiter = -1;
  if (DscReadWord(v, &delimiter) != "IDList") return p.Refuse("TTFS without IDList");
  if (delimiter != '{' && !DscSkipPast(v, '{')) return p.Refuse("TTFS without '{'");
  size_t count = CountGroups(v);
  if (count > INT32_MAX / 16) return p.Refuse("TTFS list too long");
  // Both arrays are sized by the group count, the most the loop can fill; the stored count tells
  // how many it did.
  auto** names = static_cast<char**>(p.tree->Alloc(count * sizeof(char*)));
  auto** pairs = static_cast<char**>(p.tree->Alloc(count * sizeof(char*)));
  if (names == nullptr || pairs == nullptr) return p.Refuse("out of memory");
  size_t read = 0;
  for (; read < count; ++read) {
    std::string a, b;
    // Both strings belong to this group: a string after its "}" would be
    // the next group's, taken as this one's second.
    const auto next_is_string = [&] {
      SkipBlanksAndLineEnds(v);
      return PeekValue(v) == '"';
    };
    // A group without two non-empty strings ends the list, as DscReadQuoted returns false for an
    // empty text; the groups before it are kept.
    if (!DscSkipPast(v, '{') || !next_is_string() || !DscReadQuoted(v, &a)) break;
    if (!next_is_string() || !DscReadQuoted(v, &b)) break;
    if (!DscSkipPast(v, '}')) break;
    names[read] = CopyToTree(p, a);
    pairs[read] = CopyToTree(p, b);
    if (names[read] == nullptr || pairs[read] == nullptr) return p.Refuse("out of memory");
  }
  option->count = static_cast<int32_t>(read);
  option->names = names;
  option->pairs = pairs;
  return true;
}

bool OnOptionCommand(DscParser& p, DscStatement& st) {
  if (p.open_member.empty()) return p.Refuse("no member is open");
  // Goes to the open node, so an alternative gets a command of its own.
  DscNode* node = p.open_node;
  if (node == nullptr) return p.Refuse("the open member has no node");
  DscTextBuffer& v = st.value;
  if (!DscSkipPast(v, '{')) return p.Refuse("OptionCommand without '{'");
  std::string first, second;
  bool has_first = DscReadQuoted(v, &first);
  // The second text is looked for when the first was there and not empty; a missing one stays null
  // in the record.
  bool has_second = has_first && DscReadQuoted(v, &second);
  // A new record: an alternative node may share its base node's record.
  auto* command = p.tree->arena.New<DscOptionCommand>();
  if (command == nullptr) return p.Refuse("out of memory");
  if ((has_first && (command->first = CopyToTree(p, first)) == nullptr) ||
      (has_second && (command->second = CopyToTree(p, second)) == nullptr))
    return p.Refuse("out of memory");
  node->command = command;
  return true;
}

// ---------------------------------------------------------------------------
// Other handlers

bool OnFileVersion(DscParser& p, DscStatement& st) {
  std::u16string wide;
  if (!AnsiToWide(View(st.value), &wide)) return p.Refuse("FileVersion cannot be converted");
  // A longer version is cut to the field. The field is cleared before the copy, so a shorter one
  // leaves nothing of an earlier statement behind.
  if (wide.size() > kDscFileVersionChars) wide.resize(kDscFileVersionChars);
  WCHAR* field = p.tree->header.file_version;
  std::memset(field, 0, sizeof(p.tree->header.file_version));
  std::memcpy(field, wide.data(), wide.size() * sizeof(WCHAR));
  return true;
}

bool OnLibraryName(DscParser& p, DscStatement& st, WCHAR** field) {
  std::u16string wide;
  if (!DscReadQuotedWide(st.value, &wide)) return p.Refuse("library name without quoted text");
  WCHAR* copy = WideToTree(p, wide);
  // The header field changes once the copy exists, so a refusal keeps an earlier name.
  if (copy == nullptr) return p.Refuse("out of memory");
  *field = copy;
  return true;
}

bool OnUIResDLLName(DscParser& p, DscStatement& st) {
  return OnLibraryName(p, st, &p.tree->header.ui_res_dll_name);
}

bool OnExcDepDLLName(DscParser& p, DscStatement& st) {
  return OnLibraryName(p, st, &p.tree->header.exc_dep_dll_name);
}

bool OnCommandString(DscParser& p, DscStatement& st) {
  std::string text;
  if (!DscReadQuoted(st.value, &text)) return p.Refuse("CommandString without quoted text");
  // Leaves room for the NUL that length counts, so the sum below fits in 32 bits.
  if (text.size() >= INT32_MAX) return p.Refuse("CommandString too long");
  auto* record = p.tree->arena.New<DscCommandString>();
  if (record == nullptr || (record->text = CopyToTree(p, text)) == nullptr)
    return p.Refuse("out of memory");
  record->number = StatementNumber(View(st.name1));
  // The text may hold a NUL from a %00 escape; the length counts to the first.
  record->length = static_cast<int32_t>(std::strlen(record->text) + 1);
  p.tree->command_strings.Append(record);
  return true;
}

bool OnFontList(DscParser& p, DscStatement& st, DscFontEntry*** array, uint32_t* count_field) {
  DscTextBuffer& v = st.value;
  int delimiter = -1;
  if (DscReadWord(v, &delimiter) != "IDList") return p.Refuse("font list without IDList");
  if (delimiter != '{' && !DscSkipPast(v, '{')) return p.Refuse("font list without '{'");
  size_t count = CountGroups(v);
  if (count > INT32_MAX / 16) return p.Refuse("font list too long");
  auto** entries = static_cast<DscFontEntry**>(p.tree->Alloc(count * sizeof(DscFontEntry*)));
  if (entries == nullptr) return p.Refuse("out of memory");
  size_t read = 0;
  while (read < count) {
    std::string name;
    if (!DscSkipPast(v, '{') || !DscReadQuoted(v, &name)) break;
    auto* entry = p.tree->arena.New<DscFontEntry>();
    if (entry == nullptr || (entry->name = CopyToTree(p, name)) == nullptr)
      return p.Refuse("out of memory");
    SkipBlanksAndLineEnds(v);
    // The font number is optional: a "}" or the end of the text after the name leaves font_id at
    // 0.
    int after = PeekValue(v);
    if (after >= 0 && after != '}') entry->font_id = DscReadInt(v, &after);
    // Counted before its closing brace is looked for, so a last group cut short still gives an
    // entry, unlike in TTFS.
    entries[read++] = entry;
    if (after == '}') {
      ++v.pos;
    } else if (!DscSkipPast(v, '}')) {
      break;
    }
  }
  *array = entries;
  *count_field = static_cast<uint32_t>(read);
  return true;
}

bool OnDeviceFonts(DscParser& p, DscStatement& st) {
  DscImageHeader& h = p.tree->header;
  return OnFontList(p, st, &h.device_fonts, &h.device_font_count);
}

bool OnFontCartridge(DscParser& p, DscStatement& st) {
  DscImageHeader& h = p.tree->header;
  return OnFontList(p, st, &h.font_cartridge, &h.font_cartridge_count);
}

// ---------------------------------------------------------------------------
// Command blocks

struct BlockReader {
  DscParser& p;
  DscTextBuffer& v;
  // These two flags separate failure from an empty block, since ReadBlock returns null for both;
  // they have to be checked before a null is taken to mean empty.
  bool out_of_memory = false;
  bool too_deep = false;

  DscCommandTree* ReadBlock(bool conditional, int depth);
  DscCommandEntry* ReadConditional(int depth);
  void ReadEntries(DscList<DscCommandEntry>* list, int depth);
};

// "Command" after its ":": a Judge reference and a block, as a conditional
// entry; null when it has no block or the block has no entry.
DscCommandEntry* BlockReader::ReadConditional(int depth) {
  int delimiter = -1;
  std::string word = DscReadWord(v, &delimiter);
  uint32_t ref = DscParseRuleRef(p, word.c_str(), kDscRefJudge);
  // A reference whose low 16 bits are 0 is read as no condition, and then no Else or ElseIf is
  // looked for after the block.
  uint16_t judge = static_cast<uint16_t>(ref & 0xffff);
  if (delimiter != '{' && !DscSkipPast(v, '{')) return nullptr;
  DscCommandTree* tree = ReadBlock(judge != 0, depth + 1);
  if (tree == nullptr) return nullptr;
  tree->condition_ref = judge;
  auto* entry = p.tree->arena.New<DscConditionalEntry>();
  if (entry == nullptr) {
    out_of_memory = true;
    return nullptr;
  }
  entry->head.kind = kDscEntryConditional;
  entry->tree = tree;
  return &entry->head;
}

void BlockReader::ReadEntries(DscList<DscCommandEntry>* list, int depth) {
  for (;;) {
    int delimiter = -1;
    int32_t head = 0;
    // An unknown word ends the block; the entries read before it are kept.
    if (!DscFindWord(kDscEntryHeadWords, DscReadWord(v, &delimiter), &head)) return;
    if (delimiter != ':' && !DscSkipPast(v, ':')) return;
    DscCommandEntry* entry = nullptr;
    if (head == 1) {
      entry = ReadConditional(depth);
    } else {
      int32_t type = 0;
      int d = -1;
      std::string word = DscReadWord(v, &d);
      if (DscFindWord(kDscTypeEntryWords, word, &type)) {
        if (type == 1) {
          // A line end after the type word means the name is missing; reading on would take the
          // next line's first word for it.
          std::string name = d >= 0 && DscIsLineEnd(static_cast<unsigned char>(d))
                                 ? std::string()
                                 : DscReadWord(v, &d);
          const StgIdentName* member = FindMember(name);
          if (member == nullptr) {
            // The entry and the rest of its line are dropped.
            if (!(d >= 0 && DscIsLineEnd(static_cast<unsigned char>(d)))) {
              while (v.pos < v.size() && !DscIsLineEnd(static_cast<unsigned char>(v.data()[v.pos])))
                ++v.pos;
            }
          } else if (auto* e = p.tree->arena.New<DscGroupTypeEntry>()) {
            e->head.kind = kDscEntryGroupType;
            e->member_key = member->key;
            // The number is optional and must stand on the same line, so it is not looked for when
            // the line end closed the name.
            if (!(d >= 0 && DscIsLineEnd(static_cast<unsigned char>(d)))) {
              SkipBlanks(v);
              int c = PeekValue(v);
              if (c == '-' || (c >= 0 && DscIsDigit(static_cast<unsigned char>(c))))
                e->number = static_cast<int16_t>(DscReadInt(v));
            }
            entry = &e->head;
          } else {
            out_of_memory = true;
          }
        } else if (type == 2) {
          int32_t number =
              d >= 0 && DscIsLineEnd(static_cast<unsigned char>(d)) ? 0 : DscReadInt(v);
          // A length of 0, also the result of a missing number, gives no entry.
          if (number != 0) {
            if (auto* e = p.tree->arena.New<DscStringTypeEntry>()) {
              e->head.kind = kDscEntryStringType;
              e->length = static_cast<uint64_t>(static_cast<int64_t>(number));
              entry = &e->head;
            } else {
              out_of_memory = true;
            }
          }
        } else {
          if (auto* e = p.tree->arena.New<DscCommandEntry>()) {
            e->kind = kDscEntryFontType;
            entry = e;
          } else {
            out_of_memory = true;
          }
        }
      }
    }
    if (out_of_memory || too_deep) return;
    if (entry != nullptr) list->Append(entry);
    SkipBlanksAndLineEnds(v);
    int c = PeekValue(v);
    if (c < 0) return;
    // Taking the "}" here leaves the position just after the block, where an Else or the next
    // entry of the outer block begins.
    if (c == '}') {
      ++v.pos;
      return;
    }
  }
}

DscCommandTree* BlockReader::ReadBlock(bool conditional, int depth) {
  // The outermost block is at depth 0, so 32 further levels are read and the next one refuses the
  // statement. Each ElseIf counts as a level too, since it is read from within the block before
  // it.
  if (depth > kMaxCommandDepth) {
    too_deep = true;
    return nullptr;
  }
  DscList<DscCommandEntry> taken;
  DscList<DscCommandEntry> otherwise;
  ReadEntries(&taken, depth);
  if (out_of_memory || too_deep) return nullptr;
  if (conditional) {
    SkipBlanksAndLineEnds(v);
    uint32_t mark = v.pos;
    int delimiter = -1;
    std::string word = DscReadWord(v, &delimiter);
    if (word == "ElseIf") {
      // ElseIf becomes a lone conditional entry in the otherwise list: A {x} ElseIf B {y} Else {z}
      // makes a tree for A with x taken, and under its otherwise a tree for B with y taken and z
      // otherwise.
      if (delimiter == ':' || DscSkipPast(v, ':')) {
        if (DscCommandEntry* e = ReadConditional(depth)) otherwise.Append(e);
      }
    } else if (word == "Else") {
      if (delimiter == '{' || DscSkipPast(v, '{')) ReadEntries(&otherwise, depth);
    } else {
      // The word was neither, so it may start the next entry of the outer block and is put back.
      v.pos = mark;
    }
    if (out_of_memory || too_deep) return nullptr;
  }
  // A block with nothing in either branch gives no tree, and a conditional entry around it is left
  // out of its parent.
  if (taken.head == nullptr && otherwise.head == nullptr) return nullptr;
  auto* tree = p.tree->arena.New<DscCommandTree>();
  if (tree == nullptr) {
    out_of_memory = true;
    return nullptr;
  }
  tree->taken = taken.head;
  tree->otherwise = otherwise.head;
  return tree;
}

bool OnCommandGroup(DscParser& p, DscStatement& st) {
  DscTextBuffer& v = st.value;
  int delimiter = -1;
  std::string word = DscReadWord(v, &delimiter);
  int32_t group = 0;
  if (!DscFindWord(kDscCommandGroupWords, word, &group))
    return p.Refuse("unknown command group " + word);
  if (delimiter != '{' && !DscSkipPast(v, '{')) return p.Refuse("CommandGroup without '{'");
  BlockReader reader{p, v};
  DscCommandTree* tree = reader.ReadBlock(false, 0);
  if (reader.out_of_memory) return p.Refuse("out of memory");
  if (reader.too_deep) return p.Refuse("command blocks nested too deeply");
  // The fields are touched after both failure tests, so a refused statement keeps an earlier tree.
  // An empty block is taken and stores null, and a repeated group replaces the one before.
  DscImageHeader& h = p.tree->header;
  DscCommandTree** field = group == kDscGroupJobStart    ? &h.job_start
                           : group == kDscGroupJobEnd    ? &h.job_end
                           : group == kDscGroupPageStart ? &h.page_start
                           : group == kDscGroupPageEnd   ? &h.page_end
                                                         : &h.doc_reset;
  *field = tree;
  return true;
}

// ---------------------------------------------------------------------------
// Dispatch

using Handler = bool (*)(DscParser&, DscStatement&);

// Adapts the rule handlers, which take the statement as const, to the one pointer type of the
// table.
template <bool (*Rule)(DscParser&, const DscStatement&)>
bool RuleHandler(DscParser& p, DscStatement& st) {
  return Rule(p, st);
}

// Rows in the order of kDscKeywords.
constexpr Handler kHandlers[kDscKeywordCount] = {
    OnFileVersion,
    OnOpenUI,
    OnCloseUI,
    OnNumericValue,
    OnStringValue,
    OnPageValue,
    OnPageMMValue,
    OnSlotPaper,
    OnOptionCommand,
    OnCommandGroup,
    OnDeviceFonts,
    OnFontCartridge,
    OnTTFS,
    OnCommandString,
    RuleHandler<DscOnJudge>,
    RuleHandler<DscOnItem>,
    RuleHandler<DscOnAction>,
    RuleHandler<DscOnTransact>,
    RuleHandler<DscOnAlertAction>,
    RuleHandler<DscOnAlert>,
    RuleHandler<DscOnExclusive>,
    OnUIResDLLName,
    OnExcDepDLLName,
};

void RecordDrop(DscParseTree* tree, uint32_t line, std::string reason) {
  tree->drops.push_back(DscDrop{line, std::move(reason)});
}

// Runs the parse loop over a text; null on a buffer that cannot grow.
DscParseTree* ParseBytes(const BYTE* data, size_t size) {
  // Owned here until the end of the text is reached, so each early return frees the tree with the
  // records already read.
  std::unique_ptr<DscParseTree> tree(new (std::nothrow) DscParseTree);
  std::unique_ptr<DscStatement> st(new (std::nothrow) DscStatement);
  if (tree == nullptr || st == nullptr || !st->Init()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DscParser parser(tree.get());
  DscBeginSymbols(parser);
  DscTextReader reader(data, size);
  std::string reason;
  for (;;) {
    reason.clear();
    int code = reader.Read(*st, &reason);
    if (code == kDscReadStatement) {
      // A refused statement has been recorded by the dispatcher, so its result is not needed here
      // and the loop goes on.
      DscDispatchStatement(parser, *st);
    } else if (code == kDscReadInvalid) {
      RecordDrop(tree.get(), st->line, reason);
    } else if (code == kDscReadEnd) {
      // An end with a reason is a text cut inside a line or statement: the partial statement is
      // listed as dropped, and the tree is still returned.
      if (!reason.empty()) RecordDrop(tree.get(), st->line, reason);
      // The text has no end mark, but a member left open says the end may
      // have come early: a cut at a line end inside a member's statements.
      if (!parser.open_member.empty()) {
        tree->unclosed_member = parser.open_member;
        tree->unclosed_line = parser.open_line;
      }
      DscEndSymbols(parser);
      return tree.release();
    } else {
      DscEndSymbols(parser);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Statement reader

DscTextReader::DscTextReader(const BYTE* data, size_t size)
    : data_(data), size_(data != nullptr ? size : 0), code_page_(GetACP()) {}

int DscTextReader::Next() {
  if (pos_ >= size_) return -1;
  int c = data_[pos_++];
  // CR LF counts once, at the LF.
  if (c == '\n' || (c == '\r' && !(pos_ < size_ && data_[pos_] == '\n'))) ++line_;
  return c;
}

bool DscTextReader::SkipLine(bool printed) {
  for (;;) {
    int c = Next();
    // Blanks alone at the end of the file do not make a cut line; printed text without a line end
    // does.
    if (c < 0) return !printed;
    if (DscIsLineEnd(static_cast<unsigned char>(c))) return true;
    if (!DscIsBlank(static_cast<unsigned char>(c))) printed = true;
  }
}

void DscTextReader::SkipBlanks() {
  while (Peek() >= 0 && DscIsBlank(static_cast<unsigned char>(Peek()))) ++pos_;
}

bool DscTextReader::IsLead(int c) const {
  // The end mark -1 and ASCII fail the first test, so the code page is asked just about bytes from
  // 0x80 up.
  return c >= 0x80 && IsDBCSLeadByteEx(code_page_, static_cast<BYTE>(c)) != FALSE;
}

// Skips to the next statement and splits it into st. Each of the two names is optional, and a line
// end closes the value once no quote, parenthesis or brace is open, so a value may span lines. An
// end of file inside a statement returns kDscReadEnd with a reason; a plain end leaves the reason
// as the caller set it.
int DscTextReader::Read(DscStatement& st, std::string* reason) {
  st.Clear();
  std::string ignored;
  std::string& why = reason != nullptr ? *reason : ignored;
  auto cut_off = [&]() {
    why = "cut off by the end of the file";
    return kDscReadEnd;
  };
  // A statement starts with "*" and its keyword; "*%" lines and every other
  // line are skipped. A line the end of the file cuts before its line end
  // is a cut file whatever the line was (a comment too): what followed it
  // is missing.
  for (;;) {
    int c = Next();
    if (c < 0) return kDscReadEnd;
    if (DscIsLineEnd(static_cast<unsigned char>(c))) continue;
    st.line = line_;
    if (c == '*') {
      int d = Peek();
      if (d < 0) return cut_off();
      if (d != '%') break;
    }
    if (!SkipLine(!DscIsBlank(static_cast<unsigned char>(c)))) return cut_off();
  }
  st.line = line_;
  auto invalid = [&](const char* text) {
    Next();  // reading resumes after the offending byte
    why = text;
    return kDscReadInvalid;
  };
  while (Peek() >= 0 && DscIsKeywordChar(static_cast<unsigned char>(Peek())))
    if (!st.keyword.Append(static_cast<char>(Next()))) return kDscReadNoMemory;
  if (st.keyword.size() == 0) return invalid("no keyword after '*'");
  if (Peek() < 0) return cut_off();
  // A keyword with nothing after it but the line end is a whole statement, with empty names and
  // value.
  if (DscIsLineEnd(static_cast<unsigned char>(Peek()))) {
    Next();
    return kDscReadStatement;
  }
  SkipBlanks();
  if (Peek() < 0) return cut_off();
  if (Peek() != ':') {
    while (Peek() >= 0 && DscIsNameChar(static_cast<unsigned char>(Peek())))
      if (!st.name1.Append(static_cast<char>(Next()))) return kDscReadNoMemory;
    if (st.name1.size() == 0) return Peek() < 0 ? cut_off() : invalid("bad first name field");
    SkipBlanks();
    if (Peek() < 0) return cut_off();
    if (Peek() != ':') {
      while (Peek() >= 0 && DscIsNameChar(static_cast<unsigned char>(Peek())))
        if (!st.name2.Append(static_cast<char>(Next()))) return kDscReadNoMemory;
      if (st.name2.size() == 0) return Peek() < 0 ? cut_off() : invalid("bad second name field");
      SkipBlanks();
      if (Peek() < 0) return cut_off();
      if (Peek() != ':') return invalid("':' expected after the names");
    }
  }
  Next();  // the colon
  SkipBlanks();

  bool quoted = false;
  uint32_t parens = 0;
  uint32_t braces = 0;
  for (;;) {
    // A run of bytes that no rule below looks at is taken whole.
    size_t run = pos_;
    while (run < size_ && !kValueMarks[data_[run]]) ++run;
    if (run > pos_) {
      if (!st.value.Append(reinterpret_cast<const char*>(data_ + pos_), run - pos_))
        return kDscReadNoMemory;
      pos_ = run;
    }
    int c = Next();
    if (c < 0) return cut_off();
    unsigned char b = static_cast<unsigned char>(c);
    if (IsLead(c)) {
      // The trail byte goes with its lead byte unread.
      if (!st.value.Append(static_cast<char>(b))) return kDscReadNoMemory;
      // In Shift-JIS a trail byte can have the value of "{" or "}"; read on its own it would upset
      // the brace count.
      int trail = Next();
      if (trail < 0) return cut_off();
      if (!st.value.Append(static_cast<char>(trail))) return kDscReadNoMemory;
      continue;
    }
    // Outside quotes and groups the line end closes the statement; it is taken but not stored.
    if (!quoted && parens == 0 && braces == 0 && DscIsLineEnd(b)) return kDscReadStatement;
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      // Unescaped, these end the statement as invalid, and the next call goes on right after the
      // byte.
      if (c == '(' || c == ')' || c == '{' || c == '}') {
        why = "parenthesis or brace inside quotes";
        return kDscReadInvalid;
      }
      if (c == '%') {
        // The "%" and the byte after it are both kept for DscReadQuoted to decode. Taking them as
        // a pair keeps an escaped quote from ending the quoted text.
        if (!st.value.Append('%')) return kDscReadNoMemory;
        int escaped = Next();
        if (escaped < 0) return cut_off();
        if (DscIsLineEnd(static_cast<unsigned char>(escaped))) {
          why = "'%' before a line end inside quotes";
          return kDscReadInvalid;
        }
        if (!st.value.Append(static_cast<char>(escaped))) return kDscReadNoMemory;
        continue;
      }
    } else if (c == '(') {
      ++parens;
    } else if (c == ')') {
      if (parens == 0) {
        why = "')' closes nothing";
        return kDscReadInvalid;
      }
      --parens;
    } else if (c == '{') {
      if (parens != 0) {
        why = "'{' inside parentheses";
        return kDscReadInvalid;
      }
      ++braces;
    } else if (c == '}') {
      // Inside parentheses no brace is open.
      if (braces == 0 || parens != 0) {
        why = "'}' closes nothing";
        return kDscReadInvalid;
      }
      --braces;
    }
    if (!st.value.Append(static_cast<char>(b))) return kDscReadNoMemory;
  }
}

// ---------------------------------------------------------------------------
// Value readers

std::string DscReadWord(DscTextBuffer& value, int* delimiter) {
  SkipBlanksAndLineEnds(value);
  // A leading "*" is dropped, so member names read the same with and without it.
  if (PeekValue(value) == '*') ++value.pos;
  std::string word;
  int end = -1;
  while (value.pos < value.size()) {
    // The delimiter is taken along with the word, so for "IDList {" the position ends at the brace
    // and the delimiter is the blank. When the text ends first, the delimiter stays -1.
    unsigned char c = static_cast<unsigned char>(value.data()[value.pos++]);
    if (DscIsDelimiter(c)) {
      end = c;
      break;
    }
    word.push_back(static_cast<char>(c));
  }
  if (delimiter != nullptr) *delimiter = end;
  return word;
}

int32_t DscReadInt(DscTextBuffer& value, int* after, bool* digits) {
  SkipBlanksAndLineEnds(value);
  size_t start = value.pos;
  if (PeekValue(value) == '-') ++value.pos;
  size_t first_digit = value.pos;
  while (value.pos < value.size() &&
         DscIsDigit(static_cast<unsigned char>(value.data()[value.pos])))
    ++value.pos;
  if (digits != nullptr) *digits = value.pos > first_digit;
  // Unlike the word reader, this leaves the stopping byte unread; callers step over a separator
  // themselves. For " -25," the result is -25 with a comma in after; without digits it is 0.
  if (after != nullptr) *after = PeekValue(value);
  return ParseDecimal(string_view(value.data() + start, value.pos - start));
}

bool DscReadQuoted(DscTextBuffer& value, std::string* text) {
  // Decodes as it copies: "%" takes the next byte as it is, and <...> holds bytes in hex. For
  // "A<1B>%%" the text is A, the byte 0x1B (1 * 16 + 11 = 27) and one %.
  text->clear();
  if (!DscSkipPast(value, '"')) return false;
  const char* d = value.data();
  const size_t n = value.size();
  bool hex = false;
  int high = -1;
  UINT code_page = 0;  // taken at the first byte that may lead
  while (value.pos < n) {
    unsigned char c = static_cast<unsigned char>(d[value.pos++]);
    if (c == '"') break;  // also inside a hex run: the quotes pair as the reader paired them
    if (hex) {
      if (c == '>') {
        hex = false;
        // A digit without a partner is dropped, so <1B4> gives the one byte 0x1B.
        high = -1;
      } else if (DscIsHexDigit(c)) {
        if (high < 0) {
          high = HexValue(c);
        } else {
          text->push_back(static_cast<char>(high * 16 + HexValue(c)));
          high = -1;
        }
      }
      continue;
    }
    if (DscIsLineEnd(c)) continue;
    if (c == '%') {
      if (value.pos < n) text->push_back(d[value.pos++]);
      continue;
    }
    if (c == '<') {
      hex = true;
      continue;
    }
    text->push_back(static_cast<char>(c));
    if (c >= 0x80 && code_page == 0) code_page = GetACP();
    if (c >= 0x80 && IsDBCSLeadByteEx(code_page, c) && value.pos < n)
      text->push_back(d[value.pos++]);
  }
  // An empty text returns false just as a missing one does.
  return !text->empty();
}

bool DscReadQuotedWide(DscTextBuffer& value, std::u16string* text) {
  std::string bytes;
  text->clear();
  if (!DscReadQuoted(value, &bytes)) return false;
  return AnsiToWide(bytes, text) && !text->empty();
}

bool DscSkipPast(DscTextBuffer& value, char c) {
  // On success the position is just after c; when c is missing, the rest of the value has been
  // used up.
  while (value.pos < value.size())
    if (value.data()[value.pos++] == c) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Entry points

int DscDispatchStatement(DscParser& parser, DscStatement& st) {
  parser.pending_reason.clear();
  // The handlers read from these positions, so each dispatch starts the names and the value at
  // their beginning.
  st.name1.pos = st.name2.pos = st.value.pos = 0;
  string_view keyword = View(st.keyword);
  bool taken = false;
  bool handled = false;
  // With PageSize open, *PageSize goes to the option handler and *DefaultPageSize, 7 + 8 = 15
  // characters, to the default handler. Tested before the keyword table, these two names take
  // precedence over it.
  if (!parser.open_member.empty()) {
    if (keyword == parser.open_member) {
      taken = OnMemberOption(parser, st);
      handled = true;
    } else if (keyword.size() == 7 + parser.open_member.size() &&
               keyword.substr(0, 7) == "Default" && keyword.substr(7) == parser.open_member) {
      taken = OnDefault(parser, st);
      handled = true;
    }
  }
  if (!handled) {
    int row = -1;
    // The cache holds the row plus 1, so 0 becomes -1 and fails the range test. A run of equal
    // keywords then skips the lookup.
    int cached = parser.keyword_cache - 1;
    if (cached >= 0 && cached < static_cast<int>(kDscKeywordCount) &&
        keyword == kDscKeywords[cached]) {
      row = cached;
    } else {
      row = DscFindKeyword(keyword);
    }
    if (row < 0) {
      parser.keyword_cache = 0;
      parser.Refuse("unknown keyword " + std::string(keyword));
    } else {
      parser.keyword_cache = row + 1;
      taken = kHandlers[row](parser, st);
    }
  }
  if (taken) return 0;
  RecordDrop(parser.tree, st.line,
             parser.pending_reason.empty() ? std::string(keyword) + " not taken"
                                           : std::move(parser.pending_reason));
  parser.pending_reason.clear();
  return 3;
}

DscParseTree* DscParseText(const BYTE* data, size_t size) { return ParseBytes(data, size); }

DscParseTree* DscParseDescription(LPCWSTR path) {
  DscMappedFile file;
  // The tree may outlive this mapping, because handlers work from statement buffers that hold
  // copies of the bytes. A file that cannot be mapped gives null with nothing parsed.
  if (!file.Map(path)) return nullptr;
  return ParseBytes(file.data(), file.size());
}

void DscFreeParseTree(DscParseTree* tree) { delete tree; }

namespace {

// Reads statements of `data` up to the first FileVersion, into `st`. False
// when the text ends (or a buffer cannot grow) before one is complete.
bool FindFileVersion(const BYTE* data, size_t size, DscStatement& st) {
  DscTextReader reader(data, size);
  for (;;) {
    int code = reader.Read(st, nullptr);
    if (code == kDscReadStatement && View(st.keyword) == "FileVersion") return true;
    // Invalid statements are passed over; the end of the text or a lack of memory stops the
    // search.
    if (code != kDscReadStatement && code != kDscReadInvalid) return false;
  }
}

// The first bytes of a data file: a FileVersion sits near the start, and
// reading them costs much less than mapping the whole text. False when the
// file cannot be read; `*whole` tells whether they are the whole file.
bool ReadFileStart(LPCWSTR path, BYTE* bytes, DWORD capacity, DWORD* read, bool* whole) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  // The size compared with the bytes read decides whether these are the whole file. A size that is
  // unknown or reaches 4 GiB counts as not whole, so the caller falls back to mapping.
  const DWORD size = GetFileSize(file, &high);
  const bool ok = ReadFile(file, bytes, capacity, read, nullptr) != FALSE;
  CloseHandle(file);
  *whole = ok && high == 0 && size != INVALID_FILE_SIZE && *read == size;
  return ok;
}

}  // namespace

// Returns 1 on every path, so an unchanged buffer is the sign that no version was read. The buffer
// must hold kDscFileVersionChars + 1 characters.
int DscReadFileVersion(LPCWSTR path, WCHAR* buffer) {
  if (buffer == nullptr) return 1;
  std::unique_ptr<DscStatement> st(new (std::nothrow) DscStatement);
  if (st == nullptr || !st->Init()) return 1;
  // A statement read whole from the first bytes reads the same from the
  // whole text; only one that runs past them, or a text without one there,
  // needs the mapping.
  BYTE start[4096];
  DWORD read = 0;
  bool whole = false;
  if (!ReadFileStart(path, start, sizeof(start), &read, &whole)) return 1;
  bool found = FindFileVersion(start, read, *st);
  DscMappedFile file;
  // If the start was the whole file, there is nothing more to search.
  if (!found && !whole) {
    if (!file.Map(path)) return 1;
    found = FindFileVersion(file.data(), file.size(), *st);
  }
  if (!found) return 1;
  std::u16string wide;
  if (!AnsiToWide(View(st->value), &wide)) return 1;
  if (wide.size() > kDscFileVersionChars) wide.resize(kDscFileVersionChars);
  std::memcpy(buffer, wide.data(), wide.size() * sizeof(WCHAR));
  buffer[wide.size()] = 0;
  return 1;
}

// Asks the spooler for the driver's data file path and returns a copy that the caller frees with
// GlobalFree; null on failure.
WCHAR* DscGetDataFileName(HANDLE printer) {
  DWORD needed = 0;
  // The sizing call is expected to fail with ERROR_INSUFFICIENT_BUFFER and report the size;
  // success, another error or a size below the fixed structure is refused.
  if (GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(DRIVER_INFO_2W)) {
    // These two codes would not describe the failure, so they are replaced; any other error is
    // passed on.
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER || GetLastError() == NO_ERROR)
      SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto* info = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (info == nullptr) return nullptr;
  WCHAR* result = nullptr;
  if (GetPrinterDriverW(printer, nullptr, 2, info, needed, &needed)) {
    const WCHAR* data_file = reinterpret_cast<DRIVER_INFO_2W*>(info)->pDataFile;
    if (data_file == nullptr) {
      SetLastError(ERROR_FILE_NOT_FOUND);
    } else {
      // The text must end inside the buffer the spooler filled.
      const auto* begin = reinterpret_cast<const BYTE*>(data_file);
      // A pointer outside the block gives 0 units, which then fails like a path without a NUL.
      size_t max_units = begin >= info && begin < info + needed
                             ? static_cast<size_t>(info + needed - begin) / sizeof(WCHAR)
                             : 0;
      size_t length = 0;
      while (length < max_units && data_file[length] != 0) ++length;
      if (length == max_units) {
        SetLastError(ERROR_INVALID_DATA);
      } else if ((result = static_cast<WCHAR*>(GlobalAlloc(GPTR, 2 * (length + 1)))) != nullptr) {
        std::memcpy(result, data_file, 2 * length);
      }
    }
  }
  // The path points into this block, so it is released after the copy is made.
  GlobalFree(info);
  return result;
}
