#include "database/MsSqlLoginBase.h"
