#pragma once

// Waits of the tests on the event loop, for what happens in sockets, processes and files.

#include <chrono>
#include <functional>

/// Delivers every event already queued, deferred deletions included, without waiting for more.
void procesarPendientes();

/// Runs the event loop until condicion holds (true) or the limit passes (false).
bool esperarHasta(const std::function<bool()>& condicion,
                  std::chrono::milliseconds limite = std::chrono::seconds(5));
