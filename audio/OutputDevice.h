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
    void lock();
    void unlock();
    // Take the lock themselves.
    void attach(CPlayChannel* channel);
    void detach(CPlayChannel* channel);

private:
    COutputDevice(uint32_t id, int rate, int buffer) : id(id), sampleRate(rate), buffer(buffer) {}
    static void mixCallback(void* user, uint8_t* stream, int bytes);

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
