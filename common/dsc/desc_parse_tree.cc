/*
 * Keeps what a parse of a printer description has read and finds it again. Records are carved out
 * of zero-filled arena chunks and linked into lists in text order, while hash maps beside the
 * lists answer first-node, option, last-option and count questions without a walk. The order
 * between the two matters: a node or option is entered in the index before it is linked, so
 * running out of memory leaves the list as it was. Statement text collects in growable buffers
 * that are cleared and reused from one statement to the next.
 */
#include "common/dsc/desc_parse_tree.h"

#include <cstring>
#include <new>
#include <utility>

#include "platform/base/memory.h"

namespace {

constexpr size_t kChunkBytes = 64 * 1024;
constexpr uint32_t kFirstLimit = 1024;

size_t RoundUp8(size_t n) { return (n + 7) & ~size_t{7}; }

}  // namespace

// A chunk is a GlobalAlloc block: this header, then the records.
struct DscArena::Chunk {
  Chunk* next;
  size_t size;
};

DscArena::~DscArena() {
  while (chunks_ != nullptr) {
    Chunk* next = chunks_->next;
    GlobalFree(chunks_);
    chunks_ = next;
  }
}

void* DscArena::Alloc(size_t bytes) {
  // Sizes go up to a multiple of 8 so the next record stays aligned: 13 bytes take 16. A request
  // for 0 bytes takes 8 and so yields a real pointer, which lets callers read null as a failed
  // allocation.
  size_t need = RoundUp8(bytes == 0 ? 1 : bytes);
  if (need < bytes) return nullptr;  // overflow
  if (need > left_) {
    // A request above 32 KiB gets a chunk of exactly its size: 40000 bytes make a 40000-byte
    // chunk, while 24 bytes open a fresh 64 KiB one.
    size_t body = need > kChunkBytes / 2 ? need : kChunkBytes;
    if (body > SIZE_MAX - sizeof(Chunk)) return nullptr;
    auto* chunk = static_cast<Chunk*>(GlobalAlloc(GPTR, sizeof(Chunk) + body));
    if (chunk == nullptr) return nullptr;
    chunk->size = body;
    chunk->next = chunks_;
    chunks_ = chunk;
    char* start = reinterpret_cast<char*>(chunk + 1);
    if (body != kChunkBytes) {
      // A large record gets a chunk of its own; the current chunk stays in use.
      used_ += need;
      return start;
    }
    // What was left of the previous chunk is given up; its records stay valid because the chunk
    // remains on the list the destructor frees.
    cursor_ = start;
    left_ = body;
  }
  void* p = cursor_;
  cursor_ += need;
  left_ -= need;
  used_ += need;
  return p;
}

char* DscArena::CopyText(const char* text, size_t length) {
  if (length == SIZE_MAX) return nullptr;
  // The extra byte is already zero from the arena, so no terminator has to be written.
  auto* copy = static_cast<char*>(Alloc(length + 1));
  if (copy != nullptr && length != 0) std::memcpy(copy, text, length);
  return copy;
}

DscNode* DscParseIndex::FirstNode(uint16_t key) const {
  const auto it = nodes_.find(key);
  return it != nodes_.end() ? it->second : nullptr;
}

DscNode* DscParseIndex::FirstNode(uint16_t key, uint16_t alternative) const {
  // Key and alternative share one 32-bit number: key 0x12 with alternative 3 gives 0x00120003.
  const auto it = alternatives_.find(uint32_t{key} << 16 | alternative);
  return it != alternatives_.end() ? it->second : nullptr;
}

bool DscParseIndex::AddNode(DscNode* node) {
  bool new_key = false;
  try {
    // try_emplace leaves an entry that is already there, so a repeated key goes on answering with
    // its first node.
    new_key = nodes_.try_emplace(node->key, node).second;
    alternatives_.try_emplace(uint32_t{node->key} << 16 | node->alternative, node);
  } catch (const std::bad_alloc&) {
    // The second insertion failed: the key is taken back just when this call added it, or an
    // earlier node would be lost.
    if (new_key) nodes_.erase(node->key);
    return false;
  }
  return true;
}

bool DscParseIndex::Know(const DscOption* head) {
  if (head == nullptr) return false;
  if (lists_.count(head) != 0) return true;
  try {
    List& list = lists_[head];
    for (auto* o = const_cast<DscOption*>(head); o != nullptr; o = o->next) {
      // The count before the increment is the option's position, so the head gets 0; a repeated
      // value keeps its first option.
      options_.try_emplace(ValueKey{head, o->value}, OptionAt{o, list.count});
      list.last = o;
      ++list.count;
    }
  } catch (const std::bad_alloc&) {
    // Half-read: forgotten, and read again next time.
    lists_.erase(head);
    for (auto* o = head; o != nullptr; o = o->next) options_.erase(ValueKey{head, o->value});
    return false;
  }
  return true;
}

const DscParseIndex::OptionAt* DscParseIndex::FindOption(const DscOption* head, uint64_t value) {
  if (!Know(head)) return nullptr;
  const auto it = options_.find(ValueKey{head, value});
  return it != options_.end() ? &it->second : nullptr;
}

DscOption* DscParseIndex::LastOption(const DscOption* head) {
  if (!Know(head)) {
    // Without the index the links still tell.
    DscOption* last = const_cast<DscOption*>(head);
    while (last != nullptr && last->next != nullptr) last = last->next;
    return last;
  }
  return lists_.find(head)->second.last;
}

