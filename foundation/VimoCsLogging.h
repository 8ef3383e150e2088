#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <concepts>
#include <functional>

class QObject;

// Diagnostic tracing in five categories. The tool switches logging off at start-up; while it is
// off every logger call is accepted and writes nothing. When on, entries go to the live viewer
// (a callback installed by whoever watches the trace); no log file is ever written.

// Message types of the logging client.
constexpr int CsMsgInfo = 0;
constexpr int CsMsgWarning = 1;
constexpr int CsMsgError = 2;
constexpr int CsMsgObject = 4;  // dataset entries

enum class TVimoCsEntryKind { Send, EnterMethod, ExitMethod, Separator, ResetSeparator };

struct TVimoCsLogEntry {
    TVimoCsEntryKind Kind = TVimoCsEntryKind::Send;
    QString Category;
    int MsgType = CsMsgInfo;
    QString Msg;
    QString Value;
};

using TVimoCsViewer = std::function<void(const TVimoCsLogEntry &)>;

class TVimoCsLogger {
public:
    TVimoCsLogger(const QString &ACategory, const QColor &AColor, int ALogMsgType,
                  bool ALogSessionUserName);

    const QString &Category() const { return FCategory; }
    const QColor &CategoryColor() const { return FCategoryColor; }
    int LogMsgType() const { return FLogMsgType; }
    void SetLogMsgType(int AValue) { FLogMsgType = AValue; }
    bool LogSessionUserName() const { return FLogSessionInfo; }
    void SetLogSessionUserName(bool AValue) { FLogSessionInfo = AValue; }

    void EnterMethod(const QString &AClassName, const QString &AMethodName);
    void ExitMethod(const QString &AClassName, const QString &AMethodName);

    // Untyped family: the type follows LogMsgType (see UntypedMsgType).
    void Send(const QString &AMsg);
    template <typename B>
        requires std::same_as<B, bool>
    void Send(const QString &AMsg, B AExpression) { Send(UntypedMsgType(), AMsg, AExpression); }
    void Send(const QString &AMsg, QChar AValue);
    void Send(const QString &AMsg, quint32 AValue, bool AAsHex);
    void Send(const QString &AMsg, long double AValue, int APrecision);
    void Send(const QString &AMsg, qint32 AValue);
    void Send(const QString &AMsg, qint64 AValue);
    void Send(const QString &AMsg, const char16_t *AValue);
    void Send(const QString &AMsg, const QString &AValue);
    void Send(const QString &AMsg, const QVector<QVariant> &AArgs);
    void Send(const QString &AMsg, const QObject *AObj);
    void Send(const QString &AMsg, const QStringList &AList);
    void Send(const QString &AMsg, quint16 AValue);

    // Typed family: the caller names the message type.
    void Send(int AMsgType, const QString &AMsg);
    template <typename B>
        requires std::same_as<B, bool>
    void Send(int AMsgType, const QString &AMsg, B AExpression)
    {
        Dispatch(AMsgType, AMsg, AExpression ? QStringLiteral("True") : QStringLiteral("False"));
    }
    void Send(int AMsgType, const QString &AMsg, QChar AValue);
    void Send(int AMsgType, const QString &AMsg, quint32 AValue, bool AAsHex);
    void Send(int AMsgType, const QString &AMsg, long double AValue, int APrecision);
    void Send(int AMsgType, const QString &AMsg, qint32 AValue);
    void Send(int AMsgType, const QString &AMsg, qint64 AValue);
    void Send(int AMsgType, const QString &AMsg, const char16_t *AValue);
    void Send(int AMsgType, const QString &AMsg, const QString &AValue);
    void Send(int AMsgType, const QString &AMsg, const QVector<QVariant> &AArgs);
    void Send(int AMsgType, const QString &AMsg, const QObject *AObj);
    void Send(int AMsgType, const QString &AMsg, const QStringList &AList);
    void Send(int AMsgType, const QString &AMsg, quint16 AValue);

    void SendXmlData(const QString &AMsg, const QString &AValue);
    void SendXmlData(const QString &AMsg, const QStringList &AValue);
    // Dataset entries are always filed as objects; AValue is the dataset's text form.
    void SendCdsData(const QString &AMsg, const QString &AValue);

private:
    int UntypedMsgType() const;
    void Dispatch(int AMsgType, const QString &AMsg, const QString &AValue,
                  TVimoCsEntryKind AKind = TVimoCsEntryKind::Send);

    QString FCategory;
    QColor FCategoryColor;
    int FLogMsgType = 0;
    bool FLogSessionInfo = false;
};

// The five category loggers; they exist from program start to program end.
extern TVimoCsLogger *CsDebug;
extern TVimoCsLogger *CsError;
extern TVimoCsLogger *CsInfo;
extern TVimoCsLogger *CsMethod;
extern TVimoCsLogger *CsWarning;

class TVimoCsLogging {
public:
    TVimoCsLogging() = delete;

    static void Initialize(bool ADispatchUsingTcp);
    static void EnableLogging(bool AEnable);
    static void EnableFileLog(bool AEnable);
    static void EnableLiveLog(bool AEnable);
    static void InitializeFileLog(const QString &AFileName, const QString &AFilePath,
                                  int AMaxParts, int AMaxSize);
    static void InsertSeparator(bool AResetIndent);
    static QString HideInformation(const QString &AInformation);

    // The logging client's tools: logging can only be on while a viewer is installed.
    // An empty function uninstalls it.
    static void InstallViewer(TVimoCsViewer AViewer);
    static bool IsEnabled();

    struct TFileLogSettings {
        bool Active = false;
        QString FileName;
        QString FilePath;
        int MaxParts = 0;
        int MaxSize = 0;
    };
    static TFileLogSettings FileLogSettings();
    static bool DispatchUsingTcp();
    static bool LiveLogActive();
};
