// Whether the launcher's song matching (records/SongIdentity.h) finds a song again in a new
// encoding and never takes one song for another. Every song of the real-file corpus is encoded
// anew with the ffmpeg program (MP3 96 kbps, Opus 64 kbps, AAC 128 kbps, FLAC, 48 kHz, one
// second trimmed from the start; a module is first rendered to WAV through the audio library,
// since that is what it sounds like in a ride), each version is fingerprinted the way a ride
// does, and every pair of versions is compared: versions of one song must match, versions of
// two songs must not. Prints the similarities on both sides of the threshold, the mixes of one
// tune the corpus holds, and the demo song against itself at another tempo.
//
//   bench_score_identity          the figures
//   bench_score_identity --keep         the same, keeping the made files (their folder is printed)
//   bench_score_identity --span S       the same, each fingerprint cut to its first S seconds
//   bench_score_identity --dump FILE    the same, writing every version's identity to FILE, a line
//                                       each: song, version, seconds, fingerprint (tab-separated)
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>


#include "audio/ByteSource.h"
#include "audio/Decoder.h"
#include "bench/BenchSummary.h"
#include "external/Audio.h"
#include "records/SongIdentity.h"
#include "tests/audio/RealFileCorpus.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kModuleRate = 44100;        // what the audio library renders a ride's module at
constexpr double kLongestRender = 900.0;  // a module that loops for ever still ends
// A sound of a few seconds (the corpus has jingles of 4 and 6.5 s) is no song to ride, and its
// fingerprint is too short to tell it apart: such clips are counted on their own.
constexpr double kShortestSong = 10.0;

struct TVersion {
    std::string name;  // "original", "mp3 96k", ...
    std::string path;
    TMusicIdentity identity;
    TSongPrint print;
};

struct TSong {
    std::string name;
    std::vector<TVersion> versions;
};

bool run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}


// The identity of a music file as a ride learns it: a decode channel of the audio library read
// to the end of the fingerprint's span, and on to the end when the decoder does not know its
// length.
TMusicIdentity identityOf(const std::string& path) {
    TMusicIdentity identity;
    AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
    if (channel == 0) channel = audioLoadModule(0, path.c_str(), 0, 0, kAudioDecodeOnly, 0);
    if (channel == 0) return identity;
    const uint64_t span = audioSecondsToBytes(channel, kAudioFingerprintSeconds);
    const uint64_t length = audioLengthBytes(channel);
    uint64_t position = 0;
    while (audioIsActive(channel) != 0) {
        audioLevel(channel);
        position = audioPositionBytes(channel, kAudioPositionBytes);
        if (length != 0 && position >= span) break;
    }
    const double bytesPerSecond = static_cast<double>(audioSecondsToBytes(channel, 1000.0)) / 1000.0;
    identity.seconds = static_cast<double>(length != 0 ? length : position) / bytesPerSecond;
    char text[65536];
    const uint32_t size = audioFingerprint(channel, text, sizeof text);
    if (size > 0 && size < sizeof text) identity.fingerprint.assign(text, size);
    audioFreeStream(channel);
    return identity;
}

// A module as a ride hears it, written as 16-bit WAV for the ffmpeg program.
bool renderModule(const std::string& module, const std::string& wav) {
    std::unique_ptr<CDecoder> decoder = openModuleDecoder(openFileSource(module.c_str(), 0, 0), kModuleRate, false);
    if (!decoder) return false;
    SF_INFO info{};
    info.samplerate = decoder->rate();
    info.channels = decoder->channels();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    std::vector<int16_t> frames(4096 * static_cast<size_t>(info.channels));
    int64_t written = 0;
    const auto most = static_cast<int64_t>(kLongestRender * info.samplerate);
    for (int64_t got; written < most && (got = decoder->read(frames.data(), 4096)) > 0; written += got)
        sf_writef_short(file, frames.data(), got);
    sf_close(file);
    return written > 0;
}

struct TEncoding {
    const char* name;
    const char* suffix;
    std::vector<std::string> before;  // options before -i
    std::vector<std::string> after;   // options after it
};

const std::vector<TEncoding>& encodings() {
    static const std::vector<TEncoding> all = {
        {"mp3 96k", ".mp3", {}, {"-c:a", "libmp3lame", "-b:a", "96k"}},
        {"opus 64k", ".opus", {}, {"-c:a", "libopus", "-b:a", "64k"}},
        {"aac 128k", ".m4a", {}, {"-c:a", "aac", "-b:a", "128k"}},
        {"flac", ".flac", {}, {"-c:a", "flac"}},
        {"48 kHz", "-48k.flac", {}, {"-ar", "48000", "-c:a", "flac"}},
        {"1 s trimmed", "-trim.flac", {"-ss", "1"}, {"-c:a", "flac"}},
        // The right channel inverted, as some surround effects and "wide stereo" masters have it
        // (a mono source made stereo first): the mean of the two channels is silence.
        {"opposite phase", "-anti.flac", {}, {"-af", "aformat=channel_layouts=stereo,pan=stereo|c0=c0|c1=-1*c1", "-c:a", "flac"}},
    };
    return all;
}

