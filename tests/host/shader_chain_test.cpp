// Shader chains under a real OpenGL 3.3 core context (SDL's offscreen
// driver, or Xvfb): pictures read back from a framebuffer of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>

#include "host/config/config.h"
#include "host/video/shader/shader_chain.h"
#include "host/video/shader/shader_chain_records.h"
#include "host/video/shader/shader_gl.h"
#include "host/video/video_gl.h"
#include "test_util.h"

namespace {

// Signature of glReadPixels, which SetUp looks up by name. APIENTRYP brings in the GL calling
// convention, which must match the driver's on platforms where it differs from the default.
typedef void(APIENTRYP ReadPixelsFn)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);

// One shader file holds both stages, picked by which of VERTEX and FRAGMENT is defined when it is
// compiled. This half opens the #if that fragment() closes, so it does not compile on its own.
const char *kPassVertex = "#if defined(VERTEX)\n"
                          "in vec4 VertexCoord; in vec2 TexCoord; out vec2 v; uniform mat4 MVPMatrix;\n"
                          "void main() { gl_Position = MVPMatrix * VertexCoord; v = TexCoord; }\n";

// Wraps a fragment body into a complete two-stage shader file. The body must declare its own
// uniforms and a main(); it reads the texture coordinate from v and writes FragColor.
std::string fragment(const std::string &body)
{
    return std::string(kPassVertex) + "#elif defined(FRAGMENT)\nin vec2 v; out vec4 FragColor;\n" + body + "\n#endif\n";
}

// Each test writes its shaders and presets into dir, then goes through load, make_input, render
// and read_target, all against the one context and target framebuffer that SetUp makes. The test
// itself frees the chain and the input texture, and must do so before TearDown destroys the
// context.
class ShaderChainGl : public ::testing::Test {
protected:
    // A real GL driver whatever an earlier test left in the environment.
    testutil::ScopedEnv video_driver{"SDL_VIDEODRIVER", std::getenv("DISPLAY") ? "x11" : "offscreen"};
    testutil::TempDir dir;
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
    // Stays null until SetUp has a working context, which is how TearDown knows whether there are
    // GL objects to delete.
    const ShaderGl *gl = nullptr;
    ReadPixelsFn read_pixels = nullptr;
    GLuint target_fb = 0, target_tex = 0;
    // Size of the target and of the viewport passed to the chain. The sides differ, so swapping
    // width and height would show up in the checks.
    static constexpr int kW = 64, kH = 32;

