// Maths in degrees, the 15-bit random generator, time texts and the command line.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <ctime>

#include "new_text.h"
#include "core_internal.h"
#include "platform/window/window.h"

namespace {

// The conversion constants rounded to single precision, as games expect.
constexpr float kDegreesToRadians = 0.01745329238474369f;
constexpr float kRadiansToDegrees = 57.2957763671875f;

// The one state behind every draw. It starts at 1, so a run that never seeds repeats the same
// sequence.
std::uint32_t randomState = 1;

// A linear congruential step that relies on unsigned wrap-around. The result is bits 16 to 30, so
// 0 to 32767; from state 1 the new state is 2745024 and the result 41.
std::int32_t NextRandom() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<std::int32_t>((randomState >> 16) & 0x7FFF);
}

// Float to integer toward zero; values beyond the range saturate and NaN gives 0.
template <typename Int, typename Real>
Int Truncate(Real value) {
    if (std::isnan(value)) return 0;
    constexpr Real kLow = static_cast<Real>(std::numeric_limits<Int>::min());
    constexpr Real kHigh = static_cast<Real>(std::numeric_limits<Int>::max());
    if (value <= kLow) return std::numeric_limits<Int>::min();
    // The largest integer may round up when converted to Real, so equality must saturate too:
    // casting that value would be out of range.
    if (value >= kHigh) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

}  // namespace

float CosDegrees(float angle) { return std::cos(angle * kDegreesToRadians); }
float SinDegrees(float angle) { return std::sin(angle * kDegreesToRadians); }
float TanDegrees(float angle) { return std::tan(angle * kDegreesToRadians); }
// Arguments outside -1 to 1 give NaN, here and in the arc sine.
float ArcCosDegrees(float value) { return std::acos(value) * kRadiansToDegrees; }
float ArcSinDegrees(float value) { return std::asin(value) * kRadiansToDegrees; }
float ArcTanDegrees(float value) { return std::atan(value) * kRadiansToDegrees; }
// The signs of both arguments choose the quadrant: (1, -1) gives about 135, where the plain arc
// tangent of their quotient gives -45.
float ArcTan2Degrees(float y, float x) { return std::atan2(y, x) * kRadiansToDegrees; }
float CoshDegrees(float angle) { return std::cosh(angle * kDegreesToRadians); }
float SinhDegrees(float angle) { return std::sinh(angle * kDegreesToRadians); }
float TanhDegrees(float angle) { return std::tanh(angle * kDegreesToRadians); }
float SquareRoot(float value) { return std::sqrt(value); }
float AbsoluteValue(float value) { return std::fabs(value); }
std::int32_t TruncateToInteger(float value) { return Truncate<std::int32_t>(value); }
float Exponential(float value) { return std::exp(value); }
float RoundUp(float value) { return std::ceil(value); }
float RoundDown(float value) { return std::floor(value); }

float WrapAngle(float angle) {
    // Whole turns of the integer part go first; the sign of the remainder follows it.
    std::int64_t whole = Truncate<std::int64_t>(angle);
    // 725.5 loses 720 and leaves 5.5; -30 loses nothing here and becomes 330 in the loop.
    float v = angle - static_cast<float>(whole - whole % 360);
    // The step limit ends the loop for NaN and infinity, which no subtraction brings into range;
    // they return 0.
    for (int step = 0; step < 10000; ++step) {
        if (v < 0) {
            v += 360;
            // A tiny negative plus 360 can round to exactly 360, which must become 0 to keep the
            // result below 360.
            if (v >= 360) v -= 360;
        } else if (v < 360) {
            return v;
        } else {
            v -= 360;
        }
    }
    return 0;
}

float EaseValue(float destination, float current, float speed) {
    // A speed below 1 counts as 1, which goes straight to the destination. From 0 to 100 at speed
    // 4 the step is 25.
    float s = speed < 1 ? 1 : speed;
    return current + (destination - current) / s;
}

// Turns the shorter way round. From 350 to 10 the raw difference of -340 becomes 20, so speed 2
// reaches 360, wrapped to 0.
float EaseAngle(float destination, float current, float speed) {
    float s = speed < 1 ? 1 : speed;
    float d = WrapAngle(destination), c = WrapAngle(current);
    float difference = d - c;
    if (difference < -180) difference = d + 360 - c;
    if (difference > 180) difference = d - (c + 360);
    return WrapAngle(c + difference / s);
}

float StepX(float x, float angle, float step) { return x + std::sin(angle * 0.017453292f) * step; }
// Y falls as the sine grows, while X rises with it; at angle 0 only StepZ moves.
float StepY(float y, float angle, float step) { return y - std::sin(angle * 0.017453292f) * step; }
float StepZ(float z, float angle, float step) { return z + std::cos(angle * 0.017453292f) * step; }

void SeedRandom(std::uint32_t seed) { randomState = seed; }

// Gives 0 to n, both included. Larger ranges add more weighted draws: 6 takes one draw, 50 two,
// 500 three and 5000 four, so moving these thresholds changes the sequence a seed produces.
std::int32_t RandomInteger(std::int32_t n) {
    if (n <= 0) return 0;
    std::int64_t b = 0;
    if (n > 1000) b = static_cast<std::int64_t>(NextRandom()) * 1000;
    if (n > 100) b += static_cast<std::int64_t>(NextRandom()) * 100;
    if (n > 10) b += static_cast<std::int64_t>(NextRandom()) * 10;
    // n is widened before adding 1, which would overflow at the largest 32-bit value.
    return static_cast<std::int32_t>((b + NextRandom()) % (static_cast<std::int64_t>(n) + 1));
}

std::uint32_t GetMilliseconds() { return quillon::platform::MillisecondClock(); }

namespace {

// The local time in a strftime form, as a 255-byte text.
char* LocalTimeText(const char* form) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Both forms in use give eight characters and a zero; a longer form must still fit here.
    char text[16];
    std::strftime(text, sizeof text, form, &local);
    return quillon::core::NewText(text, 255);
}

}  // namespace

char* GetDateText() { return LocalTimeText("%m/%d/%y"); }
char* GetTimeText() { return LocalTimeText("%H:%M:%S"); }

// A command line that was never set and an empty one both give an empty text, in a block the
// caller frees.
char* GetCommandLineText() {
    const auto& state = quillon::core::State();
    return quillon::core::NewText(state.commandLineSet ? state.commandLine.c_str() : "");
}
