// One ride: the game object, the music snapshots and the tunnel rings it is made of.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "external/Audio.h"
#include "external/Engine.h"
#include "game/MusicIdentity.h"
#include "game/RideOptions.h"
#include "game/RideRecording.h"
#include "game/RideRival.h"
#include "game/RideStats.h"

// One spectrum snapshot of the analysed music, 0.033 s of audio.
struct TTrekData {
    float bandValues[50];  // band averages, lowest band first: a ring's wall blocks
    uint32_t level;        // level word of the decode channel when the snapshot was taken
};

// One ring of the tunnel.
struct TTrekRing {
    int32_t dataRef;     // index into trekData of the ring's wall blocks, -1 = none
    bool coarse;         // 20 dashed segments instead of 40 closed ones
    float x;             // centre across the tunnel
    float y;
    float z;             // depth, growing towards the player
    float phase;         // rotation of the segment pattern, in segments
    bool hasStar;
    float starAngle;     // degrees, meaningful only with hasStar
    uint8_t starColour;  // 0 red, 1 green, 2 blue
};

// How a ride ended. Only a ride that really ran has a score worth keeping.
enum class TRideEnd : uint8_t {
    Ridden,             // the engine ran the ride with the music
    EngineUnavailable,  // the engine library could not be loaded or made no core
    WindowUnavailable,  // the engine loaded but never started the ride (no window or no OpenGL)
    MusicUnplayable,    // the engine ran, but the music could not be opened for playing
    AnalysisCancelled,  // ours: the player stopped the ride while the music was being analysed
};

// Where a ride reads the time when it times something itself (how often the analysis shows its
// progress); empty means the steady clock. Tests hand in a clock they step.
using TRideClock = std::function<std::chrono::steady_clock::time_point()>;

constexpr int kFftBins = 1024;
constexpr int kBandCount = 50;

class CGame {
public:
    // Runs a whole ride; returns when it is over, or at once when the engine can't be brought up.
    CGame(uint32_t resolutionIndex, bool fullscreen, const char* musicPath, TRideClock clock = {});
    ~CGame();
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    int32_t getScore() const { return score; }
    // Meaningful once the constructor has returned.
    TRideEnd rideEnd() const;

    // 50 band averages of 20 bins each of a 1024-bin spectrum; the caller owns the new array.
    static std::unique_ptr<float[]> averageBands(const float* spectrum);

    // Draws one ring centred at (x, y, z): its tube segments and, with bandArray, their wall
    // blocks (forceBlocks: every block, however low). Computes all segments first, allocates nothing.
    // calm: the tube's tiles in the dim grey of "Calm visuals" instead of white. A block shows
    // where its band value is above blockThreshold (the ride level's; 0.0075 at Standard).
    static void drawRing(float x, float y, float z, const float* bandArray, float phase, bool coarse, bool forceBlocks,
                         bool calm = false, float blockThreshold = 0.0075f);
    // Colour of a wall block for band value v.
    static EngineColour blockColour(float v);

    // The band values a ring's wall blocks come from, or null for a ring without walls. A
    // dataRef outside trekData counts as no walls, so nothing reads past the snapshots.
    const float* wallsOf(const TTrekRing& ring) const {
        if (ring.dataRef < 0 || static_cast<size_t>(ring.dataRef) >= trekData.size()) return nullptr;
        return trekData[static_cast<size_t>(ring.dataRef)].bandValues;
    }

    // Filled by init before any other procedure runs; null or 0 until then.
    EngineCore* engineCore = nullptr;
    EngineInput* input = nullptr;
    EngineRender* render = nullptr;
    EngineRender3D* render3D = nullptr;
    EngineRender2D* render2D = nullptr;
    std::string musicFileName;
    EngineSound* sndBang = nullptr;
    EngineSound* sndDing = nullptr;
    EngineMesh* meshGlider = nullptr;
    EngineTexture* texSurface = nullptr;
    EngineTexture* texStar = nullptr;
    EngineBitmapFont* font = nullptr;
    AudioHandle musicChannel = 0;
    uint64_t chunkBytes = 0;       // bytes of 0.033 s of decoded music: one snapshot's span
    float fft[kFftBins] = {};      // latest spectrum of the playing music
    std::unique_ptr<float[]> bands;  // latest band averages of the playing music, from averageBands
    uint32_t ringSerial = 31;      // places each new ring on the winding path
    std::vector<TTrekData> trekData;
    std::vector<TTrekRing> trekRings;  // nearest first
    float speed = 0.0f;
    float playerAngle = -90.0f;    // degrees around the tube
    int32_t hitTimer = -1;         // immunity ticks left after a wall hit, -1 = none
    int32_t combo = 0;
    uint8_t comboColour = 5;       // colour of the last star, 5 = none yet
    bool paused = false;
    int32_t score = 0;
    uint32_t dataIndex = 0;        // snapshot the music has reached
    uint32_t frameCounter = 0;     // unpaused process ticks
    // Decode position at which init took each snapshot of trekData: how far into the music it lies.
    std::vector<uint64_t> trekDataPositions;

