// The profile functions on a large account file (100,000 accounts of 20
// keys, about 50 MB), against copying the same file: a whole run of the edit
// form (25 reads of one account) and of an update (one batch of 25 keys)
// should cost no more than a few copies. And one section found and read
// alone against parsing the file into a document, from memory and from the
// file, beside reading the file alone; and the section names.
#include "platform/errors.h"
#include "profile/profile.h"
#include "profile/document.h"
#include "profile/bytes.h"
#include "profile/section_read.h"
#include "profile/testing.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kKeys[] = {"Password", "Enable", "Group", "HomeDir", "LoginMesFile", "HideHidden", "RelPaths",
                             "AlwaysAllowLogin", "OneLoginPerIP", "RatiosEnable", "Ratios", "RatioUp", "RatioDown",
                             "RatiosCredit", "QuotaEnable", "QuotaMaxCurrent", "Access1", "Access2", "Access3",
                             "Access4", "Access5", "Access6", "Access7", "Access8", "Access9", "Access10"};
constexpr int kAccounts = 100000;
constexpr const char* kFile = "d:\\ftp\\morvane.ini";

char rootToRemove[64];

// The folder of the emulated drives, with the account file generated once.
const std::filesystem::path& Root() {
    static const std::filesystem::path root = [] {
        char pattern[] = "/var/tmp/profile_bench.XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        const std::filesystem::path path = pattern;
        std::filesystem::create_directories(path / "d" / "ftp");
        ::setenv("MORVANE_ROOT", pattern, 1);
        std::ofstream out(path / "d" / "ftp" / "morvane.ini", std::ios::binary);
        out << "; Morvane FTP server accounts\r\n[Global]\r\nPort=21\r\n\r\n";
        for (int user = 0; user < kAccounts; ++user) {
            const std::string name = "user" + std::to_string(user);
            std::string text = "[USER=" + name + "]\r\n";
            text += "Password=$1$salt$" + std::string(22, static_cast<char>('a' + user % 26)) + "\r\n";
            text += "Enable=YES\r\nGroup=users\r\nHomeDir=d:\\ftp\\home\\" + name + "\\\r\n";
            text += "LoginMesFile=d:\\ftp\\messages\\welcome.txt\r\nHideHidden=NO\r\nRelPaths=YES\r\nAlwaysAllowLogin=NO\r\nOneLoginPerIP=NO\r\n";
            text += "RatiosEnable=NO\r\nRatios=\r\nRatioUp=1\r\nRatioDown=3\r\nRatiosCredit=0\r\nQuotaEnable=NO\r\n";
            text += "QuotaMaxCurrent=0\r\nAccess1=d:\\ftp\\home\\" + name + "\\*=RWLDMK\r\n";
            text += "Access2=d:\\ftp\\pub\\*=RL\r\nAccess3=d:\\ftp\\incoming\\*=WL\r\nAccess4=d:\\ftp\\home\\" + name + "\\private\\*=RWLDMK\r\n\r\n";
            out << text;
        }
        out.close();
        // On disk before timing starts: no benchmark pays for the generator's writeback.
        const int fd = ::open((path / "d" / "ftp" / "morvane.ini").c_str(), O_RDONLY | O_CLOEXEC);
        ::fsync(fd);
        ::close(fd);
        std::snprintf(rootToRemove, sizeof rootToRemove, "%s", pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(rootToRemove, ignored);
        });
        return path;
    }();
    return root;
}

std::filesystem::path AccountFile() { return Root() / "d" / "ftp" / "morvane.ini"; }

// Bytes per second as file bytes, and the process's peak memory so far
// (run one benchmark alone with --benchmark_filter to read its own peak).
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(AccountFile())));
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(AccountFile())) / 1e6;
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// What cp does: read the file in large blocks and write a new one.
void CopyFile(bool sync) {
    const std::filesystem::path copy = Root() / "d" / "ftp" / "copy.ini";
    const int in = ::open(AccountFile().c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer(128 * 1024);
    for (ssize_t got; (got = ::read(in, buffer.data(), buffer.size())) > 0;)
        if (::write(out, buffer.data(), static_cast<size_t>(got)) != got) std::abort();
    if (sync) ::fsync(out);
    ::close(in);
    ::close(out);
}

void BM_CopyFile(benchmark::State& state) {
    Root();
    for (auto _ : state) CopyFile(false);
    SetBytes(state);
}
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond);

