/* A Yes/No question box through SDL. */
#ifndef ORVANE_PLATFORM_SDL_QUESTION_BOX_H
#define ORVANE_PLATFORM_SDL_QUESTION_BOX_H

#ifdef __cplusplus
extern "C" {
#endif

enum { kPlatformAnswer_Failed = -1, kPlatformAnswer_No = 0, kPlatformAnswer_Yes = 1 };

/* Asks with Yes and No buttons: Return answers Yes, Escape No. SDL has no
 * question icon; the information icon stands in. kPlatformAnswer_Failed when
 * no box could be shown. */
int platform_question_box(const char *title, const char *text);

#ifdef __cplusplus
}
#endif
#endif
