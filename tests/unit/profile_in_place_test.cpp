// Changes of several sections made in place (profile::EditProfileSectionsInPlace,
// only the changed sections read) against the same changes planned on the
// whole file (EditProfileSections): for the bytes of every profile case, the
// file they leave is the same byte for byte.
#include "platform/errors.h"
#include "profile/document.h"
#include "profile/profile.h"
#include "profile_cases.h"
#include "tests/support/scoped_drives.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace profile;

std::vector<std::pair<std::string, std::string>> CaseFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const profile_cases::ReadCase& c : profile_cases::ReadCases()) files.emplace_back(c.what, c.file);
    for (const profile_cases::WriteCase& c : profile_cases::WriteCases())
        if (c.before != "<none>") files.emplace_back(c.what, c.before);
    files.emplace_back("the last section without a line break", "[a]\r\nk=1\r\n[b]\r\nk=2");
    files.emplace_back("a name twice, in two cases", "[s]\r\nk=1\r\n[t]\r\n[S]\r\nk=2\r\n");
    files.emplace_back("sections side by side and apart", "; top\r\n[a]\r\n[b]\r\nk=1\r\n\r\n[c]\r\nx=1\r\n[d]\r\n\r\n[e]\r\nk=2");
    return files;
}

// The file after `edits` (each of a section the file has), made by `edit`; "threw" when refused.
template <class Edit>
std::string After(const testing_support::ScopedDrives& drives, const std::string& bytes, const std::vector<ProfileEdit>& edits,
                  Edit&& edit) {
    const std::string path = drives.Write("c/p.ini", bytes);
    try {
        edit("C:\\p.ini", [&](const Document*) { return edits; });
    } catch (const platform::Failure&) {
        return "threw";
    }
    return testing_support::ReadTextFile(path);
}

TEST(ProfileInPlace, ChangesOfSectionsInPlaceLeaveTheFileAsChangesOfTheWholeFile) {
    const testing_support::ScopedDrives drives;
    for (const auto& [what, bytes] : CaseFiles()) {
        const Document document{std::string(bytes)};
        std::vector<std::string> names;
        for (const Section& section : document.Sections())
            if (!section.name.empty() && document.FindSection(section.name) == &section) names.emplace_back(section.name);
        // Every section written; every other one removed and the rest written;
        // every third written, in reverse order. (Each is a durable write: few of them.)
        std::vector<ProfileEdit> writeAll, alternate, someReversed;
        for (size_t n = 0; n < names.size(); ++n) {
            writeAll.push_back({names[n], {{"k", "changed"}, {"added", "1"}}, false});
            if (n % 2 == 0) alternate.push_back({names[n], {}, true});
            else alternate.push_back({names[n], {{"k", "v" + std::to_string(n)}}, false});
            if (n % 3 == 1) someReversed.insert(someReversed.begin(), ProfileEdit{names[n], {{"added", "x"}}, false});
        }
        for (const std::vector<ProfileEdit>* edits : {&writeAll, &alternate, &someReversed}) {
            std::vector<std::string> sections;
            for (const ProfileEdit& edit : *edits) sections.push_back(edit.section);
            const std::string whole = After(drives, bytes, *edits, [](std::string_view file, const ProfileSectionsPlanner& plan) {
                EditProfileSections(file, plan);
            });
            const std::string inPlace = After(drives, bytes, *edits, [&](std::string_view file, const ProfileSectionsPlanner& plan) {
                EditProfileSectionsInPlace(file, sections, plan);
            });
            EXPECT_EQ(inPlace, whole) << what << ", " << edits->size() << " changes";
        }
    }
}

TEST(ProfileInPlace, OnlyTheSectionsReadMayChange) {
    const std::string bytes = "[a]\r\nk=1\r\n[b]\r\nk=2\r\n";
    const struct {
        std::vector<std::string> read;
        ProfileEdit edit;
    } cases[] = {
        {{"a"}, {"b", {{"k", "3"}}, false}},   // a section not read
        {{"a"}, {"new", {{"k", "3"}}, false}}, // a new one
        {{"a", "zz"}, {"zz", {}, true}},       // asked for, but the file lacks it
    };
    for (const auto& c : cases) {
        const testing_support::ScopedDrives drives;
        const std::string path = drives.Write("c/p.ini", bytes);
        EXPECT_THROW(EditProfileSectionsInPlace("C:\\p.ini", c.read, [&](const Document*) { return std::vector<ProfileEdit>{c.edit}; }),
                     platform::Failure)
            << c.edit.section;
        EXPECT_EQ(testing_support::ReadTextFile(path), bytes);
    }
    // What the planner sees: the sections asked for alone, each at its first section.
    const testing_support::ScopedDrives drives;
    const std::string path = drives.Write("c/p.ini", "[a]\r\nk=1\r\n[b]\r\nk=2\r\n[A]\r\nk=3\r\n[c]\r\n");
    std::string seen;
    EditProfileSectionsInPlace("C:\\p.ini", {"c", "A", "nothing"}, [&](const Document* current) {
        seen = current->Bytes();
        return std::vector<ProfileEdit>{};
    });
    EXPECT_EQ(seen, "\n[a]\r\nk=1\r\n[c]\r\n");
    // And the change of them, the file around them as it was.
    EXPECT_TRUE(EditProfileSectionsInPlace("C:\\p.ini", {"c", "A"}, [&](const Document*) {
        return std::vector<ProfileEdit>{{"c", {{"x", "1"}}, false}, {"A", {}, true}};
    }));
    EXPECT_EQ(testing_support::ReadTextFile(path), "[b]\r\nk=2\r\n[A]\r\nk=3\r\n[c]\r\nx=1\r\n");
}

} // namespace
