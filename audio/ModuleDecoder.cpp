#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/Decoder.h"
#include "audio/ModuleVariation.h"

namespace {

// Real modules with large samples stay well below this; anything bigger that passes the header
// probe is not worth holding in memory.
constexpr int64_t kLargestModule = 256 * 1024 * 1024;

class CModuleDecoder final : public CDecoder {
public:
    CModuleDecoder(openmpt_module* module, int rate) : module(module) {
        sampleRate = rate;
        channelCount = 2;
        knownLength = std::llround(openmpt_module_get_duration_seconds(module) * rate);
    }
    ~CModuleDecoder() override { openmpt_module_destroy(module); }

    int64_t read(int16_t* out, int64_t frames) override {
        if (frames <= 0) return 0;
        return static_cast<int64_t>(
            openmpt_module_read_interleaved_stereo(module, sampleRate, static_cast<size_t>(frames), out));
    }
    bool rewind() override { return openmpt_module_set_position_seconds(module, 0.0) == 0.0; }

private:
    openmpt_module* module;
};

bool readAll(CByteSource& source, std::vector<unsigned char>& bytes, int64_t count) {
    bytes.resize(static_cast<size_t>(count));
    source.seek(0, SEEK_SET);
    return source.read(bytes.data(), count) == count;
}

// The header probe answers from the first few kilobytes, so a long file that is no module is
// turned away without reading it all.
bool passesHeaderProbe(CByteSource& source, std::vector<unsigned char>& bytes) {
    int64_t headSize = std::min<int64_t>(source.size(), static_cast<int64_t>(openmpt_probe_file_header_get_recommended_size()));
    if (!readAll(source, bytes, headSize)) return false;
    int probe = openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, bytes.data(), bytes.size(),
                                          static_cast<uint64_t>(source.size()), openmpt_log_func_silent, nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    return probe != OPENMPT_PROBE_FILE_HEADER_RESULT_FAILURE;
}

openmpt_module* loadModule(CByteSource& source, std::vector<unsigned char>& bytes) {
    if (source.size() == 0 || source.size() > kLargestModule || !passesHeaderProbe(source, bytes)) return nullptr;
    if (!readAll(source, bytes, source.size())) return nullptr;
    removeRandomVariation(bytes);
    return openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

bool isTrackerModule(CByteSource& source) {
    std::vector<unsigned char> bytes;
    openmpt_module* module = loadModule(source, bytes);
    source.seek(0, SEEK_SET);
    if (module == nullptr) return false;
    openmpt_module_destroy(module);
    return true;
}

std::unique_ptr<CDecoder> openModuleDecoder(std::unique_ptr<CByteSource> source, int rate, bool ramp,
                                            std::string* why) {
    auto refuse = [why](const char* reason) -> std::unique_ptr<CDecoder> {
        if (why != nullptr) *why = reason;
        return nullptr;
    };
    if (!source) return refuse("it could not be read");
    if (rate < 8000 || rate > 192000) return refuse("a module plays at 8 to 192 kHz only");
    std::vector<unsigned char> bytes;
    openmpt_module* module = loadModule(*source, bytes);
    if (module == nullptr) return refuse("it is no tracker module libopenmpt loads");
    // Without ramping, volume steps land on a single sample and click; 0 turns it off, -1 is the
    // library's own smooth default.
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, ramp ? -1 : 0);
    // libopenmpt dithers its 16-bit output with random noise by default, so two decodes of one
    // song gave different level words, and a ride different stars and walls each time.
    openmpt_module_ctl_set_integer(module, "dither", 0);
    return std::make_unique<CModuleDecoder>(module, rate);
}
