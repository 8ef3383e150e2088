#pragma once

#include "messaging/WebDownloadKom.h"
#include "platform/di/Container.h"

#include <memory>

class TMainForm;

// The composition root: which class serves which interface, under which name, with which
// constructor arguments and for how long.

// Fills and builds the process's container (once), and returns it.
vimo::Container &GetContainer();

// The registrations, in their order.
void RegisterServices(vimo::Container &AContainer);

// Creation delegate of the main window: creates it, then hands it its services.
std::shared_ptr<TMainForm> CreateMainForm(vimo::Container &AContainer);

// The maker's message servers for the download report, and whether the command line asked for
// the test server.
TWebDownloadKomSettings GetWebDownloadKomSettings();

// Unit shutdown: releases the error handler that the main window's creation resolved.
void ReleaseErrorHandling();
