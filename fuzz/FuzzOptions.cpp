// Sanitizer defaults of the libFuzzer targets (ASAN_OPTIONS still overrides
// them). Freed memory waits in a quarantine of 16 MB instead of 256 MB before
// it is reused: an input frees far less than that, so a use after free is
// still caught, while the default made nearly every allocation of a run land
// on fresh pages, and page faults took two thirds of each input's time.
// New allocations are not filled with a marker byte (max_malloc_fill_size):
// the fill only makes a report easier to read, and every block a reader
// allocates for an input was written over in full, a sixth of its time.
// The stacks kept for each allocation and release are 8 calls deep, not 30
// (malloc_context_size): unwinding and storing them took another sixth, and
// the test builds' sanitizer replays every kept finding with full stacks.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:max_malloc_fill_size=0:malloc_context_size=8";
}
