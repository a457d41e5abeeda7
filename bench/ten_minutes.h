// The long benchmarks' input: ten minutes of two tones, in two of the start-up bands, made
// once by sox in the temporary directory.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

// format: sox's options for the file, e.g. "-r 44100 -b 16 -c 2"; length: sox's, e.g.
// "600" or "3:00:00". Missing if sox failed.
inline std::string two_tones(const std::string& name, const std::string& format,
                             const std::string& length) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    if (!std::filesystem::exists(path))
        std::system(("sox -n " + format + " '" + path + "' synth " + length +
                     " sine 300 sine 2500 vol 0.5 2>/dev/null")
                        .c_str());
    return path;
}

inline std::string ten_minutes_of_tones(const std::string& name, const std::string& format) {
    return two_tones(name, format, "600");
}
