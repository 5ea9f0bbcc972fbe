// One section of a profile file read and parsed alone, the file never held:
// one header walk (profile/header_lines.h) finds the section and stops at its
// end, then the section's own bytes are read at their offset.
#pragma once

#include "profile/bytes.h"
#include "profile/document.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace profile {

// A document of the first section named `section` (stripped) of the file of
// `size` bytes, and of nothing else: a line break, then the section's bytes
// from its header line to the next header (from the start of the content for
// the nameless part above the first header). Reads of the section's keys and
// its text (FindSection, FindKey, SectionText) answer from it what they answer
// from the document of the whole file; a document with no section of that
// name when the file has none.
std::unique_ptr<Document> ReadSectionAlone(RandomAccessBytes& file, uint64_t size, std::string_view section);

// The part of a file that a change of one section touches, parsed alone: the
// section from its header line to the next header (from the file's start for
// the nameless part), or, for a section the file lacks, its last byte, which
// tells whether a line break must go before a new one (the whole of a file of
// at most three bytes, which may be a byte-order mark). Its document answers
// reads of the section (FindSection, FindKey, SectionText) as the whole
// file's does, and a plan made on it (PlanWrite, PlanSectionRemoval) is the
// whole file's once placed (PlaceInFile).
struct SectionPart {
    std::unique_ptr<Document> document;
    uint64_t begin = 0; // where the part starts in the file
    uint64_t end = 0;   // just past it
    uint64_t size = 0;  // the file's size
};
SectionPart ReadSectionPart(RandomAccessBytes& file, uint64_t size, std::string_view section);

// A plan made on `part.document`, as the whole file's: its pieces of the
// part's bytes moved to their place in the file, the file before and after
// the part kept.
Splice PlaceInFile(const SectionPart& part, Splice planned);

} // namespace profile
