#include "common/dsc/desc_parse_tree.h"

#include <cstring>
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
  size_t need = RoundUp8(bytes == 0 ? 1 : bytes);
  if (need < bytes) return nullptr;  // overflow
  if (need > left_) {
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
  auto* copy = static_cast<char*>(Alloc(length + 1));
  if (copy != nullptr && length != 0) std::memcpy(copy, text, length);
  return copy;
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

bool DscTextBuffer::Append(char c) {
  if (bytes_ == nullptr && !Init()) return false;
  if (length_ == limit_) {
    // Doubling keeps long values linear; the limit stays a multiple of 1024.
    if (limit_ > UINT32_MAX / 2) return false;
    uint32_t limit = limit_ * 2;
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
