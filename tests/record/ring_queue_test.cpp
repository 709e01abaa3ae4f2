#include "record/ring_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

namespace aud {
namespace {

// Random runs of taking in and handing on, against a deque: the same
// elements in the same order, through many rounds of the array and its
// growth, and with long strings whose places are reused.
TEST(RingQueue, KeepsTheOrderADequeKeeps)
{
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        RingQueue<std::string> ring;
        std::deque<std::string> plain;
        const int bias = round % 3;  // now filling, now draining, now even
        for (int step = 0; step < 3000; ++step) {
            const int what = static_cast<int>(random() % 10);
            if (what < 4 + bias || plain.empty()) {
                std::string value(random() % 40, static_cast<char>('a' + random() % 26));
                value += std::to_string(step);
                if (what % 2 == 0) {
                    ring.emplace_back() = value;
                } else {
                    std::string moved = value;
                    ring.push_back(std::move(moved));
                }
                plain.push_back(value);
            } else {
                ASSERT_EQ(ring.front(), plain.front());
                ring.pop_front();
                plain.pop_front();
            }
            ASSERT_EQ(ring.size(), plain.size());
            ASSERT_EQ(ring.empty(), plain.empty());
            if (!plain.empty()) {
                const std::size_t i = random() % plain.size();
                ASSERT_EQ(ring[i], plain[i]);
            }
        }
    }
}

// A place taken again holds a fresh element, not what was handed on from it.
TEST(RingQueue, ANewElementIsMadeAfresh)
{
    RingQueue<std::string> ring;
    for (int i = 0; i < 20; ++i) {
        ring.emplace_back() = "held " + std::to_string(i);
        ring.pop_front();
        EXPECT_EQ(ring.emplace_back(), "");
        ring.pop_front();
    }
    EXPECT_TRUE(ring.empty());
}

}  // namespace
}  // namespace aud
