/*
 * Runs a pipeline's blocking work on a detached thread fed by a queue. The poster appends tasks
 * under the mutex and wakes the thread, which runs them one at a time; destruction sets ending,
 * and the thread works off what is left, takes the pipeline to NULL and fulfils the promise.
 * Object and thread share ownership of the Queue, so it lasts until both are done. If no thread
 * can be started, the same work runs in the caller.
 */
#include "PipelineThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <malloc.h>

namespace {

const char outcomeName[] = "quillbell-state-change";

}

struct PipelineThread::Queue
{
    GstElementPtr pipeline;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool ending = false;
    // Without a thread of its own, the work is done by the poster.
    bool withoutThread = false;
    std::promise<void> ended;

    void finish()
    {
        // GStreamer wants an element in NULL before its last reference goes, so the state change
        // comes before the reset.
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        pipeline.reset();
        // A synthesiser's soundfont and the streaming threads' buffers are
        // freed into many malloc arenas, which keep them unless trimmed.
        malloc_trim(0);
        // Comes last, so that whoever waits on ended() finds the pipeline already released.
        ended.set_value();
    }

    void run()
    {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return ending || !tasks.empty(); });
                // After the wait, an empty queue means that ending is set; tasks posted before the
                // destructor have all run by then.
                if (tasks.empty())
                    break;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            // Run with the mutex released: a task stuck on its device would otherwise block post()
            // and the destructor as well.
            task(pipeline.get());
        }
        finish();
    }
};

// m_pipeline copies the bare pointer before the body moves the owning handle into the queue.
PipelineThread::PipelineThread(GstElementPtr pipeline)
    : m_pipeline(pipeline.get())
    , m_queue(std::make_shared<Queue>())
{
    m_queue->pipeline = std::move(pipeline);
    m_ended = m_queue->ended.get_future().share();
    try {
        std::thread([queue = m_queue] { queue->run(); }).detach();
    } catch (const std::system_error &) {
        // Out of threads, a sound that waits is better than none.
        m_queue->withoutThread = true;
    }
}

PipelineThread::~PipelineThread()
{
    if (m_queue->withoutThread) {
        m_queue->finish();
        return;
    }
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->ending = true;
    }
    m_queue->wake.notify_one();
}

GstElement *PipelineThread::pipeline() const
{
    return m_pipeline;
}

void PipelineThread::post(Task task)
{
    if (m_queue->withoutThread) {
        task(m_pipeline);
        return;
    }
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->tasks.push_back(std::move(task));
    }
    m_queue->wake.notify_one();
}

std::shared_future<void> PipelineThread::ended() const
{
    return m_ended;
}

void PipelineThread::changeState(GstElement *pipeline, GstState state)
{
    const GstStateChangeReturn result = gst_element_set_state(pipeline, state);
    // Both enums travel as ints, under the field names and types that outcomeOf() asks for; the
    // message takes ownership of the structure.
    GstStructure *outcome = gst_structure_new(outcomeName, "state", G_TYPE_INT, int(state), "result", G_TYPE_INT,
                                              int(result), nullptr);
    gst_element_post_message(pipeline, gst_message_new_application(GST_OBJECT(pipeline), outcome));
}

std::optional<PipelineThread::Outcome> PipelineThread::outcomeOf(GstMessage *message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_APPLICATION)
        return std::nullopt;
    const GstStructure *outcome = gst_message_get_structure(message);
    int state = 0;
    int result = 0;
    if (!outcome || !gst_structure_has_name(outcome, outcomeName) || !gst_structure_get_int(outcome, "state", &state)
        || !gst_structure_get_int(outcome, "result", &result))
        return std::nullopt;
    return Outcome{ GstState(state), GstStateChangeReturn(result) };
}
