#include "audio/ChromaFingerprint.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/Spectrum.h"

namespace {

constexpr int kFrameSize = 4096;
constexpr int kFrameStep = kFrameSize / 3;  // 1365: frames overlap by two thirds
constexpr int kNotes = 12;
constexpr int kSmoothing = 5;
constexpr double kSmoothingWeights[kSmoothing] = {0.25, 0.75, 1.0, 0.75, 0.25};
constexpr double kSilentNorm = 0.01;  // chroma this weak is taken as no chroma at all
constexpr size_t kImageRows = 257;    // the rolling image keeps this many rows (256 and one)

// A box filter over the image: its kind (0 the whole box, 1 and 4 notes against notes around
// them, 2 and 5 frames against frames around them, 3 a checkerboard), its first note, how many
// notes and how many frames it spans; then the three thresholds that quantise its value.
struct TClassifier {
    int kind, note, notes, frames;
    double t0, t1, t2;
};

// Chromaprint's default algorithm's classifiers, learned by its authors; our stored fingerprints
// are of these.
constexpr TClassifier kClassifiers[16] = {
    {0, 4, 3, 15, 1.98215, 2.35817, 2.63523},        {4, 4, 6, 15, -1.03809, -0.651211, -0.282167},
    {1, 0, 4, 16, -0.298702, 0.119262, 0.558497},    {3, 8, 2, 12, -0.105439, 0.0153946, 0.135898},
    {3, 4, 4, 8, -0.142891, 0.0258736, 0.200632},    {4, 0, 3, 5, -0.826319, -0.590612, -0.368214},
    {1, 2, 2, 9, -0.557409, -0.233035, 0.0534525},   {2, 7, 3, 4, -0.0646826, 0.00620476, 0.0784847},
    {2, 6, 2, 16, -0.192387, -0.029699, 0.215855},   {2, 1, 3, 2, -0.0397818, -0.00568076, 0.0292026},
    {5, 10, 1, 15, -0.53823, -0.369934, -0.190235},  {3, 6, 2, 10, -0.124877, 0.0296483, 0.139239},
    {2, 1, 1, 14, -0.101475, 0.0225617, 0.231971},   {3, 5, 6, 4, -0.0799915, -0.00729616, 0.063262},
    {1, 9, 2, 12, -0.272556, 0.019424, 0.302559},    {3, 4, 2, 14, -0.164292, -0.0321188, 0.0846339},
};
constexpr size_t kWidestFilter = 16;

int grayCode(int value) {
    static constexpr int kCodes[] = {0, 1, 3, 2};
    return kCodes[value];
}

int quantise(const TClassifier& c, double value) {
    if (value < c.t1) return value < c.t0 ? 0 : 1;
    return value < c.t2 ? 2 : 3;
}

double compare(double a, double b) { return std::log((1.0 + a) / (1.0 + b)); }

// Half away from zero, as the note table was made.
int roundedIndex(double frequency) {
    const double x = kFrameSize * frequency / kChromaRate;
    return static_cast<int>(x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5));
}

// What every fingerprint shares: the plan, the window and which note each bin falls on. The plan
// is made once, under the lock every FFTW plan of the library is made under.
struct TChromaKit {
    fftwf_plan plan = nullptr;
    float window[kFrameSize];
    int firstBin = 0, endBin = 0;  // 28 Hz to 3.52 kHz
    int8_t note[kFrameSize / 2 + 1] = {};

    TChromaKit() {
        for (int i = 0; i < kFrameSize; ++i)
            window[i] = static_cast<float>(1.0 / INT16_MAX * (0.54 - 0.46 * std::cos(i * 2.0 * M_PI / (kFrameSize - 1))));
        firstBin = std::max(1, roundedIndex(28));
        endBin = std::min(kFrameSize / 2, roundedIndex(3520));
        for (int i = firstBin; i < endBin; ++i) {
            const double frequency = double(i) * kChromaRate / kFrameSize;
            const double octave = std::log(frequency / (440.0 / 16.0)) / std::log(2.0);
            note[i] = static_cast<int8_t>(kNotes * (octave - std::floor(octave)));
        }
        float* in = fftwf_alloc_real(kFrameSize);
        fftwf_complex* out = fftwf_alloc_complex(kFrameSize / 2 + 1);
        {
            std::lock_guard<std::mutex> hold(fftwPlannerLock());
            plan = fftwf_plan_dft_r2c_1d(kFrameSize, in, out, FFTW_ESTIMATE);
        }
        fftwf_free(in);
        fftwf_free(out);
    }
};

const TChromaKit& chromaKit() {
    static const TChromaKit* kit = new TChromaKit;
    return *kit;
}

}  // namespace

struct CChromaFingerprint::TTransform {
    float* in = fftwf_alloc_real(kFrameSize);
    fftwf_complex* out = fftwf_alloc_complex(kFrameSize / 2 + 1);
    ~TTransform() {
        fftwf_free(in);
        fftwf_free(out);
    }
};