uint32_t DscParseIndex::CountOptions(const DscOption* head) {
  if (Know(head)) return lists_.find(head)->second.count;
  uint32_t count = 0;
  for (const DscOption* o = head; o != nullptr; o = o->next) ++count;
  return count;
}

bool DscParseIndex::AddOption(const DscOption* head, DscOption* option) {
  // An older list has to be read before the new option is linked, or the option would be counted
  // twice. A new list has nothing to read: its head is the option itself.
  if (head != option && !Know(head)) return false;
  bool new_list = false, new_value = false;
  try {
    auto [at, inserted] = lists_.try_emplace(head);
    new_list = inserted;
    List& list = at->second;
    new_value =
        options_.try_emplace(ValueKey{head, option->value}, OptionAt{option, list.count}).second;
    list.last = option;
    ++list.count;
  } catch (const std::bad_alloc&) {
    if (new_value) options_.erase(ValueKey{head, option->value});
    if (new_list) lists_.erase(head);
    return false;
  }
  return true;
}

DscNode* DscParseTree::FindNode(uint32_t setting_id) const {
  DscNode** slot = DscHeaderSlot(const_cast<DscImageHeader*>(&header), setting_id);
  if (slot != nullptr && *slot != nullptr) return *slot;
  for (DscNode* n = header.node_list; n != nullptr; n = n->next)
    if (n->setting_id == setting_id) return n;
  return nullptr;
}

int32_t DscParseTree::NodeValue(uint32_t setting_id) const {
  const DscNode* node = FindNode(setting_id);
  if (node == nullptr || node->options == nullptr) return 0;
  switch (node->kind & 0xff) {
    case 1: {
      const auto* option = static_cast<const DscOption*>(node->options);
      // Here current is a position, so the walk takes that many steps; a position past the end
      // yields 0.
      for (uint32_t i = 0; i < node->current && option != nullptr; ++i) option = option->next;
      return option != nullptr ? static_cast<int32_t>(option->value & 0xffff) : 0;
    }
    case 4:
      return static_cast<int32_t>(static_cast<const DscBooleanValue*>(node->options)->value);
    case 8:
      return static_cast<const DscNumericValue*>(node->options)->current;
    case 16:
      return static_cast<uint16_t>(static_cast<const DscStringValue*>(node->options)->value);
    default:
      return 0;
  }
}

size_t DscParseTree::CommandGroupCount() const {
  size_t n = 0;
  for (const DscCommandTree* t :
       {header.job_start, header.job_end, header.doc_reset, header.page_start, header.page_end})
    n += t != nullptr;
  return n;
}

DscTextBuffer::~DscTextBuffer() { GlobalFree(bytes_); }

bool DscTextBuffer::Init() {
  if (bytes_ != nullptr) return true;
  bytes_ = static_cast<char*>(GlobalAlloc(GPTR, kFirstLimit + 1));
  if (bytes_ == nullptr) return false;
  limit_ = kFirstLimit;
  length_ = 0;
  pos = 0;
  return true;
}

bool DscTextBuffer::AppendGrowing(char c) {
  if (bytes_ == nullptr && !Init()) return false;
  if (length_ == limit_) {
    // Doubling keeps long values linear; the limit stays a multiple of 1024.
    if (limit_ > UINT32_MAX / 2) return false;
    uint32_t limit = limit_ * 2;
    // The old block is freed after the copy, so a failed allocation leaves the content as it was.
    // The extra byte holds the NUL.
    auto* grown = static_cast<char*>(GlobalAlloc(GPTR, size_t{limit} + 1));
    if (grown == nullptr) return false;
    std::memcpy(grown, bytes_, length_);
    GlobalFree(bytes_);
    bytes_ = grown;
    limit_ = limit;
  }
  bytes_[length_++] = c;
  bytes_[length_] = '\0';
  return true;
}

bool DscTextBuffer::Append(const char* bytes, size_t n) {
  if (bytes_ == nullptr && !Init()) return false;
  if (n > UINT32_MAX - length_) return false;
  const uint32_t need = length_ + static_cast<uint32_t>(n);
  if (need > limit_) {
    uint32_t limit = limit_;
    // Same limits as single-byte growth: 1000 bytes held plus 3000 new need 4000, so 1024 becomes
    // 2048, then 4096.
    while (limit < need) {
      if (limit > UINT32_MAX / 2) return false;
      limit *= 2;
    }
    auto* grown = static_cast<char*>(GlobalAlloc(GPTR, size_t{limit} + 1));
    if (grown == nullptr) return false;
    std::memcpy(grown, bytes_, length_);
    GlobalFree(bytes_);
    bytes_ = grown;
    limit_ = limit;
  }
  std::memcpy(bytes_ + length_, bytes, n);
  length_ = need;
  bytes_[length_] = '\0';
  return true;
}

void DscTextBuffer::Clear() {
  length_ = 0;
  pos = 0;
  if (bytes_ != nullptr) bytes_[0] = '\0';
}

bool DscStatement::Init() { return keyword.Init() && name1.Init() && name2.Init() && value.Init(); }

void DscStatement::Clear() {
  keyword.Clear();
  name1.Clear();
  name2.Clear();
  value.Clear();
  line = 0;
}

bool DscParser::Refuse(std::string reason) {
  if (pending_reason.empty()) pending_reason = std::move(reason);
  return false;
}
