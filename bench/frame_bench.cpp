// Measures what a frame of the program costs.
//
//   frame_bench replay [--frames N] [--blitting plain|rle]
//       Replays the scene headlessly (dummy driver) from a fixed seed on a
//       driven clock, so no sleeping is measured, and prints the mean time
//       per frame of each part: update, clear, backdrop, sprites, flip.
//       Under callgrind each part is its own function (phase*), so
//       callgrind_annotate --inclusive=yes gives instructions per part.
//   frame_bench capture --box WxH [--depth 16|24] [--frames N]
//                       [--vectors scalar|sse2|ssse3|avx2] [--out FILE]
//       Replays the scene the same way and has the program's own frame path
//       put each frame into a box of WxH in memory, as the program's put
//       holds it in a window or on a screen of that depth (the path chosen
//       as the program chooses it, with the vector code named, by default
//       the fastest the processor has); prints the path and what changed
//       per frame, and with --out records the frames for damage_floor
//       (damage.h). Under callgrind the put is phasePresent.
//   frame_bench present|present-whole --box WxH [--depth 16|24] [--frames N]
//                       [--vectors ...] [--warm]
//       The same frame path, told what each frame changed as the program
//       tells it (present-whole: not told), into the same box: prints the
//       mean time a frame's drawing and put take, the caches emptied before
//       each frame as the frame rate leaves them (--warm: not, for counting
//       instructions under callgrind).
//   frame_bench watch [--seconds S] -- <program>
//       Starts a program that logs "[DEBUG] Frame start" per frame and
//       prints its time to the first frame, and over S seconds after a
//       second of settling its frames per second and CPU share of one core;
//       then ends it with SIGTERM and prints its peak resident memory.
// Run from the project's root, where img/ lives.

#include "damage.h"
#include "memorybox.h"

#include "images/framedamage.h"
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
#include <optional>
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
    int boxWidth = 0;
    int boxHeight = 0;
    int depth = 24;
    VectorPath vectors = fastestVectorPath();
    std::string out;
    bool warm = false; // present: the caches left as the last frame left them
};

bool vectorPathNamed(const std::string& name, VectorPath& path)
{
    const std::pair<const char*, VectorPath> names[] = {{"scalar", VectorPath::scalar},
                                                        {"sse2", VectorPath::sse2},
                                                        {"ssse3", VectorPath::ssse3},
                                                        {"avx2", VectorPath::avx2}};
    for (const auto& [known, value] : names)
        if (name == known && processorHas(value)) {
            path = value;
            return true;
        }
    return false;
}

