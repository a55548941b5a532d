// The engine boundary. The game reaches the engine library only through what is declared here;
// the library is loaded at run time and hands out objects that stay its own. Every interface
// lists its operations in vtable slot order, so both sides must be built from this one header.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// Window description handed to initialise and filled by getWindowParams.
struct EngineWindowParams {
    uint32_t width = 800;
    uint32_t height = 600;
    uint8_t fullscreen = 0;
    uint8_t vSync = 0;
    uint32_t multisampling = 1;
    uint32_t flags = 0;
};
#pragma pack(pop)
static_assert(sizeof(EngineWindowParams) == 18, "EngineWindowParams is 18 bytes, byte-packed");
static_assert(offsetof(EngineWindowParams, width) == 0);
static_assert(offsetof(EngineWindowParams, height) == 4);
static_assert(offsetof(EngineWindowParams, fullscreen) == 8);
static_assert(offsetof(EngineWindowParams, vSync) == 9);
static_assert(offsetof(EngineWindowParams, multisampling) == 10);
static_assert(offsetof(EngineWindowParams, flags) == 14);

struct EngineColour { float red, green, blue, alpha; };
struct EnginePoint { float x, y; };
struct EngineRect { float left, top, width, height; };

// A procedure the loop calls back with the parameter it was registered with.
using EngineProcedure = void (*)(void* parameter);

// Procedure kinds for addProcedure.
constexpr uint32_t kEngineProcProcess = 0;  // every process tick
constexpr uint32_t kEngineProcRender = 1;   // every frame
constexpr uint32_t kEngineProcInit = 2;     // once, before anything else
constexpr uint32_t kEngineProcFree = 3;     // once, after everything else

// Subsystem kinds for getSubsystem.
constexpr uint32_t kEngineSubsystemRender = 0;
constexpr uint32_t kEngineSubsystemInput = 1;
constexpr uint32_t kEngineSubsystemResources = 3;

// Resource kinds, told by the object itself so the game never casts blindly.
constexpr uint32_t kEngineResourceTexture = 1;
constexpr uint32_t kEngineResourceMesh = 2;
constexpr uint32_t kEngineResourceSound = 3;
constexpr uint32_t kEngineResourceBitmapFont = 4;

// drawRect flag: fill the rectangle rather than outline it.
constexpr uint32_t kEngineRectFilled = 1;

// EngineWindowParams flags bit: never wait for the display, whatever vSync says (benchmarks).
constexpr uint32_t kEngineWindowNoVsync = 1;

// Objects handed out by the engine belong to it: the game never deletes them, hence the
// protected destructors.
class EngineSubsystem {
public:
    virtual uint32_t subsystemKind() const = 0;  // which kEngineSubsystem* this object is
protected:
    ~EngineSubsystem() = default;
};

class EngineResource {
public:
    virtual uint32_t resourceKind() const = 0;  // which kEngineResource* this object is
protected:
    ~EngineResource() = default;
};

class EngineTexture : public EngineResource {
public:
    static constexpr uint32_t kKind = kEngineResourceTexture;
protected:
    ~EngineTexture() = default;
};

class EngineMesh : public EngineResource {
public:
    static constexpr uint32_t kKind = kEngineResourceMesh;
    virtual bool draw() = 0;  // draws with the current OpenGL transform and texture
protected:
    ~EngineMesh() = default;
};

class EngineSound : public EngineResource {
public:
    static constexpr uint32_t kKind = kEngineResourceSound;
    virtual bool play(uint32_t flags) = 0;  // plays the sound once from its start
protected:
    ~EngineSound() = default;
};

class EngineBitmapFont : public EngineResource {
public:
    static constexpr uint32_t kKind = kEngineResourceBitmapFont;
    virtual bool setScale(float scale) = 0;  // size factor for later measureText and drawText
    virtual bool measureText(const char* text, uint32_t* width, uint32_t* height) = 0;  // pixels at the current scale
    virtual bool drawText(int32_t x, int32_t y, const char* text, const EngineColour* colour,
                          uint32_t flags, uint32_t reserved) = 0;  // top-left at (x, y), 2D mode only
protected:
    ~EngineBitmapFont() = default;
};

