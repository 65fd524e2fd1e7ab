#pragma once

// For a child process between its fork and its exec: every descriptor above standard error is
// marked close-on-exec, so that the program it starts gets its three standard descriptors and
// nothing else of the parent's (a descriptor the parent was itself given without
// close-on-exec, a file another thread has just opened). A descriptor the program is meant to
// keep is cleared of the mark afterwards. Only system calls, no allocation: safe after a fork
// of a program with threads. The descriptors stay open until the exec, so whatever reports
// a failed exec to the parent still can.
void closeOnExecAboveStandardError();