bool encode(const std::string& source, const TEncoding& encoding, const std::string& out) {
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    command.insert(command.end(), encoding.before.begin(), encoding.before.end());
    command.insert(command.end(), {"-i", source, "-map", "0:a:0"});
    command.insert(command.end(), encoding.after.begin(), encoding.after.end());
    command.push_back(out);
    return run(command);
}

double spanSeconds = 0.0;  // --span: 0 = all the fingerprint has

bool fingerprint(TVersion& version) {
    version.identity = identityOf(version.path);
    version.print = songPrintOf(version.identity.fingerprint);
    // What a fingerprint of only the song's first spanSeconds would give: its first words.
    if (spanSeconds > 0.0)
        version.print.resize(std::min(version.print.size(), static_cast<size_t>(spanSeconds / kSongStepSeconds)));
    return !version.print.empty();
}

struct TPairFigures {
    int pairs = 0;
    int matched = 0;
    double similarityEdge = -1.0;  // the farthest right pair's, or the closest wrong pair's
    std::string edgePair;
    double lengthEdge = 0.0;       // the largest length difference of a right pair
};

std::string pairName(const TSong& a, const TVersion& x, const TSong& b, const TVersion& y) {
    return a.name + " (" + x.name + ") / " + b.name + " (" + y.name + ")";
}

void printPair(const char* label, const TVersion& a, const TVersion& b) {
    std::printf("  %-46s similarity %.3f, lengths %.2f s and %.2f s: %s\n", label, songSimilarity(a.print, b.print),
                a.identity.seconds, b.identity.seconds,
                sameSong(a.print, a.identity.seconds, b.print, b.identity.seconds) ? "SAME SONG" : "different");
}

