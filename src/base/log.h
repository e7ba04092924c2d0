#pragma once

#include <cstddef>
#include <cstdio>

// Log lines that never keep the process waiting, in the program and in the
// command alike.
//
// To a file a line is written whole and in order, unless the file is at its
// size limit (RLIMIT_FSIZE) or the disk is full: the line is then dropped
// and the process goes on (SIGXFSZ is for the caller to ignore). To
// anything else that could make a writer wait (a pipe, a socket, a
// terminal) a line goes whole at once or is dropped: a line that finds the
// pipe full, its reader gone or the terminal's output stopped is lost, so an
// unread log never stops the frame loop or holds up a quit.

// Writes one formatted line to `stream` in a single write, so a pipe or a
// log file sees every line whole, as it happens, and none is lost when the
// process is killed. Lines longer than the internal buffer are cut.
void logLine(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Whether "[DEBUG] ..." lines are made at all (they are unless told). The
// command that starts the program, which passes them on only when asked,
// tells it when it would drop them, and the program then spends nothing on
// them. One switch for the whole process, as the log streams are.
void keepDebugLines(bool keep);

// Writes `size` bytes of text to `fd` on the same terms. Text of more than
// PIPE_BUF bytes may reach a pipe in part.
void writeLogText(int fd, const char* text, std::size_t size);

// Gives standard output and standard error, where they are pipes or
// terminals, open file descriptions of their own that do not block, so a
// write cannot wait even when another writer fills the pipe. The other
// writers (the shell, sibling processes) keep theirs, blocking as before.
// Where the stream cannot be opened anew (no /proc, a pipe without a
// reader) it stays as it is, and each write first asks whether there is
// room.
void makeLogStreamsNonBlocking();
