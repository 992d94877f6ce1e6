/*
 * Keeps one settings record for the process, filled with defaults on first request and handed out
 * by pointer for changing.
 */
#include "host/video/video_settings.h"

#include <string.h>

void video_settings_defaults(VideoSettings *s)
{
    memset(s, 0, sizeof *s);
    s->guest_rate = 60.098811862;
    s->native_width = 256;
    s->native_height = 224;
}

VideoSettings *video_settings(void)
{
    static VideoSettings s;
    static int ready;
    if (!ready) {
        video_settings_defaults(&s);
        ready = 1;
    }
    return &s;
}

