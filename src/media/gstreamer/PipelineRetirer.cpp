#include "PipelineRetirer.h"

#include <algorithm>

#include <malloc.h>

PipelineRetirer::~PipelineRetirer()
{
    for (std::future<void> &pending : m_pending)
        pending.wait();
}

void PipelineRetirer::retire(GstElementPtr pipeline)
{
    if (!pipeline)
        return;
    std::erase_if(m_pending, [](const std::future<void> &pending) {
        return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    m_pending.push_back(std::async(std::launch::async, [pipeline = std::move(pipeline)]() mutable {
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        pipeline.reset();
        // A synthesiser's soundfont and the streaming threads' buffers are
        // freed into many malloc arenas, which keep them unless trimmed.
        malloc_trim(0);
    }));
}
