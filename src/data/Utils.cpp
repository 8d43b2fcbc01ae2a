#include "data/Utils.h"

#include "data/AppState.h"
#include "data/DataLayer.h"
#include "data/Dialogs.h"
#include "data/AppLocalization.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <set>

namespace Utils {

namespace {
QString g_filePrefix;
bool g_logOn = false;
QString g_logFile;
bool g_logErrorShown = false;
std::function<void(const QString&)> g_logWindowHook;
std::function<void(const QString&)> g_logOpenWindowHook;
FilePlacing g_firstPlacing = FilePlacing::Rename;
} // namespace

// ---------------------------------------------------------------- files

namespace {

// The system's reason for the failure that just happened on f, in the
// user's language: the system's text for the error number of the failed
// call when there is one (a buffered write that fails at the flush, or a
// failed fsync, leaves Qt without a text of its own), else Qt's own text,
// unless that is only its translated "Unknown error".
QString FailureReason(const QFileDevice& f, int systemError)
{
    if (systemError != 0)
        return qt_error_string(systemError);
    const QString reason = f.errorString();
    if (f.error() != QFileDevice::NoError && !reason.isEmpty()
        && reason != QCoreApplication::translate("QIODevice", "Unknown error"))
        return reason;
    return AppLocalization::kFileCouldNotBeWritten();
}

#ifdef Q_OS_LINUX
// The times to the nanosecond and the inode, where the system names them so.
FileStamp StampOfStat(const struct stat& st)
{
    FileStamp stamp;
    if (!S_ISREG(st.st_mode))
        return stamp;
    stamp.valid = true;
    stamp.size = qint64(st.st_size);
    stamp.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.inode = quint64(st.st_ino);
    return stamp;
}
#endif

// The stamp of the file just written through f, before it is renamed into
// place; not valid where the system gives no stamp of an open file.
FileStamp StampOfWritten(const QFileDevice& f)
{
#ifdef Q_OS_LINUX
    struct stat st;
    if (::fstat(f.handle(), &st) == 0)
        return StampOfStat(st);
#else
    Q_UNUSED(f);
#endif
    return FileStamp();
}

} // namespace

FileStamp StampOf(const QString& path)
{
#ifdef Q_OS_LINUX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return FileStamp();
    return StampOfStat(st);
#else
    FileStamp stamp;
    const QFileInfo info(path);
    if (!info.isFile())
        return stamp;
    stamp.valid = true;
    stamp.size = info.size();
    stamp.modified = info.lastModified().toMSecsSinceEpoch();
    stamp.changed = info.metadataChangeTime().toMSecsSinceEpoch();
    return stamp;
#endif
}

namespace {
// Writes the content through write into f and gets it to the disk: every
// write is checked, the buffer is flushed and checked, and the data are
// synced. False at the first failure, with the system's error number (0
// when it names none) in systemError.
bool WriteToDisk(QFileDevice& f, const std::function<bool(QIODevice&)>& write, int& systemError)
{
    errno = 0;
    if (!write(f) || f.error() != QFileDevice::NoError) {
        systemError = errno;
        return false;
    }
    errno = 0;
    if (!f.flush() || f.error() != QFileDevice::NoError) {
        systemError = errno;
        return false;
    }
#ifdef Q_OS_UNIX
    if (::fsync(f.handle()) != 0) {
        systemError = errno;
        return false;
    }
#endif
    return true;
}

// The stamp of a file written as mine and then given its name at path.
// Taking the name keeps the inode, size and modification time but sets
// the status-change time, which only the file in place can give: it is
// taken from there when that file is still the one written, and otherwise
// the stamp keeps the time before, which no file in place has, so
// whatever another program did shows.
FileStamp StampOfPlaced(const QString& path, FileStamp mine)
{
    const FileStamp now = StampOf(path);
    if (!mine.valid)
        return now; // no stamp of the open file on this system
    if (now.valid && now.inode == mine.inode && now.size == mine.size && now.modified == mine.modified)
        mine.changed = now.changed;
    return mine;
}
} // namespace

bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write, QString* error,
                         FileStamp* written)
{
    QSaveFile f(path);
    errno = 0;
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = FailureReason(f, errno);
        return false;
    }
    // A write into the device's buffer succeeds even when the disk is full;
    // the failure shows only when the buffer goes out, and commit() may not
    // report it (nor a short write). So every write is checked, the buffer
    // is flushed and checked, and the data are on the disk before the
    // rename: any failure abandons the temporary file and leaves the old
    // one as it was.
    int systemError = 0;
    if (!WriteToDisk(f, write, systemError)) {
        if (error)
            *error = FailureReason(f, systemError);
        f.cancelWriting();
        return false;
    }
    // The file as this call wrote it, before the rename (StampOfPlaced).
    const FileStamp mine = written ? StampOfWritten(f) : FileStamp();
    errno = 0;
    if (!f.commit()) {
        if (error)
            *error = FailureReason(f, errno);
        return false;
    }
    if (written)
        *written = StampOfPlaced(path, mine);
    return true;
}

bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* error)
{
    return WriteFileAtomically(
        path, [&content](QIODevice& f) { return f.write(content) == content.size(); }, error);
}

QString WrittenPath(const QString& path)
{
    // As the save follows links: to the last file named, there or not.
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    const QString folder = info.absolutePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return QDir(canonical.isEmpty() ? QDir::cleanPath(folder) : canonical).filePath(info.fileName());
}

bool SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    struct stat sa, sb;
    const bool hasA = ::stat(QFile::encodeName(a).constData(), &sa) == 0;
    const bool hasB = ::stat(QFile::encodeName(b).constData(), &sb) == 0;
    if (hasA && hasB)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (hasA != hasB)
        return false;
#endif
    return WrittenPath(a) == WrittenPath(b);
}

QString FailureMessage(const QString& text, const QString& path, const QString& reason)
{
    QString message = text;
    message += QLatin1Char('\n');
    message += QDir::toNativeSeparators(path);
    if (!reason.isEmpty())
        message += QStringLiteral(": ") + reason;
    return message;
}

namespace {
// A file being written by WriteNewFileUnderFreeName: hidden, and not
// ending in the file's extension, so that no list of files shows one left
// by a program that was stopped. Its name is "." + the copy's name (its
// first 64 characters) + the marker + 16 hexadecimal digits + ".part"
// (".Budget.json.quillmont-copy-0f3a9c21b7d4e856.part").
constexpr QLatin1String kTemporaryCopySuffix(".part");
constexpr QLatin1String kTemporaryCopyMarker(".quillmont-copy-");
constexpr int kTemporaryCopyDigits = 16;
} // namespace

bool IsTemporaryCopyName(const QString& fileName)
{
    return fileName.size() > kTemporaryCopySuffix.size() + 1 && fileName.startsWith(QLatin1Char('.'))
        && fileName.endsWith(kTemporaryCopySuffix, Qt::CaseInsensitive);
}

namespace {

#ifdef Q_OS_UNIX
// The name of the hidden file of a copy this program began, for a copy
// named fileName: its marker and form tell it from any file of the user's
// (".notes.json.2023.part" is none).
QString TemporaryCopyName(const QString& fileName)
{
    // At most 64 characters of the name go into it: with the rest it stays
    // within the length the file system allows, whenever the name does.
    qsizetype stem = std::min<qsizetype>(fileName.size(), 64);
    if (stem > 0 && fileName.at(stem - 1).isHighSurrogate())
        --stem;
    const QString digits = QString::number(QRandomGenerator::global()->generate64(), 16)
                               .rightJustified(kTemporaryCopyDigits, QLatin1Char('0'));
    return "." + fileName.left(stem) + kTemporaryCopyMarker + digits + kTemporaryCopySuffix;
}

// Whether fileName is named as TemporaryCopyName names the hidden file of
// a copy. The hidden ".part" files of earlier versions of the program,
// named in a form a user's file may have too, are not.
bool IsOwnCopyInTheMaking(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+%1[0-9a-f]{%2}%3$")
                                                .arg(QRegularExpression::escape(kTemporaryCopyMarker))
                                                .arg(kTemporaryCopyDigits)
                                                .arg(QRegularExpression::escape(kTemporaryCopySuffix)));
    return pattern.match(fileName).hasMatch();
}

// Removes from folder the hidden files of copies this program began and
// that were stopped midway (the program killed, the power gone): regular
// files of this user named as such a copy (IsOwnCopyInTheMaking) that no
// running copy holds. A copy being written holds its file locked until it
// has its name (WriteNewFileUnderFreeName), so one made now by another
// copy of the program stays.
void RemoveStoppedCopies(const QString& folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral(".*.part")},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!IsOwnCopyInTheMaking(name))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, there;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &there) == 0
            && there.st_dev == held.st_dev && there.st_ino == held.st_ino)
            ::unlink(path.constData());
        ::close(fd); // and with it the lock
    }
}
#endif

