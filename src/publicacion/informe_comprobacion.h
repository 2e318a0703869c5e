#pragma once

#include "publicacion/comprobacion_publicacion.h"

#include <QString>
#include <QStringList>

enum class Formato { texto, json };

/// What the release check prints: one line per finding, naming the file and the source, then
/// one summary line; as Spanish text or as one JSON object each.
QStringList lineasInforme(const ResultadoComprobacion& resultado, Formato formato);

/// A progress line for the standard error of a long check.
QString lineaAvance(const ComprobacionPublicacion::Avance& avance);