    // Ours, beyond the ride as first made.
    // The loading frame's progress bar, from the engine (null: no progress and no cancel).
    EngineProgress* progress = nullptr;
    // Tells the loading frame's lines (what is going on, what cancels, the cap) when they differ
    // from what it was last told: first before the engine runs, so its first frame holds them,
    // then as a controller comes or goes and once the song is known to be longer than the cap.
    void tellLoadingLines(bool longerThanCap);
    // The engine's bindings; asked whether a controller is in use, so the pause screen names its
    // buttons too (null: keyboard names only).
    EngineControls* engineControls = nullptr;
    bool controllerInUse() const;
    // The song's loudness gain: the snapshots' band values and the live spectrum are scaled by it.
    float spectrumGain = 1.0f;
    // Where the analysis stopped at its cap, in bytes of the music; the ride ends when its
    // ticks' place in the song gets there. 0 = the whole song was analysed.
    uint64_t musicEndBytes = 0;
    // Keeping step with the song. Tick n of the ride (frameCounter n) stands for the slice of the
    // song that ends at tickPlace(n), and everything it reads from the music is read there, so a
    // ride is the same for the same steering however late the machine ran its ticks.
    // The music's bytes a second, from the analysis; 0 = not known (a slice is then chunkBytes).
    uint64_t bytesPerSecond = 0;
    // Where the ride's music ends: the decoded length, or the cap; 0 = not known.
    uint64_t songEndBytes = 0;
    // A decode channel of the same music from which each tick reads the live spectrum at its
    // own place (0: none, and the spectrum stays as it was).
    AudioHandle spectrumChannel = 0;
    // The place in the song, in bytes, that tick n has reached.
    uint64_t tickPlace(uint32_t tick) const;
    // The player's drawing and control choices for this ride, taken from rideOptions() when the
    // ride starts, so a change in the launcher meanwhile reaches only the next ride.
    TRideOptions options = rideOptions();
    // The sprites star shapes give green and blue stars; one missing from the pack is the
    // five-pointed star's (texStar) instead.
    EngineTexture* texStarRing = nullptr;
    EngineTexture* texStarDiamond = nullptr;
    // The song's fingerprint and length, taken by the analysis; the launcher keys the best
    // score by it as well as by the file's path.
    TMusicIdentity musicIdentity;
    // What the ride reads the time from (see TRideClock).
    TRideClock clock;
    // The glider's angle and the score at every unpaused tick, kept whatever the options.
    TRideRecording recording;
    // The best ride of this song, when the ghost is on and one was found; null otherwise.
    std::shared_ptr<const TRideRecording> ghost;
    // The ghost the ride races against: null unless the option is on and a recording was found.
    const TRideRecording* ghostInRide() const { return options.ghost && ghost != nullptr ? ghost.get() : nullptr; }
    // A friend's ride to race, when the launcher set a finder for this song and it found one;
    // raced whatever the ghost option says.
    std::shared_ptr<const TRivalGhost> rival;
    // The friend's ride the ride races against: null unless one was found with at least one tick.
    const TRivalGhost* rivalInRide() const {
        return rival != nullptr && !rival->recording.empty() ? rival.get() : nullptr;
    }
    // Where the friend's glider was drawn in this frame's scene, in window pixels from the top
    // left, for its name in the overlay of the same frame; none when it was not drawn, or lies
    // behind the viewer.
    struct TWindowPoint {
        float x, y;
    };
    mutable std::optional<TWindowPoint> rivalOnScreen;
    // Stars, walls, the longest combo and how the ride ended, for the song's history.
    TRideStats stats;
    // The ride level's rules for this song, set by init once the music is analysed: a segment
    // above blockThreshold is a wall block (drawn and hit alike), and a hit gives immunityTicks
    // ticks of immunity. Standard's are the ride as first made.
    float blockThreshold = 0.0075f;
    int32_t immunityTicks = 50;
    // Why the music could not be opened for playing (rideEnd() MusicUnplayable), in the audio
    // library's words; empty when it could, or when the library did not say.
    std::string musicFailure;

private:
    friend void gameInit(void* parameter);
    bool engineStarted = false;    // loadEngine gave a core and the ride went into run
    bool initCalled = false;       // the engine opened its window and called init
    bool analysisCancelled = false;  // the player stopped the analysis; the music never started
    std::string loadingLinesTold;    // the lines the loading frame holds
};
