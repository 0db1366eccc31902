// Terminals for a child's output: a pseudo-terminal in place of a pipe, so
// that a routine that prints only where someone would read it (isatty) is
// seen printing. The judge holds the master and reads it as it reads a
// pipe; the child gets the slave. Neither end becomes anyone's controlling
// terminal, so that no line written there, and no hang-up, signals the
// judge: the slave is opened with O_NOCTTY, and the runner, in the judge's
// session and refused setsid, can never make it its own.
#ifndef JUDGE_TERMINAL_H
#define JUDGE_TERMINAL_H

namespace judge {

// Opens a terminal in the shape that pipe2 gives a pipe: ends[0] the end to
// read (the master), ends[1] the end to write on (the slave), both
// close-on-exec. The terminal is raw: what is written comes to the master
// byte for byte, nothing echoed, no newline made "\r\n", no character
// taken as a signal. False, with nothing left open and ends untouched,
// where this machine gives no terminal (no /dev/ptmx, say, in a container).
bool openTerminal(int ends[2]);

// Whether a terminal can be opened here now; none is left open.
bool terminalAvailable();

}  // namespace judge

#endif
