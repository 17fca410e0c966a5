// A host's callback log read from another thread: the host's changes to its
// log run under this lock (PluginInstance::guardLog), and a reader waits for a
// condition on the log under the same lock, woken by each change.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "plugin_instance.h"

namespace tbtest {

class LockedLog {
public:
    // From now on host's log changes under the lock; the LockedLog must
    // outlive the host's callbacks.
    explicit LockedLog(tbhost::PluginInstance& host) : host(host) {
        host.guardLog = [this](const std::function<void()>& change) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                change();
            }
            changed.notify_all();
        };
    }
    ~LockedLog() { host.guardLog = nullptr; }

    LockedLog(const LockedLog&) = delete;
    LockedLog& operator=(const LockedLog&) = delete;

    // [any-thread] Waits until condition holds on the log, at most limit;
    // answers whether it did.
    bool waitFor(const std::function<bool(const tbhost::CallbackLog&)>& condition,
                 std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return condition(host.log()); });
    }

private:
    tbhost::PluginInstance& host;
    std::mutex mutex;
    std::condition_variable changed;
};

}  // namespace tbtest
