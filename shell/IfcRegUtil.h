#pragma once

#include "platform/di/Container.h"

#include <functional>

// Receives the container and registers the services in it.
using TRegisterEvent = std::function<void(vimo::Container &AContainer)>;

// How the container picks a constructor. Our registrations always name the constructor and its
// arguments explicitly, so neither choice ever falls back on a parent class's constructor; the
// choice is kept so that the composition root states what it relies on.
enum class TConstructorChoice { Default, NoFallBackOnParent };

// Creates, fills and builds the one container of the process.
class TIfcRegUtilObject {
public:
    TIfcRegUtilObject() = delete;

    // Allowed once per process: a second call raises the fatal error "Container redan skapad",
    // even when the first call failed after the container was made.
    static void BuildAndRegister(const TRegisterEvent &ARegisterEvent, bool AUseGlobalContainer,
                                 TConstructorChoice AConstructorChoice);

    // The container made by BuildAndRegister; nullptr before.
    static vimo::Container *GetContainer();

private:
    static vimo::Container &CreateRegistrationContainer(bool AUseGlobalContainer,
                                                        TConstructorChoice AConstructorChoice);
    static void BeforeRegistration(vimo::Container &AContainer);
};
