// Linked into the targets whose every input allocates and frees much (a
// whole distribution job, a conversion, a package's streams, the bitmaps
// and clip areas of a drawing). Each input
// frees all it took; with AddressSanitizer's usual 256 MiB quarantine every
// input would touch fresh pages, which cost most of the run. A use after
// free is still caught within 16 MiB of freed memory, more than one input
// frees, and freed memory stays with the process instead of being handed
// back to the system each time. ASAN_OPTIONS given at the run still take
// precedence. These take the place of tests/support/sanitizer_defaults.cpp's
// options, so they give theirs too.
extern "C" const char* efad_program_asan_options() {
  return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1:intercept_tls_get_addr=0";
}
