// The pad as a second source of the arrows: the sources' hand-over through
// the key table, the d-pad, and the stick's two thresholds, each held to the
// paddle's moves.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sdl-vexa.h"
#include "test_support.h"

namespace {

// Each arrow from one source: whichever arrow the pad gives, the paddle does
// what it does with both arrows on the keys, through every well-formed
// sequence of presses and releases of the two with frames between them,
// and in the frames after the last.
TEST(PadSources, PadAndKeysTogetherPlayAsTwoKeys) {
    std::mt19937 draw(2026);
    const char *const owners[][2] = {{"", "pad:"}, {"pad:", ""}, {"pad:", "pad:"}};
    for (int run = 0; run < 2000; ++run) {
        std::string script;
        bool held[2] = {false, false};
        std::vector<int> order;  // each event's arrow, 0 up and 1 down
        std::vector<bool> press;
        for (int event = 0; event < 8; ++event) {
            const int arrow = static_cast<int>(draw() % 2);
            held[arrow] = !held[arrow];
            order.push_back(arrow);
            press.push_back(held[arrow]);
        }
        loop_state keys;
        std::string keys_script;
        for (std::size_t i = 0; i < order.size(); ++i) {
            keys_script += std::string(press[i] ? "+" : "-") + (order[i] == 0 ? "up" : "down") + " . ";
        }
        play_script(keys, keys_script);
        const int keys_y = keys.paddle_left.y;
        const std::vector<int> keys_go_on = moves_over(keys, 3);
        for (const auto &owner : owners) {
            std::string mixed;
            for (std::size_t i = 0; i < order.size(); ++i) {
                mixed += std::string(press[i] ? "+" : "-") + owner[order[i]] + (order[i] == 0 ? "up" : "down") + " . ";
            }
            loop_state both;
            play_script(both, mixed);
            ASSERT_EQ(both.paddle_left.y, keys_y) << mixed << " against " << keys_script;
            ASSERT_EQ(moves_over(both, 3), keys_go_on) << mixed << " against " << keys_script;
        }
    }
}

// The same arrow from both sources is one hold: pressed by the first,
// released by the last, its step growing on through the hand-over. Each row
// is followed by the paddle's next two moves; negative is up.
TEST(PadSources, OneArrowFromBothSourcesIsOneHold) {
    struct {
        const char *script;
        int first, second;
    } const table[] = {
        {"+up . . +pad:up . . -up", -6, -7},
        {"+up . . +pad:up . . -up -pad:up", 0, 0},
        {"+pad:up . . +up . . -pad:up", -6, -7},
        {"+pad:up . . +up . . -pad:up -up", 0, 0},
        {"+down . . +pad:down -pad:down", 4, 5},
        {"+pad:down . . +down -down", 4, 5},
        {"+up . . stick:-20000 . . -up", -6, -7},
        {"stick:20000 . . +down . . stick:0", 6, 7},
        // The two arrows across the sources keep the key table's own order.
        {"+up . . +pad:down", -4, -5},
        {"+up . . +pad:down -up", 2, 3},
        {"+pad:down . . +up -pad:down", -2, -3},
        {"+pad:down +up . . -up", 0, 0},
        {"+pad:down +up -up +down", 0, 0},
        // A key let go that was never seen pressed reaches the key table as
        // it did before, unless the pad holds that arrow.
        {"+pad:up . . -up", -4, -5},
        {"+pad:up . . -down", 0, 0},
        {"+pad:up +up . . -up -up", -4, -5},
    };
    for (const auto &row : table) {
        loop_state state;
        play_script(state, row.script);
        EXPECT_EQ(moves_over(state, 2), (std::vector<int>{row.first, row.second})) << row.script;
    }
}

// The stick's two thresholds, from either side, as the arrow the pad holds
// after a run of readings, none, up or down, shown by the paddle's first
// move.
TEST(PadStick, HoldsFromHalfItsTravelAndLetsGoInsideAQuarter) {
    enum { NONE, UP, DOWN };
    struct {
        const char *readings;
        int held;
    } const table[] = {
        {"stick:-16383", NONE},
        {"stick:-16384", UP},
        {"stick:-32768", UP},
        {"stick:16383", NONE},
        {"stick:16384", DOWN},
        {"stick:32767", DOWN},
        {"stick:-16384 stick:-8192", UP},
        {"stick:-16384 stick:-8191", NONE},
        {"stick:16384 stick:8192", DOWN},
        {"stick:16384 stick:8191", NONE},
        {"stick:-20000 stick:-12000 stick:-16000 stick:-9000", UP},
        {"stick:-20000 stick:-5000 stick:-16000", NONE},
        {"stick:-12000 stick:-16383 stick:-8192", NONE},
        {"stick:-20000 stick:20000", DOWN},
        {"stick:20000 stick:-20000", UP},
        {"stick:20000 stick:0", NONE},
    };
    for (const auto &row : table) {
        loop_state state;
        play_script(state, row.readings);
        EXPECT_EQ(moves_over(state, 1), std::vector<int>{row.held == UP ? -2 : row.held == DOWN ? 2 : 0})
            << row.readings;
    }
}

// The pad is read every frame. Held, as the d-pad or as a stick wandering
// beyond the release threshold, it is one press: the step grows as a held
// key's does, and so does the noisy stick's.
TEST(PadStick, AHeldPadReadEveryFrameIsOnePress) {
    const std::vector<int> held_key = [] {
        loop_state state;
        hold_arrow(state, FROM_KEYS, SDLK_UP);
        return moves_over(state, 10);
    }();
    const std::vector<std::vector<int>> readings = {
        {-32768},
        {-20000, -24000},
        {-16384, -8192, -30000, -9000},
    };
    for (const auto &stick : readings) {
        loop_state state;
        std::vector<int> moves;
        for (int frame = 0; frame < 10; ++frame) {
            pad_step(state, pad_reading{false, false, stick[frame % stick.size()]});
            const std::vector<int> one = moves_over(state, 1);
            moves.push_back(one[0]);
        }
        EXPECT_EQ(moves, held_key) << "stick from " << stick[0];
    }
    loop_state dpad;
    std::vector<int> moves;
    for (int frame = 0; frame < 10; ++frame) {
        pad_step(dpad, pad_reading{true, false, 0});
        moves.push_back(moves_over(dpad, 1)[0]);
    }
    EXPECT_EQ(moves, held_key) << "d-pad";
}

// The d-pad and the stick are one source: the arrow is held while either
// holds it, and a centred reading, as a pad unplugged or a hidden page
// gives, lets go of all the pad holds and nothing the keys hold.
TEST(PadStick, DpadAndStickAreOneSourceAndCentredLetsGo) {
    loop_state state;
    pad_step(state, pad_reading{true, false, -20000});
    moves_over(state, 2);
    pad_step(state, pad_reading{false, false, -20000});
    EXPECT_EQ(moves_over(state, 1), std::vector<int>{-4}) << "the stick still holds it, the step goes on";
    pad_step(state, pad_reading{true, false, 0});
    EXPECT_EQ(moves_over(state, 1), std::vector<int>{-5}) << "the d-pad still holds it";

    hold_arrow(state, FROM_KEYS, SDLK_DOWN);
    pad_step(state, pad_reading{});
    EXPECT_EQ(moves_over(state, 1), std::vector<int>{2}) << "the key's arrow takes over as from two keys";
    play_script(state, "+up -up");
    EXPECT_EQ(moves_over(state, 1), std::vector<int>{0}) << "the key's Up is the only one that held up";

    loop_state both;
    pad_step(both, pad_reading{true, true, 0});
    EXPECT_EQ(moves_over(both, 1), std::vector<int>{-2}) << "up and down at once: up is taken first";
    pad_step(both, pad_reading{});
    EXPECT_EQ(moves_over(both, 1), std::vector<int>{0});
    play_script(both, "+up");
    EXPECT_EQ(moves_over(both, 1), std::vector<int>{-2}) << "the pad holds up no longer";
    play_script(both, "-up +down");
    EXPECT_EQ(moves_over(both, 1), std::vector<int>{2}) << "the pad holds down no longer";
}

}  // namespace