void BM_CopyFileAndSync(benchmark::State& state) {
    Root();
    for (auto _ : state) CopyFile(true);
    SetBytes(state);
}
BENCHMARK(BM_CopyFileAndSync)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
    std::ifstream in(AccountFile(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        const profile::Document document{std::string(bytes)};
        benchmark::DoNotOptimize(document.Sections().size());
    }
    SetBytes(state);
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// The edit form's run: the file read and parsed once, then the account's 25 keys.
void BM_EditFormReads(benchmark::State& state) {
    Root();
    for (auto _ : state) {
        profile::testing::ForgetCache();
        for (size_t key = 0; key < 25; ++key) {
            std::string value = profile::GetPrivateProfileStringA("USER=user50000", kKeys[key], "", 128, kFile);
            benchmark::DoNotOptimize(value);
        }
    }
    SetBytes(state);
}
BENCHMARK(BM_EditFormReads)->Unit(benchmark::kMillisecond);

// The update's run without a password: one batch of 25 keys, each value changed.
void BM_UpdateBatch(benchmark::State& state) {
    Root();
    int round = 0;
    for (auto _ : state) {
        profile::ProfileKeys keys;
        for (size_t key = 1; key < 26; ++key) keys.emplace_back(kKeys[key], "value" + std::to_string(round % 2));
        ++round;
        profile::WriteProfileKeys("USER=user50000", keys, kFile);
    }
    SetBytes(state);
}
BENCHMARK(BM_UpdateBatch)->Unit(benchmark::kMillisecond);

// ---- One section read alone, and the section names ------------------------

std::string FileBytes() {
    std::ifstream in(AccountFile(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The account's section found in one pass over the bytes in memory and parsed
// alone, against BM_ParseOnly. Argument: the account's number (how far into
// the file it stands).
void BM_SectionFromMemory(benchmark::State& state) {
    const std::string bytes = FileBytes();
    const std::string section = "USER=user" + std::to_string(state.range(0));
    for (auto _ : state) {
        profile::MemoryBytes memory(bytes);
        const std::unique_ptr<profile::Document> document = profile::ReadSectionAlone(memory, bytes.size(), section);
        if (document->FindSection(section) == nullptr) std::abort();
        benchmark::DoNotOptimize(document->Bytes().data());
    }
    SetBytes(state);
}
BENCHMARK(BM_SectionFromMemory)->Arg(50000)->Arg(99999)->Unit(benchmark::kMillisecond);

// The same from the file (one version opened and read at offsets), against
// BM_EditFormReads and BM_ReadFileInBlocks.
void BM_SectionFromFile(benchmark::State& state) {
    Root();
    const std::string section = "USER=user" + std::to_string(state.range(0));
    for (auto _ : state) {
        std::optional<profile::FileVersion> file = profile::FileVersion::Open(AccountFile().string());
        const std::unique_ptr<profile::Document> document = profile::ReadSectionAlone(*file, file->Size(), section);
        if (document->FindSection(section) == nullptr) std::abort();
        benchmark::DoNotOptimize(document->Bytes().data());
    }
    SetBytes(state);
}
BENCHMARK(BM_SectionFromFile)->Arg(50000)->Arg(99999)->Unit(benchmark::kMillisecond);

// The floor of a read from the file: reading every block and nothing else.
void BM_ReadFileInBlocks(benchmark::State& state) {
    Root();
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const int fd = ::open(AccountFile().c_str(), O_RDONLY | O_CLOEXEC);
        while (::read(fd, buffer.data(), buffer.size()) > 0) benchmark::DoNotOptimize(buffer.data());
        ::close(fd);
    }
    SetBytes(state);
}
BENCHMARK(BM_ReadFileInBlocks)->Arg(64 * 1024)->Arg(256 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

// A missing section: the whole file, every header looked at.
void BM_MissingSection(benchmark::State& state) {
    const std::string bytes = FileBytes();
    for (auto _ : state) {
        profile::MemoryBytes memory(bytes);
        const std::unique_ptr<profile::Document> document = profile::ReadSectionAlone(memory, bytes.size(), "USER=nobody");
        if (document->FindSection("USER=nobody") != nullptr) std::abort();
    }
    SetBytes(state);
}
BENCHMARK(BM_MissingSection)->Unit(benchmark::kMillisecond);

// Every section's name, read from the file in blocks, as the menu lists them.
void BM_SectionNames(benchmark::State& state) {
    Root();
    for (auto _ : state) {
        const profile::SectionNames names = profile::GetProfileSectionNames(kFile);
        if (names.Size() != kAccounts + 1) std::abort();
    }
    SetBytes(state);
}
BENCHMARK(BM_SectionNames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
