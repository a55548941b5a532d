// The audio boundary: the operations the game calls to play and decode music. Linked, not
// loaded. Handles are 32-bit with 0 meaning failure; positions and byte counts are unsigned
// 64-bit and count 16-bit interleaved frames of the channel's own rate and channel count.
#pragma once

#include <cstdint>

using AudioHandle = uint32_t;

constexpr uint32_t kAudioModuleRamp = 0x200;      // module channel: smooth volume changes (no clicks)
constexpr uint32_t kAudioDecodeOnly = 0x200000;   // channel that is decoded by reading, never played
// audioFetchFft request: 1024 amplitude-true magnitudes, bin k at k × 44100 / 2048 Hz at every rate
// (a 2048-point FFT at 44.1 kHz; at other rates one over the same 46.4 ms of music).
constexpr uint32_t kAudioFft2048 = 0x80000003;
constexpr uint32_t kAudioPositionBytes = 0;       // audioPositionBytes mode
constexpr double kAudioFingerprintSeconds = 60.0;   // how much of a song its fingerprint covers

// Opens the output device (-1 = default) at the given rate; non-zero on success.
uint32_t audioInitDevice(int32_t device, uint32_t frequency, uint32_t flags, void* window, const void* reserved);
// Opens a sample stream (MP3, OGG, Opus, FLAC, WAV, M4A, WMA, …) from a file; 0 if it is not one or is a module.
AudioHandle audioOpenFileStream(uint32_t fromMemory, const char* path, uint64_t offset, uint64_t length, uint32_t flags);
// Opens a tracker module from a file; 0 if it is not one.
AudioHandle audioLoadModule(uint32_t fromMemory, const char* path, uint64_t offset, uint32_t length, uint32_t flags,
                            uint32_t rate);
// Byte count of that many seconds of the channel, rounded down to whole frames.
uint64_t audioSecondsToBytes(AudioHandle handle, double seconds);
// Non-zero while the channel is playing (or, decode-only, still has data); 0 for handle 0.
uint32_t audioIsActive(AudioHandle handle);
// Peak level over 20 ms: left in the low 16 bits, right in the high 16 bits, 0..32768.
uint32_t audioLevel(AudioHandle handle);
// Current position in bytes (mode kAudioPositionBytes).
uint64_t audioPositionBytes(AudioHandle handle, uint32_t mode);
// Fills buffer with the spectrum the request names; bytes written, or -1 on failure.
int32_t audioFetchFft(AudioHandle handle, void* buffer, uint32_t request);
// Releases a stream or module channel; non-zero on success.
uint32_t audioFreeStream(AudioHandle handle);
// Starts a channel from its beginning, or resumes it after audioPause; non-zero on success.
uint32_t audioPlay(AudioHandle handle, uint32_t restart);
// Pauses a playing channel; non-zero on success.
uint32_t audioPause(AudioHandle handle);
// Closes the device and frees every channel; non-zero on success.
uint32_t audioShutdown();

// Ours, beyond the twelve above:
// Volume of everything played, now and later, 0..100 (0 = silence, the device stays open); 0 if above 100.
uint32_t audioSetVolume(uint32_t percent);
// Integrated loudness in LUFS (ITU-R BS.1770, gated) of everything a decode channel has consumed
// so far; NaN when there is none to give (not a decode channel, or nothing above the gate).
float audioLoudness(AudioHandle handle);
// The channel's length in bytes as its decoder knows it before decoding; 0 when it is not known.
uint64_t audioLengthBytes(AudioHandle handle);
// The acoustic fingerprint of what a decode channel has consumed so far (of its first
// kAudioFingerprintSeconds at most), as text of the form external/FingerprintText.h reads and
// writes ("raw1:" and base64 of the 32-bit words); writes it and a terminating zero when size
// allows, and returns its length without the zero (so a call with size 0 asks how long it is);
// 0 when there is none (not a decode channel, or no music consumed). Music too short for one
// word (about 2.7 s) is fingerprinted followed by silence, so even a jingle has one.
uint32_t audioFingerprint(AudioHandle handle, char* text, uint32_t size);
// The spectrum (request as audioFetchFft) of a decode channel's music as a playing channel gives
// it once it has played as far as positionBytes: of the frames just before that position.
// Consumes what lies before them, so positions must not go back (a position behind the last
// one reads from where the channel is). Bytes written, or -1 on failure.
int32_t audioFetchFftAt(AudioHandle handle, uint64_t positionBytes, void* buffer, uint32_t request);
// Why the calling thread's last audioOpenFileStream or audioLoadModule gave 0, in words a player
// can read ("no sound format recognised in it", "FFmpeg has no decoder for its dts audio", a
// system error); written with a terminating zero when size allows, as audioFingerprint writes.
// Returns its length without the zero; 0 when that open succeeded or there was none.
uint32_t audioLastError(char* text, uint32_t size);
// For fault tests: closes the output device under whatever is playing, as if it had been
// unplugged, and the library then finds it gone as it finds a real loss. With comesBack 0 no
// device can be opened again until audioShutdown; otherwise the default device can. 0 when
// there is no open device.
uint32_t audioLoseDevice(uint32_t comesBack);
