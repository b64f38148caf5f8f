// KS_API marks the public functions of the core: in a shared build they are
// the only symbols the library exports; in a static build it expands to nothing.
#pragma once

#if defined(KS_BUILDING_SHARED_LIBRARY)
#if defined(_WIN32)
#define KS_API __declspec(dllexport)
#else
#define KS_API __attribute__((visibility("default")))
#endif
#elif defined(KS_SHARED_LIBRARY) && defined(_WIN32)
#define KS_API __declspec(dllimport)
#else
#define KS_API
#endif
