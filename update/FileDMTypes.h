#pragma once

// The files-database and cloud-update types now live beside TFileInfo; include that header.
#include "shellifc/FileTransferIfc.h"
