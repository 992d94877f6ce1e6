/* OpenGL 3.3 core back end: the frame uploaded as a BGRA texture and drawn as
 * a quad into the aspect-fitted viewport. Entry points come from SDL. */
#include "host/video/video_output.h"
#include "host/video/video_gl.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>

#include "core/runtime/game_info.h"
#include "host/app/desktop_services.h"
#include "host/config/config.h"
#include "host/crash/host_log.h"
#include "host/video/shader/shader_chain.h"

#ifndef GL_MAJOR_VERSION
/* Presents frames that the caller writes into a plain memory buffer. gl_init makes the context,
   the textures and two small programs; after that gl_begin_frame hands out the buffer, and
   gl_draw_and_swap uploads it, draws it through the shader preset or as a plain quad, adds the
   overlays and swaps. The GL calls go through one table of pointers, which has to be filled with a
   context current before anything else can run. A separate probe tries the same context request on
   a hidden window and then puts back the request and the context that was current. */
#define GL_MAJOR_VERSION 0x821B
#define GL_MINOR_VERSION 0x821C
#endif

/* Core 1.x entry points have no PFN types in glext. */
typedef void(APIENTRYP gl_GetIntegerv_fn)(GLenum, GLint *);
typedef GLenum(APIENTRYP gl_GetError_fn)(void);
typedef void(APIENTRYP gl_GenTextures_fn)(GLsizei, GLuint *);
typedef void(APIENTRYP gl_BindTexture_fn)(GLenum, GLuint);
typedef void(APIENTRYP gl_TexImage2D_fn)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
typedef void(APIENTRYP gl_TexSubImage2D_fn)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *);
typedef void(APIENTRYP gl_TexParameteri_fn)(GLenum, GLenum, GLint);
typedef void(APIENTRYP gl_PixelStorei_fn)(GLenum, GLint);
typedef void(APIENTRYP gl_Viewport_fn)(GLint, GLint, GLsizei, GLsizei);
typedef void(APIENTRYP gl_ClearColor_fn)(GLfloat, GLfloat, GLfloat, GLfloat);
typedef void(APIENTRYP gl_Clear_fn)(GLbitfield);
typedef void(APIENTRYP gl_DrawArrays_fn)(GLenum, GLint, GLsizei);
typedef void(APIENTRYP gl_Enable_fn)(GLenum);
typedef void(APIENTRYP gl_Disable_fn)(GLenum);
typedef void(APIENTRYP gl_BlendFunc_fn)(GLenum, GLenum);
typedef void(APIENTRYP gl_Flush_fn)(void);
typedef void(APIENTRYP gl_ReadPixels_fn)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);
typedef void(APIENTRYP gl_ReadBuffer_fn)(GLenum);

/* One list feeds both the fields of the gl table and the lookups in gl_load, so a function added
   here gets both. A name that cannot be resolved makes the whole context count as unusable, so
   entries should be part of OpenGL 3.3 core. */
