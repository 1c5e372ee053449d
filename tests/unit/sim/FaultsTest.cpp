/*
 * Feeds a short monitor reply through FaultInjector and checks the bytes and counters that come
 * back: with no faults, with a fault on every byte, and with a seeded tenth of each kind.
 */
#include "sim/Faults.h"

#include <gtest/gtest.h>

#include <bitset>

using zu::sim::FaultInjector;

namespace {

const std::string kText = "( 88 00\r\n<R>88[00]=88\r\nI2C[88]>";

TEST(FaultInjector, WithoutFaultsPassesEverything) {
    FaultInjector f;
    EXPECT_FALSE(f.active());
    EXPECT_EQ(f.apply(kText), kText);
}

TEST(FaultInjector, DropAllDropsEveryByte) {
    FaultInjector f(1.0, 0.0, 7);
    EXPECT_EQ(f.apply(kText), "");
    EXPECT_EQ(f.dropped(), kText.size());
}

TEST(FaultInjector, CorruptAllFlipsOneBitOfEveryByte) {
    FaultInjector f(0.0, 1.0, 7);
    const std::string out = f.apply(kText);
    ASSERT_EQ(out.size(), kText.size());
    // XOR leaves set just the bits that changed.
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(std::bitset<8>(static_cast<unsigned char>(out[i] ^ kText[i])).count(), 1u) << i;
    EXPECT_EQ(f.corrupted(), kText.size());
}

TEST(FaultInjector, SameSeedRepeatsTheSameFaults) {
    std::string big;
    // 200 copies of the 31 bytes make 6200, so a share of 0.1 is about 620 drops, and the bounds
    // below are 310 and 1240.
    for (int i = 0; i < 200; ++i)
        big += kText;
    FaultInjector a(0.1, 0.1, 42);
    FaultInjector b(0.1, 0.1, 42);
    FaultInjector c(0.1, 0.1, 43);
    const std::string outA = a.apply(big);
    EXPECT_EQ(outA, b.apply(big));
    EXPECT_NE(outA, c.apply(big));
    // Roughly the asked share, with a wide margin.
    EXPECT_GT(a.dropped(), big.size() / 20);
    EXPECT_LT(a.dropped(), big.size() / 5);
}

} // namespace
