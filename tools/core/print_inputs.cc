#include "tools/core/print_inputs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "tools/core/file_io.h"

namespace tavo_cli {
namespace {

constexpr size_t kMaxDescriptionBytes = 16u << 20;

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// How far ahead of the page drawn a PNG's pixels are decoded, in PNGs.
constexpr size_t kPagesAhead = 2;

// What is read of a file to tell a PNG and the size of its bitmap.
constexpr size_t kPngHeadBytes = 64u << 10;

bool IsPng(const std::string& bytes) { return bytes.rfind(kPngSignature, 0) == 0; }

SharedImage NewSharedImage() {
  return SharedImage(new platform::gdi::EngineImage, [](platform::gdi::EngineImage* image) {
    platform::gdi::DeleteEngineImage(image);
    delete image;
  });
}

// A PNG input's file read again and decoded for its page; null when that
// fails.
SharedImage DecodeAgain(const std::string& path) {
  std::string error;
  std::optional<std::string> bytes = ReadInputFile(path, platform::gdi::kPngMaxFileBytes, &error);
  if (!bytes) return nullptr;
  SharedImage image = NewSharedImage();
  if (!platform::gdi::ReadPng(bytes->data(), bytes->size(), image.get(), &error)) return nullptr;
  return image;
}

// A PNG input waiting for its check, with the bitmap bytes it may keep.
struct PendingPng {
  size_t input = 0;
  uint64_t keep_limit = 0;
  bool ok = false;
  std::string error;
};

// Reads and decodes the pending PNGs on up to `threads` threads; the first
// failure in the inputs' order, or an empty text.
std::string CheckPngs(std::vector<PendingPng>* pending, std::vector<PrintInput>* inputs,
                      size_t threads) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < pending->size(); i = next++) {
      PendingPng& p = (*pending)[i];
      PrintInput& input = (*inputs)[p.input];
      std::optional<std::string> bytes =
          ReadInputFile(input.path, platform::gdi::kPngMaxFileBytes, &p.error);
      if (!bytes) continue;
      SharedImage image = NewSharedImage();
      p.ok = platform::gdi::ReadPngWithin(bytes->data(), bytes->size(), p.keep_limit, image.get(),
                                          &input.png, &p.error);
      if (!p.ok) p.error = input.path + ": " + p.error;
      if (p.ok && image->bitmap != nullptr) input.decoded = std::move(image);
    }
  };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(threads);
  } catch (const std::bad_alloc&) {
    threads = 1;  // no room to track threads: this one reads them all
  }
  for (size_t t = 1; t < std::min(threads, pending->size()); ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads there are do the rest
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
  std::string error;
  for (const PendingPng& p : *pending)
    if (!p.ok && error.empty()) error = p.error;
  pending->clear();
  return error;
}

// Named as a picture, without case.
bool NamedPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}

}  // namespace

std::string RefuseEmptyDescription(const platform::gdi::PageDescription& doc,
                                   const std::string& path) {
  for (const auto& page : doc.pages)
    if (!page.empty()) return "";
  if (!doc.resets.empty()) return "";
  return "'" + path + "' describes nothing: an empty page description prints a blank page";
}

std::string ReadPrintInputs(const std::vector<std::string>& paths, uint64_t kept_bytes,
                            std::vector<PrintInput>* inputs, size_t threads) {
  if (threads == 0) threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  inputs->assign(paths.size(), PrintInput{});
  std::vector<PendingPng> pending;
  std::vector<size_t> same_as(paths.size(), SIZE_MAX);
  uint64_t budget = kept_bytes;
  std::string error;
  for (size_t i = 0; i < paths.size(); ++i) {
    PrintInput& input = (*inputs)[i];
    input.path = paths[i];
    for (size_t k = 0; k < i; ++k) {
      if ((*inputs)[k].is_png && (*inputs)[k].path == input.path) {
        input.is_png = true;
        same_as[i] = k;
        break;
      }
    }
    if (input.is_png) continue;
    std::optional<std::string> head =
        ReadInputHead(input.path, kPngHeadBytes, platform::gdi::kPngMaxFileBytes, &error);
    if (head && IsPng(*head)) {
      input.is_png = true;
      PendingPng p;
      p.input = i;
      uint64_t bytes = 0;
      if (platform::gdi::PngBitmapBytes(head->data(), head->size(), &bytes) && bytes <= budget) {
        p.keep_limit = bytes;
        budget -= bytes;
      }
      pending.push_back(std::move(p));
      if (pending.size() < 4 * threads) continue;
    }
    // What is pending comes first: its failures are the earlier inputs'.
    if (std::string failed = CheckPngs(&pending, inputs, threads); !failed.empty()) return failed;
    if (!head) return error;
    if (input.is_png) continue;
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
  if (std::string failed = CheckPngs(&pending, inputs, threads); !failed.empty()) return failed;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (same_as[i] == SIZE_MAX) continue;
    (*inputs)[i].png = (*inputs)[same_as[i]].png;
    (*inputs)[i].decoded = (*inputs)[same_as[i]].decoded;
  }
  return "";
}

const platform::gdi::EngineImage* PagePixels::For(size_t input) {
  if (input >= inputs_.size()) return nullptr;
  if (input != current_) {
    for (size_t k = released_; k < input; ++k) inputs_[k].decoded.reset();
    released_ = std::max(released_, input);
    current_ = input;
    if (ahead_.valid() && ahead_input_ <= input) {
      SharedImage image = ahead_.get();
      if (ahead_input_ == input) inputs_[input].decoded = std::move(image);
    }
    StartAhead(input);
  }
  return inputs_[input].decoded.get();
}

// The first PNG input after `after` whose pixels were not kept, when it is
// at most two PNG inputs ahead: a decode takes about as long as a page or
// two takes to draw.
void PagePixels::StartAhead(size_t after) {
  if (ahead_.valid()) return;
  size_t pngs = 0;
  for (size_t j = after + 1; j < inputs_.size() && pngs < kPagesAhead; ++j) {
    if (!inputs_[j].is_png) continue;
    ++pngs;
    if (inputs_[j].decoded != nullptr) continue;
    try {
      ahead_ = std::async(std::launch::async, DecodeAgain, inputs_[j].path);
      ahead_input_ = j;
    } catch (const std::system_error&) {
      // No thread to be had: the page decodes its file itself.
    }
    return;
  }
}

}  // namespace tavo_cli
