// The font library keeps a few small blocks for the life of the process without a pointer the
// leak checker can see; they are not ours and do not grow, so the tests that draw text (the wave
// view of the position adjustment) do not report them. (Only read by the sanitizer build.)
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
