// Under AddressSanitizer, what LeakSanitizer is not to report in the tool:
// blocks that a codec library allocates and never frees, which the tool
// cannot free for it. x265 (the HEVC encoder libheif writes HEIC with)
// leaves one block behind when it encodes without loss. Built only with
// AddressSanitizer; nothing otherwise.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
#endif
