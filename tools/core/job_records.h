// Inside the job reader: a page's record stream, joined from the payloads of
// its 0xF5 blocks, and the record walker over it.
#ifndef TOOLS_CORE_JOB_RECORDS_H_
#define TOOLS_CORE_JOB_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/core/job_reader.h"

namespace job_reader {

class RecordStream {
 public:
  // Appends a block's payload, found at `file_offset` in the job.
  void Append(const uint8_t* data, size_t size, uint64_t file_offset);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // The job offset of a stream position; the end of the stream maps to the
  // byte after the last payload.
  uint64_t FileOffset(size_t pos) const;

 private:
  struct Piece {
    size_t start;
    size_t size;
    uint64_t file_offset;
  };
  std::vector<uint8_t> bytes_;
  std::vector<Piece> pieces_;
};

// Decodes the records of one page into *records; on the first fault, false
// with *stop (the records before it stay in *records). `end_offset` is where
// the page's records end in the job (its page-end block), for faults found at
// the end.
bool WalkRecords(const RecordStream& stream, uint64_t end_offset, std::vector<Record>* records,
                 Stop* stop);

}  // namespace job_reader

#endif  // TOOLS_CORE_JOB_RECORDS_H_
