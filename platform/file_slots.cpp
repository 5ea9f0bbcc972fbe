#include "platform/file_slots.h"

#include "platform/errors.h"
#include "platform/raw_io.h"
#include "platform/temporary_files.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr int16_t kSlotCount = 255;
constexpr size_t kBufferSize = 1 << 16;

enum class Mode { Closed, Input, Output };

struct Slot {
    Mode mode = Mode::Closed;
    Handle handle = NoHandle;
    std::unique_ptr<char[]> buffer; // read-ahead (input) or pending bytes (output)
    size_t capacity = 0;            // bytes in buffer
    size_t begin = 0;               // input: next unread byte
    size_t end = 0;                 // input: bytes in buffer; output: bytes pending
    bool atEnd = false;
    int64_t size = -1;              // input: the file's length when opened (-1 when not a regular file)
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

// Gives the slot a buffer of at least `size` bytes; fresh memory only when it has none that large.
void Reserve(Slot& s, size_t size) {
    if (s.capacity >= size) return;
    s.buffer = std::make_unique_for_overwrite<char[]>(size); // no need to clear it
    s.capacity = size;
}

void Open(int16_t slot, std::string_view path, raw_io::Access access) {
    Slot& s = SlotAt(slot);
    if (s.mode != Mode::Closed) Raise(ERR_FILE_ALREADY_OPEN);
    const bool input = access == raw_io::Access::ReadExisting;
    // Output always takes the whole buffer: made before the file, so that no
    // file is made that the slot then cannot hold.
    if (!input) Reserve(s, kBufferSize);
    const raw_io::OpenedFile file = raw_io::Open(path, access);
    if (input) {
        // Reading a small file needs no more read-ahead than the file holds,
        // plus a byte to meet its end: a run then reads its small files
        // without taking 64 KiB of fresh memory for each.
        const size_t size = file.size > 0 && file.size < static_cast<int64_t>(kBufferSize)
                                ? static_cast<size_t>(file.size) + 1
                                : kBufferSize;
        try {
            Reserve(s, size);
        } catch (...) {
            (void)raw_io::Close(file.handle);
            throw;
        }
    }
    s.mode = input ? Mode::Input : Mode::Output;
    s.handle = file.handle;
    s.begin = s.end = 0;
    s.atEnd = false;
    s.size = input ? file.size : -1;
}

void WriteAll(Handle handle, const char* data, size_t count) {
    if (const raw_io::Transfer written = raw_io::WriteAll(handle, data, count); written.failure != 0)
        Raise(written.failure);
}

void Flush(Slot& s) {
    const size_t pending = s.end;
    s.end = 0;
    WriteAll(s.handle, s.buffer.get(), pending);
}

void Append(Slot& s, std::string_view bytes) {
    // Bytes that would fill the buffer go to the file as they are, after what is pending.
    if (bytes.size() >= kBufferSize) {
        if (s.end > 0) Flush(s);
        WriteAll(s.handle, bytes.data(), bytes.size());
        return;
    }
    if (s.end + bytes.size() > kBufferSize) Flush(s);
    std::copy(bytes.begin(), bytes.end(), s.buffer.get() + s.end);
    s.end += bytes.size();
}

// Refills the read-ahead; false when nothing more is to be had.
bool Refill(Slot& s) {
    if (s.atEnd) return false;
    s.begin = 0;
    s.end = 0;
    const raw_io::Transfer read = raw_io::Read(s.handle, s.buffer.get(), s.capacity);
    if (read.failure != 0) Raise(read.failure);
    if (read.count > 0) {
        s.end = read.count;
        return true;
    }
    s.atEnd = true;
    return false;
}

} // namespace

int16_t FreeFile() {
    for (int16_t slot = 1; slot <= kSlotCount; ++slot)
        if (!InTable(slot) || slots[static_cast<size_t>(slot)].mode == Mode::Closed) return slot;
    Raise(ERR_TOO_MANY_FILES);
}

void OpenForInput(int16_t slot, std::string_view path) { Open(slot, path, raw_io::Access::ReadExisting); }

int64_t InputSize(int16_t slot) { return OpenSlot(slot, Mode::Input).size; }

void OpenForOutput(int16_t slot, std::string_view path, bool ownerOnly) {
    Open(slot, path, ownerOnly ? raw_io::Access::CreateOrEmptyOwnerOnly : raw_io::Access::CreateOrEmpty);
}

void OpenNewForBinary(int16_t slot, std::string_view path) { Open(slot, path, raw_io::Access::CreateNew); }

void OpenNewTemporary(int16_t slot, std::string_view path) { Open(slot, path, raw_io::Access::CreateNewTemporary); }

void OpenOutputTemporary(int16_t slot, std::string_view path) {
    Open(slot, path, raw_io::Access::CreateOrEmptyTemporary);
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

size_t ReadBytes(int16_t slot, char* buffer, size_t capacity) {
    Slot& s = OpenSlot(slot, Mode::Input);
    if (s.begin < s.end) {
        const size_t count = std::min(capacity, s.end - s.begin);
        std::memcpy(buffer, s.buffer.get() + s.begin, count);
        s.begin += count;
        return count;
    }
    if (s.atEnd || capacity == 0) return 0;
    const raw_io::Transfer read = raw_io::Read(s.handle, buffer, capacity);
    if (read.failure != 0) Raise(read.failure);
    if (read.count == 0) s.atEnd = true;
    return read.count;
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
    const Handle handle = std::exchange(s.handle, NoHandle);
    s.mode = Mode::Closed;
    if (output && s.end > 0) {
        try {
            const size_t pending = std::exchange(s.end, 0);
            WriteAll(handle, s.buffer.get(), pending);
        } catch (...) {
            (void)raw_io::Close(handle);
            throw;
        }
    }
    if (const int32_t failure = raw_io::Close(handle); failure != 0 && output) Raise(failure);
}

void CloseAll() {
    for (size_t slot = 1; slot < slots.size(); ++slot) CloseSlot(static_cast<int16_t>(slot));
}

} // namespace platform
