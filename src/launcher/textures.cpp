// The launcher's images: decoding to RGBA and OpenGL textures, optionally
// with the top-left colour keyed out.
#include "launcher/launcher_window.h"

#include <SDL3/SDL_opengl.h>
#include <stb/stb_image.h>

#include "platform/posix/file_read.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr long long kMaxPixels = 16777216;
// The largest picture file read (16,777,216 pixels compress to far less).
constexpr uint64_t kMaxImageBytes = uint64_t(64) << 20;

// Width and height of the image in f, when both are positive, the pixel
// count is at most 16,777,216 and both sides fit the OpenGL size limit.
bool image_acceptable(FILE *f, int *w, int *h)
{
    int comp = 0;
    long pos = std::ftell(f);
    int ok = stbi_info_from_file(f, w, h, &comp);
    std::fseek(f, pos, SEEK_SET);
    if (!ok || *w <= 0 || *h <= 0 || (long long)*w * (long long)*h > kMaxPixels)
        return false;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    return max_size > 0 && *w <= max_size && *h <= max_size;
}

void colour_key(unsigned char *px, int w, int h, int tolerance)
{
    int kr = px[0], kg = px[1], kb = px[2];
    long long n = (long long)w * h;
    for (long long i = 0; i < n; i++) {
        unsigned char *p = px + i * 4;
        if (std::abs(p[0] - kr) <= tolerance && std::abs(p[1] - kg) <= tolerance && std::abs(p[2] - kb) <= tolerance)
            p[3] = 0;
    }
}

LauncherTexture upload(const unsigned char *px, int w, int h)
{
    LauncherTexture t{0, 0, 0};
    GLuint id = 0;
    glGenTextures(1, &id);
    if (!id)
        return t;
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glBindTexture(GL_TEXTURE_2D, 0);
    t.id = id;
    t.width = w;
    t.height = h;
    return t;
}

LauncherTexture load(const char *path, int tolerance)
{
    LauncherTexture empty{0, 0, 0};
    if (!path || !path[0])
        return empty;
    // A FIFO, a folder or a file past the bound is refused without waiting.
    FILE *f = plat_open_bounded(path, kMaxImageBytes, nullptr, nullptr);
    if (!f)
        return empty;
    int w = 0, h = 0, comp = 0;
    unsigned char *px = nullptr;
    if (image_acceptable(f, &w, &h))
        px = stbi_load_from_file(f, &w, &h, &comp, 4);
    std::fclose(f);
    if (!px)
        return empty;
    if (tolerance >= 0)
        colour_key(px, w, h, tolerance);
    LauncherTexture t = upload(px, w, h);
    stbi_image_free(px);
    return t;
}

} // namespace

extern "C" unsigned char *pvs_image_load_rgba(const char *path, int *width, int *height)
{
    if (!path || !path[0] || !width || !height)
        return nullptr;
    int comp = 0;
    // The same bounds as a texture: a regular file, never waited on, of a
    // picture whose header (read before decoding) declares at most
    // kMaxPixels.
    FILE *f = plat_open_bounded(path, kMaxImageBytes, nullptr, nullptr);
    if (!f)
        return nullptr;
    unsigned char *px = nullptr;
    long pos = std::ftell(f);
    if (stbi_info_from_file(f, width, height, &comp) && *width > 0 && *height > 0 &&
        (long long)*width * (long long)*height <= kMaxPixels && std::fseek(f, pos, SEEK_SET) == 0)
        px = stbi_load_from_file(f, width, height, &comp, 4);
    std::fclose(f);
    if (px && (*width <= 0 || *height <= 0)) {
        stbi_image_free(px);
        return nullptr;
    }
    return px;
}

extern "C" void pvs_image_free(unsigned char *pixels)
{
    stbi_image_free(pixels);
}

extern "C" LauncherTexture pvs_texture_load(const char *path)
{
    return load(path, -1);
}

extern "C" LauncherTexture pvs_texture_load_colour_keyed(const char *path, int tolerance)
{
    return load(path, tolerance < 0 ? 0 : tolerance);
}

extern "C" void pvs_texture_free(LauncherTexture *t)
{
    if (!t || !t->id)
        return;
    GLuint id = t->id;
    glDeleteTextures(1, &id);
    t->id = 0;
}

extern "C" LauncherTexture pvs_texture_load_pad(const char *path)
{
    unsigned char header[18] = {0};
    bool is_32bpp = false;
    if (path && path[0]) {
        if (FILE *f = plat_open_regular(path, nullptr)) {
            is_32bpp = std::fread(header, 1, sizeof header, f) == sizeof header && header[16] == 32;
            std::fclose(f);
        }
    }
    return is_32bpp ? pvs_texture_load(path) : pvs_texture_load_colour_keyed(path, 24);
}
