/*
 * Drives guest frames against a clock. The start call fills the loop state from the environment
 * switches and the operation table; each iteration then polls events and may wait, run one guest
 * frame or present; the shut-down reports totals, saves, closes the devices and may restart the
 * program. The pacer, the profile and last_clock carry timing from one iteration to the next. An
 * iteration can end early, when paused, not yet due or used up by an overlay, so iterations and
 * frames are counted separately. The start call must come first, because it clears the whole loop.
 */
#include "host/loop/main_loop.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "core/hash/hash.h"
#include "core/lock/emulation_lock.h"
#include "host/config/config.h"
#include "host/crash/crash_report.h"
#include "host/crash/host_log.h"
#include "host/loop/host_profile.h"
#include "core/runtime/game_info.h"
#include "host/app/desktop_services.h"
#include "host/pacer/frame_blend.h"
#include "host/video/video_output.h"

extern char **environ;

/* Set by host_loop_start and cleared when the same loop shuts down. The caller owns the loop, so
   it must stay alive in between. */
static HostLoop *g_current;

HostLoop *host_loop_current(void)
{
    return g_current;
}

/* Sets only a flag, which host_loop_iterate consumes once it gets past its pause check. A request
   made during a pause therefore waits for the resume, and one made without a current loop is lost. */
void host_loop_request_resync(void)
{
    if (g_current)
        g_current->resync_requested = 1;
}

static double loop_now(HostLoop *loop)
{
    return loop->clock.now(loop->clock.ctx);
}

/* Text without a leading number, such as "abc", gives the default, while "12x" gives 12. The
   result tells whether the variable was set, not whether it held a number. */
static int env_uint(const char *name, uint32_t dflt, uint32_t *out)
{
    const char *v = desktop_getenv(name);
    if (!v) {
        *out = dflt;
        return 0;
    }
    char *end = 0;
    unsigned long n = strtoul(v, &end, 10);
    *out = end == v ? dflt : (uint32_t)n;
    return 1;
}

void host_loop_start(HostLoop *loop, const HostLoopOps *ops, const HostClock *clock, double guest_rate)
{
    /* This also wipes paused, relaunch and config_path, so a caller has to fill those in after
       this call. */
    memset(loop, 0, sizeof *loop);
    /* The table is kept by pointer and must outlive the loop, whereas the clock structure is
       copied. */
    loop->ops = ops;
    loop->clock = *clock;
    loop->running = 1;
    loop->exit_reason = "loop ended";
    /* NaN, infinite, zero and negative rates fall back to the default, so later steps can rely on
       a positive rate. */
    loop->guest_rate = isfinite(guest_rate) && guest_rate > 0.0 ? guest_rate : PACER_DEFAULT_GUEST_HZ;
    loop->last_clock = -1.0;
    loop->audio_open = ops->audio_rate != 0;
    g_current = loop;

    env_uint("RUN_FRAMES", 0, &loop->run_frames);
    const char *demo = desktop_getenv("VOLUME_DEMO");
    /* Base 0 also accepts hexadecimal, so "0x10" means frame 16. */
    loop->volume_demo_frame = demo ? strtol(demo, 0, 0) : -1;
    const char *trace = desktop_getenv("STATE_TRACE");
    if (trace) {
        loop->state_trace = fopen(trace, "w");
        if (!loop->state_trace)
            crash_host_log("could not open state trace file: %s", trace);
    }
    env_uint("STATE_TRACE_START_FRAME", 1, &loop->state_trace_start);

    /* Cleared before the rows, the enable flag and the start frame are set, since those belong to
       the new run. */
    host_profile_clear();
    HostProfile *prof = host_profile();
    const char *timing = desktop_getenv("FRAME_TIMING");
    if (timing) {
        snprintf(loop->frame_timing_path, sizeof loop->frame_timing_path, "%s", timing);
        host_profile_alloc_rows();
    }
    const char *hp = desktop_getenv("HOST_PROFILE");
    /* Allocated timing rows need measurements, so they switch the profile on even when
       HOST_PROFILE is unset or 0. */
    prof->enabled = prof->rows != 0 || (hp && strtol(hp, 0, 0) != 0);
    env_uint("HOST_PROFILE_START_FRAME", 1, &prof->start_frame);
    if (prof->start_frame == 0)
        prof->start_frame = 1;

    loop->start_time = loop_now(loop);
    loop->start_cpu = desktop_cpu_seconds();
    double display = ops->display_refresh_hz ? ops->display_refresh_hz() : 60.0;
    double rate = ops->presentation_rate ? ops->presentation_rate(display) : 0.0;
    loop->hook_rate = rate;
    /* A hook that is absent or answers 0 leaves presentation at the guest's own rate. */
    loop->present_rate = rate > 0.0 ? rate : loop->guest_rate;
    loop->next_rate_check = loop->start_time + 0.25;
    pacer_reset(&loop->pacer, loop->start_time, loop->guest_rate, loop->present_rate);
    /* Taking the present generation as the baseline keeps the first iteration from reporting loads
       that happened before the start. */
    loop->generation = ops->state_generation ? ops->state_generation() : 0;
}

