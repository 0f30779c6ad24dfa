// Ten million frames of the rules with random arrow keys and the computer's
// acceleration swept across the whole int range: whatever the player does and
// whatever acceleration was asked for, every frame must leave the game in a
// state it can draw and go on from.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <string>

#include "sdl-vexa.h"

namespace {

constexpr long FRAMES = 10'000'000;

// The acceleration changes at the start of each segment: the extremes and
// their neighbours, the small values a player would type, and, every other
// segment, a value drawn from the whole range.
constexpr int FIXED_ACCELERATIONS[] = {
    INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1, -1, 1, 0, DEFAULT_AI_ACCELERATION, -DEFAULT_AI_ACCELERATION,
    440,     441,     -440,        -441,        2,  220,
};
constexpr long SEGMENTS = 2 * (sizeof FIXED_ACCELERATIONS / sizeof FIXED_ACCELERATIONS[0]);
constexpr long SEGMENT_FRAMES = FRAMES / SEGMENTS + 1;

// What a frame may only ever add to.
struct counts {
    int left, right, speed;
};

// The first rule the frame broke, or an empty string.
std::string broken_rule(const loop_state &state, bool scored, counts before) {
    if (state.paddle_left.y < 0 || state.paddle_left.y > PADDLE_Y_MAX) return "player paddle off the field";
    if (state.paddle_right.y < 0 || state.paddle_right.y > PADDLE_Y_MAX) return "computer paddle off the field";
    if (state.paddle_left.x != 0 || state.paddle_right.x != BALL_X_MAX) return "a paddle left its column";
    if (ball.x < 0 || ball.x > BALL_X_MAX || ball.y < 0 || ball.y > BALL_Y_MAX) return "ball off the field";
    if (ball.x == 0 || ball.x == BALL_X_MAX) return "ball left on an edge column after the paddle tests";
    if (ball.w != BALL_SIZE || ball.h != BALL_SIZE) return "ball changed size";
    if (ball_speed < SERVE_SPEED) return "ball slower than a serve";
    if (scored ? ball_speed != SERVE_SPEED : ball_speed < before.speed) return "ball slowed without a new serve";
    if (state.score_left < before.left || state.score_right < before.right) return "a score fell";
    const int gained = (state.score_left - before.left) + (state.score_right - before.right);
    if (gained != (scored ? 1 : 0)) return "the score changed by other than the one point reported";
    return {};
}

TEST(Soak, TenMillionFramesOfRandomKeysAndAccelerationsKeepEveryRule) {
    std::mt19937 random(20240611u);
    std::srand(7);
    reset_ball();
    loop_state state;

    std::uniform_int_distribution<int> any_int(INT_MIN, INT_MAX);
    // About one key event every eight frames: holds long enough for the
    // paddle to build up speed and reach both walls, short enough to steer.
    std::uniform_int_distribution<int> event_roll(0, 31);
    const SDLKey arrows[] = {SDLK_UP, SDLK_DOWN};

    long points = 0;
    bool player_reached_top = false, player_reached_bottom = false;
    bool computer_reached_top = false, computer_reached_bottom = false;

    for (long frame = 0; frame < FRAMES; ++frame) {
        if (frame % SEGMENT_FRAMES == 0) {
            const long segment = frame / SEGMENT_FRAMES;
            state.ai_acceleration = segment % 2 == 0 ? FIXED_ACCELERATIONS[segment / 2] : any_int(random);
        }
        const int roll = event_roll(random);
        if (roll < 4) {
            const SDLKey key = arrows[roll % 2];
            if (roll < 2) {
                press_key(state, key);
            } else {
                release_key(state, key);
            }
        }

        const counts before{state.score_left, state.score_right, ball_speed};
        const bool scored = game_tic(state);
        const std::string broken = broken_rule(state, scored, before);
        if (!broken.empty()) {
            FAIL() << broken << " at frame " << frame << " with acceleration " << state.ai_acceleration
                   << ": ball " << ball.x << "," << ball.y << " vector " << ball_vector_x << "," << ball_vector_y
                   << " speed " << ball_speed << ", paddles " << state.paddle_left.y << " and "
                   << state.paddle_right.y << ", key state " << state.key_state << ", hold " << state.hold_count
                   << ", velocity " << state.ai_velocity;
        }
        points += scored;
        player_reached_top |= state.paddle_left.y == 0;
        player_reached_bottom |= state.paddle_left.y == PADDLE_Y_MAX;
        computer_reached_top |= state.paddle_right.y == 0;
        computer_reached_bottom |= state.paddle_right.y == PADDLE_Y_MAX;
    }

    // A soak that never reached the edges of the game would prove little.
    EXPECT_GT(state.score_left, 0);
    EXPECT_GT(state.score_right, 0);
    EXPECT_EQ(points, long{state.score_left} + state.score_right);
    EXPECT_TRUE(player_reached_top && player_reached_bottom);
    EXPECT_TRUE(computer_reached_top && computer_reached_bottom);
    std::printf("%ld points, %d:%d\n", points, state.score_left, state.score_right);
}

}  // namespace
