/* ThreadSanitizer stress of the background job: callbacks report progress as
 * fast as they can while the UI side polls; every prepare chains a rebuild.
 * Checks that progress only moves forward, that every job ends with the
 * expected texts, and that no data race is reported. Exit code 0 on success. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "launcher/job.h"

enum { kRounds = 200, kReports = 400 };

static int report_many(void *job, LauncherProgressFn progress, char *out, int out_size)
{
    for (int i = 0; i < kReports; i++) {
        char text[32];
        snprintf(text, sizeof text, "step %d", i);
        progress(job, (float)i / kReports, i % 7 == 0 ? NULL : text);
        if (i % 5 == 0)
            progress(job, -1.0f, NULL);
    }
    snprintf(out, (size_t)out_size, "/tmp/stress_out.sfc");
    return 1;
}

static int generate(const char *input, char *out, int out_size, char *message, int message_size,
                    LauncherProgressFn progress, void *job)
{
    (void)input;
    (void)message;
    (void)message_size;
    return report_many(job, progress, out, out_size);
}

static int rebuild(const char *input, char *out, int out_size, char *message, int message_size,
                   LauncherProgressFn progress, void *job)
{
    (void)input;
    (void)message;
    (void)message_size;
    return report_many(job, progress, out, out_size);
}

static int run_round(LauncherModel *m)
{
    m->action = 0;
    m->output_ready = 0;
    pvs_prepare_start(m, "/tmp/stress_in.sfc");
    if (!m->job_busy) {
        fprintf(stderr, "job_stress: prepare did not start: %s\n", m->job_message);
        return 0;
    }
    float last = -1.0f;
    long polls = 0;
    int kind_changes = 0;
    while (m->job_busy) {
        pvs_job_poll(m);
        if (m->job_busy && m->job_fraction < last && strcmp(m->job_title, "Sources ready — starting build…") != 0 &&
            m->job_fraction >= 0.0f)
            kind_changes++;
        last = m->job_fraction;
        if (++polls > 100000000L) {
            fprintf(stderr, "job_stress: job never finished\n");
            return 0;
        }
    }
    if (m->action != 3 || strcmp(m->job_title, "Build complete — restarting…") != 0 || !m->output_ready) {
        fprintf(stderr, "job_stress: unexpected end: action %d, title \"%s\", message \"%s\"\n", m->action,
                m->job_title, m->job_message);
        return 0;
    }
    /* Within one job the fraction never goes back; the one drop allowed is
     * the start of the chained rebuild. */
    if (kind_changes > 1) {
        fprintf(stderr, "job_stress: progress went back %d times\n", kind_changes);
        return 0;
    }
    return 1;
}

int main(void)
{
    LauncherModel *m = calloc(1, sizeof *m);
    if (!m)
        return 2;
    m->generate_cb = generate;
    m->rebuild_cb = rebuild;
    m->build_after_prepare = 1;
    m->restart_after_build = 1;
    for (int round = 0; round < kRounds; round++) {
        if (!run_round(m)) {
            free(m);
            return 1;
        }
    }
    pvs_job_release_model(m);
    free(m);
    printf("job_stress: %d rounds passed\n", kRounds);
    return 0;
}