// The names a new file may take in folder: fileName itself, then
// "name 2.ext", "name 3.ext" ...
QString FreeNameCandidate(const QString& folder, const QString& fileName, int n)
{
    if (n < 2)
        return QDir(folder).filePath(fileName);
    const QFileInfo name(fileName);
    const QString suffix = name.suffix().isEmpty() ? QString() : "." + name.suffix();
    return QDir(folder).filePath(name.completeBaseName() + " " + QString::number(n) + suffix);
}

#ifdef Q_OS_UNIX
using Placing = FilePlacing;

// Gives the file at temp the name target unless a file (or a folder, or a
// link, even one that leads nowhere) has it. 0 when done, else the
// system's error number: EEXIST when the name is taken. May step down to
// a way the file system offers; the last one reserves the name with an
// empty file first, for file systems that know neither.
int PlaceWithoutReplacing(const QByteArray& temp, const QByteArray& target, Placing& how)
{
    for (;;) {
        switch (how) {
        case Placing::Rename:
#ifdef Q_OS_LINUX
            if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
                return 0;
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP)
                return errno;
#endif
            how = Placing::Link;
            break;
        case Placing::Link:
            if (::link(temp.constData(), target.constData()) == 0) {
                ::unlink(temp.constData());
                return 0;
            }
            if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP)
                return errno;
            how = Placing::Reserve;
            break;
        case Placing::Reserve: {
            const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
                return errno;
            ::close(fd);
            if (::rename(temp.constData(), target.constData()) == 0)
                return 0;
            const int error = errno;
            ::unlink(target.constData());
            return error;
        }
        }
    }
}
#endif

} // namespace

QString WriteNewFileUnderFreeName(const QString& folder, const QString& fileName,
                                  const std::function<bool(QIODevice&)>& write, QString* error, FileStamp* written)
{
#ifdef Q_OS_UNIX
    // The content is written whole under a name of its own in the same
    // folder (TemporaryCopyName), and reaches the disk before it takes the
    // name asked for.
    // What copies stopped midway left in this folder goes first.
    RemoveStoppedCopies(folder);
    QString tempPath;
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        tempPath = QDir(folder).filePath(TemporaryCopyName(fileName));
        temp = QFile::encodeName(tempPath);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            if (error)
                *error = qt_error_string(errno);
            return QString();
        }
        // Held locked while it is made, so that no other copy of the
        // program takes it for one stopped midway; one that did in the
        // instant before the lock leaves it without its name: another.
        struct stat held, there;
        if (fd >= 0
            && (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0 || ::lstat(temp.constData(), &there) != 0
                || held.st_dev != there.st_dev || held.st_ino != there.st_ino)) {
            ::close(fd);
            fd = -1;
            if (attempt >= 100) {
                if (error)
                    *error = qt_error_string(EBUSY);
                return QString();
            }
        }
    }
    // The lock lasts while this second handle is open: past the close of
    // the written file, until the copy has its name.
    const int lockFd = ::dup(fd);
    const auto unlock = qScopeGuard([lockFd] {
        if (lockFd >= 0)
            ::close(lockFd);
    });
    QFile f;
    if (!f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(temp.constData());
        if (error)
            *error = FailureReason(f, 0);
        return QString();
    }
    const auto fail = [&](int systemError) {
        if (error)
            *error = FailureReason(f, systemError);
        f.close();
        ::unlink(temp.constData());
        return QString();
    };
    if (int systemError = 0; !WriteToDisk(f, write, systemError))
        return fail(systemError);
    const FileStamp mine = written ? StampOfWritten(f) : FileStamp();
    f.close();
    if (f.error() != QFileDevice::NoError)
        return fail(0);
    Placing how = g_firstPlacing;
    for (int n = 1;; ++n) {
        const QString path = FreeNameCandidate(folder, fileName, n);
        const int placed = PlaceWithoutReplacing(temp, QFile::encodeName(path), how);
        if (placed == EEXIST)
            continue;
        if (placed != 0) {
            ::unlink(temp.constData());
            if (error)
                *error = qt_error_string(placed);
            return QString();
        }
        if (written)
            *written = StampOfPlaced(path, mine);
        return path;
    }
