// Reading "manifest.toml": value forms, sections and keys, validation order
// and its messages with line numbers, defaults, and the legacy [[patch]]
// warning.
#include <gtest/gtest.h>

#include <sstream>

#include "mods/manifest/manifest_reader.h"
#include "mods/manifest/toml_text.h"
#include "mods_fixture.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

// Twelve lines; text appended to it starts on line 13.
const std::string kBase = "format_version = 1\n"
                          "id = \"demo.pack\"\n"
                          "version = \"1.0.0\"\n"
                          "name = \"Demo\"\n"
                          "\n"
                          "[[target]]\n"
                          "game_id = \"quorvex-usa\"\n"
                          "rom_sha256 = \"" + kStockSha + "\"\n"
                          "\n"
                          "[[feature]]\n"
                          "id = \"core\"\n"
                          "name = \"Core\"\n";

// Copies the text line by line and swaps in `with` at the 1-based `line`. An empty replacement
// leaves a blank line, so later line numbers keep their values. A replacement may hold newlines of
// its own, as the case that puts [[plugin]] ahead of [[feature]] does, and then the lines after it
// move down.
std::string replace_line(const std::string &text, int line, const std::string &with)
{
    std::istringstream in(text);
    std::string out, raw;
    for (int n = 1; std::getline(in, raw); n++)
        out += (n == line ? with : raw) + "\n";
    return out;
}

std::string field(const std::string &key, int line)
{
    return "invalid or unsupported manifest field '" + key + "' on line " + std::to_string(line);
}

const std::string kOption = "[[option]]\nfeature = \"core\"\nid = \"speed\"\nlabel = \"Speed\"\n"
                            "type = \"integer\"\nmin = 0\nmax = 10\nstep = 3\n";
// Forty lower-case hex digits, the full length of a SHA-1 in text form; the table below has "abc"
// refused in the same field.
const std::string kSha1 = "0123456789abcdef0123456789abcdef01234567";

class Manifest : public ModsTest {
protected:
    // Parses text from a real file; "" on success, else the message.
    std::string parse(const std::string &text, PackageManifest *out = nullptr)
    {
        // The same path is written on each call, so parse can run in a loop and each round reads
        // its own text.
        testutil::write_text(dir / "manifest.toml", text);
        PackageManifest m;
        std::string error;
        bool ok = manifest_parse(dir / "manifest.toml", m, &error);
        // The result and the message must agree: success leaves the error empty and failure fills
        // it. Without this check a failure with no message would return "" and look like a success
        // to the caller.
        EXPECT_EQ(ok, error.empty()) << error;
        // The package is copied out on failure too, so callers assert that parse returned ""
        // before they look at its fields.
        if (out)
            *out = m;
        return ok ? std::string() : error;
    }
};