Options parse(int argc, char** argv)
{
    Options options;
    if (argc < 2) {
        std::fprintf(stderr, "usage: frame_bench replay|capture|watch [options]\n");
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
        else if (arg == "--box" && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &options.boxWidth, &options.boxHeight);
        else if (arg == "--depth" && i + 1 < argc)
            options.depth = std::atoi(argv[++i]);
        else if (arg == "--warm")
            options.warm = true;
        else if (arg == "--out" && i + 1 < argc)
            options.out = argv[++i];
        else if (arg == "--vectors" && i + 1 < argc) {
            if (!vectorPathNamed(argv[++i], options.vectors)) {
                std::fprintf(stderr, "frame_bench: no vector path %s on this processor\n", argv[i]);
                std::exit(2);
            }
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

// The program's frame path putting one frame into the box, as the
// presenter has it drawn: strips after the first read the first one's ticks.
__attribute__((noinline)) void phasePresent(Bench& b, FramePath& path, MemoryBox& box, const TickSource& clock,
                                            Bands& written)
{
    FrameTicks drawingTicks(clock);
    const TickSource ticks = [&drawingTicks] { return drawingTicks(); };
    for (std::vector<Box>& bands : written)
        bands.clear();
    path.drawAndPut(
        [&](SDL_Surface* canvas, int sceneTop) {
            drawingTicks.rewind();
            drawScene(canvas, b.images, b.scene, ticks, sceneTop);
        },
        box, written);
}

// Whether --box and --depth name a box, said on standard error where not.
bool boxGiven(const Options& options)
{
    if (options.boxWidth > 0 && options.boxHeight > 0 && (options.depth == 16 || options.depth == 24))
        return true;
    std::fprintf(stderr, "frame_bench %s: give --box WxH and --depth 16 or 24\n", options.mode.c_str());
    return false;
}

// The program's path for the box, as the program chooses it; null, said on
// standard error, where there is no memory for it.
std::unique_ptr<FramePath> pathFor(const MemoryBox& box, const Options& options)
{
    std::unique_ptr<FramePath> path = makeFramePath(choosePath(box), box, options.vectors);
    if (!path)
        std::fprintf(stderr, "frame_bench %s: no memory for the frame path\n", options.mode.c_str());
    return path;
}

SDL_Surface* startDummyVideo()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return startVideo();
}

// The scene put through the program's path into the box of --box and
// --depth (check boxGiven first), on a driven clock: a frame takes no time
// on it, then sleeps out one frame budget.
struct BoxRun {
    explicit BoxRun(const Options& options)
        : video(startDummyVideo()), box(options.boxWidth, options.boxHeight, options.depth), kind(choosePath(box)),
          path(pathFor(box, options)), b(video, options.blitting),
          drivenClock([this] { return drivenTicks; }, [this](Uint32 ms) { drivenTicks += ms; }),
          written(box.boxes().size())
    {
    }
    BoxRun(const BoxRun&) = delete;
    BoxRun& operator=(const BoxRun&) = delete;

    SDL_Surface* video;
    MemoryBox box;
    PathKind kind;
    std::unique_ptr<FramePath> path; // null where there is no memory for it
    Bench b;
    Uint32 drivenTicks = 0;
    FrameClock drivenClock;
    Bands written;
};

int capture(const Options& options)
{
    if (!boxGiven(options))
        return 2;
    BoxRun run(options);
    if (!run.path)
        return 1;
    auto& [video, box, kind, path, b, drivenTicks, drivenClock, written] = run;
    std::unique_ptr<DamageRecorder> recorder;
    if (!options.out.empty())
        recorder = std::make_unique<DamageRecorder>(options.boxWidth, options.boxHeight, box.bytesPerPixel(),
                                                    box.pitch());
    for (int frame = 0; frame < options.frames; ++frame) {
        phaseUpdate(b, drivenClock);
        phasePresent(b, *path, box, drivenClock.ticks(), written);
        if (recorder)
            recorder->add(box.frame());
        drivenClock.pace();
    }
    std::printf("path=%s\n", nameOf(kind));
    if (!recorder)
        return 0;
    const DamageRecord record = recorder->finish();
    size_t rows = 0, bytes = 0;
    for (const DamageFrame& frame : record.frames)
        for (size_t c = frame.firstChange; c < frame.firstChange + frame.changeCount; ++c) {
            const ChangedRows& change = record.changes[c];
            rows += size_t(change.rows);
            for (size_t s = change.firstSpan; s < change.firstSpan + change.spanCount; ++s)
                bytes += size_t(change.rows) * size_t(record.spans[s].to - record.spans[s].from);
        }
    const double frames = double(record.frames.size());
    std::printf("changed_rows_per_frame=%.1f\nchanged_bytes_per_frame=%.0f\nbox_bytes=%zu\nrecord_mib=%.1f\n",
                double(rows) / frames, double(bytes) / frames, size_t(box.pitch()) * size_t(options.boxHeight),
                double(record.bytes.size() + record.first.size()) / (1 << 20));
    if (!writeDamage(options.out, record)) {
        std::perror(options.out.c_str());
        return 1;
    }
    return 0;
}

// The program's frame path with the scene's own account of what changed,
// as the program runs it, into a box in memory: the time each frame's
// drawing and put takes, the caches emptied between frames as the frame
// rate leaves them (unless --warm, for counting instructions). As
// present-whole, every frame whole, to compare with.
int present(const Options& options, bool whole)
{
    if (!boxGiven(options))
        return 2;
    BoxRun run(options);
    if (!run.path)
        return 1;
    auto& [video, box, kind, path, b, drivenTicks, drivenClock, written] = run;
    std::optional<FrameLayout> last;
    RowMask changed;
    std::vector<Uint8> evict(options.warm ? 0 : size_t(64) << 20);
    auto spent = Clock::duration::zero();
    for (int frame = 0; frame < options.frames; ++frame) {
        for (size_t i = 0; i < evict.size(); i += 64)
            evict[i] = Uint8(evict[i] + 1);
        phaseUpdate(b, drivenClock);
        const auto start = Clock::now();
        FrameTicks drawingTicks(drivenClock.ticks());
        const TickSource ticks = [&drawingTicks] { return drawingTicks(); };
        const FrameLayout layout = layoutOf(b.images, b.scene, ticks);
        if (last && !whole)
            changedPieces(b.images, *last, layout, changed);
        last = layout;
        for (std::vector<Box>& bands : written)
            bands.clear();
        path->drawAndPut(
            [&](SDL_Surface* canvas, int sceneTop) {
                drawingTicks.rewind();
                drawScene(canvas, b.images, b.scene, ticks, sceneTop);
            },
            box, written, changed.empty() ? nullptr : &changed);
        spent += Clock::now() - start;
        drivenClock.pace();
    }
    std::printf("path=%s\npresent_us=%.1f\n", nameOf(kind), microseconds(spent) / options.frames);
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
    if (options.mode == "capture")
        return capture(options);
    if (options.mode == "present" || options.mode == "present-whole")
        return present(options, options.mode == "present-whole");
    std::fprintf(stderr, "unknown mode %s\n", options.mode.c_str());
    return 2;
}
