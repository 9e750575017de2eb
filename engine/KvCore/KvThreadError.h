// The calling thread's own record of engine errors, beside the process-wide last error
// (KvError.h): the what() text of the last error built on this thread or ending a call of
// the C interface on it (an error raised in a parallel slice reaches its caller so),
// "No Error" before any. Read right after a failed call, it is that call's error whatever
// other threads record meanwhile. Texts of 4096 bytes or more are cut to the code
// ("Error=<code>").
#pragma once

class KvError;

void KvSetThreadError(const KvError& error) noexcept;
const char* KvThreadErrorText() noexcept;
