/*
 * A process-wide logging client. Named loggers turn a message and an optional value into a
 * TVimoCsLogEntry and pass it to one installed viewer callback. A single manager, guarded by one
 * mutex, holds the on/off switch, the live-log switch, the TCP flag, the file-log settings and the
 * viewer. Logging can be on only while a viewer is installed, so InstallViewer must be called
 * before Initialize or EnableLogging. Five loggers are built when the program starts and are
 * reached through global pointers.
 */
#include "foundation/VimoCsLogging.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/core/Format.h"

#include <QMetaProperty>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>

namespace {

// The logging client's manager: one process-wide switch and one default destination.
struct TCsManager {
    // Guards every field below. Each accessor holds it for one read or write only.
    QMutex Lock;
    // True only while a viewer is installed; EnableLogging and InstallViewer both keep this rule.
    bool Enabled = false;
    // Only Initialize sets this, and nothing here clears it; DispatchUsingTcp just reports it.
    bool DispatchTcp = false;
    // Starts true. While it is false, Deliver drops entries even when logging is enabled.
    bool LiveActive = true;
    TVimoCsLogging::TFileLogSettings FileLog;
    TVimoCsViewer Viewer;
};

// A function-local static, built on its first call, so the same manager is used from every thread.
TCsManager &Manager()
{
    static TCsManager manager;
    return manager;
}

// Both switches are checked under the lock, and the viewer is copied out so the lock can be
// released before the call.
void Deliver(const TVimoCsLogEntry &AEntry)
{
    TVimoCsViewer viewer;
    {
        TCsManager &m = Manager();
        QMutexLocker locker(&m.Lock);
        if (!m.Enabled || !m.LiveActive)
            return;
        viewer = m.Viewer;
    }
    // Called outside the lock so that a viewer may itself log.
    if (viewer)
        viewer(AEntry);
}

// "TForm1" and "Show" give "TForm1.Show"; an empty class name leaves just "Show".
QString MethodName(const QString &AClassName, const QString &AMethodName)
{
    return AClassName.isEmpty() ? AMethodName : AClassName + QLatin1Char('.') + AMethodName;
}

// 255 gives "$FF" as hex and "255" otherwise.
QString HexOrDec(quint32 AValue, bool AAsHex)
{
    return AAsHex ? QStringLiteral("$") + QString::number(AValue, 16).toUpper()
                  : QString::number(AValue);
}

// The class name on the first line, then one "name=value" line per meta-object property, inherited
// ones included, joined by CRLF. A null object gives "nil".
QString ObjectText(const QObject *AObj)
{
    if (!AObj)
        return QStringLiteral("nil");
    QStringList lines{QString::fromLatin1(AObj->metaObject()->className())};
    const QMetaObject *meta = AObj->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty prop = meta->property(i);
        lines << QString::fromLatin1(prop.name()) + QLatin1Char('=')
                     + prop.read(AObj).toString();
    }
    return lines.join(QStringLiteral("\r\n"));
}

// Made once when the program starts, freed together when it ends.
struct TCsLoggers {
    // The order is fixed, because the global pointers below pick loggers by index.
    TVimoCsLogger *List[5];
    TCsLoggers()
    {
        List[0] = CreateLogger("Debug", QColor(208, 208, 255), CsMsgInfo, true);
        List[1] = CreateLogger("Error", QColor(255, 208, 208), CsMsgError, true);
        List[2] = CreateLogger("Information", QColor(208, 255, 208), CsMsgInfo, true);
        // The only logger created with the session flag false, so its untyped sends always get
        // CsMsgInfo.
        List[3] = CreateLogger("Method", QColor(255, 255, 255), CsMsgInfo, false);
        List[4] = CreateLogger("Warning", QColor(255, 255, 208), CsMsgWarning, true);
    }
    ~TCsLoggers()
    {
        for (TVimoCsLogger *logger : List)
            delete logger;
    }
    static TVimoCsLogger *CreateLogger(const char *ACategory, const QColor &AColor, int AMsgType,
                                       bool ALogSessionUserName)
    {
        return new TVimoCsLogger(QString::fromLatin1(ACategory), AColor, AMsgType,
                                 ALogSessionUserName);
    }
};

TCsLoggers GLoggers;

}  // namespace

// These follow GLoggers in this file, so they are initialised after its constructor has filled the
// list.
TVimoCsLogger *CsDebug = GLoggers.List[0];
TVimoCsLogger *CsError = GLoggers.List[1];
TVimoCsLogger *CsInfo = GLoggers.List[2];
TVimoCsLogger *CsMethod = GLoggers.List[3];
TVimoCsLogger *CsWarning = GLoggers.List[4];

TVimoCsLogger::TVimoCsLogger(const QString &ACategory, const QColor &AColor, int ALogMsgType,
                             bool ALogSessionUserName)
    : FCategory(ACategory), FCategoryColor(AColor), FLogMsgType(ALogMsgType),
      FLogSessionInfo(ALogSessionUserName)
{
}

