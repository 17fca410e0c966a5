// The queue between the audio thread and the main thread: order, capacity,
// wrap-around, and every record arriving once when two threads use it.
#include "spsc_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace tbhost {
namespace {

TEST(SpscQueue, KeepsOrderAndRefusesWhenFull) {
    SpscQueue<int> queue(3);
    EXPECT_EQ(queue.capacity(), 4u);  // rounded up to a power of two
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(queue.push(i));
    }
    EXPECT_FALSE(queue.push(99));
    int value = -1;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(queue.pop(&value));
        EXPECT_EQ(value, i);
    }
    EXPECT_FALSE(queue.pop(&value));
    EXPECT_EQ(value, 3);  // untouched by the failed pop
}

TEST(SpscQueue, WrapsAroundItsStorage) {
    SpscQueue<int> queue(4);
    int expected = 0;
    int next = 0;
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(queue.push(next++));
        }
        int value = 0;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(queue.pop(&value));
            ASSERT_EQ(value, expected++);
        }
    }
}

TEST(SpscQueue, EveryRecordArrivesOnceInOrderAcrossThreads) {
    struct Record {
        std::uint32_t sequence;
        std::uint32_t check;
    };
    constexpr std::uint32_t kCount = 200000;
    SpscQueue<Record> queue(64);
    std::thread producer([&queue] {
        for (std::uint32_t i = 0; i < kCount;) {
            if (queue.push({i, ~i})) {
                ++i;
            }
        }
    });
    std::uint32_t expected = 0;
    Record record{};
    while (expected < kCount) {
        if (queue.pop(&record)) {
            ASSERT_EQ(record.sequence, expected);
            ASSERT_EQ(record.check, ~expected);
            ++expected;
        }
    }
    producer.join();
    EXPECT_FALSE(queue.pop(&record));
}

}  // namespace
}  // namespace tbhost
