// Built into every executable of a sanitizer build (CMMS_SANITIZE): the sanitizer's options and
// the suppressions it needs, so that a test, the program or the benchmark runs checked with no
// environment to set. Suppressions name only code of the libraries that are not built with the
// sanitizer (Qt, the Firebird client and engine, the C library); a report in our own code is never
// suppressed.

#define CMMS_SANITIZER_HOOK extern "C" __attribute__((used, visibility("default")))

#include <dlfcn.h>

namespace {

// ThreadSanitizer cannot let a library it does not look into be unloaded (it ends the run): the
// Firebird client unloads its engine at shutdown, so the engine stays loaded instead.
struct KeepTheEngineLoaded {
    KeepTheEngineLoaded()
    {
#if defined(__SANITIZE_THREAD__)
        dlopen("/usr/lib/x86_64-linux-gnu/firebird/3.0/plugins/libEngine12.so", RTLD_LAZY | RTLD_NODELETE);
#endif
    }
} keepTheEngineLoaded;

} // namespace


// AddressSanitizer: stop at the first error; leaks are looked for at exit.
CMMS_SANITIZER_HOOK const char *__asan_default_options()
{
    return "detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1";
}

CMMS_SANITIZER_HOOK const char *__lsan_default_suppressions()
{
    return
        // The Firebird client keeps what it made for the process's life and lets the process end
        // free it: its plugin manager and providers, the character-set converters it opened
        // (iconv), the buffers of its SRP authentication (in libtommath).
        "leak:libfbclient.so\n"
        "leak:libtommath.so\n";
}

// ThreadSanitizer: every report is counted and the run ends with a failure exit code if there was
// any. Data races only: the lock-order detector cannot follow the embedded Firebird engine, which
// nests more read locks than it holds room for (its own check fails and ends the run), and the
// cycles it reported lay among the engine's own mutexes; ours are never taken one inside another.
CMMS_SANITIZER_HOOK const char *__tsan_default_options()
{
    // The libraries not built with the sanitizer (Qt, the Firebird client and engine, GLib, the
    // C library's loader) are not looked into: their memory and locking calls guard their own
    // memory with locks and atomics the sanitizer cannot see, and would report races between
    // their own threads that are none. Every access of our own code is looked at all the same.
    // A process started from ours (printing, reading a PDF back in the tests) may start threads of
    // its own before it runs its program: it goes on.
    return "halt_on_error=0:history_size=4:detect_deadlocks=0:ignore_noninstrumented_modules=1:die_after_fork=0";
}

CMMS_SANITIZER_HOOK const char *__tsan_default_suppressions()
{
    return
        // The C library's loader frees a thread's blocks of thread-local storage (those of the
        // libraries loaded later, the Firebird engine's) when the thread ends, under its own lock.
        "race:_dl_deallocate_tls\n";
}
