// The line rules of config.ini and config.local.ini that every reader and
// writer shares: comments, headers, the byte-order mark, line ends, the
// line of a key that counts and how a changed value is written into it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/config/ini_lines.h"
#include "test_util.h"

namespace {

using ini_lines::Kind;
const ini_lines::Format &kIni = ini_lines::kConfigIni;

ini_lines::Parsed parse(const std::string &text)
{
    ini_lines::Line line;
    line.text = text;
    line.refusal = ini_lines::refusal(text.data(), text.size(), kIni);
    return ini_lines::parse(line, kIni);
}

// Each line as the rules say a user means it.
TEST(ConfigLines, CommentsHeadersAndValuesAsUsersWriteThem)
{
    struct Case {
        const char *line;
        Kind kind;
        const char *name;   // section or key
        const char *value;
    } cases[] = {
        {"; a comment", Kind::Comment, "", ""},
        {"  \t; an indented comment = 1", Kind::Comment, "", ""},
        {"# a comment", Kind::Comment, "", ""},
        {"EnableAudio = 0 ; muted", Kind::Entry, "EnableAudio", "0"},
        {"EnableAudio = 0\t; muted", Kind::Entry, "EnableAudio", "0"},
        {"DeadzoneP2 = 30 ; old pad", Kind::Entry, "DeadzoneP2", "30"},
        {"Volume = 40 # loud", Kind::Entry, "Volume", "40"},
        {"Volume=40#loud", Kind::Entry, "Volume", "40"},
        // A ";" that follows no blank is part of the value.
        {"Volume=40;x", Kind::Entry, "Volume", "40;x"},
        {"Name = a;b", Kind::Entry, "Name", "a;b"},
        // The ";" key: a value's first character is never a comment.
        {"Pause = ;", Kind::Entry, "Pause", ";"},
        {"Pause=;", Kind::Entry, "Pause", ";"},
        {"Pause = ; ; the semicolon key", Kind::Entry, "Pause", ";"},
        {"Pause = Ctrl+;", Kind::Entry, "Pause", "Ctrl+;"},
        {"Shader = a#b.glslp", Kind::Entry, "Shader", "a"},
        {"Shader = ", Kind::Entry, "Shader", ""},
        {"[Sound]", Kind::Header, "Sound", ""},
        {"[ Sound ]", Kind::Header, "Sound", ""},
        {"  [\tSound \t]  ; the sound", Kind::Header, "Sound", ""},
        {"[Sound] # the sound", Kind::Header, "Sound", ""},
        {"[ Controller.0300abc ]", Kind::Header, "Controller.0300abc", ""},
        {"no equals sign", Kind::Other, "", ""},
        {"", Kind::Blank, "", ""},
        {" \t", Kind::Blank, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ini_lines::Parsed p = parse(c.line);
        EXPECT_EQ(p.kind, c.kind);
        if (c.kind == Kind::Header) {
            EXPECT_TRUE(p.named);
            EXPECT_EQ(p.name, c.name);
        }
        if (c.kind == Kind::Entry) {
            EXPECT_EQ(p.name, c.name);
            EXPECT_EQ(p.value, c.value);
        }
    }
    // Anything but a comment after the "]" names no section.
    EXPECT_FALSE(parse("[Sound] x").named);
    EXPECT_FALSE(parse("[Sound").named);
}

// A byte-order mark is not part of the first line, and the line ends of a
// file (CRLF, LF, a last line without one) come back as they were.
TEST(ConfigLines, ByteOrderMarkAndLineEndsAreKept)
{
    const std::string text = "\xEF\xBB\xBF[Sound]\r\nVolume = 40\r\nmixed = 1\n[General]\r\nSkipLauncher = 1";
    ini_lines::File file = ini_lines::from_text(text, kIni);
    ASSERT_EQ(file.lines.size(), 5u);
    EXPECT_TRUE(file.bom);
    EXPECT_EQ(parse(file.lines[0].text).kind, Kind::Header);
    EXPECT_EQ(file.lines[0].text, "[Sound]");
    EXPECT_TRUE(file.lines[0].cr);
    EXPECT_FALSE(file.lines[2].cr);
    EXPECT_FALSE(file.lines[4].lf);
    EXPECT_EQ(ini_lines::join(file, kIni), text);
}

// The last entry of a key counts, over every copy of its section.
TEST(ConfigLines, TheLastEntryOfAKeyCounts)
{
    ini_lines::File file = ini_lines::from_text(
        "[Sound]\nVolume = 10\nVolume = 20\n[General]\nVolume = 99\n[ sound ]\nvolume = 30 ; last\n[Sound]\n", kIni);
    size_t at = 0;
    ASSERT_TRUE(ini_lines::entry_line(file.lines, kIni, "Sound", "Volume", at));
    EXPECT_EQ(ini_lines::parse(file.lines[at], kIni).value, "30");
    EXPECT_EQ(at, 6u);
}

// A changed value goes into its line: the key as written, the blanks around
// "=", an inline comment and the line end stay.
TEST(ConfigLines, AValueGoesIntoItsLineKeepingEverythingElse)
{
    struct Case {
        const char *line;
        const char *value;
        const char *after;
    } cases[] = {
        {"Volume = 40", "35", "Volume = 35"},
        {"  volume=40", "35", "  volume=35"},
        {"EnableAudio = 0 ; muted", "1", "EnableAudio = 1 ; muted"},
        {"Fullscreen\t=  0\t# windowed", "1", "Fullscreen\t=  1\t# windowed"},
        {"Pause = P ; key", ";", "Pause = ; ; key"},
        {"Shader =", "a.glslp", "Shader =a.glslp"},
        {"Shader = #none", "a.glslp", "Shader = a.glslp #none"},
        // An empty value would make the ";" comment the value.
        {"Shader = a.glslp ; mine", "", "Shader = "},
        {"Shader = a.glslp # mine", "", "Shader =  # mine"},
        // What a reader would cut or take for a new line is not written.
        {"Name = x", "a # b", "Name = a"},
        {"Name = x", "a ;b", "Name = a"},
        {"Name = x", "a\nb = 1", "Name = a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ini_lines::Line line;
        line.text = c.line;
        line.cr = true;
        line.lf = false;
        ini_lines::Line out = ini_lines::with_value(line, kIni, c.value);
        EXPECT_EQ(out.text, c.after);
        EXPECT_TRUE(out.cr);
        EXPECT_FALSE(out.lf);
        EXPECT_EQ(parse(out.text).value, ini_lines::writable(c.value, kIni));
    }
    // A value read as written (a controller's name) replaces the whole value.
    ini_lines::Line name;
    name.text = "Name = Pad #1";
    EXPECT_EQ(ini_lines::with_value(name, kIni, "Pad #2", true).text, "Name = Pad #2");
}

// A new line gets the line end most lines of the file have; a last line
// without a line feed gets one when a line follows it.
TEST(ConfigLines, NewLinesTakeTheFilesLineEnd)
{
    ini_lines::File file = ini_lines::from_text("[Sound]\r\nVolume = 40\r\n[General]\r\nAutosave = 0", kIni);
    ini_lines::set(file.lines, kIni, "Sound", "EnableAudio", "EnableAudio = 0", ini_lines::Missing::AfterBody);
    ini_lines::set(file.lines, kIni, "Netplay", "PlayerName", "PlayerName = Ann", ini_lines::Missing::AfterBody);
    EXPECT_EQ(ini_lines::join(file, kIni), "[Sound]\r\nVolume = 40\r\nEnableAudio = 0\r\n[General]\r\nAutosave = 0\r\n"
                                           "\r\n[Netplay]\r\nPlayerName = Ann\r\n");
    file = ini_lines::from_text("[Sound]\nVolume = 40", kIni);
    ini_lines::set(file.lines, kIni, "Sound", "Volume", "Volume = 35", ini_lines::Missing::AfterBody);
    EXPECT_EQ(ini_lines::join(file, kIni), "[Sound]\nVolume = 35");
}

// A settings file that is a FIFO or a folder is not read and not waited on
// (opening a FIFO for reading would wait for a writer): the file is there,
// unread, and never rewritten.
TEST(ConfigLines, AFifoOrAFolderIsNeitherWaitedOnNorRead)
{
    testutil::TempDir dir;
    const std::string pipe = (dir / "config.ini").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    ini_lines::File fifo;
    std::thread reader([&] {
        fifo = ini_lines::read(pipe.c_str(), kIni);
        done = true;
    });
    const bool returned = testutil::wait_until([&] { return done.load(); });
    if (!returned) {
        // A writer that comes and goes releases the waiting reader.
        int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    }
    reader.join();
    EXPECT_TRUE(returned) << "the read waited for a writer of the FIFO";
    EXPECT_FALSE(fifo.complete);
    EXPECT_TRUE(fifo.lines.empty());

    std::filesystem::create_directory(dir / "folder.ini");
    ini_lines::File folder = ini_lines::read((dir / "folder.ini").c_str(), kIni);
    EXPECT_FALSE(folder.complete);
    EXPECT_TRUE(folder.lines.empty());
}

} // namespace
