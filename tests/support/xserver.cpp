#include "xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <zlib.h>

namespace {

Uint32 bigEndian32(const std::string& bytes, size_t offset)
{
    if (offset + 4 > bytes.size())
        throw std::runtime_error("truncated xwd file");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return Uint32(p[0]) << 24 | Uint32(p[1]) << 16 | Uint32(p[2]) << 8 | p[3];
}

Uint8 channel(Uint32 pixel, Uint32 mask)
{
    if (mask == 0)
        return 0;
    // The channel's bits become the top bits of a byte, as SDL's own
    // conversions of a 16-bit screen do.
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    Uint32 value = (pixel & mask) >> shift;
    return Uint8(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

void appendBigEndian32(std::string& out, Uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xFF));
}

void appendChunk(std::string& out, const char* type, const std::string& data)
{
    appendBigEndian32(out, Uint32(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    appendBigEndian32(out, Uint32(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

} // namespace

Screenshot readXwd(const std::string& bytes)
{
    Uint32 headerSize = bigEndian32(bytes, 0);
    Uint32 width = bigEndian32(bytes, 16);
    Uint32 height = bigEndian32(bytes, 20);
    Uint32 byteOrder = bigEndian32(bytes, 28);
    Uint32 bitsPerPixel = bigEndian32(bytes, 44);
    Uint32 bytesPerLine = bigEndian32(bytes, 48);
    Uint32 redMask = bigEndian32(bytes, 56);
    Uint32 greenMask = bigEndian32(bytes, 60);
    Uint32 blueMask = bigEndian32(bytes, 64);
    Uint32 colours = bigEndian32(bytes, 76);
    size_t data = headerSize + size_t(colours) * 12;
    if (bitsPerPixel % 8 != 0 || data + size_t(bytesPerLine) * height > bytes.size())
        throw std::runtime_error("unsupported or truncated xwd file");

    Screenshot shot;
    shot.width = int(width);
    shot.height = int(height);
    shot.pixels.resize(size_t(width) * height);
    Uint32 bytesPerPixel = bitsPerPixel / 8;
    for (Uint32 y = 0; y < height; ++y)
        for (Uint32 x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + data + size_t(y) * bytesPerLine
                                                                   + size_t(x) * bytesPerPixel);
            Uint32 pixel = 0;
            for (Uint32 i = 0; i < bytesPerPixel; ++i)
                pixel |= Uint32(p[i]) << (byteOrder == 0 ? 8 * i : 8 * (bytesPerPixel - 1 - i));
            shot.pixels[size_t(y) * width + x] = {channel(pixel, redMask), channel(pixel, greenMask),
                                                  channel(pixel, blueMask)};
        }
    return shot;
}

Screenshot readBmp(const std::string& path)
{
    SDL_Surface* surface = SDL_LoadBMP(path.c_str());
    if (!surface)
        throw std::runtime_error("cannot read " + path + ": " + SDL_GetError());
    Screenshot shot;
    shot.width = surface->w;
    shot.height = surface->h;
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x)
            shot.pixels.push_back(pixelAt(surface, x, y));
    SDL_FreeSurface(surface);
    return shot;
}

namespace {

void writePngRows(const std::string& path, int width, int height, bool alpha, const std::string& pixels)
{
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0'); // no filter
        raw.append(pixels, size_t(y) * rowBytes, rowBytes);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 9);
    packed.resize(packedSize);

    std::string header;
    appendBigEndian32(header, Uint32(width));
    appendBigEndian32(header, Uint32(height));
    header += std::string(alpha ? "\x08\x06\x00\x00\x00" : "\x08\x02\x00\x00\x00", 5); // 8-bit RGB(A)
    std::string png = "\x89PNG\r\n\x1a\n";
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    writeFile(path, png);
}

} // namespace

void writePng(const std::string& path, const Screenshot& shot)
{
    std::string pixels;
    for (const Rgb& c : shot.pixels)
        pixels += {char(c.r), char(c.g), char(c.b)};
    writePngRows(path, shot.width, shot.height, false, pixels);
}

void writePngWithAlpha(const std::string& path, const Picture& picture, const std::vector<Uint8>& alpha)
{
    std::string pixels;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const Rgb& c = picture.pixels[i];
        pixels += {char(c.r), char(c.g), char(c.b), char(alpha[i])};
    }
    writePngRows(path, picture.width, picture.height, true, pixels);
}

XServer::XServer(int depth, int width, int height)
{
    // Xvfb picks a free display number itself and writes it to this pipe.
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ProcessOptions options;
    options.argv = {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                    std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth), "-nolisten", "tcp", "-noreset"};
    options.stderrPath = scratch.file("xvfb.log");
    server = std::make_unique<ChildProcess>(options);
    close(fds[1]);

    std::string number;
    pollfd waiting{fds[0], POLLIN, 0};
    char c;
    while (poll(&waiting, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    close(fds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start: " + readFile(scratch.file("xvfb.log")));
    displayName = ":" + number;
}

XServer::~XServer()
{
    server->signal(SIGTERM);
    if (server->wait(10.0) < 0)
        server->signal(SIGKILL);
}

Screenshot shootHeldFrame(XServer& server, ChildProcess& program, const std::string& pauseFile)
{
    for (int i = 0; i < 3000 && access(pauseFile.c_str(), F_OK) != 0 && program.running(); ++i)
        sleepSeconds(0.01);
    if (access(pauseFile.c_str(), F_OK) != 0)
        throw std::runtime_error("the program did not reach its held frame: " + program.err());
    Screenshot shot = server.screenshot();
    unlink(pauseFile.c_str());
    return shot;
}

Screenshot XServer::screenshot()
{
    ProcessOptions options;
    options.argv = {"/usr/bin/xwd", "-root", "-silent", "-display", displayName, "-out", scratch.file("shot.xwd")};
    if (runCommand(options, 20.0) != 0)
        throw std::runtime_error("xwd failed");
    return readXwd(readFile(scratch.file("shot.xwd")));
}

int XServer::xdotool(const std::vector<std::string>& arguments)
{
    ProcessOptions options;
    options.argv = {"/usr/bin/xdotool"};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.setEnv = {{"DISPLAY", displayName}};
    return runCommand(options, 20.0);
}
