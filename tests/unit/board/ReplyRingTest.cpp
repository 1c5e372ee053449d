/*
 * Checks that the ring reduces stored numbers to bytes and wraps its positions, overwriting old
 * entries while keeping their taken mark.
 */
#include "board/ReplyRing.h"

#include <gtest/gtest.h>

namespace zu {
namespace {

TEST(ReplyRing, StoresModulo256AndLeavesTakenMarkAlone) {
    ReplyRing ring;
    ring.setTaken(0, 1);
    // 0x188 becomes 0x88, -1 becomes 0xFF and 0x234 becomes 0x34.
    ring.store(0x188, -1, 0x234);
    const ReplyEntry e = ring.entry(0);
    EXPECT_EQ(e.device, 0x88);
    EXPECT_EQ(e.index, 0xFF);
    EXPECT_EQ(e.value, 0x34);
    EXPECT_EQ(e.taken, 1);
    EXPECT_EQ(ring.writePos(), 1);
}

TEST(ReplyRing, WrapsAndOverwritesTheOldest) {
    ReplyRing ring;
    // Starting at the last slot, the second store lands in slot 0.
    ring.setWritePos(ReplyRing::kSize - 1);
    ring.store(1, 2, 3);
    ring.store(4, 5, 6);
    EXPECT_EQ(ring.writePos(), 1);
    EXPECT_EQ(ring.entry(ReplyRing::kSize - 1).value, 3);
    EXPECT_EQ(ring.entry(0).device, 4);
    EXPECT_EQ(ring.entry(ReplyRing::kSize).device, 4) << "positions wrap";

    ring.clear();
    EXPECT_EQ(ring.writePos(), 0);
    EXPECT_EQ(ring.entry(0).device, 0);
}

} // namespace
} // namespace zu
