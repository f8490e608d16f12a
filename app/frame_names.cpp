// Frame numbers in output names.
#include "app/frame_names.h"

#include <cctype>
#include <cstdlib>

// Scans left to right, stepping over each "%%" pair so its second % cannot start a conversion.
// *numbered is reset first and is meaningful only when true is returned.
bool check_frame_pattern(const std::string& pattern, bool* numbered, std::string* error) {
    *numbered = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < pattern.size() && isdigit(static_cast<unsigned char>(pattern[end]))) ++end;
        // At most two digits may stand between % and d, so the width stays below 100: "%04d"
        // passes, "%004d" does not.
        if (end >= pattern.size() || pattern[end] != 'd' || end - i - 1 > 2) {
            *error = "'" + pattern + "' holds a % that is not a frame number such as %04d";
            return false;
        }
        if (*numbered) {
            *error = "'" + pattern + "' holds two frame numbers";
            return false;
        }
        *numbered = true;
        i = end;
    }
    return true;
}

// Expects a pattern that check_frame_pattern accepted: the character after the digits is dropped
// unseen, as the d.
std::string frame_path(const std::string& pattern, long long frame) {
    std::string path;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            path += pattern[i];
        } else if (pattern[i + 1] == '%') {
            path += '%';
            ++i;
        } else {
            size_t end = i + 1;
            while (isdigit(static_cast<unsigned char>(pattern[end]))) ++end;
            // No digits give width 0, so no padding. Zeros fill even without a zero flag: frame 7
            // becomes 0007 under "%4d", while 12345 stays whole.
            const int width = atoi(pattern.substr(i + 1, end - i - 1).c_str());
            std::string number = std::to_string(frame);
            if (static_cast<int>(number.size()) < width)
                number.insert(0, static_cast<size_t>(width) - number.size(), '0');
            path += number;
            i = end;
        }
    }
    return path;
}

// fps must not be zero. Index 90 at 60 fps from 500 ms gives 2000 ms.
double frame_time_ms(double time_ms, long long index, double fps) {
    return time_ms + static_cast<double>(index) * 1000.0 / fps;
}