/* Each pad is cut to 12 bits so that it cannot spill into its neighbour: pad1 0x001 and pad2 0x002
   give 0x2001, and with player 1 present 0x40002001. The script's buttons are not masked, while
   forced_presence can only add bits 30 and 31. */
uint32_t host_loop_input_word(uint32_t pad1, uint32_t pad2, uint32_t script_buttons, int p1_present,
                              int p2_present, uint32_t forced_presence)
{
    uint32_t w = (pad1 & 0xFFFu) | ((pad2 & 0xFFFu) << 12);
    w |= script_buttons;
    if (p1_present)
        w |= 1u << 30;
    if (p2_present)
        w |= 1u << 31;
    return w | (forced_presence & 0xC0000000u);
}

/* Writes the frame in decimal and the rest in hexadecimal. wram must hold at least 128 KiB; when
   it is null the checksum column is 0. */
void host_state_trace_line(FILE *f, uint32_t frame, const uint8_t *wram, const StateTraceRegs *r)
{
    uint32_t crc = wram ? crc32_buffer(wram, 128 * 1024) : 0;
    fprintf(f, "%u,%08x,%04x,%04x,%04x,%04x,%04x,%02x,%02x,%02x\n", frame, crc, r->a, r->x, r->y, r->s, r->d, r->db,
            r->pb, r->p);
}

/* The blend factor and frame number are handed to the video output before the present operation,
   so that they apply to this presentation. The count rises even when no present operation is set. */
static void loop_present(HostLoop *loop, double alpha)
{
    video_set_blend_factor(alpha);
    video_set_simulated_frame(loop->simulated_frames);
    if (loop->ops->present)
        loop->ops->present();
    loop->presentations++;
}

/* The overlays take their request when they open; one still pending after
 * them has nothing to open it and is dropped, so that it never holds the
 * loop (a paused loop with a pending request would not sleep). */
static void drop_overlay_request(HostLoop *loop)
{
    static const char *const names[] = {"overlay", "save-state browser", "rewind strip", "in-game launcher"};
    int r = loop->overlay_request;
    if (!r)
        return;
    /* A request outside 1 to 3 is logged under the general name, which keeps the index inside the
       table. */
    crash_host_log("overlay request dropped: the %s did not open", names[r >= 1 && r <= 3 ? r : 0]);
    loop->overlay_request = 0;
}

static void set_throttle(int on)
{
    emulation_lock_thread()->run_throttle = on ? 1 : 0;
}

/* Returns 0 once the loop should stop. The early returns leave simulated_frames unchanged, so the
   next call works towards the same frame. */
