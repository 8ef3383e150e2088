#include "foundation/VimoWinUtils.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/app/SingleInstance.h"
#include "platform/core/Format.h"
#include "platform/core/PrivateTemp.h"
#include "platform/folders/KnownFolders.h"
#include "platform/folders/Paths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

// Held for the rest of the run: releasing it would let a second instance start.
std::unique_ptr<vimo::SingleInstance> GUniqueAppLock;

QString withDelimiter(const QString &folder)
{
    return vimo::includeTrailingDelimiter(folder);
}

QString withoutDelimiter(const QString &folder)
{
    return vimo::excludeTrailingDelimiter(folder);
}

bool matchesClass(const QWidget *window, const QString &AClassName)
{
    return AClassName.isEmpty()
        || QString::fromLatin1(window->metaObject()->className()) == AClassName;
}

template <typename Pred>
QWidget *firstTopLevel(const QString &AClassName, Pred titleMatches)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const QString title = window->windowTitle().left(255);
        if (!title.isEmpty() && matchesClass(window, AClassName) && titleMatches(title))
            return window;
    }
    return nullptr;
}

QScreen *nearestScreen(const QPoint &APosition)
{
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 bestDistance = -1;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        const qint64 dx = qMax(0, qMax(r.left() - APosition.x(), APosition.x() - r.right()));
        const qint64 dy = qMax(0, qMax(r.top() - APosition.y(), APosition.y() - r.bottom()));
        const qint64 distance = dx * dx + dy * dy;
        if (bestDistance < 0 || distance < bestDistance) {
            best = screen;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

void TVimoWinUtils::CheckUniqueApp(const QString &AAppName)
{
    auto lock = std::make_unique<vimo::SingleInstance>(AAppName);
    switch (lock->tryAcquire()) {
    case vimo::SingleInstance::Outcome::Acquired:
        GUniqueAppLock = std::move(lock);
        return;
    case vimo::SingleInstance::Outcome::Failed:
        return;  // without a lock we cannot tell; starting is the lesser harm
    case vimo::SingleInstance::Outcome::HeldElsewhere:
        break;
    }
    // Bounded wait: a hung running instance must not keep this one alive.
    lock->notifyHolder(1000);
    std::fflush(nullptr);
    std::_Exit(0);
}

void TVimoWinUtils::SetSecondStartHandler(std::function<void()> AHandler)
{
    if (GUniqueAppLock)
        GUniqueAppLock->setPingHandler(std::move(AHandler));
}

TShiftState TVimoWinUtils::GetKeyboardShiftState()
{
    TShiftState state;
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    state.setFlag(TShiftStateItem::ssShift, keys & Qt::ShiftModifier);
    state.setFlag(TShiftStateItem::ssCtrl, keys & Qt::ControlModifier);
    state.setFlag(TShiftStateItem::ssAlt, keys & Qt::AltModifier);
    state.setFlag(TShiftStateItem::ssLeft, buttons & Qt::LeftButton);
    state.setFlag(TShiftStateItem::ssRight, buttons & Qt::RightButton);
    state.setFlag(TShiftStateItem::ssMiddle, buttons & Qt::MiddleButton);
    return state;
}

QString TVimoWinUtils::GetWinTempDir()
{
    // Windows gives every user a temporary folder of their own. A fixed name directly in the
    // shared /tmp could be taken by another user first (a planted link, a file we would then
    // read); the private folder below TMPDIR (or VIMO_ROOT's Temp) is made for us alone.
    return withDelimiter(vimo::privateTempFolder());
}

QString TVimoWinUtils::GetWinTempDirFileName(const QString &AFileName)
{
    QString folder;
    try {
        folder = GetWinTempDir();
    } catch (const vimo::Exception &) {
        RaiseBasError(vimo::Format(QStringLiteral("Kunde inte skapa katalogen %s"),
                                   withDelimiter(vimo::privateTempFolderPath())));
    }
    return folder + AFileName;
}

QObject *TVimoWinUtils::TryFindOwnerComponent()
{
    if (QWidget *form = TryFindActiveForm())
        return form;
    return QCoreApplication::instance();
}

QWidget *TVimoWinUtils::TryFindActiveForm()
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus->window() : nullptr;
}

void TVimoWinUtils::CentreOnForm(QWidget *AForm, const QWidget *AMaster)
{
    const QWidget *master = AMaster ? AMaster->window() : QApplication::activeWindow();
    if (!AForm || !master || master == AForm)
        return;
    AForm->adjustSize();
    AForm->move(master->frameGeometry().center() - AForm->rect().center());
}

void TVimoWinUtils::AdjustFormOnMonitor(QWidget *AForm, const QPoint &APosition)
{
    QScreen *screen = nearestScreen(APosition);
    if (!AForm || !screen)
        return;
    const QRect monitor = screen->geometry();
    const QRect form = AForm->frameGeometry();
    int left = form.left();
    int top = form.top();
    // Right and bottom edges as exclusive coordinates, as window rectangles count them.
    if (left + form.width() > monitor.left() + monitor.width())
        left = monitor.left() + monitor.width() - form.width();
    if (top + form.height() > monitor.top() + monitor.height())
        top = monitor.top() + monitor.height() - form.height();
    left = qMax(left, monitor.left());
    top = qMax(top, monitor.top());
    AForm->move(left, top);
}

void TVimoWinUtils::AddPathToLocalEnv(const QString &APath)
{
    // Linux paths are case-sensitive and ':'-separated: the Windows habit of upper-casing PATH
    // and joining with "; " would break every entry, so only the containment test ignores case.
    const QString path = qEnvironmentVariable("PATH");
    if (path.contains(APath, Qt::CaseInsensitive))
        return;
    const QString joined = path.isEmpty() ? APath : APath + QDir::listSeparator() + path;
    qputenv("PATH", QFile::encodeName(joined));
}

void TVimoWinUtils::AdjustFormToDesktop(QWidget *AFrm)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!AFrm || !screen)
        return;
    const QRect desktop = screen->virtualGeometry();
    int left = qMax(0, AFrm->x());
    int top = qMax(0, AFrm->y());
    if (left + AFrm->frameGeometry().width() > desktop.width())
        left = desktop.width() - AFrm->frameGeometry().width();
    if (top + AFrm->frameGeometry().height() > desktop.height())
        top = desktop.height() - AFrm->frameGeometry().height();
    AFrm->move(left, top);
}

