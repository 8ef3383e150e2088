#pragma once

#include <QFlags>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QObject;
class QWidget;

enum class TEnvValueTyp { ComputerName, ClientName, UserName };

enum class TShiftStateItem : unsigned {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
};
Q_DECLARE_FLAGS(TShiftState, TShiftStateItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

// A paper bin: its name and the driver's bin number.
using TPaperBin = QPair<QString, int>;

// Operating-system helpers of the tool: the single-instance check, temporary folders, the
// keyboard state, the owner of dialogs and form placement, plus a small general toolbox.
class TVimoWinUtils {
public:
    TVimoWinUtils() = delete;

    // Returns when this is the only instance called AAppName (the lock is held for the rest of
    // the run); otherwise pings the running instance and ends this process with exit code 0.
    // Never raises: when the lock cannot be set up at all the program carries on.
    static void CheckUniqueApp(const QString &AAppName);
    // What the running instance does when the program is started again (bring its window
    // forward); nothing when this process holds no single-instance lock.
    static void SetSecondStartHandler(std::function<void()> AHandler);

    static TShiftState GetKeyboardShiftState();
    static QString GetWinTempDirFileName(const QString &AFileName);
    // The window of the widget with the keyboard focus, else the application object.
    static QObject *TryFindOwnerComponent();
    static void AdjustFormOnMonitor(QWidget *AForm, const QPoint &APosition);
    // Places a dialog centred on AMaster, or on the application's active window when AMaster is
    // null; with neither (or the dialog itself active) it stays where it is.
    static void CentreOnForm(QWidget *AForm, const QWidget *AMaster = nullptr);

    // The toolbox below has no caller in the tool; each keeps its meaning on Linux where one
    // exists, and says so where it cannot.
    static void AddPathToLocalEnv(const QString &APath);
    static void AdjustFormToDesktop(QWidget *AFrm);
    static QString CreateTempPathDir(const QString &ADir);
    static qint64 ExecuteProgram(const QString &AProgram);
    static qint64 FileSize(const QString &AFileName);
    static void ForceDirectoryErrMsg(const QString &ADir);
    static QString GetVimoTempFileName();
    static QString GetAppOrTmpPath(const QString &AFileName);
    static void GetBinNames(const QString &APrinterName, const QString &APrinterPort,
                            QList<TPaperBin> &ABinList);
    static void GetBinNamesForPrinterNr(int APrinterNr, QList<TPaperBin> &ABinList);
    static QPoint GetBottomPosOnScreen(const QWidget *ACtrl);
    static QString GetCommonAppDataFolder();
    static QString GetCommonAppDataFolderWithTrailingDelimiter();
    static QString GetCurModulePath();
    static QString GetCurrentComputerDomain();
    static QString GetDatorNamn();
    static QString GetEnvironmentValue(TEnvValueTyp ATyp);
    static QString GetEnvVarValue(const QString &VarName);
    static QString GetLoggedInUser();
    static QString GetSpecialFolder(int ASpecialFolderConst);
    static QString GetSpecialFolderWithTrailingDelimiter(int ASpecialFolderConst);
    static quint64 GetSystemPhysicalMemory();
    static QString GetTempPathDir(const QString &ADir);
    static QString GetThisComputerName();
    static QString GetUserDesktopPath();
    static QString GetWinInetError(quint32 AErrorCode);
    static QString GetWinTempDir();
    static QString GetWinTempDirFileNameInSubDir(const QString &ASubDir, const QString &AFileName);
    static bool IsDirectory(const QString &APath);
    static bool IsProcess32bit();
    static bool IsProcess64bit();
    static bool IsShiftCtrlPressed();
    static QWidget *LocateWindow(const QString &AClassName, const QString &ATitlePart1,
                                 const QString &ATitlePart2);
    static QWidget *LocateWindowEx(const QString &AClassName, const QString &ATitlePattern,
                                   bool AIgnoreCase);
    static bool OsIsVista();
    static QWidget *TryFindActiveForm();
    static void Wait(quint32 AMilliSeconds);
};