// Compares whole messages, so the wording, the field name and the line number are all fixed by the
// table. Most cases change kBase in one place, which ties the message to that change.
TEST_F(Manifest, TextsGiveSuccessOrTheirMessageAndLine)
{
    // Several cases sit right at a limit. An id of 96 characters passes and one of 97 does not;
    // 0x1000000 is the first value that needs 25 bits; 0x20000 is one past the highest selector
    // address, 0x1FFFF. An integer default of 10 is within max but off the grid of step 3 from 0,
    // so it gets the range message, while 9 passes.
    const std::string b = kBase;
    const struct {
        const char *name;
        std::string text;
        std::string message;
    } cases[] = {
        {"base", b, ""},
        {"CRLF line ends", replace_line(b, 2, "id = \"demo.pack\"\r") + "bad\r\n", "invalid manifest line 13"},
        {"blank and comment lines count", b + "\n# note\n  \nnot a pair\n", "invalid manifest line 16"},
        {"single brackets", b + "[feature]\n", "invalid manifest line 13"},
        {"unquoted version", replace_line(b, 3, "version = 1.0.0"), field("version", 3)},
        {"format_version 2", replace_line(b, 1, "format_version = 2"), field("format_version", 1)},
        {"missing format_version", replace_line(b, 1, "# none"), "manifest is missing required package fields"},
        {"resolver declarative", "resolver = \"declarative\"\n" + b, ""},
        {"other resolver", "resolver = \"greedy\"\n" + b, field("resolver", 1)},
        {"save_compatibility", "save_compatibility = \"any text\"\n" + b, ""},
        {"unknown root key", "homepage = \"x\"\n" + b, field("homepage", 1)},
        {"dotted key", b + "core.name = \"x\"\n", field("core.name", 13)},
        {"unknown section", b + "[[extras]]\n", "unsupported manifest section [[extras]]"},
        {"empty section name", b + "[[ ]]\n", "unsupported manifest section [[]]"},
        {"upper-case id", replace_line(b, 2, "id = \"Demo.pack\""), "manifest is missing required package fields"},
        {"leading dot id", replace_line(b, 2, "id = \".demo\""), "manifest is missing required package fields"},
        {"trailing dot id", replace_line(b, 2, "id = \"demo.\""), "manifest is missing required package fields"},
        {"97-character id", replace_line(b, 2, "id = \"" + std::string(97, 'a') + "\""),
         "manifest is missing required package fields"},
        {"96-character id", replace_line(b, 2, "id = \"" + std::string(96, 'a') + "\""), ""},
        {"no name", replace_line(b, 4, ""), "manifest is missing required package fields"},
        {"no feature", replace_line(replace_line(replace_line(b, 10, ""), 11, ""), 12, ""),
         "manifest is missing required package fields"},
        {"upper-case target digest", replace_line(b, 8, "rom_sha256 = \"" + std::string(64, 'A') + "\""),
         "manifest has an invalid target"},
        {"duplicate feature", b + "[[feature]]\nid = \"core\"\nname = \"Again\"\n",
         "manifest has an invalid or duplicate feature"},
        {"bad escape", replace_line(b, 4, "name = \"a\\qb\""), field("name", 4)},
        {"backslash before closing quote", replace_line(b, 4, "name = \"ab\\\""), field("name", 4)},
        {"requires list", b + "requires = \"core/base, extra/x\"\n", ""},
        {"requires without slash", b + "requires = \"core\"\n", field("requires", 13)},
        {"requires two slashes", b + "requires = \"a/b/c\"\n", field("requires", 13)},
        {"requires leading slash", b + "requires = \"/x\"\n", field("requires", 13)},
        {"requires trailing slash", b + "requires = \"x/\"\n", field("requires", 13)},
        {"requires trailing comma", b + "requires = \"a/b,\"\n", field("requires", 13)},
        {"requires empty", b + "requires = \"\"\n", field("requires", 13)},
        {"plugin before its feature",
         replace_line(b, 10, "[[plugin]]\nfeature = \"core\"\nid = \"p\"\n[[feature]]"),
         "plugin has an invalid feature or id"},
        {"plugin with a bad id", b + "[[plugin]]\nfeature = \"core\"\nid = \"Bad\"\n",
         "plugin has an invalid feature or id"},
        {"choice before option", b + "[[option.choice]]\nvalue = \"a\"\n", "option.choice appears before option"},
        {"boolean default yes", b + "[[option]]\nfeature = \"core\"\nid = \"turbo\"\nlabel = \"Turbo\"\ndefault = \"yes\"\n",
         "Turbo must be true or false"},
        {"integer default 9", b + kOption + "default = 9\n", ""},
        {"integer default 10", b + kOption + "default = 10\n", "Speed is outside its allowed range"},
        {"option of no feature", b + "[[option]]\nfeature = \"nope\"\nid = \"x\"\nlabel = \"X\"\n",
         "manifest has an invalid option"},
        {"choice option without choices", b + "[[option]]\nfeature = \"core\"\nid = \"c\"\nlabel = \"Mode\"\n"
                                              "type = \"choice\"\ndefault = \"a\"\n",
         "Mode has an unknown choice"},
        {"choice without label", b + "[[option]]\nfeature = \"core\"\nid = \"c\"\nlabel = \"Mode\"\n"
                                     "type = \"choice\"\ndefault = \"a\"\n[[option.choice]]\nvalue = \"a\"\n",
         "choice option has no valid choices"},
        {"unknown option type", b + "[[option]]\ntype = \"float\"\n", field("type", 14)},
        {"size 0", b + "[[resource]]\nsize = 0\n", field("size", 14)},
        {"bad shared key", b + "[[resource]]\nfeature = \"core\"\nid = \"r\"\nlabel = \"R\"\nshared_key = \"A\"\n",
         "manifest has an invalid shared resource key or sha256"},
        {"resource without label", b + "[[external_rom]]\nfeature = \"core\"\nid = \"r\"\n",
         "manifest has an invalid resource"},
        {"short resource sha1", b + "[[resource]]\nfeature = \"core\"\nid = \"r\"\nlabel = \"R\"\nnormalized_sha1 = \"abc\"\n",
         "manifest has an invalid resource sha1"},
        {"bad resource sha256", b + "[[resource]]\nfeature = \"core\"\nid = \"r\"\nlabel = \"R\"\nsha256 = \"abc\"\n",
         "manifest has an invalid resource sha256"},
        {"patch file with ..", b + "[[patch]]\nfeature = \"core\"\nid = \"p\"\nfile = \"../x.bps\"\n",
         "manifest has an invalid patch"},
        {"patch target digest", b + "[[patch]]\nfeature = \"core\"\nid = \"p\"\nfile = \"x.bps\"\ntarget_sha256 = \"x\"\n",
         "manifest has an invalid patch target_sha256"},
        {"variant without module", b + "[[variant]]\nfeature = \"core\"\nid = \"v\"\n",
         "manifest has an invalid or duplicate variant"},
        {"nine boot pokes", b + "[[variant]]\nboot_pokes = \"1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,9=9\"\n", field("boot_pokes", 14)},
        {"poke address above 24 bits", b + "[[variant]]\nboot_pokes = \"0x1000000=1\"\n", field("boot_pokes", 14)},
        {"poke value 256", b + "[[variant]]\nboot_pokes = \"0x10=256\"\n", field("boot_pokes", 14)},
        {"selector at the work-RAM end", b + "[[variant]]\nselector_wram = \"0x20000=1\"\n", field("selector_wram", 14)},
        {"boot entry of 25 bits", b + "[[variant]]\nboot_entry = 0x1000000\n", field("boot_entry", 14)},
        {"boot entry with a sign", b + "[[variant]]\nboot_entry = +5\n", field("boot_entry", 14)},
        {"boot entry with a space in quotes", b + "[[variant]]\nboot_entry = \" 5\"\n", field("boot_entry", 14)},
        {"boot entry bad octal", b + "[[variant]]\nboot_entry = 08\n", field("boot_entry", 14)},
        {"boot entry bare 0x", b + "[[variant]]\nboot_entry = 0x\n", field("boot_entry", 14)},
        {"source_rom of another feature",
         b + "[[feature]]\nid = \"other\"\nname = \"Other\"\n[[resource]]\nfeature = \"other\"\nid = \"rom\"\n"
             "label = \"ROM\"\n[[variant]]\nfeature = \"core\"\nid = \"v\"\nmodule = \"m\"\nsource_rom = \"rom\"\n",
         "variant 'v' names a source_rom that is not an external_rom of its feature"},
        {"undeclared patch", b + "[[variant]]\nfeature = \"core\"\nid = \"v\"\nmodule = \"m\"\npatch = \"p\"\n",
         "variant 'v' names a patch that is not declared by its feature"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the case name
    // tells which text failed.
    for (const auto &c : cases)
        EXPECT_EQ(parse(c.text), c.message) << c.name;
}

// Calls manifest_parse directly, since the parse helper would first create the file it reads.
TEST_F(Manifest, MissingFileNamesThePath)
{
    PackageManifest m;
    std::string error;
    EXPECT_FALSE(manifest_parse(dir / "absent.toml", m, &error));
    EXPECT_EQ(error, "cannot open manifest: " + (dir / "absent.toml").string());
}

TEST_F(Manifest, StringsCommentsAndRepeatedKeys)
{
    PackageManifest m;
    std::string text = kBase + "description = \"a # b \\\"q\\\" \\\\ \\t\" # comment \"x\"\n"
                               "group = \"first\"\ngroup = \"second\"\n"
                               "name = \"say \"hi\"\"\n";
    ASSERT_EQ(parse(text, &m), "");
    ASSERT_EQ(m.features.size(), 1u);
    EXPECT_EQ(m.features[0].description, "a # b \"q\" \\ \t");
    EXPECT_EQ(m.features[0].group, "second") << "a repeated key keeps the last value";
    // This also replaces the name "Core" that kBase already gave the feature, so the last value
    // wins across the appended text as well.
    EXPECT_EQ(m.features[0].name, "say \"hi\"") << "a bare quote inside is literal";
    EXPECT_FALSE(m.engine_owned);
    EXPECT_EQ(m.format_version, 1);
    EXPECT_EQ(m.targets[0].rom_sha256, kStockSha);
}

TEST_F(Manifest, FeatureFieldsRequiresAndPlugins)
{
    PackageManifest m;
    // The second requires line replaces the first instead of adding to it, so x/y must not show up
    // in the result.
    std::string text = kBase + "default_enabled = true\nexperimental = true\npresentation_only = false\n"
                               "requires = \"x/y\"\nrequires = \" core/base ,\textra/x \"\n"
                               "[[plugin]]\nfeature = \"core\"\nid = \"first.plugin\"\n"
                               "[[plugin]]\nfeature = \"core\"\nid = \"second\"\n";
    ASSERT_EQ(parse(text, &m), "");
    const ManifestFeature &f = m.features[0];
    EXPECT_TRUE(f.default_enabled);
    EXPECT_TRUE(f.experimental);
    // No group is given in the text, so this is the default.
    EXPECT_EQ(f.group, "General");
    // Spaces and tabs around each reference are trimmed, and the order of the list is kept.
    EXPECT_EQ(f.requires_refs, (std::vector<std::string>{"core/base", "extra/x"}));
    EXPECT_EQ(f.plugins, (std::vector<std::string>{"first.plugin", "second"})) << "claims finish at a header and at the end";
}

TEST_F(Manifest, OptionsDefaultsAndChoices)
{
    PackageManifest m;
    // The three options cover an integer with a signed default, one with no type, and a choice
    // whose default "b" is named before its choices are listed. The default can therefore only be
    // checked once the option's choices have been read.
    std::string text = kBase + kOption + "default = +6\n" +
                       "[[option]]\nfeature = \"core\"\nid = \"flag\"\nlabel = \"Flag\"\ndefault = true\n"
                       "[[feature]]\nid = \"two\"\nname = \"Two\"\n"
                       "[[option]]\nfeature = \"two\"\nid = \"flag\"\nlabel = \"Mode\"\ntype = \"choice\"\n"
                       "default = \"b\"\ndescription = \"d\"\ngroup = \"g\"\n"
                       "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n[[option.choice]]\nvalue = \"b\"\nlabel = \"B\"\n";
    ASSERT_EQ(parse(text, &m), "");
    ASSERT_EQ(m.options.size(), 3u) << "the same option id under another feature is accepted";
    // The plus sign is dropped because the stored text is made from the parsed number. The value 6
    // is allowed as 0 + 2 * 3.
    EXPECT_EQ(m.options[0].default_value, "6") << "an integer default is kept as its decimal text";
    EXPECT_EQ(m.options[0].type, kOptionInteger);
    EXPECT_EQ(m.options[0].step, 3);
    EXPECT_EQ(m.options[1].default_value, "true");
    // The option gives no type, so boolean is the default.
    EXPECT_EQ(m.options[1].type, kOptionBoolean);
    ASSERT_EQ(m.options[2].choices.size(), 2u);
    EXPECT_EQ(m.options[2].choices[1].label, "B");
    // All the values on the grid from min 0 in steps of 3; the next would be 12, beyond max 10.
    for (const char *ok : {"0", "3", "6", "9"})
        EXPECT_EQ(parse(kBase + kOption + "default = " + ok + "\n"), "") << ok;
}

TEST_F(Manifest, ResourceDefaults)
{
    PackageManifest m;
    // One resource per source of defaults: the n64 format, the folder format, and no format but an
    // explicit pattern.
    std::string text = kBase +
                       "[[external_rom]]\nfeature = \"core\"\nid = \"n\"\nlabel = \"N\"\nformat = \"n64\"\n"
                       "size = 8388608\nrequired = false\nnormalized_sha1 = \"" + kSha1 + "\"\n"
                       "[[resource]]\nfeature = \"core\"\nid = \"d\"\nlabel = \"D\"\nformat = \"folder\"\n"
                       "[[resource]]\nfeature = \"core\"\nid = \"f\"\nlabel = \"F\"\nfile_patterns = \"*.bin\"\n"
                       "shared_key = \"shared.rom\"\nnormalized_sha256 = \"" + kStockSha + "\"\n";
    ASSERT_EQ(parse(text, &m), "");
    ASSERT_EQ(m.resources.size(), 3u);
    // The n64 format supplies both the patterns and the description when the manifest gives
    // neither.
    EXPECT_EQ(m.resources[0].file_patterns, "*.z64,*.v64,*.n64");
    EXPECT_EQ(m.resources[0].file_description, "Nintendo 64 ROM");
    EXPECT_EQ(m.resources[0].size, 8388608);
    EXPECT_FALSE(m.resources[0].required);
    // A folder gets no file patterns and no description.
    EXPECT_EQ(m.resources[1].file_patterns, "");
    EXPECT_EQ(m.resources[1].file_description, "");
    EXPECT_EQ(m.resources[2].file_patterns, "*.bin");
    // The pattern given in the manifest is kept, while the missing description still gets the
    // general default.
    EXPECT_EQ(m.resources[2].file_description, "Owner resource");
    // A resource is required unless the manifest says otherwise, as the first one does.
    EXPECT_TRUE(m.resources[2].required);
}

TEST_F(Manifest, VariantsAndLegacyPatches)
{
    PackageManifest m;
    // The first variant names a resource and a patch of its own feature, which the reference
    // checks demand. Its boot_pokes end in a comma, which is allowed here although requires
    // refuses one. The second variant has an empty poke list and a quoted boot_entry.
    std::string text = kBase +
                       "[[resource]]\nfeature = \"core\"\nid = \"rom\"\nlabel = \"ROM\"\n"
                       "[[patch]]\nfeature = \"core\"\nid = \"p\"\nfile = \"patches/a.bps\"\n"
                       "[[variant]]\nfeature = \"core\"\nid = \"v\"\nmodule = \"m\"\nsource_rom = \"rom\"\npatch = \"p\"\n"
                       "boot_pokes = \"0x10=1, 0x11=0x20,\"\nselector_wram = \"0x1FFFF=255\"\nboot_entry = 0x8000\n"
                       "selector_order = -2\nselector_group = \"g\"\n"
                       "[[variant]]\nfeature = \"core\"\nid = \"w\"\nmodule = \"m\"\ndisplay_name = \"W\"\n"
                       "boot_entry = \"0x8000\"\nboot_pokes = \"\"\n";
    // The capture has to exist before parse runs, or the warning would go to the real stderr and
    // be missed.
    StderrCapture err;
    ASSERT_EQ(parse(text, &m), "");
    std::string line = "orvane: package 'demo.pack': [[patch]] patched-ROM recompilation is deprecated; reimplement "
                       "ROM-hack behavior as stock-ROM mods. Legacy manifest accepted for compatibility.\n";
    // The whole captured text is compared, so any other output on stderr during the parse fails
    // the test too.
    EXPECT_EQ(err.text(), line) << "printed once per parse";
    ASSERT_EQ(m.variants.size(), 2u);
    const ManifestVariant &v = m.variants[0];
    // The trailing comma adds no third poke.
    ASSERT_EQ(v.boot_pokes.size(), 2u);
    EXPECT_EQ(v.boot_pokes[1].address, 0x11u);
    EXPECT_EQ(v.boot_pokes[1].value, 0x20);
    EXPECT_TRUE(v.has_selector);
    // The last address accepted, paired with 255, the largest value of a byte.
    EXPECT_EQ(v.selector_wram, 0x1FFFFu);
    EXPECT_EQ(v.selector_value, 255);
    EXPECT_EQ(v.boot_entry, 0x8000u);
    EXPECT_EQ(v.selector_order, -2);
    // Without a display_name or save_namespace both fall back to the variant's id; the second
    // variant shows that a given display_name is kept.
    EXPECT_EQ(v.display_name, "v");
    EXPECT_EQ(v.save_namespace, "v");
    EXPECT_EQ(m.variants[1].display_name, "W");
    EXPECT_EQ(m.variants[1].boot_entry, 0x8000u);
    // The selector is present only when the manifest sets selector_wram, which this variant does
    // not.
    EXPECT_FALSE(m.variants[1].has_selector);
    EXPECT_EQ(m.patches[0].file, "patches/a.bps");
}

// The prefix picks the base, as in C: 0x or 0X is hexadecimal and a leading 0 is octal, so "010"
// is 8 and "09" fails. One matching pair of quotes is taken off. The rest must be digits to the
// end, with no sign or space, and must fit in 32 bits: 4294967295 passes and 4294967296 does not.
TEST(TomlText, UnsignedForms)
{
    const struct {
        const char *text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0", true, 0},           {"10", true, 10},      {"010", true, 8},          {"0x1F", true, 31},
        {"0XfF", true, 255},      {"\"12\"", true, 12},  {"4294967295", true, 0xFFFFFFFFu},
        {"4294967296", false, 0}, {"0x100000000", false, 0}, {"", false, 0},       {"\"\"", false, 0},
        {"-1", false, 0},         {"+1", false, 0},      {" 1", false, 0},          {"1 ", false, 0},
        {"09", false, 0},         {"0x", false, 0},      {"0xg", false, 0},         {"\"1", false, 0},
    };
    for (const auto &c : cases) {
        // Starts from a value no case expects, so a call that returns true without storing a
        // result is caught.
        uint32_t v = 12345;
        EXPECT_EQ(toml_parse_unsigned(c.text, v), c.ok) << c.text;
        // The value column is only a filler for the refused texts; what v holds after a failure is
        // not checked.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(TomlText, IntegersCommentsAndQuoting)
{
    int64_t v;
    // The two ends differ by one in size: -2^63 fits in int64_t but +2^63 does not, so the digits
    // cannot simply be read as a positive int64_t and negated afterwards.
    EXPECT_TRUE(toml_parse_integer("-9223372036854775808", v));
    EXPECT_EQ(v, INT64_MIN);
    EXPECT_FALSE(toml_parse_integer("9223372036854775808", v));
    EXPECT_FALSE(toml_parse_integer("1.5", v));
    EXPECT_FALSE(toml_parse_integer("-", v));
    // The escaped quote does not close the string, so the first # is still inside it and stays.
    // The cut is made at the second #, and the space before it remains because stripping does not
    // trim.
    EXPECT_EQ(toml_strip_comment("a = \"x\\\"#y\" # z"), "a = \"x\\\"#y\" ");
    // Six kinds of white space are removed at the ends, and the space between x and y is kept.
    EXPECT_EQ(toml_trim(" \t\v\f\r\nx y\r\n"), "x y");
    // Holds the characters that quoting must escape, plus a #, which needs no escape inside
    // quotes.
    std::string odd = "a\\b\"c\nd\re\tf#";
    EXPECT_EQ(toml_quote_string(odd), "\"a\\\\b\\\"c\\nd\\re\\tf#\"");
    std::string back;
    // Reading the quoted text back must give the original, so writing and parsing have to agree on
    // the same escapes.
    ASSERT_TRUE(toml_parse_string(toml_quote_string(odd), back));
    EXPECT_EQ(back, odd);
}

} // namespace