#define GL_FUNCS(X)                                                                  \
    X(gl_GetIntegerv_fn, GetIntegerv, "glGetIntegerv")                            \
    X(gl_GetError_fn, GetError, "glGetError")                                     \
    X(gl_GenTextures_fn, GenTextures, "glGenTextures")                            \
    X(gl_BindTexture_fn, BindTexture, "glBindTexture")                            \
    X(gl_TexImage2D_fn, TexImage2D, "glTexImage2D")                               \
    X(gl_TexSubImage2D_fn, TexSubImage2D, "glTexSubImage2D")                      \
    X(gl_TexParameteri_fn, TexParameteri, "glTexParameteri")                      \
    X(gl_PixelStorei_fn, PixelStorei, "glPixelStorei")                            \
    X(gl_Viewport_fn, Viewport, "glViewport")                                     \
    X(gl_ClearColor_fn, ClearColor, "glClearColor")                               \
    X(gl_Clear_fn, Clear, "glClear")                                              \
    X(gl_DrawArrays_fn, DrawArrays, "glDrawArrays")                               \
    X(gl_Enable_fn, Enable, "glEnable")                                           \
    X(gl_Disable_fn, Disable, "glDisable")                                        \
    X(gl_BlendFunc_fn, BlendFunc, "glBlendFunc")                                  \
    X(gl_ReadPixels_fn, ReadPixels, "glReadPixels")                               \
    X(gl_ReadBuffer_fn, ReadBuffer, "glReadBuffer")                               \
    X(gl_Flush_fn, Flush, "glFlush")                                              \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, "glActiveTexture")                      \
    X(PFNGLGENBUFFERSPROC, GenBuffers, "glGenBuffers")                               \
    X(PFNGLBINDBUFFERPROC, BindBuffer, "glBindBuffer")                               \
    X(PFNGLBUFFERDATAPROC, BufferData, "glBufferData")                               \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, "glGenVertexArrays")                \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, "glBindVertexArray")                \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, "glVertexAttribPointer")    \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, "glEnableVertexAttribArray") \
    X(PFNGLCREATESHADERPROC, CreateShader, "glCreateShader")                         \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, "glShaderSource")                         \
    X(PFNGLCOMPILESHADERPROC, CompileShader, "glCompileShader")                      \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, "glGetShaderiv")                            \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, "glGetShaderInfoLog")             \
    X(PFNGLDELETESHADERPROC, DeleteShader, "glDeleteShader")                         \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, "glCreateProgram")                      \
    X(PFNGLATTACHSHADERPROC, AttachShader, "glAttachShader")                         \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, "glLinkProgram")                            \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, "glGetProgramiv")                         \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, "glGetProgramInfoLog")          \
    X(PFNGLUSEPROGRAMPROC, UseProgram, "glUseProgram")                               \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, "glGetUniformLocation")       \
    X(PFNGLUNIFORM1IPROC, Uniform1i, "glUniform1i")                                  \
    X(PFNGLUNIFORM4FPROC, Uniform4f, "glUniform4f")

/* Filled by gl_load. Both the probe and gl_init load it, each with its own context current,
   because on some platforms the addresses depend on the context. */
static struct {
#define GL_FIELD(type, field, name) type field;
    GL_FUNCS(GL_FIELD)
#undef GL_FIELD
} gl;

/* The attribute locations are fixed in the source, and gl_init sets up arrays 0 and 1 to match.
   The flash program shares this shader and leaves TexCoord unread. */
static const char *const k_vertex_src =
    "#version 330 core\nlayout(location = 0) in vec3 aPos; layout(location = 1) in vec2 aTexCoord; out vec2 TexCoord; "
    "void main(void) { gl_Position = vec4(aPos, 1.0); TexCoord = vec2(aTexCoord.x, aTexCoord.y); }";
static const char *const k_texture_src =
    "#version 330 core\nout vec4 FragColor; in vec2 TexCoord; uniform sampler2D texture1; void main(void) { "
    "FragColor = texture(texture1, TexCoord); }";
static const char *const k_flash_src =
    "#version 330 core\nout vec4 FragColor; uniform vec4 color; void main(void) { FragColor = color; }";

static SDL_Window *g_window;
static SDL_GLContext g_context;
static int g_vsync_override = 2; /* 2: none handed over */
/* The frame texture: a shader chain with frame history may swap it for one
 * of its own, possibly without storage yet (size 0 by 0). */
static ShaderInput g_input;
/* Without a preset the frames go to two textures in turn: a frame's upload
 * never waits for the previous frame's drawing to finish reading it. */
typedef struct QuadTexture {
    GLuint texture;
    int width, height;
    GLint filter; /* 0 until the sampling parameters are set */
} QuadTexture;
static QuadTexture g_quad_tex[2];
static int g_quad_next;
static GLint g_quad_sampler = -1;
/* The preset has a vertex array object of its own, so the arrays its passes enable, point and
   disable do not disturb the quad layout recorded in g_vao. */
