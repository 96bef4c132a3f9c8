#pragma once

#include "GstHandles.h"

#include <functional>
#include <future>
#include <memory>
#include <optional>

// The thread on which one pipeline changes state, seeks and takes its
// volume: a sink may wait there for its device, or for a sound server that
// accepted the connection and never answers, which the event loop must not.
// Work runs in the order it is posted. Destroyed, it leaves the pipeline's
// descent to NULL to that thread, after the rest, and returns at once.
class PipelineThread
{
public:
    using Task = std::function<void(GstElement *)>;

    explicit PipelineThread(GstElementPtr pipeline);
    PipelineThread(const PipelineThread &) = delete;
    PipelineThread &operator=(const PipelineThread &) = delete;
    ~PipelineThread();

    // Valid while this object lives.
    GstElement *pipeline() const;
    void post(Task task);
    // Ready once the pipeline is down and released.
    std::shared_future<void> ended() const;

    // Posted work's state changes tell their outcome on the pipeline's bus,
    // which the event loop reads.
    struct Outcome
    {
        GstState state;
        GstStateChangeReturn result;
    };
    static void changeState(GstElement *pipeline, GstState state);
    static std::optional<Outcome> outcomeOf(GstMessage *message);

private:
    struct Queue;

    GstElement *const m_pipeline;
    std::shared_ptr<Queue> m_queue;
    std::shared_future<void> m_ended;
};
