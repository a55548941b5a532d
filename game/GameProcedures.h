// The four procedures a ride registers with the engine; each takes the CGame as its parameter.
#pragma once

void gameInit(void* parameter);     // connects the engine, analyses the music, seeds the tunnel
void gameFree(void* parameter);     // shuts the audio down after the last frame
void gameProcess(void* parameter);  // one simulation tick
void gameRender(void* parameter);   // one frame: the 3D scene, then the overlay

class CGame;
// Makes room in the ride's recording for the song's length as the analysis read it (none when
// the length is unknown); init calls it before the first entry.
void reserveRecording(CGame& game);
