// Reads arbitrary bytes as the reply of the update service. The answer is 0 or 2; an
// answer of 0 needs a reply within the cap, well-formed, nested no deeper than the
// limit and holding the result element, each counted here on its own (not with the
// reader's own depth check); nothing crashes, hangs or recurses without bound.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QXmlStreamReader>

#include "FuzzQt.h"
#include "QtDialogs/VanSOAPRequest.h"

namespace {
struct Shape {
    bool wellFormed = false;
    int depth = 0;  // the deepest element: the root is at depth 1
    bool result = false;
};

// The whole text read once: the deepest nesting reached, counted from the start and
// end tags, and whether an element is named as the service's result.
Shape shapeOf(const QByteArray& body)
{
    Shape shape;
    QXmlStreamReader reader(body);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth > shape.depth)
                shape.depth = depth;
            if (reader.qualifiedName() == QLatin1String("GetProductDataResult"))
                shape.result = true;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    shape.wellFormed = !reader.hasError() && depth == 0;
    return shape;
}
}  // namespace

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
    if (result != 0 && result != 2) {
        std::fprintf(stderr, "fuzz fault: reply read as %d\n", result);
        std::abort();
    }
    if (result == 0) {
        if (body.size() > VanSOAPRequest::maxReplyBytes) {
            std::fprintf(stderr, "fuzz fault: %lld bytes read\n", static_cast<long long>(body.size()));
            std::abort();
        }
        const Shape shape = shapeOf(body);
        if (!shape.wellFormed || shape.depth > VanSOAPRequest::maxReplyDepth || !shape.result) {
            std::fprintf(stderr, "fuzz fault: read a reply %s, %d deep, %s the result element\n",
                         shape.wellFormed ? "well-formed" : "not well-formed", shape.depth,
                         shape.result ? "with" : "without");
            std::abort();
        }
    }
    return 0;
}
