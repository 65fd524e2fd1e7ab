// vantrel-pad [MAPPINGS]: the front end's pad helper, the only program that links SDL. It
// listens to every game controller SDL knows (SDL's own mapping database, the user's
// SDL_GAMECONTROLLERCONFIG, and MAPPINGS, a gamecontrollerdb.txt, when given), pads plugged
// in or pulled out while it runs included, and writes one line a PadAction to its standard
// output ("down", "a", ...). It ends when its standard input is closed: the front end holds it
// open as long as it runs.
//
// It waits on file descriptors, never on a timer, while nothing is held: SDL's own wait
// looks for joystick events every millisecond. It wakes for its input, for a change in
// /dev/input (a pad plugged in or out), for input on the device of each open pad (a copy of
// what SDL reads from it), and, while a direction is held, for the next repeat.
//
// VANTREL_VIRTUAL_PAD=FIFO attaches SDL's virtual game controller, driven by the lines written
// to FIFO, a named pipe of the user's own: "attach", "detach", "press BUTTON", "release
// BUTTON", "axis AXIS VALUE", with SDL's names of buttons and axes ("a", "dpdown", "lefty").
// It tries the pad code without a pad; whoever writes to the pipe can do no more than a pad.

#include "pad/pad_state.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// After a change in /dev/input, how long and how often SDL is asked to look again: the device
// node appears before udev has finished with it (its permissions, SDL's notice of it).
constexpr std::int64_t SettleMs = 3000;
constexpr std::int64_t SettleStepMs = 100;
// A pad whose device cannot be watched (a path SDL does not give, or one this process cannot
// open) is looked at this often.
constexpr std::int64_t UnwatchedStepMs = 20;
// A line of the virtual pad's pipe longer than this is no command.
constexpr size_t LongestCommand = 256;
// The most of a mapping file that is taken. The community's gamecontrollerdb.txt has some
// 2,000 lines of a few hundred bytes; SDL's adding of mappings grows with the square of their
// number (40,000 lines cost seconds of processor time at every start, the pads dead
// meanwhile), so a file beyond twice that is not a mapping file anyone keeps.
constexpr off_t LargestMappingFile = 1024 * 1024;
constexpr size_t MostMappingLines = 5000;

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void closeDescriptor(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads what is waiting on a non-blocking descriptor, so that it stops waking the wait.
// False when the other end has closed it.
bool drain(int fd, std::string* into = nullptr)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            if (into)
                into->append(buffer, size_t(got));
            continue;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// One read of standard input, which poll has found readable: false when it has ended.
bool frontEndStays()
{
    char buffer[256];
    ssize_t got = 0;
    do
        got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    while (got < 0 && errno == EINTR);
    return got > 0;
}

bool writeLine(std::string_view text)
{
    std::string line(text);
    line += '\n';
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t put = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += size_t(put);
    }
    return true;
}

// MAPPINGS, when it is a mapping file: a regular file (opened without waiting, so that a FIFO
// or a device there blocks nothing) of at most LargestMappingFile bytes and MostMappingLines
// lines, read once and handed to SDL from memory. Otherwise one line on standard error says
// why it is not used, and SDL's own mappings serve. A file that is not there is no mistake.
void addMappingFile(const char* path)
{
    const auto notUsed = [path](const char* why) {
        std::fprintf(stderr, "vantrel-pad: %s is not used: %s\n", path, why);
    };
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            notUsed(std::strerror(errno));
        return;
    }
    struct stat status
    {
    };
    std::string text;
    const char* refusal = nullptr;
    if (::fstat(fd, &status) != 0) {
        refusal = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        refusal = "it is not a regular file";
    } else if (status.st_size > LargestMappingFile) {
        refusal = "it is larger than a mapping file (1 MiB)";
    } else {
        // Read to its end, but never past the limit, should it grow meanwhile.
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                refusal = std::strerror(errno);
                break;
            }
            if (got == 0)
                break;
            text.append(buffer, size_t(got));
            if (text.size() > size_t(LargestMappingFile)) {
                refusal = "it is larger than a mapping file (1 MiB)";
                break;
            }
        }
    }
    ::close(fd);
    if (!refusal && text.empty())
        return; // nothing to add
    if (!refusal && size_t(std::count(text.begin(), text.end(), '\n')) > MostMappingLines)
        refusal = "it has more lines than a mapping file (5,000)";
    if (refusal) {
        notUsed(refusal);
        return;
    }
    SDL_RWops* memory = SDL_RWFromConstMem(text.data(), int(text.size()));
    if (!memory || SDL_GameControllerAddMappingsFromRW(memory, 1) < 0)
        std::fprintf(stderr, "vantrel-pad: %s: %s\n", path, SDL_GetError());
}

