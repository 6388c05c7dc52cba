// Under ThreadSanitizer, what it is not to report in the tool: libjxl's
// decoding threads hand the borders between an image's groups to one
// another through atomic counters of their own (libjxl's group border
// assigner), which ThreadSanitizer cannot see in a library built without
// it: it sees two threads' copies of the same border bytes and nothing
// ordering them. Built only with ThreadSanitizer; nothing otherwise.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "race:libjxl.so\n"; }
#endif
