// Sanitizers: whether this test binary runs under AddressSanitizer (the
// SANITIZE=1 build, which turns UndefinedBehaviorSanitizer on with it), for
// the few checks whose measure the sanitizers themselves change.
#pragma once

namespace qgx::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderSanitizers = true;
#else
inline constexpr bool kUnderSanitizers = false;
#endif
#else
inline constexpr bool kUnderSanitizers = false;
#endif

}  // namespace qgx::test
