#include "platform/gdi/print_job.h"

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

// The document's calls on one locked device surface.
class Document {
 public:
  Document(const DriverModule& driver, const EngineDevice& device)
      : driver_(driver), device_(device) {}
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

 private:
  template <typename Fn>
  Fn Entry(ULONG index) const {
    return reinterpret_cast<Fn>(driver_.Function(index));
  }
  bool PrintPageOf(const PrintPage& page, size_t number, std::string* error);
  // The transforms of icm statements live until the document ends.
  void DeleteTransforms() {
    auto del = Entry<PFN_DrvIcmDeleteColorTransform>(INDEX_DrvIcmDeleteColorTransform);
    for (; deleted_ < answers_.transforms.size(); ++deleted_)
      if (del != nullptr) del(device_.dhpdev(), answers_.transforms[deleted_]);
  }
  bool PlayPageInBands(const PrintPage& page, const PageTarget& target, const std::string& where,
                       std::string* error);

  const DriverModule& driver_;
  const EngineDevice& device_;
  SURFOBJ* so_ = nullptr;
  DeviceAnswers answers_;
  size_t deleted_ = 0;  // transforms deleted so far
  bool banding_ = false;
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
  const size_t most = static_cast<size_t>(device_.gdiinfo().ulVertRes) + 2;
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
                   following, error);
}

bool Document::PrintPageOf(const PrintPage& page, size_t number, std::string* error) {
  const std::string where = page.file_name + ": page " + std::to_string(number) + ": ";
  auto start = Entry<PFN_DrvPage>(INDEX_DrvStartPage);
  if (start == nullptr || !start(so_)) {
    *error = where + "DrvStartPage failed";
    return false;
  }
  const GDIINFO& gdi = device_.gdiinfo();
  PageTarget target{device_.surface(), device_.devinfo().hpalDefault,
                    gdi.ulLogPixelsX > 0 ? gdi.ulLogPixelsX / 72.0 : 1.0, &answers_};
  if (banding_) return PlayPageInBands(page, target, where, error);
  if (!PlayPage(*page.description, page.index, page.file_name, target, page.read, error))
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
  std::u16string document(name);
  if (!start(so_, document.empty() ? nullptr : document.data(), job_id)) {
    *error = "DrvStartDoc failed";
    return false;
  }
  for (size_t i = 0; i < pages.size(); ++i) {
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

bool PrintDocument(const DriverModule& driver, const EngineDevice& device,
                   std::u16string_view document_name, DWORD job_id,
                   const std::vector<PrintPage>& pages, size_t* pages_sent, std::string* error,
                   DeviceAnswers* answers) {
  *pages_sent = 0;
  Document document(driver, device);
  const bool ok = document.Print(document_name, job_id, pages, pages_sent, error);
  if (answers != nullptr) *answers = document.TakeAnswers();
  return ok;
}

}  // namespace platform::gdi
