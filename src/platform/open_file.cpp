/*
 * Opens a path first and judges it afterwards, by fstat on the descriptor, so the file checked is
 * the file read even if the name is replaced meanwhile. The stream version wraps that descriptor,
 * and why is written only on failure. Escaping text for display works apart from both.
 */
#include "platform/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// The bytes of the UTF-8 sequence that starts at p, or 0 when none valid does.
size_t utf8_length(const unsigned char* p) {
    const unsigned char c = p[0];
    const size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // F5 and above took the three-byte branch above, though no valid sequence starts with them.
    if (c >= 0xF5) return 0;
    // The terminating zero fails this test, so a sequence cut short is never read past its end.
    for (size_t k = 1; k < n; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    return n;
}

} // namespace

// strerror's sentence in the program's words: "No such file or directory" in lower case.
std::string system_reason(int error) {
    std::string text = std::strerror(error);
    // A capital in second place suggests an abbreviation, whose first letter then stays as it is.
    if (!text.empty() && !(text.size() > 1 && std::isupper(static_cast<unsigned char>(text[1]))))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

int open_regular_fd(const char* path, std::string& why) {
    // O_NONBLOCK: opening a FIFO with no writer would wait for one.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = system_reason(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Taken before close, which may overwrite errno.
        why = system_reason(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = kind_of(st.st_mode);
        ::close(fd);
        return -1;
    }
    // Only the open needed the flag; later reads get the ordinary blocking mode back.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::FILE* open_regular_file(const char* path, std::string& why) {
    const int fd = open_regular_fd(path, why);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        why = system_reason(errno);
        ::close(fd);
    }
    return f;
}

std::string printable(const char* text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        // The bytes C3 A9 give 2 and are copied whole; an escape, 1B, gives 0 and becomes \x1b.
        const size_t n = *p < 0x80 ? (std::iscntrl(*p) ? 0 : 1) : utf8_length(p);
        if (n == 0) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[*p >> 4];
            out += hex[*p & 0xF];
            ++p;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), n);
        p += n;
    }
    return out;
}
