// A call held inside its own callback for the C interface's tests: another thread acts
// (frees the call's handle, forks) while the call runs.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace heldcall
{
// Holds the call whose callback it is, on its first call, until released (a ceiling only
// a fault reaches).
struct Held
{
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};

    void Hold()
    {
        if (inside.exchange(true)) return;
        for (int i = 0; i < 60000 && !release.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool WaitInside() const
    {
        for (int i = 0; i < 60000 && !inside.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return inside.load();
    }
};

// A progress callback and a three-channel copy that hold their call.
inline unsigned long ProgressHolds(long, long, void* user)
{
    static_cast<Held*>(user)->Hold();
    return 0;
}

inline unsigned long CopyHolds(const double* in, double* out, void* user)
{
    static_cast<Held*>(user)->Hold();
    for (int i = 0; i < 3; ++i)
        out[i] = in[i];
    return 0;
}
} // namespace heldcall