static GLuint g_vbo, g_vao, g_preset_vao, g_quad_program, g_flash_program;
/* The latest frame stays here after it is shown, so it can be presented again without a new
   gl_begin_frame. The buffer grows but does not shrink. */
static uint8_t *g_pixels;
static size_t g_pixels_size;
static int g_frame_w, g_frame_h;
/* Negative means no flash is running. */
static double g_flash_start = -1.0;
static const VideoShaderPresetOps *g_preset_ops = &shader_chain_preset_ops;
static void *g_preset;
static char g_preset_path[1024];
/* Tells the first load apart from a remembered empty path, which would otherwise look the same. */
static int g_preset_path_set;

/* Takes effect the next time gl_swap_interval runs, from gl_init or gl_apply_vsync, not at once. */
void video_gl_set_vsync_override(int mode)
{
    g_vsync_override = mode;
}

/* A loaded preset is freed through whichever table is set at that time, so change the table before
   gl_init loads one. A null table means no preset is loaded or drawn. */
void video_gl_set_preset_ops(const VideoShaderPresetOps *ops)
{
    g_preset_ops = ops;
}

int video_gl_request_context(void)
{
    /* These attributes affect windows and contexts created later, so the request must come before
       the window. Using &= keeps the remaining calls running after one has failed. */
    int ok = SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    ok &= SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    ok &= SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    ok &= SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    return ok;
}

static void gl_swap_interval(void)
{
    int mode = g_vsync_override != 2 ? g_vsync_override : (g_config.disable_frame_delay ? 0 : 1);
    /* Adaptive sync (-1) is not supported by every driver; where it is refused, ordinary vsync is
       used instead. */
    if (!SDL_GL_SetSwapInterval(mode) && mode == -1)
        SDL_GL_SetSwapInterval(1);
}

static int gl_load(void)
{
/* The return sits inside the macro, so it leaves gl_load at the first name that does not resolve. */
#define GL_RESOLVE(type, field, name)                                 \
    gl.field = (type)(void (*)(void))SDL_GL_GetProcAddress(name);  \
    if (!gl.field)                                                 \
        return 0;
    GL_FUNCS(GL_RESOLVE)
#undef GL_RESOLVE
    return 1;
}

/* Whether the context current on this thread serves the back end: every
 * entry point it calls is there and its version is 3.3 or later. On 0, why
 * says what is missing. */
static int gl_context_usable(char *why, size_t why_size)
{
    /* The table comes first because the version query below goes through it. */
    if (!gl_load()) {
        snprintf(why, why_size, "an OpenGL 3.3 entry point is missing");
        return 0;
    }
    /* A context older than 3.0 does not know these two queries and leaves the values at 0, which
       then fails the test. 3.3 and 4.0 pass, 3.2 does not. */
    GLint major = 0, minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major > 3 || (major == 3 && minor >= 3))
        return 1;
    snprintf(why, why_size, "OpenGL %d.%d, below 3.3", (int)major, (int)minor);
    return 0;
}

/* The context request as it stood before the probe: it is put back after. */
typedef struct GlRequest {
    int major, minor, profile, doublebuffer;
} GlRequest;

static void gl_request_save(GlRequest *r)
{
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &r->major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &r->minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &r->profile);
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &r->doublebuffer);
}

static void gl_request_restore(const GlRequest *r)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, r->major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, r->minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, r->profile);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, r->doublebuffer);
}

/* Needs SDL video running. Returns 1 when a context of the kind gl_init needs can be made here; on
   0, why holds SDL's error or the reason from gl_context_usable. */
