/*
 * Wraps the message, shows it through SDL with a button table on the stack, and reduces SDL's
 * result to the three answers of the header.
 */
#include "platform/sdl/question_box.h"

#include <SDL3/SDL.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/sdl/message_text.h"

int platform_question_box(const char *title, const char *text)
{
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kPlatformAnswer_No, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kPlatformAnswer_Yes, "Yes"},
    };
    SDL_MessageBoxData data;
    SDL_zero(data);
    data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.title = title ? title : "";
    char *wrapped = platform_wrapped_message(text);
    /* If the wrapped copy could not be allocated, the text is shown unwrapped. */
    data.message = wrapped ? wrapped : text ? text : "";
    data.numbuttons = (int)SDL_arraysize(buttons);
    data.buttons = buttons;
    int answer = kPlatformAnswer_No;
    bool shown = SDL_ShowMessageBox(&data, &answer);
    free(wrapped);
    if (!shown) {
        fprintf(stderr, "[dialog] question box failed: %s\n", SDL_GetError());
        return kPlatformAnswer_Failed;
    }
    /* SDL can report -1 when the box closes without a button, the value of kPlatformAnswer_Failed,
       so everything except Yes becomes No. */
    return answer == kPlatformAnswer_Yes ? kPlatformAnswer_Yes : kPlatformAnswer_No;
}
