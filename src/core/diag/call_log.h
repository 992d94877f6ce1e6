/* The host's work-RAM call trace, reached from the recompiled call stack
 * through hooks (null: no trace). */
#ifndef ORVANE_CORE_DIAG_CALL_LOG_H
#define ORVANE_CORE_DIAG_CALL_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CallLogHooks {
    int (*active)(void);
    void (*enter)(const char *name);
    void (*leave)(void);
} CallLogHooks;

extern CallLogHooks g_call_log;

#ifdef __cplusplus
}
#endif
#endif
