// Bad, odd and hostile images, each run through the real program headlessly:
// the image either loads and shows correctly, or is reported and left out.
// Never a crash, a hang or memory out of bounds.

#include "images/sceneimages.h"

#include "support/expected_scene.h"
#include "support/program.h"
#include "support/replay.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

const int dumpedFrame = 40;
const std::string shipped = shippedImages + "/";

// A BMP header for a 24 or 8-bit image of any claimed size, followed by `data`.
std::string bmpClaiming(int width, int height, int bitsPerPixel, const std::string& data)
{
    std::string header = "BM";
    auto put = [&](Uint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header.push_back(char((value >> (8 * i)) & 0xFF));
    };
    put(Uint32(54 + 1024 + data.size()), 4);
    put(0, 4);
    put(54 + (bitsPerPixel == 8 ? 1024 : 0), 4);
    put(40, 4);
    put(Uint32(width), 4);
    put(Uint32(height), 4);
    put(1, 2);
    put(Uint32(bitsPerPixel), 2);
    put(0, 4);
    put(Uint32(data.size()), 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    if (bitsPerPixel == 8)
        header.append(1024, '\x40');
    return header + data;
}

std::string randomBytes(size_t count, Uint32 state)
{
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes.push_back(char(state >> 24));
    }
    return bytes;
}

std::string truncated(const std::string& path)
{
    std::string whole = readFile(path);
    return whole.substr(0, whole.size() / 2);
}

Picture stripes(int width, int height)
{
    Picture picture(width, height, black);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at(x, y) = {Uint8(40 + (x * 7) % 200), Uint8(90 + y % 120), Uint8(30 + (x + y) % 150)};
    return picture;
}

struct BadImageCase {
    const char* name;
    // Fills the img folder; the shipped images stand in for those it leaves alone.
    std::function<void(const std::string& img)> make;
    std::set<std::string> failing;
    bool unprivileged = false; // run as an ordinary user, so permissions apply
    // Images refused as too large to show, each with the reason its line gives.
    std::map<std::string, std::string> tooLarge = {};
};

void PrintTo(const BadImageCase& c, std::ostream* out)
{
    *out << c.name;
}

const BadImageCase badImageCases[] = {
    {"EmptyFiles",
     [](const std::string& img) {
         for (const char* name : {spriteFile, layer1File, layer2File})
             writeFile(img + name, "");
     },
     {spriteFile, layer1File, layer2File}},
    {"RandomBytes",
     [](const std::string& img) {
         writeFile(img + spriteFile, randomBytes(4096, 1));
         writeFile(img + layer1File, randomBytes(70000, 2));
         writeFile(img + layer2File, randomBytes(1, 3));
     },
     {spriteFile, layer1File, layer2File}},
    // The library reports a short read ("Error reading from datastream").
    {"TruncatedBmp", [](const std::string& img) { writeFile(img + layer1File, truncated(shipped + layer1File)); },
     {layer1File}},
    {"TruncatedPng",
     [](const std::string& img) {
         writePng(img + layer2File + ".png", readBmp(shipped + layer2File));
         writeFile(img + layer2File, truncated(img + layer2File + ".png"));
         fs::remove(img + layer2File + ".png");
     },
     {layer2File}},
    {"FolderInsteadOfFile", [](const std::string& img) { fs::create_directory(img + spriteFile); }, {spriteFile}},
    {"UnreadableFile",
     [](const std::string& img) {
         fs::copy_file(shipped + layer1File, img + layer1File);
         chmod((img + layer1File).c_str(), 0);
     },
     {layer1File},
     true},
    // The library refuses such sizes ("Width or height is too large") before allocating.
    {"HeaderClaims60000By60000", [](const std::string& img) { writeFile(img + layer1File, bmpClaiming(60000, 60000, 24, randomBytes(5000, 4))); },
     {layer1File}},
    // A size the library would try to allocate (256 MB, and sdl12-compat
    // fills it): the trial's memory limit stops it first.
    {"HeaderClaims16000By16000", [](const std::string& img) { writeFile(img + layer2File, bmpClaiming(16000, 16000, 8, randomBytes(5000, 5))); },
     {}, false, {{layer2File, "decoding it takes more than 128 MiB"}}},
    // Decodes within the trial's memory, but is more than the scene can use.
    {"LargerThanShown", [](const std::string& img) { writeBmp24(img + layer1File, stripes(5000, 1000)); },
     {}, false, {{layer1File, "5000 x 1000 pixels; at most 8192 on a side and 4194304 in all"}}},
    {"AtTheSizeLimit", [](const std::string& img) { writeBmp24(img + layer1File, stripes(8192, 512)); }, {}},
    // Found by fuzzing: this GIF makes the image library's decoder crash. Each
    // image is first loaded in a child process, so only the child dies.
    {"GifThatCrashesTheImageLibrary",
     [](const std::string& img) { fs::copy_file(std::string(FULLSCR_SOURCE_DIR) + "/fuzz/crashers/gif-decoder-segv.gif", img + spriteFile); },
     {spriteFile}},
    // Also found by fuzzing: on this GIF the decoder never returns. The trial
    // load gives up after a few seconds and the program starts without it.
    {"GifThatHangsTheImageLibrary",
     [](const std::string& img) { fs::copy_file(std::string(FULLSCR_SOURCE_DIR) + "/fuzz/crashers/gif-decoder-hang.gif", img + layer2File); },
     {layer2File}},
    {"OnePixelWide",
     [](const std::string& img) {
         writeBmp24(img + layer1File, stripes(1, 300));
         writeBmp24(img + spriteFile, stripes(1, 20));
     },
     {}},
    {"PalettedWithPureBlue",
     [](const std::string& img) {
         Picture sprite = stripes(50, 30);
         for (int y = 0; y < 30; ++y)
             for (int x = 0; x < 50; ++x)
                 if ((x - 25) * (x - 25) + (y - 15) * (y - 15) > 150)
                     sprite.at(x, y) = pureBlue;
         for (Rgb& c : sprite.pixels)
             if (c != pureBlue)
                 c = {Uint8(c.r & 0xC0), Uint8(c.g & 0xC0), 40}; // few enough colours for a palette
         writeBmp8(img + spriteFile, sprite);
     },
     {}},
    {"PalettedWithoutPureBlue",
     [](const std::string& img) {
         Picture dunes(300, 390, Rgb{0, 0, 200}); // a dark blue the key must not catch
         for (int y = 200; y < 390; ++y)
             for (int x = 0; x < 300; ++x)
                 dunes.at(x, y) = {200, 170, Uint8(y % 2 ? 90 : 120)};
         writeBmp8(img + layer2File, dunes);
     },
     {}},
    {"PngWithAlpha",
     [](const std::string& img) {
         Picture sprite = stripes(60, 40);
         std::vector<Uint8> alpha(sprite.pixels.size(), 255);
         for (int y = 0; y < 40; ++y)
             for (int x = 0; x < 60; ++x)
                 if (x < 10 || y < 8)
                     alpha[size_t(y) * 60 + x] = 0;
         writePngWithAlpha(img + spriteFile, sprite, alpha);
     },
     {}},
    {"WiderThanTheScreen",
     [](const std::string& img) {
         writeBmp24(img + layer1File, stripes(2000, 320));
         Picture dunes = stripes(1200, 390);
         for (int y = 0; y < 120; ++y)
             for (int x = 0; x < 1200; ++x)
                 dunes.at(x, y) = pureBlue;
         writeBmp24(img + layer2File, dunes);
     },
     {}},
};

