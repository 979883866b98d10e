#pragma once

// The hot sums of a trial are built for several processors, and the loader
// picks one through a resolver it runs before anything else in the process.
// A build whose instrumentation must be set up before any instrumented code
// runs (ThreadSanitizer hooks every function entry, resolvers included) is
// configured with QUILLMAR_BASELINE_ONLY: each sum is then built once, for the
// baseline x86-64 processor, and nothing is chosen at load time.
#if defined(QUILLMAR_BASELINE_ONLY)
#define QUILLMAR_PROCESSOR_VARIANTS(...)
#else
#define QUILLMAR_PROCESSOR_VARIANTS(...) target_clones(__VA_ARGS__)
#endif
