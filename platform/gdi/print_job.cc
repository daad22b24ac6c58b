#include "platform/gdi/print_job.h"

#include <cstring>
#include <memory>
#include <utility>

#include "platform/gdi/driver_entry.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {
namespace {

using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* so, LPWSTR document_name, DWORD job_id);
using PFN_DrvPage = BOOL (*)(SURFOBJ* so);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* so, FLONG flags);
using PFN_DrvIcmDeleteColorTransform = BOOL (*)(DHPDEV dhpdev, HANDLE transform);
using PFN_DrvBand = BOOL (*)(SURFOBJ* so, POINTL* origin);
using PFN_DrvResetPDEV = BOOL (*)(DHPDEV old_pdev, DHPDEV new_pdev);

// A devmode file is outside input: its public and private sizes must lie
// inside it, and its public part must reach dmDriverExtra.
bool IsWholeDevmode(const std::string& bytes) {
  constexpr size_t kHead = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
  if (bytes.size() < kHead) return false;
  DEVMODEW head{};
  std::memcpy(&head, bytes.data(), kHead);
  return head.dmSize >= kHead && size_t{head.dmSize} + head.dmDriverExtra <= bytes.size();
}

// The document's calls on one locked device surface.
class Document {
 public:
  Document(const DriverModule& driver, EngineDevice& device, const DocumentEventHook& events)
      : driver_(driver), device_(device), events_(events) {}
  ~Document() {
    DeleteTransforms();
    if (so_ != nullptr) EngUnlockSurface(so_);
  }

  bool Print(std::u16string_view name, DWORD job_id, const std::vector<PrintPage>& pages,
             size_t* sent, std::string* error);
  // The answers of the escape and icm statements; their transforms are
  // deleted by then.
  DeviceAnswers TakeAnswers() {
    DeleteTransforms();
    return std::move(answers_);
  }
  // Page numbers (1-based) before which the device was reset.
  const std::vector<size_t>& resets() const { return resets_; }

 private:
  template <typename Fn>
  Fn Entry(ULONG index) const {
    return reinterpret_cast<Fn>(driver_.Function(index));
  }
  bool PrintPageOf(const PrintPage& page, size_t number, std::string* error);
  void Raise(int event) {
    if (events_) events_(event, so_);
  }
  // The transforms of icm statements live until the document ends; a reset
  // hands them to the new device.
  void DeleteTransforms() {
    auto del = Entry<PFN_DrvIcmDeleteColorTransform>(INDEX_DrvIcmDeleteColorTransform);
    for (; deleted_ < answers_.transforms.size(); ++deleted_)
      if (del != nullptr) del(device().dhpdev(), answers_.transforms[deleted_]);
  }
  bool PlayPageInBands(const PrintPage& page, const PageTarget& target, const std::string& where,
                       std::string* error);
  bool ResetBefore(const PrintPage& page, size_t number, std::string* error);
  EngineDevice& device() { return reset_device_ ? *reset_device_ : device_; }

  const DriverModule& driver_;
  EngineDevice& device_;  // the device the document starts on
  DocumentEventHook events_;
  std::unique_ptr<EngineDevice> reset_device_;  // the device of the last reset
  SURFOBJ* so_ = nullptr;
  DeviceAnswers answers_;
  size_t deleted_ = 0;  // transforms deleted so far
  bool banding_ = false;
  std::u16string name_;
  DWORD job_id_ = 0;
  std::vector<size_t> resets_;
};

// The engine's band loop: DrvStartBanding, then the page played into the
// band bitmap and DrvNextBand for every band until the origin is (-1, -1);
// the driver ends the page itself on its last band.
bool Document::PlayPageInBands(const PrintPage& page, const PageTarget& target,
                               const std::string& where, std::string* error) {
  auto start = Entry<PFN_DrvBand>(INDEX_DrvStartBanding);
  auto next = Entry<PFN_DrvBand>(INDEX_DrvNextBand);
  if (start == nullptr || next == nullptr) {
    *error = where + "the device has no band loop";
    return false;
  }
  // A band loop that never ends the page is cut off: no page has more bands
  // than rows.
  const size_t most = static_cast<size_t>(device().gdiinfo().ulVertRes) + 2;
  size_t bands = 0;
  const BandStep first = [&](POINTL* origin, std::string* why) {
    if (start(so_, origin)) return true;
    *why = where + "DrvStartBanding failed";
    return false;
  };
  const BandStep following = [&](POINTL* origin, std::string* why) {
    if (!next(so_, origin)) {
      *why = where + "DrvNextBand failed";
      return false;
    }
    if (++bands <= most) return true;
    *why = where + "DrvNextBand never ended the page";
    return false;
  };
  return PlayBands(*page.description, page.index, page.file_name, target, page.read, first,
                   following, error, page.decoded);
}

