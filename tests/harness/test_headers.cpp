// Compiles the headers that the tests share into one precompiled header
// (tests/CMakeLists.txt); it has nothing of its own.
