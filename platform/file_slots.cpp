#include "platform/file_slots.h"

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/std_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

constexpr int16_t kSlotCount = 255;
constexpr size_t kBufferSize = 1 << 16;

enum class Mode { Closed, Input, Output };

struct Slot {
    Mode mode = Mode::Closed;
    int fd = -1;
    std::unique_ptr<char[]> buffer; // read-ahead (input) or pending bytes (output)
    size_t capacity = 0;            // bytes in buffer
    size_t begin = 0;               // input: next unread byte
    size_t end = 0;                 // input: bytes in buffer; output: bytes pending
    bool atEnd = false;
};

// Slot n is slots[n] (index 0 unused). The table grows to the highest slot
// opened, so a run that opens two files touches two entries, not 255.
std::vector<Slot> slots;

bool InTable(int16_t slot) { return slot >= 1 && static_cast<size_t>(slot) < slots.size(); }

Slot& SlotAt(int16_t slot) {
    if (slot < 1 || slot > kSlotCount) Raise(ERR_BAD_FILE_NAME);
    if (!InTable(slot)) slots.resize(static_cast<size_t>(slot) + 1);
    return slots[static_cast<size_t>(slot)];
}

Slot& OpenSlot(int16_t slot, Mode mode) {
    Slot& s = SlotAt(slot);
    if (s.mode != mode) Raise(ERR_BAD_FILE_NAME);
    return s;
}

void Attach(int16_t slot, Mode mode, int fd, size_t bufferSize) {
    Slot& s = slots[static_cast<size_t>(slot)];
    s.mode = mode;
    s.fd = fd;
    if (s.capacity < bufferSize) {
        s.buffer = std::make_unique_for_overwrite<char[]>(bufferSize); // no need to clear it
        s.capacity = bufferSize;
    }
    s.begin = s.end = 0;
    s.atEnd = false;
}

// Answers the path the file was found or made at.
std::string Open(int16_t slot, std::string_view path, int flags, mode_t mode, Mode slotMode) {
    Slot& s = SlotAt(slot);
    if (s.mode != Mode::Closed) Raise(ERR_FILE_ALREADY_OPEN);
    const std::string linuxPath = MapPath(path);
    const int fd = ::open(linuxPath.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EISDIR) Raise(ERR_PATH_FILE_ACCESS);
        RaiseFromErrno(errno);
    }
    // Linux opens a folder for reading (for writing it answers EISDIR, seen
    // above); Windows refuses it.
    struct stat info {};
    const bool known = slotMode == Mode::Input && ::fstat(fd, &info) == 0;
    if (known && S_ISDIR(info.st_mode)) {
        ::close(fd);
        Raise(ERR_PATH_FILE_ACCESS);
    }
    if ((flags & O_CREAT) != 0) NoteCreated(linuxPath);
    // Reading a small file needs no more read-ahead than the file holds, plus
    // a byte to meet its end: a run then reads its small files without
    // taking 64 KiB of fresh memory for each.
    size_t bufferSize = kBufferSize;
    if (slotMode == Mode::Input && known && S_ISREG(info.st_mode) && info.st_size > 0 &&
        info.st_size < static_cast<off_t>(kBufferSize))
        bufferSize = static_cast<size_t>(info.st_size) + 1;
    Attach(slot, slotMode, fd, bufferSize);
    return linuxPath;
}

void WriteAll(int fd, const char* data, size_t count) {
    if (!WriteFully(fd, data, count)) RaiseFromErrno(errno, ERR_DEVICE_IO);
}

void Flush(Slot& s) {
    const size_t pending = s.end;
    s.end = 0;
    WriteAll(s.fd, s.buffer.get(), pending);
}

void Append(Slot& s, std::string_view bytes) {
    if (s.end + bytes.size() > kBufferSize) {
        Flush(s);
        if (bytes.size() >= kBufferSize) {
            WriteAll(s.fd, bytes.data(), bytes.size());
            return;
        }
    }
    std::copy(bytes.begin(), bytes.end(), s.buffer.get() + s.end);
    s.end += bytes.size();
}

