/* The host log of the main loop unit. */
#ifndef ORVANE_HOST_AUDIO_PENDING_VIDEO_H
#define ORVANE_HOST_AUDIO_PENDING_VIDEO_H

#ifdef __cplusplus
extern "C" {
#endif

void host_log(const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#ifdef __cplusplus
}
#endif
#endif
