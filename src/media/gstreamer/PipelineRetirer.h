#pragma once

#include "GstHandles.h"

#include <future>
#include <vector>

// Takes pipelines down to NULL away from the caller's thread: a sink may
// wait for its device there, which the event loop must not. The destructor
// waits for every pipeline still going down.
class PipelineRetirer
{
public:
    PipelineRetirer() = default;
    PipelineRetirer(const PipelineRetirer &) = delete;
    PipelineRetirer &operator=(const PipelineRetirer &) = delete;
    ~PipelineRetirer();

    void retire(GstElementPtr pipeline);

private:
    std::vector<std::future<void>> m_pending;
};