QString TVimoWinUtils::GetTempPathDir(const QString &ADir)
{
    return GetWinTempDir() + ADir;
}

QString TVimoWinUtils::CreateTempPathDir(const QString &ADir)
{
    const QString dir = GetTempPathDir(ADir);
    ForceDirectoryErrMsg(dir);
    return dir;
}

QString TVimoWinUtils::GetWinTempDirFileNameInSubDir(const QString &ASubDir,
                                                     const QString &AFileName)
{
    return withDelimiter(CreateTempPathDir(ASubDir)) + AFileName;
}

void TVimoWinUtils::ForceDirectoryErrMsg(const QString &ADir)
{
    if (ADir.isEmpty() || !QDir().mkpath(ADir))
        RaiseBasError(vimo::Format(QStringLiteral("Kunde inte skapa katalogen %s"), ADir));
}

qint64 TVimoWinUtils::ExecuteProgram(const QString &AProgram)
{
    QStringList args = QProcess::splitCommand(AProgram);
    if (args.isEmpty())
        throw vimo::Exception(QStringLiteral("Inget program att starta"));
    const QString program = args.takeFirst();
    qint64 pid = 0;
    if (!QProcess::startDetached(program, args, QString(), &pid))
        throw vimo::Exception(qt_error_string(errno));
    return pid;
}

