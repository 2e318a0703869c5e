#include "app/informe_json.h"

#include "base/texto.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonValue oNulo(std::optional<qint64> valor) {
    return valor ? QJsonValue(*valor) : QJsonValue(QJsonValue::Null);
}

} // namespace

InformeJson::InformeJson(const EstadoLauncher& estado, const Reloj& reloj)
    : estado_(estado), reloj_(reloj) {}

std::optional<QByteArray> InformeJson::alRedibujar() {
    // Every progress report feeds the speed, printed or not.
    velocimetro_.medir(reloj_.ahora(), estado_.bytesHechos, estado_.bytesTotales);
    if (ultimo_ && ultimo_->first == estado_.estado && ultimo_->second == estado_.detalle)
        return std::nullopt;
    ultimo_.emplace(estado_.estado, estado_.detalle);
    const QJsonObject linea{
        // JSON would carry a C1 control or a direction override to the reader's terminal as is.
        {QStringLiteral("estado"), escaparControles(estado_.estado)},
        {QStringLiteral("detalle"), escaparControles(estado_.detalle)},
        {QStringLiteral("porcentaje"), estado_.porcentaje},
        {QStringLiteral("bytesHechos"), estado_.bytesHechos},
        {QStringLiteral("bytesTotales"), estado_.bytesTotales},
        {QStringLiteral("velocidad"), oNulo(velocimetro_.velocidad())},
        {QStringLiteral("restante"), oNulo(velocimetro_.restante())},
    };
    return QJsonDocument(linea).toJson(QJsonDocument::Compact);
}
