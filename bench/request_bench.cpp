// Routine benchmarks of the request layer, each beside a floor: the plainest
// C-style loop that does the same work, written here so that both run on the
// same machine in the same conditions.
#include "bench/tools/urlencoded_floor.h"
#include "cgi/form_fields.h"
#include "cgi/run.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// "f0=v0x%41&f1=v1x%41&..." with `count` distinct names.
std::string DistinctFields(int count) {
    // Builds fieldN=value+N%21 for N from 0 to count-1, joined by '&'; count 2 gives
    // field0=value+0%21&field1=value+1%21, and count 0 gives an empty string.
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += '&';
        text += "field" + std::to_string(i) + "=value+" + std::to_string(i) + "%21";
    }
    return text;
}

// Distinct fields up to about `bytes` characters.
std::string DistinctFieldsOfSize(size_t bytes) {
    std::string text;
    // Stops only once the size reaches `bytes`, so the text can run past it by up to one pair;
    // every name stays distinct.
    for (int i = 0; text.size() < bytes; ++i) {
        if (i > 0) text += '&';
        text += "field" + std::to_string(i) + "=value+" + std::to_string(i) + "%21";
    }
    return text;
}

// One name over and over: every pair after the first is merged into one entry.
std::string RepeatedField(size_t bytes) {
    std::string text;
    // Pairs read name=v0&name=v1&...; the loop ends at the first pair that brings the size to
    // `bytes` or more.
    for (int i = 0; text.size() < bytes; ++i) {
        if (i > 0) text += '&';
        text += "name=v" + std::to_string(i);
    }
    return text;
}

// About `bytes` characters of %XX escapes, every byte value in turn, both cases of hex digit.
std::string Escapes(size_t bytes) {
    static constexpr char kUpper[] = "0123456789ABCDEF";
    static constexpr char kLower[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes);
    // Adds whole escapes only while all three characters fit, so the text never exceeds `bytes`.
    // For 1 << 20 that is 349525 escapes, or 1048575 characters, with the byte value cycling every
    // 256 escapes.
    for (size_t i = 0; text.size() + 3 <= bytes; ++i) {
        const auto byte = static_cast<unsigned>(i % 256);
        // Even positions use upper-case digits and odd ones lower-case, so both cases reach the
        // decoder: i = 10 gives %0A, and i = 173 gives %ad.
        const char* hex = (i & 1) != 0 ? kLower : kUpper;
        text += '%';
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

// ---- Floors -------------------------------------------------------------

using urlencoded_floor::FillHexTable;
using urlencoded_floor::Fnv;
using urlencoded_floor::PlainDecode;

// A linear url-encoded decoder in plain C that copies its fields out: names
// in an open-addressing hash table (to merge repeated names), every name and
// value in its own malloc'd block, all freed at the end.
struct FloorField {
    char* name;
    size_t nameLength;
    char* value;
    size_t valueLength;
};

// Returns the number of distinct names, or -1 when a pair has no '=' (an empty pair between two
// '&' counts) or a value has a bad escape. Pairs with an empty value are skipped entirely, and
// every block is freed before returning either way.
long FloorParse(const char* text, size_t length) {
    size_t capacity = 64;
    size_t count = 0;
    auto* fields = static_cast<FloorField*>(std::malloc(capacity * sizeof(FloorField)));
    size_t buckets = 64;
    auto* table = static_cast<long*>(std::malloc(buckets * sizeof(long)));
    // Setting each byte to 0xFF makes every long -1, the mark of a free bucket; the table holds
    // indexes into `fields`.
    std::memset(table, -1, buckets * sizeof(long));
    const char* p = text;
    const char* end = text + length;
    long failed = 0;
    while (p < end) {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p)));
        const char* pairEnd = amp != nullptr ? amp : end;
        const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(pairEnd - p)));
        if (eq == nullptr) {
            failed = 1;
            break;
        }
        if (eq + 1 < pairEnd) {
            const size_t nameLength = static_cast<size_t>(eq - p);
            const size_t rawLength = static_cast<size_t>(pairEnd - eq - 1);
            // One byte more than the raw value, which is enough because decoding never lengthens
            // it.
            char* value = static_cast<char*>(std::malloc(rawLength + 1));
            const long valueLength = PlainDecode(eq + 1, rawLength, value);
            if (valueLength < 0) {
                std::free(value);
                failed = 1;
                break;
            }
            // buckets stays a power of two, so masking with buckets - 1 wraps the slot. Probing
            // walks forward until it finds a free bucket or the same name.
            size_t slot = Fnv(p, nameLength) & (buckets - 1);
            while (table[slot] >= 0 && (fields[table[slot]].nameLength != nameLength ||
                                        std::memcmp(fields[table[slot]].name, p, nameLength) != 0))
                slot = (slot + 1) & (buckets - 1);
            if (table[slot] >= 0) {
                FloorField& f = fields[table[slot]];
                // A repeated name appends a comma and its new value to the first field's value,
                // and the new value's own block is then freed.
                f.value = static_cast<char*>(std::realloc(f.value, f.valueLength + static_cast<size_t>(valueLength) + 4));
                f.value[f.valueLength] = ',';
                std::memcpy(f.value + f.valueLength + 1, value, static_cast<size_t>(valueLength));
                f.valueLength += static_cast<size_t>(valueLength) + 1;
                std::free(value);
            } else {
                if (count == capacity) {
                    capacity *= 2;
                    fields = static_cast<FloorField*>(std::realloc(fields, capacity * sizeof(FloorField)));
                }
                char* name = static_cast<char*>(std::malloc(nameLength + 1));
                std::memcpy(name, p, nameLength);
                fields[count] = FloorField{name, nameLength, value, static_cast<size_t>(valueLength)};
                table[slot] = static_cast<long>(count);
                ++count;
                // Keeps the table at most half full: the 33rd distinct name makes 66 > 64, so the
                // table grows to 256 buckets and every name is hashed into it again.
                if (count * 2 > buckets) {
                    std::free(table);
                    buckets *= 4;
                    table = static_cast<long*>(std::malloc(buckets * sizeof(long)));
                    std::memset(table, -1, buckets * sizeof(long));
                    for (size_t i = 0; i < count; ++i) {
                        size_t s = Fnv(fields[i].name, fields[i].nameLength) & (buckets - 1);
                        while (table[s] >= 0) s = (s + 1) & (buckets - 1);
                        table[s] = static_cast<long>(i);
                    }
                }
            }
        }
        // After the last pair this moves p past end, which ends the loop.
        p = pairEnd + 1;
    }
    for (size_t i = 0; i < count; ++i) {
        std::free(fields[i].name);
        std::free(fields[i].value);
    }
    std::free(fields);
    std::free(table);
    return failed != 0 ? -1 : static_cast<long>(count);
}

