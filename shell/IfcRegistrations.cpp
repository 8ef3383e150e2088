#include "shell/IfcRegistrations.h"

#include "shell/CmdParamsHandling.h"
#include "shell/IfcRegUtil.h"
#include "shell/VerktygMainForm.h"

namespace {

// The download client's address depends on the test switch; asking for it here is the first
// reading of the command line, so an unknown parameter stops the start during registration.
void RegisterDownloadAddress(vimo::Container &)
{
    TCmdParamsHandling::UseTestDownload();
}

}  // namespace

void RegisterServices(vimo::Container &AContainer)
{
    // Services are added here in their fixed order as their classes arrive: the error handler,
    // cloud transfer, program functions, database settings "mssqlsettings", the value
    // "DefaultLogin", the database module "mssqldatabas", server utilities, then the download
    // client (whose address reads the command line), and the rest.
    RegisterDownloadAddress(AContainer);
    AContainer.registerType<TMainForm>().delegateTo(CreateMainForm);
}

std::shared_ptr<TMainForm> CreateMainForm(vimo::Container &)
{
    auto form = std::make_shared<TMainForm>();
    // The services are resolved and handed over here, in their fixed order, as they arrive.
    return form;
}

vimo::Container &GetContainer()
{
    TIfcRegUtilObject::BuildAndRegister(RegisterServices, true,
                                        TConstructorChoice::NoFallBackOnParent);
    return *TIfcRegUtilObject::GetContainer();
}

void ReleaseErrorHandling() {}
