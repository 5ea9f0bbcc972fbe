// Writes a browser-shaped multipart/form-data body: two text fields and one
// file of SIZE bytes whose content is
//   random        pseudo-random bytes,
//   crlf          "\r\n" repeated,
//   nearboundary  "\r\n--" followed by the boundary with its last character
//                 changed, repeated (every run almost ends the file).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Used in every delimiter and in the printed CONTENT_TYPE, so the body and the header always
// agree; the nearboundary pattern is built from it as well.
constexpr const char* kBoundary = "----WebKitFormBoundaryq7Xb3MzT9kPa2LcV";

// Advances state by a fixed step on each call; with the seed of 42 set below, the random content
// is the same on every run.
uint64_t Next(uint64_t& state) { // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

bool Put(std::FILE* out, const std::string& text) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); }

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_upload_body random|crlf|nearboundary SIZE OUTPUT\n"
                             "prints the CONTENT_TYPE to use\n");
        return 2;
    }
    const std::string kind = argv[1];
    // A SIZE that is not a number reads as 0 and gives an empty file part.
    const uint64_t size = std::strtoull(argv[2], nullptr, 10);
    std::string pattern;
    if (kind == "crlf") {
        pattern = "\r\n";
    } else if (kind == "nearboundary") {
        pattern = std::string("\r\n--") + kBoundary;
        // The last character becomes 'x', or 'y' if it already is 'x', so each run stays one
        // character short of a real delimiter.
        pattern.back() = pattern.back() == 'x' ? 'y' : 'x';
    } else if (kind != "random") {
        std::fprintf(stderr, "unknown content %s\n", argv[1]);
        return 2;
    }
    // The x mode makes the open fail if OUTPUT already exists.
    std::FILE* out = std::fopen(argv[3], "wbx");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    const std::string b = std::string("--") + kBoundary + "\r\n";
    bool ok = Put(out, b + "Content-Disposition: form-data; name=\"user\"\r\n\r\nbob\r\n") &&
              Put(out, b + "Content-Disposition: form-data; name=\"comment\"\r\n\r\nnightly backup\r\n") &&
              Put(out, b + "Content-Disposition: form-data; name=\"upload\"; filename=\"C:\\data\\backup.bin\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n");
    std::vector<char> chunk(1 << 20);
    uint64_t state = 42;
    // phase carries over between chunks, so the pattern runs on unbroken across the 1 MiB chunk
    // edges.
    size_t phase = 0;
    for (uint64_t left = size; ok && left > 0;) {
        const size_t n = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
        if (pattern.empty()) {
            for (size_t i = 0; i < n; i += 8) {
                const uint64_t r = Next(state);
                // Each 64-bit value supplies eight bytes, low byte first; a final partial word is
                // cut off at n.
                for (size_t k = 0; k < 8 && i + k < n; ++k) chunk[i + k] = static_cast<char>((r >> (8 * k)) & 0xFF);
            }
        } else {
            for (size_t i = 0; i < n; ++i) {
                chunk[i] = pattern[phase];
                phase = (phase + 1) % pattern.size();
            }
        }
        ok = std::fwrite(chunk.data(), 1, n, out) == n;
        left -= n;
    }
    // The CRLF before the closing delimiter belongs to the delimiter, so the file holds exactly
    // SIZE bytes.
    ok = ok && Put(out, std::string("\r\n--") + kBoundary + "--\r\n");
    if (std::fclose(out) != 0 || !ok) {
        std::perror(argv[3]);
        return 1;
    }
    // Printed only after a complete write, for the caller to pass as CONTENT_TYPE.
    std::printf("multipart/form-data; boundary=%s\n", kBoundary);
    return 0;
}
