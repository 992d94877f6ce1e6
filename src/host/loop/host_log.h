/* Host progress lines ("[host +s.mmms] text") through the host log. */
#ifndef ORVANE_HOST_LOG_H
#define ORVANE_HOST_LOG_H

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
