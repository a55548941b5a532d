// What music a file holds, told as a ride tells it (game/MusicIdentity.h): the file is decoded
// to its end on a decode channel, which needs no sound device, and the fingerprint and the length
// come out exactly as a ride's analysis makes them. Used for a friend's ride of a song the player
// has not ridden yet: the file the player picks for it must be that song.
#pragma once

#include <optional>
#include <string>

#include "game/MusicAnalysis.h"
#include "game/MusicIdentity.h"

// The identity of the music at path. Nothing when it could not be told: the file does not open
// as music (why: the audio library's reason), the progress asked to stop (why: empty), or the
// library made no fingerprint of it (why says so). A few seconds for a song: progress, as
// analyseMusic reports it, lets a window show how far it got and stop it.
std::optional<TMusicIdentity> identifyMusic(const std::string& path, const TAnalysisProgress& progress = {},
                                            std::string* why = nullptr);
