// The local date and time of day, for shaders that show a clock (Shadertoy's iDate).
#pragma once

struct LocalDate {
    int year, month, day;   // month 1 to 12, day 1 to 31
    double seconds;         // since local midnight, with the fraction
};

LocalDate local_date();