int video_gl_probe(char *why, size_t why_size)
{
    SDL_Window *was_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext was_context = SDL_GL_GetCurrentContext();
    GlRequest before;
    gl_request_save(&before);
    video_gl_request_context();
    SDL_Window *w = SDL_CreateWindow("OpenGL probe", 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    /* Creating a context also makes it current, which gl_context_usable relies on. */
    SDL_GLContext ctx = w ? SDL_GL_CreateContext(w) : NULL;
    int ok = 0;
    /* SDL's error text serves both failures, since ctx is also null when the window could not be
       made. */
    if (!ctx)
        snprintf(why, why_size, "%s", SDL_GetError());
    else
        ok = gl_context_usable(why, why_size);
    if (ctx)
        SDL_GL_DestroyContext(ctx);
    if (w)
        SDL_DestroyWindow(w);
    gl_request_restore(&before);
    /* Destroying the probe's context leaves none current on this thread, so a caller that had one
       gets it back. */
    if (was_context)
        SDL_GL_MakeCurrent(was_window, was_context);
    return ok;
}

/* Whether this unit holds a load of SDL's OpenGL library. */
static int g_library_held;

void video_gl_library_hold(void)
{
    /* Repeated calls take a single load. SDL counts loads of the library, so while this one is
       held, destroying an OpenGL window does not unload it. A failed load leaves the flag at 0 and
       a later call tries again. */
    if (g_library_held || !SDL_WasInit(SDL_INIT_VIDEO))
        return;
    /* Loaded under the request the probe and the window make. */
    GlRequest before;
    gl_request_save(&before);
    video_gl_request_context();
    g_library_held = SDL_GL_LoadLibrary(NULL) ? 1 : 0;
    gl_request_restore(&before);
}

void video_gl_library_release(void)
{
    if (!g_library_held)
        return;
    g_library_held = 0;
    /* Once video has been shut down there is no SDL load left to give back, and clearing the flag
       is enough. */
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_GL_UnloadLibrary();
}

/* Prints a shader or program info log when the step failed. */
static void gl_report(GLuint obj, GLint ok, PFNGLGETSHADERINFOLOGPROC get_log)
{
    if (ok)
        return;
    char log[512];
    GLsizei n = 0;
    get_log(obj, sizeof log, &n, log);
    /* The index is kept inside the array whatever length is reported: 600 would write the
       terminator at 511, the last byte. */
    log[n < (GLsizei)sizeof log ? n : (GLsizei)sizeof log - 1] = 0;
    fprintf(stderr, "%s\n", log);
}

/* The shader is returned even when compiling failed; the failure shows in the log on stderr and
   does not stop gl_init. */
static GLuint gl_compile(GLenum kind, const char *src)
{
    GLuint s = gl.CreateShader(kind);
    gl.ShaderSource(s, 1, &src, NULL);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    gl_report(s, ok, gl.GetShaderInfoLog);
    return s;
}

static GLuint gl_link(GLuint vs, GLuint fs)
{
    GLuint p = gl.CreateProgram();
    gl.AttachShader(p, vs);
    gl.AttachShader(p, fs);
    gl.LinkProgram(p);
    GLint ok = 0;
    gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
    gl_report(p, ok, gl.GetProgramInfoLog);
    return p;
}

static void gl_load_preset(void)
{
    const char *path = g_config.shader ? g_config.shader : "";
    /* Both callers have the context current, and gl_apply_vsync may call often, so an unchanged
       path costs one comparison. A path whose load failed is remembered too and is not tried again
       until the setting changes. */
    if (g_preset_path_set && strcmp(path, g_preset_path) == 0)
        return;
    if (g_preset && g_preset_ops && g_preset_ops->free)
        g_preset_ops->free(g_preset);
    g_preset = 0;
    snprintf(g_preset_path, sizeof g_preset_path, "%s", path);
    g_preset_path_set = 1;
    if (path[0] && g_preset_ops && g_preset_ops->load)
        g_preset = g_preset_ops->load(path);
}

/* Returns 0 when no context can be made. The context must be current before the swap interval is
   set and the entry points are loaded, and these must be there before any object is created. */
static int gl_init(SDL_Window *window)
{
    g_window = window;
    g_context = SDL_GL_CreateContext(window);
    if (!g_context) {
        fprintf(stderr, "Failed to create OpenGL context: %s\n", SDL_GetError());
        return 0;
    }
    SDL_GL_MakeCurrent(window, g_context);
    gl_swap_interval();
    char why[64];
    if (!gl_context_usable(why, sizeof why))
        desktop_fatal("You need OpenGL 3.3");

    /* Each vertex is x, y, z, u, v, in strip order top left, bottom left, top right, bottom right.
       v is 0 at the top because the first row of the frame buffer becomes the first texture row. */
    static const float quad[] = {
        -1.0f, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f, 0.0f, 0.0f, 1.0f,
        1.0f, 1.0f, 0.0f, 1.0f, 0.0f,  1.0f, -1.0f, 0.0f, 1.0f, 1.0f,
    };
    gl.GenTextures(1, &g_input.texture);
    /* A size of 0 by 0 makes the first gl_upload define the storage. */
    g_input.width = g_input.height = 0;
    for (int i = 0; i < 2; i++) {
        gl.GenTextures(1, &g_quad_tex[i].texture);
        g_quad_tex[i].width = g_quad_tex[i].height = 0;
        g_quad_tex[i].filter = 0;
    }
    g_quad_next = 0;
    /* a texture object exists once bound: all three from the start */
    gl.BindTexture(GL_TEXTURE_2D, g_input.texture);
    gl.BindTexture(GL_TEXTURE_2D, g_quad_tex[0].texture);
    gl.BindTexture(GL_TEXTURE_2D, g_quad_tex[1].texture);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.GenVertexArrays(1, &g_vao);
    gl.GenBuffers(1, &g_vbo);
    gl.BindVertexArray(g_vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, g_vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    /* Five floats make the stride of 20 bytes; the texture coordinates start after three of them,
       at byte 12. */
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, (const void *)0);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, (const void *)12);
    gl.EnableVertexAttribArray(1);
    gl.GenVertexArrays(1, &g_preset_vao);
    gl.BindVertexArray(0);

    GLuint vs = gl_compile(GL_VERTEX_SHADER, k_vertex_src);
    GLuint fs = gl_compile(GL_FRAGMENT_SHADER, k_texture_src);
    GLuint ff = gl_compile(GL_FRAGMENT_SHADER, k_flash_src);
    g_quad_program = gl_link(vs, fs);
    g_quad_sampler = gl.GetUniformLocation(g_quad_program, "texture1");
    g_flash_program = gl_link(vs, ff);
    /* A shader attached to a program lives on until the program lets go of it, so the three can be
       deleted here; vs is in use by both programs. */
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    gl.DeleteShader(ff);
    gl_load_preset();
    return 1;
}

