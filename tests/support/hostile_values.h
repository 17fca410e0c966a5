// Parameter values a hostile host may send, with what the interface's 0..1
// makes of each: the value held to the range, or, for a value that is not a
// number, no change at all.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace tbtest {

struct HostileValue {
    const char* name;
    float value;
    bool keepsPrevious;  // NaN: the parameter keeps the value it had
    float clamped;       // otherwise: what the parameter reads afterwards
};

inline std::ostream& operator<<(std::ostream& out, const HostileValue& v) { return out << v.name; }

inline const std::vector<HostileValue>& hostileValues() {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
    constexpr float kLargeDenormal = FLT_MIN / 2.0f;
    static const std::vector<HostileValue> values = {
        {"NaN", std::numeric_limits<float>::quiet_NaN(), true, 0.0f},
        {"-NaN", -std::numeric_limits<float>::quiet_NaN(), true, 0.0f},
        {"+inf", kInf, false, 1.0f},
        {"-inf", -kInf, false, 0.0f},
        {"1e30", 1e30f, false, 1.0f},
        {"-1e30", -1e30f, false, 0.0f},
        {"-1", -1.0f, false, 0.0f},
        {"-0", -0.0f, false, 0.0f},
        {"2", 2.0f, false, 1.0f},
        {"FLT_MAX", FLT_MAX, false, 1.0f},
        {"-FLT_MAX", -FLT_MAX, false, 0.0f},
        {"smallest denormal", kDenormal, false, kDenormal},
        {"negative denormal", -kDenormal, false, 0.0f},
        {"FLT_MIN / 2", kLargeDenormal, false, kLargeDenormal},
    };
    return values;
}

}  // namespace tbtest