CChromaFingerprint::CChromaFingerprint() : transform(new TTransform), image(kImageRows * kNotes, 0.0) {}

CChromaFingerprint::~CChromaFingerprint() = default;

void CChromaFingerprint::feed(const int16_t* samples, size_t count) {
    pending.insert(pending.end(), samples, samples + count);
    size_t start = 0;
    for (; start + kFrameSize <= pending.size(); start += kFrameStep) frame(pending.data() + start);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(start));
}

void CChromaFingerprint::frame(const int16_t* samples) {
    const TChromaKit& kit = chromaKit();
    float* in = transform->in;
    for (int i = 0; i < kFrameSize; ++i) in[i] = static_cast<float>(samples[i]) * kit.window[i];
    fftwf_execute_dft_r2c(kit.plan, in, transform->out);
    const float* out = reinterpret_cast<const float*>(transform->out);
    double chroma[kNotes] = {};
    for (int i = kit.firstBin; i < kit.endBin; ++i) {
        const float re = out[2 * i], im = out[2 * i + 1];
        chroma[kit.note[i]] += static_cast<double>(re * re + im * im);
    }
    addChroma(chroma);
}

void CChromaFingerprint::addChroma(const double* chroma) {
    std::copy(chroma, chroma + kNotes, recent[chromaCount % 8]);
    ++chromaCount;
    if (chromaCount < kSmoothing) return;
    double smooth[kNotes] = {};
    for (int n = 0; n < kNotes; ++n)
        for (int j = 0; j < kSmoothing; ++j) smooth[n] += recent[(chromaCount - kSmoothing + j) % 8][n] * kSmoothingWeights[j];
    double squares = 0.0;
    for (double value : smooth) squares += value * value;
    const double norm = squares > 0.0 ? std::sqrt(squares) : 0.0;
    for (double& value : smooth) value = norm < kSilentNorm ? 0.0 : value / norm;
    addRow(smooth);
}

const double* CChromaFingerprint::row(size_t index) const { return image.data() + (index % kImageRows) * kNotes; }

void CChromaFingerprint::addRow(const double* features) {
    double* current = image.data() + (rows % kImageRows) * kNotes;
    double sum = 0.0;
    for (int n = 0; n < kNotes; ++n) current[n] = sum += features[n];
    if (rows > 0) {
        const double* last = row(rows - 1);
        for (int n = 0; n < kNotes; ++n) current[n] = last[n] + current[n];
    }
    ++rows;
    if (rows < kWidestFilter) return;
    const size_t x = rows - kWidestFilter;
    uint32_t bits = 0;
    for (const TClassifier& c : kClassifiers) {
        const size_t y = static_cast<size_t>(c.note), w = static_cast<size_t>(c.frames), h = static_cast<size_t>(c.notes);
        double a = 0.0, b = 0.0;
        switch (c.kind) {
            case 0:
                a = area(x, y, x + w, y + h);
                break;
            case 1:
                a = area(x, y + h / 2, x + w, y + h);
                b = area(x, y, x + w, y + h / 2);
                break;
            case 2:
                a = area(x + w / 2, y, x + w, y + h);
                b = area(x, y, x + w / 2, y + h);
                break;
            case 3:
                a = area(x, y + h / 2, x + w / 2, y + h) + area(x + w / 2, y, x + w, y + h / 2);
                b = area(x, y, x + w / 2, y + h / 2) + area(x + w / 2, y + h / 2, x + w, y + h);
                break;
            case 4:
                a = area(x, y + h / 3, x + w, y + 2 * (h / 3));
                b = area(x, y, x + w, y + h / 3) + area(x, y + 2 * (h / 3), x + w, y + h);
                break;
            default:
                a = area(x + w / 3, y, x + 2 * (w / 3), y + h);
                b = area(x, y, x + w / 3, y + h) + area(x + 2 * (w / 3), y, x + w, y + h);
                break;
        }
        bits = (bits << 2) | static_cast<uint32_t>(grayCode(quantise(c, compare(a, b))));
    }
    print.push_back(bits);
}

// The sum of the chroma in frames row1 to row2 (not included) and notes column1 to column2 (not
// included), from the integral image's four corners.
double CChromaFingerprint::area(size_t row1, size_t column1, size_t row2, size_t column2) const {
    if (row1 == row2 || column1 == column2) return 0.0;
    const double* bottom = row(row2 - 1);
    if (row1 == 0) return column1 == 0 ? bottom[column2 - 1] : bottom[column2 - 1] - bottom[column1 - 1];
    const double* top = row(row1 - 1);
    if (column1 == 0) return bottom[column2 - 1] - top[column2 - 1];
    return bottom[column2 - 1] - top[column2 - 1] - bottom[column1 - 1] + top[column1 - 1];
}
