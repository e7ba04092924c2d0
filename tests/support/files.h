#pragma once

#include <string>
#include <vector>

// A scratch folder, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return dirPath; }
    std::string file(const std::string& name) const { return dirPath + "/" + name; }

private:
    std::string dirPath;
};

// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
// Throws when the file cannot be written.
void writeFile(const std::string& path, const std::string& contents);
std::vector<std::string> splitLines(const std::string& text);
int countLines(const std::string& text, const std::string& line);
