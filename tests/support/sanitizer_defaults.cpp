// Linked into every test program: allocations that the system's font and
// window libraries keep for the life of the process are not leaks of ours.
// The programs the tests start (the word processor itself, whose start can
// end while fontconfig is still being set up on its own thread) get the
// same list from tests/support/lsan_suppressions.txt through the test
// preset's environment.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6\nleak:libglib\nleak:libdbus\nleak:libgobject\n";
}

// The sanitizer runtime of this toolchain takes a dynamic thread-local block
// (one a library loaded at run time, such as Qt's platform plugin, asks
// for) that happens to start 16 bytes into a page for an older C library's
// block with a header, and reads a bogus range from the words before it;
// the leak checker's tracer then dies scanning that range after every case
// has passed. Where a block lands depends on the heap, so any change of
// allocations can bring it on. Those blocks are the libraries' own, not
// ours: the checker leaves them out. A program with options of its own
// defines efad_program_asan_options (fuzz/short_quarantine.cpp), which
// gives this one too; the test preset's environment gives it to the
// programs ctest runs that link neither (the command walk).
extern "C" __attribute__((weak)) const char* efad_program_asan_options();

extern "C" const char* __asan_default_options() {
  if (efad_program_asan_options) return efad_program_asan_options();
  return "intercept_tls_get_addr=0";
}
