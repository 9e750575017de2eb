// Reads arbitrary bytes as the reply of the update service. The answer is 0 or 2; a
// reply above the cap or nested deeper than the limit gives 2; nothing crashes, hangs
// or recurses without bound.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>

#include "QtDialogs/VanSOAPRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QCoreApplication* app = [] {
        static int argc = 1;
        static char name[] = "fuzz_program_update_reply";
        static char* argv[] = {name, nullptr};
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
    static VanSOAPRequest* request = new VanSOAPRequest;
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int result = request->readReply(body);
    const bool deep = !VanSOAPRequest::nestingWithin(body, VanSOAPRequest::maxReplyDepth);
    if ((result != 0 && result != 2) || (result == 0 && (deep || body.size() > VanSOAPRequest::maxReplyBytes))) {
        std::fprintf(stderr, "fuzz fault: reply read as %d\n", result);
        std::abort();
    }
    return 0;
}