static void gl_destroy(void)
{
}

static int gl_output_size(int *w, int *h)
{
    /* Measured in pixels, which on a high-density display differ from window units; viewports and
       glReadPixels need pixels. On failure both sizes are 0. */
    if (!g_window || !SDL_GetWindowSizeInPixels(g_window, w, h)) {
        *w = 0;
        *h = 0;
        return 0;
    }
    return 1;
}

/* The caller must check for null pixels, which it gets for an empty size or when memory runs out.
   A frame of 256 by 224 needs 229376 bytes and has a pitch of 1024. The buffer is not cleared, so
   the caller has to write every pixel. */
static void gl_begin_frame(int width, int height, void **pixels, int *pitch)
{
    size_t need = (size_t)width * (size_t)height * 4;
    *pixels = 0;
    *pitch = 0;
    if (width <= 0 || height <= 0)
        return;
    if (need > g_pixels_size) {
        /* The result goes to a separate pointer because a failed realloc leaves the old block
           valid, and g_pixels must go on pointing at it. */
        uint8_t *grown = (uint8_t *)realloc(g_pixels, need);
        if (!grown)
            return;
        g_pixels = grown;
        g_pixels_size = need;
    }
    /* Set only once the buffer is large enough, so gl_upload does not read past its end. After a
       failed call the previous frame's size still stands. */
    g_frame_w = width;
    g_frame_h = height;
    *pixels = g_pixels;
    *pitch = width * 4;
}

