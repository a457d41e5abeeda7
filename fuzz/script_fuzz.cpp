// Any bytes at all as the headless input script: read as the host reads it, a line at a
// time, and whole; a script either parses into timed commands or names its bad line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    input_script whole;
    std::string error;
    const bool parsed = parse_script(text, whole, error);
    if (!parsed && (whole.commands.size() != 0 || error.rfind("line ", 0) != 0)) std::abort();

    // Line by line, the same script and the same end.
    script_builder builder;
    bool lines_parsed = true;
    for (std::string_view rest = text; lines_parsed && !rest.empty();) {
        const size_t eol = std::min(rest.find('\n'), rest.size());
        std::string line_error;
        lines_parsed = builder.add_line(rest.substr(0, eol), line_error);
        rest.remove_prefix(std::min(eol + 1, rest.size()));
    }
    if (lines_parsed != parsed) std::abort();
    if (parsed) {
        const input_script lined = builder.finish();
        if (lined.commands.size() != whole.commands.size() || lined.end_us != whole.end_us)
            std::abort();
        for (const script_command& c : whole.commands)
            if (c.at_us > whole.end_us) std::abort();
    }
    return 0;
}
