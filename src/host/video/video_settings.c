#include "host/video/video_settings.h"

#include <string.h>

void video_settings_defaults(VideoSettings *s)
{
    memset(s, 0, sizeof *s);
    s->vsync = 1;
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

#include <stdio.h>

#include "host/config/config.h"
#include "host/config/config_text.h"

void video_settings_sync_from_config(void)
{
    VideoSettings *s = video_settings();
    const DesktopConfig *c = &g_config;
    s->output_method = c->output_method;
    text_copy(s->renderer, sizeof s->renderer, c->renderer);
    text_copy(s->shader, sizeof s->shader, c->shader ? c->shader : "");
    s->vsync = c->vsync;
    s->linear_filtering = c->linear_filtering;
    s->ignore_aspect = c->ignore_aspect_ratio;
    s->display_aspect = c->display_aspect;
    s->no_sprite_limits = c->no_sprite_limits;
    s->new_renderer = c->new_renderer;
    s->frame_blend = c->frame_blend;
    s->disable_frame_delay = c->disable_frame_delay;
    s->fullscreen = c->fullscreen;
    s->window_scale = c->window_scale;
    s->window_width = c->window_width;
    s->window_height = c->window_height;
    s->settings_changed = c->settings_changed;
}

void video_settings_sync_to_config(void)
{
    const VideoSettings *s = video_settings();
    DesktopConfig *c = &g_config;
    c->output_method = (uint8_t)s->output_method;
    text_copy(c->renderer, sizeof c->renderer, s->renderer);
    c->frame_blend = s->frame_blend != 0;
    c->window_scale = (uint8_t)s->window_scale;
    c->settings_changed = s->settings_changed != 0;
}