static void gl_screenshot(int ww, int wh)
{
    size_t bytes = (size_t)ww * (size_t)wh * 4;
    uint8_t *buf = (uint8_t *)malloc(bytes);
    if (!buf)
        return;
    /* Must run before the swap, after which the contents of the back buffer are undefined. The
       rows arrive bottom row first. */
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, ww, wh, GL_BGRA, GL_UNSIGNED_BYTE, buf);
    /* The result is not checked: the directory usually exists already, and a real failure shows
       when the file is written. */
    mkdir("screenshots", 0777);
    time_t now = time(NULL);
    struct tm local;
    localtime_r(&now, &local);
    char path[1100] = "screenshots";
    if (video_screenshot_name(path, sizeof path, "screenshots", &local) && video_write_bmp(path, buf, ww, wh, 0)) {
        printf("Screenshot saved: %s\n", path);
        fflush(stdout);
        /* The flash starts only for a picture that was saved. */
        g_flash_start = desktop_now_seconds();
    } else {
        printf("Screenshot: couldn't open '%s' for writing\n", path);
    }
    free(buf);
}

/* Uploads the frame into t, defining its storage when the size changed. */
static void gl_upload(GLuint texture, int *width, int *height)
{
    /* The binding is made even when there is no frame to upload, because gl_draw_quad sets the
       sampling parameters on the bound texture next. */
    gl.BindTexture(GL_TEXTURE_2D, texture);
    if (!g_pixels || g_frame_w <= 0 || g_frame_h <= 0)
        return;
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (*width != g_frame_w || *height != g_frame_h) {
        /* Each pixel is read as one 32-bit word with alpha in the top byte and blue in the lowest.
           GL copies the data before the call returns, so the next frame may overwrite the buffer
           straight away. */
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, g_frame_w, g_frame_h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, g_pixels);
        *width = g_frame_w;
        *height = g_frame_h;
    } else {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g_frame_w, g_frame_h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, g_pixels);
    }
}

/* The frame as one textured quad filling the viewport rectangle. */
static void gl_draw_quad(const VideoRect *r, int gy)
{
    QuadTexture *t = &g_quad_tex[g_quad_next];
    /* Each texture keeps its own size and filter, so a change of frame size or of the setting
       reaches the two of them on successive frames. */
    g_quad_next ^= 1;
    gl.ActiveTexture(GL_TEXTURE0);
    gl_upload(t->texture, &t->width, &t->height);
    gl.Viewport(r->x, gy, r->w, r->h);
    gl.UseProgram(g_quad_program);
    gl.Uniform1i(g_quad_sampler, 0);
    GLint filter = g_config.linear_filtering ? GL_LINEAR : GL_NEAREST;
    /* The initial 0 matches neither filter, so the first draw sets the parameters. That is needed:
       GL's default minifying filter expects mipmaps, and without them the texture is incomplete. */
    if (t->filter != filter) {
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        t->filter = filter;
    }
    gl.BindVertexArray(g_vao);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.BindVertexArray(0);
}

/* Blends one grey level (0 black, 1 white) with the given alpha over the
 * whole window: the screenshot flash and the dimmed pause picture. */
static void gl_cover_window(int ww, int wh, float level, float alpha)
{
    gl.Viewport(0, 0, ww, wh);
    gl.Enable(GL_BLEND);
    /* The result is level * alpha + old * (1 - alpha): black at alpha 0.5 turns a value of 200
       into 100. */
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(g_flash_program);
    gl.Uniform4f(gl.GetUniformLocation(g_flash_program, "color"), level, level, level, alpha);
    gl.BindVertexArray(g_vao);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.BindVertexArray(0);
    /* Blending left on would let the alpha bytes of the next frame affect how it is drawn. */
    gl.Disable(GL_BLEND);
}

