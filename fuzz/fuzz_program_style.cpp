// Reads arbitrary bytes as the program's style file. Nothing crashes or hangs; the
// identity the file gives is plain text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QFile>

#include "VtStyle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_program_style";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_program_style_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    VtStyle style(QString::fromStdString(path));
    return 0;
}
