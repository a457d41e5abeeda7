#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/open_file.h"

namespace {

// What makes two names one file: the device and inode of one that exists, else the place
// its path leads to.
struct identity {
    bool exists = false;
    bool device = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string place;
};

struct run_file {
    const char* role;
    std::string path;
    identity id;
    bool output;
};

std::vector<run_file> run_files;

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A symbolic link is written through, as opening it would: to the end of its chain, which
// need not exist yet. A loop stops where the system's own limit of links would.
std::string final_target(std::string path) {
    constexpr int most_links = 40;
    for (int links = 0; links < most_links; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size() - 1);
        if (n <= 0) return path;
        const std::string link(text.data(), static_cast<size_t>(n));
        path = link[0] == '/' ? link : directory_of(path) + "/" + link;
    }
    return path;
}

identity identify(const std::string& path) {
    identity id;
    struct stat st {};
    const int got = path == "-" ? ::fstat(STDOUT_FILENO, &st) : ::stat(path.c_str(), &st);
    if (got == 0) {
        id.exists = true;
        id.device = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(final_target(path), error);
    id.place = error ? path : std::filesystem::weakly_canonical(absolute, error).string();
    if (error) id.place = absolute.lexically_normal().string();
    return id;
}

bool same_file(const identity& a, const identity& b) {
    if (a.device || b.device || a.exists != b.exists) return false;
    return a.exists ? a.dev == b.dev && a.ino == b.ino : a.place == b.place;
}

std::string named(const run_file& f) {
    return std::string(f.role) + " " + printable(f.path.c_str());
}

// The temporaries being written, for a terminating signal to remove. A slot's name is whole
// before it is marked in use, and unmarked before it is reused.
constexpr int slots = 8;
constexpr size_t slot_bytes = 4096;
char temporaries[slots][slot_bytes];
volatile std::sig_atomic_t in_use[slots];

void remove_temporaries_and_end(int signal) {
    for (int i = 0; i < slots; ++i)
        if (in_use[i]) ::unlink(temporaries[i]);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Only where nothing else handles them: the window turns Ctrl+C into its own clean close,
// and the batch stops after the row it is writing.
void remove_temporaries_on_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ}) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction removing {};
        removing.sa_handler = remove_temporaries_and_end;
        sigemptyset(&removing.sa_mask);
        ::sigaction(signal, &removing, nullptr);
    }
}

mode_t new_file_mode() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return 0666 & ~mask;
}

// The temporary beside the target, hidden, with the permissions the target has or a new
// file would get.
int open_temporary(output_file& out, const std::string& target, std::string& why) {
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string name = directory_of(target) + "/." + base.substr(0, 200) + ".XXXXXX";
    int slot = 0;
    while (slot < slots && in_use[slot]) ++slot;
    if (slot == slots || name.size() >= slot_bytes) {
        why = slot == slots ? "too many files open" : "its name is too long";
        return -1;
    }
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        why = system_reason(errno);
        return -1;
    }
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : new_file_mode();
    ::fchmod(fd, mode);
    std::memcpy(temporaries[slot], name.c_str(), name.size() + 1);
    in_use[slot] = 1;
    remove_temporaries_on_signals();
    out.temporary = name;
    out.slot = slot;
    return fd;
}

void forget_temporary(output_file& out) {
    if (out.slot >= 0) in_use[out.slot] = 0;
    out.slot = -1;
    out.temporary.clear();
}

// A device or a pipe takes what it is given; it is never replaced by a file.
int open_straight(const std::string& target, std::string& why) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) why = system_reason(errno);
    return fd;
}

} // namespace

void note_input_file(const char* role, const std::string& path) {
    run_files.push_back({role, path, identify(path), false});
}

std::string claim_output_file(const char* role, const std::string& path) {
    const run_file out = {role, path, identify(path), true};
    for (const run_file& f : run_files) {
        if ((f.output && std::strcmp(f.role, role) == 0) || !same_file(f.id, out.id)) continue;
        return named(out) + " is the same file as " + named(f) + "; nothing is written";
    }
    run_files.push_back(out);
    return "";
}

void forget_run_files() {
    run_files.clear();
}

bool output_open(output_file& out, const std::string& path, std::string& why) {
    output_discard(out);
    const identity id = identify(path);
    for (const run_file& f : run_files) {
        if (f.output || !same_file(f.id, id)) continue;
        why = "it is the file read as " + named(f);
        return false;
    }
    if (path == "-") {
        out.target = path;
        out.stream = stdout;
        return true;
    }
    const std::string target = final_target(path);
    out.target = target;
    struct stat st {};
    const bool straight = ::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    if (straight && S_ISDIR(st.st_mode)) {
        why = "it is a directory";
        return false;
    }
    const int fd = straight ? open_straight(target, why) : open_temporary(out, target, why);
    if (fd < 0) return false;
    out.stream = ::fdopen(fd, "wb");
    if (!out.stream) {
        why = system_reason(errno);
        ::close(fd);
        output_discard(out);
        return false;
    }
    return true;
}

bool output_commit(output_file& out, std::string& why) {
    if (!out.stream) return true;
    std::FILE* stream = out.stream;
    out.stream = nullptr;
    errno = 0;
    int error = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream)) error = errno ? errno : EIO;
    if (stream != stdout && std::fclose(stream) != 0 && !error) error = errno;
    if (!error && !out.temporary.empty() &&
        std::rename(out.temporary.c_str(), out.target.c_str()) != 0)
        error = errno;
    if (error) {
        why = system_reason(error);
        output_discard(out);
        return false;
    }
    forget_temporary(out);
    return true;
}

void output_discard(output_file& out) {
    if (out.stream == stdout)
        std::fflush(stdout);
    else if (out.stream)
        std::fclose(out.stream);
    out.stream = nullptr;
    if (!out.temporary.empty()) ::unlink(out.temporary.c_str());
    forget_temporary(out);
}