class BadImages : public ::testing::TestWithParam<BadImageCase> {};

TEST_P(BadImages, AreReportedOrShownCorrectlyAndNeverCrashTheProgram)
{
    const BadImageCase& c = GetParam();
    ScratchDir scratch;
    const std::string img = scratch.file("img/");
    fs::create_directory(img);
    c.make(img);
    // What should show: every image that is meant to load, in a folder of its own.
    fs::create_directory(scratch.file("expected"));
    for (const std::string name : {spriteFile, layer1File, layer2File}) {
        if (!fs::exists(img + name) && !fs::is_symlink(img + name))
            fs::copy_file(shipped + name, img + name);
        if (!c.failing.count(name) && !c.tooLarge.count(name))
            fs::copy_file(img + name, scratch.file("expected/" + name));
    }
    if (c.unprivileged)
        fs::permissions(scratch.path(), fs::perms::others_all, fs::perm_options::add);

    ProcessOptions options = programOptions(scratch, scratch.path());
    Replay run;
    run.frames = {dumpedFrame};
    run.quitAfter = dumpedFrame;
    if (c.unprivileged) {
        // The build tree may sit where an ordinary user cannot reach it.
        options.unprivilegedUid = 65534;
        fs::copy_file(FULLSCR_PROGRAM, scratch.file("fullscr"));
        fs::copy_file(DRIVEN_CLOCK_LIBRARY, scratch.file("drivenclock.so"));
        options.argv = {scratch.file("fullscr")};
        run.clockLibrary = scratch.file("drivenclock.so");
        useReachableLeakSuppressions(options, scratch);
    }
    const ReplayResult result = replay(run, options);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_LT(result.peakMemoryKb, 200 * 1024);

    std::string expectedErr, expectedReport;
    const std::pair<std::string, std::string> reports[] = {
        {spriteFile, "[ERROR] Sprite image failed to load!"},
        {layer1File, "[ERROR] Background 1 failed to load!"},
        {layer2File, "[ERROR] Background 2 failed to load!"},
    };
    for (const auto& [name, line] : reports) {
        if (c.failing.count(name))
            expectedErr += "Failed to load image: img/" + name + "\n";
        if (c.tooLarge.count(name))
            expectedErr += "Image too large to show: img/" + name + " (" + c.tooLarge.at(name) + ")\n";
        if (c.failing.count(name) || c.tooLarge.count(name))
            expectedReport += line + "\n";
    }
    // libpng writes a line of its own ("libpng error: ...") before giving up on a file.
    std::string err;
    for (const std::string& line : splitLines(result.err))
        if (line.rfind("libpng ", 0) != 0)
            err += line + "\n";
    EXPECT_EQ(err, expectedErr);
    std::string report;
    for (const std::string& line : splitLines(result.out))
        if (line.rfind("[ERROR]", 0) == 0)
            report += line + "\n";
    EXPECT_EQ(report, expectedReport);

    ExpectedScene expected(scratch.file("expected"), replaySeed);
    expected.advanceTo(dumpedFrame);
    EXPECT_TRUE(samePicture(result.frame(dumpedFrame), expected.compose(), "frame-" + std::to_string(dumpedFrame)));
}

INSTANTIATE_TEST_SUITE_P(Program, BadImages, ::testing::ValuesIn(badImageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
