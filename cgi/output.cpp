/*
 * Gathers every byte of the response in run.pendingOutput and hands it to StdOut through
 * platform::WriteFile, either once 64 KiB are pending or when FlushOutput is called. HoldOutput
 * turns off the size flush, so a page builds up whole; DropHeldOutput can then discard it along
 * with the header flag, and ReleaseOutput writes it. SendHeader and SendResponseHeader share
 * run.HeaderSent, so whichever runs first writes the run's only header.
 */
#include "cgi/output.h"

#include "cgi/error_page.h"
#include "cgi/request.h"
#include "cgi/run_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstdio>

namespace cgi {
namespace {
// With output not held, a send that brings the pending text to this size or more writes it all:
// 65,000 pending plus a 600-byte line makes 65,600, which is at least 65,536, so it flushes.
constexpr size_t kFlushThreshold = 1 << 16;
} // namespace

void FlushOutput() {
    std::string& pending = run.pendingOutput;
    platform::WriteFile(StdOut, pending.data(), pending.size());
    // The buffer is emptied whatever the write did, so no byte is ever handed over twice.
    pending.clear();
}

void HoldOutput() {
    // Output sent before holding is written first, so DropHeldOutput can discard only what came
    // after.
    FlushOutput();
    run.outputHeld = true;
}

void ReleaseOutput() {
    run.outputHeld = false;
    FlushOutput();
}

bool DropHeldOutput() {
    if (!run.outputHeld) return false;
    run.pendingOutput.clear();
    // The held header was never written, so clearing the flag lets the error page write a header
    // of its own.
    run.HeaderSent = false;
    return true;
}

void SendB(std::string_view text) {
    Guarded("SendB", [&] {
        run.pendingOutput.append(text);
        if (!run.outputHeld && run.pendingOutput.size() >= kFlushThreshold) FlushOutput();
    });
}

void Send(std::string_view text) {
    Guarded("Send", [&] {
        run.pendingOutput.append(text);
        run.pendingOutput.append("\r\n");
        if (!run.outputHeld && run.pendingOutput.size() >= kFlushThreshold) FlushOutput();
    });
}

void SendHeader() {
    Guarded("SendHeader", [] {
        if (HeaderSent) return;
        Send("Content-type: text/html");
        Send("");
        run.HeaderSent = true;
    });
}

void SendResponseHeader(std::string_view contentType, std::span<const std::string_view> fields) {
    Guarded("SendResponseHeader", [&] {
        if (HeaderSent) return;
        // A line break in a value would start a header line of its own (or
        // the body); the lines are checked before any is written.
        const auto breaks = [](std::string_view line) {
            // The length 3 keeps the NUL inside the view; the bare literal would end at it.
            return line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
        };
        if (breaks(contentType) || std::any_of(fields.begin(), fields.end(), breaks))
            platform::Raise(platform::ERR_INVALID_ARGUMENT);
        std::string header = "Content-Type: ";
        header += contentType;
        header += "\r\n";
        for (const std::string_view field : fields) {
            header += field;
            header += "\r\n";
        }
        header += "\r\n"; // the empty line that ends the header
        // SendB rather than Send, because every line already ends in CR LF.
        SendB(header);
        run.HeaderSent = true;
    });
}

std::string WebDate() {
    return Guarded("WebDate", [] {
        static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const platform::SystemTime now = platform::GetSystemTime();
        // These values index the name tables below, so a value out of range is refused before any
        // lookup.
        if (now.month < 1 || now.month > 12 || now.dayOfWeek > 6) platform::Raise(platform::ERR_INVALID_ARGUMENT);
        // The date is 29 characters, for example "Sun, 06 Nov 1994 08:49:37 GMT", so 40 leaves
        // room for the terminator.
        char text[40];
        std::snprintf(text, sizeof text, "%s, %02u %s %04u %02u:%02u:%02u GMT", kDays[now.dayOfWeek],
                      unsigned{now.day}, kMonths[now.month - 1], unsigned{now.year}, unsigned{now.hour},
                      unsigned{now.minute}, unsigned{now.second});
        return std::string(text);
    });
}

} // namespace cgi
