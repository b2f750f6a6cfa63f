#pragma once

#include "util/GameTask.h"

#include <functional>
#include <utility>

namespace clientutiltest {

// A game task that runs a function, told whether it was cancelled.
class FnTask : public GameClient::GameTask {
public:
    explicit FnTask(std::function<void(bool)> fn) : m_fn(std::move(fn)) {}
    void run(bool cancelled) override { m_fn(cancelled); }

private:
    std::function<void(bool)> m_fn;
};

inline GameClient::GameTaskPtr task(std::function<void(bool)> fn) {
    return GameClient::GameTaskPtr(new FnTask(std::move(fn)));
}

} // namespace clientutiltest
