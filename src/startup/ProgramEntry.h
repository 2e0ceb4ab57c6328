#pragma once
// The steps of the program entry that do not need widgets.
#include "interaction/Dialogs.h"
#include "platform/SingleInstance.h"

inline constexpr const char* kSingleInstanceKey = "tavlinMonitorDanfe";

// true when this is the only monitor on the desktop; otherwise shows the warning and the
// program must end without touching any folder or the database.
bool acquireSingleInstance(platform::SingleInstanceGuard& guard, Dialogs& dialogs);
