// Joins the platform tests in a sanitizer build only (tests/support/CMakeLists.txt).
//
// Qt Multimedia's GStreamer back end leaks what GStreamer's PulseAudio device
// probe allocates (a PulseAudio context per probe without a sound server).
// Those libraries are built without frame pointers: the fast unwinder stops
// inside libpulse and records a stack that names nothing of the back end.
// Recording whole stacks (slow, so only in this test program) lets
// tests/sanitize/lsan.supp match the back end's module by name and nothing
// else.

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
