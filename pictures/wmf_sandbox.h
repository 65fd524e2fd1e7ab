#pragma once

// The metafile helper's confinement, set on itself before it reads anything: every descriptor
// but the standard three closed, no new privileges, and a system call filter that lets it
// read its input and its fonts, write its answer and its error report, and manage its own
// memory, none of it executable. Anything else (opening a file for writing, a socket,
// starting or copying a process, a signal to another process, directly or through a
// descriptor's owner, a copy of a descriptor, code it has written) ends it at once by
// SIGSYS, so a file that takes libwmf over can do no more than end the helper. The rules
// one by one are in docs/reliability.md.
namespace WmfSandbox {

// Whether the filter is in place; the helper draws nothing without it.
bool enter();

enum class Attempt
{
    Unknown,    // no attempt of that name
    LetThrough, // the forbidden call was made and the helper is still there
    Done        // an attempt of what the helper may do, done
};

// What the helper's --attempt=NAME switch tries after entering, to show that the filter
// stops it: "write" (open a file for writing), "socket", "fork", "exec", "signal-owner"
// (F_SETOWN on standard output), "signal-number" (F_SETSIG), "async" (O_ASYNC through
// F_SETFL), "duplicate" (F_DUPFD onto standard output), "executable-mapping" (mmap with
// PROT_EXEC), "made-executable" (mprotect to PROT_EXEC). Two show what is let through:
// "descriptor-flags" (the fcntl calls the helper may make) and "descriptors" (let through
// when a descriptor above standard error is open).
Attempt attempt(const char* name);

} // namespace WmfSandbox