int host_loop_iterate(HostLoop *loop)
{
    const HostLoopOps *ops = loop->ops;
    HostProfile *prof = host_profile();
    if (!loop->running)
        return 0;

    /* 1. Profile window. */
    loop->current_frame = loop->simulated_frames + 1;
    prof->current_frame = loop->current_frame;
    /* The active flag keeps later iterations from moving window_start, so the window opens once,
       at the first iteration for its start frame. */
    if (prof->enabled && !prof->active && loop->current_frame >= prof->start_frame) {
        prof->active = 1;
        prof->window_start = loop_now(loop);
    }

    /* 2. State loads and resets elsewhere. */
    if (ops->state_generation) {
        uint64_t g = ops->state_generation();
        /* Only a difference matters, so several loads between two iterations are reported as one
           change. */
        if (g != loop->generation) {
            if (ops->state_generation_changed)
                ops->state_generation_changed();
            loop->generation = g;
        }
    }

    /* 3. Crash drill. */
    crash_test_tick();

    /* 4. Events. */
    double t_events = loop_now(loop);
    if (ops->pump_events && !ops->pump_events(loop))
        loop->running = 0;
    host_profile_add(PROFILE_EVENT_PUMP, loop_now(loop) - t_events);
    if (!loop->running)
        return 0;

    /* 6. VOLUME_DEMO: at that frame, once, the volume goes down a step. */
    if (loop->volume_demo_frame >= 0 && (long)loop->current_frame == loop->volume_demo_frame) {
        loop->volume_demo_frame = -1;
        if (ops->volume_step)
            ops->volume_step(-1);
    }

    /* 7-8. Pause. */
    if (loop->paused != loop->paused_prev) {
        if (ops->pause_audio && loop->audio_open)
            ops->pause_audio(loop->paused);
        loop->paused_prev = loop->paused;
    }
    if (loop->paused) {
        /* Paused: no frame runs; a pending overlay request is still offered
         * to the overlays, and the loop sleeps whatever else is pending. */
        double now = loop_now(loop);
        /* Restarting the pacer on each paused iteration keeps the length of the pause from
           counting as late frames after the resume. */
        pacer_reset(&loop->pacer, now, loop->guest_rate, loop->present_rate);
        if (loop->overlay_request) {
            uint32_t input = ops->gather_input ? ops->gather_input(loop) : 0;
            if (ops->overlays)
                ops->overlays(loop, input & 0xFFFu);
            drop_overlay_request(loop);
        }
        /* Read just before the sleep, so that the first iteration after a resume sees a gap of
           about 16 ms, below the 50 ms that counts as a stall. */
        loop->last_clock = loop_now(loop);
        loop->clock.sleep_ms(loop->clock.ctx, 16);
        return loop->running;
    }

    /* 10. Pacing and blend mode. */
    loop->pacing_on = !loop->turbo && !g_config.disable_frame_delay;
    double display = 60.0;
    double now = loop_now(loop);
    int catch_up = ops->catch_up && ops->catch_up() != 0;

    /* 11. Presentation rate, at most every 0.25 s. */
    if (now >= loop->next_rate_check) {
        loop->next_rate_check = now + 0.25;
        display = ops->display_refresh_hz ? ops->display_refresh_hz() : 60.0;
        double rate = ops->presentation_rate ? ops->presentation_rate(display) : 0.0;
        loop->hook_rate = rate;
        double chosen = rate > 0.0 ? rate : loop->guest_rate;
        /* Only the presentation schedule restarts at a new rate; the guest's frame deadline stays
           as it was. */
        if (chosen != loop->present_rate) {
            loop->present_rate = chosen;
            loop->pacer.present_rate = chosen;
            loop->pacer.next_present = now;
        }
    }
    loop->blend_mode = loop->pacing_on && ops->presentation_rate && loop->hook_rate > 0.0;

    /* 12. Resynchronise. A gap between readings (a stall) drops the backlog,
     * unless the title asked for late frames to be caught up. */
    if (!catch_up && loop->last_clock >= 0.0 && now - loop->last_clock > 0.05)
        loop->resync_requested = 1;
    loop->last_clock = now;
    if (loop->resync_requested) {
        pacer_reset(&loop->pacer, now, loop->guest_rate, loop->present_rate);
        loop->resync_requested = 0;
    }

    /* 13. Not yet due: present in between (blend mode), then wait. */
    if (loop->pacing_on && !pacer_frame_due(&loop->pacer, now)) {
        if (loop->blend_mode && pacer_present_due(&loop->pacer, now)) {
            double alpha = loop->present_rate != loop->guest_rate ? pacer_alpha(&loop->pacer, now) : 1.0;
            loop_present(loop, alpha);
            pacer_advance(&loop->pacer, now);
        }
        /* Blend mode has to wake for the next presentation, which can come before the next guest
           frame; otherwise only the frame deadline matters. */
        double target = loop->blend_mode ? pacer_next_present(&loop->pacer) : loop->pacer.next_deadline;
        double t_wait = loop_now(loop);
        /* Storing the time after the wait keeps a long planned wait from looking like a stall in
           the next iteration. */
        loop->last_clock = pacer_wait_until(&loop->clock, target);
        host_profile_add(PROFILE_DEADLINE_WAIT, loop->last_clock - t_wait);
        return loop->running;
    }

    /* 14-27. Input, overlays, script. */
    double t_input = loop_now(loop);
    uint32_t input = ops->gather_input ? ops->gather_input(loop) : 0;
    /* Overlays see only player 1's 12 bits. When one uses up the iteration, the script and the
       guest do not advance, and last_clock is renewed so that the time spent there causes no
       resynchronisation. */
    int overlay_ran = ops->overlays && ops->overlays(loop, input & 0xFFFu);
    drop_overlay_request(loop);
    if (overlay_ran) {
        loop->last_clock = loop_now(loop);
        return loop->running;
    }
    /* Gathering input and the overlays both receive the loop and can pause it. Leaving here keeps
       one more frame from running after such a pause. */
    if (loop->paused)
        return loop->running;
    if (ops->script_step) {
        uint32_t buttons = 0;
        int timed_out = 0;
        /* A script that ends stops the loop before this iteration's guest frame, so that frame is
           not counted. */
        if (ops->script_step(loop, &buttons, &timed_out)) {
            loop->script_timed_out = timed_out;
            loop->exit_reason = timed_out ? "script until timed out" : "script quit";
            loop->running = 0;
            return 0;
        }
        input |= buttons;
    }
    if (ops->pre_frame)
        ops->pre_frame();
    /* The throttle stays set from here until the end-of-frame work is done. A return added in
       between would have to clear it first. */
    set_throttle(loop->pacing_on && loop->audio_open);

    /* 28. Guest frame. */
    double t_guest = loop_now(loop);
    /* Run-ahead is not tried in turbo. When it declines, the plain frame runs instead, so the
       input is used for one or the other. */
    int ran_ahead = !loop->turbo && ops->try_runahead && ops->try_runahead(input);
    if (!ran_ahead && ops->run_frame)
        ops->run_frame(input);
    if (ops->after_frame)
        ops->after_frame();
    double t_guest_end = loop_now(loop);
    host_profile_add(PROFILE_GUEST, t_guest_end - t_guest);

    /* 29-30. Count and report. */
    loop->simulated_frames++;
    video_set_simulated_frame(loop->simulated_frames);
    if (ops->frame_stats) {
        HostFrameStats st = {loop->simulated_frames, t_guest_end - loop->start_time, t_guest_end - t_input,
                             loop->audio_open ? ops->audio_rate : 0};
        double t_hook = loop_now(loop);
        ops->frame_stats(&st);
        host_profile_add(PROFILE_GAME_HOOK, loop_now(loop) - t_hook);
    }
    if (loop->simulated_frames == 1)
        crash_host_log("first frame simulated");
    if (loop->simulated_frames % 3600 == 0)
        crash_host_log("heartbeat: frame=%u", loop->simulated_frames);

    /* 31. Turbo draws every 16th frame. */
    if (ops->set_skip_render)
        ops->set_skip_render(loop->turbo && loop->simulated_frames % 16 != 0);

    /* 32. End of frame. */
    double t_raster = loop_now(loop);
    /* Run-ahead has already done its own end of frame, so calling it again would do that work
       twice for one frame. */
    if (!ran_ahead && ops->end_of_frame)
        ops->end_of_frame(loop->simulated_frames);
    if (ops->raster_capture)
        ops->raster_capture();
    host_profile_add(PROFILE_RASTER_CAPTURE, loop_now(loop) - t_raster);
    set_throttle(0);

    /* 33. State trace. */
    if (loop->state_trace && loop->simulated_frames >= loop->state_trace_start) {
        double t_trace = loop_now(loop);
        StateTraceRegs regs = {0, 0, 0, 0, 0, 0, 0, 0};
        if (ops->cpu_regs)
            ops->cpu_regs(&regs);
        host_state_trace_line(loop->state_trace, loop->simulated_frames, ops->wram ? ops->wram() : 0, &regs);
        host_profile_add(PROFILE_STATE_TRACE, loop_now(loop) - t_trace);
    }

    /* 34. Next deadline. */
    double periods = ops->frame_periods ? ops->frame_periods() : 1.0;
    prof->guest_periods = periods;
    now = loop_now(loop);
    /* Unpaced frames restart the schedule each time, so returning from turbo does not begin with
       old deadlines. */
    if (!loop->pacing_on)
        pacer_reset(&loop->pacer, now, loop->guest_rate, loop->present_rate);
    else
        pacer_next_deadline(&loop->pacer, now, catch_up, periods);

    /* 35. Presentation. */
    int last_frame = loop->run_frames && loop->simulated_frames >= loop->run_frames;
    int skipped = ops->render_skipped && ops->render_skipped();
    if (!skipped) {
        if (!loop->blend_mode || pacer_present_due(&loop->pacer, now) || last_frame) {
            /* With equal rates there is nothing to blend between frames, so the factor stays 1.0. */
            double alpha = loop->blend_mode && loop->present_rate != loop->guest_rate ? pacer_alpha(&loop->pacer, now) : 1.0;
            loop_present(loop, alpha);
            pacer_advance(&loop->pacer, now);
        }
    }
    loop->last_clock = loop_now(loop);

    /* 36. Frame limit. */
    if (last_frame) {
        loop->running = 0;
        loop->exit_reason = "RUN_FRAMES reached";
    }
    return loop->running;
}

