// A game's library for the system tests: functions of 0, 1, 2 and 10 integer parameters.
#include <cstdint>

extern "C" {

std::int32_t add(std::int32_t a, std::int32_t b) { return a + b; }
std::int32_t none() { return 42; }
std::int32_t negate(std::int32_t a) { return -a; }
// The sum of i x a_i: wrong when any argument arrives in another place, including the ones
// passed on the stack.
std::int32_t weighted(std::int32_t a1, std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5,
                      std::int32_t a6, std::int32_t a7, std::int32_t a8, std::int32_t a9, std::int32_t a10) {
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10;
}

}
