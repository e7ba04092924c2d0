/*
 * Recreates an installed tree under a root, starting at bin and following the build's relative
 * paths to the program and its data folder.
 */
#include "layout.h"

#include "files.h"
#include "program.h"

#include <filesystem>

namespace fs = std::filesystem;

void layOutCommand(const std::string& root, bool withImages, const std::string& script)
{
    fs::create_directories(root + "/bin");
    // copy_file throws when the target exists, so a root takes one layout only.
    fs::copy_file(LAUNCHER, commandIn(root));
    // Resolves any ".." by text alone, without needing the folders to exist.
    const fs::path program = fs::path(root + "/bin/" BIN_TO_PROGRAM).lexically_normal();
    fs::create_directories(program.parent_path());
    if (script.empty()) {
        fs::copy_file(FULLSCR_PROGRAM, program);
    } else {
        writeFile(program, script);
        // A newly written file is not executable.
        fs::permissions(program, fs::perms::owner_all);
    }
    const fs::path data = fs::path(root + "/bin/" BIN_TO_DATA).lexically_normal();
    fs::create_directories(data);
    if (withImages)
        fs::copy(shippedImages, data / "img", fs::copy_options::recursive);
}

std::string commandIn(const std::string& root)
{
    return root + "/bin/fullscr";
}
