// The profile functions between processes: the parse cache and concurrent writers.
#include "platform/errors.h"
#include "profile/profile.h"
#include "profile/document.h"
#include "profile/testing.h"
#include "platform/linux/file_versions_testing.h"
#include "profile_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace {

using profile::testing::ParseCount;

class ProfileCache : public ProfileFileTest {};
class ProfileConcurrency : public ProfileFileTest {};

// Runs `body` in a child process; true when it ended normally with status 0.
pid_t StartChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 1;
        try {
            status = body();
        } catch (...) {
            status = 2;
        }
        ::_exit(status);
    }
    return pid;
}

bool Succeeded(pid_t pid) {
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* const kKeys[] = {"Password", "Enable", "Group", "HomeDir", "LoginMesFile", "HideHidden", "RelPaths",
                             "AlwaysAllowLogin", "OneLoginPerIP", "RatiosEnable", "Ratios", "RatioUp", "RatioDown",
                             "RatiosCredit", "QuotaEnable", "QuotaMaxCurrent", "Access1", "Access2", "Access3",
                             "Access4", "Access5", "Access6", "Access7", "Access8", "Access9"};

TEST_F(ProfileCache, ARunOfReadsParsesTheFileOnce) {
    std::string file = "[Morvane]\r\nLocation=c:\\ftp\r\n";
    for (int user = 0; user < 50; ++user) {
        file += "[USER=u" + std::to_string(user) + "]\r\n";
        for (const char* key : kKeys) file += std::string(key) + "=" + key + std::to_string(user) + "\r\n";
    }
    Put(Disk(), file);
    const uint64_t before = ParseCount();
    for (const char* key : kKeys)
        EXPECT_EQ(profile::GetPrivateProfileStringA("USER=u7", key, "", 128, kFile), key + std::string("7"));
    EXPECT_EQ(profile::GetPrivateProfileStringA("USER=u49", "Access9", "", 128, kFile), "Access949");
    EXPECT_EQ(profile::GetPrivateProfileStringA("USER=none", "Enable", "d", 128, kFile), "d");
    EXPECT_EQ(ParseCount() - before, 1u);
}

// Accounts u0, u1, ... past the size above which a file is not parsed whole,
// then one whose last line has no line break.
std::string LargeAccountFile() {
    std::string file = "[Morvane]\r\nLocation=c:\\ftp\r\n";
    for (int user = 0; file.size() <= (size_t{1} << 20) + 4096; ++user) {
        file += "[USER=u" + std::to_string(user) + "]\r\n";
        for (const char* key : kKeys) file += std::string(key) + "=" + key + std::to_string(user) + "\r\n";
    }
    return file + "[USER=last]\nk = \"v\"";
}

// Past a size, the file is not parsed whole: each section read is found by one
// pass and then read alone, and its keys answer from that copy.
TEST_F(ProfileCache, ALargeFileIsReadOneSectionAtATime) {
    const std::string file = LargeAccountFile();
    Put(Disk(), file);
    const uint64_t before = ParseCount();
    for (const char* key : kKeys)
        EXPECT_EQ(profile::GetPrivateProfileStringA(" user=U7 ", key, "", 128, kFile), key + std::string("7"));
    EXPECT_EQ(ParseCount() - before, 1u);
    EXPECT_EQ(profile::GetPrivateProfileStringA("USER=last", "K", "", 128, kFile), "v");
    EXPECT_EQ(profile::GetPrivateProfileStringA("USER=none", "Enable", "d", 128, kFile), "d");
    EXPECT_EQ(profile::GetPrivateProfileStringA("Morvane", "Location", "", 5, kFile), "c:\\f");
    const std::optional<profile::ProfileSectionCopy> copy = profile::GetProfileSection("user=u1", kFile);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->name, "USER=u1");
    std::string text = "[USER=u1]\r\n";
    for (const char* key : kKeys) text.append(key).append("=").append(key).append("1\r\n");
    EXPECT_EQ(copy->text, text);

    // Changed by another process: read again.
    ASSERT_TRUE(Succeeded(StartChild([] { return profile::WritePrivateProfileStringA("USER=u7", "Enable", "x", kFile) ? 0 : 1; })));
    EXPECT_EQ(profile::GetPrivateProfileStringA("USER=u7", "Enable", "", 128, kFile), "x");
    // Only that value changed; a new key goes after the section's last line,
    // a new section to the end, the file's own line ending after its last line.
    const std::string edited = std::string(file).replace(file.find("Enable=Enable7\r\n"), 14, "Enable=x");
    EXPECT_EQ(Get(Disk()), edited);
    ASSERT_TRUE(profile::WritePrivateProfileStringA("USER=u7", "New", "1", kFile));
    ASSERT_TRUE(profile::WritePrivateProfileStringA("USER=added", "k", " v", kFile));
    ASSERT_TRUE(profile::WritePrivateProfileStringA("USER=u7", "Group", "Group7", kFile)); // unchanged
    std::string expected = edited;
    expected.insert(expected.find("[USER=u8]"), "New=1\r\n");
    expected += "\r\n[USER=added]\r\nk=v\r\n";
    EXPECT_EQ(Get(Disk()), expected);
    // A write that fails at any step, the copy of the unchanged stretches
    // included, leaves the file as it was.
    using platform::file_versions_testing::WriteStep;
    for (const WriteStep step : {WriteStep::CreateTemporary, WriteStep::Write, WriteStep::Sync, WriteStep::Rename}) {
        platform::file_versions_testing::FailNextWriteAt(step, ENOSPC);
        EXPECT_FALSE(profile::WritePrivateProfileStringA("USER=u9", "Enable", "y", kFile));
        EXPECT_EQ(Get(Disk()), expected);
    }
    EXPECT_EQ(profile::GetPrivateProfileStringA("USER=u7", "Group", "", 128, kFile), "Group7");
}

