#pragma once

#include "PipelineThread.h"

#include <future>
#include <memory>
#include <vector>

// Lets pipelines go down to NULL on their own threads: a sink may wait for
// its device there, which the event loop must not. The destructor gives
// those still going down a moment, no more: one that waits for a sound
// server that never answers is left to its thread.
class PipelineRetirer
{
public:
    static constexpr int endWaitMs = 2000;

    PipelineRetirer() = default;
    PipelineRetirer(const PipelineRetirer &) = delete;
    PipelineRetirer &operator=(const PipelineRetirer &) = delete;
    ~PipelineRetirer();

    void retire(std::unique_ptr<PipelineThread> thread);

private:
    std::vector<std::shared_future<void>> m_pending;
};
