/*
 * Maps each interface to its class, name, constructor arguments and lifetime in one container.
 * GetContainer fills and builds it once, with RegisterServices. The main window is created through
 * CreateMainForm, which resolves its services one by one and hands them over. The error handler it
 * resolves is kept in GErrorHandling until ReleaseErrorHandling. Named registrations are reached
 * only through the same name in dep or namedValue.
 */
#include "shell/IfcRegistrations.h"

#include "database/AdmMsSqlDM.h"
#include "database/LabController.h"
#include "database/MsSqlDbSettingsDUX.h"
#include "database/MsSqlUtils.h"
#include "foundation/BaseSettings.h"
#include "foundation/ProgramSettings.h"
#include "shell/CmdParamsHandling.h"
#include "shell/ErrorDataModule.h"
#include "shell/IfcRegUtil.h"
#include "shell/ProgramExekvering.h"
#include "shell/MakerServerValues.h"
#include "shell/VerktygData.h"
#include "shell/VerktygMainForm.h"
#include "update/CabHandler.h"
#include "update/CloudHandling.h"
#include "update/DbuHandling.h"
#include "update/Downloader.h"
#include "update/FileDM.h"
#include "update/MsSqlScriptRunnerDM.h"
#include "update/ScriptHandling.h"
#include "update/WebInfoFetching.h"

using vimo::dep;
using vimo::namedValue;
using vimo::value;

namespace {

// Program name passed to the settings classes' constructors.
const QString CProgramName = QStringLiteral("Dux");
const QString CSettingsName = QStringLiteral("mssqlsettings");
const QString CDefaultLoginName = QStringLiteral("DefaultLogin");
const QString CDatabaseName = QStringLiteral("mssqldatabas");
const QString CScriptRunnerName = QStringLiteral("scriptrunner");
const QString CBaseSettingsName = QStringLiteral("DUXIniBaseSettings");
const QString CLabInfoFactoryName = QStringLiteral("labinfofactory");
const QString CLabControllerName = QStringLiteral("labcontroller");

// The error handler that the main window's creation resolves; held until unit shutdown.
IErrrorHandlingPtr GErrorHandling;

// The maker's download server and the shared secret of its challenge login (build settings).
const QString CDownloadHost = QString::fromUtf8(VIMO_DOWNLOAD_HOST);
const QString CDownloadPassword = QString::fromUtf8(VIMO_DOWNLOAD_SECRET);

// Computed once, here: this is the first reading of the command line, so an unknown parameter
// stops the start during registration.
void RegisterDownloader(vimo::Container &AContainer)
{
    // Computed once at registration and captured by value, so every downloader gets the same
    // address. An unknown command-line parameter stops the start here.
    const QString url = GetDownloadBaseUrl(CDownloadHost, TCmdParamsHandling::UseTestDownload());
    // The maker's web information pages live on the download host too.
    TVimoWebFetcher::SetWebHost(CDownloadHost);
    // After construction, the injected step hands the downloader its address and the login secret.
    AContainer.registerType<IDownloader, TDownloader>()
        .injectProperty([url](TDownloader &ADownloader, vimo::Container &) {
            ADownloader.SetURL(url);
            ADownloader.SetPassword(CDownloadPassword);
        })
        .asSingleton();
}

}  // namespace

