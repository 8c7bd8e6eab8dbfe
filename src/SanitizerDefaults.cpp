// Built into every executable of a sanitizer build (CMMS_SANITIZE): the sanitizer's options and
// the suppressions it needs, so that a test, the program or the benchmark runs checked with no
// environment to set. Suppressions name only code of Qt and of the Firebird client, which are not
// built with the sanitizer; a report in our own code is never suppressed.

#define CMMS_SANITIZER_HOOK extern "C" __attribute__((used, visibility("default")))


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

// ThreadSanitizer: every report is counted and the run ends with a failure exit code if there was any.
CMMS_SANITIZER_HOOK const char *__tsan_default_options()
{
    return "halt_on_error=0:second_deadlock_stack=1:history_size=4";
}

CMMS_SANITIZER_HOOK const char *__tsan_default_suppressions()
{
    return "";
}
