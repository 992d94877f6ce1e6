// Shader presets as text: the ".glslp" reader's keys and messages, and the
// source preprocessor's includes and parameters.
#include <gtest/gtest.h>

#include <string>

#include "host/video/shader/shader_preset.h"
#include "test_util.h"

namespace {

// These tests need no GL context: presets and shader sources go in as files in dir, and the
// results are checked as structures, text and messages on stderr.
class ShaderPreset : public ::testing::Test {
protected:
    testutil::TempDir dir;

    // Reads a preset written to a file; returns what it printed.
    std::string read(const std::string &text, ShaderPresetDesc &out)
    {
        // Every call overwrites the same p.glslp. Whether the read went well is judged by the
        // printed text and by what is in out.
        testutil::write_text(dir / "p.glslp", text);
        testing::internal::CaptureStderr();
        shader_read_preset((dir / "p.glslp").string(), out);
        return testing::internal::GetCapturedStderr();
    }
    // Messages about a preset line begin with this path and the line number, so the expected texts
    // are built from it.
    std::string path() const { return (dir / "p.glslp").string(); }
};

TEST_F(ShaderPreset, PassCountMustBeFirstAndInRange)
{
    // The same description is reused for all the reads, so each one must replace the passes the
    // previous one left.
    ShaderPresetDesc d;
    // A count of 0 gives no passes and prints nothing, not even about the shader0 line after it.
    EXPECT_EQ(read("shaders = 0\nshader0 = a.glsl\n", d), "");
    EXPECT_TRUE(d.passes.empty());
    // 21 is one more than the largest count accepted; the last read below shows that 20 still
    // works.
    read("shaders = 21\n", d);
    EXPECT_TRUE(d.passes.empty());
    EXPECT_EQ(read("shader0 = a.glsl\nshaders = 1\n", d), path() + ":1: Expecting 'shaders'\n");
    EXPECT_TRUE(d.passes.empty());
    // Comments and blank lines may come before the count, and the number may be in quotes.
    read("# comment first\n\nshaders = \"20\"\n", d);
    EXPECT_EQ(d.passes.size(), 20u);
}

TEST_F(ShaderPreset, PassKeysByIndex)
{
    ShaderPresetDesc d;
    std::string err = read("shaders = 2\n"
                           "shader0 = \"first pass.glsl\" # trailing comment\n"
                           "scale_type0 = Viewport\n"
                           "scale0 = 0.5\n"
                           "scale_type_y1 = absolute\n"
                           "scale_y1 = 240\n"
                           "filter_linear1 = yes\n"
                           "wrap_mode0 = Repeat\n"
                           "wrap_mode1 = clamp\n"
                           "mipmap_input1 = on\n"
                           "float_framebuffer0 = true\n"
                           "srgb_framebuffer1 = 1\n"
                           "frame_count_mod1 = 60\n"
                           "alias0 = main\n"
                           "shader2 = beyond.glsl\n"
                           "scale0x = 3\n"
                           "no equals sign here\n",
                           d);
    EXPECT_EQ(err, path() + ":15: Unknown key 'shader2'\n" + path() + ":16: Unknown key 'scale0x'\n" + path() +
                       ":17: Expecting key=value\n");
    ASSERT_EQ(d.passes.size(), 2u);
    // The quotes keep the space in the name, and the comment after them is dropped.
    EXPECT_EQ(d.passes[0].file, "first pass.glsl");
    // A key without x or y sets both axes, and its value is matched in any letter case.
    EXPECT_EQ(d.passes[0].scale_type_x, SHADER_SCALE_VIEWPORT);
    EXPECT_EQ(d.passes[0].scale_type_y, SHADER_SCALE_VIEWPORT);
    EXPECT_FLOAT_EQ(d.passes[0].scale_x, 0.5f);
    EXPECT_EQ(d.passes[0].wrap, SHADER_WRAP_REPEAT);
    EXPECT_TRUE(d.passes[0].float_framebuffer);
    // Only the y keys were given for this pass, so x keeps its defaults: no scale type and a
    // factor of 1.
    EXPECT_EQ(d.passes[1].scale_type_x, SHADER_SCALE_UNSET);
    EXPECT_EQ(d.passes[1].scale_type_y, SHADER_SCALE_ABSOLUTE);
    EXPECT_FLOAT_EQ(d.passes[1].scale_x, 1.0f);
    EXPECT_FLOAT_EQ(d.passes[1].scale_y, 240.0f);
    // The switches in this preset are written as yes, on, true and 1, and all of them count as
    // set.
    EXPECT_EQ(d.passes[1].filter, SHADER_FILTER_LINEAR);
    EXPECT_EQ(d.passes[1].wrap, SHADER_WRAP_EDGE) << "clamp has no core-profile form of its own";
    EXPECT_TRUE(d.passes[1].mipmap_input);
    EXPECT_TRUE(d.passes[1].srgb_framebuffer);
    EXPECT_EQ(d.passes[1].frame_count_mod, 60);
    EXPECT_EQ(d.folder, dir.path().string());
}

TEST_F(ShaderPreset, TexturesAndParameters)
{
    ShaderPresetDesc d;
    // Spaces around the names in a list are dropped. The name lut is also the beginning of lutbig,
    // so a key such as lutbig_wrap_mode must not be taken for one of lut's. A second textures line
    // counts as an unknown key.
    std::string err = read("shaders = 1\n"
                           "shader0 = a.glsl\n"
                           "textures = lut; lutbig ;mask\n"
                           "lutbig = big.png\n"
                           "lut = small.png\n"
                           "lut_linear = true\n"
                           "lutbig_wrap_mode = REPEAT\n"
                           "lutbig_mipmap = true\n"
                           "mask_other = 1\n"
                           "textures = again\n"
                           "parameters = GAMMA;SHARP;GAMMA\n"
                           "GAMMA = 2.5\n",
                           d);
    EXPECT_EQ(err, path() + ":9: Unknown key 'mask_other'\n" + path() + ":10: Unknown key 'textures'\n");
    ASSERT_EQ(d.textures.size(), 3u);
    EXPECT_EQ(d.textures[0].name, "lut");
    EXPECT_EQ(d.textures[0].file, "small.png");
    EXPECT_TRUE(d.textures[0].linear);
    EXPECT_EQ(d.textures[1].file, "big.png") << "a key is tried against the textures in list order";
    EXPECT_EQ(d.textures[1].wrap, SHADER_WRAP_REPEAT);
    EXPECT_TRUE(d.textures[1].mipmap);
    // No wrap mode was given for mask, so it has the border default.
    EXPECT_EQ(d.textures[2].wrap, SHADER_WRAP_BORDER);
    // GAMMA is listed twice but kept once, so three names make two parameters.
    ASSERT_EQ(d.parameters.size(), 2u);
    EXPECT_EQ(d.parameters[0].name, "GAMMA");
    EXPECT_TRUE(d.parameters[0].set_by_preset);
    EXPECT_FLOAT_EQ(d.parameters[0].value, 2.5f);
    EXPECT_FALSE(d.parameters[1].set_by_preset);

    // Twelve names, of which the reader keeps ten.
    std::string many = "shaders = 1\ntextures = ";
    for (int i = 0; i < 12; i++)
        many += "t" + std::to_string(i) + ";";
    read(many + "\n", d);
    EXPECT_EQ(d.textures.size(), 10u);
}

TEST_F(ShaderPreset, PragmaParametersMeetPresetValues)
{
    testutil::write_text(dir / "common.inc", "  #pragma parameter SHARP \"Sharpness\" 0.3 0.0 1.0 0.1\nfloat helper;\n");
    testutil::write_text(dir / "a.glsl", "#version 330\n#include \"common.inc\"\n"
                                          "#pragma parameter GAMMA \"Gamma, in steps\" 1.0 0.5 2.0 0.1\n"
                                          "void main() {}\n");
    // Stands for the list a preset leaves behind: two parameters with values and one that is only
    // named.
    std::vector<ShaderParameter> params(3);
    params[0].name = "GAMMA";
    params[0].value = 2.5f; // set by the preset, above the pragma's maximum
    params[0].set_by_preset = true;
    params[1].name = "ONLYPRESET";
    params[1].value = 3.0f;
    params[1].set_by_preset = true;
    params[2].name = "SHARP";
    std::string text;
    ASSERT_TRUE(shader_preprocess((dir / "a.glsl").string(), text, params));
    EXPECT_EQ(text, "#version 330\nfloat helper;\nvoid main() {}\n");
    // Clamping has to come after preprocessing, which is what fills in the bounds. GAMMA goes from
    // 2.5 down to its maximum of 2.0.
    shader_clamp_parameters(params);
    EXPECT_FLOAT_EQ(params[0].value, 2.0f) << "the preset's value, clamped into the pragma's bounds";
    EXPECT_FLOAT_EQ(params[0].minimum, 0.5f);
    EXPECT_FLOAT_EQ(params[1].value, 0.0f) << "no pragma: bounds 0 and 0";
    EXPECT_FLOAT_EQ(params[2].value, 0.3f) << "not set by the preset: the pragma's initial value";
}

TEST_F(ShaderPreset, IncludeCyclesAndDepthFailWithAMessage)
{
    // The file name may also be given without quotes.
    testutil::write_text(dir / "self.glsl", "a\n#include self.glsl\n");
    std::vector<ShaderParameter> params;
    std::string text;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader_preprocess((dir / "self.glsl").string(), text, params));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("includes itself"), std::string::npos);

    // Builds a chain in which d0 includes d1 and so on up to d20, 20 includes deep. d20 exists and
    // ends the chain, so the failure comes from the depth and not from a missing file.
    for (int i = 0; i < 20; i++)
        testutil::write_text(dir / ("d" + std::to_string(i) + ".inc"), "#include d" + std::to_string(i + 1) + ".inc\n");
    testutil::write_text(dir / "d20.inc", "end\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader_preprocess((dir / "d0.inc").string(), text, params));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("deeper than 16"), std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader_preprocess((dir / "missing.glsl").string(), text, params));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to read file '" + (dir / "missing.glsl").string() + "': no such file\n");
}

TEST(ShaderSource, VersionLineRule)
{
    // A version line on top is split off together with its newline. Without one, version 330 is
    // supplied and the source comes back whole, its first comment included.
    std::string v, rest;
    shader_split_version("#version 130\nvoid main(){}\n", v, rest);
    EXPECT_EQ(v, "#version 130\n");
    EXPECT_EQ(rest, "void main(){}\n");
    shader_split_version("// no version\nvoid main(){}\n", v, rest);
    EXPECT_EQ(v, "#version 330\n");
    EXPECT_EQ(rest, "// no version\nvoid main(){}\n");
    // Wrap names match in any letter case, and an unknown word falls back to the border mode.
    EXPECT_EQ(shader_parse_wrap("Repeat"), SHADER_WRAP_REPEAT);
    EXPECT_EQ(shader_parse_wrap("CLAMP_TO_EDGE"), SHADER_WRAP_EDGE);
    EXPECT_EQ(shader_parse_wrap("mirrored"), SHADER_WRAP_BORDER);
}

} // namespace
