/*
 * Restarts the period whenever its bytes reach the minimum, dropping any surplus.
 */
#include "red/ritmo_minimo.h"

void RitmoMinimo::reiniciar(Milisegundos ahora) {
    marca_ = ahora;
    enPeriodo_ = 0;
}

void RitmoMinimo::llegaron(qint64 bytes, Milisegundos ahora) {
    enPeriodo_ += bytes;
    if (enPeriodo_ >= bytesMinimos)
        reiniciar(ahora);
}