class EngineInput : public EngineSubsystem {
public:
    static constexpr uint32_t kKind = kEngineSubsystemInput;
    virtual bool configure(uint32_t flags) = 0;                  // selects the input sources
    virtual bool isKeyPressed(uint32_t scanCode, bool* pressed) = 0;  // PC set-1 scan code held down now
protected:
    ~EngineInput() = default;
};

class EngineRender3D {
public:
    virtual bool bindTexture(EngineTexture* texture, uint32_t layer) = 0;  // null unbinds
protected:
    ~EngineRender3D() = default;
};

class EngineRender2D {
public:
    virtual bool begin2D() = 0;  // window pixels, origin top-left, y down
    virtual bool end2D() = 0;    // back to the 3D state begin2D found
    virtual bool drawPoint(const EnginePoint* point, const EngineColour* colour, int32_t size) = 0;  // size in pixels
    virtual bool drawRect(const EngineRect* rect, const EngineColour* colour, uint32_t flags) = 0;   // kEngineRectFilled
protected:
    ~EngineRender2D() = default;
};

class EngineRender : public EngineSubsystem {
public:
    static constexpr uint32_t kKind = kEngineSubsystemRender;
    virtual bool setClearColour(const EngineColour* colour) = 0;  // colour each frame starts from
    virtual bool getRender2D(EngineRender2D** out) = 0;           // 2D drawing
    virtual bool getRender3D(EngineRender3D** out) = 0;           // 3D state
protected:
    ~EngineRender() = default;
};

class EngineResourceManager : public EngineSubsystem {
public:
    static constexpr uint32_t kKind = kEngineSubsystemResources;
    virtual bool load(const char* packPath, EngineResource** out, uint32_t flags) = 0;  // "pack.zip|entry"; null on failure
protected:
    ~EngineResourceManager() = default;
};

class EngineCore {
public:
    virtual bool initialise(uint32_t flags, const char* caption, const EngineWindowParams* params,
                            uint32_t processIntervalMs, uint32_t frameIntervalMs) = 0;  // opens the window
    virtual bool run() = 0;   // runs the loop until quit; init first, free last
    virtual bool quit() = 0;  // ends the loop after the current tick
    virtual bool addProcedure(uint32_t kind, EngineProcedure procedure, void* parameter) = 0;  // kEngineProc*
    virtual bool getSubsystem(uint32_t kind, EngineSubsystem** out) = 0;  // kEngineSubsystem*
    virtual bool getWindowParams(EngineWindowParams* out) = 0;  // the size actually drawn
    virtual bool getWindowHandle(void** out) = 0;               // native window handle
    virtual bool configureCore(uint32_t flags) = 0;             // core options
    virtual bool log(const char* text, uint32_t severity, const char* sourceFile, uint32_t line) = 0;  // one line
protected:
    ~EngineCore() = default;
};

// Ours, beyond the interfaces above (which keep their slots): the mixer of the engine's sounds,
// asked for with getSubsystem. An engine without it hands out null, and sounds keep full volume.
constexpr uint32_t kEngineSubsystemMixer = 4;

class EngineMixer : public EngineSubsystem {
public:
    static constexpr uint32_t kKind = kEngineSubsystemMixer;
    virtual bool setVolume(uint32_t percent) = 0;   // 0..100 for every sound, playing or later; 0 = silent, device kept
    virtual bool getVolume(uint32_t* percent) = 0;  // the volume now (100 until set)
protected:
    ~EngineMixer() = default;
};

// Ours, beside the mixer: the loading frame with a progress bar, for an init that takes long
// (the game analyses the whole song before the ride). An engine without it hands out null: the
// game then shows no progress and offers no way to stop.
constexpr uint32_t kEngineSubsystemProgress = 5;

