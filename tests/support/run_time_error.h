// The run-time error an action raised, for tests of the file services.
#pragma once

#include <cstdint>

#include "platform/errors.h"

namespace testing_support {

// The error the action raised; number 0 when it ran through.
template <typename Action>
pc::RunTimeError ErrorIn(Action action) {
    try {
        action();
    } catch (const pc::RunTimeError& e) {
        return e;
    }
    return {0};
}

template <typename Action>
int16_t ErrorOf(Action action) {
    return ErrorIn(action).number;
}

}  // namespace testing_support