    // The order matters: the driver is chosen before SDL_Init, and GL functions are looked up once
    // the context is current. When an ASSERT fails here, gtest skips the test body but still runs
    // TearDown, so every handle starts out null or 0.
    void SetUp() override
    {
        // A hint an earlier test left behind must not pick the driver either.
        SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, std::getenv("DISPLAY") ? "x11" : "offscreen", SDL_HINT_OVERRIDE);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        // SDL reads the GL attributes when it creates the window, so the request for a context has
        // to come before that.
        ASSERT_TRUE(video_gl_request_context());
        window = SDL_CreateWindow("shader chain test", kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        gl = shader_gl();
        ASSERT_NE(gl, nullptr);
        read_pixels = reinterpret_cast<ReadPixelsFn>(SDL_GL_GetProcAddress("glReadPixels"));
        // The "window" the last pass draws into: a framebuffer of our own.
        gl->GenTextures(1, &target_tex);
        gl->BindTexture(GL_TEXTURE_2D, target_tex);
        // The null data pointer allocates storage without filling it, so the pixels are undefined
        // until something is drawn or uploaded.
        gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl->GenFramebuffers(1, &target_fb);
        gl->BindFramebuffer(GL_FRAMEBUFFER, target_fb);
        gl->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_tex, 0);
        // A core profile refuses to draw with no vertex array bound, so one stays bound for the
        // whole test. Its name is not kept; it goes away with the context.
        GLuint vao = 0;
        auto gen_vao = reinterpret_cast<PFNGLGENVERTEXARRAYSPROC>(SDL_GL_GetProcAddress("glGenVertexArrays"));
        auto bind_vao = reinterpret_cast<PFNGLBINDVERTEXARRAYPROC>(SDL_GL_GetProcAddress("glBindVertexArray"));
        gen_vao(1, &vao);
        bind_vao(vao);
    }

    void TearDown() override
    {
        // Deleting GL objects needs the context they belong to, so this comes before
        // SDL_GL_DestroyContext.
        if (gl) {
            gl->DeleteFramebuffers(1, &target_fb);
            gl->DeleteTextures(1, &target_tex);
        }
        if (context)
            SDL_GL_DestroyContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
        // Drops the override-priority value set in SetUp, so that it does not outlive this test.
        SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    }

    // A w x h input texture, rows top first as the back end uploads them.
    ShaderInput make_input(const std::vector<uint32_t> &rgba, int w, int h)
    {
        // The vector must hold w * h pixels. No filter is set here, and GL's default minifying
        // filter expects mipmaps, so this one-level texture reads properly only under another
        // filter.
        ShaderInput in{0, w, h};
        gl->GenTextures(1, &in.texture);
        gl->BindTexture(GL_TEXTURE_2D, in.texture);
        gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return in;
    }

    // The target's pixels, top row first.
    std::vector<uint32_t> read_target()
    {
        std::vector<uint32_t> px(size_t(kW) * kH), top(px.size());
        // glReadPixels takes its pixels from the bound framebuffer, and rendering may have left
        // another one bound.
        gl->BindFramebuffer(GL_FRAMEBUFFER, target_fb);
        read_pixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // GL returns the bottom row first, so the rows are turned over: with kH = 32, row 0 of the
        // result comes from row 31 of px.
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                top[size_t(y) * kW + x] = px[size_t(kH - 1 - y) * kW + x];
        return top;
    }

    // Loads a preset or a single shader from dir by file name. Returns null when the load fails;
    // otherwise the test has to pass the chain to shader_chain_free.
    ShaderChain *load(const std::string &name)
    {
        gl->BindFramebuffer(GL_FRAMEBUFFER, target_fb);
        return shader_chain_load((dir / name).string().c_str());
    }

    // The input is not const: a chain that keeps history puts a different texture into it for the
    // next frame. The target is bound first because the last pass draws into it.
    void render(ShaderChain *c, ShaderInput &in)
    {
        gl->BindFramebuffer(GL_FRAMEBUFFER, target_fb);
        shader_chain_render(c, &in, 0, 0, kW, kH);
    }
};

// Opaque pixels with scattered colours, so a shifted or flipped picture does not compare equal.
// Bits 8 to 31 of the product become the colour: index 0 gives 0xFF000000, index 1 gives
// 0xFF9E3779 and index 2 gives 0xFF3C6EF3.
std::vector<uint32_t> pattern(int w, int h)
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = 0xFF000000u | (uint32_t(i * 2654435761u >> 8) & 0xFFFFFFu);
    return px;
}

// A one-pass shader is told by its extension in any letter case (the
// launcher lists "X.GLSL" as a shader too).
TEST_F(ShaderChainGl, PassThroughReproducesTheInputExactly)
{
    for (const char *name : {"pass.glsl", "PASS.GLSL", "Pass.Glsl"}) {
        SCOPED_TRACE(name);
        testutil::write_text(dir / name, fragment("uniform sampler2D Texture; void main() { FragColor = texture(Texture, v); }"));
        ShaderChain *c = load(name);
        ASSERT_NE(c, nullptr);
        // The input has the viewport's size, so each pixel samples exactly one texel and the
        // pictures can be compared bit for bit.
        auto px = pattern(kW, kH);
        ShaderInput in = make_input(px, kW, kH);
        render(c, in);
        EXPECT_EQ(read_target(), px);
        EXPECT_EQ(gl->GetError(), GLenum(GL_NO_ERROR));
        shader_chain_free(c);
        gl->DeleteTextures(1, &in.texture);
    }
}

