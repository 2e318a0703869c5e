/*
 * Sets an environment variable for one scope and removes only its own.
 */
#include "app/bucle_qt.h"

#include <QtGlobal>

namespace {

constexpr char variable[] = "QT_NO_GLIB";

} // namespace

BucleQt::BucleQt() {
    // Even an empty value counts as set.
    if (qEnvironmentVariableIsSet(variable))
        return;
    puesto_ = qputenv(variable, QByteArrayLiteral("1"));
}

BucleQt::~BucleQt() {
    if (puesto_)
        qunsetenv(variable);
}