qint64 TVimoWinUtils::FileSize(const QString &AFileName)
{
    // The name may carry wild cards, as the Windows file search allowed.
    const QFileInfo info(AFileName);
    const QStringList matches = info.dir().entryList(
        {info.fileName()}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (matches.isEmpty())
        return -1;
    return QFileInfo(info.dir().filePath(matches.first())).size();
}

QString TVimoWinUtils::GetVimoTempFileName()
{
    QTemporaryFile file(GetWinTempDir() + QStringLiteral("VIMXXXXXX.tmp"));
    if (!file.open())
        RaiseBasError(file.errorString());
    const QString name = file.fileName();
    file.close();  // QTemporaryFile deletes the file itself; only the unique name is wanted
    return name;
}

bool TVimoWinUtils::OsIsVista()
{
    // The question behind it is "is the program folder read-only for the user?", which holds
    // for every supported Linux install.
    return true;
}

QString TVimoWinUtils::GetAppOrTmpPath(const QString &AFileName)
{
    if (OsIsVista())
        return GetWinTempDir() + AFileName;
    return withDelimiter(QCoreApplication::applicationDirPath()) + AFileName;
}

void TVimoWinUtils::GetBinNames(const QString &, const QString &, QList<TPaperBin> &ABinList)
{
    // CUPS gives Qt no per-printer list of paper bins; an empty list is the honest answer.
    ABinList.clear();
}

void TVimoWinUtils::GetBinNamesForPrinterNr(int, QList<TPaperBin> &ABinList)
{
    ABinList.clear();
}

QPoint TVimoWinUtils::GetBottomPosOnScreen(const QWidget *ACtrl)
{
    return ACtrl->mapToGlobal(QPoint(0, ACtrl->height()));
}

QString TVimoWinUtils::GetCommonAppDataFolder()
{
    return withoutDelimiter(GetSpecialFolder(35));
}

QString TVimoWinUtils::GetCommonAppDataFolderWithTrailingDelimiter()
{
    return GetSpecialFolderWithTrailingDelimiter(35);
}

QString TVimoWinUtils::GetCurModulePath()
{
    return QCoreApplication::applicationFilePath();
}

QString TVimoWinUtils::GetCurrentComputerDomain()
{
    return QHostInfo::localDomainName();
}

QString TVimoWinUtils::GetDatorNamn()
{
    // A NetBIOS name is the short host name, at most 15 characters, in upper case.
    const QString host = QHostInfo::localHostName().section(QLatin1Char('.'), 0, 0);
    return host.left(15).toUpper();
}

QString TVimoWinUtils::GetEnvironmentValue(TEnvValueTyp ATyp)
{
    switch (ATyp) {
    case TEnvValueTyp::ComputerName:
        return GetEnvVarValue(QStringLiteral("COMPUTERNAME"));
    case TEnvValueTyp::ClientName:
        return GetEnvVarValue(QStringLiteral("CLIENTNAME"));
    case TEnvValueTyp::UserName:
        return GetEnvVarValue(QStringLiteral("USERNAME"));
    }
    return {};
}

QString TVimoWinUtils::GetEnvVarValue(const QString &VarName)
{
    return qEnvironmentVariable(VarName.toLocal8Bit().constData()).trimmed();
}

QString TVimoWinUtils::GetLoggedInUser()
{
    errno = 0;
    const passwd *entry = ::getpwuid(::geteuid());
    if (!entry)
        throw vimo::Exception(qt_error_string(errno));
    return QString::fromLocal8Bit(entry->pw_name);
}

QString TVimoWinUtils::GetSpecialFolder(int ASpecialFolderConst)
{
    return withoutDelimiter(GetSpecialFolderWithTrailingDelimiter(ASpecialFolderConst));
}

QString TVimoWinUtils::GetSpecialFolderWithTrailingDelimiter(int ASpecialFolderConst)
{
    // The two Windows folder numbers the toolbox names: 16 the user's desktop, 35 the all-users
    // application data. Others have no counterpart here and give an empty path, as an unknown
    // folder did.
    switch (ASpecialFolderConst) {
    case 16:
        return withDelimiter(vimo::KnownFolders::path(vimo::KnownFolder::Desktop));
    case 35:
        return withDelimiter(vimo::KnownFolders::path(vimo::KnownFolder::ProgramData));
    default:
        return {};
    }
}

quint64 TVimoWinUtils::GetSystemPhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? quint64(pages) * quint64(pageSize) : 0;
}

QString TVimoWinUtils::GetThisComputerName()
{
    // A Linux session has no remote-desktop client name to report, so the machine's own name
    // is the answer.
    return GetDatorNamn();
}

QString TVimoWinUtils::GetUserDesktopPath()
{
    return GetSpecialFolder(16);
}

QString TVimoWinUtils::GetWinInetError(quint32 AErrorCode)
{
    // No internet-library message table exists here; the system's text for the code serves.
    QString text = qt_error_string(int(AErrorCode));
    while (!text.isEmpty() && (text.back().unicode() < 33 || text.back() == QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool TVimoWinUtils::IsDirectory(const QString &APath)
{
    return QFileInfo(APath).isDir();
}

bool TVimoWinUtils::IsProcess32bit()
{
    return sizeof(void *) == 4;
}

bool TVimoWinUtils::IsProcess64bit()
{
    return sizeof(void *) == 8;
}

bool TVimoWinUtils::IsShiftCtrlPressed()
{
    return GetKeyboardShiftState().testFlags(TShiftStateItem::ssShift | TShiftStateItem::ssCtrl);
}

QWidget *TVimoWinUtils::LocateWindow(const QString &AClassName, const QString &ATitlePart1,
                                     const QString &ATitlePart2)
{
    if (ATitlePart1.isEmpty())
        return nullptr;
    return firstTopLevel(AClassName, [&](const QString &title) {
        return title.contains(ATitlePart1)
            && (ATitlePart2.isEmpty() || title.contains(ATitlePart2));
    });
}

QWidget *TVimoWinUtils::LocateWindowEx(const QString &AClassName, const QString &ATitlePattern,
                                       bool AIgnoreCase)
{
    const QRegularExpression pattern(ATitlePattern,
                                     AIgnoreCase ? QRegularExpression::CaseInsensitiveOption
                                                 : QRegularExpression::NoPatternOption);
    if (!pattern.isValid())
        return nullptr;
    return firstTopLevel(AClassName,
                         [&](const QString &title) { return pattern.match(title).hasMatch(); });
}

void TVimoWinUtils::Wait(quint32 AMilliSeconds)
{
    QElapsedTimer timer;
    timer.start();
    while (quint64(timer.elapsed()) < AMilliSeconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