// A `devmode` statement before the page: as an application's ResetDC in
// the middle of a document, a new device is enabled with the devmode, the
// driver hands the document over (DrvResetPDEV), the old device is
// disabled and the document is started on the new device's surface.
bool Document::ResetBefore(const PrintPage& page, size_t number, std::string* error) {
  const PdDeviceReset* reset = nullptr;
  for (const PdDeviceReset& r : page.description->resets)
    if (r.page == page.index) reset = &r;
  if (reset == nullptr) return true;
  const std::string where = page.file_name + ":" + std::to_string(reset->line) + ": ";
  std::string bytes;
  std::string why;
  if (!page.read(reset->file, &bytes, &why)) {
    *error = where + why;
    return false;
  }
  if (!IsWholeDevmode(bytes)) {
    *error = where + "'" + reset->file + "' is not a devmode";
    return false;
  }
  EngineDevice& old_device = device();
  std::unique_ptr<EngineDevice> fresh =
      EngineDevice::Enable(driver_, reinterpret_cast<const DEVMODEW*>(bytes.data()),
                           old_device.printer(), old_device.device_name(), &why);
  if (fresh == nullptr) {
    *error = where + why;
    return false;
  }
  SurfaceState state;
  if (!QuerySurface(fresh->surface(), &state)) {
    *error = where + "the new device has no surface";
    return false;
  }
  auto reset_pdev = Entry<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
  if (reset_pdev == nullptr || !reset_pdev(old_device.dhpdev(), fresh->dhpdev())) {
    *error = where + "DrvResetPDEV failed";
    return false;
  }
  EngUnlockSurface(so_);
  so_ = nullptr;
  old_device.Disable();
  reset_device_ = std::move(fresh);
  so_ = EngLockSurface(device().surface());
  auto start = Entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
  if (so_ == nullptr || start == nullptr ||
      !start(so_, name_.empty() ? nullptr : name_.data(), job_id_)) {
    *error = where + "DrvStartDoc failed after the reset";
    return false;
  }
  banding_ = state.banding;
  resets_.push_back(number);
  return true;
}

bool Document::PrintPageOf(const PrintPage& page, size_t number, std::string* error) {
  const std::string where = page.file_name + ": page " + std::to_string(number) + ": ";
  auto start = Entry<PFN_DrvPage>(INDEX_DrvStartPage);
  Raise(kDocumentEventStartPage);
  if (start == nullptr || !start(so_)) {
    *error = where + "DrvStartPage failed";
    return false;
  }
  const GDIINFO& gdi = device().gdiinfo();
  PageTarget target{device().surface(), device().devinfo().hpalDefault,
                    gdi.ulLogPixelsX > 0 ? gdi.ulLogPixelsX / 72.0 : 1.0, &answers_};
  if (banding_) return PlayPageInBands(page, target, where, error);
  if (!PlayPage(*page.description, page.index, page.file_name, target, page.read, error,
                page.decoded))
    return false;
  auto send = Entry<PFN_DrvPage>(INDEX_DrvSendPage);
  if (send == nullptr || !send(so_)) {
    *error = where + "DrvSendPage failed";
    return false;
  }
  return true;
}

bool Document::Print(std::u16string_view name, DWORD job_id, const std::vector<PrintPage>& pages,
                     size_t* sent, std::string* error) {
  SurfaceState state;
  if (!QuerySurface(device_.surface(), &state)) {
    *error = "the device has no surface";
    return false;
  }
  banding_ = state.banding;
  so_ = EngLockSurface(device_.surface());
  auto start = Entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
  auto end = Entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
  if (so_ == nullptr || start == nullptr || end == nullptr) {
    *error = "the device cannot print documents";
    return false;
  }
  name_.assign(name);
  job_id_ = job_id;
  Raise(kDocumentEventStartDoc);
  if (!start(so_, name_.empty() ? nullptr : name_.data(), job_id)) {
    *error = "DrvStartDoc failed";
    return false;
  }
  Raise(kDocumentEventStartDocPost);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!ResetBefore(pages[i], i + 1, error)) {
      if (so_ != nullptr) end(so_, ED_ABORTDOC);
      DeleteTransforms();
      return false;
    }
    if (!PrintPageOf(pages[i], i + 1, error)) {
      end(so_, ED_ABORTDOC);
      DeleteTransforms();
      return false;
    }
    ++*sent;
  }
  const BOOL ended = end(so_, 0);
  DeleteTransforms();
  if (!ended) {
    *error = "DrvEndDoc failed";
    return false;
  }
  return true;
}

}  // namespace

bool PrintDocument(const DriverModule& driver, EngineDevice& device,
                   std::u16string_view document_name, DWORD job_id,
                   const std::vector<PrintPage>& pages, size_t* pages_sent, std::string* error,
                   DeviceAnswers* answers, std::vector<size_t>* resets,
                   const DocumentEventHook& events) {
  *pages_sent = 0;
  Document document(driver, device, events);
  const bool ok = document.Print(document_name, job_id, pages, pages_sent, error);
  if (answers != nullptr) *answers = document.TakeAnswers();
  if (resets != nullptr) *resets = document.resets();
  return ok;
}

}  // namespace platform::gdi