std::optional<PadControl> controlOf(Uint8 button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return PadControl::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return PadControl::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return PadControl::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return PadControl::DpadRight;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return PadControl::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return PadControl::RightShoulder;
    case SDL_CONTROLLER_BUTTON_A:
        return PadControl::A;
    case SDL_CONTROLLER_BUTTON_B:
        return PadControl::B;
    case SDL_CONTROLLER_BUTTON_START:
        return PadControl::Start;
    case SDL_CONTROLLER_BUTTON_BACK:
        return PadControl::Back;
    case SDL_CONTROLLER_BUTTON_Y:
        return PadControl::Y;
    default:
        return std::nullopt;
    }
}

struct Pad
{
    SDL_GameController* controller = nullptr;
    PadState state;
    int deviceFd = -1;      // our own reader of the pad's device, only to wake up
    bool isVirtual = false; // driven through VANTREL_VIRTUAL_PAD, woken by its pipe
};

class Helper
{
public:
    ~Helper()
    {
        for (auto& [id, pad] : m_pads) {
            closeDescriptor(pad.deviceFd);
            SDL_GameControllerClose(pad.controller);
        }
        if (m_virtual)
            SDL_JoystickClose(m_virtual);
        closeDescriptor(m_inotify);
        closeDescriptor(m_fifo);
    }

