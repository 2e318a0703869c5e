#pragma once

#include <QStringList>

// The system's list of running programs, kept apart from the file calls: each platform asks
// its own way.

/// The executable file of every process this user may inspect, with symbolic links resolved.
/// A process whose executable was replaced or removed since it started is listed at the path
/// it was started from. Processes of other users, and those that end while the list is read,
/// are left out.
QStringList ejecutablesEnMarcha();
