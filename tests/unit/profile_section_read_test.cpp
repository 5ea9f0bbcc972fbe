// A section read alone against the document of the whole file: for the bytes
// of every profile case, each of its sections (and a name it lacks) read
// alone answers every key read and gives the same section text as the whole
// file's document, so that what a line means stays decided in one place.
#include "profile/document.h"
#include "profile/section_read.h"
#include "profile_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace profile;
using namespace std::string_literals;

struct CaseFile {
    std::string what;
    std::string bytes;
    std::string section;
    std::vector<std::string> keys;
};

std::vector<CaseFile> CaseFiles() {
    std::vector<CaseFile> files;
    for (const profile_cases::ReadCase& c : profile_cases::ReadCases()) files.push_back({c.what, c.file, c.section, {c.key}});
    for (const profile_cases::WriteCase& c : profile_cases::WriteCases()) {
        CaseFile file{c.what, c.before == "<none>" ? "" : c.before, c.section, {}};
        for (const auto& [key, value] : c.keys) file.keys.push_back(key);
        files.push_back(file);
    }
    // A section whose first line starts as a file's byte-order mark does, and
    // one that runs to the end of the file without a line break.
    files.push_back({"byte-order mark bytes inside a section", "[s]\r\n\xEF\xBB\xBFk=1\r\nk=2\r\n[t]\r\nk=3", "s", {"k", "\xEF\xBB\xBFk"}});
    files.push_back({"first of duplicate sections", "[s]\r\nk=1\r\n[S]\r\nk=2\r\nj=3\r\n", "S", {"k", "j"}});
    return files;
}

// The sections each case file is tried with: the case's own, the nameless
// part, one the file lacks, and every section the file has.
std::vector<std::string> SectionsTried(const CaseFile& file, const Document& whole) {
    std::vector<std::string> names{file.section, "", "absent section"};
    for (const Section& section : whole.Sections()) names.emplace_back(section.name);
    return names;
}

// The keys each section is tried with: the case's own and one no file holds.
std::vector<std::string> KeysTried(const CaseFile& file) {
    std::vector<std::string> keys = file.keys;
    keys.emplace_back("absent-key");
    return keys;
}

std::string Described(const Document& document, const Section* section, std::string_view key) {
    if (section == nullptr) return "no section";
    const std::optional<KeyLine> line = document.FindKey(*section, key);
    if (!line) return "no key";
    return line->hasEquals ? "value \"" + std::string(line->value) + "\"" : "no =";
}

TEST(ProfileSectionRead, ASectionReadAloneAnswersAsTheWholeFile) {
    for (const CaseFile& file : CaseFiles()) {
        const Document whole{std::string(file.bytes)};
        const std::vector<std::string> names = SectionsTried(file, whole);
        const std::vector<std::string> keys = KeysTried(file);
        for (const std::string& name : names) {
            const std::string_view wanted = StripBlanks(name);
            MemoryBytes bytes(file.bytes);
            const std::unique_ptr<Document> alone = ReadSectionAlone(bytes, file.bytes.size(), wanted);
            const Section* expected = whole.FindSection(wanted);
            const Section* found = alone->FindSection(wanted);
            ASSERT_EQ(found != nullptr, expected != nullptr) << file.what << ", section \"" << name << "\"";
            for (const std::string& key : keys)
                EXPECT_EQ(Described(*alone, found, StripBlanks(key)), Described(whole, expected, StripBlanks(key)))
                    << file.what << ", section \"" << name << "\", key \"" << key << "\"";
            if (found != nullptr && !wanted.empty()) {
                EXPECT_EQ(found->name, expected->name) << file.what;
                EXPECT_EQ(SectionText(*alone, *found), SectionText(whole, *expected)) << file.what << ", section \"" << name << "\"";
            }
        }
    }
}

// The new bytes of a plan.
std::string Rendered(std::string_view bytes, const Splice& splice) {
    std::string out;
    for (const Splice::Piece& piece : splice.pieces)
        out.append((piece.fromText ? std::string_view(splice.text) : bytes).substr(piece.offset, piece.length));
    return out;
}

TEST(ProfileSectionRead, AWriteFromTheSectionAlonePlansWhatTheWholeDocumentPlans) {
    for (const CaseFile& file : CaseFiles()) {
        const Document whole{std::string(file.bytes)};
        const std::vector<std::string> names = SectionsTried(file, whole);
        const std::vector<std::string> keys = KeysTried(file);
        for (const std::string& name : names) {
            // Each key alone, and all of them at once, to a new value and to the value the key has.
            std::vector<std::vector<KeyWrite>> writes;
            std::vector<KeyWrite> all;
            for (const std::string& key : keys) {
                writes.push_back({{StripBlanks(key), "new"}});
                all.push_back({StripBlanks(key), "new"});
                const Section* section = whole.FindSection(StripBlanks(name));
                const std::optional<KeyLine> line = section ? whole.FindKey(*section, StripBlanks(key)) : std::nullopt;
                if (line && line->hasEquals) writes.push_back({{StripBlanks(key), line->value}});
            }
            writes.push_back(all);
            for (const std::vector<KeyWrite>& write : writes) {
                const Splice expected = PlanWrite(whole, StripBlanks(name), write);
                MemoryBytes bytes(file.bytes);
                const SectionPart part = ReadSectionPart(bytes, file.bytes.size(), StripBlanks(name));
                const Splice planned = PlaceInFile(part, PlanWrite(*part.document, StripBlanks(name), write));
                ASSERT_EQ(planned.changed, expected.changed) << file.what << ", section \"" << name << "\"";
                EXPECT_EQ(Rendered(file.bytes, planned), Rendered(file.bytes, expected))
                    << file.what << ", section \"" << name << "\", key \"" << write.front().key << "\"";
            }
        }
    }
}

TEST(ProfileSectionRead, ARemovalFromTheSectionAlonePlansWhatTheWholeDocumentPlans) {
    for (const CaseFile& file : CaseFiles()) {
        const Document whole{std::string(file.bytes)};
        for (const std::string& name : SectionsTried(file, whole)) {
            const std::string_view wanted = StripBlanks(name);
            const Splice expected = PlanSectionRemoval(whole, wanted);
            MemoryBytes bytes(file.bytes);
            const SectionPart part = ReadSectionPart(bytes, file.bytes.size(), wanted);
            const Splice planned = PlaceInFile(part, PlanSectionRemoval(*part.document, wanted));
            ASSERT_EQ(planned.changed, expected.changed) << file.what << ", section \"" << name << "\"";
            EXPECT_EQ(Rendered(file.bytes, planned), Rendered(file.bytes, expected)) << file.what << ", section \"" << name << "\"";
        }
    }
}

} // namespace
