// The process procedure: one simulation tick. Reads the keys, pauses and resumes, steers the
// glider, takes the live spectrum, scores stars and wall hits at the glider's depth, follows
// the playback through the snapshots, and moves and recycles the rings.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/Game.h"
#include "game/GameProcedures.h"
#include "game/RideHistory.h"
#include "game/RingCargo.h"
#include "game/RingPath.h"
#include "platform/EndRequest.h"

namespace {

constexpr float kSteerStep = 6.0f;
constexpr float kStarReach = 12.0f;
constexpr float kWallReach = 10.0f;
constexpr float kRecycleDepth = 0.25f;
constexpr float kNewRingDepth = -31.0f;
// The music may be this many ticks past the ride's next one before an engine tick runs more
// than one of the ride's: the playing position lags what is heard by up to two.
constexpr uint64_t kTicksAhead = 2;
// At most this many of the ride's ticks in one engine tick (30 s of song); more wait for the next.
constexpr uint64_t kMostTicksAPass = 900;
// Ticks a ride may still owe when its music has been heard to the end (2 s).
constexpr uint32_t kEndTicksOwed = 60;

// The player's key for an action: Left, Right, Escape, Space and Enter unless rebound.
bool keyDown(const CGame& game, TRideAction action) {
    bool pressed = false;
    if (game.input != nullptr) game.input->isKeyPressed(game.options.controls.keys[action], &pressed);
    return pressed;
}

void play(EngineSound* sound) {
    if (sound != nullptr) sound->play(0);
}

void collectStar(CGame& game, TTrekRing& ring) {
    ring.hasStar = false;
    game.score += 50 * game.combo + 50;  // paid at the rate of the run so far
    ++game.stats.starsCaught;
    if (ring.starColour == game.comboColour) {
        ++game.combo;
        game.stats.longestCombo = std::max(game.stats.longestCombo, static_cast<uint32_t>(game.combo));
    } else {
        game.combo = 0;
        game.comboColour = ring.starColour;
    }
    play(game.sndDing);
}

void hitWall(CGame& game) {
    game.score -= 100;
    ++game.stats.wallsHit;
    game.hitTimer = game.immunityTicks;
    game.combo = 0;
    game.comboColour = 5;
    play(game.sndBang);
}

// The same band index, threshold and angles as the drawn blocks, so the glider collides with
// exactly what the player sees.
void checkWalls(CGame& game, const TTrekRing& ring, const float* walls) {
    const int segments = ring.coarse ? 20 : 40;
    const int spacing = ring.coarse ? 2 : 1;
    for (int j = 0; j < segments; ++j) {
        if (!(walls[j + 2] > game.blockThreshold)) continue;
        float a = static_cast<float>((static_cast<float>(j) + ring.phase) * static_cast<float>(spacing) * 360.0f * 0.025);
        // Only above 360 is the angle brought back, so a segment at exactly 360 stays there.
        if (a > 360.0f) a -= 360.0f * std::trunc(a / 360.0f);
        if (a - kWallReach < game.playerAngle && game.playerAngle < a + kWallReach && game.hitTimer == -1)
            hitWall(game);
    }
}

void interact(CGame& game) {
    for (TTrekRing& ring : game.trekRings) {
        if (!(ring.z > -4.0f && ring.z < -3.0f)) continue;
        if (ring.hasStar && ring.starAngle - kStarReach < game.playerAngle &&
            game.playerAngle < ring.starAngle + kStarReach && game.hitTimer == -1)
            collectStar(game, ring);
        if (const float* walls = game.wallsOf(ring)) checkWalls(game, ring, walls);
    }
}

float followLoudness(const CGame& game) {
    TRideHistory& history = rideHistory();
    float sum = 0.0f;
    sum += game.bands[8];
    for (int band = 20; band < kBandCount; ++band) sum += game.bands[band];
    history.loudnessHistory[history.loudnessHistoryCursor] = 10.0f * sum;
    float total = 0.0f;
    for (float loudness : history.loudnessHistory) total += loudness;
    if (++history.loudnessHistoryCursor == kHistoryLength) history.loudnessHistoryCursor = 0;
    return static_cast<float>(0.04 * total);
}

// Where the playing position would stand at a tick's place: on the place of the last snapshot
// due there (the ride shows snapshot 0 from its start, so snapshot k is due once the song has
// played as far past the first as k was taken), moving in steps of one snapshot spacing as the
// playing channel's position does. Past the last snapshot the steps go on at the snapshots'
// mean spacing. Without snapshots there is nothing to step by.
uint64_t steppedPlace(const CGame& game, uint64_t place) {
    const std::vector<uint64_t>& taken = game.trekDataPositions;
    const size_t count = std::min(taken.size(), game.trekData.size());
    if (count == 0) return place;
    const auto due = std::upper_bound(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(count), taken[0] + place);
    const size_t k = static_cast<size_t>(due - taken.begin()) - 1;
    const uint64_t at = taken[k] - taken[0];
    if (k + 1 < count) return at;
    const uint64_t spacing = std::max<uint64_t>(count > 1 ? at / (count - 1) : 0, game.chunkBytes + 1);
    return at + (place - at) / spacing * spacing;
}

// Follows the song to this tick's place: on by one snapshot when more than a chunk was played
// since the previous tick, as the ride always did, read at the tick's own place rather than
// wherever the device happened to be. The steps are one snapshot spacing (longer than a tick)
// apart, so each is seen by exactly one tick and the index is that of the snapshot due; it
// never skips one, however late the tick runs. The catching up only matters for a later ride,
// whose first tick moves on to 1 (its place is below the one remembered) and stays that step
// ahead. Past the last snapshot the one step goes on counting, to bare rings.
// Unsigned on purpose: a place below the remembered one (a new ride) is a large advance.
void followPlayback(CGame& game, uint64_t place) {
    TRideHistory& history = rideHistory();
    const uint64_t position = steppedPlace(game, place);
    if (position - history.lastPlayPosition > game.chunkBytes) ++game.dataIndex;
    history.lastPlayPosition = position;

    const std::vector<uint64_t>& taken = game.trekDataPositions;
    const size_t count = std::min(taken.size(), game.trekData.size());
    for (size_t next = size_t{game.dataIndex} + 1; next < count && taken[next] - taken[0] <= position; ++next)
        game.dataIndex = static_cast<uint32_t>(next);
}

// The ring that replaces one that has passed the player, at the far end of the tunnel. Its
// walls or star come from the snapshot the playback has reached. The playing channel can run
// on after the last snapshot (the snapshots were counted on the decode channel), and a song
// that could not be decoded has none: a ring made then is a bare ring, no walls and no star,
// so nothing ever reads past the end of trekData.
TTrekRing makeRing(CGame& game, bool coarse) {
    TTrekRing ring{};
    ring.dataRef = -1;
    ring.coarse = coarse;
    ring.x = ringPathX(game.ringSerial);
    ring.y = ringPathY(game.ringSerial);
    ring.z = kNewRingDepth;
    ring.phase = 0.0f;
    ring.hasStar = false;
    ++game.ringSerial;

    if (game.dataIndex >= game.trekData.size()) return ring;
    const uint32_t level = game.trekData[game.dataIndex].level;
    // Walls need two wall-free rings before them; a list too short to have them has no walls.
    const size_t n = game.trekRings.size();
    const bool spaced = (n < 1 || game.trekRings[n - 1].dataRef == -1) && (n < 2 || game.trekRings[n - 2].dataRef == -1);
    const TRingCargo cargo = ringCargo(level, spaced);
    if (cargo.walls) {
        ring.dataRef = static_cast<int32_t>(game.dataIndex);
        ring.phase = static_cast<float>(game.frameCounter * 0.2);
    } else if (cargo.star) {
        ring.hasStar = true;
        ring.starColour = cargo.starColour;
        ring.starAngle = cargo.starAngle;
    }
    return ring;
}

// The ring that moves down into the place of a recycled one is skipped for this tick, and a
// ring appended here is reached at the end of the same pass: both as the player has always had it.
void moveRings(CGame& game) {
    const float step = static_cast<float>(game.speed * 2.0 / 3.0 + 0.1);
    for (size_t i = 0; i < game.trekRings.size(); ++i) {
        game.trekRings[i].z += step;
        if (!(game.trekRings[i].z > kRecycleDepth)) continue;
        const TTrekRing fresh = makeRing(game, game.trekRings[i].coarse);
        game.trekRings.push_back(fresh);
        game.trekRings.erase(game.trekRings.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// One tick of the ride proper: steering, the live spectrum, stars and walls, the speed, the
// song's snapshots and the rings. Everything it reads from the music is read at the tick's own
// place in the song, so the same steering gives the same ride.
void rideTick(CGame& game) {
    if (keyDown(game, kActionLeft)) game.playerAngle -= kSteerStep;
    if (keyDown(game, kActionRight)) game.playerAngle += kSteerStep;
    // Once each way, strictly: 0 and 360 both stay, and they are different places.
    if (game.playerAngle < 0.0f) game.playerAngle += 360.0f;
    if (game.playerAngle > 360.0f) game.playerAngle -= 360.0f;

    const uint64_t place = game.tickPlace(game.frameCounter);
    // The song's loudness gain, as on its snapshots: the speed, the preview ring and the dots
    // all read the scaled spectrum. A gain of 1 leaves every value exactly as it was. Only a
    // spectrum the fetch gave is scaled: after a failed fetch the one kept from the tick before
    // is scaled already, and scaling it again would compound the gain tick after tick.
    if (audioFetchFftAt(game.spectrumChannel, place, game.fft, kAudioFft2048) >= 0)
        for (float& value : game.fft) value *= game.spectrumGain;
    game.bands = CGame::averageBands(game.fft);

    interact(game);
    if (game.hitTimer > -1) --game.hitTimer;
    game.speed = followLoudness(game);
    followPlayback(game, place);
    moveRings(game);
    ++game.frameCounter;
    game.recording.record(game.playerAngle, game.score);
}

// Where the ride's song ends, in bytes: the cap, else the decoded length; 0 = not known.
uint64_t songEnd(const CGame& game) { return game.musicEndBytes != 0 ? game.musicEndBytes : game.songEndBytes; }

bool pastSongEnd(const CGame& game) {
    const uint64_t end = songEnd(game);
    return end != 0 && game.tickPlace(game.frameCounter) >= end;
}

// Ticks the ride has still to ride before its place is at the song's end (more than
// kEndTicksOwed when that is further or the end is not known).
uint32_t ticksToSongEnd(const CGame& game) {
    const uint64_t end = songEnd(game);
    if (end == 0) return kEndTicksOwed + 1;
    uint32_t owed = 0;
    while (owed <= kEndTicksOwed && game.tickPlace(game.frameCounter + owed) < end) ++owed;
    return owed;
}

// How many ticks the music has reached: those whose place it has played. Read from the
// playing position, which moves in steps, so it may lag what is heard by up to two ticks.
uint64_t ticksReached(const CGame& game, uint64_t position) {
    if (game.bytesPerSecond != 0)
        return static_cast<uint64_t>(static_cast<unsigned __int128>(position) * 1000 / (uint64_t{33} * game.bytesPerSecond)) + 1;
    return game.chunkBytes != 0 ? position / game.chunkBytes + 1 : 0;
}

void endRide(CGame& game, TRideFinish finish) {
    game.stats.finish = finish;
    game.engineCore->quit();
}

}  // namespace

uint64_t CGame::tickPlace(uint32_t tick) const {
    if (bytesPerSecond == 0) return uint64_t{tick} * chunkBytes;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(tick) * 33u * bytesPerSecond / 1000u);
}

TRideHistory& rideHistory() {
    static TRideHistory history;
    return history;
}

// One engine tick. On time it runs one tick of the ride. The engine runs every tick it owes
// after a late frame, so the ride keeps step with the music by itself; only when the music has
// got further ahead than that (a sound driver that caught up with the clock after the process
// was stopped, the device's clock running faster than the machine's) does one engine tick run
// the ride's ticks up to the music's place, in order, so none is ever skipped.
void gameProcess(void* parameter) {
    CGame& game = *static_cast<CGame*>(parameter);

    // A signal to end (a shutdown, a logout) ends the ride as the player's own quit does, on
    // the pause screen too, and the launcher keeps the score.
    if (platformEndRequested()) {
        endRide(game, TRideFinish::EndSignal);
        return;
    }
    // While paused the music is not asked: a song that ends on the pause screen waits there.
    if (!game.paused) {
        if (audioIsActive(game.musicChannel) == 0) {
            // The music has been heard to its end. A ride a tick or two behind it rides the
            // slices it still owes, so its last tick is the song's whatever the machine's load;
            // music that never played, or stopped far from its end, ends the ride at once.
            if (game.musicChannel != 0 && ticksToSongEnd(game) <= kEndTicksOwed)
                while (!pastSongEnd(game)) rideTick(game);
            endRide(game, TRideFinish::SongOver);
            return;
        }
        // A song analysed only up to the cap ends there; the music would go on.
        if (game.musicEndBytes != 0 && pastSongEnd(game)) {
            endRide(game, TRideFinish::SongOver);
            return;
        }
    }
    if (keyDown(game, kActionPause)) {
        game.paused = true;
        audioPause(game.musicChannel);
    }
    if (game.paused) {
        if (keyDown(game, kActionEnd)) {
            endRide(game, TRideFinish::PlayerQuit);
        } else if (keyDown(game, kActionResume)) {
            game.paused = false;
            audioPlay(game.musicChannel, 0);
        }
        return;
    }
    // The song's last slice is ridden: the ride waits for the music to be heard to its end.
    if (pastSongEnd(game)) return;

    uint64_t ticks = 1;
    const uint64_t position = audioPositionBytes(game.musicChannel, kAudioPositionBytes);
    if (position != UINT64_MAX) {
        const uint64_t reached = ticksReached(game, position);
        if (reached > game.frameCounter + kTicksAhead) ticks = std::min<uint64_t>(reached - game.frameCounter, kMostTicksAPass);
    }
    for (uint64_t t = 0; t < ticks && !pastSongEnd(game); ++t) rideTick(game);
}
