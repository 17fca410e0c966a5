// Looking up the library's own resources by type and id. On Windows these are
// the module's PE resources; on Linux the build embeds the files the resource
// script names (the embedded resource table).
#pragma once

#include <cstddef>

struct ResourceBytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;

    bool found() const { return data != nullptr; }
};

// The resource of this type ("PNG") and id; empty when there is none.
// Any thread; the bytes stay valid while the library is loaded.
ResourceBytes findResource(const char* type, int id);