const TSong* songNamed(const std::vector<TSong>& songs, const std::string& name) {
    for (const TSong& song : songs)
        if (song.name == name) return &song;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    bool keep = false;
    const char* dump = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else if (std::strcmp(argv[i], "--span") == 0 && i + 1 < argc) {
            spanSeconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
            dump = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--keep] [--span SECONDS] [--dump FILE]\n", argv[0]);
            return 2;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    char folderTemplate[] = "/tmp/sonorail-identity-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        std::perror("bench_score_identity: a folder for the encodings");
        return 1;
    }
    const std::string folder = folderTemplate;
    if (!run({"ffmpeg", "-nostdin", "-v", "error", "-version"})) {
        std::fprintf(stderr, "the ffmpeg program is needed (scripts/install-deps.sh installs it)\n");
        return 1;
    }

    std::vector<std::string> sources = corpusModules();
    const size_t moduleCount = sources.size();
    for (const std::string& stream : corpusStreams()) sources.push_back(stream);
    if (sources.empty()) {
        std::fprintf(stderr, "the real-file corpus is missing (scripts/install-deps.sh --dev installs it)\n");
        return 1;
    }

    std::vector<TSong> songs;
    int failures = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        TSong song;
        song.name = fs::path(sources[i]).filename().string();
        TVersion original{"original", sources[i], {}, {}};
        std::string encodeFrom = sources[i];
        if (i < moduleCount) {
            encodeFrom = folder + "/" + song.name + ".wav";
            if (!renderModule(sources[i], encodeFrom)) {
                std::fprintf(stderr, "could not render %s\n", sources[i].c_str());
                ++failures;
                continue;
            }
        }
        if (!fingerprint(original)) {
            std::printf("  %s: no fingerprint (%.2f s of music)\n", song.name.c_str(), original.identity.seconds);
            ++failures;
            continue;
        }
        song.versions.push_back(original);
        for (const TEncoding& encoding : encodings()) {
            TVersion version{encoding.name, folder + "/" + song.name + encoding.suffix, {}, {}};
            if (!encode(encodeFrom, encoding, version.path) || !fingerprint(version)) {
                std::fprintf(stderr, "  %s, %s: could not make or fingerprint it\n", song.name.c_str(), encoding.name);
                ++failures;
                continue;
            }
            song.versions.push_back(version);
        }
        std::printf("  %-36s %7.2f s, %zu versions\n", song.name.c_str(), original.identity.seconds,
                    song.versions.size());
        songs.push_back(std::move(song));
    }

    if (dump != nullptr) {
        if (FILE* out = std::fopen(dump, "w")) {
            for (const TSong& song : songs)
                for (const TVersion& version : song.versions)
                    std::fprintf(out, "%s\t%s\t%.3f\t%s\n", song.name.c_str(), version.name.c_str(),
                                 version.identity.seconds, version.identity.fingerprint.c_str());
            std::fclose(out);
        }
    }

    // Every pair of versions of one song, and every pair of versions of two songs.
    TPairFigures right, clips, wrong, wrongAgreeing;
    for (size_t s = 0; s < songs.size(); ++s) {
        const TSong& song = songs[s];
        TPairFigures& same = song.versions[0].identity.seconds >= kShortestSong ? right : clips;
        for (size_t x = 0; x < song.versions.size(); ++x)
            for (size_t y = x + 1; y < song.versions.size(); ++y) {
                const TVersion& a = song.versions[x];
                const TVersion& b = song.versions[y];
                const double similarity = songSimilarity(a.print, b.print);
                ++same.pairs;
                if (sameSong(a.print, a.identity.seconds, b.print, b.identity.seconds)) ++same.matched;
                if (same.similarityEdge < 0.0 || similarity < same.similarityEdge) {
                    same.similarityEdge = similarity;
                    same.edgePair = pairName(song, a, song, b);
                }
                same.lengthEdge = std::max(same.lengthEdge, std::fabs(a.identity.seconds - b.identity.seconds));
            }
        for (size_t t = s + 1; t < songs.size(); ++t)
            for (const TVersion& a : song.versions)
                for (const TVersion& b : songs[t].versions) {
                    const double similarity = songSimilarity(a.print, b.print);
                    ++wrong.pairs;
                    if (sameSong(a.print, a.identity.seconds, b.print, b.identity.seconds)) ++wrong.matched;
                    if (similarity > wrong.similarityEdge) {
                        wrong.similarityEdge = similarity;
                        wrong.edgePair = pairName(song, a, songs[t], b);
                    }
                    if (songLengthsAgree(a.identity.seconds, b.identity.seconds) &&
                        similarity > wrongAgreeing.similarityEdge) {
                        wrongAgreeing.similarityEdge = similarity;
                        wrongAgreeing.edgePair = pairName(song, a, songs[t], b);
                    }
                }
    }

    std::printf("\nthreshold %.3f, lengths within %.1f s, offsets up to %.1f s, overlap at least %.1f s\n",
                kSongSimilarityThreshold, kSongLengthToleranceSeconds, kSongMaxOffsetSeconds, kSongMinOverlapSeconds);
    std::printf("songs: %zu of %zu sources (%d versions failed or had no fingerprint)\n", songs.size(), sources.size(),
                failures);
    const double share = right.pairs > 0 ? 100.0 * right.matched / right.pairs : 0.0;
    std::printf("same song (%.0f s or longer), every pair of its versions: %d of %d matched (%.1f %%)\n",
                kShortestSong, right.matched, right.pairs, share);
    std::printf("  farthest right pair: similarity %.3f, %s\n", right.similarityEdge, right.edgePair.c_str());
    std::printf("  largest length difference of a right pair: %.2f s\n", right.lengthEdge);
    std::printf("clips shorter than %.0f s, every pair of their versions: %d of %d matched\n", kShortestSong,
                clips.matched, clips.pairs);
    if (clips.pairs > 0)
        std::printf("  farthest clip pair: similarity %.3f, %s\n", clips.similarityEdge, clips.edgePair.c_str());
    std::printf("different songs, every pair of versions: %d false matches of %d\n", wrong.matched, wrong.pairs);
    std::printf("  closest wrong pair: similarity %.3f, %s\n", wrong.similarityEdge, wrong.edgePair.c_str());
    std::printf("  closest wrong pair of agreeing lengths: similarity %.3f, %s\n", wrongAgreeing.similarityEdge,
                wrongAgreeing.edgePair.c_str());

    // Mixes of one tune that the corpus holds: the game must keep their scores apart.
    std::printf("\nmixes of one tune:\n");
    for (auto [first, second] : {std::pair{"area1-game.mod", "area1-game2.mod"},
                                 std::pair{"frozen-mainzik-1p.ogg", "frozen-mainzik-2p.ogg"},
                                 std::pair{"boss-1.ogg", "boss-2.ogg"}}) {
        const TSong* a = songNamed(songs, first);
        const TSong* b = songNamed(songs, second);
        if (a != nullptr && b != nullptr)
            printPair((std::string(first) + " / " + second).c_str(), a->versions[0], b->versions[0]);
    }

    // No cover of any corpus song exists; the nearest we can make is the demo song played faster
    // and slower (the same recording, so harder to tell apart than a cover would be).
    std::printf("\nthe demo song at another tempo:\n");
    const std::string demo = SONORAIL_DEMO_SONG;
    TVersion demoSong{"original", demo, {}, {}};
    if (fingerprint(demoSong)) {
        for (const char* tempo : {"0.94", "1.06"}) {
            TVersion faster{std::string("atempo ") + tempo, folder + "/demo-" + tempo + ".flac", {}, {}};
            if (run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", demo, "-af", std::string("atempo=") + tempo,
                     "-c:a", "flac", faster.path}) &&
                fingerprint(faster))
                printPair((std::string("demo song / at ") + tempo + " times the tempo").c_str(), demoSong, faster);
        }
    } else {
        std::printf("  %s is missing (the demo_song target makes it)\n", demo.c_str());
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\n(%.0f s)\n", seconds);
    benchSummary("score identity: re-encodings found / false matches", share >= 100.0 && wrong.matched == 0,
                 "100 % / 0", "%.1f %% / %d (similarity right >= %.3f, wrong <= %.3f, threshold %.2f)", share,
                 wrong.matched, right.similarityEdge, wrong.similarityEdge, kSongSimilarityThreshold);
    if (keep)
        std::printf("made files kept in %s\n", folder.c_str());
    else
        fs::remove_all(folder);
    return 0;
}
