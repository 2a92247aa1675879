// A shared object without the library entry point, for the library list's tests: a folder whose
// classes.so is this file must be refused with a clear error.
extern "C" __attribute__((visibility("default"))) int quorin_not_a_library() { return 0; }
