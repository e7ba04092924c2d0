#pragma once

#include "process.h"

#include <map>
#include <string>

// Options that start the built program in `workingDir` with its output going
// to "stdout.txt" and "stderr.txt" in the scratch folder.
ProcessOptions programOptions(const ScratchDir& scratch, const std::string& workingDir);

// Puts the program on the driven clock (see drivenclock.cpp) with these settings.
void useDrivenClock(ProcessOptions& options, const std::map<std::string, std::string>& settings);

// Copies the shipped images into `folder`/img.
void copyShippedImages(const std::string& folder);

// The lines of the program's standard output after the last "[DEBUG] Frame start".
std::vector<std::string> linesOfLastFrame(const std::string& out);
