// Where the tags around framed audio (MP3, raw AAC) lie, so that the decoders see the frames
// alone: those formats have no container to say where the music is, and a length guessed from
// the size of the file counts a cover picture as minutes of music.
#pragma once

#include <cstdint>

#include "audio/ByteSource.h"

// Where the tags at the front end (ID3v2 and APE, several in a row): 0 when there are none.
int64_t leadingTagsEnd(CByteSource& source);
// Where the tags after the music that starts at start begin (ID3v1, APE, Lyrics3, an ID3v2
// with a footer, stacked in any order): the source's size when there are none.
int64_t trailingTagsStart(CByteSource& source, int64_t start);
