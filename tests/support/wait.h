// Waiting for a condition that another process brings about: asked again
// every `step` until it holds or `limit` has passed.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// True once condition holds; false when limit passed first.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10),
                      std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace testing_support
