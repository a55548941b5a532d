// What a ride leaves beside its score: its line in the song's history, its ghost when it is the
// best ride of the song on record, its recording when it is among the song's top rides; and
// where the next ride finds that ghost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/RideGhost.h"
#include "game/RideRecording.h"
#include "game/RideStats.h"
#include "records/ScoreBook.h"
#include "records/SettingsFile.h"

// The number of a song record as the ghost files name it; nothing for an id that is no number
// of ours.
std::optional<uint32_t> songNumberOf(const std::string& songId);

// A finder for rideGhostFinder(): the song as the score book finds it (by the fingerprint, so a
// renamed or re-encoded file counts), then its ghost file at the book's level; null when either
// is missing.
TGhostFinder ghostFinderOf(const CScoreBook& book, const CSettingsFile& settings);

// After a ride that ran, once storeRide has told which song it was: adds the ride to the song's
// history, stores its recording as the song's ghost when no readable ghost is there or the
// ride beat it, and keeps it among the song's top rides when it is one (keepTopRide), all at
// the book's level. All are extra records: a failure is logged, never reported to the player.
void keepRide(const CScoreBook& book, const CSettingsFile& settings, const TRideStored& stored, int32_t score,
              const TRideRecording& recording, const TRideStats& stats, int64_t endedAt);

// The song record for a friend's ride of a music file the player picked: the file's song as
// songIdOf finds it, or else a record made for it (CScoreBook::recordSong), and then whatever
// ghosts, top rides and friends' rides of its number a lost Songs.ini left behind go first, as
// they do for a ride that makes its song's record. Empty when it could not be stored (errno).
std::string recordSongOfFriendsRide(const CScoreBook& book, const CSettingsFile& settings, const std::string& musicPath,
                                    const TMusicIdentity& identity);

// The end box's line for a ride that beat the song's best, "New best: +1,200 over your last
// best"; empty when it did not (or there was no best before it).
std::string newBestLine(const TRideStored& stored, int32_t score);