void host_loop_run(HostLoop *loop)
{
    while (host_loop_iterate(loop)) {
    }
}

/* The order matters: totals are taken first, saves are written before the devices close, and a
   restart comes last. A failed save turns only a 0 exit code into 1, so a script timeout keeps its
   3, but a failed restart sets 1 in either case. */
int host_loop_shutdown(HostLoop *loop)
{
    const HostLoopOps *ops = loop->ops;
    HostProfile *prof = host_profile();
    /* Both clocks are read before any file is written, so the totals leave out the time spent on
       saving. */
    double end = loop_now(loop);
    double cpu = desktop_cpu_seconds();
    int code = loop->script_timed_out ? 3 : 0;

    if (loop->state_trace) {
        fclose(loop->state_trace);
        loop->state_trace = 0;
    }
    if (loop->frame_timing_path[0]) {
        if (!host_profile_write_timing(loop->frame_timing_path))
            crash_host_log("could not write frame timing file: %s", loop->frame_timing_path);
    }
    crash_host_log("exit: %s after %u frames", loop->exit_reason, loop->simulated_frames);
    double seconds = end - loop->start_time;
    crash_host_log("video totals: simulations=%u presentations=%llu seconds=%.3f", loop->simulated_frames,
             (unsigned long long)loop->presentations, seconds);
    /* -1 marks an unknown processor time, when either reading is negative or the second is below
       the first. */
    double cpu_seconds = cpu >= 0.0 && loop->start_cpu >= 0.0 && cpu - loop->start_cpu >= 0.0 ? cpu - loop->start_cpu : -1.0;
    crash_host_log("frame service: implementation=%s seconds=%.9f fps=%.3f cpu_seconds=%.9f", "HLE", seconds,
             seconds > 0.0 ? loop->simulated_frames / seconds : 0.0, cpu_seconds);
    if (prof->active) {
        crash_host_log("video profile window: first=%u last=%u seconds=%.6f presentations=%u", prof->start_frame,
                 loop->simulated_frames, end - prof->window_start, prof->stages[PROFILE_UPLOAD_PRESENT].count);
        for (int i = 0; i < PROFILE_STAGE_COUNT; i++) {
            const HostProfileStage *s = &prof->stages[i];
            crash_host_log("video profile: stage=%s count=%u total_ms=%.3f mean_ms=%.3f max_ms=%.3f max_frame=%u",
                     host_profile_stage_names[i], s->count, s->total * 1000.0,
                     s->count ? s->total * 1000.0 / s->count : 0.0, s->longest * 1000.0, s->longest_frame);
        }
    }
    host_profile_clear();

    /* Every write is tried even when an earlier one failed. */
    int writes_ok = 1;
    if (ops->autosave && !ops->autosave())
        writes_ok = 0;
    if (ops->write_config && !ops->write_config())
        writes_ok = 0;
    if (ops->save_battery && !ops->save_battery())
        writes_ok = 0;
    if (!writes_ok && code == 0)
        code = 1;
    if (ops->stop_rewind_runahead)
        ops->stop_rewind_runahead();
    video_frame_blend_shutdown();
    if (ops->title_shutdown)
        ops->title_shutdown();
    if (ops->close_audio)
        ops->close_audio();
    if (ops->close_video)
        ops->close_video();
    /* If another loop has been started since, it remains the current one. */
    if (g_current == loop)
        g_current = 0;

    if (loop->relaunch.requested) {
        const char *argv[8];
        /* The argument texts point into this loop, so it must stay alive until the restart call
           returns. */
        int argc = relaunch_build_args(&loop->relaunch, loop->config_path, argv);
        int ok = ops->relaunch ? ops->relaunch(argc, argv) : relaunch(argc, argv);
        if (ok) {
            crash_host_log("in-game launcher: restarted");
        } else {
            crash_host_log("in-game launcher: restart FAILED; start the game again");
            code = 1;
        }
    }
    return code;
}

