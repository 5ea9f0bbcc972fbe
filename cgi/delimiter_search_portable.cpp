// DelimiterSearch::Find for processors without a faster way built in.
#include "cgi/delimiter_search.h"

namespace cgi {

size_t DelimiterSearch::Find(std::string_view text) const { return FindOneByOne(text); }

size_t DelimiterSearch::FindNarrow(std::string_view text) const { return FindOneByOne(text); }

} // namespace cgi
