// The road of a resource source through the compiler and back: compiles
// `source`, checks every error names its line and that the reader takes
// what the compiler wrote, then hands each payload of resource type `type`
// to `check`. Shared by the template fuzz targets.
#ifndef FUZZ_RESOURCE_SOURCE_ROAD_H_
#define FUZZ_RESOURCE_SOURCE_ROAD_H_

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

#endif  // FUZZ_RESOURCE_SOURCE_ROAD_H_
