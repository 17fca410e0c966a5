// How many events a host of this project hands a plug-in in one
// effProcessEvents list, and where a run of frames is cut so that its events
// fit one list. Tonebird's input queue keeps 249 events of a list and drops
// the rest; other plug-ins are given lists of that length too. Events beyond
// a list's length that fall on one frame go, in order, to the frames that
// follow, a list per frame (a plug-in renders nothing from a block of no
// frames, so no block is ever that short).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tbevents {

constexpr std::size_t kMaxEventsPerList = 249;

// The end of a block that starts at start and would run to end, so that the
// events handed to it fit one list of capacity: end when they do, else the
// frame of the first event that does not fit, or start + 1 when every event
// of the list falls on start. frameAt(i) is the frame of the i-th event not
// yet handed out, in order, for i < pending; one before start counts as at
// start. The block is handed the events before its end, at most capacity.
template <typename FrameAt>
std::int64_t endOfEventList(std::int64_t start, std::int64_t end, std::size_t pending,
                            std::size_t capacity, FrameAt frameAt) {
    if (pending <= capacity) {
        return end;
    }
    const std::int64_t first = std::max<std::int64_t>(frameAt(capacity), start);
    if (first >= end) {
        return end;
    }
    return std::max(first, start + 1);
}

}  // namespace tbevents
