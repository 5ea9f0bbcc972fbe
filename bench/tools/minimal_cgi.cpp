// The yardstick of the whole-process benchmark: a program that does nothing
// but write the response a GET of MorvaneWWW.exe writes, in one write.
#include <unistd.h>

#include <string_view>

int main() {
    constexpr std::string_view response = "Content-type: text/html\r\n\r\n<html><body>MorvaneWWW</body></html>\r\n";
    return ::write(STDOUT_FILENO, response.data(), response.size()) == static_cast<ssize_t>(response.size()) ? 0 : 1;
}
