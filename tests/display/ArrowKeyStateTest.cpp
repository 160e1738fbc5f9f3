/*
 * Checks arrow keys that are polled: a query is true while the key is down or if a press came
 * since that key's previous query. Each query uses up such a press, so the order of the queries
 * matters in both tests.
 */
#include "display/ArrowKeyState.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

TEST(ArrowKeyState, ReadsDownNowOrPressedSinceTheLastQuery) {
    ArrowKeyState keys;
    EXPECT_FALSE(keys.query(ArrowKey::Left));

    keys.press(ArrowKey::Left);
    EXPECT_TRUE(keys.query(ArrowKey::Left));
    EXPECT_TRUE(keys.query(ArrowKey::Left)) << "still down";
    EXPECT_FALSE(keys.query(ArrowKey::Right)) << "keys are separate";
    keys.release(ArrowKey::Left);
    EXPECT_FALSE(keys.query(ArrowKey::Left)) << "the press was already seen";

    keys.press(ArrowKey::Right);
    keys.release(ArrowKey::Right);
    EXPECT_TRUE(keys.query(ArrowKey::Right)) << "a tap between two queries counts once";
    EXPECT_FALSE(keys.query(ArrowKey::Right));
}

TEST(ArrowKeyState, FocusLossReleasesHeldKeysButKeepsUnseenPresses) {
    ArrowKeyState keys;
    keys.press(ArrowKey::Left);
    keys.press(ArrowKey::Right);
    // This query uses up Left's press, so after releaseAll only Right still has an unseen one.
    EXPECT_TRUE(keys.query(ArrowKey::Left));
    keys.releaseAll();
    EXPECT_FALSE(keys.query(ArrowKey::Left));
    EXPECT_TRUE(keys.query(ArrowKey::Right));
    EXPECT_FALSE(keys.query(ArrowKey::Right));
}

}  // namespace
}  // namespace quorvix