#else
    // Where the system offers no way to take a name without replacing, the
    // name is reserved by an empty file, which the written one replaces.
    for (int n = 1;; ++n) {
        const QString path = FreeNameCandidate(folder, fileName, n);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QString reason = FailureReason(file, 0);
            const QFileInfo taken(path);
            if (taken.exists() || taken.isSymLink())
                continue;
            if (error)
                *error = reason;
            return QString();
        }
        file.close();
        if (WriteFileAtomically(path, write, error, written))
            return path;
        if (QFileInfo(path).size() == 0)
            QFile::remove(path);
        return QString();
    }
#endif
}

void FileSizeLimitFailsWrites()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

std::optional<QByteArray> ReadWholeFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    return data;
}

// ---------------------------------------------------------------- folders

QString DocumentsFolder()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath() + "/Documents";
    QDir().mkpath(docs);
    return docs;
}

QString ApplicationDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/share";
    QDir().mkpath(base);
    return base;
}

QString ResourcesFolder()
{
    const QString beside = QCoreApplication::applicationDirPath() + "/resources";
    if (QFileInfo(beside).isDir())
        return beside;
    const QString parent = QCoreApplication::applicationDirPath() + "/../resources";
    if (QFileInfo(parent).isDir())
        return QDir::cleanPath(parent);
    const QString shared = QCoreApplication::applicationDirPath() + "/../share/quillmont/resources";
    if (QFileInfo(shared).isDir())
        return QDir::cleanPath(shared);
    return beside;
}

QString Folder_Path(const QString& base, const QString& path)
{
    QDir baseDir(base);
    const QString whole = baseDir.filePath(path);
    if (!path.isEmpty() && QFileInfo::exists(whole))
        return QDir::cleanPath(whole);
    QString rest = path;
    if (rest.endsWith('/'))
        rest.chop(1);
    if (rest.startsWith('/'))
        rest.remove(0, 1);
    QString current = base;
    if (rest.isEmpty())
        return current;
    const QStringList parts = rest.split('/');
    for (const QString& part : parts) {
        QDir dir(current);
        const QString child = dir.filePath(part);
        if (!QFileInfo::exists(child))
            dir.mkdir(part);
        current = child;
    }
    return QDir::cleanPath(current);
}

// ---------------------------------------------------------------- file prefix

QString FilePrefix()
{
    if (g_filePrefix.isEmpty()) {
        const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        g_filePrefix = exe.section('.', 0, 0);
        if (g_filePrefix.isEmpty())
            g_filePrefix = QStringLiteral("Quillmont");
    }
    return g_filePrefix;
}

void SetFilePrefix(const QString& prefix) { g_filePrefix = prefix; }

void FilePrefixSet(const QString& name)
{
    const int dot = name.indexOf('.');
    SetFilePrefix(dot < 0 ? name : name.left(dot));
}

// ---------------------------------------------------------------- log

bool LogOn() { return g_logOn; }
void SetLogOn(bool on) { g_logOn = on; }
QString LogFilePath() { return g_logFile; }

QString LogFileTarget()
{
    return g_logFile.isEmpty() ? QDir(DocumentsFolder()).filePath(FilePrefix() + ".log") : g_logFile;
}

namespace {

#ifdef Q_OS_UNIX
// Takes back what a write that could not finish left at the end of the
// file, unless something came after it meanwhile (another program
// appending to the same file): only the piece of this line goes.
void TakeBackPiece(int fd, off_t start)
{
    struct stat st;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (start >= 0 && end > start && ::fstat(fd, &st) == 0 && st.st_size == end) {
        while (::ftruncate(fd, start) != 0 && errno == EINTR) {
        }
    }
}
#endif

// Appends line to the file at path: whole, handed to the system at once
// (nothing waits in a buffer of this program), or not at all. A write that
// the system cuts short (a full disk, a size limit) is taken back, so the
// file never keeps half a line. False with the system's reason otherwise.
bool AppendWholeLine(const QString& path, const QByteArray& line, QString& reason)
{
#ifdef Q_OS_UNIX
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason = qt_error_string(errno);
        return false;
    }
    const char* data = line.constData();
    qsizetype left = line.size();
    off_t start = -1; // where the line begins, once a piece of it is in
    int failure = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        if (n == 0) {
            failure = ENOSPC;
            break;
        }
        if (start < 0)
            start = ::lseek(fd, 0, SEEK_CUR) - off_t(n);
        data += n;
        left -= n;
    }
    if (failure != 0 && start >= 0)
        TakeBackPiece(fd, start);
    // Some file systems (network ones) tell a failed write only here.
    if (::close(fd) != 0 && failure == 0 && errno != EINTR)
        failure = errno;
    if (failure != 0) {
        reason = qt_error_string(failure);
        return false;
    }
    return true;
