#pragma once

/// Starts loading the system's font configuration on a worker. Called first at a start with a
/// window, before the application object exists: on Linux, reading fontconfig's files and caches
/// takes milliseconds that the fonts would otherwise wait for after the platform has connected,
/// and it needs no application object. A no-op where the platform needs no such step.
void adelantarConfiguracionFuentes();

/// Waits for that loading, when it was started; the font database is filled only after it.
void esperarConfiguracionFuentes();
