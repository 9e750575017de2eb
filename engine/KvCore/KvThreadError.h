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

// The errors a step records while it tries one way and then another (a chart reader
// that asks each form in turn): a step that ends well puts back the process-wide last
// error and this thread's own as they were before it (Restore), so that a success
// leaves no error of its own behind. The process-wide one is put back only while it is
// still this thread's: another thread's failure recorded meanwhile stays.
class KvKeptErrors
{
public:
    KvKeptErrors();
    ~KvKeptErrors();
    KvKeptErrors(const KvKeptErrors&) = delete;
    KvKeptErrors& operator=(const KvKeptErrors&) = delete;
    void Restore() const noexcept;

private:
    KvError* fLast;
    char* fThread;
};
