// How the entry point is exported: by its plain name, and the library's only visible symbol.
#pragma once

#if defined(_WIN32)
#define VELM_EXPORT extern "C" __declspec(dllexport)
#else
#define VELM_EXPORT extern "C" __attribute__((visibility("default")))
#endif