// A change planned from what the file holds (EditProfile) and a removal of a
// section, on a file past that size: the planner is shown the section alone,
// and the file becomes what the whole file's document plans.
TEST_F(ProfileCache, ALargeFileIsChangedFromTheChangedSectionAlone) {
    const std::string file = LargeAccountFile();
    Put(Disk(), file);
        // What the whole file's document plans, step by step.
    std::string expected = file;
    const auto plannedWhole = [&](const std::function<profile::Splice(const profile::Document&)>& plan) {
        const profile::Document whole{std::string(expected)};
        expected = profile::Render(whole, plan(whole));
    };

    size_t shown = 0;
    const profile::Document* planned = nullptr;
    const profile::Document* hooked = nullptr;
    EXPECT_TRUE(profile::EditProfile(
        kFile, " user=U7 ",
        [&](const profile::Document* current) -> std::optional<profile::ProfileEdit> {
            planned = current;
            shown = current->Bytes().size();
            const profile::Section* section = current->FindSection("USER=u7");
            if (section == nullptr) return std::nullopt;
            EXPECT_EQ(current->FindKey(*section, "Group")->value, "Group7");
            return profile::ProfileEdit{"USER=u7", {{"Group", "changed"}, {"New", "1"}}, false};
        },
        [&](const profile::ProfileCommit& commit) { hooked = commit.current; }));
    EXPECT_LT(shown, size_t{4096}) << "the planner was shown more than the section";
    EXPECT_EQ(hooked, planned);
    const std::vector<profile::KeyWrite> writes{{"Group", "changed"}, {"New", "1"}};
    plannedWhole([&](const profile::Document& d) { return profile::PlanWrite(d, "USER=u7", writes); });
    EXPECT_EQ(Get(Disk()), expected);

    for (const char* section : {"USER=u8", "USER=last", "Morvane"}) {
        EXPECT_TRUE(profile::DeleteProfileSection(section, kFile)) << section;
        plannedWhole([&](const profile::Document& d) { return profile::PlanSectionRemoval(d, section); });
        EXPECT_EQ(Get(Disk()), expected) << section;
    }
    EXPECT_FALSE(profile::DeleteProfileSection("USER=last", kFile)) << "removed already";
    // An account added through a planner that saw no such section.
    EXPECT_TRUE(profile::EditProfile(kFile, "USER=added", [](const profile::Document* current) {
        EXPECT_EQ(current->FindSection("USER=added"), nullptr);
        return std::optional<profile::ProfileEdit>(profile::ProfileEdit{"USER=added", {{"k", "v"}}, false});
    }));
    plannedWhole([&](const profile::Document& d) { return profile::PlanWrite(d, "USER=added", std::vector<profile::KeyWrite>{{"k", "v"}}); });
    EXPECT_EQ(Get(Disk()), expected);

    // A planner may change only the section it was shown; a removal that
    // fails at any step leaves the file as it was.
    EXPECT_EQ(FailureOf([&] {
                  profile::EditProfile(kFile, "USER=u9", [](const profile::Document*) {
                      return std::optional<profile::ProfileEdit>(profile::ProfileEdit{"USER=u10", {}, true});
                  });
              }).number,
              platform::ERR_INVALID_ARGUMENT);
    using platform::file_versions_testing::WriteStep;
    for (const WriteStep step : {WriteStep::CreateTemporary, WriteStep::Write, WriteStep::Sync, WriteStep::Rename}) {
        platform::file_versions_testing::FailNextWriteAt(step, ENOSPC);
        EXPECT_EQ(FailureOf([&] { profile::DeleteProfileSection("USER=u9", kFile); }).number, platform::ERR_DISK_FULL);
        EXPECT_EQ(Get(Disk()), expected);
    }
}

