// Whether the tests run under AddressSanitizer, which needs more address
// space than a test's memory limit leaves.
#pragma once

namespace testing_support {

constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace testing_support
