/*
 * Reserves a loopback port by binding a socket to it without ever calling listen(), and holds it
 * until the destructor closes the descriptor.
 */
#include "puerto_cerrado.h"

#include <QString>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// sin_port stays 0, so the system picks the port at bind(); getsockname() then writes the chosen
// one back into direccion.
PuertoCerrado::PuertoCerrado() : descriptor_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof direccion;
    if (descriptor_ < 0 ||
        ::bind(descriptor_, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) != 0 ||
        ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0)
        qFatal("PuertoCerrado: no port");
    puerto_ = ntohs(direccion.sin_port);
}

PuertoCerrado::~PuertoCerrado() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

QUrl PuertoCerrado::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(puerto_));
}
