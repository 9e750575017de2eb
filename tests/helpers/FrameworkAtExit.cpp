// A caller of the framework's message log at exit: a handler that exit runs after the
// log was made (so after any destructor of the log would have run) logs and reads it.
// Ends 0 when the log was whole.
#include "hvError.h"

#include <cstdlib>
#include <unistd.h>

int main()
{
    std::atexit(
        []
        {
            hvError::log(hvError::warning, "exit", "logged while the process exits");
            if (hvError::entryCount() != 2) _exit(3);
        });
    hvError::log(hvError::info, "start", "the log is made after the exit handler");
    return 0;
}
