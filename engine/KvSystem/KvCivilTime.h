#pragma once

#include "KvSystem/KvDate.h"

// The date and time (UTC) of a count of seconds since 1970, by arithmetic alone: no lock
// of libc's own is taken (gmtime_r takes libc's time-zone lock), so it serves in a forked
// child too. Years outside the range of gmtime_r give an empty date, as gmtime_r does.
KvDate KvDateOfSeconds(long long seconds);
