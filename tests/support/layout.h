#pragma once

// The installed command laid out as an install lays it out, in a scratch
// folder: bin/fullscr, the program it runs, and its data folder.

#include <string>

// Lays the command out under `root`: the built program, or a script with
// `script` as its text in its place; the shipped images in the data folder,
// or none.
void layOutCommand(const std::string& root, bool withImages, const std::string& script = "");

// The command in such a layout.
std::string commandIn(const std::string& root);