void RegisterServices(vimo::Container &AContainer)
{
    // The fixed order of the registrations.
    AContainer.registerType<IErrrorHandling, TErrorDataModule>()
        .withArgs(dep<IMsSqlExDmInterface>());
    AContainer.registerType<ICloudFileTransfer, TCloudHandling>()
        .withArgs(dep<ILocalFileDM>(), dep<IDownloader>());
    AContainer.registerType<IProgFunctions, TProgFunctions>()
        .withArgs(dep<IProgramSettings>(), dep<IBaseSettings>(), dep<ILocalFileDM>());
    AContainer.registerType<IMsSqlDbSettingsEx, TMsSqlDbSettingsDUX>(CSettingsName)
        .withArgs(value(CProgramName))
        .asSingleton();
    // A plain value under a name, so the database module below receives it through namedValue.
    AContainer.registerInstance(TDefaultLoginType::Admin, CDefaultLoginName);
    // One shared database module, built from the named settings singleton and the default login
    // type.
    AContainer.registerType<IMsSqlExDmInterface, TAdminMsSqlDM>(CDatabaseName)
        .withArgs(dep<IMsSqlDbSettingsEx>(CSettingsName), namedValue<TDefaultLoginType>(CDefaultLoginName))
        .asSingleton();
    AContainer.registerType<IMsSqlUtilsDataEx, TMsSqlUtilsEx>()
        .withArgs(dep<IMsSqlExDmInterface>(CDatabaseName), dep<IMsSqlDbSettingsEx>(CSettingsName));
    RegisterDownloader(AContainer);
    AContainer.registerType<IDbuHandlingEx, TDbuHandler>()
        .withArgs(dep<IMsSqlExDmInterface>(), dep<IMsSqlDbSettingsEx>(), dep<IMsSqlScriptRunner>(),
                  dep<IScriptHandling>(), dep<ILabController>());
    AContainer.registerType<IScriptHandling, TScriptHandling>()
        .withArgs(dep<ICabHandler>(), dep<ILocalFileDM>());
    AContainer.registerType<ICabHandler, TCabHandler>();
    AContainer.registerType<ILocalFileDM, TFileDM>().asSingleton();
    AContainer.registerType<IProgramSettings, TProgramSettings>()
        .withArgs(value(CProgramName))
        .asSingleton();
    AContainer.registerType<IVerktygData, TVerktygData>()
        .withArgs(dep<IMsSqlExDmInterface>(), dep<IMsSqlDbSettingsEx>(), dep<ILabController>());
    // An empty path as second argument; the trailing note says the script output is spooled to
    // memory.
    AContainer.registerType<IMsSqlScriptRunner, TMsSqlScriptRunnerDM>(CScriptRunnerName)
        .withArgs(dep<IMsSqlExDmInterface>(CDatabaseName), value(QString()))  // spool to memory
        .asSingleton();
    AContainer.registerType<IBaseSettings, TBaseSettings>(CBaseSettingsName)
        .withArgs(value(CProgramName));
    // Built from arguments the caller passes at creation time, not from the container.
    AContainer.registerType<ILabInfo, TLabInfo>().withCallerArgs<int, QString, QString>();
    // A factory that creates ILabInfo objects from an int and two strings, handed to the lab
    // controller below.
    AContainer.registerFactory<ILabInfoFactory, ILabInfo, int, const QString &, const QString &>(
        CLabInfoFactoryName);
    AContainer.registerType<ILabController, TdmLabController>(CLabControllerName)
        .withArgs(dep<IMsSqlDbSettingsEx>(CSettingsName), dep<IMsSqlExDmInterface>(CDatabaseName),
                  dep<ILabInfoFactory>(CLabInfoFactoryName), value(true))  // keep the connection
        .asSingleton();
    // The main window is not built by constructor injection: CreateMainForm makes it and sets its
    // services.
    AContainer.registerType<TMainForm>().delegateTo(CreateMainForm);
}

// Built anew on each call; the test flag follows the command line, like the download address.
TWebDownloadKomSettings GetWebDownloadKomSettings()
{
    TWebDownloadKomSettings settings;
    settings.TestServerStr = QString::fromUtf8(VIMO_MESSAGE_SERVER_TEST);
    settings.ProductionServerStr = QString::fromUtf8(VIMO_MESSAGE_SERVER_PROD);
    settings.UseTestServer = TCmdParamsHandling::UseTestDownload();
    return settings;
}

std::shared_ptr<TMainForm> CreateMainForm(vimo::Container &AContainer)
{
    auto form = std::make_shared<TMainForm>();
    // The services are handed over in this fixed order. From the error handler's creation on,
    // every error escaping a main-thread handler goes to it.
    form->SetMsSqlDM(AContainer.resolve<IMsSqlExDmInterface>());
    // Holding the handler here keeps it alive after this function returns, so it stays the
    // application's exception handler. Its own dependency is the database module resolved just
    // above.
    GErrorHandling = AContainer.resolve<IErrrorHandling>();
    form->SetMsSqlUtils(AContainer.resolve<IMsSqlUtilsDataEx>());
    form->SetFileDownload(AContainer.resolve<ILocalFileDM>());
    form->SetProgramSettings(AContainer.resolve<IProgramSettings>());
    form->SetDbuHandler(AContainer.resolve<IDbuHandlingEx>());
    form->SetCloudHandling(AContainer.resolve<ICloudFileTransfer>());
    form->SetVerktygData(AContainer.resolve<IVerktygData>());
    form->SetProgFunctions(AContainer.resolve<IProgFunctions>());
    form->SetLabController(AContainer.resolve<ILabController>());
    form->SetWebDownloadKomSettings(GetWebDownloadKomSettings());
    return form;
}

vimo::Container &GetContainer()
{
    // Uses the global container. A second call raises the fatal "Container redan skapad" error
    // from BuildAndRegister instead of returning.
    TIfcRegUtilObject::BuildAndRegister(RegisterServices, true,
                                        TConstructorChoice::NoFallBackOnParent);
    // Non-null here, since BuildAndRegister set the container before building it.
    return *TIfcRegUtilObject::GetContainer();
}

// Drops only this holder's reference; the handler goes away when no other holder remains.
void ReleaseErrorHandling() { GErrorHandling.reset(); }
