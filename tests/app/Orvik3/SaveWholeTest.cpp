#include "SaveWhole.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempFolder.h"

namespace file_SaveWholeTest
{

namespace
{

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A child saves under a file-size limit of 4096 bytes: with SIGXFSZ at its default the
// limit ends the child in the middle of the write; ignored, the write fails as on a full
// disk. Returns the child's exit status (0: saved, 1: refused), or 100 + the signal
// that ended it.
int saveInChild(const QString& path, const QByteArray& bytes, bool ignoreSignal)
{
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const rlimit size{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &size);
        signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_UNBLOCK, &all, nullptr);
        _exit(saveWhole(path, bytes) ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFSIGNALED(status) ? 100 + WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

// A save that cannot write every byte is refused (never reported as done), and one the
// program does not live to finish leaves the earlier file whole with nothing beside it.
TEST(SaveWhole, TheEarlierFileStaysWholeWhenASaveFailsOrTheProgramEnds)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Made());
    const QString path = QString::fromStdString(folder.Path("Orvik.ppf"));
    const QByteArray earlier(3000, 'e');
    const QByteArray later(200000, 'l');
    ASSERT_TRUE(saveWhole(path, earlier));
    ASSERT_EQ(contentOf(path), earlier);

    EXPECT_EQ(saveInChild(path, later, true), 1);
    EXPECT_EQ(contentOf(path), earlier);
    EXPECT_EQ(saveInChild(path, later, false), 100 + SIGXFSZ);
    EXPECT_EQ(contentOf(path), earlier);
    const QDir dir(QString::fromStdString(folder.Path("")));
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Orvik.ppf")});

    QString error;
    EXPECT_TRUE(saveWhole(path, later, &error)) << error.toStdString();
    EXPECT_EQ(contentOf(path), later);
    EXPECT_FALSE(saveWhole(QString::fromStdString(folder.Path("no/such.ppf")), later, &error));
    EXPECT_FALSE(error.isEmpty());
}

// A name the folder takes, but not once the new file's ending is added beside it: the save
// is refused with the system's reason, and the earlier file stays.
TEST(SaveWhole, ARefusalGivesTheSystemsReason)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Made());
    const QString path = QString::fromStdString(folder.Path(std::string(250, 'n') + ".icc"));
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        ASSERT_EQ(earlier.write("earlier"), 7);
    }
    QString error;
    EXPECT_FALSE(saveWhole(path, "later", &error));
    EXPECT_EQ(error.toStdString(), "File name too long");
    EXPECT_EQ(contentOf(path), "earlier");
}

} // namespace file_SaveWholeTest
