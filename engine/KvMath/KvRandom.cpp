/*
 * Keeps one integer state and advances it through Step, which holds no state itself. The methods
 * that draw step first and then scale the new state; RandomSeed also uses Step to spread a counter
 * before adding the time.
 */
#include "KvMath/KvRandom.h"

#include "KvSystem/KvSystem.h"

int KvRandom::m_seedoffset = 0;

int KvRandom::Step(int x)
{
    // 2^31 - 1 = 48271 * 44488 + 3399: no intermediate leaves the 32-bit range.
    int next = 48271 * (x % 44488) - 3399 * (x / 44488);
    // The difference can be negative, and one modulus brings it back into range: x = 44488 gives 0
    // - 3399, hence 2147480248.
    if (next <= 0) next += kModulus;
    return next;
}

int KvRandom::NextSeed()
{
    state = Step(state);
    return state;
}

double KvRandom::Random()
{
    return NextSeed() / 2147483647.0;
}

int KvRandom::Random(int x) const
{
    return Step(x);
}

void KvRandom::SetSeed(int s)
{
    long long v = s;
    if (v < 0) v = -v;
    v %= kModulus;
    // 0 is a fixed point of the generator: the state 2^31 - 1 it steps to never moves.
    state = v == 0 ? 1 : static_cast<int>(v);
}

void KvRandom::RandomSeed()
{
    const int k = __atomic_fetch_add(&m_seedoffset, 1, __ATOMIC_RELAXED);
    const long long v =
        (k >= 0 ? static_cast<long long>(k) + 1 : static_cast<long long>(~k)) % kModulus;
    long long seed =
        static_cast<long long>(Step(static_cast<int>(v))) + KvSystem::Time();
    if (seed < 0) seed = -seed;
    seed %= kModulus;
    state = seed == 0 ? 1 : static_cast<int>(seed);
}

int KvRandom::Equilikely(int a, int b)
{
    NextSeed();
    const long long span = static_cast<long long>(b) - a + 1;
    // The state is below the modulus, so the quotient stops at span - 1: a = 1, b = 6 and the
    // largest state give 1 + 5.
    return static_cast<int>(a + static_cast<long long>(state) * span / kModulus);
}

double KvRandom::Uniform(double a, double b)
{
    NextSeed();
    return a + state / 2147483647.0 * (b - a);
}