// Refills the read-ahead; false when nothing more is to be had.
bool Refill(Slot& s) {
    if (s.atEnd) return false;
    s.begin = 0;
    s.end = 0;
    for (;;) {
        const ssize_t got = ::read(s.fd, s.buffer.get(), s.capacity);
        if (got > 0) {
            s.end = static_cast<size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) RaiseFromErrno(errno, ERR_DEVICE_IO);
        s.atEnd = true;
        return false;
    }
}

} // namespace

int16_t FreeFile() {
    for (int16_t slot = 1; slot <= kSlotCount; ++slot)
        if (!InTable(slot) || slots[static_cast<size_t>(slot)].mode == Mode::Closed) return slot;
    Raise(ERR_TOO_MANY_FILES);
}

void OpenForInput(int16_t slot, std::string_view path) { Open(slot, path, O_RDONLY, 0, Mode::Input); }

void OpenForOutput(int16_t slot, std::string_view path, bool ownerOnly) {
    Open(slot, path, O_WRONLY | O_CREAT | O_TRUNC, ownerOnly ? 0600 : 0666, Mode::Output);
    if (ownerOnly) ::fchmod(SlotAt(slot).fd, 0600); // an existing file keeps no wider mode
}

std::string OpenNewForBinary(int16_t slot, std::string_view path) {
    return Open(slot, path, O_WRONLY | O_CREAT | O_EXCL, 0600, Mode::Output);
}

bool LineInput(int16_t slot, std::string& line) {
    Slot& s = OpenSlot(slot, Mode::Input);
    line.clear();
    bool any = false;
    for (;;) {
        if (s.begin == s.end && !Refill(s)) return any;
        any = true;
        const char* start = s.buffer.get() + s.begin;
        const char* stop = s.buffer.get() + s.end;
        // The line end is the first CR or LF: memchr finds each far faster than a byte loop.
        const auto length = static_cast<size_t>(stop - start);
        const void* lf = std::memchr(start, '\n', length);
        const char* limit = lf != nullptr ? static_cast<const char*>(lf) : stop;
        const void* cr = std::memchr(start, '\r', static_cast<size_t>(limit - start));
        const char* p = cr != nullptr ? static_cast<const char*>(cr) : limit;
        line.append(start, p);
        if (p == stop) {
            s.begin = s.end;
            continue;
        }
        s.begin = static_cast<size_t>(p - s.buffer.get()) + 1;
        if (*p == '\r') {
            if (s.begin == s.end) Refill(s);
            if (s.begin < s.end && s.buffer[s.begin] == '\n') ++s.begin;
        }
        return true;
    }
}

void PrintLine(int16_t slot, std::string_view text) {
    Slot& s = OpenSlot(slot, Mode::Output);
    Append(s, text);
    Append(s, "\r\n");
}

void PutBytes(int16_t slot, std::string_view bytes) { Append(OpenSlot(slot, Mode::Output), bytes); }

void CloseSlot(int16_t slot) {
    if (!InTable(slot)) return;
    Slot& s = slots[static_cast<size_t>(slot)];
    if (s.mode == Mode::Closed) return;
    const bool output = s.mode == Mode::Output;
    const int fd = s.fd;
    s.mode = Mode::Closed;
    if (output && s.end > 0) {
        try {
            Flush(s); // still on s.fd
        } catch (...) {
            s.fd = -1;
            ::close(fd);
            throw;
        }
    }
    s.fd = -1;
    if (::close(fd) != 0 && output) RaiseFromErrno(errno, ERR_DEVICE_IO);
}

void CloseAll() {
    for (size_t slot = 1; slot < slots.size(); ++slot) CloseSlot(static_cast<int16_t>(slot));
}

} // namespace platform
