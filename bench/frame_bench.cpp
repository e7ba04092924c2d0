// Measures what a frame of the program costs.
//
//   frame_bench replay [--frames N] [--blitting plain|rle]
//       Replays the scene headlessly (dummy driver) from a fixed seed on a
//       driven clock, so no sleeping is measured, and prints the mean time
//       per frame of each part: update, clear, backdrop, sprites, flip.
//       Under callgrind each part is its own function (phase*), so
//       callgrind_annotate --inclusive=yes gives instructions per part.
//   frame_bench watch [--seconds S] -- <program>
//       Starts a program that logs "[DEBUG] Frame start" per frame and
//       prints its time to the first frame, and over S seconds after a
//       second of settling its frames per second and CPU share of one core;
//       then ends it with SIGTERM and prints its peak resident memory.
// Run from the project's root, where img/ lives.

#include "images/scenedraw.h"
#include "shell/framestep.h"

#include <SDL.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string mode;
    int frames = 900;
    double seconds = 10.0;
    Sprite::Blitting blitting = Sprite::Blitting::opaqueSpans;
    std::vector<char*> program;
};

Options parse(int argc, char** argv)
{
    Options options;
    if (argc < 2) {
        std::fprintf(stderr, "usage: frame_bench replay|watch [options]\n");
        std::exit(2);
    }
    options.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc)
            options.frames = std::atoi(argv[++i]);
        else if (arg == "--seconds" && i + 1 < argc)
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--blitting" && i + 1 < argc) {
            const std::string name = argv[++i];
            options.blitting = name == "plain" ? Sprite::Blitting::plain
                               : name == "rle" ? Sprite::Blitting::runLengthEncoded
                                               : Sprite::Blitting::opaqueSpans;
        }
        else if (arg == "--") {
            options.program.assign(argv + i + 1, argv + argc);
            break;
        }
    }
    options.program.push_back(nullptr);
    return options;
}

// The program's scene and its images, from a fixed seed.
struct Bench {
    SDL_Surface* screen;
    SceneImages images;
    SceneSizes sizes;
    SceneState scene{};

    Bench(SDL_Surface* videoSurface, Sprite::Blitting blitting)
        : screen(videoSurface), images(loadSceneImages("img", blitting)), sizes(sizesOf(images))
    {
        std::srand(20261220);
        scene = setUpScene(sizes.spriteWidth, randomDelay);
    }
};

// One function per part of a frame, kept apart so callgrind can tell them:
// the program's frame step, then the three parts of drawScene (the clear of
// what the backdrop leaves uncovered; the backdrop; the runners and the
// turbo sprite), then the flip.
__attribute__((noinline)) void phaseUpdate(Bench& b, FrameClock& clock)
{
    stepFrame(clock, b.scene, b.sizes, randomDelay);
}
__attribute__((noinline)) void phaseClear(Bench& b)
{
    clearUncovered(b.screen, b.images, b.scene);
}
__attribute__((noinline)) void phaseBackdrop(Bench& b)
{
    drawBackdrop(b.screen, b.images, b.scene);
}
__attribute__((noinline)) void phaseSprites(Bench& b, const TickSource& ticks)
{
    drawSprites(b.screen, b.images, b.scene, ticks);
}
__attribute__((noinline)) void phaseFlip(Bench& b)
{
    SDL_Flip(b.screen);
}

SDL_Surface* startVideo()
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        std::exit(1);
    }
    std::atexit(SDL_Quit);
    SDL_Surface* screen = SDL_SetVideoMode(screenWidth, screenHeight, screenDepth, SDL_FULLSCREEN);
    if (!screen) {
        std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_ShowCursor(SDL_DISABLE);
    return screen;
}

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

int replay(const Options& options)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Bench b(startVideo(), options.blitting);
    // A driven clock: a frame takes no time on it, then sleeps out one frame
    // budget, so each frame is exactly one budget long.
    Uint32 drivenTicks = 0;
    FrameClock drivenClock([&drivenTicks] { return drivenTicks; }, [&drivenTicks](Uint32 ms) { drivenTicks += ms; });
    double parts[5] = {};
    auto total = Clock::duration::zero();
    for (int frame = 0; frame < options.frames; ++frame) {
        auto t0 = Clock::now();
        phaseUpdate(b, drivenClock);
        auto t1 = Clock::now();
        phaseClear(b);
        auto t2 = Clock::now();
        phaseBackdrop(b);
        auto t3 = Clock::now();
        phaseSprites(b, drivenClock.ticks());
        auto t4 = Clock::now();
        phaseFlip(b);
        auto t5 = Clock::now();
        drivenClock.pace();
        parts[0] += microseconds(t1 - t0);
        parts[1] += microseconds(t2 - t1);
        parts[2] += microseconds(t3 - t2);
        parts[3] += microseconds(t4 - t3);
        parts[4] += microseconds(t5 - t4);
        total += t5 - t0;
    }
    const char* names[] = {"update", "clear", "backdrop", "sprites", "flip"};
    for (int i = 0; i < 5; ++i)
        std::printf("%s_us=%.1f\n", names[i], parts[i] / options.frames);
    std::printf("frame_us=%.1f\n", microseconds(total) / options.frames);
    return 0;
}

// CPU seconds a process has used so far, from /proc.
double processCpuSeconds(pid_t pid)
{
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat)
        return 0;
    char text[1024] = {};
    size_t size = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[size] = '\0';
    // Fields after the command name, which ends with the last ')': utime is the 12th, stime the 13th.
    const char* p = std::strrchr(text, ')');
    unsigned long long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return 0;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

int watch(const Options& options)
{
    int out[2];
    if (options.program.size() < 2 || pipe(out) != 0)
        return 2;
    const auto started = Clock::now();
    pid_t child = fork();
    if (child < 0) {
        // Never go on to signal it: kill(-1, ...) reaches every process of the user.
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execv(options.program[0], options.program.data());
        _exit(127);
    }
    close(out[1]);
    std::FILE* lines = fdopen(out[0], "r");
    char line[256];
    double firstFrameMs = -1;
    long frames = 0;
    double cpuAtStart = 0, cpuAtEnd = 0;
    bool measuring = false;
    auto windowStart = Clock::time_point::max(), windowEnd = windowStart;
    while (std::fgets(line, sizeof line, lines)) {
        if (std::strcmp(line, "[DEBUG] Frame start\n") != 0)
            continue;
        auto now = Clock::now();
        if (firstFrameMs < 0) {
            firstFrameMs = std::chrono::duration<double, std::milli>(now - started).count();
            windowStart = now + std::chrono::seconds(1);
            windowEnd = windowStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
        }
        if (now >= windowEnd) {
            cpuAtEnd = processCpuSeconds(child);
            break;
        }
        if (!measuring && now >= windowStart) {
            cpuAtStart = processCpuSeconds(child);
            measuring = true;
        }
        frames += measuring;
    }
    kill(child, SIGTERM);
    while (std::fgets(line, sizeof line, lines)) {
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    std::printf("first_frame_ms=%.1f\n", firstFrameMs);
    std::printf("fps=%.2f\n", frames / options.seconds);
    std::printf("cpu_percent=%.2f\n", 100.0 * (cpuAtEnd - cpuAtStart) / options.seconds);
    std::printf("peak_rss_kb=%ld\n", usage.ru_maxrss);
    std::printf("exit_status=%d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options = parse(argc, argv);
    if (options.mode == "replay")
        return replay(options);
    if (options.mode == "watch")
        return watch(options);
    std::fprintf(stderr, "unknown mode %s\n", options.mode.c_str());
    return 2;
}