// The Error logger (flag true, type CsMsgError) files untyped sends as CsMsgError when that
// constant is positive. The Method logger (flag false) gets CsMsgInfo.
int TVimoCsLogger::UntypedMsgType() const
{
    // An untyped send is filed as information unless the logger asks for its own type.
    return (FLogSessionInfo && FLogMsgType > 0) ? FLogMsgType : CsMsgInfo;
}

// The early IsEnabled check avoids building the entry. Deliver checks again under the lock,
// because the switch can change in between.
void TVimoCsLogger::Dispatch(int AMsgType, const QString &AMsg, const QString &AValue,
                             TVimoCsEntryKind AKind)
{
    if (!TVimoCsLogging::IsEnabled())
        return;
    Deliver(TVimoCsLogEntry{AKind, FCategory, AMsgType, AMsg, AValue});
}

void TVimoCsLogger::EnterMethod(const QString &AClassName, const QString &AMethodName)
{
    Dispatch(CsMsgInfo, MethodName(AClassName, AMethodName), {}, TVimoCsEntryKind::EnterMethod);
}

void TVimoCsLogger::ExitMethod(const QString &AClassName, const QString &AMethodName)
{
    Dispatch(CsMsgInfo, MethodName(AClassName, AMethodName), {}, TVimoCsEntryKind::ExitMethod);
}

// Each untyped overload forwards to its typed twin with the type from UntypedMsgType.
void TVimoCsLogger::Send(const QString &AMsg) { Send(UntypedMsgType(), AMsg); }
void TVimoCsLogger::Send(const QString &AMsg, QChar AValue) { Send(UntypedMsgType(), AMsg, AValue); }
void TVimoCsLogger::Send(const QString &AMsg, quint32 AValue, bool AAsHex)
{
    Send(UntypedMsgType(), AMsg, AValue, AAsHex);
}
void TVimoCsLogger::Send(const QString &AMsg, long double AValue, int APrecision)
{
    Send(UntypedMsgType(), AMsg, AValue, APrecision);
}
void TVimoCsLogger::Send(const QString &AMsg, qint32 AValue) { Send(UntypedMsgType(), AMsg, AValue); }
void TVimoCsLogger::Send(const QString &AMsg, qint64 AValue) { Send(UntypedMsgType(), AMsg, AValue); }
void TVimoCsLogger::Send(const QString &AMsg, const char16_t *AValue)
{
    Send(UntypedMsgType(), AMsg, AValue);
}
void TVimoCsLogger::Send(const QString &AMsg, const QString &AValue)
{
    Send(UntypedMsgType(), AMsg, AValue);
}
void TVimoCsLogger::Send(const QString &AMsg, const QVector<QVariant> &AArgs)
{
    Send(UntypedMsgType(), AMsg, AArgs);
}
void TVimoCsLogger::Send(const QString &AMsg, const QObject *AObj) { Send(UntypedMsgType(), AMsg, AObj); }
void TVimoCsLogger::Send(const QString &AMsg, const QStringList &AList)
{
    Send(UntypedMsgType(), AMsg, AList);
}
void TVimoCsLogger::Send(const QString &AMsg, quint16 AValue) { Send(UntypedMsgType(), AMsg, AValue); }

void TVimoCsLogger::Send(int AMsgType, const QString &AMsg) { Dispatch(AMsgType, AMsg, {}); }
void TVimoCsLogger::Send(int AMsgType, const QString &AMsg, QChar AValue)
{
    Dispatch(AMsgType, AMsg, QString(AValue));
}
void TVimoCsLogger::Send(int AMsgType, const QString &AMsg, quint32 AValue, bool AAsHex)
{
    Dispatch(AMsgType, AMsg, HexOrDec(AValue, AAsHex));
}
// The value is narrowed to double and written with APrecision significant digits: 3.14159 with 3
// gives "3.14".
void TVimoCsLogger::Send(int AMsgType, const QString &AMsg, long double AValue, int APrecision)
{
    Dispatch(AMsgType, AMsg, QString::number(double(AValue), 'g', APrecision));
}
void TVimoCsLogger::Send(int AMsgType, const QString &AMsg, qint32 AValue)
{
    Dispatch(AMsgType, AMsg, QString::number(AValue));
}
void TVimoCsLogger::Send(int AMsgType, const QString &AMsg, qint64 AValue)
{
    Dispatch(AMsgType, AMsg, QString::number(AValue));
}
void TVimoCsLogger::Send(int AMsgType, const QString &AMsg, const char16_t *AValue)
{
    // A null pointer becomes an empty value.
    Dispatch(AMsgType, AMsg, AValue ? QString::fromUtf16(AValue) : QString());
}
void TVimoCsLogger::Send(int AMsgType, const QString &AMsg, const QString &AValue)
{
    Dispatch(AMsgType, AMsg, AValue);
}
// Checked first so FormatList is not run while logging is off; the argument list is merged into
// the message and the value stays empty.
void TVimoCsLogger::Send(int AMsgType, const QString &AMsg, const QVector<QVariant> &AArgs)
{
    if (TVimoCsLogging::IsEnabled())
        Dispatch(AMsgType, vimo::FormatList(AMsg, AArgs), {});
}
void TVimoCsLogger::Send(int AMsgType, const QString &AMsg, const QObject *AObj)
{
    // The same early check skips reading every property of the object.
    if (TVimoCsLogging::IsEnabled())
        Dispatch(AMsgType, AMsg, ObjectText(AObj));
}
void TVimoCsLogger::Send(int AMsgType, const QString &AMsg, const QStringList &AList)
{
    Dispatch(AMsgType, AMsg, AList.join(QStringLiteral("\r\n")));
}
void TVimoCsLogger::Send(int AMsgType, const QString &AMsg, quint16 AValue)
{
    Dispatch(AMsgType, AMsg, QString::number(AValue));
}

