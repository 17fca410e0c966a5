// A VstEvents list that a host fills anew for every block, reusing its storage
// so that steady rendering allocates nothing once the largest block was seen.
//
// Used from the thread that renders.
#pragma once

#include <cstddef>
#include <vector>

#include "vst_abi.h"

namespace tbhost {

class VstEventList {
public:
    void clear() { events.clear(); }
    void add(const VstMidiEvent& event) { events.push_back(event); }
    std::size_t size() const { return events.size(); }
    bool empty() const { return events.empty(); }
    const VstMidiEvent& operator[](std::size_t index) const { return events[index]; }
    // Drops the events for which drop(event) holds, calling it once on each
    // in order; allocates nothing.
    template <typename Predicate>
    void removeIf(Predicate drop) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (!drop(static_cast<const VstMidiEvent&>(events[i]))) {
                events[kept++] = events[i];
            }
        }
        events.resize(kept);
    }

    // The list as effProcessEvents takes it; valid until the next add or clear.
    VstEvents* list();

private:
    std::vector<VstMidiEvent> events;
    std::vector<unsigned char> block;  // the VstEvents header and its pointers
};

}  // namespace tbhost