// ---- ParseQueryString ---------------------------------------------------

// Parses `text` into an emptied table on every iteration.
void ParseEveryIteration(benchmark::State& state, const std::string& text) {
    // ResetRun comes before each parse so that every iteration fills an empty table rather than
    // adding to what the last iteration left.
    for (auto _ : state) {
        cgi::ResetRun();
        cgi::ParseQueryString(text);
        // Reading the count keeps the parse from being optimized away.
        benchmark::DoNotOptimize(cgi::FormFields.Count());
    }
    // Reset once more so the last iteration's fields do not outlive this benchmark.
    cgi::ResetRun();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ParseQueryString_30000Fields(benchmark::State& state) {
    const std::string text = DistinctFields(30000);
    ParseEveryIteration(state, text);
}
BENCHMARK(BM_ParseQueryString_30000Fields)->Unit(benchmark::kMillisecond);

void BM_LinearFloor_30000Fields(benchmark::State& state) {
    // The hex table must be filled before any decode; if it is left unfilled, every lookup gives
    // zero.
    FillHexTable();
    const std::string text = DistinctFields(30000);
    for (auto _ : state) benchmark::DoNotOptimize(FloorParse(text.data(), text.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LinearFloor_30000Fields)->Unit(benchmark::kMillisecond);

// The floor of the whole-process benchmark: decoded in place, nothing copied or grown.
void BM_LeanFloor_30000Fields(benchmark::State& state) {
    FillHexTable();
    const std::string text = DistinctFields(30000);
    std::string copy;
    for (auto _ : state) {
        // LeanDecode overwrites its input, so each iteration decodes a fresh copy. Decoding the
        // same buffer again would find each %21 already turned into a single character.
        copy = text;
        benchmark::DoNotOptimize(urlencoded_floor::LeanDecode(copy.data(), copy.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LeanFloor_30000Fields)->Unit(benchmark::kMillisecond);

// Doubling the input: the time per byte should stay level.
void BM_ParseQueryString_DistinctBytes(benchmark::State& state) {
    // range(0) is the byte size; Range(60000, 480000) with multiplier 2 runs 60000, 120000, 240000
    // and 480000.
    const std::string text = DistinctFieldsOfSize(static_cast<size_t>(state.range(0)));
    ParseEveryIteration(state, text);
    // Passing the byte count lets Complexity() fit the time against the input size.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseQueryString_DistinctBytes)
    ->RangeMultiplier(2)
    ->Range(60000, 480000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

void BM_ParseQueryString_RepeatedNameBytes(benchmark::State& state) {
    // Uses the same sizes as the distinct case but a single name, so comparing the two shows how
    // repeated names change the cost per byte.
    const std::string text = RepeatedField(static_cast<size_t>(state.range(0)));
    ParseEveryIteration(state, text);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseQueryString_RepeatedNameBytes)
    ->RangeMultiplier(2)
    ->Range(60000, 480000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

// ---- Unescape -----------------------------------------------------------

void BM_Unescape_1MiB(benchmark::State& state) {
    const std::string text = Escapes(1 << 20);
    // Only the decode is timed; the input is built once, outside the loop.
    for (auto _ : state) benchmark::DoNotOptimize(cgi::Unescape(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Unescape_1MiB)->Unit(benchmark::kMicrosecond);

void BM_PlainDecodeLoop_1MiB(benchmark::State& state) {
    FillHexTable();
    const std::string text = Escapes(1 << 20);
    for (auto _ : state) {
        // A fresh result each time, as Unescape returns one.
        char* out = static_cast<char*>(std::malloc(text.size()));
        benchmark::DoNotOptimize(PlainDecode(text.data(), text.size(), out));
        // Marks the buffer as used so that the writes into it are kept.
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PlainDecodeLoop_1MiB)->Unit(benchmark::kMicrosecond);

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