TEST_F(ShaderChainGl, PassSizesFollowTheirScaleTypes)
{
    testutil::write_text(dir / "pass.glsl", fragment("uniform sampler2D Texture; void main() { FragColor = texture(Texture, v); }"));
    // scale0 applies to both axes, while scale_x1 and scale_y1 set one each. The third pass has no
    // scale keys at all.
    testutil::write_text(dir / "two.glslp", "shaders = 3\nshader0 = pass.glsl\nscale_type0 = viewport\nscale0 = 0.5\n"
                                             "shader1 = pass.glsl\nscale_type1 = absolute\nscale_x1 = 7\nscale_y1 = 8192\n"
                                             "wrap_mode1 = clamp\nshader2 = pass.glsl\n");
    ShaderChain *c = load("two.glslp");
    ASSERT_NE(c, nullptr);
    ShaderInput in = make_input(pattern(16, 16), 16, 16);
    render(c, in);
    // The chain's passes count the preset's shaders from 1, so passes[1] belongs to shader0. Half
    // of the 64x32 viewport is 32x16, whatever the 16x16 input.
    EXPECT_EQ(c->passes[1].width, kW / 2);
    EXPECT_EQ(c->passes[1].height, kH / 2);
    EXPECT_EQ(c->passes[2].width, 7);
    GLint max_size = 0;
    // GL 3.3 guarantees far less than 8192 for this limit, so the expected height has to depend on
    // the driver.
    gl->GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    EXPECT_EQ(c->passes[2].height, std::min(max_size, 8192)) << "kept within what GL can make";
    EXPECT_EQ(c->passes[3].width, kW) << "the last pass without a scale type fills the viewport";
    EXPECT_EQ(c->passes[3].height, kH);
    EXPECT_EQ(gl->GetError(), GLenum(GL_NO_ERROR)) << "clamp raises no GL error";
    shader_chain_free(c);
    gl->DeleteTextures(1, &in.texture);
}

// A pass before the last that asks for more than 8192 pixels a side (here
// by a scale of 100000, or one pixel too many) makes the chain draw nothing
// and say so; 8192 itself is drawn. The last pass draws into the viewport
// whatever it asks for.
TEST_F(ShaderChainGl, PassesLargerThan8192ASideAreRefused)
{
    testutil::write_text(dir / "pass.glsl", fragment("uniform sampler2D Texture; void main() { FragColor = texture(Texture, v); }"));
    // The text in first follows the shader0 line and last follows the shader1 line; message is
    // everything the render may print. The first case multiplies the 16x16 input by 100000, hence
    // 1600000 a side.
    struct Case {
        const char *first, *last;
        bool drawn;
        const char *message;
    } cases[] = {
        {"scale_type0 = source\nscale0 = 100000\n", "", false,
         "Shader pass 1 would render at 1600000x1600000 pixels, more than 8192 a side; the shader preset is not used\n"},
        {"scale_type0 = absolute\nscale_x0 = 8193\nscale_y0 = 1\n", "", false,
         "Shader pass 1 would render at 8193x1 pixels, more than 8192 a side; the shader preset is not used\n"},
        {"scale_type0 = absolute\nscale_x0 = 8192\nscale_y0 = 1\n", "", true, ""},
        {"", "scale_type1 = absolute\nscale1 = 100000\n", true, ""},
    };
    for (const Case &k : cases) {
        testutil::write_text(dir / "big.glslp", std::string("shaders = 2\nshader0 = pass.glsl\n") + k.first +
                                                    "shader1 = pass.glsl\n" + k.last);
        ShaderChain *c = load("big.glslp");
        ASSERT_NE(c, nullptr);
        auto px = pattern(16, 16);
        ShaderInput in = make_input(px, 16, 16);
        // Fills the target with zeros before each case. Drawn pixels have alpha 255 and so are
        // never 0, which makes an untouched target easy to tell apart.
        std::vector<uint32_t> zero(size_t(kW) * kH, 0u);
        gl->BindTexture(GL_TEXTURE_2D, target_tex);
        gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
        // Capturing starts after the load, so only what the render prints is compared.
        testing::internal::CaptureStderr();
        EXPECT_EQ(shader_chain_render(c, &in, 0, 0, kW, kH), k.drawn ? 1 : 0) << k.first << k.last;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), k.message);
        auto target = read_target();
        // Both sides are booleans: the target must be all zeros exactly when the chain was
        // refused.
        EXPECT_EQ(std::count(target.begin(), target.end(), 0u) == long(target.size()), !k.drawn)
            << "a refused chain leaves the framebuffer as it was";
        EXPECT_EQ(gl->GetError(), GLenum(GL_NO_ERROR));
        shader_chain_free(c);
        gl->DeleteTextures(1, &in.texture);
    }
}

