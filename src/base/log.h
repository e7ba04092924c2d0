#pragma once

#include <cstddef>
#include <cstdio>

// Log lines that never keep the process waiting, in the program and in the
// command alike.
//
// To a file a line is written whole and in order. A line that would take the
// file past its size limit (RLIMIT_FSIZE) is dropped whole; one that meets a
// full disk, or the limit after all, keeps what was written and loses the
// rest. Either way the process goes on (SIGXFSZ is for the caller to
// ignore), and the next line is tried afresh.
//
// To anything else that could make a writer wait, a line gets one attempt,
// made so that it does not wait (on a description that does not block, or
// after asking whether there is room), and what that attempt does not take
// is lost:
//  - a pipe takes a line whole or not at all (logLine's lines are at most
//    PIPE_BUF bytes): one that finds the pipe full or its reader gone is
//    dropped;
//  - a terminal, or a stream socket, may take only the start of a line when
//    it has room for no more: the rest is dropped, so that line ends cut
//    short, without its newline, and the next one follows on the same row.
//    A terminal whose output is stopped (Ctrl-S) takes nothing.
// So an unread log never stops the frame loop or holds up a quit.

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
