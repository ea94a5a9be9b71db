#pragma once

// Marks what the installed libraries export: their code is built with
// hidden visibility, so a shared build exports only what is marked.
#if defined(__GNUC__) || defined(__clang__)
#define SETSORT_API __attribute__((visibility("default")))
#else
#define SETSORT_API
#endif
