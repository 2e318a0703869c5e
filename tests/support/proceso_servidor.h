#pragma once

// What the tests' real servers (nginx, tinyproxy, varnish) share to start on loopback.

#include <QProcess>

#include <chrono>
#include <functional>

/// A port of 127.0.0.1 that was free a moment ago (0 when none could be found). Only free
/// until someone binds it: a server started on it may have to try again with another.
quint16 puertoLibre();

/// Waits until the server process answers on its port once listo() holds: the server's own
/// sign that the port is its own (a pid file written after binding, a line in its log), since
/// before that an answer could come from someone else. False as soon as the process ends (a bad
/// configuration, a port taken), or when limite passes.
bool esperarPuerto(QProcess& proceso, quint16 puerto, const std::function<bool()>& listo,
                   std::chrono::milliseconds limite = std::chrono::seconds(10));
