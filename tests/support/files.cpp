/*
 * Gives tests a temporary folder of their own, whole-file reading and writing, and line counting
 * in text. Failure to create the folder or write a file throws, while an unreadable file gives an
 * empty string.
 */
#include "files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fullscr-test-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    dirPath = buffer.data();
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // Restore permissions a test may have taken away, so removal succeeds.
    for (auto& entry : std::filesystem::recursive_directory_iterator(dirPath, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dirPath, ignored);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
    // Closing flushes what is still buffered, so a late write error, such as a full disk, shows in
    // the check below.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int countLines(const std::string& text, const std::string& line)
{
    int count = 0;
    // Counts whole lines that match exactly, not lines that contain the text.
    for (const std::string& each : splitLines(text))
        count += each == line;
    return count;
}
