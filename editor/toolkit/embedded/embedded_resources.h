// The table of resources compiled into the library by the build (Linux): one
// entry per line of the resource script, generated from the files it names.
#pragma once

#include <cstddef>

struct EmbeddedResource {
    const char* type;
    int id;
    const unsigned char* data;
    std::size_t size;
};

// Defined by the generated source of a resource library.
extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;
