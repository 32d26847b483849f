// The program-wide generator of uniform numbers in [0, 1), reseedable from a
// double. Small and fully determined by its seed, so a seeded match repeats
// byte for byte on every machine.
#pragma once

#include <cstdint>
#include <cstring>

namespace gorvik {

class Random {
public:
    explicit Random(double seed = 0.0) { reseed(seed); }

    void reseed(double seed) {
        uint64_t bits = 0;
        std::memcpy(&bits, &seed, sizeof bits);
        state_ = bits ^ 0x9E3779B97F4A7C15ull;
        next64();  // spread the seed's bits
    }

    // Uniform in [0, 1) with 53 bits of resolution.
    double next() { return static_cast<double>(next64() >> 11) * (1.0 / 9007199254740992.0); }

private:
    uint64_t next64() {  // splitmix64
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t state_ = 0;
};

}  // namespace gorvik
