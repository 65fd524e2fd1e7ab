// vantrel-wmf WIDTH HEIGHT: draws the metafile on standard input into a picture of WIDTH x
// HEIGHT pixels and writes it to standard output as PNG. Exit status 0 with the picture, or
// non-zero with nothing written. The front end starts one per metafile and takes anything but
// a clean answer within its time limit for a picture that cannot be read, so a file that
// makes libwmf loop, crash or allocate without bound costs only this process; and the
// helper confines itself (WmfSandbox) before it reads a byte, so a file that takes libwmf
// over can do nothing else either.
//
// vantrel-wmf WIDTH HEIGHT --attempt=NAME: enters the confinement, then tries the forbidden
// call NAME (WmfSandbox::attempt) instead of drawing; the tests show the filter ending it.
// Exit status 4 when the call was let through, 0 after an attempt of what is allowed.
#include "pictures/metafile_limits.h"
#include "pictures/wmf_reader.h"
#include "pictures/wmf_sandbox.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef VANTREL_ADDRESS_SANITIZER
// AddressSanitizer reserves terabytes of address space for its shadow memory, so an
// address-space limit would stop the helper before main. Its own allocator limit stands in:
// an allocation beyond it fails as it would under the limit. A fault in libwmf ends the
// helper by its own signal, as in a plain build, not through a report; and a report does not
// start a symbolizer, which the confinement would forbid.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=512:handle_segv=0:handle_sigbus=0:"
           "handle_sigfpe=0:handle_sigill=0:symbolize=0";
}

// The leak check at exit stops the process's threads from a copy of it, which the
// confinement forbids; the helper's own allocations live until it ends anyway.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}
#endif

namespace {

bool setLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    return ::setrlimit(resource, &limit) == 0;
}

bool limitResources()
{
    bool ok = setLimit(RLIMIT_CORE, 0, 0);
    // The soft limit ends the process with SIGXCPU; the hard one a second later with SIGKILL,
    // should that signal be caught by anything.
    ok = setLimit(RLIMIT_CPU, MetafileLimits::ProcessorSeconds,
                  MetafileLimits::ProcessorSeconds + 1) &&
         ok;
#ifndef VANTREL_ADDRESS_SANITIZER
    ok =
        setLimit(RLIMIT_AS, MetafileLimits::AddressSpaceBytes, MetafileLimits::AddressSpaceBytes) &&
        ok;
#endif
    return ok;
}

// A side of 1 to MaximumSide in plain decimal digits, or 0.
unsigned parseSide(const char* text)
{
    const std::string digits(text);
    if (digits.empty() || digits.size() > 4 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const unsigned side = static_cast<unsigned>(std::stoul(digits));
    return side <= MetafileLimits::MaximumSide ? side : 0;
}

bool readAll(int fd, std::vector<unsigned char>& out)
{
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (static_cast<long long>(out.size()) + got > MetafileLimits::MaximumBytes)
            return false;
        out.insert(out.end(), buffer, buffer + got);
    }
}

bool writeAll(int fd, const std::vector<unsigned char>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!limitResources() || !WmfSandbox::enter())
        return 3;
    if (argc != 3 && argc != 4)
        return 2;
    const unsigned width = parseSide(argv[1]);
    const unsigned height = parseSide(argv[2]);
    if (width == 0 || height == 0)
        return 2;
    if (argc == 4) {
        constexpr char Switch[] = "--attempt=";
        if (std::strncmp(argv[3], Switch, sizeof Switch - 1) != 0)
            return 2;
        switch (WmfSandbox::attempt(argv[3] + sizeof Switch - 1)) {
        case WmfSandbox::Attempt::Unknown:
            return 2;
        case WmfSandbox::Attempt::LetThrough:
            return 4;
        case WmfSandbox::Attempt::Done:
            return 0;
        }
        return 2;
    }
    std::vector<unsigned char> metafile;
    if (!readAll(STDIN_FILENO, metafile))
        return 1;
    const std::vector<unsigned char> png =
        WmfReader::renderPng(metafile.data(), metafile.size(), width, height);
    if (png.empty())
        return 1;
    return writeAll(STDOUT_FILENO, png) ? 0 : 1;
}
