// findResource over the table the build generated from the resource script.
#include "embedded_resources.h"

#include <cctype>

#include "platform_resources.h"

namespace {

// Resource type names compare without regard to case, as resource scripts do.
bool sameTypeName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

}  // namespace

ResourceBytes findResource(const char* type, int id) {
    if (type == nullptr) {
        return {};
    }
    for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
        const EmbeddedResource& entry = kEmbeddedResources[i];
        if (entry.id == id && sameTypeName(entry.type, type)) {
            return {entry.data, entry.size};
        }
    }
    return {};
}
