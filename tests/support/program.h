#pragma once

// Starting the built program the way the end-to-end tests do.

#include "clocksettings.h"
#include "process.h"

#include <string>
#include <vector>

// The shipped images, in the source tree.
const std::string shippedImages = FULLSCR_SOURCE_DIR "/img";

// Options that start the built program in `workingDir` with its output going
// to "stdout.txt" and "stderr.txt" in the scratch folder.
ProcessOptions programOptions(const ScratchDir& scratch, const std::string& workingDir);

// For a run as an unprivileged user: points a sanitized build's leak check at
// a copy of the suppressions in the scratch folder, which that user reaches
// (the build tree may sit where only its owner can read).
void useReachableLeakSuppressions(ProcessOptions& options, const ScratchDir& scratch);

// Puts the program (or the command in `options`, which then starts it) on
// the driven clock with these settings, preloading `library`.
void useDrivenClock(ProcessOptions& options, const DrivenClockSettings& settings,
                    const std::string& library = DRIVEN_CLOCK_LIBRARY);

// The lines of the program's standard output after the last "[DEBUG] Frame start".
std::vector<std::string> linesOfLastFrame(const std::string& out);
