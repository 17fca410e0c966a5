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

    // The list as effProcessEvents takes it; valid until the next add or clear.
    VstEvents* list();

private:
    std::vector<VstMidiEvent> events;
    std::vector<unsigned char> block;  // the VstEvents header and its pointers
};

}  // namespace tbhost
