// Changes of several sections at once, and every section read in pieces,
// against the one-section plans and the whole document: for the bytes of
// every profile case, many changes planned together leave the file as the
// same changes planned one after the other do, and the sections read in
// pieces of any size are the document's, each name at its first section.
#include "platform/errors.h"
#include "profile/bytes.h"
#include "profile/document.h"
#include "profile/section_stream.h"
#include "profile_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace profile;
using namespace std::string_literals;

std::vector<std::pair<std::string, std::string>> CaseFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const profile_cases::ReadCase& c : profile_cases::ReadCases()) files.emplace_back(c.what, c.file);
    for (const profile_cases::WriteCase& c : profile_cases::WriteCases())
        files.emplace_back(c.what, c.before == "<none>" ? "" : c.before);
    files.emplace_back("the last section without a line break", "[a]\r\nk=1\r\n[b]\r\nk=2");
    files.emplace_back("a name twice, in two cases", "[s]\r\nk=1\r\n[t]\r\n[S]\r\nk=2\r\n");
    return files;
}

// The distinct names of a document's sections, each once, the nameless part's included.
std::vector<std::string> SectionNamesOf(const Document& document) {
    std::vector<std::string> names;
    for (const Section& section : document.Sections())
        if (document.FindSection(section.name) == &section) names.emplace_back(section.name);
    return names;
}

struct Change {
    std::string section;
    std::vector<std::pair<std::string, std::string>> keys;
    bool remove = false;
};

// The file after `changes` planned together, and after them planned one by one.
std::pair<std::string, std::string> Applied(const std::string& bytes, const std::vector<Change>& changes) {
    std::vector<std::vector<KeyWrite>> writes;
    std::vector<SectionChange> together;
    for (const Change& change : changes) {
        std::vector<KeyWrite>& keys = writes.emplace_back();
        for (const auto& [key, value] : change.keys) keys.push_back({key, value});
    }
    for (size_t n = 0; n < changes.size(); ++n) together.push_back({changes[n].section, writes[n], changes[n].remove});
    const Document whole{std::string(bytes)};
    const std::string planned = Render(whole, PlanChanges(whole, together));

    // Each step in the file's own line ending, which a step may leave no line to show.
    std::string oneByOne = bytes;
    for (size_t n = 0; n < changes.size(); ++n) {
        const Document document{std::string(oneByOne), whole.LineEnding()};
        oneByOne = Render(document, changes[n].remove ? PlanSectionRemoval(document, changes[n].section)
                                                       : PlanWrite(document, changes[n].section, writes[n]));
    }
    return {planned, oneByOne};
}

TEST(ProfileChanges, ManyChangesAtOnceLeaveWhatTheyLeaveOneAfterAnother) {
    for (const auto& [what, bytes] : CaseFiles()) {
        const Document document{std::string(bytes)};
        const std::vector<std::string> names = SectionNamesOf(document);
        // Every section written, two new ones among them; every other one
        // removed and the rest written; every one removed.
        std::vector<Change> writeAll{{"new one", {{"k", "n1"}}}};
        std::vector<Change> alternate;
        std::vector<Change> removeAll;
        for (size_t n = 0; n < names.size(); ++n) {
            writeAll.push_back({names[n], {{"k", "changed"}, {"added", "1"}}});
            if (n % 2 == 0) alternate.push_back({names[n], {}, true});
            else alternate.push_back({names[n], {{"k", "v" + std::to_string(n)}}});
            removeAll.push_back({names[n], {}, true});
        }
        writeAll.push_back({"new two", {{"a", "1"}, {"b", "2"}}});
        alternate.push_back({"new three", {{"x", "y"}}});
        removeAll.push_back({"new four", {{"k", "v"}}});
        for (const std::vector<Change>* changes : {&writeAll, &alternate, &removeAll}) {
            const auto [planned, oneByOne] = Applied(bytes, *changes);
            EXPECT_EQ(planned, oneByOne) << what << ", " << changes->size() << " changes";
        }
    }
}

TEST(ProfileChanges, TwoChangesOfOneSectionAreRefused) {
    const Document document{"[s]\r\nk=1\r\n[\xe4]\r\n"s};
    const std::vector<KeyWrite> keys{{"k", "2"}};
    const struct {
        std::vector<std::string_view> sections; // each changed in turn, the first removed
        bool refused;
    } cases[] = {
        {{"s", "S"}, true},
        {{"a", "s", "b", "c", "S"}, true},
        {{"new", "a", "NEW"}, true},
        {{"s", "a", "b"}, false},
        {{"\xe4", "\xc4"}, false}, // only A to Z are one letter in two cases
        {{"s", "s2", "s 2"}, false},
    };
    for (const auto& c : cases) {
        std::vector<SectionChange> changes;
        for (const std::string_view section : c.sections) changes.push_back({section, keys, changes.empty()});
        if (c.refused) {
            EXPECT_THROW(PlanChanges(document, changes), platform::Failure) << c.sections.back();
        } else {
            EXPECT_NO_THROW(PlanChanges(document, changes)) << c.sections.back();
        }
    }
}

TEST(ProfileSections, EachFirstSectionWithItsBytesWhateverThePieceSize) {
    for (const auto& [what, bytes] : CaseFiles()) {
        const Document document{std::string(bytes)};
        std::vector<std::pair<std::string, std::string>> expected;
        for (size_t n = 1; n < document.Sections().size(); ++n) {
            const Section& section = document.Sections()[n];
            if (!section.name.empty() && document.FindSection(section.name) == &section)
                expected.emplace_back(section.name, SectionText(document, section));
        }
        for (size_t piece = 1; piece <= bytes.size() + 1; ++piece) {
            std::vector<std::pair<std::string, std::string>> found;
            MemoryBytes file(bytes);
            ForEachSection(
                file, bytes.size(),
                [&](std::string_view name, std::string_view text) {
                    found.emplace_back(name, text);
                    return true;
                },
                piece);
            EXPECT_EQ(found, expected) << what << ", pieces of " << piece;
        }
    }
}

} // namespace