int relaunch_build_args(const RelaunchRequest *req, const char *config_path, const char *argv[8])
{
    int n = 0;
    argv[n++] = req->reopen_launcher ? "--launcher" : "--no-launcher";
    if (config_path && config_path[0]) {
        argv[n++] = "--config";
        argv[n++] = config_path;
    }
    if (req->resume_state) {
        argv[n++] = "--resume-state";
        argv[n++] = req->state_path;
    }
    argv[n++] = "--rom";
    argv[n++] = req->rom_path;
    /* With every option present there are 7 arguments, and this terminator takes the last of the 8
       places. */
    argv[n] = 0;
    return n;
}

/* Appends c to out at *len, keeping room for the terminator. */
static int put_char(char *out, size_t size, size_t *len, char c)
{
    /* A size of 4 holds three characters and the terminator; the fourth character is refused and
       the text so far stays terminated. */
    if (*len + 1 >= size)
        return 0;
    out[(*len)++] = c;
    out[*len] = 0;
    return 1;
}

/* Backslashes are counted and held back until the next character shows whether they must be
   doubled. One backslash before a quote comes out as three backslashes and the quote; one before a
   letter stays single. */
static int put_quoted(char *out, size_t size, size_t *len, const char *arg)
{
    if (!put_char(out, size, len, '"'))
        return 0;
    size_t slashes = 0;
    for (const char *p = arg; *p; p++) {
        if (*p == '\\') {
            slashes++;
            continue;
        }
        /* Backslashes before a quote are doubled and the quote escaped. */
        size_t count = *p == '"' ? slashes * 2 + 1 : slashes;
        for (size_t i = 0; i < count; i++)
            if (!put_char(out, size, len, '\\'))
                return 0;
        slashes = 0;
        if (!put_char(out, size, len, *p))
            return 0;
    }
    /* Trailing backslashes are doubled because the closing quote follows them and would otherwise
       be escaped. */
    for (size_t i = 0; i < slashes * 2; i++)
        if (!put_char(out, size, len, '\\'))
            return 0;
    return put_char(out, size, len, '"');
}

