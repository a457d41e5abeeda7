/*
 * Turns the program's arguments into one command_line value: the action, the files, the batch
 * settings and the views. A reader walks the arguments once and looks options up in tables that
 * point at small parsers; a parser stores its value and returns an empty string, or returns the
 * reason for refusing it. The reader keeps that reason in the line instead of printing it, and
 * checks which options go together after the walk, since they may come in any order. Band edges
 * need bands_refusal as well once the file's rate is known.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "display/sonogram_picture.h"

namespace fftscope {
namespace {

// The message in read_block and the usage text spell these limits out as digits, so a change here
// has to be made there too.
constexpr uint32_t shortest_block = 128, longest_block = 8192;
// Band edges step by 10 Hz and stay within 16 bits (65530 is the last step).
constexpr uint32_t edge_step_hz = 10, highest_edge_hz = 65530;

// Takes digits alone: from_chars reads no leading space or sign into an unsigned value, and the
// end check refuses trailing text. 4294967296 does not fit and fails. The value can change even on
// failure, as "12x" stores 12 before the end check, so a caller must not use it after false.
bool whole_number(std::string_view text, uint32_t& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::string read_block(std::string_view text, uint32_t& block) {
    // A power of two has a single bit set, so 1024 & 1023 is 0, while 1000 & 999 is 992. Zero
    // passes this test as well and is turned away by the lower bound below.
    const bool power_of_two = whole_number(text, block) && (block & (block - 1)) == 0;
    if (power_of_two && block >= shortest_block && block <= longest_block) return "";
    return "--block takes a power of two from 128 to 8192, not '" + std::string(text) + "'";
}

bool read_edge(std::string_view text, uint16_t& edge) {
    uint32_t hz = 0;
    // The limit is checked at 32 bits, before the cast: 65540 would otherwise wrap to 4 and pass
    // as an edge.
    if (!whole_number(text, hz) || hz % edge_step_hz != 0 || hz > highest_edge_hz) return false;
    edge = static_cast<uint16_t>(hz);
    return true;
}

// Four bands LO-HI, comma separated, each edge a multiple of 10 Hz and LO <= HI.
std::string read_bands(std::string_view text, batch_request& batch) {
    const std::string why = "--bands takes four LO-HI pairs of multiples of 10 Hz, LO <= HI, "
                            "comma separated, not '" +
                            std::string(text) + "'";
    std::string_view rest = text;
    for (int b = 0; b < band_count; ++b) {
        const size_t comma = rest.find(',');
        const std::string_view band = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        // The first three bands must have a comma after them and the fourth must not, so too few
        // bands, too many and a trailing comma all fail on this one test. With only three bands, b
        // is 2 when no comma is left, both sides are true and the text is refused.
        if ((b < band_count - 1) == (comma == std::string_view::npos)) return why;
        const size_t dash = band.find('-');
        if (dash == std::string_view::npos) return why;
        // The edges go straight into the request, so a refusal at a later band leaves the earlier
        // ones written. That is why bands_given is set only after the fourth has passed.
        uint16_t& low = batch.bands[b][0];
        uint16_t& high = batch.bands[b][1];
        if (!read_edge(band.substr(0, dash), low) || !read_edge(band.substr(dash + 1), high) ||
            low > high)
            return why;
    }
    batch.bands_given = true;
    return "";
}

// from_chars also reads "inf" and "nan", which isfinite turns away, and exponents, so "1e2" is
// 100.
bool decimal(std::string_view text, double& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Seconds ("90", "90.5"), or minutes and seconds ("1:30"), or hours too ("1:01:30.5").
std::string read_time(std::string_view text, double& seconds, const char* option) {
    const std::string why = std::string(option) +
                            " takes a time in seconds, m:ss or h:mm:ss, not '" + std::string(text) +
                            "'";
    seconds = 0;
    std::string_view rest = text;
    for (int fields = 1;; ++fields) {
        const size_t colon = rest.find(':');
        double part = 0;
        // Each field passes through here, the last one included, so the empty field in "1:" is
        // refused. A fourth field fails on the count.
        if (!decimal(rest.substr(0, colon), part) || part < 0 || fields > 3) return why;
        if (colon == std::string_view::npos) {
            seconds += part;
            // Seconds on their own may go past 59, as in "90", but after a colon they must stay
            // below 60, so "1:75" is refused.
            return fields > 1 && part >= 60 ? why : "";
        }
        uint32_t whole = 0;
        // A field before a colon must be whole, so "1.5:00" fails here although decimal accepted
        // it. The leading field may be 60 or more: "90:00" is 5400 seconds, while "1:75:00" is
        // refused.
        if (!whole_number(rest.substr(0, colon), whole) || (fields > 1 && whole >= 60)) return why;
        // Each colon moves the sum so far up by a factor of 60. For "1:01:30.5" the first field
        // gives 60, the second (60 + 1) * 60 = 3660, and the last adds 30.5 to make 3690.5.
        seconds = (seconds + whole) * 60;
        rest = rest.substr(colon + 1);
    }
}

std::string read_size(std::string_view text, batch_request& batch) {
    const size_t x = text.find('x');
    uint32_t w = 0, h = 0;
    // The text is split at the first 'x', so a second one ends up in the height and fails as a
    // number. Nothing is stored until both sides are in range.
    if (x != std::string_view::npos && whole_number(text.substr(0, x), w) &&
        whole_number(text.substr(x + 1), h) && w >= fewest_plot_pixels && w <= most_plot_width &&
        h >= fewest_plot_pixels && h <= most_plot_height) {
        batch.width = static_cast<int>(w);
        batch.height = static_cast<int>(h);
        return "";
    }
    return "--size takes WIDTHxHEIGHT, " + std::to_string(fewest_plot_pixels) + " to " +
           std::to_string(most_plot_width) + " by " + std::to_string(fewest_plot_pixels) + " to " +
           std::to_string(most_plot_height) + " pixels, not '" + std::string(text) + "'";
}

std::string read_overlap(std::string_view text, batch_request& batch) {
    // At 100 per cent a block would start where the one before it did and the walk would not
    // advance. The message below and the usage text repeat the 95 as digits.
    constexpr uint32_t most_overlap = 95;
    // "50%" and "50" both store 50. One sign at most is cut off, so "50%%" fails as a number.
    const std::string_view number = text.ends_with('%') ? text.substr(0, text.size() - 1) : text;
    if (whole_number(number, batch.overlap_percent) && batch.overlap_percent <= most_overlap)
        return "";
    return "--overlap takes a whole per cent from 0 to 95, not '" + std::string(text) + "'";
}

// An option that takes a value, and what it does with it: "" or why not.
struct valued_option {
    const char* name;
    bool names_the_file; // --batch itself; the others are its settings
    bool takes_a_path;   // an option in its place is refused, not taken as a name
    // A plain function pointer, so the lambdas in the table can capture nothing and reach their
    // target through line.
    std::string (*take)(command_line& line, const char* value);
};

// The outputs' options: the path kept for the batch to open.
template <std::string batch_request::*output>
std::string take_path(command_line& line, const char* path) {
    // The member is a template argument because take has no parameter to name it. Giving the same
    // option again replaces the path.
    line.batch.*output = path;
    return "";
}

// A row here is enough for an option to be recognised. Rules on what it goes with belong in
// walk_settings_refusal, and its help in print_usage.
const valued_option valued_options[] = {
    {"--batch", true, true,
     [](command_line& line, const char* file) {
         // The batch file goes in front of any names already collected, because run_batch works on
         // files.front(): "a.wav --batch b.wav" analyses b.wav.
         line.files.insert(line.files.begin(), file);
         return std::string();
     }},
    {"--csv", false, true, take_path<&batch_request::csv>},
    {"--png", false, true, take_path<&batch_request::png>},
    {"--block", false, false,
     [](command_line& line, const char* text) { return read_block(text, line.batch.block); }},
    {"--bands", false, false,
     [](command_line& line, const char* text) { return read_bands(text, line.batch); }},
    {"--spectrogram", false, true, take_path<&batch_request::spectrogram>},
    {"--spectrum", false, true, take_path<&batch_request::spectrum>},
    {"--from", false, false,
     [](command_line& line, const char* text) {
         return read_time(text, line.batch.from_s, "--from");
     }},
    {"--to", false, false,
     [](command_line& line, const char* text) { return read_time(text, line.batch.to_s, "--to"); }},
    {"--size", false, false,
     [](command_line& line, const char* text) { return read_size(text, line.batch); }},
    {"--overlap", false, false,
     [](command_line& line, const char* text) { return read_overlap(text, line.batch); }},
};

// The pointer leads into the static table and so stays valid. Null is no error yet: read tries the
// view options next.
const valued_option* valued(const std::string& arg) {
    for (const valued_option& option : valued_options)
        if (arg == option.name) return &option;
    return nullptr;
}

std::string read_window(std::string_view text, view_request& views) {
    // The index of the name becomes the stored kind, so reordering window_names would change which
    // window a name selects.
    for (uint8_t kind = 0; kind < window_kinds_count; ++kind)
        if (text == window_names[kind]) {
            views.window = kind;
            return "";
        }
    return "--window takes rectangular, hann, hamming, blackman-harris or flat-top, not '" +
           std::string(text) + "'";
}

// N: the linear average of the last N blocks; exp:N the exponential one over about N.
std::string read_average(std::string_view text, view_request& views) {
    const bool exponential = text.starts_with("exp:");
    uint32_t blocks = 0;
    // The four characters of the prefix are dropped before the number is read: "exp:8" and "8"
    // both give 8 blocks and differ only in the kind of average.
    if (whole_number(exponential ? text.substr(4) : text, blocks) &&
        blocks >= fewest_average_blocks && blocks <= most_average_blocks) {
        views.average = exponential ? exponential_average : linear_average;
        views.blocks = static_cast<uint16_t>(blocks);
        return "";
    }
    return "--average takes N or exp:N, N from 2 to 64 blocks, not '" + std::string(text) + "'";
}

std::string read_range(std::string_view text, view_request& views) {
    uint32_t db = 0;
    if (whole_number(text, db) && db >= narrowest_db_range && db <= widest_db_range) {
        // Narrowed to 16 bits only after the range check, so a large number is refused and cannot
        // wrap into the range.
        views.range_db = static_cast<uint16_t>(db);
        return "";
    }
    return "--range takes a whole number of dB from " + std::to_string(narrowest_db_range) +
           " to " + std::to_string(widest_db_range) + ", not '" + std::string(text) + "'";
}

// The views, in the window and with --batch alike: switches, and settings with a value.
struct view_switch {
    const char* name;
    // A pointer to the member lets one loop in take_view set whichever switch matched.
    uint8_t view_request::*flag;
};
constexpr view_switch view_switches[] = {{"--db", &view_request::db},
                                         {"--log", &view_request::log},
                                         {"--hold", &view_request::hold},
                                         {"--spectrogram-view", &view_request::waterfall}};

struct view_setting {
    const char* name;
    // Gets the views alone, not the whole line. These options are neither recorded in taken nor
    // counted as batch settings, which is what lets them stand without --batch.
    std::string (*take)(std::string_view value, view_request& views);
};
constexpr view_setting view_settings[] = {
    {"--window", read_window}, {"--average", read_average}, {"--range", read_range}};

struct option_reader {
    option_reader(int count, char** args) : argc(count), argv(args) {}

    int argc;
    char** argv;
    // Starts past the program's name. Both the loop in read and value_of move it, so after an
    // option with a value it stands on that value.
    int at = 1;
    command_line line;

    void refuse(std::string why) {
        // While a refusal stands, later ones are dropped, so the user is told the first thing that
        // went wrong and not something that followed from it.
        if (line.what == command_line::action::refused) return;
        line.what = command_line::action::refused;
        line.refusal = std::move(why);
    }

    // The value after an option, or a refusal when there is none.
    const char* value_of(const std::string& option) {
        // The next argument is taken whatever it looks like: "--block --csv" hands "--csv" to
        // read_block, which refuses it. Moving at forward keeps the loop in read from handling the
        // value a second time.
        if (at + 1 < argc) return argv[++at];
        refuse(option + " needs a value");
        return nullptr;
    }

    // "-" alone is standard output; "--batch --" takes the name after it, whatever it starts
    // with, and ends the options.
    const char* path_of(const valued_option& option, const char* value) {
        if (value[0] != '-' || std::strcmp(value, "-") == 0) return value;
        if (option.names_the_file && std::strcmp(value, "--") == 0) {
            // This holds for the rest of the line: in "--batch -- -a.wav -b.wav" both names are
            // files. When nothing follows the "--", value_of refuses.
            options_end = true;
            return value_of(option.name);
        }
        refuse(std::string(option.name) + " takes a file name, not '" + value +
               "' (a name that starts with '-' is written ./-name)");
        return nullptr;
    }

    // A stored setting can equal its default, so the request alone cannot tell whether the user
    // named the option; given() looks here instead.
    std::vector<std::string> taken; // the valued options given

    void take_value(const valued_option& option, bool& given) {
        const char* value = value_of(option.name);
        if (value && option.takes_a_path) value = path_of(option, value);
        if (!value) return;
        // This is one of the two flags in read, passed by reference. It is set before the value is
        // parsed, which does no harm because a bad value refuses the whole line.
        given = true;
        taken.push_back(option.name);
        const std::string why = option.take(line, value);
        if (!why.empty()) refuse(why);
    }

    bool options_end = false;

    // Whether arg is a view's option; its value is taken, or refused with the reason.
    bool take_view(const std::string& arg) {
        for (const view_switch& s : view_switches)
            if (arg == s.name) return line.views.*s.flag = 1, true;
        for (const view_setting& s : view_settings) {
            if (arg != s.name) continue;
            const char* value = value_of(arg);
            // True although nothing was stored: the option was recognised and value_of has already
            // refused it, so read must not treat it as unknown.
            if (!value) return true;
            if (const std::string why = s.take(value, line.views); !why.empty()) refuse(why);
            return true;
        }
        return false;
    }

    command_line read() {
        bool batch = false, batch_setting = false;
        for (; at < argc; ++at) {
            const std::string arg = argv[at];
            // This test comes first so that after "--" even "--help" is a file name. An empty
            // argument counts as a file as well.
            if (options_end || arg.empty() || arg[0] != '-') {
                line.files.push_back(arg);
            } else if (arg == "--") {
                options_end = true;
            } else if (arg == "--help" || arg == "-h") {
                line.what = command_line::action::help;
            } else if (arg == "--version") {
                line.what = command_line::action::version;
            } else if (arg == "--list-devices") {
                line.what = command_line::action::list_devices;
            } else if (arg == "--file-columns") {
                // Setting batch_setting too makes the check after the loop refuse this option when
                // --batch is absent.
                line.batch.file_columns = batch_setting = true;
            } else if (arg == "--any-size") {
                line.batch.any_size = batch_setting = true;
            } else if (const valued_option* option = valued(arg)) {
                // The conditional yields a reference to one of the two flags: --batch turns on
                // batch, and the other rows of the table turn on batch_setting.
                take_value(*option, option->names_the_file ? batch : batch_setting);
            } else if (take_view(arg)) {
            } else {
                refuse("unknown option " + arg);
            }
        }
        // After a refusal some settings may be missing or half stored, so the checks on
        // combinations are skipped and the first reason stands.
        if (line.what == command_line::action::refused) return line;
        // Whether --batch was given is known only after the loop, since "--csv out.csv --batch
        // a.wav" is as good as the other order. The last branch changes the action only while it
        // is still run, so --help beside --batch stays help.
        if (batch_setting && !batch)
            refuse("--csv, --png, --spectrogram, --spectrum, --block, --bands and their "
                   "settings go with --batch");
        else if (const std::string why = walk_settings_refusal(); !why.empty())
            refuse(why);
        else if (batch && line.what == command_line::action::run)
            line.what = command_line::action::batch;
        return line;
    }

    // Settings of the blocks' walk without the outputs they shape, and a range that ends
    // where it starts.
    std::string walk_settings_refusal() const {
        const batch_request& b = line.batch;
        // Either output makes run_batch walk the overlapping blocks. The range and the overlap
        // shape both outputs, the size only the picture, and any_size only the table, hence the
        // different conditions below.
        const bool picture = !b.spectrogram.empty(), walk = picture || !b.spectrum.empty();
        if (!walk && (given("--from") || given("--to") || given("--overlap")))
            return "--from, --to and --overlap go with --spectrogram or --spectrum";
        if (!picture && given("--size")) return "--size goes with --spectrogram";
        // --any-size takes no value and so is never in taken; its own flag is asked instead.
        if (b.spectrum.empty() && b.any_size) return "--any-size goes with --spectrum";
        // read_time stores no negative time, so a negative to_s means that --to was not given and
        // the range has no end to check. Equal times are refused too, as in "--from 5 --to 5".
        if (b.to_s >= 0 && b.to_s <= b.from_s)
            return "--to must come after --from (the range would hold nothing)";
        return "";
    }

    // The elements are std::string, so the comparison is by content and not by the address of the
    // literal.
    bool given(const char* option) const {
        return std::find(taken.begin(), taken.end(), option) != taken.end();
    }
};

} // namespace

command_line read_command_line(int argc, char** argv) {
    // The position and the options_end flag are used up by one pass, so each call makes a new
    // reader.
    return option_reader(argc, argv).read();
}

void print_usage(std::FILE* to) {
    // The literals join into one string. Its limits and defaults are typed by hand and nothing
    // ties them to the constants the parsers use, so a changed limit, option or window name has to
    // be changed here as well.
    std::fputs(
        "usage: fftscope [FILE]\n"
        "       fftscope --batch FILE [--csv PATH] [--png PATH] [--block N]\n"
        "                [--bands LO-HI,LO-HI,LO-HI,LO-HI] [--file-columns]\n"
        "                [--spectrogram PATH] [--spectrum PATH] [--from TIME] [--to TIME]\n"
        "                [--overlap PERCENT] [--size WxH] [--any-size]\n"
        "       fftscope --list-devices | --help | --version\n"
        "Each with the views: [--db] [--log] [--window NAME] [--average N] [--hold]\n"
        "                     [--spectrogram-view] [--range DB]\n"
        "\n"
        "An audio spectrum analyser. Without FILE it analyses the sound card's input; with\n"
        "FILE (WAV, AIFF, FLAC, Ogg, MP3, AAC or ALAC in .m4a, WMA, ...) it shows the file's\n"
        "waveform and plays it while it analyses it. Only the first file is taken; a name that\n"
        "starts with '-' goes after '--' (--batch -- -take.wav).\n"
        "\n"
        "  --batch FILE    analyse the whole file as fast as it goes, with the band statistics,\n"
        "                  no window and no sound; then exit\n"
        "  --csv PATH      with --batch: a row per block of the file's samples, the four bands'\n"
        "                  values ('-': stdout); a short last block is completed with silence\n"
        "  --png PATH      with --batch: the screen at the end of the file ('-': stdout)\n"
        "  --block N       with --batch: samples a block, a power of two from 128 to 8192\n"
        "  --bands ...     with --batch: the four bands' edges in Hz, multiples of 10\n"
        "  --file-columns  with --batch: the file, its rate and the block length lead every\n"
        "                  row, so that the rows of many files make one table\n"
        "                  (views chosen add a column naming them before the time)\n"
        "  --spectrogram PATH  with --batch: the file's spectrogram as a 24-bit PNG ('-':\n"
        "                  stdout): time across, frequency up (--log: a log axis), the level\n"
        "                  in dB over --range in the cubehelix colours; each column the\n"
        "                  largest level of the blocks it covers\n"
        "  --spectrum PATH with --batch: a CSV row per block, its start, then every bin's\n"
        "                  magnitude (--db: dB of full scale); refused past 20 million\n"
        "                  values unless --any-size\n"
        "  --from TIME, --to TIME  the range the two above take (seconds, m:ss or h:mm:ss;\n"
        "                  from the start to the end unless given)\n"
        "  --overlap P     each of their blocks overlaps the one before by P per cent (0 to\n"
        "                  95; 0 unless given)\n"
        "  --size WxH      the spectrogram's plot in pixels (64x64 to 8192x4096; 1000x600)\n"
        "  --list-devices  the sound devices FFTSCOPE_AUDIO_INPUT and _OUTPUT can name\n"
        "\n"
        "Views, in the window and with --batch alike (the window's title and the spectrum's\n"
        "top left corner name those chosen):\n"
        "  --db            amplitude in dB of full scale; Up and Down step its range\n"
        "  --log           a logarithmic frequency axis from 20 Hz (or one bin)\n"
        "  --window NAME   rectangular (the default), hann, hamming, blackman-harris or\n"
        "                  flat-top, corrected so that a tone's peak reads the same under each\n"
        "  --average N     the power of the last N blocks averaged (2 to 64); exp:N an\n"
        "                  exponential average over about N blocks\n"
        "  --hold          each bin's maximum held, in yellow over the spectrum\n"
        "  --spectrogram-view  the spectrum area as a waterfall: a column a block scrolling\n"
        "                  left, frequency up, the level in dB over the range as colour\n"
        "  --range DB      the dB range of the scale and the waterfall (20 to 200; 90)\n"
        "\n"
        "Keys: Esc quit, P pause, S band statistics, F spectrum on or off, Left and Right end\n"
        "frequency, Ctrl+Left and Ctrl+Right start frequency, Up and Down amplitude, Page Up\n"
        "and Page Down sample rate, Home and End block size, D dB scale, L log axis, W next\n"
        "window, A average (off, exponential, linear), H peak hold (again: let go of it),\n"
        "G waterfall (Up and Down step its range), F12 a screenshot. The mouse works the\n"
        "buttons, the waveform (a click moves the position, a drag selects a range) and the\n"
        "spectrum's cursor, which reads the frequency and, with a view chosen, the level\n"
        "(in the waterfall the frequency, the time and the level under it).\n"
        "\n"
        "Environment:\n"
        "  FFTSCOPE_VIDEO         sdl (a window, the default) or headless (virtual time)\n"
        "  FFTSCOPE_AUDIO         sdl (the sound devices), null (silence) or file\n"
        "  FFTSCOPE_AUDIO_INPUT   the capture device by name (see --list-devices)\n"
        "  FFTSCOPE_AUDIO_OUTPUT  the playback device by name\n"
        "  FFTSCOPE_AUDIO_IN      a WAV file the file backend's input hears\n"
        "  FFTSCOPE_AUDIO_OUT     where the file backend writes what is played (8-bit WAV)\n"
        "  FFTSCOPE_SCRIPT        the headless input script (below)\n"
        "  FFTSCOPE_SHOT          the screen as PNG when the program ends\n"
        "\n"
        "Headless input script, one command a line ('#' starts a comment; times in ms):\n"
        "  wait MS, key NAME, move X Y, press, release, click X Y, shot PATH, drop PATH, quit\n"
        "Key names: a..z, 0..9, esc, enter, space, tab, backspace, up, down, left, right, home,\n"
        "end, pgup, pgdn, insert, delete, f1..f12 and kp0..kp9, in any case (also escape,\n"
        "return, pageup, pagedown, del, ins), each after any of ctrl+, shift+ and alt+; 0xNN\n"
        "sends a scan code. A name is a key, not a character: shift+s for a capital S.\n",
        to);
}

// Called by run_batch after the file has loaded, and a non-empty answer ends the run with status
// 2. Testing the upper edge is enough, because read_bands has made sure that the lower one is not
// above it.
std::string bands_refusal(const batch_request& batch, uint16_t rate_hz) {
    if (!batch.bands_given) return "";
    // An edge rises while below the rate, so the highest is the first step at or above it.
    const uint32_t highest = (rate_hz + edge_step_hz - 1) / edge_step_hz * edge_step_hz;
    // At 11025 Hz the limit is (11025 + 9) / 10 * 10 = 11030 in whole division, so an edge of
    // 11030 passes and 11040 is refused. At 8000 Hz it is 8000 itself.
    for (const auto& band : batch.bands)
        if (band[1] > highest)
            return "--bands: an edge of " + std::to_string(band[1]) + " Hz lies above the " +
                   std::to_string(highest) + " Hz that a band reaches at the file's " +
                   std::to_string(rate_hz) + " Hz";
    return "";
}

} // namespace fftscope
