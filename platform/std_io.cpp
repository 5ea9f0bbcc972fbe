#include "platform/std_io.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {
Handle standardHandles[3] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
int32_t readSizeCap = 0;

int SlotOf(int32_t which) {
    switch (which) {
    case STD_INPUT_HANDLE: return 0;
    case STD_OUTPUT_HANDLE: return 1;
    case STD_ERROR_HANDLE: return 2;
    default: return -1;
    }
}
} // namespace

Handle GetStdHandle(int32_t which) {
    const int slot = SlotOf(which);
    return slot < 0 ? -1 : standardHandles[slot];
}

void SetStdHandle(int32_t which, Handle handle) {
    const int slot = SlotOf(which);
    if (slot >= 0) standardHandles[slot] = handle;
}

void SetReadSizeCap(int32_t cap) { readSizeCap = cap; }

int32_t ReadFile(Handle handle, char* buffer, int32_t count) {
    if (count <= 0) return 0;
    if (readSizeCap > 0 && count > readSizeCap) count = readSizeCap;
    for (;;) {
        const ssize_t got = ::read(handle, buffer, static_cast<size_t>(count));
        if (got >= 0) return static_cast<int32_t>(got);
        if (errno != EINTR) return 0;
    }
}

void KeepRunningWhenReaderLeaves() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

void WriteFile(Handle handle, const char* data, size_t count) { (void)WriteFully(handle, data, count); }

bool WriteFully(Handle handle, const char* data, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(handle, data, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace platform
