// Wall clock (local time) and monotonic clock. Tests install a fake clock so
// that the door's pauses and time accounting run without real waiting.
#pragma once

#include <chrono>
#include <cstdint>

namespace pc {

struct WallTime {
    int year = 0;   // four digits
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;   // 0-23
    int minute = 0;
    int second = 0;
};

using MonoTime = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual WallTime Now() = 0;       // local wall-clock time
    virtual MonoTime Monotonic() = 0;  // for measuring pauses
    // True for a fake clock: waits then advance it instead of blocking.
    virtual bool IsFake() const { return false; }
    // Fake clocks only: move time forward (wall and monotonic together).
    virtual void Advance(std::chrono::milliseconds) {}
};

// The clock in use (the system clock unless a test installed another).
Clock& CurrentClock();
// Installs a clock; nullptr restores the system clock.
void SetClock(Clock* clock);

// A settable clock for tests: starts at the given wall time and only moves
// when advanced (by the test or by a wait that would have blocked).
class FakeClock : public Clock {
public:
    explicit FakeClock(WallTime start);
    WallTime Now() override;
    MonoTime Monotonic() override;
    bool IsFake() const override { return true; }
    void Advance(std::chrono::milliseconds by) override;
    void Set(WallTime t);

private:
    WallTime start_;
    std::chrono::milliseconds elapsed_{0};
    MonoTime monoBase_;
};

}  // namespace pc
