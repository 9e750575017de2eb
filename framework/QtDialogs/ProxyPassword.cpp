/*
 * Stores the proxy password in the system key ring, with a copy in memory for the running process.
 * write fills the memory first and then tries the key ring; read asks the key ring first and falls
 * back to the memory. A password still found in the settings in the old form is moved over by the
 * first read. Both stores use the same account key, derived from the settings' organization name.
 */
#include "ProxyPassword.h"
#include "hvForkLocks.h"
#include "hvNeverDestroyed.h"

#include <QEventLoop>
#include <QHash>
#include <QSettings>
#include <QTimer>

#include <mutex>

#ifdef VTRO_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace VtroProxyPassword {
namespace {

// The key of the old scrambled form, kept only to read settings of earlier versions.
const char legacyKey[] = "Vt7rO3kq";
const char keyringService[] = "VtroFramework";

QString account(QSettings& store) { return store.organizationName() + "/proxy"; }

// Never destroyed (a thread may ask while the process exits); used under its lock.
QHash<QString, QString>& sessionPasswords()
{
    static hvNeverDestroyed<QHash<QString, QString>> passwords;
    return *passwords;
}

std::mutex& sessionLock()
{
    static hvNeverDestroyed<std::mutex> lock;
    // The static initializer registers the mutex exactly once, on the first call.
    static const bool known = (hvRegisterForkMutex(*lock, kHvForkRankSession), true);
    (void)known;
    return *lock;
}
// Made (and made known to fork) when the library is loaded, before any thread can take it.
const bool kSessionLockKnown = (sessionLock(), true);

#ifdef VTRO_HAVE_KEYCHAIN
// Runs a key-ring job to its end; a silent key ring counts as none after 5 s.
bool runJob(QKeychain::Job& job)
{
    QEventLoop loop;
    bool finished = false;
    // The job may finish inside start(), when quit() has no running loop to end; the flag then
    // keeps exec() from waiting for the timeout.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    // The job lives on the caller's stack, so it must not delete itself.
    job.setAutoDelete(false);
    job.start();
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}
#endif

bool keyringWrite(const QString& acc, const QString& password)
{
#ifdef VTRO_HAVE_KEYCHAIN
    QKeychain::WritePasswordJob job(QString::fromLatin1(keyringService));
    // Without a key ring the job fails instead of storing the password unencrypted.
    job.setInsecureFallback(false);
    job.setKey(acc);
    job.setTextData(password);
    return runJob(job);
#else
    Q_UNUSED(acc);
    Q_UNUSED(password);
    return false;
#endif
}

bool keyringRead(const QString& acc, QString& password)
{
#ifdef VTRO_HAVE_KEYCHAIN
    QKeychain::ReadPasswordJob job(QString::fromLatin1(keyringService));
    job.setInsecureFallback(false);
    job.setKey(acc);
    if (!runJob(job))
        return false;
    password = job.textData();
    return true;
#else
    Q_UNUSED(acc);
    Q_UNUSED(password);
    return false;
#endif
}

} // namespace

// Tells whether key ring support was compiled in, not whether a key ring answers.
bool keyringBuilt()
{
#ifdef VTRO_HAVE_KEYCHAIN
    return true;
#else
    return false;
#endif
}

QString legacyDecode(const QByteArray& stored)
{
    QByteArray bytes = QByteArray::fromBase64(stored);
    // XOR with the repeating key undoes itself, so legacyEncode uses the same step. The index i %
    // 8 covers the key's eight characters and leaves out its terminator: byte 8 uses character 0
    // again.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ legacyKey[i % 8]);
    // The text ends at the first zero byte, if there is one.
    int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

QByteArray legacyEncode(const QString& password)
{
    QByteArray bytes = password.toUtf8();
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ legacyKey[i % 8]);
    return bytes.toBase64();
}

QString read(QSettings& store)
{
    const QString acc = account(store);
    bool legacy = false;
    QString old;
    {
        const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
        legacy = store.contains("ppassword");
        if (legacy) {
            // Decoded before the entry is removed, as the settings hold the only copy read here.
            old = legacyDecode(store.value("ppassword").toByteArray());
            store.remove("ppassword");
            store.sync();
        }
    }
    if (legacy) {
        // Called after the block above has released its lock, as the key ring may take seconds.
        // The result can be ignored: write has put the password into memory even if the key ring
        // refuses it.
        write(store, old);
        return old;
    }
    QString password;
    if (keyringRead(acc, password))
        return password;
    const std::lock_guard<std::mutex> guard(sessionLock());
    // Gives an empty string when nothing was stored for the account.
    return sessionPasswords().value(acc);
}

bool write(QSettings& store, const QString& password)
{
    const QString acc = account(store);
    {
        // Released before the settings lock is taken. ProxyDialog::pOK calls in with the settings
        // lock held, so holding this one while waiting for that one could deadlock two threads.
        const std::lock_guard<std::mutex> guard(sessionLock());
        sessionPasswords().insert(acc, password);
    }
    {
        const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
        store.remove("ppassword");
    }
    // False means that the password lasts only as long as the process.
    return keyringWrite(acc, password);
}

} // namespace VtroProxyPassword
