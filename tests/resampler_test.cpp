// The host's resampler: equal rates untouched, a tone kept in frequency, amplitude and
// time between the card's rates and the devices', a stream whatever its pieces, new rates.
#include "host/audio/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<double>;
using Use = Resampler::Use;

constexpr double tone_hz = 1000.3; // inside the band that both uses keep at every rate here
constexpr double tone_amplitude = 0.5;

// The phase is zero at sample 0, which is why fit_tone can expect a phase of 0 in the converted
// stream as well.
Samples tone(size_t n, uint32_t rate_hz) {
    Samples s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = tone_amplitude * std::sin(2 * M_PI * tone_hz * double(i) / rate_hz);
    return s;
}

// Steps of 1/8192 are exact in binary, so these samples can be compared with == and a value tells
// which input index it came from.
Samples ramp(size_t n, double from = 0) {
    Samples s(n);
    for (size_t i = 0; i < n; ++i) s[i] = from + double(i) / 8192;
    return s;
}

// The whole stream: input pushed in pieces of these sizes in turn, then finished.
Samples convert(Resampler& r, const Samples& in, const std::vector<size_t>& pieces) {
    // pieces must not be empty, because its size is the divisor, and it needs a nonzero entry for
    // the loop to advance.
    Samples out;
    const auto keep = [&](const double* p, size_t n) { out.insert(out.end(), p, p + n); };
    for (size_t at = 0, k = 0; at < in.size(); ++k) {
        // The sizes repeat in a cycle and the last piece is cut to what remains: 5000 samples with
        // sizes 1, 999, 4097 go in as 1, 999 and 4000.
        const size_t n = std::min(pieces[k % pieces.size()], in.size() - at);
        r.push(&in[at], n, keep);
        at += n;
    }
    r.finish(keep);
    return out;
}

// Uses a new resampler, so no state from an earlier stream can reach the result. A failed start is
// reported but does not end the test.
Samples convert(uint32_t from_hz, uint32_t to_hz, Use use, const Samples& in,
                const std::vector<size_t>& pieces) {
    Resampler r;
    EXPECT_TRUE(r.start(from_hz, to_hz, use));
    return convert(r, in, pieces);
}

// A least-squares fit of a sin + b cos at the tone's frequency over the middle of s, away
// from the filter's start and end: its amplitude, its phase at sample 0, and what is left.
struct Fit {
    double amplitude, phase, residual_rms;
};
Fit fit_tone(const Samples& s, uint32_t rate_hz) {
    // An eighth is dropped at both ends, so 8000 samples are fitted from 1000 up to but not
    // including 7000. Indices still count from the stream's start, which keeps the phase relative
    // to sample 0.
    const size_t first = s.size() / 8, last = s.size() - s.size() / 8;
    const double w = 2 * M_PI * tone_hz / rate_hz;
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t i = first; i < last; ++i) {
        const double sn = std::sin(w * double(i)), cs = std::cos(w * double(i));
        ss += sn * sn, sc += sn * cs, cc += cs * cs, ys += s[i] * sn, yc += s[i] * cs;
    }
    // The fit solves a*ss + b*sc = ys and a*sc + b*cc = yc by Cramer's rule. The cross term sc
    // stays in because the window need not hold a whole number of periods, so sine and cosine are
    // not exactly orthogonal over it.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double left = 0;
    for (size_t i = first; i < last; ++i) {
        const double e = s[i] - a * std::sin(w * double(i)) - b * std::cos(w * double(i));
        left += e * e;
    }
    // a sin + b cos equals hypot(a, b) * sin(wt + atan2(b, a)), so a late stream shows as a
    // negative phase.
    return {std::hypot(a, b), std::atan2(b, a), std::sqrt(left / double(last - first))};
}

