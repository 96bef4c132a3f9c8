/*
 * Collects the end of each retired pipeline thread as a future and waits for them at destruction,
 * all against one deadline.
 */
#include "PipelineRetirer.h"

#include <algorithm>
#include <chrono>

PipelineRetirer::~PipelineRetirer()
{
    // Fixed once before the loop: three stuck pipelines cost 2000 ms together, not 6000.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(endWaitMs);
    for (const std::shared_future<void> &pending : m_pending)
        pending.wait_until(deadline);
}

void PipelineRetirer::retire(std::unique_ptr<PipelineThread> thread)
{
    if (!thread)
        return;
    std::erase_if(m_pending, [](const std::shared_future<void> &pending) {
        return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // The future is taken while thread still exists; its destruction as this call ends is what
    // starts the descent.
    m_pending.push_back(thread->ended());
}
