#include "os/clock.h"

#include <time.h>

#include "os/os_state.h"

namespace pc {

namespace {

class SystemClock : public Clock {
public:
    WallTime Now() override {
        // The precise clock, not time()'s coarse one: a pass woken just
        // after a second begins must read that second.
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        const time_t t = ts.tv_sec;
        struct tm local {};
        localtime_r(&t, &local);
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour,        local.tm_min,     local.tm_sec};
    }
    MonoTime Monotonic() override { return std::chrono::steady_clock::now(); }
};

SystemClock& System() {
    static SystemClock clock;
    return clock;
}

// Calendar arithmetic without any time zone: the fake clock's wall time is
// local time by definition, so it must never pass through mktime.
std::chrono::sys_seconds ToSeconds(const WallTime& t) {
    using namespace std::chrono;
    const sys_days day{year{t.year} / month{static_cast<unsigned>(t.month)} /
                       std::chrono::day{static_cast<unsigned>(t.day)}};
    return day + hours{t.hour} + minutes{t.minute} + seconds{t.second};
}

WallTime FromSeconds(std::chrono::sys_seconds s) {
    using namespace std::chrono;
    const sys_days day = floor<days>(s);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> tod{s - day};
    return {static_cast<int>(ymd.year()),           static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(tod.hours().count()),
            static_cast<int>(tod.minutes().count()), static_cast<int>(tod.seconds().count())};
}

}  // namespace

Clock& CurrentClock() { return Os().installedClock ? *Os().installedClock : System(); }

void SetClock(Clock* clock) { Os().installedClock = clock; }

// The monotonic base is arbitrary but fixed; starting it well away from the
// epoch keeps "deadline minus a while" computations from going negative.
FakeClock::FakeClock(WallTime start) : start_(start), monoBase_(MonoTime{} + std::chrono::hours(24 * 365)) {}

WallTime FakeClock::Now() {
    return FromSeconds(ToSeconds(start_) + std::chrono::floor<std::chrono::seconds>(elapsed_));
}

MonoTime FakeClock::Monotonic() { return monoBase_ + elapsed_; }

void FakeClock::Advance(std::chrono::milliseconds by) {
    if (by.count() > 0) elapsed_ += by;
}

// Setting the wall time must not move the monotonic clock: fold the time
// elapsed so far into the base and count again from the new wall time.
void FakeClock::Set(WallTime t) {
    monoBase_ += elapsed_;
    elapsed_ = std::chrono::milliseconds{0};
    start_ = t;
}

}  // namespace pc
