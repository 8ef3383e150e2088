/*
 * Creates the process's one dependency container, either the global one or one owned here, and
 * fills and builds it. BuildAndRegister makes the container, runs BeforeRegistration and the
 * caller's registrations, then builds. GetContainer hands out the same pointer afterwards.
 */
#include "shell/IfcRegUtil.h"

#include "foundation/VimoBaseExceptions.h"

#include <memory>

namespace {

// Set as soon as a container is chosen, before registration or build, so any second attempt is
// refused.
vimo::Container *GContainer = nullptr;
// A container of our own (not the global one) is freed with this unit.
std::unique_ptr<vimo::Container> GOwnContainer;

}  // namespace

vimo::Container &TIfcRegUtilObject::CreateRegistrationContainer(bool AUseGlobalContainer,
                                                                TConstructorChoice)
{
    // Checked before anything is made, so the first container is never replaced.
    if (GContainer)
        RaiseFatalError(QStringLiteral("Container redan skapad"),
                        QStringLiteral("Anrop till BuildAndRegister får bara göras en gång!"));
    if (AUseGlobalContainer) {
        GContainer = &vimo::globalContainer();
    } else {
        GOwnContainer = std::make_unique<vimo::Container>();
        GContainer = GOwnContainer.get();
    }
    return *GContainer;
}

// Runs before the caller's registrations; it registers nothing itself.
void TIfcRegUtilObject::BeforeRegistration(vimo::Container &) {}

void TIfcRegUtilObject::BuildAndRegister(const TRegisterEvent &ARegisterEvent,
                                         bool AUseGlobalContainer,
                                         TConstructorChoice AConstructorChoice)
{
    vimo::Container &container = CreateRegistrationContainer(AUseGlobalContainer, AConstructorChoice);
    BeforeRegistration(container);
    // An empty registration function is skipped, and the container is still built.
    if (ARegisterEvent)
        ARegisterEvent(container);
    container.build();
}

vimo::Container *TIfcRegUtilObject::GetContainer() { return GContainer; }
