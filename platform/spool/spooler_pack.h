// Private to the spooler (spooler*.cc): packing records into a caller's
// buffer with the size probe - the records first, then their texts and
// devmode copies, every pointer pointing inside the buffer.
#ifndef PLATFORM_SPOOL_SPOOLER_PACK_H_
#define PLATFORM_SPOOL_SPOOLER_PACK_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/spooler.h"
#include "platform/spool/spooler_records.h"
#include "platform/base/win_types.h"

namespace platform::spool {

// Lays out texts and devmodes behind a fixed area of records. With no base
// it only measures; the same sequence of calls gives the same offsets.
class Packer {
 public:
  Packer(BYTE* base, size_t fixed) : base_(base), used_(fixed) {}

  LPWSTR Text(std::u16string_view s) {
    used_ = (used_ + 1) & ~size_t{1};
    size_t off = used_;
    used_ += (s.size() + 1) * sizeof(WCHAR);
    if (base_ == nullptr) return nullptr;
    std::memcpy(base_ + off, s.data(), s.size() * sizeof(WCHAR));
    std::memset(base_ + off + s.size() * sizeof(WCHAR), 0, sizeof(WCHAR));
    return reinterpret_cast<LPWSTR>(base_ + off);
  }
  // Null for an empty text.
  LPWSTR OptText(std::u16string_view s) { return s.empty() ? nullptr : Text(s); }
  // Texts one after another and an empty one; null for none.
  LPWSTR MultiText(const std::vector<std::u16string>& list) {
    if (list.empty()) return nullptr;
    std::u16string all;
    for (const auto& s : list) {
      all += s;
      all.push_back(0);
    }
    return Text(all);
  }
  LPDEVMODEW Devmode(const std::vector<uint8_t>& dm) {
    if (dm.empty()) return nullptr;
    used_ = (used_ + 7) & ~size_t{7};
    size_t off = used_;
    used_ += dm.size();
    if (base_ == nullptr) return nullptr;
    std::memcpy(base_ + off, dm.data(), dm.size());
    return reinterpret_cast<LPDEVMODEW>(base_ + off);
  }
  size_t used() const { return used_; }

 private:
  BYTE* base_;
  size_t used_;
};

// Packs one record per item with the size probe. fill(Packer&, item)
// returns the record.
template <typename Rec, typename Item, typename FillFn>
DWORD PackAll(const std::vector<Item>& items, FillFn fill, LPBYTE buffer, DWORD cb,
              LPDWORD needed) {
  size_t fixed = items.size() * sizeof(Rec);
  Packer measure(nullptr, fixed);
  for (const Item& it : items) fill(measure, it);
  if (measure.used() > UINT32_MAX) return ERROR_NOT_ENOUGH_MEMORY;
  *needed = static_cast<DWORD>(measure.used());
  if (measure.used() > (buffer ? cb : 0)) return ERROR_INSUFFICIENT_BUFFER;
  Packer write(buffer, fixed);
  for (size_t i = 0; i < items.size(); ++i) {
    Rec r = fill(write, items[i]);
    std::memcpy(buffer + i * sizeof(Rec), &r, sizeof(Rec));
  }
  return ERROR_SUCCESS;
}

struct PrinterView {
  PrinterRecord rec;
  DWORD jobs = 0;
};

// Levels 1, 2 and 4 (printers), 1 to 3 (drivers); ERROR_INVALID_LEVEL for
// others, else the result of PackAll.
DWORD PackPrinters(const std::vector<PrinterView>& views, DWORD level, LPBYTE buffer, DWORD cb,
                   LPDWORD needed);

DWORD PackDriver(const DriverRecord& d, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed);

// Fill functions for PackAll.
FORM_INFO_1W FillForm1(Packer& p, const Form& f);

struct JobView {
  JobRecord job;
  std::u16string printer_name, driver, print_processor;
  std::vector<uint8_t> devmode;
  DWORD position = 0;
  DWORD size = 0;
};

JOB_INFO_1W FillJob1(Packer& p, const JobView& v);
JOB_INFO_2W FillJob2(Packer& p, const JobView& v);

}  // namespace platform::spool

#endif  // PLATFORM_SPOOL_SPOOLER_PACK_H_
