// A test engine that records every call the game makes and runs the procedures tick by tick
// without a window. Built as a real shared library and loaded by the game like the real one.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "external/Engine.h"
#include "tests/fakes/EngineRecord.h"

#ifndef TEST_ENGINE_NAME
// The name appears in the library's load and release lines; a build can define another name so
// that several of these libraries can be told apart in one record.
#define TEST_ENGINE_NAME "recording"
#endif

namespace {

// Every noted line goes to the one shared record, in the order the calls arrive.
void note(const std::string& line) { engineRecord().calls.push_back(line); }
// Drawing lines are kept only while recordDrawing is on; lines written through note are always
// kept.
void drawn(const std::string& line) {
    if (engineRecord().recordDrawing) note(line);
}

// Nine significant digits are enough to tell any two floats apart; for example 0.5 prints as "0.5"
// and 1.0 prints as "1".
std::string num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Prints as "(r,g,b,a)"; a null colour still gives a line, reading "(null)".
std::string colour(const EngineColour* c) {
    if (c == nullptr) return "(null)";
    return "(" + num(c->red) + "," + num(c->green) + "," + num(c->blue) + "," + num(c->alpha) + ")";
}

// Marks the library's own load and release, so tests can count them.
struct LibraryLifetime {
    // The constructor runs when this library's globals are built at load, and the destructor runs
    // when they are destroyed at release. Each writes to the record, which lives in its own
    // library.
    LibraryLifetime() { note("library loaded " TEST_ENGINE_NAME); }
    ~LibraryLifetime() { note("library released " TEST_ENGINE_NAME); }
} lifetime;

// Keeps the pack path it was loaded from, so that bindTexture can log which texture was bound.
class RecordingTexture final : public EngineTexture {
public:
    explicit RecordingTexture(std::string name) : name(std::move(name)) {}
    uint32_t resourceKind() const override { return kKind; }
    std::string name;
};

class RecordingMesh final : public EngineMesh {
public:
    uint32_t resourceKind() const override { return kKind; }
    // Draws nothing; it only logs and reports success.
    bool draw() override { drawn("mesh draw"); return true; }
};

class RecordingSound final : public EngineSound {
public:
    explicit RecordingSound(std::string name) : name(std::move(name)) {}
    uint32_t resourceKind() const override { return kKind; }
    // Logs the sound's pack path and its flags, for example "play a.wav 1".
    bool play(uint32_t flags) override { note("play " + name + " " + std::to_string(flags)); return true; }
    std::string name;
};

// Every glyph is 8 x 16 pixels at scale 1.
class RecordingFont final : public EngineBitmapFont {
public:
    uint32_t resourceKind() const override { return kKind; }
    bool setScale(float value) override { scale = value; drawn("font setScale " + num(value)); return true; }
    // Width is 8 per byte times scale and height is 16 times scale, both truncated. For example,
    // "AB" at scale 1.5 gives 24 x 24. Null text measures as empty but is still logged.
    bool measureText(const char* text, uint32_t* width, uint32_t* height) override {
        std::string s = text != nullptr ? text : "";
        *width = static_cast<uint32_t>(8.0f * scale * static_cast<float>(s.size()));
        *height = static_cast<uint32_t>(16.0f * scale);
        drawn("font measureText " + s);
        return true;
    }
    // Logs every argument in order, with null text as empty and a null colour as "(null)".
    bool drawText(int32_t x, int32_t y, const char* text, const EngineColour* c, uint32_t flags,
                  uint32_t reserved) override {
        drawn("font drawText " + std::to_string(x) + " " + std::to_string(y) + " " + (text ? text : "") + " " +
              colour(c) + " " + std::to_string(flags) + " " + std::to_string(reserved));
        return true;
    }
    // Set by setScale and kept across calls. Each resource manager has one font, so every load of
    // a .dft shares this scale.
    float scale = 1.0f;
};

class RecordingInput final : public EngineInput {
public:
    uint32_t subsystemKind() const override { return kKind; }
    bool configure(uint32_t flags) override { note("input configure " + std::to_string(flags)); return true; }
    // The answer comes from the record's keyPressed callback, which by default reports no key
    // held. The call itself always succeeds.
    bool isKeyPressed(uint32_t scanCode, bool* pressed) override {
        *pressed = engineRecord().keyPressed(scanCode);
        return true;
    }
};

class RecordingRender2D final : public EngineRender2D {
public:
    bool begin2D() override { drawn("begin2D"); return true; }
    bool end2D() override { drawn("end2D"); return true; }
    bool drawPoint(const EnginePoint* p, const EngineColour* c, int32_t size) override {
        if (!engineRecord().recordDrawing) return true;  // thousands a frame: skip the formatting
        drawn("drawPoint " + num(p->x) + " " + num(p->y) + " " + colour(c) + " " + std::to_string(size));
        return true;
    }
    // Logs the rectangle's left, top, width, height, its colour and its flags.
    bool drawRect(const EngineRect* r, const EngineColour* c, uint32_t flags) override {
        drawn("drawRect " + num(r->left) + " " + num(r->top) + " " + num(r->width) + " " + num(r->height) + " " +
              colour(c) + " " + std::to_string(flags));
        return true;
    }
};

class RecordingRender3D final : public EngineRender3D {
public:
    // The cast relies on each texture having been made by RecordingResources::load. A null texture
    // logs as "null".
    bool bindTexture(EngineTexture* texture, uint32_t layer) override {
        auto* t = static_cast<RecordingTexture*>(texture);
        drawn("bindTexture " + (t != nullptr ? t->name : std::string("null")) + " " + std::to_string(layer));
        return true;
    }
};

class RecordingRender final : public EngineRender {
public:
    uint32_t subsystemKind() const override { return kKind; }
    bool setClearColour(const EngineColour* c) override { note("render setClearColour " + colour(c)); return true; }
    // Each call hands out the same member, so the game always gets one 2D renderer per core.
    bool getRender2D(EngineRender2D** out) override { note("render getRender2D"); *out = &render2D; return true; }
    bool getRender3D(EngineRender3D** out) override { note("render getRender3D"); *out = &render3D; return true; }
    RecordingRender2D render2D;
    RecordingRender3D render3D;
};

class RecordingResources final : public EngineResourceManager {
public:
    uint32_t subsystemKind() const override { return kKind; }
    // The kind is chosen by the text after the last dot: "gfx/a.png" gives "png". A path with no
    // dot makes rfind return npos, and npos + 1 wraps to 0, so the whole path becomes the
    // extension and matches nothing. Fonts and meshes are one shared object each, while each
    // texture or sound load makes a new object. An unknown extension gives null and false.
    bool load(const char* packPath, EngineResource** out, uint32_t flags) override {
        std::string path = packPath != nullptr ? packPath : "";
        note("load " + path + " " + std::to_string(flags));
        std::string ext = path.substr(path.rfind('.') + 1);
        EngineResource* made = nullptr;
        // emptyPack wins over every extension, so each load logs its line and then fails.
        if (engineRecord().emptyPack) made = nullptr;
        else if (ext == "dft") made = &font;
        else if (ext == "dmd") made = &mesh;
        else if (ext == "png" || ext == "bmp") made = textures.emplace_back(new RecordingTexture(path));
        else if (ext == "wav") made = sounds.emplace_back(new RecordingSound(path));
        *out = made;
        return made != nullptr;
    }
    // Textures and sounds live until the core that owns this manager is deleted.
    ~RecordingResources() {
        for (auto* t : textures) delete t;
        for (auto* s : sounds) delete s;
    }
    RecordingFont font;
    RecordingMesh mesh;
    std::vector<RecordingTexture*> textures;
    std::vector<RecordingSound*> sounds;
};

class RecordingMixer final : public EngineMixer {
public:
    uint32_t subsystemKind() const override { return kKind; }
    // Stores the percent as given, with no range check; getVolume reports it back, starting from
    // 100.
    bool setVolume(uint32_t percent) override {
        note("mixer setVolume " + std::to_string(percent));
        volume = percent;
        return true;
    }
    bool getVolume(uint32_t* percent) override { *percent = volume; return true; }
    uint32_t volume = 100;
};

class RecordingProgress final : public EngineProgress {
public:
    uint32_t subsystemKind() const override { return kKind; }
    // The call number is the count of earlier calls, so the first call is 0 and cancelAt(0)
    // returning true cancels on the first report. Each call records its fraction and the time from
    // progressClock.
    bool showProgress(float fraction, bool* cancelRequested) override {
        EngineRecord& record = engineRecord();
        note("showProgress " + num(fraction));
        const auto call = static_cast<uint32_t>(record.progressFractions.size());
        record.progressFractions.push_back(fraction);
        record.progressTimes.push_back(record.progressClock());
        *cancelRequested = record.cancelAt(call);
        return true;
    }
    // A null pointer logs as "(null)" but is stored as an empty string.
    bool setProgressLines(const char* lines) override {
        note(std::string("setProgressLines ") + (lines != nullptr ? lines : "(null)"));
        engineRecord().progressLines = lines != nullptr ? lines : "";
        return true;
    }
};

class RecordingControls final : public EngineControls {
public:
    uint32_t subsystemKind() const override { return kKind; }
    bool clearActions() override {
        note("clearActions");
        return true;
    }
    // The bools go through the int overload of to_string, so they print as 0 or 1, for example
    // "bindAction 44 0 -1 1 0".
    bool bindAction(uint32_t scanCode, uint32_t padButton, int32_t stick, bool keyStops, bool padStops) override {
        note("bindAction " + std::to_string(scanCode) + " " + std::to_string(padButton) + " " + std::to_string(stick) +
             " " + std::to_string(keyStops) + " " + std::to_string(padStops));
        return true;
    }
    // Reports whatever the test set in the record; no real controllers are looked at.
    bool getControllerCount(uint32_t* count) override {
        *count = engineRecord().controllers;
        return true;
    }
};

class RecordingCore final : public EngineCore {
public:
    // Logs the caption and every window parameter, then copies the parameters into the record so
    // that getWindowParams reports them back.
    bool initialise(uint32_t flags, const char* caption, const EngineWindowParams* p, uint32_t options,
                    uint32_t interval) override {
        note("initialise " + std::to_string(flags) + " " + (caption ? caption : "(null)") + " " +
             std::to_string(p->width) + "x" + std::to_string(p->height) + " fullscreen=" +
             std::to_string(p->fullscreen) + " vSync=" + std::to_string(p->vSync) +
             " multisampling=" + std::to_string(p->multisampling) + " flags=" + std::to_string(p->flags) + " " +
             std::to_string(options) + " " + std::to_string(interval));
        engineRecord().windowParams = *p;
        return true;
    }
    // The order is init once, then for each tick beforeTick, process, afterTick and render, then
    // free. With ticks = 3 and no quit, that gives init, three process/render pairs, and free.
    // With noWindow it returns false right after the "run" line and calls no procedure.
    bool run() override {
        note("run");
        EngineRecord& record = engineRecord();
        if (record.noWindow) return false;
        callAll(kEngineProcInit);
        for (uint32_t tick = 0; tick < record.ticks && !quitting; ++tick) {
            if (record.beforeTick) record.beforeTick(tick);
            callAll(kEngineProcProcess);
            if (record.afterTick) record.afterTick(tick);
            // A quit during process or afterTick skips that tick's render, but free still runs
            // after the loop.
            if (quitting) break;
            callAll(kEngineProcRender);
        }
        callAll(kEngineProcFree);
        note("run returns");
        return true;
    }
    // Does not stop at once; it only sets the flag that run checks between steps.
    bool quit() override { note("quit"); quitting = true; return true; }
    // Procedures are kept in registration order, and callAll runs them in that order. The record's
    // game field holds the last parameter registered.
    bool addProcedure(uint32_t kind, EngineProcedure procedure, void* parameter) override {
        note("addProcedure " + std::to_string(kind));
        procedures.push_back({kind, procedure, parameter});
        engineRecord().game = parameter;
        return true;
    }
    // Progress and controls are handed out only when the record offers them; otherwise, like an
    // unknown kind, the call gives null and false.
    bool getSubsystem(uint32_t kind, EngineSubsystem** out) override {
        note("getSubsystem " + std::to_string(kind));
        switch (kind) {
            case kEngineSubsystemRender: *out = &render; return true;
            case kEngineSubsystemInput: *out = &input; return true;
            case kEngineSubsystemResources: *out = &resources; return true;
            case kEngineSubsystemMixer: *out = &mixer; return true;
            case kEngineSubsystemProgress:
                *out = engineRecord().offerProgress ? &progress : nullptr;
                return *out != nullptr;
            case kEngineSubsystemControls:
                *out = engineRecord().offerControls ? &controls : nullptr;
                return *out != nullptr;
            default: *out = nullptr; return false;
        }
    }
    // Noted through drawn, so it drops out of the log when recordDrawing is off.
    bool getWindowParams(EngineWindowParams* out) override {
        drawn("getWindowParams");
        *out = engineRecord().windowParams;
        return true;
    }
    // Hands back the core's own address, a non-null handle without a real window.
    bool getWindowHandle(void** out) override { note("getWindowHandle"); *out = this; return true; }
    bool configureCore(uint32_t flags) override { note("configureCore " + std::to_string(flags)); return true; }
    bool log(const char* text, uint32_t severity, const char* file, uint32_t line) override {
        note("log " + std::to_string(severity) + " " + (file ? file : "") + " " + std::to_string(line) + " " +
             (text ? text : ""));
        return true;
    }

private:
    struct Registered {
        uint32_t kind;
        EngineProcedure procedure;
        void* parameter;
    };
    // Kinds below 4 are logged by the name at that index in the table; any other kind runs its
    // procedures without a log line.
    void callAll(uint32_t kind) {
        for (const Registered& r : procedures)
            if (r.kind == kind) {
                static const char* const names[] = {"process", "render", "init", "free"};
                if (kind < 4) note(std::string(names[kind]) + " called");
                r.procedure(r.parameter);
            }
    }
    std::vector<Registered> procedures;
    // Never cleared, so a second run on the same core would call only init and free.
    bool quitting = false;
    RecordingRender render;
    RecordingInput input;
    RecordingResources resources;
    RecordingMixer mixer;
    RecordingProgress progress;
    RecordingControls controls;
};

// The game releases the library without FreeEngine; cores still alive then go with it.
struct CoreReaper {
    // Every core made by CreateEngine and not yet passed to FreeEngine.
    std::vector<RecordingCore*> cores;
    // Runs when the library's globals are destroyed at release, deleting the cores still alive
    // then.
    ~CoreReaper() {
        for (RecordingCore* core : cores) delete core;
    }
} reaper;

}  // namespace

// Logs the flags and version. It returns 1 together with a core that the reaper owns until
// FreeEngine or library release.
extern "C" __attribute__((visibility("default"))) uint32_t CreateEngine(EngineCore** core, uint32_t flags,
                                                                        uint32_t version) {
    note("CreateEngine " + std::to_string(flags) + " " + std::to_string(version));
#ifdef TEST_ENGINE_CREATE_FAILS
    (void)core;
    return 0x100;  // only the low byte counts: this is a failure
#else
    *core = reaper.cores.emplace_back(new RecordingCore);
    return 1;
#endif
}

#ifndef TEST_ENGINE_WITHOUT_FREE
// Deletes the core only if the reaper holds it; an unknown or already freed pointer is only noted.
extern "C" __attribute__((visibility("default"))) void FreeEngine(EngineCore* core) {
    note("FreeEngine");
    auto& cores = reaper.cores;
    for (auto it = cores.begin(); it != cores.end(); ++it)
        if (*it == core) {
            delete *it;
            cores.erase(it);
            break;
        }
}
#endif
