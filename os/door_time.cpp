/*
 * Turns the current clock's local time into seconds, minutes or text since midnight.
 */
#include "os/door_time.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "os/clock.h"

int32_t SecondsNow() {
    pc::WallTime t = pc::CurrentClock().Now();
    return static_cast<int32_t>(t.hour) * 3600 + t.minute * 60 + t.second;
}

int16_t MinuteOfDayNow() {
    pc::WallTime t = pc::CurrentClock().Now();
    return static_cast<int16_t>(t.hour * 60 + t.minute);
}

std::string TimeOfDayText() {
    pc::WallTime now = pc::CurrentClock().Now();
    char text[8];
    // The remainders hold each field to two digits, so "09:05" and its terminator fit.
    std::snprintf(text, sizeof text, "%02d:%02d", now.hour % 100, now.minute % 100);
    return text;
}