TEST(Resampler, EqualRatesPassSamplesThroughBitExactly) {
    Samples in(5000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(double(i) * 1.7) * 0.999;
    // The last size exceeds what is left, so this also covers a short final piece. The vectors are
    // compared with ==, without tolerance.
    for (const Use use : {Use::analysis, Use::listening})
        EXPECT_EQ(convert(22050, 22050, use, in, {1, 999, 4097}), in);
}

TEST(Resampler, AToneKeepsItsFrequencyAmplitudeAndTime) {
    const uint32_t rates[] = {11025, 22050, 44100, 48000};
    for (const Use use : {Use::analysis, Use::listening})
        for (const uint32_t from : rates)
            for (const uint32_t to : rates) {
                if (from == to) continue;
                const std::string name = std::to_string(from) + " Hz to " + std::to_string(to) +
                                         " Hz for " +
                                         (use == Use::analysis ? "analysis" : "listening");
                // Half a second of input. An odd rate rounds down, 11025 giving 5512 samples, and
                // the expected output length need not be whole: at 48000 Hz it is about 23997.8,
                // hence the tolerance of one sample.
                const size_t n = from / 2;
                const Samples out = convert(from, to, use, tone(n, from), {1024});
                EXPECT_NEAR(double(out.size()), double(n) * to / from, 1.0) << name;
                const Fit fit = fit_tone(out, to);
                EXPECT_NEAR(fit.amplitude, tone_amplitude, 0.001 * tone_amplitude) << name;
                // One sample of delay at 48000 Hz would be a phase of about 0.13, so this bound
                // catches less than a hundredth of a sample.
                EXPECT_NEAR(fit.phase, 0, 0.001) << name << ": no delay, no sample lost";
                EXPECT_LT(fit.residual_rms, 1e-4) << name << ": nothing but the tone";
            }
}

// What lies above the lower rate's half is filtered out, not folded back into the band as
// a false tone.
TEST(Resampler, ToneAboveTheNewHalfRateIsGone) {
    const struct {
        uint32_t from_hz, to_hz;
        double hz;
    } cases[] = {{44100, 11025, 7000}, {44100, 22050, 13000}, {48000, 22050, 15000}};
    // Without a filter these tones would fold to the new rate minus their frequency: 7000 Hz at
    // 11025 Hz would appear as 4025 Hz, well inside the band.
    for (const auto& c : cases) {
        Samples in(c.from_hz / 2);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = tone_amplitude * std::sin(2 * M_PI * c.hz * double(i) / c.from_hz);
        const Samples out = convert(c.from_hz, c.to_hz, Use::analysis, in, {1024});
        double sum = 0;
        for (size_t i = out.size() / 8; i < out.size() * 7 / 8; ++i) sum += out[i] * out[i];
        // The divisor is the length of the middle three quarters summed above. An unfiltered tone
        // would have an RMS of about 0.35, against a limit of 0.00005.
        EXPECT_LT(std::sqrt(sum / double(out.size() * 3 / 4)), 1e-4 * tone_amplitude)
            << c.hz << " Hz from " << c.from_hz << " Hz to " << c.to_hz << " Hz";
    }
}

TEST(Resampler, PiecesOfAnySizeMakeTheSameStream) {
    const Samples in = tone(20011, 11025);
    const Samples whole = convert(11025, 44100, Use::analysis, in, {in.size()});
    EXPECT_EQ(convert(11025, 44100, Use::analysis, in, {1, 7, 333, 64, 1000, 4099}), whole)
        << "pushed";
    // Pulled in other pieces: the stream's start, as far as the input reaches, is the same.
    Resampler r;
    ASSERT_TRUE(r.start(11025, 44100, Use::analysis));
    size_t given = 0;
    const auto take = [&](double* to, size_t max) {
        // Hands over at most 777 samples whatever is asked, so the source's pieces do not line up
        // with those pulled. Once the input is used up it returns 0, which marks the end.
        const size_t n = std::min({max, size_t(777), in.size() - given});
        std::copy_n(&in[given], n, to);
        given += n;
        return n;
    };
    Samples pulled(whole.size());
    size_t got = 0;
    // The last request is far larger than the stream and is cut to the room left in pulled, so it
    // drains whatever the input can still yield.
    for (size_t piece : {size_t(1), size_t(5000), size_t(3), size_t(100000)})
        got += r.pull(&pulled[got], std::min(piece, pulled.size() - got), take);
    EXPECT_EQ(given, in.size()) << "pulls until the input runs out";
    // Nothing finishes this stream, so its tail may be missing. This check keeps the comparison
    // below from passing on a very short prefix.
    ASSERT_GT(got, whole.size() * 9 / 10);
    pulled.resize(got);
    EXPECT_EQ(pulled, Samples(whole.begin(), whole.begin() + long(got)));
}

TEST(Resampler, FinishHandsOverWhatIsHeldBackAndStartsAfresh) {
    Resampler r;
    ASSERT_TRUE(r.start(22050, 44100, Use::listening));
    const Samples in = tone(1024, 22050);
    Samples first;
    const auto keep = [&](const double* p, size_t n) { first.insert(first.end(), p, p + n); };
    r.push(in.data(), in.size(), keep);
    EXPECT_TRUE(r.holds());
    EXPECT_LT(first.size(), 2 * in.size());
    // Ten milliseconds at 44100 Hz are 441 samples, so at least 2048 - 441 = 1607 must have come
    // out before finish.
    EXPECT_GE(first.size(), 2 * in.size() - 2 * 10 * 22050 / 1000) << "at most 10 ms held";
    r.finish(keep);
    EXPECT_FALSE(r.holds());
    EXPECT_EQ(first.size(), 2 * in.size());
    // r is used again without another start, so finish alone must have cleared the filter's
    // history while keeping the rates.
    EXPECT_EQ(convert(r, in, {in.size()}), convert(22050, 44100, Use::listening, in, {in.size()}))
        << "afresh, as a new stream";
}

TEST(Resampler, ANewRateStartsANewStreamAndKeepsThePulledInput) {
    Resampler r;
    ASSERT_TRUE(r.start(22050, 44100, Use::analysis));
    EXPECT_TRUE(r.runs(22050, 44100));
    const Samples in = tone(4000, 22050);
    Samples out;
    // This push is there to leave input inside the filter; its output is not checked. The start
    // below has to drop that remainder.
    r.push(in.data(), in.size(),
           [&](const double* p, size_t n) { out.insert(out.end(), p, p + n); });
    ASSERT_TRUE(r.start(44100, 11025, Use::analysis));
    EXPECT_FALSE(r.runs(22050, 44100));
    EXPECT_FALSE(r.holds()) << "the last stream's held input is gone";
    // 22048 is divisible by 4, so the length at a quarter of the rate is exactly 5512.
    const Samples tone44 = tone(22048, 44100);
    const Samples down = convert(r, tone44, {512});
    EXPECT_EQ(down.size(), tone44.size() / 4);
    EXPECT_NEAR(fit_tone(down, 11025).amplitude, tone_amplitude, 0.001 * tone_amplitude);

    // Input that pull has taken and not used stays for the next stream.
    ASSERT_TRUE(r.start(8000, 8000, Use::analysis));
    const Samples rising = ramp(4096);
    size_t takes = 0;
    const auto take = [&](double* to, size_t max) {
        ++takes;
        // Each call begins the ramp again at 0. Samples 100 to 199 after a single call can
        // therefore only come from input kept across the second start.
        const size_t n = std::min(max, rising.size());
        std::copy_n(rising.begin(), n, to);
        return n;
    };
    Samples got(100);
    ASSERT_EQ(r.pull(got.data(), 100, take), 100u);
    ASSERT_TRUE(r.start(8000, 8000, Use::listening));
    ASSERT_EQ(r.pull(got.data(), 100, take), 100u);
    EXPECT_EQ(takes, 1u);
    EXPECT_EQ(got, Samples(rising.begin() + 100, rising.begin() + 200));
}

TEST(Resampler, ARateItCannotConvertYieldsNothingWithOneLine) {
    Resampler r;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(r.start(0, 44100, Use::analysis));
    Samples out;
    const auto keep = [&](const double* p, size_t n) { out.insert(out.end(), p, p + n); };
    const Samples in = tone(100, 8000);
    r.push(in.data(), in.size(), keep);
    r.finish(keep);
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the beginning, so this is a prefix test; the reason
    // given after the colon is left open.
    EXPECT_EQ(err.rfind("fftscope: resampling 0 Hz to 44100 Hz failed (soxr_create: ", 0), 0u)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_TRUE(out.empty());
    // Claims one more sample on every call and never runs dry, so a pull that kept asking until it
    // had output would not return.
    const auto none = [](double*, size_t) { return size_t(1); };
    Samples pulled(10);
    EXPECT_EQ(r.pull(pulled.data(), pulled.size(), none), 0u) << "and pull does not wait on it";
}

} // namespace
