#include "tools/core/print_inputs.h"

#include <cctype>
#include <memory>
#include <optional>

#include "platform/gdi/streamed_bitmap.h"
#include "tools/core/file_io.h"

namespace tavo_cli {
namespace {

constexpr size_t kMaxDescriptionBytes = 16u << 20;

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// What is read of a file to tell a PNG and check its header.
constexpr size_t kPngHeadBytes = 64u << 10;

bool IsPng(const std::string& bytes) { return bytes.rfind(kPngSignature, 0) == 0; }

SharedImage NewSharedImage() {
  return SharedImage(new platform::gdi::EngineImage, [](platform::gdi::EngineImage* image) {
    platform::gdi::DeleteEngineImage(image);
    delete image;
  });
}

// Named as a picture, without case.
bool NamedPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}

// A reason of the PNG reader as a page shows it: a failed read names the
// file itself, anything else is the file's.
std::string Named(const std::string& path, const std::string& reason) {
  return reason.rfind("cannot read '", 0) == 0 || reason.find("' is too large") != std::string::npos
             ? reason
             : path + ": " + reason;
}

}  // namespace

std::string RefuseEmptyDescription(const platform::gdi::PageDescription& doc,
                                   const std::string& path) {
  for (const auto& page : doc.pages)
    if (!page.empty()) return "";
  if (!doc.resets.empty()) return "";
  return "'" + path + "' describes nothing, so nothing was done: an empty page description "
         "would only give a blank page";
}

std::string ReadPrintInputs(const std::vector<std::string>& paths,
                            std::vector<PrintInput>* inputs) {
  inputs->assign(paths.size(), PrintInput{});
  std::string error;
  for (size_t i = 0; i < paths.size(); ++i) {
    PrintInput& input = (*inputs)[i];
    input.path = paths[i];
    std::optional<std::string> head =
        ReadInputHead(input.path, kPngHeadBytes, platform::gdi::kPngMaxFileBytes, &error);
    if (!head) return error;
    if (IsPng(*head)) {
      input.is_png = true;
      uint64_t bytes = 0;
      if (!platform::gdi::PngBitmapBytes(head->data(), head->size(), &bytes, &input.png, &error))
        return input.path + ": " + error;
      input.png_as_read = platform::gdi::PngRowsDecodedAsRead(head->data(), head->size());
      continue;
    }
    if (NamedPng(input.path))
      return "'" + input.path + "' is named .png but is not a PNG (it lacks the PNG signature)";
    std::optional<std::string> text =
        ReadInputFile(input.path, platform::gdi::kPngMaxFileBytes, &error);
    if (!text) return error;
    if (text->size() > kMaxDescriptionBytes) return "'" + input.path + "' is too large";
    if (!platform::gdi::ParsePageDescription(*text, input.path, &input.description, &error))
      return error;
    if (std::string empty = RefuseEmptyDescription(input.description, input.path); !empty.empty())
      return empty;
  }
  return "";
}

PagePixels::Opened PagePixels::Open(size_t input,
                                    std::shared_ptr<platform::gdi::RowsAheadTurn> after) const {
  Opened opened;
  opened.input = input;
  opened.turn = std::make_shared<platform::gdi::RowsAheadTurn>();
  const std::string path = inputs_[input].path;
  // The rows are decoded as the page reads them, the file opened again
  // when they are read again.
  auto open = [path](platform::gdi::PngSource* source, std::string* error) {
    auto file = std::make_shared<InputStream>();
    if (!file->Open(path, platform::gdi::kPngMaxFileBytes, error)) return false;
    *source = [file](void* out, size_t size, std::string* why) {
      return file->Read(out, size, why);
    };
    return true;
  };
  SharedImage image = NewSharedImage();
  std::string reason;
  if (!platform::gdi::OpenPngRows(open, image.get(), nullptr, &reason,
                                  {std::move(after), opened.turn})) {
    opened.failure = Named(path, reason);
    return opened;
  }
  opened.image = std::move(image);
  return opened;
}

size_t PagePixels::AheadOf(size_t input) const {
  for (size_t next = input + 1; next < inputs_.size(); ++next) {
    if (!inputs_[next].is_png) continue;
    return inputs_[next].path == inputs_[input].path || !inputs_[next].png_as_read ? SIZE_MAX
                                                                                   : next;
  }
  return SIZE_MAX;
}

const platform::gdi::EngineImage* PagePixels::For(size_t input) {
  if (input >= inputs_.size() || !inputs_[input].is_png) return nullptr;
  if (input == current_.input) return current_.image.get();
  if (current_.input < inputs_.size() && current_.image != nullptr &&
      inputs_[current_.input].path == inputs_[input].path) {
    // A PNG named again right after itself keeps its pixels.
    current_.input = input;
  } else {
    // The page before is done with its pixels: its decoder and buffers go
    // before this page's decode goes on.
    current_ = Opened{};
    if (ahead_.input == input)
      current_ = std::move(ahead_);
    else
      current_ = Open(input);
  }
  // The next page's rows start decoding once this page has taken its last
  // rows, while the page is still converted and sent. A page asked for out
  // of turn drops a picture opened for another.
  const size_t next = AheadOf(input);
  if (ahead_.input != next) {
    ahead_ = Opened{};
    if (next != SIZE_MAX) ahead_ = Open(next, current_.turn);
  }
  return current_.image.get();
}

std::string PagePixels::Failure() const {
  std::string reason;
  if (!current_.failure.empty() || current_.image == nullptr ||
      !platform::gdi::StreamedBitmapFailure(reinterpret_cast<HSURF>(current_.image->bitmap),
                                            &reason))
    return current_.failure;
  return Named(inputs_[current_.input].path, reason);
}

}  // namespace tavo_cli