class EngineProgress : public EngineSubsystem {
public:
    static constexpr uint32_t kKind = kEngineSubsystemProgress;
    // Draws the "Loading..." frame with a bar under it filled to fraction (0..1) and the
    // percentage as text (a negative fraction: how far is unknown, a moving marker instead),
    // handles the window's events and shows the frame. *cancelRequested tells whether the
    // player asked to stop since the previous call: Escape, a controller's Start or B, a key or
    // button bound to stop (EngineControls), or the window closed.
    virtual bool showProgress(float fraction, bool* cancelRequested) = 0;
    // The lines drawn centred under the bar from the next frame on, one per '\n' (printable
    // ASCII; a line too wide for the window wraps at its spaces). Null or "" draws none.
    virtual bool setProgressLines(const char* lines) = 0;
protected:
    ~EngineProgress() = default;
};

// Ours, beside the progress frame: which keys and game-controller controls play the game's
// actions. Until the game binds any, the engine's own mapping holds: Start reads as Escape, A as
// Space, B as Enter, the d-pad and the left stick as the arrow keys. Escape, Start and B stop
// the loading frame whatever they are bound to. An engine without it hands out null and keeps
// that mapping.
constexpr uint32_t kEngineSubsystemControls = 6;

// A game controller's buttons, in the standard layout's order.
constexpr uint32_t kEnginePadA = 0;
constexpr uint32_t kEnginePadB = 1;
constexpr uint32_t kEnginePadX = 2;
constexpr uint32_t kEnginePadY = 3;
constexpr uint32_t kEnginePadBack = 4;
constexpr uint32_t kEnginePadGuide = 5;
constexpr uint32_t kEnginePadStart = 6;
constexpr uint32_t kEnginePadLeftStickButton = 7;
constexpr uint32_t kEnginePadRightStickButton = 8;
constexpr uint32_t kEnginePadLeftShoulder = 9;
constexpr uint32_t kEnginePadRightShoulder = 10;
constexpr uint32_t kEnginePadDpadUp = 11;
constexpr uint32_t kEnginePadDpadDown = 12;
constexpr uint32_t kEnginePadDpadLeft = 13;
constexpr uint32_t kEnginePadDpadRight = 14;
constexpr uint32_t kEnginePadButtonCount = 15;
constexpr uint32_t kEnginePadNone = 0xFFFFFFFFu;

// The way the left stick is pushed past its dead zone to hold a key.
constexpr int32_t kEngineStickNone = 0;
constexpr int32_t kEngineStickLeft = -1;
constexpr int32_t kEngineStickRight = 1;

class EngineControls : public EngineSubsystem {
public:
    static constexpr uint32_t kKind = kEngineSubsystemControls;
    // Forgets every action, the engine's own mapping too: no controller control reads as a key
    // and only Escape, Start, B and closing the window stop the loading frame, until actions
    // are bound.
    virtual bool clearActions() = 0;
    // One action: from now on scanCode also reads as held while the controller's padButton is
    // (kEnginePadNone: no button) or its left stick is pushed the stick way. keyStops: pressing
    // the key stops the loading frame; padStops: pressing the button does.
    virtual bool bindAction(uint32_t scanCode, uint32_t padButton, int32_t stick, bool keyStops, bool padStops) = 0;
    // How many game controllers are open now (plugged in while the loop or a progress frame
    // ran); 0 outside a run.
    virtual bool getControllerCount(uint32_t* count) = 0;
protected:
    ~EngineControls() = default;
};

// Checked downcasts: the wrong kind (or null) gives null, never a bad object.
template <class T>
T* engineResourceAs(EngineResource* resource) {
    return resource != nullptr && resource->resourceKind() == T::kKind ? static_cast<T*>(resource) : nullptr;
}
template <class T>
T* engineSubsystemAs(EngineSubsystem* subsystem) {
    return subsystem != nullptr && subsystem->subsystemKind() == T::kKind ? static_cast<T*>(subsystem) : nullptr;
}

// The library's two exports, looked up by name.
extern "C" {
// Stores a new core in *core; only the low byte of the result counts, non-zero = success.
uint32_t CreateEngine(EngineCore** core, uint32_t flags, uint32_t version);
// Destroys a core made by CreateEngine.
void FreeEngine(EngineCore* core);
}
using CreateEngineFunction = uint32_t (*)(EngineCore** core, uint32_t flags, uint32_t version);
using FreeEngineFunction = void (*)(EngineCore* core);
