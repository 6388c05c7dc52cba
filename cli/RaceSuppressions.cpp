// Under ThreadSanitizer, what it is not to report in the tool, all of it
// inside codec libraries built without ThreadSanitizer, whose own ordering
// it cannot see:
// - libjxl's decoding threads hand the borders between an image's groups to
//   one another through atomic counters of their own (libjxl's group border
//   assigner): ThreadSanitizer sees two threads' copies of the same border
//   bytes and nothing ordering them.
// - x265's worker pool (HEIC output) orders its frame and row workers
//   through its own atomics and events: ThreadSanitizer sees one worker
//   clear a buffer another read before it, and nothing ordering them.
// Built only with ThreadSanitizer; nothing otherwise.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "race:libjxl.so\nrace:libx265.so\n"; }
#endif
