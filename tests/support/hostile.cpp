#include "hostile.h"

#include <SDL_types.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

UnreadPipe::UnreadPipe(const std::string& path) : fifoPath(path)
{
    if (mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed: " + path);
    // Non-blocking, so opening needs no writer; the writer's open then
    // finds a reader and does not wait.
    readFd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // the program must not hold it too
    if (readFd < 0)
        throw std::runtime_error("cannot open the read end of " + path);
}

UnreadPipe::~UnreadPipe()
{
    closeReadEnd();
}

int UnreadPipe::queued() const
{
    int bytes = 0;
    return readFd >= 0 && ioctl(readFd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

int UnreadPipe::capacity() const
{
    return readFd >= 0 ? fcntl(readFd, F_GETPIPE_SZ) : -1;
}

void UnreadPipe::shrink()
{
    if (fcntl(readFd, F_SETPIPE_SZ, 4096) < 0)
        throw std::runtime_error("cannot shrink the pipe");
}

void UnreadPipe::closeReadEnd()
{
    if (readFd >= 0)
        close(readFd);
    readFd = -1;
}

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc)
        return children;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // pid (command) state ppid ...; the command may hold spaces and brackets.
        size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 1));
        char state = 0;
        long ppid = 0;
        if (rest >> state >> ppid && ppid == parent)
            children.push_back(pid_t(pid));
    }
    closedir(proc);
    return children;
}

bool hasEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return true;
    const char state = text[close + 2];
    return state == 'Z' || state == 'X';
}

namespace {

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

std::string blankRgbaPng(int width, int height)
{
    std::string header;
    appendBigEndian32(header, Uint32(width));
    appendBigEndian32(header, Uint32(height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace

    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("deflateInit failed");
    const std::string row(size_t(width) * 4 + 1, '\0'); // filter byte, then the pixels
    std::string compressed;
    char buffer[1 << 16];
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = last ? 0 : uInt(row.size());
        int status;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&stream);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", "");
    return png;
}
