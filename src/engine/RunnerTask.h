#pragma once

#include <coroutine>
#include <exception>
#include <utility>

// How a step of a command ended.
enum class StepOutcome {
    done,       // carried out (or nothing more to do): the command ends
    failed,     // this way failed: the next one may be tried
    abandoned,  // the command ends here: its owner is gone or a key could not reach Excel
};

// A coroutine of the action runner, resumed only from the scheduler's turns on the main thread.
// It starts when awaited (or started), and it owns its frame: destroying a task that is still
// suspended destroys its frame, and with it every task that frame awaits, so a run dropped by the
// scheduler leaves nothing behind. Move-only.
class RunnerTask {
public:
    struct promise_type {
        StepOutcome outcome = StepOutcome::abandoned;
        std::coroutine_handle<> continuation;

        RunnerTask get_return_object() { return RunnerTask(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept {
            struct Resume {
                bool await_ready() noexcept { return false; }
                std::coroutine_handle<> await_suspend(Handle finished) noexcept {
                    const auto next = finished.promise().continuation;
                    return next ? next : std::noop_coroutine();
                }
                void await_resume() noexcept {}
            };
            return Resume{};
        }
        void return_value(StepOutcome value) { outcome = value; }
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    RunnerTask() = default;
    RunnerTask(RunnerTask&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    RunnerTask& operator=(RunnerTask&& other) noexcept {
        if (this != &other) {
            destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    RunnerTask(const RunnerTask&) = delete;
    RunnerTask& operator=(const RunnerTask&) = delete;
    ~RunnerTask() { destroy(); }

    // Runs the task up to its first suspension, without anyone awaiting it.
    void start() { m_handle.resume(); }
    bool done() const { return !m_handle || m_handle.done(); }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }
    StepOutcome await_resume() const noexcept { return m_handle.promise().outcome; }

private:
    explicit RunnerTask(Handle handle) : m_handle(handle) {}
    void destroy() {
        if (m_handle) {
            std::exchange(m_handle, {}).destroy();
        }
    }

    Handle m_handle = nullptr;
};