TEST_F(ProfileCache, AFileChangedByAnotherProcessIsReadAgain) {
    Put(Disk(), "[s]\r\nk=1\r\n");
    EXPECT_EQ(profile::GetPrivateProfileStringA("s", "k", "", 128, kFile), "1");

    // Replaced by another writer, same size.
    ASSERT_TRUE(Succeeded(StartChild([] { return profile::WritePrivateProfileStringA("s", "k", "2", kFile) ? 0 : 1; })));
    EXPECT_EQ(profile::GetPrivateProfileStringA("s", "k", "", 128, kFile), "2");

    // Rewritten in place by another program, other size.
    ASSERT_TRUE(Succeeded(StartChild([this] {
        Put(Disk(), "[s]\r\nk=333\r\n");
        return 0;
    })));
    EXPECT_EQ(profile::GetPrivateProfileStringA("s", "k", "", 128, kFile), "333");

    // Removed.
    std::filesystem::remove(Disk());
    EXPECT_EQ(profile::GetPrivateProfileStringA("s", "k", "gone", 128, kFile), "gone");

    // Our own writes are seen by our next read.
    EXPECT_TRUE(profile::WritePrivateProfileStringA("s", "k", "4", kFile));
    EXPECT_EQ(profile::GetPrivateProfileStringA("s", "k", "", 128, kFile), "4");
    EXPECT_TRUE(profile::WritePrivateProfileStringA("s", "k", "5", kFile));
    EXPECT_EQ(profile::GetPrivateProfileStringA("s", "k", "", 128, kFile), "5");
}

TEST_F(ProfileConcurrency, WritersAtOnceLoseNothingAndEachBatchIsWhole) {
    constexpr int kOwnWriters = 3;
    constexpr int kSharedWriters = 3;
    constexpr int kRounds = 15;
    const char* const batchKeys[] = {"Enable", "Group", "HomeDir", "Access1", "Access2"};
    Put(Disk(), "; accounts\r\n[USER=shared]\r\nEnable=YES\r\n");

    auto batch = [&](const std::string& stamp) {
        profile::ProfileKeys keys;
        for (const char* key : batchKeys) keys.emplace_back(key, stamp);
        return keys;
    };
    // The values of the batch keys of `section` in a snapshot of the file; all equal when the batch landed whole.
    auto wholeBatch = [&](const profile::Document& document, const std::string& section) {
        const profile::Section* found = document.FindSection(section);
        if (found == nullptr) return true; // not written yet
        std::string first;
        for (const char* key : batchKeys) {
            const auto line = document.FindKey(*found, key);
            const std::string value = line ? std::string(line->value) : "<none>";
            if (key == batchKeys[0]) first = value;
            else if (value != first && first != "YES") return false;
        }
        return true;
    };

    std::vector<pid_t> children;
    for (int writer = 0; writer < kOwnWriters + kSharedWriters; ++writer) {
        children.push_back(StartChild([&, writer] {
            const bool shared = writer >= kOwnWriters;
            const std::string section = shared ? "USER=shared" : "USER=own" + std::to_string(writer);
            for (int round = 0; round < kRounds; ++round)
                profile::WriteProfileKeys(section, batch(std::to_string(writer) + "-" + std::to_string(round)), kFile);
            return 0;
        }));
    }
    // A reader meanwhile: every snapshot is a whole file with whole batches.
    children.push_back(StartChild([&] {
        for (int look = 0; look < 200; ++look) {
            const profile::Document document(Get(Disk()));
            if (document.Bytes().rfind("; accounts\r\n", 0) != 0) return 3;
            if (!wholeBatch(document, "USER=shared")) return 4;
            for (int writer = 0; writer < kOwnWriters; ++writer)
                if (!wholeBatch(document, "USER=own" + std::to_string(writer))) return 5;
        }
        return 0;
    }));
    for (pid_t child : children) EXPECT_TRUE(Succeeded(child));

    const std::string content = Get(Disk());
    const profile::Document document(content);
    for (int writer = 0; writer < kOwnWriters; ++writer) {
        const std::string section = "USER=own" + std::to_string(writer);
        for (const char* key : batchKeys)
            EXPECT_EQ(profile::GetPrivateProfileStringA(section, key, "", 128, kFile),
                      std::to_string(writer) + "-" + std::to_string(kRounds - 1));
    }
    // One header per section: no writer appended a section that another had just added.
    size_t headers = 0;
    for (size_t at = content.find("\r\n["); at != std::string::npos; at = content.find("\r\n[", at + 1)) ++headers;
    EXPECT_EQ(headers, 1u + kOwnWriters);
    EXPECT_TRUE(wholeBatch(document, "USER=shared"));
    const std::string last = profile::GetPrivateProfileStringA("USER=shared", "Enable", "", 128, kFile);
    EXPECT_TRUE(last.ends_with("-" + std::to_string(kRounds - 1))) << last;
    EXPECT_EQ(FolderListing(), "morvane.ini\nmorvane.ini.lock\n");
}

} // namespace
