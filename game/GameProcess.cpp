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

// The playing position moves in steps of one snapshot spacing, so a tick on time sees at most
// one step, and moving one snapshot on when more than a chunk was played keeps up. A late tick
// sees several steps at once and the owed ticks after it see none: it catches up with the
// music, as far as the last snapshot. The ride shows snapshot 0 from the start, so snapshot k
// is due once the music has played as far as k was taken after it; on time the one step has
// always got there already. Past the last snapshot the one step goes on, to bare rings.
// Unsigned on purpose: a position below the remembered one (a new ride) is a large advance.
void followPlayback(CGame& game) {
    TRideHistory& history = rideHistory();
    const uint64_t position = audioPositionBytes(game.musicChannel, kAudioPositionBytes);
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

}  // namespace

TRideHistory& rideHistory() {
    static TRideHistory history;
    return history;
}

void gameProcess(void* parameter) {
    CGame& game = *static_cast<CGame*>(parameter);

    // A signal to end (a shutdown, a logout) ends the ride as the player's own quit does, on
    // the pause screen too, and the launcher keeps the score.
    if (platformEndRequested()) {
        game.stats.finish = TRideFinish::EndSignal;
        game.engineCore->quit();
        return;
    }
    // While paused the music is not asked: a song that ends on the pause screen waits there.
    // A song analysed only up to the cap ends there too; a whole song asks nothing more.
    if (!game.paused && (audioIsActive(game.musicChannel) == 0 ||
                         (game.musicEndBytes != 0 &&
                          audioPositionBytes(game.musicChannel, kAudioPositionBytes) >= game.musicEndBytes))) {
        game.stats.finish = TRideFinish::SongOver;
        game.engineCore->quit();
        return;
    }
    if (keyDown(game, kActionPause)) {
        game.paused = true;
        audioPause(game.musicChannel);
    }
    if (game.paused) {
        if (keyDown(game, kActionEnd)) {
            game.stats.finish = TRideFinish::PlayerQuit;
            game.engineCore->quit();
        } else if (keyDown(game, kActionResume)) {
            game.paused = false;
            audioPlay(game.musicChannel, 0);
        }
        return;
    }

    if (keyDown(game, kActionLeft)) game.playerAngle -= kSteerStep;
    if (keyDown(game, kActionRight)) game.playerAngle += kSteerStep;
    // Once each way, strictly: 0 and 360 both stay, and they are different places.
    if (game.playerAngle < 0.0f) game.playerAngle += 360.0f;
    if (game.playerAngle > 360.0f) game.playerAngle -= 360.0f;

    // The song's loudness gain, as on its snapshots: the speed, the preview ring and the dots
    // all read the scaled spectrum. A gain of 1 leaves every value exactly as it was. Only a
    // spectrum the fetch gave is scaled: after a failed fetch the one kept from the tick before
    // is scaled already, and scaling it again would compound the gain tick after tick.
    if (audioFetchFft(game.musicChannel, game.fft, kAudioFft2048) >= 0)
        for (float& value : game.fft) value *= game.spectrumGain;
    game.bands = CGame::averageBands(game.fft);

    interact(game);
    if (game.hitTimer > -1) --game.hitTimer;
    game.speed = followLoudness(game);
    followPlayback(game);
    moveRings(game);
    ++game.frameCounter;
    game.recording.record(game.playerAngle, game.score);
}