#else
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        reason = FailureReason(f, 0);
        return false;
    }
    const qint64 start = f.size();
    if (f.write(line) != line.size()) {
        reason = FailureReason(f, 0);
        f.resize(start);
        return false;
    }
    return true;
#endif
}

// Writes one line to the log file; the reason of a failure in reason.
bool WriteLogLine(const QString& text, QString& reason)
{
    if (g_logFile.isEmpty())
        g_logFile = LogFileTarget();
    QByteArray line = text.toUtf8();
    line.append('\n');
    return AppendWholeLine(g_logFile, line, reason);
}

// The first line the log file refuses is told, once in a run: a log that
// cannot be written must not flood the user with a box per line. The box
// runs an event loop, and lines are logged in the middle of the sync's
// work: it is shown once that work has returned to the event loop, never
// from inside the call that logged.
void TellLogFailure(const QString& reason)
{
    if (g_logErrorShown)
        return;
    g_logErrorShown = true;
    const QString message = FailureMessage(AppLocalization::kErrorAccessingLogFile(), g_logFile, reason) + "\n"
                            + AppLocalization::kLogLinesNotWritten().arg(AppLocalization::kSyncLog());
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        Dialogs::MessageBox(message);
        return;
    }
    QMetaObject::invokeMethod(app, [message] { Dialogs::MessageBox(message); }, Qt::QueuedConnection);
}

} // namespace

void Log(const QString& text)
{
    if (!g_logOn)
        return;
    QString reason;
    if (!WriteLogLine(text, reason))
        TellLogFailure(reason);
}

void LogToWindow(const QString& text)
{
    if (!g_logOn)
        return; // neither the file nor the window
    Log(text);
    // A line the file refused still reaches the window.
    if (g_logWindowHook)
        g_logWindowHook(text);
}

void SetLogWindowHook(std::function<void(const QString&)> hook) { g_logWindowHook = std::move(hook); }

void LogToOpenWindow(const QString& text)
{
    if (!g_logOn)
        return;
    Log(text);
    // Never through the window hook: that one opens the window.
    if (g_logOpenWindowHook)
        g_logOpenWindowHook(text);
}

void SetLogOpenWindowHook(std::function<void(const QString&)> hook) { g_logOpenWindowHook = std::move(hook); }

QString LogRowPlace(const QString& topic, const QString& id)
{
    return QStringLiteral(" topic : ") + topic + QStringLiteral(", id: ") + id;
}

// ---------------------------------------------------------------- CSV export

namespace {
// Whether a spreadsheet that opens the file would take text for a formula
// and run it: a text that starts with "=", "+", "@", a tab or a carriage
// return, or with "-" unless the whole text is a number ("-1,234.50").
bool ReadAsFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '@':
    case '\t':
    case '\r': return true;
    case '-': return !ValFromStringChecked(text).has_value();
    default: return false;
    }
}
} // namespace

QString CsvField(const QString& text)
{
    const bool formula = ReadAsFormula(text);
    if (!formula && !text.contains(';') && !text.contains('"') && !text.contains('\r') && !text.contains('\n'))
        return text;
    QString quoted = text;
    quoted.replace('"', QStringLiteral("\"\""));
    // What would run is written as text: after an apostrophe, quoted.
    return '"' + (formula ? QStringLiteral("'") : QString()) + quoted + '"';
}

