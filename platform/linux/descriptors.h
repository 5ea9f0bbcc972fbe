// Handles on Linux are file descriptors. Only code that is Linux-bound itself
// (the platform's Linux files and tests that make their own descriptors)
// converts between the two.
#pragma once

#include "platform/std_io.h"

#include <unistd.h>

#include <cstddef>

namespace platform::linux_io {

inline Handle HandleOf(int descriptor) { return static_cast<Handle>(descriptor); }
inline int DescriptorOf(Handle handle) { return static_cast<int>(static_cast<intptr_t>(handle)); }

// Writes all `count` bytes, going on after short and interrupted writes;
// false, with errno telling why, when the descriptor fails.
bool WriteFully(int descriptor, const char* data, size_t count);

// An open descriptor (or none, -1), closed when the object goes.
class UniqueDescriptor {
public:
    explicit UniqueDescriptor(int fd = -1) : fd_(fd) {}
    UniqueDescriptor(UniqueDescriptor&& other) noexcept : fd_(other.Release()) {}
    UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.Release();
        }
        return *this;
    }
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
    ~UniqueDescriptor() { Reset(); }

    int Get() const { return fd_; }
    // Hands the descriptor over; the object then holds none.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes now and reports a failed close (a late write error) as false, with errno telling why.
    bool Close() { return ::close(Release()) == 0; }

private:
    int fd_;
};

} // namespace platform::linux_io