    bool start(const char* mappings)
    {
        // The helper has no window: the pads are read whichever window has the focus, and
        // the front end decides whether a press counts.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Buttons by their place, as on an Xbox pad (A the lower one), also on pads that print
        // other letters there; the variable of the same name in the environment still wins.
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
        if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
            std::fprintf(stderr, "vantrel-pad: SDL could not start: %s\n", SDL_GetError());
            return false;
        }
        if (mappings)
            addMappingFile(mappings);

        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify >= 0 &&
            ::inotify_add_watch(m_inotify, "/dev/input",
                                IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO) < 0)
            closeDescriptor(m_inotify);
        if (const char* fifo = std::getenv("VANTREL_VIRTUAL_PAD"))
            openVirtualPadPipe(fifo);
        // The pads already plugged in come as events like those plugged in later.
        m_settleUntil = nowMs() + SettleMs;
        return true;
    }

    // Until the front end closes the helper's input, or its output.
    void run()
    {
        std::vector<pollfd> fds;
        for (;;) {
            if (!handleEvents())
                return;
            fds.clear();
            fds.push_back({STDIN_FILENO, POLLIN, 0});
            if (m_inotify >= 0)
                fds.push_back({m_inotify, POLLIN, 0});
            if (m_fifo >= 0)
                fds.push_back({m_fifo, POLLIN, 0});
            bool unwatched = false;
            for (const auto& [id, pad] : m_pads) {
                if (pad.deviceFd >= 0)
                    fds.push_back({pad.deviceFd, POLLIN, 0});
                else if (!pad.isVirtual)
                    unwatched = true;
            }
            const int waited = ::poll(fds.data(), fds.size(), timeout(unwatched));
            if (waited < 0 && errno != EINTR)
                return;
            for (const pollfd& fd : fds) {
                if (fd.revents == 0)
                    continue;
                if (fd.fd == STDIN_FILENO) {
                    // The front end writes nothing; its input wakes the helper when it ends.
                    if (!frontEndStays())
                        return;
                } else if (fd.fd == m_inotify) {
                    drain(m_inotify);
                    m_settleUntil = nowMs() + SettleMs;
                } else if (fd.fd == m_fifo) {
                    if (!readVirtualPadPipe())
                        return;
                } else if (!drain(fd.fd) || (fd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                    // A device gone: SDL tells which pad on the next look.
                    forgetDevice(fd.fd);
                }
            }
        }
    }

private:
    int timeout(bool unwatched) const
    {
        const std::int64_t now = nowMs();
        std::optional<std::int64_t> next;
        const auto soonest = [&next](std::int64_t at) {
            if (!next || at < *next)
                next = at;
        };
        for (const auto& [id, pad] : m_pads) {
            if (const std::optional<std::int64_t> repeat = pad.state.nextRepeat())
                soonest(*repeat);
        }
        if (now < m_settleUntil)
            soonest(now + SettleStepMs);
        if (unwatched)
            soonest(now + UnwatchedStepMs);
        if (!next)
            return -1;
        return int(std::max<std::int64_t>(0, *next - now));
    }

    bool send(const std::vector<PadAction>& actions)
    {
        for (PadAction action : actions) {
            if (!writeLine(padActionName(action)))
                return false;
        }
        return true;
    }

    // Everything SDL has seen since the last look; false once the front end has gone.
    bool handleEvents()
    {
        SDL_Event event;
        SDL_PumpEvents();
        while (SDL_PollEvent(&event)) {
            const std::int64_t now = nowMs();
            switch (event.type) {
            case SDL_JOYDEVICEADDED:
            case SDL_CONTROLLERDEVICEADDED:
                open(event.cdevice.which);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                close(event.cdevice.which);
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                const auto pad = m_pads.find(event.cbutton.which);
                const std::optional<PadControl> control = controlOf(event.cbutton.button);
                if (pad == m_pads.end() || !control)
                    break;
                PadState& state = pad->second.state;
                if (!send(event.type == SDL_CONTROLLERBUTTONDOWN ? state.press(*control, now)
                                                                 : state.release(*control, now)))
                    return false;
                break;
            }
            case SDL_CONTROLLERAXISMOTION: {
                const auto pad = m_pads.find(event.caxis.which);
                const bool horizontal = event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX;
                const bool vertical = event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY;
                if (pad == m_pads.end() || !(horizontal || vertical))
                    break;
                if (!send(pad->second.state.stick(vertical, event.caxis.value, now)))
                    return false;
                break;
            }
            default:
                break;
            }
        }
        const std::int64_t now = nowMs();
        for (auto& [id, pad] : m_pads) {
            if (const std::optional<PadAction> repeat = pad.state.repeatDue(now)) {
                if (!send({*repeat}))
                    return false;
            }
        }
        return true;
    }

    // A device index of the added event; opened once, however many events name it.
    void open(int deviceIndex)
    {
        if (!SDL_IsGameController(deviceIndex))
            return;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
        if (id < 0 || m_pads.count(id))
            return;
        SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
        if (!controller)
            return;
        Pad& pad = m_pads[id];
        pad.controller = controller;
        pad.isVirtual = SDL_JoystickIsVirtual(deviceIndex) == SDL_TRUE;
        if (const char* path = SDL_GameControllerPath(controller))
            pad.deviceFd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }

    void close(SDL_JoystickID id)
    {
        const auto pad = m_pads.find(id);
        if (pad == m_pads.end())
            return;
        closeDescriptor(pad->second.deviceFd);
        SDL_GameControllerClose(pad->second.controller);
        m_pads.erase(pad);
    }

    void forgetDevice(int fd)
    {
        for (auto& [id, pad] : m_pads) {
            if (pad.deviceFd == fd)
                closeDescriptor(pad.deviceFd);
        }
        m_settleUntil = nowMs() + SettleMs;
    }

    void openVirtualPadPipe(const char* path)
    {
        // Read and write: the pipe then always has a writer, and a test's writers coming and
        // going never make it read as ended.
        const int fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        struct stat status
        {
        };
        if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode) ||
            status.st_uid != ::getuid()) {
            std::fprintf(stderr, "vantrel-pad: VANTREL_VIRTUAL_PAD: %s is no pipe of yours\n",
                         path);
            if (fd >= 0)
                ::close(fd);
            return;
        }
        m_fifo = fd;
    }

    // Reads what the pipe holds in pieces of a few kilobytes, at most a few hundred of them
    // before the helper looks at its other descriptors again; a line longer than any command
    // is dropped as it comes, never kept whole. False once the front end has gone.
    bool readVirtualPadPipe()
    {
        char piece[4096];
        for (int pieces = 0; pieces < 256; ++pieces) {
            const ssize_t got = ::read(m_fifo, piece, sizeof piece);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return true; // drained (the helper holds a writer itself: no end)
            for (const char* at = piece; at < piece + got;) {
                const char* end =
                    static_cast<const char*>(std::memchr(at, '\n', size_t(piece + got - at)));
                const char* stop = end ? end : piece + got;
                if (!m_fifoLineTooLong) {
                    m_fifoText.append(at, size_t(stop - at));
                    if (m_fifoText.size() > LongestCommand) {
                        m_fifoText.clear();
                        m_fifoLineTooLong = true;
                    }
                }
                at = end ? end + 1 : stop;
                if (!end)
                    break;
                if (m_fifoLineTooLong)
                    notUnderstood("(a line longer than any command)");
                else
                    runVirtualPadCommand(m_fifoText);
                m_fifoText.clear();
                m_fifoLineTooLong = false;
                // SDL compares the virtual pad's state at each look: a press and its release
                // read at once must each be seen, and a pad attached is opened before it is
                // pressed.
                if (!handleEvents())
                    return false;
            }
        }
        return true;
    }

    // At most one report a second, saying how many more there were since the last.
    void notUnderstood(const std::string& line)
    {
        const std::int64_t now = nowMs();
        if (m_lastComplaintMs && now - *m_lastComplaintMs < 1000) {
            ++m_complaintsPassedOver;
            return;
        }
        if (m_complaintsPassedOver > 0)
            std::fprintf(stderr,
                         "vantrel-pad: VANTREL_VIRTUAL_PAD: %llu more lines not understood\n",
                         static_cast<unsigned long long>(m_complaintsPassedOver));
        std::fprintf(stderr, "vantrel-pad: VANTREL_VIRTUAL_PAD: not understood: %s\n",
                     line.c_str());
        m_lastComplaintMs = now;
        m_complaintsPassedOver = 0;
    }

    void runVirtualPadCommand(const std::string& line)
    {
        char word[32] = {};
        char name[32] = {};
        int value = 0;
        const int fields = std::sscanf(line.c_str(), "%31s %31s %d", word, name, &value);
        const std::string command = fields >= 1 ? word : "";
        if (command == "attach" && !m_virtual) {
            SDL_VirtualJoystickDesc description{};
            description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            description.naxes = SDL_CONTROLLER_AXIS_MAX;
            description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
            description.name = "Vantrel virtual pad";
            const int index = SDL_JoystickAttachVirtualEx(&description);
            if (index >= 0)
                m_virtual = SDL_JoystickOpen(index);
        } else if (command == "detach" && m_virtual) {
            const SDL_JoystickID id = SDL_JoystickInstanceID(m_virtual);
            SDL_JoystickClose(m_virtual);
            m_virtual = nullptr;
            for (int index = 0; index < SDL_NumJoysticks(); ++index) {
                if (SDL_JoystickGetDeviceInstanceID(index) == id)
                    SDL_JoystickDetachVirtual(index);
            }
        } else if ((command == "press" || command == "release") && fields >= 2 && m_virtual) {
            const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name);
            if (button != SDL_CONTROLLER_BUTTON_INVALID)
                SDL_JoystickSetVirtualButton(m_virtual, button, command == "press");
        } else if (command == "axis" && fields == 3 && m_virtual) {
            const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name);
            if (axis != SDL_CONTROLLER_AXIS_INVALID)
                SDL_JoystickSetVirtualAxis(m_virtual, axis,
                                           Sint16(std::clamp(value, -32768, 32767)));
        } else {
            notUnderstood(line);
        }
    }

    std::map<SDL_JoystickID, Pad> m_pads;
    int m_inotify = -1;
    std::int64_t m_settleUntil = 0;
    int m_fifo = -1;
    std::string m_fifoText;         // the line being read, up to LongestCommand bytes
    bool m_fifoLineTooLong = false; // the line being read is dropped up to its end
    std::optional<std::int64_t> m_lastComplaintMs;
    std::uint64_t m_complaintsPassedOver = 0;
    SDL_Joystick* m_virtual = nullptr;
};

} // namespace

int main(int argc, char* argv[])
{
    // The helper ends with the front end, even when the front end is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::signal(SIGPIPE, SIG_IGN);
    int result = 0;
    {
        Helper helper;
        if (helper.start(argc > 1 ? argv[1] : nullptr))
            helper.run();
        else
            result = 1;
    }
    SDL_Quit();
    return result;
}
