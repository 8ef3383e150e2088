#include "shell/IfcRegistrations.h"

#include "foundation/BaseSettings.h"
#include "foundation/ProgramSettings.h"
#include "shell/CmdParamsHandling.h"
#include "shell/IfcRegUtil.h"
#include "shell/VerktygMainForm.h"
#include "update/CabHandler.h"
#include "update/Downloader.h"

using vimo::value;

namespace {

const QString CProgramName = QStringLiteral("Dux");

// The maker's download server and the shared secret of its challenge login.
const QString CDownloadHost = QStringLiteral("nedladdning.vimo.se");
const QString CDownloadPassword = QStringLiteral(
    "zh9BeXCUgUc6Gr6T7jM9bVRm2MTzCkzOoAuHd19XJAuK43GdICy5urJ8IfXpYGff9ug1NL85xQKMtKt1UyvvvN");

// Computed once, here: this is the first reading of the command line, so an unknown parameter
// stops the start during registration.
void RegisterDownloader(vimo::Container &AContainer)
{
    const QString url = GetDownloadBaseUrl(CDownloadHost, TCmdParamsHandling::UseTestDownload());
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
    // The fixed order of the registrations; the services whose classes are not in the program
    // yet take their places as they arrive: the error handler, the cloud transfer, the program
    // functions, the database settings "mssqlsettings", the value "DefaultLogin", the database
    // module "mssqldatabas" and the server utilities come before the download client; the
    // upgrade handler and the script handling between it and the cabinet handler; the files
    // module before the program settings; the data service, the script runner "scriptrunner",
    // the lab objects with their factory "labinfofactory" and the lab controller "labcontroller"
    // around the base settings.
    RegisterDownloader(AContainer);
    AContainer.registerType<ICabHandler, TCabHandler>();
    AContainer.registerType<IProgramSettings, TProgramSettings>()
        .withArgs(value(CProgramName))
        .asSingleton();
    AContainer.registerType<IBaseSettings, TBaseSettings>(QStringLiteral("DUXIniBaseSettings"))
        .withArgs(value(CProgramName));
    AContainer.registerType<TMainForm>().delegateTo(CreateMainForm);
}

std::shared_ptr<TMainForm> CreateMainForm(vimo::Container &AContainer)
{
    auto form = std::make_shared<TMainForm>();
    // The services are handed over in this fixed order; the others join it as they arrive.
    form->SetProgramSettings(AContainer.resolve<IProgramSettings>());
    return form;
}

vimo::Container &GetContainer()
{
    TIfcRegUtilObject::BuildAndRegister(RegisterServices, true,
                                        TConstructorChoice::NoFallBackOnParent);
    return *TIfcRegUtilObject::GetContainer();
}

void ReleaseErrorHandling() {}