TEST_F(ShaderChainGl, HistoryKeepsSevenFramesAndCyclesTheRing)
{
    // Prev6Texture lies seven frames back, as PrevTexture is the first, so it asks for a history
    // of seven. Its alpha goes into the result because a compiler may drop an unused sampler; the
    // inputs are opaque, so max() changes nothing.
    testutil::write_text(dir / "deep.glsl", fragment("uniform sampler2D Texture, Prev6Texture; void main() { "
                                                     "FragColor = texture(Texture, v); FragColor.a = max(FragColor.a, texture(Prev6Texture, v).a); }"));
    testutil::write_text(dir / "prev.glsl", fragment("uniform sampler2D PrevTexture; void main() { FragColor = texture(PrevTexture, v); }"));
    testutil::write_text(dir / "h.glslp", "shaders = 2\nshader0 = deep.glsl\nshader1 = prev.glsl\n");
    ShaderChain *c = load("h.glslp");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->history_depth, 7);

    // Each frame a different solid colour; the second pass shows the
    // previous frame's.
    ShaderInput in = make_input(std::vector<uint32_t>(size_t(kW) * kH, 0xFF000001u), kW, kH);
    // Collects the texture names the input takes on. Twelve frames are enough for all eight to
    // appear and then repeat.
    std::set<GLuint> names;
    for (uint32_t frame = 0; frame < 12; frame++) {
        if (in.width == 0) { // a ring texture without storage: define it
            in.width = kW;
            in.height = kH;
        }
        std::vector<uint32_t> solid(size_t(kW) * kH, 0xFF000000u | (frame + 1));
        // Uploads into whichever texture the last render left in the input. TexImage2D also
        // creates the storage, so a ring texture without any needs no separate step.
        gl->BindTexture(GL_TEXTURE_2D, in.texture);
        gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, solid.data());
        names.insert(in.texture);
        render(c, in);
        // Frame 0 has no earlier frame to show. After that, frame 5 for example uploads 0xFF000006
        // and must show 0xFF000005, the colour of frame 4.
        if (frame > 0) {
            EXPECT_EQ(read_target()[0], 0xFF000000u | frame) << "frame " << frame;
        }
    }
    EXPECT_EQ(names.size(), 8u) << "the input and seven history textures take turns";
    EXPECT_EQ(gl->GetError(), GLenum(GL_NO_ERROR));
    shader_chain_free(c);
    // By now this is the texture the last render handed back, not necessarily the one make_input
    // created.
    gl->DeleteTextures(1, &in.texture);
}

TEST_F(ShaderChainGl, FrameCountFollowsItsModulusAndParametersReachTheShader)
{
    testutil::write_text(dir / "count.glsl",
                         "#pragma parameter LEVEL \"Level\" 0.25 0.0 1.0 0.05\n" +
                             fragment("uniform int FrameCount; uniform float LEVEL; void main() { "
                                      "FragColor = vec4(float(FrameCount) / 255.0, LEVEL, 0.0, 1.0); }"));
    testutil::write_text(dir / "c.glslp", "shaders = 1\nshader0 = count.glsl\nframe_count_mod0 = 3\n"
                                           "parameters = LEVEL\nLEVEL = 2.0\n");
    ShaderChain *c = load("c.glslp");
    ASSERT_NE(c, nullptr);
    ShaderInput in = make_input(pattern(4, 4), 4, 4);
    // Seven frames go past the modulus twice: the counts are 0, 1, 2, 0, 1, 2, 0.
    for (int frame = 0; frame < 7; frame++) {
        render(c, in);
        uint32_t px = read_target()[0];
        EXPECT_EQ(px & 0xFF, uint32_t(frame % 3)) << "frame " << frame;
        EXPECT_EQ(px >> 8 & 0xFF, 255u) << "the preset's 2.0, clamped to the maximum 1.0";
    }
    shader_chain_free(c);
    gl->DeleteTextures(1, &in.texture);
}

TEST_F(ShaderChainGl, BrokenShadersFailTheLoadWithTheirMessages)
{
    testutil::write_text(dir / "bad.glsl", fragment("void main() { FragColor = undefined_thing; }"));
    // Announces two passes but names only the first, whose compile error is expected in the
    // output.
    testutil::write_text(dir / "nofile.glslp", "shaders = 2\nshader0 = bad.glsl\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(load("bad.glsl"), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    // Only the start of the message is checked, since the compiler's own log differs between
    // drivers.
    EXPECT_NE(err.find("Error compiling fragment shader in file '" + (dir / "bad.glsl").string() + "':"),
              std::string::npos)
        << err;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load("nofile.glslp"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error compiling"), std::string::npos);
    // Here shader0 is the one left out. The exact match below also shows that the broken shader1
    // causes no compile message of its own.
    testutil::write_text(dir / "second.glslp", "shaders = 2\nshader1 = bad.glsl\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(load("second.glslp"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shader0 attribute missing\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(load("missing.glslp"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to read file '" + (dir / "missing.glslp").string() + "': no such file\n");
}

} // namespace