QString CsvFromModel(const QAbstractItemModel& model, const QItemSelectionModel* selection)
{
    const int columns = model.columnCount();
    const int rows = model.rowCount();
    QStringList fields;
    for (int c = 0; c < columns; ++c)
        fields << CsvField(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    QString text = fields.join(';');

    std::set<int> selected;
    if (selection && selection->model() == &model) {
        for (const QModelIndex& idx : selection->selectedIndexes())
            selected.insert(idx.row());
    }
    const bool onlySelected = selected.size() >= 2;
    for (int r = 0; r < rows; ++r) {
        if (onlySelected && !selected.count(r))
            continue;
        fields.clear();
        for (int c = 0; c < columns; ++c) {
            const QModelIndex idx = model.index(r, c);
            const QVariant check = model.data(idx, Qt::CheckStateRole);
            if (check.isValid())
                fields << (check.toInt() == Qt::Checked ? QStringLiteral("Yes") : QStringLiteral("No"));
            else
                fields << CsvField(model.data(idx, Qt::DisplayRole).toString());
        }
        text += '\r';
        text += fields.join(';');
    }
    return text;
}

void CSVExportFromListBox(const QString& listName, const QAbstractItemModel& model,
                          const QItemSelectionModel* selection)
{
    QString text;
    {
        AppState::BusyScope busy;
        text = CsvFromModel(model, selection);
    }
    ExportFileSave(listName, text);
}

QString ExportFileSave(const QString& listName, const QString& text)
{
    const qint64 seconds = qint64(std::llround(Now()));
    const QString name = FilePrefix() + "_" + listName + "_" + QString::number(seconds) + ".csv";
    const QString path = QDir(DocumentsFolder()).filePath(name);
    QString reason;
    bool written = false;
    // Whatever lies under the name (a link, another name of a file) is
    // checked as a save is: never onto the program's own files, nor onto
    // the data file that is open.
    if (DataLayer::IsProgramFile(path))
        reason = AppLocalization::kFileIsTheProgramsOwn(QString());
    else if (SameFile(path, DataLayer::PersistenceFolderItem()))
        reason = AppLocalization::kFileIsTheOpenDataFile(QString());
    if (reason.isEmpty()) {
        AppState::BusyScope busy;
        written = WriteFileAtomically(path, text.toUtf8(), &reason);
    }
    if (!written) {
        Dialogs::MessageBox(FailureMessage(AppLocalization::kErrorWritingExportFile(QString()), path, reason));
        return QString();
    }
    Dialogs::MessageBox(AppLocalization::kDataExportedToFile(QString()).arg(QDir::toNativeSeparators(path)));
    return path;
}

// ---------------------------------------------------------------- dates and numbers

double Now()
{
    using namespace std::chrono;
    const auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return double(ns) / 1e9;
}

int DaysInMonth(int64_t year, int64_t month)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2: {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    default:
        return 0;
    }
}

void StepDay(int64_t& year, int64_t& month, int64_t& day, bool forward)
{
    if (forward) {
        day += 1;
        if (day > DaysInMonth(year, month)) {
            day = 1;
            month += 1;
        }
        if (month > 12) {
            month = 1;
            year += 1;
        }
        return;
    }
    day -= 1;
    if (day == 0)
        month -= 1;
    if (month == 0) {
        month = 12;
        year -= 1;
    }
    const int length = DaysInMonth(year, month);
    if (day == 0 || day > length)
        day = length;
}

void StepMonth(int64_t& year, int64_t& month, bool forward)
{
    month += forward ? 1 : -1;
    if (month == 0) {
        month = 12;
        year -= 1;
    } else if (month > 12) {
        month = 1;
        year += 1;
    }
}

namespace {

constexpr int64_t kYearBound = 10'000'000;

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d)
{
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

} // namespace

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void AddMonths(int64_t& year, int64_t& month, int64_t& day, int64_t months)
{
    const int64_t limit = kYearBound * 12;
    const int64_t index = std::clamp<int64_t>(std::clamp(year, -kYearBound, kYearBound) * 12
                                                  + std::clamp(month - 1, -limit, limit) + std::clamp(months, -limit, limit),
                                              -limit, limit);
    year = FloorDiv(index, 12);
    month = index - year * 12 + 1;
    day = std::clamp<int64_t>(day, 1, DaysInMonth(year, month));
}

void AddDays(int64_t& year, int64_t& month, int64_t& day, int64_t days)
{
    AddMonths(year, month, day, 0);
    const int64_t bound = DaysFromCivil(kYearBound, 12, 31);
    const int64_t n = std::clamp<int64_t>(DaysFromCivil(year, month, day) + std::clamp(days, -2 * bound, 2 * bound),
                                          -bound, bound);
    CivilFromDays(n, year, month, day);
}

void ResetForTests()
{
    g_filePrefix.clear();
    g_logOn = false;
    g_logFile.clear();
    g_logErrorShown = false;
    g_logWindowHook = nullptr;
    g_logOpenWindowHook = nullptr;
    g_firstPlacing = FilePlacing::Rename;
}

void SetFirstFilePlacingForTests(FilePlacing first) { g_firstPlacing = first; }

} // namespace Utils
