#pragma once

// Memory the program shares with the X server for its frames, and the rule
// for the System V segments the video libraries make.
//
// Nothing of it is another user's to touch, and nothing outlives the
// program: the program's own frames go through a memory file whose
// descriptor is passed to the server (memfd), or else through a segment
// only its user may attach, marked for removal before the server is told of
// it (Linux lets a removed segment be attached while anyone still has it),
// so it goes with the last process that has it, however the program ends.
//
// The libraries make their segments world-writable (mode 0777). The
// program's own shmget and shmat stand in for the C library's in the whole
// process: every segment is made for the user alone, marked for removal as
// soon as its maker has attached it, and, where the server cannot see the
// program's segments (another IPC namespace), refused, so that the library
// puts its frames over the connection instead.

#include <cstddef>

struct SharedMemory {
    void* address = nullptr; // null: none could be made
    std::size_t size = 0;
    int descriptor = -1; // a memory file's, to pass to the server; -1 for a segment
    int segment = -1;    // a System V segment's id; -1 for a memory file
};

// A memory file of `size` bytes, mapped. None where the system has no memfd.
SharedMemory sharedMemoryFile(std::size_t size);
// A System V segment of `size` bytes, mode 0600, attached and already
// marked for removal.
SharedMemory privateSegment(std::size_t size);
// Unmaps or detaches it, and closes its descriptor.
void release(SharedMemory& memory);

// From now on the libraries' System V segments are refused: the X server
// would map another process's memory for their ids.
void refuseLibrarySegments();
