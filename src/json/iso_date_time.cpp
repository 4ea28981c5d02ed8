/*
 * Writes and reads the documents' date-time text. AppendIsoDateTime splits a TDateTime into parts
 * with DecodeDateTime and prints fixed-width fields. ParseIsoDateTime walks the text with a
 * Cursor: the date first, then, after an optional "T", ReadTime and ReadZone. It sums the day
 * count and time of day in milliseconds, subtracts the zone offset and hands the total to
 * FromMilliseconds. Because the fields are only summed, hour 24, second 60 and a fraction of 1000
 * ms carry into the next unit.
 */
#include "json/iso_date_time.h"

#include <cstdint>
#include <cstdio>

namespace monitor::json {
namespace {

void AppendDigits(std::string& out, int value, int width) {
    // The buffer holds widths up to 8; callers use 2, 3 or 4. A value with more digits than the
    // width loses its high digits, for example 12345 at width 4 gives "2345".
    char buf[8];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf, static_cast<std::size_t>(width));
}

class Cursor {
  public:
    explicit Cursor(std::string_view text) noexcept : text_(text) {}

    bool AtEnd() const noexcept { return pos_ == text_.size(); }

    bool Take(char c) noexcept {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool IsDigit() const noexcept {
        return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
    }

    // Reads exactly `count` digits; consumes nothing when they are not all there.
    bool Digits(int count, int& value) noexcept {
        // Checking the remaining length first keeps the loop inside the text. The loop only reads,
        // so a non-digit leaves pos_ where it was.
        if (text_.size() - pos_ < static_cast<std::size_t>(count)) return false;
        int v = 0;
        for (int k = 0; k < count; ++k) {
            const char c = text_[pos_ + static_cast<std::size_t>(k)];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        pos_ += static_cast<std::size_t>(count);
        value = v;
        return true;
    }

    // A fraction's digits as milliseconds, rounded half up (so .9995 gives 1000).
    int FractionMilliseconds() noexcept {
        int ms = 0;
        int digits = 0;
        bool round_up = false;
        // Every fraction digit is consumed, but only the first three count and the fourth decides
        // the rounding: ".1234" gives 123, ".12" gives 12, which becomes 120 below.
        for (; IsDigit(); ++pos_, ++digits) {
            const int d = text_[pos_] - '0';
            if (digits < 3) {
                ms = ms * 10 + d;
            } else if (digits == 3) {
                round_up = d >= 5;
            }
        }
        // Missing places are filled with zeros: ".5" gives 500.
        for (int k = digits; k < 3; ++k) ms *= 10;
        return ms + (round_up ? 1 : 0);
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// hh[:nn[:ss[.fff]]] or hh[nn[ss[.fff]]]; the time of day in milliseconds.
std::optional<std::int64_t> ReadTime(Cursor& c) noexcept {
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!c.Digits(2, hour)) return std::nullopt;
    bool has_seconds = false;
    if (c.Take(':')) {
        if (!c.Digits(2, minute)) return std::nullopt;
        if (c.Take(':')) {
            if (!c.Digits(2, second)) return std::nullopt;
            has_seconds = true;
        }
    } else if (c.Digits(2, minute)) {
        has_seconds = c.Digits(2, second);
    }
    // A fraction is read only after seconds; in "09:30.5" the ".5" is left over and the text is
    // rejected.
    if (has_seconds && (c.Take('.') || c.Take(','))) {
        if (!c.IsDigit()) return std::nullopt;
        ms = c.FractionMilliseconds();
    }
    // Hour 24 and second 60 pass: "T24:00" gives 24 hours of milliseconds and lands on the next
    // day's midnight.
    if (hour > 24 || minute > 59 || second > 60) return std::nullopt;
    return hour * kMsPerHour + minute * kMsPerMinute + second * kMsPerSecond + ms;
}

// Z, +hh, +hh:mm, +hhmm (or "-"); the offset from UTC in milliseconds.
std::optional<std::int64_t> ReadZone(Cursor& c) noexcept {
    if (c.Take('Z')) return 0;
    int sign = 0;
    if (c.Take('+')) {
        sign = 1;
    } else if (c.Take('-')) {
        sign = -1;
    } else {
        // With no zone sign nothing is consumed, and the time is taken as written.
        return 0;
    }
    int hours = 0, minutes = 0;
    if (!c.Digits(2, hours)) return std::nullopt;
    if (c.Take(':')) {
        if (!c.Digits(2, minutes)) return std::nullopt;
    } else {
        // In the basic form the minutes are optional: "+05" and "+0530" both read.
        c.Digits(2, minutes);
    }
    if (hours > 23 || minutes > 59) return std::nullopt;
    // "-03:00" gives minus three hours. The caller subtracts it, so 09:00-03:00 becomes 12:00.
    return sign * (hours * kMsPerHour + minutes * kMsPerMinute);
}

}  // namespace

void AppendIsoDateTime(std::string& out, TDateTime value, std::string_view zone) {
    // The zero date writes nothing, which is how it travels as the empty text.
    if (value.IsZero()) return;
    const DateTimeParts p = DecodeDateTime(value);
    if (p.year >= 0 && p.year <= 9999) {
        AppendDigits(out, p.year, 4);
    } else {
        char buf[16];
        // Years outside 0–9999 are printed in full, without padding; -5 gives "-5".
        const int n = std::snprintf(buf, sizeof buf, "%d", p.year);
        out.append(buf, static_cast<std::size_t>(n));
    }
    out += '-';
    AppendDigits(out, p.month, 2);
    out += '-';
    AppendDigits(out, p.day, 2);
    out += 'T';
    AppendDigits(out, p.hour, 2);
    out += ':';
    AppendDigits(out, p.minute, 2);
    out += ':';
    AppendDigits(out, p.second, 2);
    out += '.';
    AppendDigits(out, p.millisecond, 3);
    out.append(zone);
}

std::string FormatIsoDateTime(TDateTime value) {
    std::string out;
    AppendIsoDateTime(out, value);
    return out;
}

std::optional<TDateTime> ParseIsoDateTime(std::string_view text) noexcept {
    // The empty text reads as the zero date, not as a failure.
    if (text.empty()) return TDateTime{};
    Cursor c(text);
    int year = 0, month = 0, day = 0;
    if (!c.Digits(4, year)) return std::nullopt;
    // A '-' right after the year selects the extended form, which then requires the second '-'.
    // "20220729" reads, but "2022-0729" fails.
    const bool extended = c.Take('-');
    if (!c.Digits(2, month)) return std::nullopt;
    if (extended && !c.Take('-')) return std::nullopt;
    if (!c.Digits(2, day) || !IsValidDate(year, month, day)) return std::nullopt;
    // The day count is scaled to milliseconds before the time of day and the offset are added.
    std::int64_t ms = DaysFromCivil(year, month, day) * kMsPerDay;
    if (c.Take('T')) {
        const auto time = ReadTime(c);
        if (!time) return std::nullopt;
        const auto offset = ReadZone(c);
        if (!offset) return std::nullopt;
        ms += *time - *offset;
    }
    // Leftover characters, such as a trailing blank, reject the whole text.
    if (!c.AtEnd()) return std::nullopt;
    return FromMilliseconds(ms);
}

}  // namespace monitor::json