/* Draws the frame (through the preset when one is loaded), takes a pending
 * screenshot, lays the flash and, when `dimmed`, the PauseDimmed black over
 * it, and shows it. */
static void gl_draw_and_swap(int dimmed)
{
    if (!g_context)
        return;
    int ww = 0, wh = 0;
    gl_output_size(&ww, &wh);
    VideoRect r = video_dest_rect(g_frame_w, g_frame_h, ww, wh);
    /* GL counts viewport rows from the bottom. */
    int gy = wh - (r.y + r.h);
    int preset = g_preset && g_preset_ops && g_preset_ops->draw;
    /* the plain quad covers every pixel of a rectangle that fills the window */
    int covered = !preset && r.x == 0 && gy == 0 && r.w == ww && r.h == wh;
    /* The back buffer holds no defined picture after a swap, so the bars around the frame must be
       painted black. With a preset the window is cleared whatever the rectangle. */
    if (!covered) {
        gl.Viewport(0, 0, ww, wh);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    if (preset) {
        /* The preset's draw may replace the texture and size in g_input, so both are read from
           there on each frame and not kept elsewhere. */
        gl_upload(g_input.texture, &g_input.width, &g_input.height);
        gl.BindVertexArray(g_preset_vao);
        preset = g_preset_ops->draw(g_preset, &g_input, r.x, gy, r.w, r.h);
        gl.BindVertexArray(0);
        if (!preset) {
            /* The plain quad from this frame on; the path stays remembered,
             * so the preset is loaded again only when the setting changes. */
            crash_host_log("shader preset %s dropped; presenting without it", g_preset_path);
            if (g_preset_ops->free)
                g_preset_ops->free(g_preset);
            g_preset = 0;
        }
    }
    /* Also reached when the preset has just failed: the same pixels are uploaded again to a quad
       texture, so this frame is still shown. */
    if (!preset)
        gl_draw_quad(&r, gy);
    /* Taken before the overlays, so neither the flash nor the pause dimming gets into the saved
       picture. */
    if (video_gl_screenshot_pending())
        gl_screenshot(ww, wh);
    if (g_flash_start >= 0.0) {
        double elapsed = desktop_now_seconds() - g_flash_start;
        /* The white fades from alpha 0.5 to 0 over 0.15 seconds; after 0.075 seconds it is 0.25. */
        if (elapsed < 0.15)
            gl_cover_window(ww, wh, 1.0f, (float)((1.0 - elapsed / 0.15) * 0.5));
        else
            g_flash_start = -1.0;
    }
    if (dimmed)
        gl_cover_window(ww, wh, 0.0f, (float)VIDEO_PAUSE_DIM_ALPHA / 255.0f);
    gl.UseProgram(0);
    /* the drawing starts now, while the next frame runs */
    gl.Flush();
    SDL_GL_SwapWindow(g_window);
}

static void gl_present(void)
{
    gl_draw_and_swap(0);
}

/* Draws the frame still held in g_pixels again, so a paused program can call this without a new
   gl_begin_frame. */
void video_gl_present_dimmed(void)
{
    gl_draw_and_swap(1);
}

static void gl_apply_vsync(void)
{
    if (!g_context)
        return;
    /* The swap interval belongs to the current context, and a preset loads its GL objects into it,
       so it is made current before both. */
    SDL_GL_MakeCurrent(g_window, g_context);
    gl_swap_interval();
    gl_load_preset();
}

/* The entries are matched by position, so their order must follow the members of VideoOutputOps. */
const VideoOutputOps video_gl_ops = {gl_init, gl_destroy, gl_output_size, gl_begin_frame, gl_present, gl_apply_vsync};
