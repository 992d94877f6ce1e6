// Screenshots of the launcher window: the back buffer as an RGB PNG.
#include "launcher/launcher_input.h"

#include <SDL3/SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// The in-memory PNG encoder of stb_image_write (compiled with its
// implementation in stb_image_write_impl.c).
extern "C" unsigned char *stbi_write_png_to_mem(const unsigned char *pixels, int stride_bytes, int x, int y, int n,
                                                int *out_len);

// Reads the framebuffer through OpenGL, turns it upright while dropping the alpha bytes, encodes
// it in memory and writes the result to the path. The window's OpenGL context must be current on
// the calling thread. True means the whole file was written and closed without error.
extern "C" bool pvs_debug_shot(const char *path, int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    if (!path || !path[0]) {
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path ? path : "");
        return false;
    }
    size_t w = size_t(width), h = size_t(height);
    std::vector<unsigned char> rgba(w * h * 4), rgb(w * h * 3);
    // Makes rows follow one another without padding, as the buffer size assumes. An alignment of 8
    // with an odd width would add bytes to each row and run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // OpenGL's first row is the bottom one.
    for (size_t y = 0; y < h; y++) {
        const unsigned char *src = &rgba[(h - 1 - y) * w * 4];
        unsigned char *dst = &rgb[y * w * 3];
        for (size_t x = 0; x < w; x++) {
            dst[x * 3] = src[x * 4];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    int len = 0;
    unsigned char *png = stbi_write_png_to_mem(rgb.data(), width * 3, width, height, 3, &len);
    bool ok = false;
    if (png && len > 0) {
        if (FILE *f = std::fopen(path, "wb")) {
            ok = std::fwrite(png, 1, size_t(len), f) == size_t(len);
            // fclose stands first so that it runs even after a short write; it can also report a
            // failed flush.
            ok = std::fclose(f) == 0 && ok;
        }
    }
    std::free(png);
    if (ok)
        std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    else
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
    return ok;
}
