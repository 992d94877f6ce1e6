/*
 * Holds the one shared hook table; static storage starts it null.
 */
#include "core/diag/call_log.h"

CallLogHooks g_call_log;
