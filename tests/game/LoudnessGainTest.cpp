// The song's loudness gain: the rule, and that the snapshots and the live spectrum are scaled
// by it while a song measured at the reference (or not at all) rides exactly as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/LoudnessGain.h"
#include "game/MusicAnalysis.h"
#include "tests/game/RideTicks.h"

namespace {

// The loudness that a doubling of every sample gives: 20 log10(2), about 6.02 dB.
const float kDoublingDb = static_cast<float>(20.0 * std::log10(2.0));

TEST(LoudnessGain, RuleFromTheReferenceHeldTo12DbEitherWay) {
    struct Case {
        const char* name;
        float lufs;
        double gain;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"at the reference", kReferenceLufs, 1.0},
        {"a doubling quieter", kReferenceLufs - kDoublingDb, 2.0},
        {"a doubling louder", kReferenceLufs + kDoublingDb, 0.5},
        {"30 dB quieter: +12 dB", kReferenceLufs - 30.0f, std::pow(10.0, 12.0 / 20.0)},
        {"30 dB louder: -12 dB", kReferenceLufs + 30.0f, std::pow(10.0, -12.0 / 20.0)},
        {"silence measured as minus infinity", -std::numeric_limits<float>::infinity(), std::pow(10.0, 0.6)},
        {"nothing measured", nan, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(loudnessGain(c.lufs), c.gain, c.gain * 0.001);
    }
    // Exactly 1, so that the multiplications leave every value as it was.
    EXPECT_EQ(loudnessGain(kReferenceLufs), 1.0f);
    EXPECT_EQ(loudnessGain(nan), 1.0f);
}

class LoudnessScaling : public RideTicks {};

TEST_F(LoudnessScaling, SnapshotsAndTheLiveSpectrumAreScaledByTheSongsGain) {
    song.decodeLength = 400;
    song.loudness = kReferenceLufs - 9.0f;  // a quiet master: about 2.8 times
    const float gain = loudnessGain(song.loudness);
    for (int bin = 0; bin < kFftBins; ++bin) song.playSpectrum[bin] = 0.001f * static_cast<float>(bin % 37);
    std::vector<float> liveBands;
    auto finished = ride({{{}, nullptr, [&](CGame& g) { liveBands.assign(g.bands.get(), g.bands.get() + kBandCount); }}});

    EXPECT_EQ(finished->spectrumGain, gain);
    ASSERT_EQ(finished->trekData.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const float bin = 0.01f * static_cast<float>(k + 1);
        float sum = 0.0f;
        for (int i = 0; i < 20; ++i) sum += bin;
        for (float v : finished->trekData[k].bandValues) ASSERT_EQ(v, sum * 0.05f * gain) << k;
    }
    // The live spectrum is scaled before its bands are taken, not the bands afterwards.
    float scaled[kFftBins];
    for (int bin = 0; bin < kFftBins; ++bin) {
        scaled[bin] = song.playSpectrum[bin] * gain;
        ASSERT_EQ(finished->fft[bin], scaled[bin]) << bin;
    }
    const auto expected = CGame::averageBands(scaled);
    ASSERT_EQ(liveBands.size(), static_cast<size_t>(kBandCount));
    for (int band = 0; band < kBandCount; ++band) EXPECT_EQ(liveBands[band], expected[band]) << band;
}

TEST_F(LoudnessScaling, ASpectrumKeptThroughFailedFetchesIsScaledOnce) {
    song.decodeLength = 1000;
    song.loudness = kReferenceLufs - 30.0f;  // the most the gain lifts: +12 dB, about 4 times
    const float gain = loudnessGain(song.loudness);
    for (int bin = 0; bin < kFftBins; ++bin) song.playSpectrum[bin] = 0.0005f * static_cast<float>(bin % 11);
    bool fetchFails = false;
    // The ticks read the live spectrum from their own decode channel of the song.
    auto& fetch = audioScript().fetchFftAt;
    fetch = [&, given = fetch](AudioHandle h, uint64_t place, float* buffer) {
        return fetchFails && h == song.decodeHandle() ? -1 : given(h, place, buffer);
    };
    std::vector<std::vector<float>> spectra;
    std::vector<float> speeds;
    const auto keep = [&](CGame& g) {
        spectra.emplace_back(g.fft, g.fft + kFftBins);
        speeds.push_back(g.speed);
    };
    const auto failing = [&](bool fails) { return [&, fails](CGame&) { fetchFails = fails; }; };
    // One good fetch, three that fail (the device busy, the channel gone for a moment), a good one.
    auto finished = ride({{{}, failing(false), keep},
                          {{}, failing(true), keep},
                          {{}, failing(true), keep},
                          {{}, failing(true), keep},
                          {{}, failing(false), keep}});
    ASSERT_EQ(spectra.size(), 5u);
    for (size_t tick = 0; tick < spectra.size(); ++tick) {
        SCOPED_TRACE(tick);
        for (int bin = 0; bin < kFftBins; ++bin) ASSERT_EQ(spectra[tick][bin], song.playSpectrum[bin] * gain) << bin;
    }
    // The speed rides as if every fetch had given the same spectrum.
    const std::vector<float> withFailures = speeds;
    speeds.clear();
    rideHistory() = TRideHistory{};
    song.decodePosition = 0;
    song.levelReadings = song.fftFetches = 0;
    ride(std::vector<Tick>(5, Tick{{}, failing(false), keep}));
    EXPECT_EQ(speeds, withFailures);
}

TEST_F(LoudnessScaling, TheBenchmarksWayToTheSnapshotsGetsTheSameScaledValues) {
    song.decodeLength = 400;
    song.loudness = kReferenceLufs + 4.0f;
    auto finished = ride({});
    song = ScriptedSong{};
    song.decodeLength = 400;
    song.loudness = kReferenceLufs + 4.0f;
    song.install();
    std::vector<TTrekData> snapshots;
    const TAnalysisOutcome outcome = analyseMusic(snapshots, ScriptedSong::kDecodeStream, 100);
    EXPECT_EQ(outcome.gain, finished->spectrumGain);
    EXPECT_LT(outcome.gain, 1.0f);
    ASSERT_EQ(snapshots.size(), finished->trekData.size());
    for (size_t k = 0; k < snapshots.size(); ++k)
        for (int band = 0; band < kBandCount; ++band)
            EXPECT_EQ(snapshots[k].bandValues[band], finished->trekData[k].bandValues[band]);
}

}  // namespace