/* On overflow the buffer keeps a terminated but incomplete text, so callers must check the result
   before using it. */
int relaunch_command_line(char *out, size_t size, const char *exe, int argc, const char *const *argv)
{
    size_t len = 0;
    if (size == 0)
        return 0;
    out[0] = 0;
    if (!put_quoted(out, size, &len, exe))
        return 0;
    for (int i = 0; i < argc; i++)
        if (!put_char(out, size, &len, ' ') || !put_quoted(out, size, &len, argv[i]))
            return 0;
    return 1;
}

int relaunch(int argc, const char *const *argv)
{
    char exe[1024];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    /* readlink adds no terminator and cuts long paths silently, so a completely filled buffer is
       treated as a failure. */
    if (n <= 0 || (size_t)n >= sizeof exe - 1) {
        fprintf(stderr, "[relaunch] cannot determine this executable's path\n");
        return 0;
    }
    exe[n] = 0;
    char cmdline[8192];
    /* The joined text serves only the error message, yet a command line that does not fit stops
       the restart here. */
    if (!relaunch_command_line(cmdline, sizeof cmdline, exe, argc, argv))
        return 0;
    char *args[10];
    int count = 0;
    args[count++] = exe;
    for (int i = 0; i < argc && count < 9; i++)
        args[count++] = (char *)argv[i];
    args[count] = 0;
    /* The new process inherits no descriptors beyond the standard three. */
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid;
    /* posix_spawn returns the error number itself instead of setting errno. The arguments go over
       as separate strings, so the quoting above does not affect them. */
    int rc = posix_spawn(&pid, exe, &actions, NULL, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        fprintf(stderr, "[relaunch] CreateProcess failed (%lu): %s\n", (unsigned long)rc, cmdline);
        return 0;
    }
    return 1;
}
