// The multipart window of the small-window fuzz target: 256 characters, so
// that every input of a few hundred bytes crosses the window's edges and a
// boundary can be longer than the window. Linked before the library, it takes
// the place of cgi/multipart_window_size.cpp.
#include "cgi/multipart_window.h"

namespace cgi {

const int32_t kWindowSize = 256;

} // namespace cgi
