#pragma once
// Pins the local time zone (TZ) for one test and puts the old one back, so
// date tests give the same figures on every machine.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class TZoneScope {
public:
    explicit TZoneScope(const char *zone) {
        if (const char *old = std::getenv("TZ"))
            FOld = old;
        Set(zone);
    }
    ~TZoneScope() {
        if (FOld) {
            Set(FOld->c_str());
        } else {
            unsetenv("TZ");
            tzset();
        }
    }
    TZoneScope(const TZoneScope &) = delete;
    TZoneScope &operator=(const TZoneScope &) = delete;

    static void Set(const char *zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::optional<std::string> FOld;
};

// UTC+01:00 and UTC-05:30 in POSIX TZ notation (the sign is west-positive).
inline constexpr const char *kUtcPlusOne = "<+01>-1";
inline constexpr const char *kUtcMinusFiveHalf = "<-0530>5:30";
