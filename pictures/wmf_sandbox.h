#pragma once

// The metafile helper's confinement, set on itself before it reads anything: no new
// privileges, and a system call filter that lets it read its input and its fonts, write its
// answer and its error report, and manage its own memory. Anything else (opening a file for
// writing, a socket, starting or copying a process, a signal to another process) ends it
// at once by SIGSYS, so a file that takes libwmf over can do no more than end the helper.
namespace WmfSandbox {

// Whether the filter is in place; the helper draws nothing without it.
bool enter();

// What the helper's --attempt=NAME switch tries after entering, to show that the filter
// stops it: "write" (open a file for writing), "socket", "fork", "exec". Returns false for
// an unknown name; otherwise it returns only if the call was let through.
bool attempt(const char* name);

} // namespace WmfSandbox
