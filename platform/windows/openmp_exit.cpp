// Linked into every OpenMP program of the Windows build, with
// -Wl,--wrap=pthread_key_delete, so that libgomp's call lands here.
//
// At exit libgomp deletes its thread key, from a destructor that runs on the
// main thread while pool threads may still be ending (those that a smaller
// team released just before). winpthreads' key deletion and its thread exit
// then take the same two locks in opposite order, and the process can hang
// for ever after its last line. The key ends with the process anyway, so it
// is left alone; no one else deletes a key.
#include <pthread.h>

extern "C" int __wrap_pthread_key_delete(pthread_key_t)
{
    return 0;
}