// Goes through the untyped Send, so the type comes from UntypedMsgType. SendCdsData below always
// uses CsMsgObject.
void TVimoCsLogger::SendXmlData(const QString &AMsg, const QString &AValue) { Send(AMsg, AValue); }
void TVimoCsLogger::SendXmlData(const QString &AMsg, const QStringList &AValue) { Send(AMsg, AValue); }
void TVimoCsLogger::SendCdsData(const QString &AMsg, const QString &AValue)
{
    Dispatch(CsMsgObject, AMsg, AValue);
}

// Without an installed viewer, EnableLogging leaves logging off, though the TCP flag is still
// recorded.
void TVimoCsLogging::Initialize(bool ADispatchUsingTcp)
{
    if (ADispatchUsingTcp) {
        QMutexLocker locker(&Manager().Lock);
        Manager().DispatchTcp = true;
    }
    EnableLogging(true);
}

void TVimoCsLogging::EnableLogging(bool AEnable)
{
    TCsManager &m = Manager();
    QMutexLocker locker(&m.Lock);
    // Asking to enable with no viewer leaves Enabled false.
    m.Enabled = AEnable && bool(m.Viewer);
}

// Only stores the flag; nothing in this file writes a log file.
void TVimoCsLogging::EnableFileLog(bool AEnable)
{
    QMutexLocker locker(&Manager().Lock);
    Manager().FileLog.Active = AEnable;
}

void TVimoCsLogging::EnableLiveLog(bool AEnable)
{
    QMutexLocker locker(&Manager().Lock);
    Manager().LiveActive = AEnable;
}

// Only negative limits are checked, so zero is accepted for both. The checks run before the lock
// is taken.
void TVimoCsLogging::InitializeFileLog(const QString &AFileName, const QString &AFilePath,
                                       int AMaxParts, int AMaxSize)
{
    const QString instr = QStringLiteral("Fel i inställningar för loggning");
    if (AFileName.trimmed().isEmpty())
        RaiseInfoInstr(instr, QStringLiteral("Filnamn saknas"));
    if (AFilePath.trimmed().isEmpty())
        RaiseInfoInstr(instr, QStringLiteral("Sökväg för filen saknas"));
    if (AMaxParts < 0)
        RaiseInfoInstr(instr, QStringLiteral("Felaktigt värde för antal delar"));
    if (AMaxSize < 0)
        RaiseInfoInstr(instr, QStringLiteral("Felaktigt värde för max storlek"));
    QMutexLocker locker(&Manager().Lock);
    TFileLogSettings &file = Manager().FileLog;
    file.FileName = AFileName;
    file.FilePath = AFilePath;
    file.MaxParts = AMaxParts;
    file.MaxSize = AMaxSize;
}

void TVimoCsLogging::InsertSeparator(bool AResetIndent)
{
    if (!IsEnabled())
        return;
    // Separator entries carry an empty category, message and value. ResetSeparator is chosen when
    // the indent is to be reset.
    Deliver(TVimoCsLogEntry{AResetIndent ? TVimoCsEntryKind::ResetSeparator
                                         : TVimoCsEntryKind::Separator,
                            QString(), CsMsgInfo, QString(), QString()});
}

// "secret" gives "'******'": only the length is kept.
QString TVimoCsLogging::HideInformation(const QString &AInformation)
{
    return QLatin1Char('\'') + QString(AInformation.length(), QLatin1Char('*'))
           + QLatin1Char('\'');
}

// Installing an empty viewer switches logging off. Installing a real one does not switch it on;
// EnableLogging is still needed.
void TVimoCsLogging::InstallViewer(TVimoCsViewer AViewer)
{
    TCsManager &m = Manager();
    QMutexLocker locker(&m.Lock);
    m.Viewer = std::move(AViewer);
    if (!m.Viewer)
        m.Enabled = false;
}

// Like the accessors below, returns a snapshot taken under the lock, which may change right after.
bool TVimoCsLogging::IsEnabled()
{
    QMutexLocker locker(&Manager().Lock);
    return Manager().Enabled;
}

TVimoCsLogging::TFileLogSettings TVimoCsLogging::FileLogSettings()
{
    QMutexLocker locker(&Manager().Lock);
    return Manager().FileLog;
}

bool TVimoCsLogging::DispatchUsingTcp()
{
    QMutexLocker locker(&Manager().Lock);
    return Manager().DispatchTcp;
}

bool TVimoCsLogging::LiveLogActive()
{
    QMutexLocker locker(&Manager().Lock);
    return Manager().LiveActive;
}
