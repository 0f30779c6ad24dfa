// The pad as a second source of the arrows: the sources' hand-over through
// the key table, the d-pad, and the stick's two thresholds.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sdl-vexa.h"
#include "test_support.h"

namespace {

// Runs a script from a paddle at rest. "." steps a frame; "+k:up" and
// "-k:down" press and release an arrow key; "+p:up" and "-p:down" push and
// let go of the pad's d-pad, which is then read; "s:N" reads the pad with
// its stick's y at N and its d-pad as it stands.
void play(loop_state &state, const std::string &script) {
    std::istringstream words(script);
    std::string word;
    pad_reading pad;
    while (words >> word) {
        if (word == ".") {
            player_paddle_step(state);
        } else if (word.compare(0, 2, "s:") == 0) {
            pad.stick_y = std::stoi(word.substr(2));
            pad_step(state, pad);
        } else {
            const bool held = word[0] == '+';
            const bool up = word.substr(3) == "up";
            if (word[1] == 'k') {
                if (held) {
                    hold_arrow(state, FROM_KEYS, up ? SDLK_UP : SDLK_DOWN);
                } else {
                    let_go_arrow(state, FROM_KEYS, up ? SDLK_UP : SDLK_DOWN);
                }
            } else {
                (up ? pad.up : pad.down) = held;
                pad_step(state, pad);
            }
        }
    }
}

// With no pad, the keys' path is the key table itself, event for event: any
// arrow or other key, pressed or released in any order, a release with no
// press before it (a key already down at start) among them.
TEST(PadSources, KeysAloneReachTheKeyTableAsBefore) {
    std::mt19937 draw(22);
    const SDLKey keys[] = {SDLK_UP, SDLK_DOWN, SDLK_a};
    for (int run = 0; run < 2000; ++run) {
        loop_state sources, table;
        for (int event = 0; event < 12; ++event) {
            const SDLKey key = keys[draw() % 3];
            if (draw() % 2 == 0) {
                hold_arrow(sources, FROM_KEYS, key);
                press_key(table, key);
            } else {
                let_go_arrow(sources, FROM_KEYS, key);
                release_key(table, key);
            }
            const int frames = static_cast<int>(draw() % 3);
            ASSERT_EQ(moves_over(sources, frames), moves_over(table, frames)) << "run " << run;
            ASSERT_EQ(sources.key_state, table.key_state) << "run " << run;
            ASSERT_EQ(sources.hold_count, table.hold_count) << "run " << run;
        }
    }
}

// Each arrow from one source: whichever arrow the pad gives, the paddle does
// what it does with both arrows on the keys, through every well-formed
// sequence of presses and releases of the two with frames between them.
TEST(PadSources, PadAndKeysTogetherPlayAsTwoKeys) {
    std::mt19937 draw(2026);
    const char *const owners[][2] = {{"k", "p"}, {"p", "k"}, {"p", "p"}};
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
            keys_script += std::string(press[i] ? "+k:" : "-k:") + (order[i] == 0 ? "up" : "down") + " . ";
        }
        play(keys, keys_script);
        for (const auto &owner : owners) {
            std::string mixed;
            for (std::size_t i = 0; i < order.size(); ++i) {
                mixed += std::string(press[i] ? "+" : "-") + owner[order[i]] + ":" + (order[i] == 0 ? "up" : "down") +
                         " . ";
            }
            loop_state both;
            play(both, mixed);
            ASSERT_EQ(both.paddle_left.y, keys.paddle_left.y) << mixed << " against " << keys_script;
            ASSERT_EQ(both.key_state, keys.key_state) << mixed;
            ASSERT_EQ(both.hold_count, keys.hold_count) << mixed;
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
        {"+k:up . . +p:up . . -k:up", -6, -7},
        {"+k:up . . +p:up . . -k:up -p:up", 0, 0},
        {"+p:up . . +k:up . . -p:up", -6, -7},
        {"+p:up . . +k:up . . -p:up -k:up", 0, 0},
        {"+k:down . . +p:down -p:down", 4, 5},
        {"+p:down . . +k:down -k:down", 4, 5},
        {"+k:up . . s:-20000 . . -k:up", -6, -7},
        {"s:20000 . . +k:down . . s:0", 6, 7},
        // The two arrows across the sources keep the key table's own order.
        {"+k:up . . +p:down", -4, -5},
        {"+k:up . . +p:down -k:up", 2, 3},
        {"+p:down . . +k:up -p:down", -2, -3},
        {"+p:down +k:up . . -k:up", 0, 0},
        {"+p:down +k:up -k:up +k:down", 0, 0},
        // A key let go that was never seen pressed reaches the key table as
        // it did before, unless the pad holds that arrow.
        {"+p:up . . -k:up", -4, -5},
        {"+p:up . . -k:down", 0, 0},
        {"+p:up +k:up . . -k:up -k:up", -4, -5},
    };
    for (const auto &row : table) {
        loop_state state;
        play(state, row.script);
        EXPECT_EQ(moves_over(state, 2), (std::vector<int>{row.first, row.second})) << row.script;
    }
}

// The stick's two thresholds, from either side, as the arrow the pad holds
// after a run of readings: none, up or down.
TEST(PadStick, HoldsFromHalfItsTravelAndLetsGoInsideAQuarter) {
    enum { NONE, UP, DOWN };
    struct {
        const char *readings;
        int held;
    } const table[] = {
        {"s:-16383", NONE},
        {"s:-16384", UP},
        {"s:-32768", UP},
        {"s:16383", NONE},
        {"s:16384", DOWN},
        {"s:32767", DOWN},
        {"s:-16384 s:-8192", UP},
        {"s:-16384 s:-8191", NONE},
        {"s:16384 s:8192", DOWN},
        {"s:16384 s:8191", NONE},
        {"s:-20000 s:-12000 s:-16000 s:-9000", UP},
        {"s:-20000 s:-5000 s:-16000", NONE},
        {"s:-12000 s:-16383 s:-8192", NONE},
        {"s:-20000 s:20000", DOWN},
        {"s:20000 s:-20000", UP},
        {"s:20000 s:0", NONE},
    };
    for (const auto &row : table) {
        loop_state state;
        play(state, row.readings);
        const int held = (state.up_held_by & FROM_PAD) ? UP : (state.down_held_by & FROM_PAD) ? DOWN : NONE;
        EXPECT_EQ(held, row.held) << row.readings;
        EXPECT_EQ(state.key_state, row.held == UP ? KEY_UP : row.held == DOWN ? KEY_DOWN : KEY_IDLE) << row.readings;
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
    EXPECT_EQ(state.up_held_by, 0);
    EXPECT_EQ(state.down_held_by, FROM_KEYS);
    EXPECT_EQ(state.key_state, KEY_DOWN) << "the key's arrow takes over as from two keys";

    loop_state both;
    pad_step(both, pad_reading{true, true, 0});
    EXPECT_EQ(both.key_state, KEY_UP_THEN_DOWN) << "up and down at once: up is taken first";
    pad_step(both, pad_reading{});
    EXPECT_EQ(both.key_state, KEY_IDLE);
    EXPECT_EQ(both.up_held_by | both.down_held_by, 0);
}

}  // namespace
