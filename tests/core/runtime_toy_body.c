/* C bodies for the frame-runner tests: they leave a frame through the
 * jump targets the way generated code does. */
#include "core/runtime/game_info.h"

#include <setjmp.h>

int toy_ticks;
int toy_left_at;
int toy_after_jump;

/* Sets a countdown of n and ticks up to limit times. */
void toy_exit_body(int n, int limit)
{
    toy_ticks = 0;
    toy_left_at = -1;
    frame_exit_mode = 1;
    frame_exit_countdown = n;
    if (setjmp(frame_exit_target) == 0) {
        for (int i = 0; i < limit; i++) {
            toy_ticks++;
            snes_frame_exit_tick();
        }
    } else {
        toy_left_at = toy_ticks;
    }
    frame_exit_mode = 0;
}

static void toy_countdown3_frame(void)
{
    toy_exit_body(3, 10);
}

static void toy_jump_frame(void)
{
    toy_after_jump = 0;
    longjmp(frame_jump_target, 1);
    toy_after_jump = 1; /* never reached */
}

void (*toy_countdown3_frame_fn)(void) = toy_countdown3_frame;
void (*toy_jump_frame_fn)(void) = toy_jump_frame;
