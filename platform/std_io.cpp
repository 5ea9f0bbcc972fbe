#include "platform/std_io.h"

#include "platform/raw_io.h"

#include <array>

namespace platform {
namespace {

int32_t readSizeCap = 0;

// Slot 0, 1, 2: input, output, error; the process's own until replaced.
std::array<Handle, 3>& StandardHandles() {
    static std::array<Handle, 3> handles = {raw_io::InitialStdHandle(StdStream::Input),
                                            raw_io::InitialStdHandle(StdStream::Output),
                                            raw_io::InitialStdHandle(StdStream::Error)};
    return handles;
}

int SlotOf(StdStream which) {
    switch (which) {
    case StdStream::Input: return 0;
    case StdStream::Output: return 1;
    case StdStream::Error: return 2;
    }
    return -1;
}

} // namespace

Handle GetStdHandle(StdStream which) {
    const int slot = SlotOf(which);
    return slot < 0 ? NoHandle : StandardHandles()[static_cast<size_t>(slot)];
}

void SetStdHandle(StdStream which, Handle handle) {
    const int slot = SlotOf(which);
    if (slot >= 0) StandardHandles()[static_cast<size_t>(slot)] = handle;
}

void SetReadSizeCap(int32_t cap) { readSizeCap = cap; }

int32_t ReadFile(Handle handle, char* buffer, int32_t count) {
    if (count <= 0) return 0;
    if (readSizeCap > 0 && count > readSizeCap) count = readSizeCap;
    const raw_io::Transfer read = raw_io::Read(handle, buffer, static_cast<size_t>(count));
    return read.failure != 0 ? 0 : static_cast<int32_t>(read.count);
}

void WriteFile(Handle handle, const char* data, size_t count) { (void)raw_io::WriteAll(handle, data, count); }

} // namespace platform
