// The roads of resource payloads in the template fuzz targets.
//
// CompileResourceSourceRoad: a resource source through the compiler: compiles
// `source`, checks every error names its line and that the reader takes
// what the compiler wrote, then hands each payload of resource type `type`
// to `check`. Shared by the template fuzz targets, with FuzzTemplateInput.
#ifndef FUZZ_RESOURCE_SOURCE_ROAD_H_
#define FUZZ_RESOURCE_SOURCE_ROAD_H_

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "platform/system/resource_file.h"
#include "platform/user/resource_source.h"

template <typename Check>
void CompileResourceSourceRoad(std::string_view source, uint32_t type, Check check) {
  platform::res::ResourceWriter writer;
  std::string error;
  if (!platform::user::CompileResourceSource(source, "f", &writer, &error)) {
    if (error.rfind("f:", 0) != 0) std::abort();  // every error names its line
    return;
  }
  auto bytes = writer.Build();
  if (!bytes) return;
  auto file = platform::res::ResourceFile::Parse(*bytes, nullptr);
  if (!file) std::abort();  // the compiler writes what the reader takes
  for (const platform::res::ResourceEntry& e : file->entries())
    if (e.type == type) check(file->Payload(e));
}

// Reads `payload` with `read` (nullopt and a reason, or the template) and,
// when it is taken, writes it back with `write`: the layout has one
// spelling, so the bytes must come back the same. A refusal without a
// reason, or other bytes back, aborts.
template <typename Read, typename Write>
auto ReadAndWriteBack(std::span<const uint8_t> payload, Read read, Write write) {
  std::string why;
  auto taken = read(payload, &why);
  if (!taken) {
    if (why.empty()) std::abort();
    return taken;
  }
  auto again = write(*taken, &why);
  if (!again || !std::equal(again->begin(), again->end(), payload.begin(), payload.end()))
    std::abort();
  return taken;
}

// One input of a template fuzz target: with byte 0's low bit set, the rest
// is a payload for `direct`; otherwise a resource source whose payloads of
// type `type` go to `compiled`.
template <typename Direct, typename Compiled>
int FuzzTemplateInput(const uint8_t* data, size_t size, uint32_t type, Direct direct,
                      Compiled compiled) {
  if (size < 1 || size > 65536) return 0;
  if (data[0] & 1) {
    direct(std::span<const uint8_t>(data + 1, size - 1));
    return 0;
  }
  CompileResourceSourceRoad(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1),
                            type, compiled);
  return 0;
}

#endif  // FUZZ_RESOURCE_SOURCE_ROAD_H_
