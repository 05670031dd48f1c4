/*
 * Finds an embedded resource by a linear scan of the table, where the first match wins, and
 * returns a view of its bytes without copying them.
 */
#include "core/app/resources.h"

#include "core/platform/codepage.h"

namespace skav {

std::optional<std::string_view> FindResource(std::string_view type, std::string_view name) {
    for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
        const EmbeddedResource& r = kEmbeddedResources[i];
        if (EqualsNoCaseCp1252(r.type, type) && EqualsNoCaseCp1252(r.name, name)) {
            return std::string_view(reinterpret_cast<const char*>(r.data), r.size);
        }
    }
    return std::nullopt;
}

}  // namespace skav
