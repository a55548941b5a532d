// The output device: one SDL audio device in 16-bit stereo at the rate the game asks for,
// whose callback mixes every playing channel. SDL calls it on its own thread with the device
// lock held; everything it touches is guarded by that lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CPlayChannel;

class COutputDevice {
public:
    // device -1 is the default output, 1.. the SDL output devices in SDL's order. Null on failure.
    static std::unique_ptr<COutputDevice> open(int32_t device, uint32_t frequency);
    ~COutputDevice();

    int rate() const { return sampleRate; }
    int bufferFrames() const { return buffer; }
    bool isOpen() const { return sdlOpen; }
    void lock();
    void unlock();
    // Take the lock themselves.
    void attach(CPlayChannel* channel);
    void detach(CPlayChannel* channel);
    // The fault seam: closes the SDL device as if it had been unplugged.
    bool loseForTest(bool comesBack);
    // Called before every operation that reads or changes a playing channel. Finds a device
    // that went away (SDL reports it stopped); from then on plays the channels by the
    // monotonic clock into nowhere, and now and then tries to open the default device again.
    void keepTime();

private:
    COutputDevice(uint32_t id, int rate, int buffer) : id(id), sampleRate(rate), buffer(buffer) {}
    static void mixCallback(void* user, uint8_t* stream, int bytes);
    // Opens the SDL device (null name: the default) with this device's rate and buffer.
    bool openSdl(const char* name);
    // Frames to take now for output paced by the clock, one buffer ahead, as a real device keeps.
    uint64_t framesDue(double now, double longestStall);
    // Mixes frames of every playing channel as taken at time `taken`, into mix.
    void mixChannels(int frames, double taken);

    uint32_t id;
    int sampleRate;
    int buffer;  // frames per callback; also what we count as the output latency
    std::vector<CPlayChannel*> channels;
    std::vector<int32_t> mix;
    // SDL's dummy driver has no clock of its own: it sleeps whole milliseconds between
    // callbacks and falls behind under load. There the callback takes as many frames as the
    // monotonic clock says are due, so playback still runs in real time (see audio/README.md).
    bool clockPaced = false;
    bool pacingStarted = false;
    double pacingStart = 0;
    uint64_t pacedFrames = 0;
    bool sdlOpen = false;      // false before opening and once gone from under the channels
    bool keepingTime = false;  // no device plays: keepTime paces the channels by the clock
    bool reopenAllowed = true;
    double nextReopen = 0;     // monotonic time of the next try at the default device
    double lastKept = 0;       // when keepTime last paced the channels
};

class CDeviceLock {
public:
    explicit CDeviceLock(COutputDevice& device) : device(device) { device.lock(); }
    ~CDeviceLock() { device.unlock(); }
    CDeviceLock(const CDeviceLock&) = delete;
    CDeviceLock& operator=(const CDeviceLock&) = delete;

private:
    COutputDevice& device;
};

// Seconds on the monotonic clock, the one time base of deliveries and positions.
double monotonicSeconds();

// The process-wide output volume, 0..100, applied by every device's callback to the mix: it
// outlives devices, so it holds for the next one opened too.
void setOutputVolume(uint32_t percent);
uint32_t outputVolume();
