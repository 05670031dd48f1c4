#pragma once
// The program's own resources, compiled in at build time (tools/assets makes
// them and writes the table). Each has a type and a name:
//
//   BIN   music.mod   the background tune, written beside the program
//   WAVE  CLICK       the click sound
//   ICON  skav.png    the program's icon for the desktop's file type
//
// Types and names are matched without regard to case.

#include <cstddef>
#include <optional>
#include <string_view>

namespace skav {

struct EmbeddedResource {
    const char* type;
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// Generated table (tools/assets/embed.cpp).
extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;

// The bytes of the resource, or nothing when the program has no such resource.
std::optional<std::string_view> FindResource(std::string_view type, std::string_view name);

}  // namespace skav
