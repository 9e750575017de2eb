#pragma once

// The engine's pseudo-random generator: the Park-Miller minimal standard generator in
// its revised form (multiplier 48271, modulus 2^31 - 1), computed with Schrage's
// method in 32-bit integers. Reproducible for a given seed.
class KvRandom
{
public:
    // A seed that is a multiple of 2^31 - 1 (0 among them) would hold the generator at
    // a fixed point; such a seed starts from state 1 instead. Any other seed is kept.
    explicit KvRandom(int seed) : state(seed % kModulus == 0 ? 1 : seed) {}

    // Advances the state and returns it.
    int NextSeed();
    // Advances and returns a number in (0, 1).
    double Random();
    // One generator step applied to x; the state does not change.
    int Random(int x) const;
    // state = |s| mod (2^31 - 1); a multiple of 2^31 - 1 gives state 1.
    void SetSeed(int s);
    int GetSeed() const { return state; }
    // Seeds from a process-wide counter and the calendar time, so that two calls in
    // the same second still differ.
    void RandomSeed();
    // Advances; an integer in [a, b].
    int Equilikely(int a, int b);
    // Advances; a number strictly between a and b.
    double Uniform(double a, double b);

    // Incremented by every RandomSeed().
    static int m_seedoffset;

    static constexpr int kModulus = 2147483647;

    // One generator step: 48271 * x mod (2^31 - 1) by Schrage's method.
    static int Step(int x);

private:
    int state;
};
