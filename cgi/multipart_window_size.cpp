// The window's size, in a file of its own so that a build for fuzzing can
// link another (fuzz/small_window_size.cpp) in its place.
#include "cgi/multipart_window.h"

namespace cgi {

const int32_t kWindowSize = 30000;

} // namespace cgi
