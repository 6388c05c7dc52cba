// Under AddressSanitizer, what LeakSanitizer is not to report in the tool:
// blocks that a codec library allocates and never frees, which the tool
// cannot free for it. x265 (the HEVC encoder libheif writes HEIC with)
// leaves one block behind when it encodes without loss. Exiv2 0.27 copies
// the prefix and URI of each XMP namespace it does not know (hdrgm:,
// Container:) into a process-wide registry it never frees. Built only with
// AddressSanitizer; nothing otherwise.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\nleak:Exiv2::XmpProperties::registerNs\n";
}
#endif
