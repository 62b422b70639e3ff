/*
 * Prints exitOnEscape, waits, raises error 42 and prints the handler's value.
 */
#include <quillon.h>

#include <cstdio>

void GameMain() {
    std::printf("exitOnEscape=%d\n", GetCoreRecord()->exitOnEscape);
    WaitMilliseconds(20);
    RaiseRuntimeError(42);
    std::printf("error=%d\n", *GetCoreRecord()->errorHandler);
}
