// The progress subsystem: the loading frame with a bar, shown by the game from its long init.
#pragma once

#include "external/Engine.h"

class CEngineCore;

class CEngineProgress final : public EngineProgress {
public:
    explicit CEngineProgress(CEngineCore& core) : core(core) {}
    uint32_t subsystemKind() const override { return kKind; }
    bool showProgress(float fraction, bool* cancelRequested) override;
    bool setProgressLines(const char* lines) override;

private:
    CEngineCore& core;  // the window, its events and the input live there
};
