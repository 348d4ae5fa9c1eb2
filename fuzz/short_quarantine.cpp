// Linked into the targets whose every input allocates and frees much (a
// whole distribution job, a conversion, a package's streams). Each input
// frees all it took; with AddressSanitizer's usual 256 MiB quarantine every
// input would touch fresh pages, which cost most of the run. A use after
// free is still caught within 16 MiB of freed memory, more than one input
// frees, and freed memory stays with the process instead of being handed
// back to the system each time. ASAN_OPTIONS given at the run still take
// precedence.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1";
}
